/*
 * Models calendar event rows and expands an event into the occurrences that meet a range of
 * instants. fromJson fills the event from a row, and occurrencesIn passes active events on to
 * expandOccurrences. That function works on epoch milliseconds: it converts to local wall time
 * through a caching LocalClock and steps dates with day-number arithmetic, instead of building a
 * QDateTime per step. whenText, recurrenceSummary, recurUnit and eventCategoryLabel turn events
 * and their settings into Vietnamese display text.
 */
#include "src/core/models/calendar_event.h"

#include "src/core/models/json_reader.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

namespace tl {

using namespace Qt::StringLiterals;

namespace {

// One day in milliseconds; local day numbers come from floor-dividing local wall milliseconds by
// it.
constexpr qint64 kDayMs = 86400000;
// The cap on series steps walked in one expansion, which bounds the work for long or endless
// series.
constexpr int kMaxSteps = 500;

// Division that rounds toward negative infinity, so times before 1970 land on the right day:
// floorDiv(-1, 1000) is -1, where plain division gives 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Proleptic Gregorian calendar arithmetic on day numbers since 1970-01-01.
qint64 daysFromCivil(qint64 y, int m, int d)
{
    // Years are counted from March, so February's leap day falls at the end of a counted year, and
    // each 400-year era holds 146097 days. Tracing (1970, 1, 1): y becomes 1969, era 4, yoe 369,
    // doy 306 and doe 135080, so 4 * 146097 + 135080 − 719468 gives day 0.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    qint64 year;
    int month;
    int day;
};

Civil civilFromDays(qint64 z)
{
    // This is the inverse of daysFromCivil, with day 0 giving 1970-01-01. The year again starts in
    // March and is made January-based by adding one for January and February.
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

int daysInMonth(qint64 year, int month)
{
    // Day 0 of the following month is this month's last day.
    const int nextMonth = month == 12 ? 1 : month + 1;
    const qint64 nextYear = month == 12 ? year + 1 : year;
    // For example, daysInMonth(2024, 2) is the day number of 2024-03-01 minus that of 2024-02-01,
    // which is 29.
    return int(daysFromCivil(nextYear, nextMonth, 1) - daysFromCivil(year, month, 1));
}

// Local time of the machine, as offsets from UTC. Works on epoch milliseconds so that a walk
// over hundreds of occurrences does not build a local QDateTime per step.
class LocalClock {
public:
    int offsetSeconds(qint64 utcMs)
    {
        // The offset is looked up per whole second and the last one is kept, so repeated calls
        // within the same second, as toUtc makes, cost one lookup.
        const qint64 secs = floorDiv(utcMs, 1000);
        if (secs == lastSecs_)
            return lastOffset_;
        lastSecs_ = secs;
        lastOffset_ = lookup(secs);
        return lastOffset_;
    }

    // Gives wall time as milliseconds on a clock counting local days from 1970, so floorDiv by
    // kDayMs yields the local day number.
    qint64 toWall(qint64 utcMs) { return utcMs + qint64(offsetSeconds(utcMs)) * 1000; }

    // The instant of a local wall-clock time. A wall time skipped by a daylight-saving change
    // moves forward by the gap, as a local QDateTime does.
    qint64 toUtc(qint64 wallMs)
    {
        // The last offset looked up serves as a guess. If the offset at the resulting instant
        // agrees with it, the wall time maps to exactly that instant.
        const int o1 = offsetSeconds(wallMs - qint64(lastOffset_) * 1000);
        const qint64 u1 = wallMs - qint64(o1) * 1000;
        const int o2 = offsetSeconds(u1);
        if (o2 == o1)
            return u1;
        // Otherwise the second offset is tried. When neither offset fits, the wall time lies in a
        // gap, and subtracting the smaller offset gives the later instant: if +1h changes to +2h,
        // wall 02:30 minus 1h is 01:30 UTC, which shows as 03:30 local.
        const qint64 u2 = wallMs - qint64(o2) * 1000;
        if (offsetSeconds(u2) == o2)
            return u2;
        return wallMs - qint64(std::min(o1, o2)) * 1000;
    }

    QDateTime make(qint64 utcMs)
    {
        // A fixed-offset QDateTime shows the local wall time of its instant without a zone lookup
        // per value.
        return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offsetSeconds(utcMs));
    }

    // The instant of a QDateTime, taken from the value itself: its wall-clock fields cannot
    // tell the two passes of an hour repeated when the clocks go back.
    static qint64 epochMs(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

private:
    static int lookup(qint64 secs)
    {
#if defined(Q_OS_WIN)
        // On Windows, and off Windows when localtime_r fails, Qt's local time supplies the offset;
        // otherwise it comes from tm_gmtoff.
        return QDateTime::fromMSecsSinceEpoch(secs * 1000, Qt::LocalTime).offsetFromUtc();
#else
        const time_t t = time_t(secs);
        tm local {};
        if (!localtime_r(&t, &local))
            return QDateTime::fromMSecsSinceEpoch(secs * 1000, Qt::LocalTime).offsetFromUtc();
        return int(local.tm_gmtoff);
#endif
    }

    // The minimum value matches no real second, so the first call always does a lookup.
    qint64 lastSecs_ = std::numeric_limits<qint64>::min();
    int lastOffset_ = 0;
};

bool isStepped(RecurFreq f)
{
    // Only these four frequencies advance the series; None and Unknown do not.
    return f == RecurFreq::Daily || f == RecurFreq::Weekly || f == RecurFreq::Monthly || f == RecurFreq::Yearly;
}

} // namespace

CalendarEvent CalendarEvent::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "CalendarEvent");
    CalendarEvent e;
    e.id = r.requiredText("id");
    e.title = r.text("title", e.title);
    e.description = r.optionalText("description");
    e.location = r.optionalText("location");
    e.startAt = r.requiredDate("start_at");
    e.endAt = r.requiredDate("end_at");
    e.allDay = r.trueOnly("all_day");
    e.createdBy = r.requiredText("created_by");
    e.memberIds = r.textFormList("member_ids");
    e.recurrence.repeatFreq = r.closed("repeat_freq", e.recurrence.repeatFreq);
    // A missing interval defaults to 1, meaning every step.
    e.recurrence.repeatInterval = r.integer("repeat_interval", 1);
    e.recurrence.repeatUntil = r.date("repeat_until");
    e.status = r.closed("status", e.status);
    e.createdAt = r.dateOrNow("created_at");
    if (const auto creator = r.objectIfAny("creator"))
        e.creator = MiniProfile::fromJson(*creator);
    const QJsonValue category = r.value("category");
    // A category given as text is read through its words, and an unknown word reads as Other; a
    // category that is not text keeps the default Other.
    if (category.isString())
        e.category = closedFromText<EventCategory>(category.toString()).value_or(EventCategory::Other);
    return e;
}

