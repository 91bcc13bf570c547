/*
 * Parses ISO-8601 style dates and date-times into microseconds since the epoch, and formats such
 * values back as UTC text. Reader is a cursor whose digits() accepts only an exact count of ASCII
 * digits and leaves the position unchanged on failure. parseTimestampMicros() walks the text field
 * by field, using QDate and QDateTime only for validity and epoch arithmetic. It adds the fraction
 * separately, so microseconds are never lost.
 */
#include "platform/supabase/timestamp.h"

#include <QDateTime>

namespace tl::supabase {

namespace {

class Reader {
public:
    explicit Reader(QStringView text)
        : text_(text)
    {
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++pos_;
        return true;
    }
    std::optional<int> digits(int count)
    {
        if (pos_ + count > text_.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = text_[pos_ + i];
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        pos_ += count;
        return value;
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds toward negative infinity, where plain division truncates toward zero:
    // floorDiv(-500000, 1000000) is -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

std::optional<qint64> parseTimestampMicros(QStringView text)
{
    Reader in(text.trimmed());
    const auto year = in.digits(4);
    if (!year)
        return std::nullopt;
    const bool hyphens = in.take(u'-');
    const auto month = in.digits(2);
    // A hyphen after the year makes the second hyphen mandatory: "2024-0115" fails, while
    // "20240115" passes.
    if (!month || (hyphens && !in.take(u'-')))
        return std::nullopt;
    const auto day = in.digits(2);
    if (!day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    qint64 fraction = 0;
    std::optional<int> offsetSecs;
    if (in.take(u'T') || in.take(u' ')) {
        const auto h = in.digits(2);
        if (!h)
            return std::nullopt;
        hour = *h;
        const bool minuteColon = in.take(u':');
        // Minutes and seconds are each optional, but a colon commits to two digits: "T08" is valid
        // and "T08:" is not.
        if (minuteColon || in.peek().isDigit()) {
            const auto m = in.digits(2);
            if (!m)
                return std::nullopt;
            minute = *m;
            const bool secondColon = in.take(u':');
            if (secondColon || in.peek().isDigit()) {
                const auto s = in.digits(2);
                if (!s)
                    return std::nullopt;
                second = *s;
                if (in.take(u'.') || in.take(u',')) {
                    int count = 0;
                    while (!in.atEnd() && in.peek().isDigit()) {
                        const int digit = in.peek().unicode() - u'0';
                        in.take(in.peek());
                        if (count < 6)
                            fraction = fraction * 10 + digit;
                        ++count;
                    }
                    if (count == 0)
                        return std::nullopt;
                    // Pads the fraction to six digits: ".12" reads as 12 and becomes 120000
                    // microseconds.
                    for (int i = count; i < 6; ++i)
                        fraction *= 10;
                }
            }
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        in.take(u' ');
        if (in.take(u'Z') || in.take(u'z')) {
            offsetSecs = 0;
        } else if (in.peek() == u'+' || in.peek() == u'-') {
            const int sign = in.take(u'+') ? 1 : (in.take(u'-'), -1);
            const auto oh = in.digits(2);
            if (!oh)
                return std::nullopt;
            int om = 0;
            // Offset minutes are read after a colon, or whenever anything follows the hours:
            // "+07:30" and "+0730" both give 30 minutes, "+07" gives none, and "+07x" fails.
            if (in.take(u':') || !in.atEnd()) {
                const auto m = in.digits(2);
                if (!m)
                    return std::nullopt;
                om = *m;
            }
            // Example: "08:00+07:00" is 08:00 read as UTC minus 25200 seconds, which is 01:00Z.
            offsetSecs = sign * (*oh * 3600 + om * 60);
        }
    }
    if (!in.atEnd())
        return std::nullopt;

    const QTime time(hour, minute, second);
    qint64 wholeSecs;
    if (offsetSecs) {
        wholeSecs = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - *offsetSecs;
    } else {
        wholeSecs = QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
    }
    // The fraction is always added forward, so "1969-12-31T23:59:59.5Z" gives -1 * 1000000 +
    // 500000 = -500000.
    return wholeSecs * 1000000 + fraction;
}

QString formatTimestampMicros(qint64 micros)
{
    const qint64 secs = floorDiv(micros, 1000000);
    // rest stays within 0..999999 even for negative input: -500000 gives secs -1 and rest 500000,
    // which formats as 23:59:59.500000Z on the day before the epoch.
    const qint64 rest = micros - secs * 1000000;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(rest, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

} // namespace tl::supabase
