/*
 * Formats times, file sizes and message previews as Vietnamese display text. Each time formatter
 * first moves its QDateTime into local time and then assembles zero-padded fields, so day
 * boundaries follow the local calendar. install registers a Vietnamese message set with the
 * relative-time module once per process.
 */
#include "src/core/utils/formatters.h"

#include "src/core/utils/relative_time.h"

#include <atomic>

namespace tl {
namespace {

QDateTime local(const QDateTime& t)
{
    return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
}

QString two(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

QString hhmm(const QDateTime& t)
{
    const QTime time = t.time();
    return two(time.hour()) + u':' + two(time.minute());
}

QString ddMM(const QDate& d)
{
    return two(d.day()) + u'/' + two(d.month());
}

QString ddMMyyyy(const QDate& d)
{
    return ddMM(d) + u'/' + QString::number(d.year()).rightJustified(4, u'0');
}

// One decimal, rounded half up, from an exact integer ratio.
QString oneDecimal(qint64 n, qint64 unit)
{
    const bool negative = n < 0;
    // Negating n + 1 and then adding 1 avoids overflow at the minimum qint64, whose magnitude does
    // not fit in a signed value.
    const quint64 magnitude = negative ? quint64(-(n + 1)) + 1 : quint64(n);
    const quint64 u = quint64(unit);
    // The remainder term is floor(remainder × 10 / unit + 0.5) in integer arithmetic. For 1536
    // bytes over 1024: 1 × 10 + (512 × 20 + 1024) / 2048 = 10 + 5 = 15, printed as "1.5".
    const quint64 tenths = (magnitude / u) * 10 + ((magnitude % u) * 20 + u) / (2 * u);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(tenths / 10) + u'.'
        + QString::number(tenths % 10);
}

class VietnameseMessages final : public RelativeTimeMessages {
public:
    QString prefixAgo() const override { return {}; }
    QString suffixAgo() const override { return QStringLiteral("trước"); }
    QString lessThanOneMinute() const override { return QStringLiteral("một phút"); }
    QString aboutAMinute() const override { return QStringLiteral("khoảng một phút"); }
    QString minutes(qint64 n) const override { return QStringLiteral("%1 phút").arg(n); }
    QString aboutAnHour() const override { return QStringLiteral("khoảng 1 tiếng"); }
    QString hours(qint64 n) const override { return QStringLiteral("%1 tiếng").arg(n); }
    QString aDay() const override { return QStringLiteral("một ngày"); }
    QString days(qint64 n) const override { return QStringLiteral("%1 ngày").arg(n); }
    QString aboutAMonth() const override { return QStringLiteral("khoảng 1 tháng"); }
    QString months(qint64 n) const override { return QStringLiteral("%1 tháng").arg(n); }
    QString aboutAYear() const override { return QStringLiteral("khoảng 1 năm"); }
    QString years(qint64 n) const override { return QStringLiteral("%1 năm").arg(n); }
};

// Shared by every thread that calls install, so only one registration happens.
std::atomic_bool installed {false};

} // namespace

QString Formatters::clock(const QDateTime& time)
{
    return hhmm(local(time));
}

QString Formatters::date(const QDateTime& time)
{
    return ddMMyyyy(local(time).date());
}

QString Formatters::dateTime(const QDateTime& time)
{
    const QDateTime t = local(time);
    return hhmm(t) + u' ' + ddMMyyyy(t.date());
}

QString Formatters::weekdayName(int dayOfWeek)
{
    static const QString kNames[] = {
        QStringLiteral("Thứ Hai"),
        QStringLiteral("Thứ Ba"),
        QStringLiteral("Thứ Tư"),
        QStringLiteral("Thứ Năm"),
        QStringLiteral("Thứ Sáu"),
        QStringLiteral("Thứ Bảy"),
        QStringLiteral("Chủ Nhật"),
    };
    // Qt numbers the days from 1 for Monday to 7 for Sunday. Anything outside that range gives an
    // empty string.
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? kNames[dayOfWeek - 1] : QString();
}

qint64 Formatters::calendarDayDifference(const QDateTime& time, const QDateTime& now)
{
    // Calendar dates, not 24-hour spans, so a day that a clock change shortens still counts.
    return local(time).date().daysTo(local(now).date());
}

QString Formatters::dayLabel(const QDateTime& time, const QDateTime& now)
{
    // diff is positive when time lies before now. Future times, and times two or more calendar
    // days back, fall through to the weekday plus the full date.
    const qint64 diff = calendarDayDifference(time, now);
    if (diff == 0)
        return QStringLiteral("Hôm nay");
    if (diff == 1)
        return QStringLiteral("Hôm qua");
    const QDate d = local(time).date();
    return weekdayName(d.dayOfWeek()) + QStringLiteral(", ") + ddMMyyyy(d);
}

QString Formatters::messageTimestamp(const QDateTime& time, const QDateTime& now)
{
    const QDateTime t = local(time);
    const qint64 diff = calendarDayDifference(t, now);
    if (diff == 0)
        return hhmm(t);
    if (diff == 1)
        return QStringLiteral("Hôm qua, ") + hhmm(t);
    // Past yesterday, the year is left out only when both dates share a calendar year. A message
    // from late December read in January therefore shows its year.
    if (t.date().year() == local(now).date().year())
        return ddMM(t.date()) + QStringLiteral(", ") + hhmm(t);
    return ddMMyyyy(t.date()) + QStringLiteral(", ") + hhmm(t);
}

QString Formatters::chatListTime(const QDateTime& time, const QDateTime& now)
{
    const QDateTime t = local(time);
    // A time in the future gives a negative span, which lands in the just-now branch below.
    const qint64 elapsedMs = t.msecsTo(local(now));
    // Whole units truncated toward zero, as durations count them.
    const qint64 minutes = elapsedMs / 60'000;
    const qint64 hours = elapsedMs / 3'600'000;
    const qint64 days = elapsedMs / 86'400'000;
    if (minutes < 1)
        return QStringLiteral("Vừa xong");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" phút");
    if (hours < 24)
        return QString::number(hours) + QStringLiteral(" giờ");
    // Days here are counted by elapsed time, not by the calendar. Thirty hours back gives days = 1
    // and the yesterday label, while 23 hours back across midnight still shows "23 giờ".
    if (days == 1)
        return QStringLiteral("Hôm qua");
    if (days < 7)
        return QString::number(days) + QStringLiteral(" ngày");
    if (t.date().year() == local(now).date().year())
        return ddMM(t.date());
    return ddMMyyyy(t.date());
}

QString Formatters::fileSize(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kGiB = 1024 * 1024 * 1024;
    // Sizes under 1024 bytes, negative ones included, print as whole bytes. The GB test comes
    // before MB, so everything from 1 GiB up uses gigabytes.
    if (bytes < kKiB)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < kMiB)
        return oneDecimal(bytes, kKiB) + QStringLiteral(" KB");
    if (bytes >= kGiB)
        return oneDecimal(bytes, kGiB) + QStringLiteral(" GB");
    return oneDecimal(bytes, kMiB) + QStringLiteral(" MB");
}

