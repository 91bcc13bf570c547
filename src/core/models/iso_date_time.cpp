/*
 * Parses ISO-8601 date and date-time text into an IsoDateTime and turns it back into QDateTime
 * values or UTC cursor text. An anonymous Scanner walks the text one position at a time, and
 * parse() drives it field by field, failing on the first part that does not match. toLocal() and
 * keepingZone() build the QDateTime from the parsed fields, with localWallTime() handling
 * zone-less times that fall in a daylight-saving gap. toIsoUtc() writes an instant back with up to
 * six fraction digits.
 */
#include "src/core/models/iso_date_time.h"

#include <QTime>

namespace tl {

namespace {

// Cursor over the text. Each reader advances pos_ only when it succeeds, so a failed optional take
// leaves the position for the next attempt.
class Scanner {
public:
    explicit Scanner(QStringView text)
        : text_(text)
    {
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    bool take(QChar c)
    {
        // peek() yields a null QChar past the end, so the atEnd() test keeps a null c from
        // matching there.
        if (peek() != c || atEnd())
            return false;
        ++pos_;
        return true;
    }
    // Exactly `count` ASCII digits.
    bool digits(int count, int& out)
    {
        // Too few characters left fails at once, before any digit is read.
        if (pos_ + count > text_.size())
            return false;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = text_[pos_ + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
        }
        // Position and output change only after every digit is checked, so a partial match
        // consumes nothing.
        pos_ += count;
        out = value;
        return true;
    }
    bool isDigit() const
    {
        const char16_t c = peek().unicode();
        return !atEnd() && c >= u'0' && c <= u'9';
    }
    // One or more digits, the first six as microseconds.
    bool fraction(int& micros)
    {
        if (!isDigit())
            return false;
        int value = 0;
        int count = 0;
        while (isDigit()) {
            // Digits past the sixth are consumed but dropped, which truncates rather than rounds:
            // ".1234567" gives 123456.
            if (count < 6) {
                value = value * 10 + (peek().unicode() - u'0');
                ++count;
            }
            ++pos_;
        }
        // Short fractions are padded to microseconds: ".5" reads value 5 with count 1 and becomes
        // 500000.
        while (count < 6) {
            value *= 10;
            ++count;
        }
        micros = value;
        return true;
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

} // namespace

std::optional<IsoDateTime> IsoDateTime::parse(QStringView text)
{
    Scanner s(text);
    IsoDateTime r;
    int year = 0, month = 0, day = 0;
    if (!s.digits(4, year))
        return std::nullopt;
    // Hyphens are optional and checked one by one, so "YYYYMMDD", "YYYY-MM-DD" and mixed forms all
    // parse.
    s.take(u'-');
    if (!s.digits(2, month))
        return std::nullopt;
    s.take(u'-');
    if (!s.digits(2, day))
        return std::nullopt;
    // Text that ends after the day is a date only, with a midnight time and Zone::None.
    if (!s.atEnd()) {
        if (!s.take(u'T') && !s.take(u' '))
            return std::nullopt;
        if (!s.digits(2, r.hour))
            return std::nullopt;
        // The colon between hours and minutes is optional, like the date hyphens.
        s.take(u':');
        if (!s.digits(2, r.minute))
            return std::nullopt;
        // Seconds are read when a colon or another digit follows the minutes. After a colon, two
        // digits are then mandatory.
        if (s.take(u':') || s.isDigit()) {
            if (!s.digits(2, r.second))
                return std::nullopt;
            if (s.take(u'.') || s.take(u',')) {
                if (!s.fraction(r.microsecond))
                    return std::nullopt;
            }
        }
        // At most one space is allowed between the time and its zone.
        s.take(u' ');
        if (s.take(u'Z') || s.take(u'z')) {
            r.zone = Zone::Utc;
        } else if (s.peek() == u'+' || s.peek() == u'-') {
            // The sign is read before it is consumed, because take() needs the exact character.
            const int sign = s.peek() == u'-' ? -1 : 1;
            s.take(s.peek());
            int oh = 0, om = 0;
            if (!s.digits(2, oh))
                return std::nullopt;
            // Offset minutes are read only when text follows the hours, so "+07" means seven
            // hours.
            if (!s.atEnd()) {
                s.take(u':');
                if (!s.digits(2, om))
                    return std::nullopt;
            }
            if (oh > 23 || om > 59)
                return std::nullopt;
            r.zone = Zone::Offset;
            // "-05:30" gives -(5*3600 + 30*60) = -19800 seconds.
            r.offsetSeconds = sign * (oh * 3600 + om * 60);
        }
        // Any leftover character rejects the whole text.
        if (!s.atEnd())
            return std::nullopt;
    }
    // Ranges are checked after scanning, since digits() accepts any two-digit value such as 99.
    if (r.hour > 23 || r.minute > 59 || r.second > 59)
        return std::nullopt;
    r.date = QDate(year, month, day);
    // QDate rejects impossible calendar values, such as month 13 or a 31st day in a 30-day month.
    if (!r.date.isValid())
        return std::nullopt;
    return r;
}

namespace {

// A wall-clock time of this machine's zone. One that the clocks skip when they go forward (which
// QDateTime would leave invalid) is moved on by the gap, to the instant it names by the offset in
// force before the change.
QDateTime localWallTime(const QDate& date, const QTime& time)
{
    QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    // The wall time is counted as if it were UTC milliseconds. 2440588 is the Julian day of the
    // epoch.
    const qint64 wallMs = (date.toJulianDay() - 2440588) * 86400000LL + time.msecsSinceStartOfDay();
    // The offset in force one day earlier is taken as the offset before the change. With +1h
    // before a gap and a wall time of 02:30, subtracting 3600 s gives the instant that reads 03:30
    // after clocks move to +2h.
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(wallMs - 86400000LL, Qt::LocalTime).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(wallMs - qint64(offsetBefore) * 1000, Qt::LocalTime);
}

} // namespace

QDateTime IsoDateTime::toLocal() const
{
    // Microseconds are floored to milliseconds, because QTime keeps no finer unit.
    const QTime time(hour, minute, second, microsecond / 1000);
    if (zone == Zone::None)
        return localWallTime(date, time);
    // Epoch milliseconds computed directly: cheaper than building a UTC QDateTime first.
    const qint64 days = date.toJulianDay() - 2440588; // 1970-01-01
    // For "10:00+07:00", offsetSeconds is 25200, so 25200000 ms are subtracted and the instant is
    // 03:00 UTC. A UTC value subtracts nothing.
    const qint64 ms = days * 86400000LL + time.msecsSinceStartOfDay() - qint64(zone == Zone::Offset ? offsetSeconds : 0) * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QDateTime IsoDateTime::keepingZone() const
{
    const QTime time(hour, minute, second, microsecond / 1000);
    switch (zone) {
    case Zone::None:
        return localWallTime(date, time);
    case Zone::Utc:
        return QDateTime(date, time, Qt::UTC);
    case Zone::Offset:
        break;
    }
    // Zone::Offset ends up here after the switch, keeping the written offset.
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

QString toIsoUtc(const QDateTime& dateTime, int subMillisecondMicros)
{
    QString text = dateTime.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Values outside 1..999 are ignored. An in-range value extends "zzz" to six fraction digits:
    // 123 ms with 456 gives ".123456".
    if (subMillisecondMicros > 0 && subMillisecondMicros < 1000)
        text += QStringLiteral("%1").arg(subMillisecondMicros, 3, 10, QLatin1Char('0'));
    text += QLatin1Char('Z');
    return text;
}

} // namespace tl