qint64 CalendarEvent::duration() const
{
    return endAt.toMSecsSinceEpoch() - startAt.toMSecsSinceEpoch();
}

QList<EventOccurrence> CalendarEvent::occurrencesIn(const InstantRange& range, const QList<QDateTime>& skipped) const
{
    // Events that are not active have no occurrences at all.
    if (!isActive())
        return {};
    return expandOccurrences(id, startAt, endAt, recurrence, range, skipped);
}

QList<EventOccurrence> expandOccurrences(const QString& eventId, const QDateTime& firstStart, const QDateTime& firstEnd,
    const EventRecurrence& recurrence, const InstantRange& range, const QList<QDateTime>& skipped)
{
    QList<EventOccurrence> out;
    LocalClock clock;
    const qint64 s = clock.epochMs(firstStart);
    const qint64 d = clock.epochMs(firstEnd) - s;
    const qint64 a = clock.epochMs(range.start);
    const qint64 b = clock.epochMs(range.end);

    std::vector<qint64> skipKeys;
    skipKeys.reserve(size_t(skipped.size()));
    for (const QDateTime& k : skipped)
        skipKeys.push_back(clock.epochMs(k));
    // Skipped starts are sorted so that each candidate start costs one binary search.
    std::sort(skipKeys.begin(), skipKeys.end());
    const auto isSkipped = [&](qint64 start) { return std::binary_search(skipKeys.begin(), skipKeys.end(), start); };

    const RecurFreq freq = recurrence.repeatFreq.value();
    // A frequency the backend does not know would repeat the first start on every step: such an
    // event is shown once, like one that does not repeat.
    if (!isStepped(freq)) {
        // Both ends of the range are inclusive: the event counts when it ends at or after the
        // range start and starts at or before the range end.
        if (isSkipped(s) || s + d < a || s > b)
            return out;
        out.append({eventId, clock.make(s), clock.make(s + d)});
        return out;
    }

    // Without an end date nothing is after the last allowed start.
    const qint64 until
        = recurrence.repeatUntil ? clock.epochMs(*recurrence.repeatUntil) : std::numeric_limits<qint64>::max();
    // An interval below 1 is treated as 1, so the series always moves forward.
    const qint64 interval = recurrence.repeatInterval >= 1 ? recurrence.repeatInterval : 1;
    const bool daily = freq == RecurFreq::Daily;
    const bool weekly = freq == RecurFreq::Weekly;
    const bool monthly = freq == RecurFreq::Monthly;

    // These are the first start's local day and time of day; monthly and yearly steps rebuild each
    // start from these fields.
    const qint64 startWall = clock.toWall(s);
    const Civil startDay = civilFromDays(floorDiv(startWall, kDayMs));
    const qint64 startTimeOfDay = startWall - floorDiv(startWall, kDayMs) * kDayMs;
    const qint64 startTimeOfDaySecs = startTimeOfDay - startTimeOfDay % 1000; // ms not carried over

    qint64 estimate = 0;
    // The estimate is the number of steps from the first start to the range start. For daily and
    // weekly series it is whole days divided by the step length: a weekly series with interval 2
    // and a range 30 days later gives 30 / 14 = 2. Otherwise it counts calendar months or years
    // between the local dates. Capping the interval at 2^40 keeps 7 * interval from overflowing.
    if (a > s) {
        if (daily || weekly) {
            estimate = ((a - s) / kDayMs) / (daily ? interval : 7 * std::min<qint64>(interval, qint64(1) << 40));
        } else {
            const Civil rangeDay = civilFromDays(floorDiv(clock.toWall(a), kDayMs));
            const qint64 months = monthly ? (rangeDay.year - startDay.year) * 12 + rangeDay.month - startDay.month
                                          : rangeDay.year - startDay.year;
            estimate = months / interval;
        }
    }

    // The n-th start of the series, counted from the first; none once it leaves the calendar.
    const auto nth = [&](qint64 n) -> std::optional<qint64> {
        // This guards n * interval against overflow.
        if (n != 0 && interval > std::numeric_limits<qint64>::max() / n)
            return std::nullopt;
        const qint64 k = n * interval;
        if (daily || weekly) {
            // The caps on days and months keep the calendar arithmetic in range; past them the
            // series ends.
            if (k > 4000000)
                return std::nullopt;
            const qint64 days = weekly ? k * 7 : k;
            // Whole local days are added to the wall time, which is then mapped back to an
            // instant, so a 09:00 start stays at 09:00 across a daylight-saving change.
            return clock.toUtc(startWall + days * kDayMs);
        }
        if (k > 12000000)
            return std::nullopt;
        qint64 year = startDay.year;
        int month = startDay.month;
        if (monthly) {
            const qint64 m = (startDay.month - 1) + k;
            year += m / 12;
            month = int(m % 12) + 1;
        } else {
            year += k;
        }
        // The first start's day is clamped to the month's length but never carried forward. A
        // series starting on the 31st of January therefore gives the 29th of February in a leap
        // year and the 31st of March after it.
        const int day = std::min(startDay.day, daysInMonth(year, month));
        return clock.toUtc(daysFromCivil(year, month, day) * kDayMs + startTimeOfDaySecs);
    };

    // The walk begins two steps before the estimate, but never before the first start, so rounding
    // in the estimate does not drop early occurrences.
    qint64 n = std::max<qint64>(estimate - 2, 0);
    for (int step = 0; step < kMaxSteps; ++step, ++n) {
        const std::optional<qint64> o = nth(n);
        // Starts only grow with n, so the first start past the range end or the until date ends
        // the walk.
        if (!o || *o > until || *o > b)
            break;
        // An occurrence that started before the range still counts when its end reaches the range
        // start.
        if (*o + d >= a && !isSkipped(*o))
            out.append({eventId, clock.make(*o), clock.make(*o + d)});
    }
    return out;
}

