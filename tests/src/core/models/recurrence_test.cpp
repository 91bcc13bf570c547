/*
 * Tests how a repeating calendar event expands into occurrences inside an instant range, and also
 * covers the event row parser, zone-less date-time parsing and the display texts. Most tests call
 * expandOccurrences with an event id, the first start and end, an EventRecurrence of frequency,
 * interval and optional until, the range, and optionally a list of start instants to skip. They
 * then check the starts, ends and local days that come back. The repeat and starts helpers keep
 * those calls short. Dates are fixed in 2026, and several checks assume the local zone moves its
 * clocks on 29 March and 25 October.
 */
#include "json_rows.h"

#include "src/core/models/calendar_event.h"
#include "src/core/models/iso_date_time.h"

#include <QTest>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {

// Builds a recurrence from a frequency text through Closed<RecurFreq>::fromText, with the interval
// defaulting to 1 and no until bound; singleEvents also passes an unsupported text such as
// "hourly" through it.
EventRecurrence repeat(const char* freq, qint64 interval = 1, std::optional<QDateTime> until = std::nullopt)
{
    return {Closed<RecurFreq>::fromText(QString::fromLatin1(freq)), interval, until};
}

// Keeps only each occurrence's start, in order, so a whole expansion can be checked against an
// expected list in one QCOMPARE.
QList<QDateTime> starts(const QList<EventOccurrence>& list)
{
    QList<QDateTime> out;
    for (const auto& o : list)
        out.append(o.start);
    return out;
}

} // namespace

class RecurrenceTest : public QObject {
    Q_OBJECT

private slots:
    void expansion_data();
    void expansion();
    void wallClockKeptAcrossDaylightSaving();
    void agreesWithLocalTimeThroughTheYear();
    void skippedAndRepeatedHours();
    void occurrenceEndsAndDays();
    void untilAndRangeBounds();
    void skipsToTheMillisecond();
    void singleEvents();
    void inactiveEvents();
    void oldSeriesStartNearRange();
    void stepLimit();
    void readRow();
    void wallTimesTheClockSkips();
    void texts();
};

// Each row gives the series start, its length in milliseconds, the frequency text, the interval,
// the range and the starts expected inside it.
void RecurrenceTest::expansion_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<qint64>("lengthMs");
    QTest::addColumn<QString>("freq");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QList<QDateTime>>("expected");

    const qint64 hour = 3600000;
    QTest::newRow("weekly Mondays of February")
        << local(2026, 1, 5, 9) << hour << u"weekly"_s << qint64(1) << local(2026, 2, 1) << local(2026, 2, 28, 23, 59)
        << QList<QDateTime>{local(2026, 2, 2, 9), local(2026, 2, 9, 9), local(2026, 2, 16, 9), local(2026, 2, 23, 9)};
    // From 31 January the months with fewer days give the 28th and 30th, yet March and May return
    // to the 31st, so the day is not carried forward from a shortened month.
    QTest::newRow("monthly on the 31st returns to 31")
        << local(2026, 1, 31, 9) << hour << u"monthly"_s << qint64(1) << local(2026, 2, 1) << local(2026, 5, 31, 23, 59)
        << QList<QDateTime>{local(2026, 2, 28, 9), local(2026, 3, 31, 9), local(2026, 4, 30, 9), local(2026, 5, 31, 9)};
    // 29 February becomes 28 February in common years and returns as the 29th in the leap year
    // 2028.
    QTest::newRow("yearly on 29 February")
        << local(2024, 2, 29, 9) << hour << u"yearly"_s << qint64(1) << local(2025, 1, 1) << local(2028, 12, 31)
        << QList<QDateTime>{local(2025, 2, 28, 9), local(2026, 2, 28, 9), local(2027, 2, 28, 9), local(2028, 2, 29, 9)};
    // Interval 0 behaves like 1: daily from 1 January gives 3 and 4 January inside the range, and
    // 5 January 09:00 falls after the 23:00 end.
    QTest::newRow("interval 0 steps as 1")
        << local(2026, 1, 1, 9) << hour << u"daily"_s << qint64(0) << local(2026, 1, 3) << local(2026, 1, 4, 23)
        << QList<QDateTime>{local(2026, 1, 3, 9), local(2026, 1, 4, 9)};
    // Every second week from 5 January gives 19 January, 2 and 16 February, then 2 March; only the
    // two February starts fall in the range.
    QTest::newRow("every second week")
        << local(2026, 1, 5, 9) << hour << u"weekly"_s << qint64(2) << local(2026, 2, 1) << local(2026, 2, 28)
        << QList<QDateTime>{local(2026, 2, 2, 9), local(2026, 2, 16, 9)};
    // The estimate for a range starting 10 January is nine days after 1 January, and the walk
    // begins two steps earlier, at 8 January. That four-day occurrence still reaches into the
    // range, and the 11 January one counts because it starts exactly at the range end.
    QTest::newRow("four-day event: walk starts two steps before the estimate")
        << local(2026, 1, 1) << 4 * 24 * hour << u"daily"_s << qint64(1) << local(2026, 1, 10) << local(2026, 1, 11)
        << QList<QDateTime>{local(2026, 1, 8), local(2026, 1, 9), local(2026, 1, 10), local(2026, 1, 11)};
    // Every third month from 15 November 2025 gives 15 February and 15 May 2026, and 15 August
    // falls after the range.
    QTest::newRow("monthly started last year")
        << local(2025, 11, 15, 14) << hour << u"monthly"_s << qint64(3) << local(2026, 1, 1) << local(2026, 6, 30)
        << QList<QDateTime>{local(2026, 2, 15, 14), local(2026, 5, 15, 14)};
}