QString Formatters::messagePreview(const QString& content, ContentType contentType)
{
    switch (contentType) {
    case ContentType::Image:
        return QStringLiteral("Hình ảnh");
    case ContentType::Video:
        return QStringLiteral("Video");
    case ContentType::File:
        return QStringLiteral("Tệp đính kèm");
    case ContentType::Audio:
        return QStringLiteral("Tin nhắn thoại");
    case ContentType::Poll:
        return QStringLiteral("Bình chọn");
    // Html is the only type that goes on to tag stripping. Types not listed return the content
    // unchanged.
    case ContentType::Html:
        break;
    default:
        return content;
    }

    // Every "<…>" run becomes one space, then white space collapses.
    QString out;
    out.reserve(content.size());
    bool pendingSpace = false;
    // Any run of white space becomes a single pending space, which is written only before the next
    // visible character. Leading and trailing spaces therefore never reach out.
    auto put = [&](QChar c) {
        if (c.isSpace()) {
            pendingSpace = true;
            return;
        }
        if (pendingSpace && !out.isEmpty())
            out.append(u' ');
        pendingSpace = false;
        out.append(c);
    };
    // Once a '<' has no '>' after it, no later one can, so later '<' characters are kept as text
    // without scanning again. Example: "<p>Hi</p>  <b>there</b>" becomes "Hi there".
    bool closingBracketAhead = true;
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content[i] == u'<' && closingBracketAhead) {
            const qsizetype close = content.indexOf(u'>', i + 1);
            if (close >= 0) {
                put(u' ');
                i = close;
                continue;
            }
            closingBracketAhead = false; // no later '<' can close either
        }
        put(content[i]);
    }
    return out;
}

void Formatters::install()
{
    // exchange returns the previous value, so all calls but the first return here, even when they
    // race.
    if (installed.exchange(true))
        return;
    setRelativeTimeLocale(QStringLiteral("vi"), std::make_shared<VietnameseMessages>());
}

} // namespace tl