namespace {

bool sameDay(const QDateTime& x, const QDateTime& y)
{
    return x.date() == y.date();
}

} // namespace

QString CalendarEvent::whenText(const QDateTime& occurrenceStart) const
{
    const QDateTime start = occurrenceStart.toLocalTime();
    // The end is the occurrence's instant plus the stored event's duration, shown in local time.
    const QDateTime end
        = QDateTime::fromMSecsSinceEpoch(occurrenceStart.toMSecsSinceEpoch() + duration(), Qt::LocalTime);
    const auto dm = [](const QDateTime& t) { return t.date().toString(u"dd/MM"_s); };
    const auto dmy = [](const QDateTime& t) { return t.date().toString(u"dd/MM/yyyy"_s); };
    const auto hm = [](const QDateTime& t) { return t.time().toString(u"HH:mm"_s); };
    // All-day events show dates only: one full date when start and end fall on the same local day,
    // otherwise "dd/MM – dd/MM/yyyy".
    if (allDay) {
        if (sameDay(start, end))
            return dmy(start);
        return dm(start) + u" – "_s + dmy(end);
    }
    // Timed events that cross midnight show a time and a date for each end; same-day events show
    // the two times followed by one date.
    if (!sameDay(start, end))
        return hm(start) + u' ' + dm(start) + u" – "_s + hm(end) + u' ' + dm(end);
    return hm(start) + u"–"_s + hm(end) + u' ' + dm(start);
}