void RecurrenceTest::expansion()
{
    QFETCH(QDateTime, first);
    QFETCH(qint64, lengthMs);
    QFETCH(QString, freq);
    QFETCH(qint64, interval);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QList<QDateTime>, expected);
    // No skip list is passed, so every generated occurrence is expected.
    const auto list = expandOccurrences(u"e"_s, first, first.addMSecs(lengthMs), {Closed<RecurFreq>::fromText(freq), interval, std::nullopt}, {from, to});
    QCOMPARE(starts(list), expected);
    for (int i = 0; i < list.size(); ++i) {
        QCOMPARE(list[i].start.time(), expected[i].time()); // local wall-clock time
        // Each occurrence keeps the series length, including the four-day row.
        QCOMPARE(list[i].start.msecsTo(list[i].end), lengthMs);
        QCOMPARE(list[i].eventId, u"e"_s);
    }
}

void RecurrenceTest::wallClockKeptAcrossDaylightSaving()
{
    // Clocks go forward on 29 March 2026 in this zone: a daily 09:00 stays at 09:00.
    const auto daily = expandOccurrences(u"e"_s, local(2026, 3, 20, 9), local(2026, 3, 20, 10), repeat("daily"),
        {local(2026, 3, 27), local(2026, 3, 31, 23)});
    // 27 to 31 March at 09:00 gives five days, and the third of them is the 29th, the day the
    // clocks change.
    QCOMPARE(daily.size(), 5);
    for (const auto& o : daily) {
        QCOMPARE(o.start.time(), QTime(9, 0));
        QCOMPARE(o.start.toLocalTime().time(), QTime(9, 0));
        QCOMPARE(o.end.toLocalTime().time(), QTime(10, 0));
    }
    QCOMPARE(daily[2].day(), QDate(2026, 3, 29));
    // And back on 25 October.
    const auto weekly = expandOccurrences(u"e"_s, local(2026, 10, 19, 9), local(2026, 10, 19, 10), repeat("weekly"),
        {local(2026, 10, 19), local(2026, 11, 2, 23)});
    // In elapsed time 26 October comes a week plus an hour after 19 October, because the clocks
    // went back on the 25th, yet it stays at 09:00.
    QCOMPARE(starts(weekly), (QList<QDateTime>{local(2026, 10, 19, 9), local(2026, 10, 26, 9), local(2026, 11, 2, 9)}));
    QCOMPARE(weekly[1].start.toLocalTime().time(), QTime(9, 0));
}

