// The calendar's read side: the month map over its range ends, skips to the millisecond, search
// on title or location, the selected day, today's count, the row readers and the view state.
#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QTest>

#include "platform/state/provider_container.h"
#include "src/core/utils/vn_search.h"
#include "src/features/calendar/providers/calendar_providers.h"

using namespace tl;

namespace {
// Builds a local-time instant, because a QDateTime made from a QDate and a QTime with no time spec
// is local. The milliseconds argument lets rows sit just off a boundary.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}
// Only the id, title, optional location, the two instants and the repeat frequency are set. Every
// other CalendarEvent field keeps its default.
CalendarEvent makeEvent(const QString& id, const QDateTime& start, const QDateTime& end,
    RecurFreq freq = RecurFreq::None, const QString& title = QStringLiteral("Họp"),
    std::optional<QString> location = std::nullopt)
{
    CalendarEvent e;
    e.id = id;
    e.title = title;
    e.location = std::move(location);
    e.startAt = start;
    e.endAt = end;
    e.recurrence.repeatFreq = freq;
    return e;
}
} // namespace

class TestCalendarRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // For any day of June 2025 the range runs from 25 May 00:00, the day before the grid's first
    // Monday (26 May). It ends on 7 July 23:59, seven days after the month's last day.
    void rangeOfJune()
    {
        const InstantRange r = monthRange(QDate(2025, 6, 17));
        QCOMPARE(r.start, at(2025, 5, 25));
        QCOMPARE(r.end, at(2025, 7, 7, 23, 59));
    }

    // An occurrence is listed only under its start date, and only if it overlaps the range. Ending
    // at 24 May 23:59:59.999 falls short of the 25 May start. Starting at 23:59:00 on 7 July is
    // inside, while 23:59:30 is past the range end. An event spanning three days appears once, on
    // its first day.
    void monthMapEdges_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QList<QDate>>("listed");
        QTest::newRow("ends inside the range, listed before it")
            << at(2025, 5, 24, 23) << at(2025, 5, 25, 1) << QList<QDate> {QDate(2025, 5, 24)};
        QTest::newRow("ends just before the range")
            << at(2025, 5, 24, 22) << at(2025, 5, 24, 23, 59, 59, 999) << QList<QDate> {};
        QTest::newRow("last minute of the range")
            << at(2025, 7, 7, 23, 59) << at(2025, 7, 8, 1) << QList<QDate> {QDate(2025, 7, 7)};
        QTest::newRow("after the last minute") << at(2025, 7, 7, 23, 59, 30) << at(2025, 7, 8, 1) << QList<QDate> {};
        QTest::newRow("eighth day after the month") << at(2025, 7, 8, 9) << at(2025, 7, 8, 10) << QList<QDate> {};
        QTest::newRow("three whole days, first day only")
            << at(2025, 6, 10) << at(2025, 6, 13) << QList<QDate> {QDate(2025, 6, 10)};
    }
    void monthMapEdges()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QList<QDate>, listed);
        // No skips, an empty query (so filterMonth keeps everything), and the month given by any
        // day in June.
        const auto expansion = expandMonth({makeEvent("e", start, end)}, {}, QDate(2025, 6, 1));
        QCOMPARE(filterMonth(expansion, {}).keys(), listed);
    }

    // A weekly series from Monday 2 June 09:00: a skip removes its occurrence only when it is the
    // same instant to the millisecond, however the time was written.
    void skipsMatchToTheMillisecond_data()
    {
        QTest::addColumn<QDateTime>("skip");
        QTest::addColumn<bool>("removed");
        // The weekly series has occurrences on 2, 9, 16, 23 and 30 June and 7 July. Only the 9
        // June one is tested against the skip.
        QTest::newRow("same instant") << at(2025, 6, 9, 9) << true;
        // The same instant in UTC differs in time spec but not in value, so it must still match.
        QTest::newRow("same instant in UTC") << at(2025, 6, 9, 9).toUTC() << true;
        QTest::newRow("one second off") << at(2025, 6, 9, 9, 0, 1) << false;
        QTest::newRow("one millisecond off") << at(2025, 6, 9, 9, 0, 0, 1) << false;
    }
    void skipsMatchToTheMillisecond()
    {
        QFETCH(QDateTime, skip);
        QFETCH(bool, removed);
        // Skips are keyed by event id, and each id has a list of occurrence starts.
        const SkipMap skips {{QStringLiteral("w"), {skip}}};
        const auto expansion = expandMonth(
            {makeEvent("w", at(2025, 6, 2, 9), at(2025, 6, 2, 10), RecurFreq::Weekly)}, skips, QDate(2025, 6, 1));
        const MonthMap map = filterMonth(expansion, {});
        QCOMPARE(map.contains(QDate(2025, 6, 9)), !removed);
        // The other occurrences stay whatever the skip row is, including 7 July, the last Monday
        // inside the range.
        QVERIFY(map.contains(QDate(2025, 6, 2)) && map.contains(QDate(2025, 6, 16)) && map.contains(QDate(2025, 7, 7)));
    }

    void searchOnTitleOrLocation_data()
    {
        QTest::addColumn<QString>("query"); // as the field writes it: trimmed and folded
        QTest::addColumn<QStringList>("kept");
        // An empty query keeps both events.
        QTest::newRow("empty") << "" << QStringList {"a", "b"};
        QTest::newRow("title") << normalizeVn(QStringLiteral("Giao ban")) << QStringList {"a"};
        QTest::newRow("location only") << normalizeVn(QStringLiteral("Đà Nẵng")) << QStringList {"b"};
        // "khách" comes from b's title and "đà" from its location, so the words of a query may be
        // found across the two fields together.
        QTest::newRow("across title and location") << normalizeVn(QStringLiteral("khách đà")) << QStringList {"b"};
        // Written already in folded form, since the query column holds what the search field would
        // store.
        QTest::newRow("nothing") << "phong van" << QStringList {};
    }
    void searchOnTitleOrLocation()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, kept);
        const QList<CalendarEvent> events {
            makeEvent("a", at(2025, 6, 3, 9), at(2025, 6, 3, 10), RecurFreq::None, QStringLiteral("Giao ban tuần")),
            makeEvent("b", at(2025, 6, 3, 8), at(2025, 6, 3, 9), RecurFreq::None, QStringLiteral("Gặp khách"),
                QStringLiteral("Đà Nẵng")),
        };
        const auto expansion = expandMonth(events, {}, QDate(2025, 6, 1));
        const MonthMap map = filterMonth(expansion, query);
        QStringList ids;
        // Collects the ids of the occurrences under 3 June and sorts them, because the test fixes
        // only which events remain, not their order in the map.
        for (const EventOccurrence& o : map.value(QDate(2025, 6, 3)))
            ids << o.eventId;
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, kept);
        // The day list is sorted by start and follows the filter.
        const QList<DayEntry> entries = dayEntries(events, map, QDate(2025, 6, 3));
        QCOMPARE(entries.size(), kept.size());
        // b starts at 08:00 and a at 09:00, so when both are kept b must come first.
        if (entries.size() == 2)
            QCOMPARE(entries[0].event.id, QStringLiteral("b"));
    }

    // "Now" is 2 June 2025 10:30. An event that ended at 10:00 and one starting tomorrow count 0.
    // A running event, a later one and an all-day event count 1. A skipped later event counts 0.
    void todaysCount_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<int>("count");
        QTest::newRow("ended") << at(2025, 6, 2, 9) << at(2025, 6, 2, 10) << false << false << 0;
        QTest::newRow("running") << at(2025, 6, 2, 10) << at(2025, 6, 2, 11) << false << false << 1;
        QTest::newRow("later today") << at(2025, 6, 2, 15) << at(2025, 6, 2, 16) << false << false << 1;
        QTest::newRow("whole day") << at(2025, 6, 2) << at(2025, 6, 3) << true << false << 1;
        QTest::newRow("tomorrow") << at(2025, 6, 3, 9) << at(2025, 6, 3, 10) << false << false << 0;
        QTest::newRow("skipped") << at(2025, 6, 2, 15) << at(2025, 6, 2, 16) << false << true << 0;
    }
    void todaysCount()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(bool, allDay);
        QFETCH(bool, skipped);
        QFETCH(int, count);
        CalendarEvent e = makeEvent("t", start, end);
        e.allDay = allDay;
        // The skip uses the event's own start, so it removes exactly today's single occurrence.
        const SkipMap skips = skipped ? SkipMap {{QStringLiteral("t"), {start}}} : SkipMap {};
        QCOMPARE(countTodayOccurrences({e}, skips, at(2025, 6, 2, 10, 30)), count);
        // With the status changed, every row must count 0, including the rows that counted 1
        // above.
        e.status = RecordStatus::Unknown; // "cancelled"
        QCOMPARE(countTodayOccurrences({e}, skips, at(2025, 6, 2, 10, 30)), 0);
    }

    void skipRowsThatDoNotParseAreLeftOut()
    {
        // Four rows: one valid instant with milliseconds, one text that is not a date, one null,
        // and one valid instant without milliseconds.
        const QJsonArray rows = QJsonDocument::fromJson(R"([
            {"event_id":"a","occurrence_start":"2025-06-09T02:00:00.000Z"},
            {"event_id":"a","occurrence_start":"ngày mai"},
            {"event_id":"b","occurrence_start":null},
            {"event_id":"a","occurrence_start":"2025-06-02T02:00:00Z"}])")
                                    .array();
        const SkipMap skips = readSkips(rows);
        // Only id "a" appears, because b's single row has no usable start. a's two instants keep
        // their row order and are turned into local time.
        QCOMPARE(skips.size(), 1);
        QCOMPARE(skips.value("a"),
            (QList<QDateTime> {QDateTime(QDate(2025, 6, 9), QTime(2, 0), Qt::UTC).toLocalTime(),
                QDateTime(QDate(2025, 6, 2), QTime(2, 0), Qt::UTC).toLocalTime()}));
        // readSkipStarts keeps the same two parsed instants in a flat list.
        QCOMPARE(readSkipStarts(rows).size(), 2);
    }

    // While the events load (or after they failed) the month map and the day list are empty and
    // today's count is 0; once they arrive everything follows.
    void loadingCountsAsEmpty()
    {
        // The event sits at 23:58–23:59 today, so it is still to come for today's count at almost
        // any time the test runs. The count check is guarded for the last two minutes of the day.
        state::ProviderContainer c;
        const QDate today = QDate::currentDate();
        const CalendarEvent e = makeEvent("x", QDateTime(today, QTime(23, 58)), QDateTime(today, QTime(23, 59)));
        bool release = false;
        // This override holds myEventsProvider in its loading state. The coroutine polls every 5
        // ms and returns the event only after release turns true.
        c.overrideWith(myEventsProvider, [&release, e](state::Ref&) -> QCoro::Task<QList<CalendarEvent>> {
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return QList<CalendarEvent> {e};
        });
        c.overrideWith(eventSkipsProvider, [](state::Ref&) -> QCoro::Task<SkipMap> { co_return SkipMap {}; });
        // The listeners keep the three providers alive and computing. Their change callbacks do
        // nothing, because the test reads the values directly.
        auto month = c.listen(monthOccurrencesProvider, [](auto, auto) {});
        auto day = c.listen(dayEventsProvider, [](auto, auto) {});
        auto count = c.listen(todayEventCountProvider, [](auto, auto) {});
        QVERIFY(month.read().isEmpty());
        QVERIFY(day.read().isEmpty());
        QCOMPARE(count.read(), 0);
        release = true;
        // QTRY keeps the event loop running, which lets the polling coroutine resume and the
        // providers recompute.
        QTRY_COMPARE(day.read().size(), 1);
        QCOMPARE(month.read().value(today).size(), 1);
        if (QTime::currentTime() < QTime(23, 58))
            QCOMPARE(count.read(), 1);
    }

    // Selecting a day moves the visible month to the 1st of that day's month. Shifting the month
    // leaves the selected day alone and returns the new month.
    void viewState()
    {
        state::ProviderContainer c;
        auto* month = c.notifier(calendarMonthProvider);
        auto* day = c.notifier(calendarSelectedDayProvider);
        day->select(QDate(2026, 1, 31));
        QCOMPARE(month->state(), QDate(2026, 1, 1));
        // Moving one day past 31 January crosses into February, so the month follows.
        day->shiftDays(1);
        QCOMPARE(day->state(), QDate(2026, 2, 1));
        QCOMPARE(month->state(), QDate(2026, 2, 1));
        day->select(QDate(2026, 2, 14));
        QCOMPARE(month->state(), QDate(2026, 2, 1));
        QCOMPARE(month->shift(-2), QDate(2025, 12, 1));
        QCOMPARE(day->state(), QDate(2026, 2, 14));
        // From December 2025, thirteen months ahead is January 2027.
        QCOMPARE(month->shift(13), QDate(2027, 1, 1));
        // Calendar days across a clock change (a 24-hour step would land on the wrong day in
        // zones that change their clocks).
        day->select(QDate(2026, 3, 28));
        day->shiftDays(2);
        QCOMPARE(day->state(), QDate(2026, 3, 30));
        // Thirty calendar days back from 30 March 2026 is 28 February, and the month follows the
        // day back to February.
        day->shiftDays(-30);
        QCOMPARE(day->state(), QDate(2026, 2, 28));
        QCOMPARE(month->state(), QDate(2026, 2, 1));
    }
};

QTEST_GUILESS_MAIN(TestCalendarRead)
#include "test_calendar_read.moc"
