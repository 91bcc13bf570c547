/*
 * Turns card metadata values into the texts, colours and badges the chat cards share. Date pieces
 * are built from zero-padded helpers (HH:mm, dd/MM, dd/MM/yyyy). Deadline and due values are
 * parsed with IsoDateTime and moved to local time. Status and kind words are matched against fixed
 * lists, falling back to none, an empty text or a default style. Each function depends only on its
 * arguments, including the caller's `now` in dueInfo, so a given input always gives the same
 * result.
 */
#include "src/features/chat/widgets/card_rules.h"

#include "src/core/models/iso_date_time.h"

#include <QJsonArray>
#include <QLocale>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tl::cards {

namespace {
// Left-pads with zeros to at least two characters, so 7 gives "07" and 12 stays "12"; a longer
// number such as 123 is kept whole, not cut.
QString two(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}
// Hour and minute, each padded, e.g. 9:05 gives "09:05"; seconds are dropped.
QString hm(const QDateTime& t)
{
    return two(t.time().hour()) + u':' + two(t.time().minute());
}
// Day before month, both padded to two digits.
QString dm(const QDateTime& t)
{
    return two(t.date().day()) + u'/' + two(t.date().month());
}
// The year is appended as plain digits, with no padding.
QString dmy(const QDateTime& t)
{
    return dm(t) + u'/' + QString::number(t.date().year());
}
// Compares calendar dates only. Callers pass local times, so two times on the same local day match
// whatever their hours.
bool sameDay(const QDateTime& a, const QDateTime& b)
{
    return a.date() == b.date();
}
// Whole values print without a decimal point, so 2.0 gives "2". Fractional values keep up to 12
// significant digits with no trailing zeros, so 1.5 gives "1.5".
QString dayCount(double days)
{
    if (days == std::trunc(days))
        return QString::number(qint64(days));
    return QString::number(days, 'g', 12);
}
} // namespace

// Non-strings and blank or whitespace-only strings return none before any parsing is tried. A
// parsed value always goes through toLocal, so callers only ever see local time.
std::optional<QDateTime> parseDeadlineDate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const auto parsed = IsoDateTime::parse(text))
        return parsed->toLocal();
    return std::nullopt;
}

QString fmtDeadlineDue(const QDateTime& local)
{
    return hm(local) + u' ' + dm(local);
}

// Only exact, case-sensitive words yield a badge. "approved" adds the extension's time and date
// when one is given. "superseded" and "expired" show the trimmed note, or the fixed text when the
// note is missing or blank. None of these badges carries an icon.
std::optional<Badge> memberStatusBadge(
    const QString& status, const std::optional<QDateTime>& extension, const std::optional<QString>& note)
{
    // Fixed colours whatever the theme, unlike dueInfo, which switches on `dark`.
    const QColor green(0xFF0E9F5D), amber(0xFFD97706), red(0xFFDC2626), grey(0xFF9CA3AF);
    if (status == "confirmed"_L1)
        return Badge {green, u"✅ Đã cam kết đúng hạn"_s, {}};
    if (status == "done_reported"_L1)
        return Badge {green, u"✅ Đã báo hoàn thành"_s, {}};
    if (status == "extend_requested"_L1)
        return Badge {amber, u"⏳ Đã xin gia hạn"_s, {}};
    if (status == "approved"_L1)
        return Badge {
            green, u"✅ Đã được gia hạn"_s + (extension ? u" tới "_s + fmtDeadlineDue(*extension) : QString()), {}};
    if (status == "rejected"_L1)
        return Badge {red, u"❌ Bị từ chối gia hạn"_s, {}};
    if (status == "superseded"_L1 || status == "expired"_L1)
        return Badge {grey, note && !note->trimmed().isEmpty() ? note->trimmed() : u"Hết hiệu lực"_s, {}};
    return std::nullopt;
}