void RecurrenceTest::agreesWithLocalTimeThroughTheYear()
{
    // Every occurrence is the local wall-clock time of its calendar day, as QDateTime computes
    // it, for series starting at many times of day over a year with two clock changes.
    for (int minute = 7; minute < 24 * 60; minute += 53) {
        const QTime time(minute / 60, minute % 60);
        // The series starts on 29 December 2025, so the walk has to advance into the range rather
        // than begin at it.
        const QDateTime first(QDate(2025, 12, 29), time, Qt::LocalTime);
        const auto list = expandOccurrences(u"e"_s, first, first.addSecs(1800), repeat("daily"),
            {local(2026, 1, 1), local(2026, 12, 31, 23, 59)});
        QVERIFY(!list.isEmpty());
        for (const auto& o : list) {
            const QDateTime expected(o.day(), time, Qt::LocalTime);
            if (expected.time() != time)
                continue; // a wall time the spring change skips
            // Comparing epoch milliseconds checks the instant, whatever offset form each QDateTime
            // carries.
            QCOMPARE(o.start.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
            QCOMPARE(o.end.toMSecsSinceEpoch(), o.start.toMSecsSinceEpoch() + 1800000);
        }
    }
}

void RecurrenceTest::skippedAndRepeatedHours()
{
    // 02:30 does not exist on 29 March 2026 here: the occurrence moves forward by the gap, as a
    // local QDateTime does. On 25 October it exists twice; the occurrence keeps its wall time.
    const auto spring = expandOccurrences(u"e"_s, local(2026, 3, 27, 2, 30), local(2026, 3, 27, 3), repeat("daily"),
        {local(2026, 3, 29), local(2026, 3, 29, 23)});
    // Only the 29 March occurrence lies inside the range.
    QCOMPARE(spring.size(), 1);
    // The hour-long gap moves 02:30 to 03:30 summer time.
    QCOMPARE(spring[0].start.toLocalTime().time(), QTime(3, 30));
    const auto autumn = expandOccurrences(u"e"_s, local(2026, 10, 23, 2, 30), local(2026, 10, 23, 3), repeat("daily"),
        {local(2026, 10, 25), local(2026, 10, 25, 23)});
    QCOMPARE(autumn.size(), 1);
    QCOMPARE(autumn[0].start.toLocalTime().time(), QTime(2, 30));
    // The occurrence keeps the series' 30 minutes even inside the repeated hour.
    QCOMPARE(autumn[0].start.msecsTo(autumn[0].end), 1800000);

    // Times given inside the repeated hour are taken as the instants they hold, whichever pass
    // of the hour they name and whatever was read before them.
    const QDateTime firstPass = QDateTime::fromMSecsSinceEpoch(autumn[0].start.toMSecsSinceEpoch(), Qt::LocalTime);
    const QDateTime secondPass = firstPass.addSecs(3600);
    QCOMPARE(secondPass.time(), QTime(2, 30));
    // One series starts in October and one in July, so the result must not depend on the offset
    // the series start was read with.
    for (const QDateTime& seriesStart : {local(2026, 10, 23, 2, 30), local(2026, 7, 1, 2, 30)}) {
        const QDateTime seriesEnd = seriesStart.addSecs(1800);
        // Skipping the first-pass instant removes the only occurrence, which shows that skips
        // match by instant.
        QVERIFY(expandOccurrences(u"e"_s, seriesStart, seriesEnd, repeat("daily"),
            {local(2026, 10, 25), local(2026, 10, 25, 23)}, {firstPass})
                    .isEmpty());
        // The first-pass occurrence (02:30–03:00 summer time) ends before the second 02:30.
        QVERIFY(expandOccurrences(u"e"_s, seriesStart, seriesEnd, repeat("daily"), {secondPass, local(2026, 10, 25, 23)})
                    .isEmpty());
    }
}

void RecurrenceTest::occurrenceEndsAndDays()
{
    // An event running past midnight keeps its length; its day is the start's local date.
    const auto list = expandOccurrences(u"e"_s, local(2026, 1, 1, 23), local(2026, 1, 2, 1), repeat("daily"),
        {local(2026, 1, 5), local(2026, 1, 5, 23, 59)});
    // A range on 5 January catches the 4 January occurrence, which ends at 01:00 on the 5th, as
    // well as the one starting at 23:00 on the 5th.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].start, local(2026, 1, 4, 23));
    QCOMPARE(list[0].day(), QDate(2026, 1, 4));
    QCOMPARE(list[0].end, local(2026, 1, 5, 1));
}

void RecurrenceTest::untilAndRangeBounds()
{
    const QDateTime first = local(2026, 1, 5, 9);
    const InstantRange month{local(2026, 1, 1), local(2026, 1, 31)};
    // Expands a weekly 09:00–10:00 series from 5 January over January with the given until bound
    // and returns the starts.
    auto untilAt = [&](const QDateTime& u) { return starts(expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("weekly", 1, u), month)); };
    // An until exactly at an occurrence's start keeps that occurrence; one millisecond earlier
    // drops it and leaves 12 January last.
    QCOMPARE(untilAt(local(2026, 1, 19, 9)).last(), local(2026, 1, 19, 9));
    QCOMPARE(untilAt(local(2026, 1, 19, 9).addMSecs(-1)).last(), local(2026, 1, 12, 9));

    // Starting exactly at the range end, and ending exactly at the range start, both count.
    QCOMPARE(starts(expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("weekly"), {local(2026, 1, 10), local(2026, 1, 12, 9)})),
        QList<QDateTime>{local(2026, 1, 12, 9)});
    QCOMPARE(starts(expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("weekly"), {local(2026, 1, 12, 10), local(2026, 1, 13)})),
        QList<QDateTime>{local(2026, 1, 12, 9)});
    // One millisecond past 10:00, when the 12 January occurrence ends, it no longer counts.
    QVERIFY(expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("weekly"), {local(2026, 1, 12, 10, 0, 0, 1), local(2026, 1, 13)}).isEmpty());
}