QString recurUnit(RecurFreq frequency)
{
    switch (frequency) {
    case RecurFreq::Daily:
        return u"ngày"_s;
    case RecurFreq::Weekly:
        return u"tuần"_s;
    case RecurFreq::Monthly:
        return u"tháng"_s;
    case RecurFreq::Yearly:
        return u"năm"_s;
    case RecurFreq::None:
    case RecurFreq::Unknown:
        break;
    }
    return QString();
}

QString recurrenceSummary(const EventRecurrence& recurrence)
{
    if (recurrence.repeatFreq == RecurFreq::None)
        return u"Không lặp lại"_s;
    // An interval below 1 is shown as 1, as the expansion treats it.
    const qint64 interval = recurrence.repeatInterval > 0 ? recurrence.repeatInterval : 1;
    QString text = u"Lặp mỗi "_s + QString::number(interval) + u' ' + recurUnit(recurrence.repeatFreq.value());
    if (recurrence.repeatUntil)
        text += u", đến "_s + recurrence.repeatUntil->toLocalTime().date().toString(u"dd/MM/yyyy"_s);
    return text;
}

QString eventCategoryLabel(EventCategory category)
{
    switch (category) {
    case EventCategory::BusinessTrip:
        return u"Công tác"_s;
    case EventCategory::Meeting:
        return u"Họp"_s;
    case EventCategory::Leave:
        return u"Nghỉ phép"_s;
    case EventCategory::Training:
        return u"Đào tạo"_s;
    case EventCategory::InternalEvent:
        return u"Sự kiện nội bộ"_s;
    case EventCategory::Other:
        break;
    }
    // Other, and any value not listed above, falls through to "Khác".
    return u"Khác"_s;
}

} // namespace tl