// The trimmed value must parse and be longer than ten characters; a bare yyyy-MM-dd is exactly
// ten. The chip is then chosen by comparing the local due time with local `now`. A due time
// already past wins first, then a difference of zero or one calendar day, and otherwise the plain
// due text is shown.
std::optional<Badge> dueInfo(const QJsonValue& dueDate, bool dark, const QDateTime& now)
{
    if (!dueDate.isString() || dueDate.toString().trimmed().isEmpty())
        return std::nullopt;
    const auto parsed = IsoDateTime::parse(dueDate.toString().trimmed());
    // A bare date has no time to be due at.
    if (!parsed || dueDate.toString().trimmed().size() <= 10)
        return std::nullopt;
    const QDateTime due = parsed->toLocal();
    const QDateTime local = now.toLocalTime();
    const QString t = hm(due), d = dm(due);
    const QColor green = dark ? QColor(0xFF4ADE80) : QColor(0xFF0E9F5D);
    if (due < local)
        return Badge {dark ? QColor(0xFFFDA4AF) : QColor(0xFFE11D48), u"Quá hạn · "_s + t + u' ' + d, u"clock"_s};
    // Counts calendar days, not 24-hour spans: a task due at 08:00 the next day, with now at
    // 23:00, gives 1.
    const qint64 days = local.date().daysTo(due.date());
    if (days == 0)
        return Badge {dark ? QColor(0xFFFDE047) : QColor(0xFFD97706), u"Hạn hôm nay · "_s + t, u"clock"_s};
    if (days == 1)
        return Badge {green, u"Hạn ngày mai · "_s + t, u"clock"_s};
    return Badge {green, u"Hạn "_s + t + u' ' + d, u"clock"_s};
}

// Negative input is clamped to zero. Minutes are padded only in the hour form: 75 s gives "1:15",
// and 3725 s gives h=1, m=2, s=5, which is "1:02:05".
QString fmtDuration(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h == 0)
        return QString::number(m) + u':' + two(int(s));
    return QString::number(h) + u':' + two(int(m)) + u':' + two(int(s));
}

// Empty unless both ends are given. Hourly leaves show times and dates, with one shared date when
// both ends fall on the same day. Day leaves show dates only and always append `days` as given;
// the count is not computed here.
QString leaveRangeText(
    const std::optional<QDateTime>& start, const std::optional<QDateTime>& end, bool hourly, double days)
{
    if (!start || !end)
        return {};
    if (hourly) {
        if (sameDay(*start, *end))
            return hm(*start) + u'–' + hm(*end) + u' ' + dm(*start);
        return hm(*start) + u' ' + dm(*start) + u" – "_s + hm(*end) + u' ' + dm(*end);
    }
    const QString range = sameDay(*start, *end) ? dm(*start) : dm(*start) + u" – "_s + dm(*end);
    return range + u" ("_s + dayCount(days) + u" ngày)"_s;
}

// Only a start is required. A timed event shows the start alone, a same-day range with one date,
// or two full time-and-date ends. An all-day event shows the year: a single day prints dd/MM/yyyy,
// and a span over several days prints the start without its year and the end with it.
QString calendarWhenText(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end, bool allDay)
{
    if (!start)
        return {};
    if (!allDay) {
        if (!end)
            return hm(*start) + u' ' + dm(*start);
        if (sameDay(*start, *end))
            return hm(*start) + u'–' + hm(*end) + u' ' + dm(*start);
        return hm(*start) + u' ' + dm(*start) + u" – "_s + hm(*end) + u' ' + dm(*end);
    }
    if (end && !sameDay(*start, *end))
        return dm(*start) + u" – "_s + dmy(*end);
    return dmy(*start);
}

// Times only, with no date, for cards that list their dates in separate chips.
QString calendarTimeOnly(const QDateTime& start, const std::optional<QDateTime>& end)
{
    return end ? hm(start) + u'–' + hm(*end) : hm(start);
}