void RecurrenceTest::skipsToTheMillisecond()
{
    const QDateTime first = local(2026, 1, 5, 9);
    const InstantRange range{local(2026, 1, 1), local(2026, 1, 20)};
    // A skip one millisecond after the 12 January start matches nothing, so 5, 12 and 19 January
    // all remain.
    const auto nearMiss = expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("weekly"), range, {local(2026, 1, 12, 9).addMSecs(1)});
    QCOMPARE(nearMiss.size(), 3);
    const auto skipped = expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("weekly"), range, {local(2026, 1, 12, 9)});
    QCOMPARE(starts(skipped), (QList<QDateTime>{local(2026, 1, 5, 9), local(2026, 1, 19, 9)}));
}

void RecurrenceTest::singleEvents()
{
    const QDateTime first = local(2026, 1, 5, 9);
    const InstantRange range{local(2026, 1, 1), local(2026, 1, 31)};
    // A non-repeating event yields its one occurrence when it overlaps the range, none when its
    // start is skipped, and none when the range misses it.
    QCOMPARE(expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("none"), range).size(), 1);
    QVERIFY(expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("none"), range, {first}).isEmpty());
    QVERIFY(expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("none"), {local(2026, 1, 6), local(2026, 1, 7)}).isEmpty());
    // Times given in UTC come out in local time like those of a repeating event: 23:30 UTC on
    // 5 January is already 6 January here.
    const QDateTime utcStart(QDate(2026, 1, 5), QTime(23, 30), Qt::UTC);
    // The non-repeating and daily paths must agree: the start instant is kept as given, and the
    // day and end read in local time.
    for (const char* freq : {"none", "daily"}) {
        const auto utc = expandOccurrences(u"e"_s, utcStart, utcStart.addSecs(1800), repeat(freq), {local(2026, 1, 6), local(2026, 1, 6, 23)});
        QCOMPARE(utc.size(), 1);
        QCOMPARE(utc[0].day(), QDate(2026, 1, 6));
        QCOMPARE(utc[0].start, utcStart);
        // The end, 00:00 UTC on 6 January, reads 01:00 here because it comes out in local form.
        QCOMPARE(utc[0].end.time(), QTime(1, 0));
    }
    // A frequency the backend does not know is shown once instead of once per step.
    QCOMPARE(expandOccurrences(u"e"_s, first, first.addSecs(3600), repeat("hourly"), range).size(), 1);
}

void RecurrenceTest::inactiveEvents()
{
    CalendarEvent e;
    e.id = u"e"_s;
    e.startAt = local(2026, 1, 5, 9);
    e.endAt = local(2026, 1, 5, 10);
    e.recurrence = repeat("daily");
    const InstantRange range{local(2026, 1, 1), local(2026, 1, 10)};
    // Daily from 5 January gives 5 to 9 January; 10 January 09:00 lies after the range end.
    QCOMPARE(e.occurrencesIn(range).size(), 5);
    QCOMPARE(e.occurrencesIn(range, {local(2026, 1, 6, 9)}).size(), 4);
    // A cancelled status makes occurrencesIn return nothing, even though no starts are skipped.
    e.status = Closed<RecordStatus>::fromText(u"cancelled"_s);
    QVERIFY(e.occurrencesIn(range).isEmpty());
}

void RecurrenceTest::oldSeriesStartNearRange()
{
    // A daily series from 2000 still shows every day of a week in 2026: the walk starts from
    // the estimated index, not from the first start.
    const auto list = expandOccurrences(u"e"_s, local(2000, 1, 3, 8), local(2000, 1, 3, 9), repeat("daily"),
        {local(2026, 6, 1), local(2026, 6, 7, 23)});
    // The week 1 to 7 June 2026 gives seven daily 08:00 occurrences, beginning with the first day
    // of the range.
    QCOMPARE(list.size(), 7);
    QCOMPARE(list.first().start, local(2026, 6, 1, 8));
    const auto yearly = expandOccurrences(u"e"_s, local(1990, 7, 4, 8), local(1990, 7, 4, 9), repeat("yearly"),
        {local(2026, 7, 1), local(2026, 7, 31)});
    // A yearly series from 1990 still yields exactly 4 July 2026 in the July range.
    QCOMPARE(starts(yearly), QList<QDateTime>{local(2026, 7, 4, 8)});
}

void RecurrenceTest::stepLimit()
{
    const auto list = expandOccurrences(u"e"_s, local(2026, 1, 1, 8), local(2026, 1, 1, 9), repeat("daily"),
        {local(2026, 1, 1), local(2030, 1, 1)});
    // A daily range of four years would need more than 1400 occurrences, but the result stops at
    // 500.
    QCOMPARE(list.size(), 500);
    // Intervals too large for the calendar end the walk instead of overflowing.
    QVERIFY(expandOccurrences(u"e"_s, local(2026, 1, 1, 8), local(2026, 1, 1, 9), repeat("monthly", qint64(1) << 62),
        {local(2026, 2, 1), local(2030, 1, 1)}).isEmpty());
}

void RecurrenceTest::readRow()
{
    // The row carries bad values: all_day as a string, an unknown category, a number among the
    // member ids, a fractional interval, an unreadable until and a numeric creator.
    const CalendarEvent e = CalendarEvent::fromJson(row(R"({"id":"e","start_at":"2026-03-05T08:00:00+01:00","end_at":"2026-03-05T10:30:00+01:00",
        "created_by":"u","all_day":"true","category":"party","member_ids":["a",2],"repeat_freq":"weekly","repeat_interval":2.5,
        "repeat_until":"nope","creator":5})"));
    // The row has no title, so the default title applies.
    QCOMPARE(e.title, u"Sự kiện"_s);
    QVERIFY(!e.allDay);
    QVERIFY(e.category == EventCategory::Other);
    QCOMPARE(e.memberIds, (QStringList{u"a"_s, u"2"_s}));
    // An interval of 2.5 is read as 2.
    QCOMPARE(e.recurrence.repeatInterval, 2);
    QVERIFY(!e.recurrence.repeatUntil);
    QVERIFY(!e.creator);
    QVERIFY(e.isRepeating() && e.isActive());
    // 08:00 to 10:30 is 150 minutes.
    QCOMPARE(e.duration(), 150 * 60000);
    // +01:00 matches local winter time in early March, so the start equals local 08:00.
    QCOMPARE(e.startAt, local(2026, 3, 5, 8));
    // Date-only start and end still parse, and the lower-case category text maps to Meeting.
    QVERIFY(CalendarEvent::fromJson(row(R"({"id":"e","start_at":"2026-03-05","end_at":"2026-03-05","created_by":"u","category":"meeting"})")).category == EventCategory::Meeting);
}