// A non-array value gives an empty list and so the generic text. Labels keep the array's order;
// unknown words and non-strings are skipped and duplicates are kept. With title, time and
// location, the first two labels are joined by a comma, then the conjunction comes before the
// third.
QString calendarUpdatedSubtitle(const QJsonValue& changed)
{
    QStringList labels;
    for (const QJsonValue& v : changed.toArray()) {
        const QString w = v.toString();
        if (w == "title"_L1)
            labels << u"Tên sự kiện"_s;
        else if (w == "time"_L1)
            labels << u"Thời gian"_s;
        else if (w == "recur"_L1)
            labels << u"Lịch lặp"_s;
        else if (w == "location"_L1)
            labels << u"Địa điểm"_s;
    }
    if (labels.isEmpty())
        return u"Sự kiện đã được cập nhật"_s;
    if (labels.size() == 1)
        return labels.first() + u" đã thay đổi"_s;
    const QString last = labels.takeLast();
    return labels.join(u", "_s) + u" và "_s + last + u" đã thay đổi"_s;
}

// Unknown kinds fall back to the reminder style, whose subtitle depends on `late`. The occurrence
// kinds use the counted label from two occurrences up; zero or one gets the singular wording. The
// updated kind has an empty subtitle, because its caller builds one from the change list.
CalendarStyle calendarStyle(const QString& kind, bool late, bool dark, int n)
{
    const QColor green = dark ? QColor(0xFF4ADE80) : QColor(0xFF0E9F5D);
    const QColor red = dark ? QColor(0xFFF87171) : QColor(0xFFDC2626);
    if (kind == "calendar_invite"_L1)
        return {green, u"calendar-check"_s, u"LỜI MỜI"_s, u"Bạn được thêm vào lịch"_s};
    if (kind == "calendar_updated"_L1)
        return {dark ? QColor(0xFFFBBF24) : QColor(0xFFD97706), u"note-pencil"_s, u"ĐỔI LỊCH"_s, {}};
    if (kind == "calendar_cancelled"_L1)
        return {red, u"calendar-x"_s, u"HUỶ LỊCH"_s, u"Sự kiện đã bị huỷ"_s};
    if (kind == "calendar_occurrence_cancelled"_L1) {
        if (n < 2)
            return {red, u"calendar-x"_s, u"BỎ MỘT BUỔI"_s, u"Buổi này không diễn ra"_s};
        return {red, u"calendar-x"_s, u"BỎ %1 BUỔI"_s.arg(n), u"%1 buổi này không diễn ra"_s.arg(n)};
    }
    if (kind == "calendar_occurrence_restored"_L1) {
        if (n < 2)
            return {green, u"calendar-check"_s, u"MỞ LẠI BUỔI"_s, u"Buổi này diễn ra như cũ"_s};
        return {green, u"calendar-check"_s, u"MỞ LẠI %1 BUỔI"_s.arg(n), u"%1 buổi diễn ra như cũ"_s.arg(n)};
    }
    return {dark ? QColor(0xFF60A5FA) : QColor(0xFF2563EB), u"bell-ringing"_s, u"LỊCH HẸN"_s,
        late ? u"Đã bắt đầu"_s : u"Bắt đầu bây giờ"_s};
}

// Goes through parseDeadlineDate, so the date shown is the local date. For a date-time with an
// offset, that can differ from the date written in the value.
std::optional<QString> dutyDateText(const QJsonValue& value)
{
    const auto t = parseDeadlineDate(value);
    return t ? std::optional<QString>(dmy(*t)) : std::nullopt;
}

// When end is before start the gap is clamped to zero, so the result is at least 1. The same day
// gives 1 and the next day gives 2; times of day are ignored.
int inclusiveDays(const QDateTime& start, const QDateTime& end)
{
    return int(std::max<qint64>(0, start.date().daysTo(end.date()))) + 1;
}

} // namespace tl::cards