void RecurrenceTest::wallTimesTheClockSkips()
{
    // 02:30 on 29 March 2026 does not exist here: a text without zone naming it reads as 03:30
    // summer time, not as an invalid time.
    const QDateTime moved(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
    const auto parsed = IsoDateTime::parse(u"2026-03-29T02:30:00"_s);
    QVERIFY(parsed);
    // Both conversions of the zone-less text must give the same valid, moved instant.
    for (const QDateTime& t : {parsed->toLocal(), parsed->keepingZone()}) {
        QVERIFY(t.isValid());
        QCOMPARE(t.toMSecsSinceEpoch(), moved.toMSecsSinceEpoch());
        QCOMPARE(t.toLocalTime().time(), QTime(3, 30));
    }
    // The end uses a space separator; a 30-minute duration from the moved 03:30 start to 04:00
    // shows both times were read.
    const CalendarEvent e = CalendarEvent::fromJson(row(R"({"id":"e","start_at":"2026-03-29T02:30:00","end_at":"2026-03-29 04:00","created_by":"u"})"));
    QVERIFY(e.startAt.isValid());
    QCOMPARE(e.duration(), 30 * 60000);
    // Times next to the change are untouched.
    QCOMPARE(IsoDateTime::parse(u"2026-03-29T01:59:59"_s)->toLocal(), local(2026, 3, 29, 1, 59, 59));
    // 03:00 local on that day is the first minute of summer time, 01:00 UTC, half an hour before
    // moved.
    QCOMPARE(IsoDateTime::parse(u"2026-03-29T03:00:00"_s)->toLocal().toMSecsSinceEpoch(), moved.addSecs(-1800).toMSecsSinceEpoch());
}

void RecurrenceTest::texts()
{
    CalendarEvent e;
    e.allDay = true;
    e.startAt = local(2026, 3, 5);
    e.endAt = local(2026, 3, 5, 23, 59);
    // An all-day event on one date shows just that date; one spanning several dates shows both,
    // with the year once.
    QCOMPARE(e.whenText(e.startAt), u"05/03/2026"_s);
    e.endAt = local(2026, 3, 7, 23, 59);
    QCOMPARE(e.whenText(e.startAt), u"05/03 – 07/03/2026"_s);
    e.allDay = false;
    e.startAt = local(2026, 3, 5, 9);
    e.endAt = local(2026, 3, 6, 11);
    // A timed event crossing midnight shows a time and date on each side, while one within a
    // single day shares its date.
    QCOMPARE(e.whenText(e.startAt), u"09:00 05/03 – 11:00 06/03"_s);
    e.endAt = local(2026, 3, 5, 10, 30);
    QCOMPARE(e.whenText(e.startAt), u"09:00–10:30 05/03"_s);
    // An occurrence from the expansion (its own offset form) reads the same.
    const auto occ = expandOccurrences(u"e"_s, e.startAt, e.endAt, repeat("weekly"), {local(2026, 4, 1), local(2026, 4, 3)});
    // The 2 April occurrence is formatted like the event itself.
    QCOMPARE(e.whenText(occ.first().start), u"09:00–10:30 02/04"_s);

    QCOMPARE(recurrenceSummary(repeat("none")), u"Không lặp lại"_s);
    QCOMPARE(recurrenceSummary(repeat("daily")), u"Lặp mỗi 1 ngày"_s);
    QCOMPARE(recurrenceSummary(repeat("weekly", 2, local(2026, 12, 31, 23))), u"Lặp mỗi 2 tuần, đến 31/12/2026"_s);
    // Intervals of 0 and -3 are summarised as 1.
    QCOMPARE(recurrenceSummary(repeat("monthly", 0)), u"Lặp mỗi 1 tháng"_s);
    QCOMPARE(recurrenceSummary(repeat("yearly", -3)), u"Lặp mỗi 1 năm"_s);
    // A frequency without a unit label yields empty text.
    QCOMPARE(recurUnit(Closed<RecurFreq>::fromText(u"hourly"_s).value()), u""_s);
    QCOMPARE(eventCategoryLabel(EventCategory::BusinessTrip), u"Công tác"_s);
    QCOMPARE(eventCategoryLabel(EventCategory::Meeting), u"Họp"_s);
    QCOMPARE(eventCategoryLabel(EventCategory::Leave), u"Nghỉ phép"_s);
    QCOMPARE(eventCategoryLabel(EventCategory::Training), u"Đào tạo"_s);
    QCOMPARE(eventCategoryLabel(EventCategory::InternalEvent), u"Sự kiện nội bộ"_s);
    QCOMPARE(eventCategoryLabel(EventCategory::Other), u"Khác"_s);
    // "Meeting" does not map to Meeting here, so value_or falls back to Other and its label.
    QCOMPARE(eventCategoryLabel(closedFromText<EventCategory>(u"Meeting"_s).value_or(EventCategory::Other)), u"Khác"_s);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(RecurrenceTest)
#include "recurrence_test.moc"
