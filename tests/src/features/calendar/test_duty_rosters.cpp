// Duty rosters: the pure rules as tables, DutyRosterActions on a scripted server, the screens
// offscreen, and (with --e2e, against the local backend) the procedures and their access rules.
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include "../../../backend/backend_client.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "scripted_backend.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/calendar/duty/duty_daily_chart.h"
#include "src/features/calendar/duty/duty_pickers.h"
#include "src/features/calendar/duty/duty_roster_actions.h"
#include "src/features/calendar/duty/duty_roster_detail_page.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/duty/duty_roster_report_page.h"
#include "src/features/calendar/duty/duty_rules.h"
#include "src/features/calendar/duty/duty_sheets.h"
#include "support/coro_wait.h"

using namespace tl;
using tl::test::ScriptedResponse;

namespace {

// Builds one log for roster "r1". Its id joins the person and the ISO day, so one person's logs on
// different days get different ids. The assignee's mini profile reuses the id as its display name,
// which is the name the bonus and rate rows print.
DutyRosterLog dlog(const QString& who, QDate day, DutyLogStatus status, bool excused = false)
{
    DutyRosterLog l;
    l.id = QStringLiteral("log-") + who + day.toString(Qt::ISODate);
    l.rosterId = QStringLiteral("r1");
    l.assigneeId = who;
    // startOfDay puts the log at local midnight, so the range filter in TestDutyScreens::provide
    // compares it cleanly against the whole-day bounds of a DutyLogRangeKey.
    l.dutyDate = day.startOfDay();
    l.status = status;
    l.excused = excused;
    MiniProfile m;
    m.id = who;
    m.displayName = who;
    l.assignee = m;
    return l;
}

// Monday a, Tuesday b, Wednesday c; from three weeks ago.
DutyRoster roster(const QString& creator = QStringLiteral("boss"))
{
    DutyRoster r;
    r.id = QStringLiteral("r1");
    r.title = QStringLiteral("Trực nhật văn phòng");
    r.createdBy = creator;
    // Weekdays are numbered as QDate::dayOfWeek numbers them, with 1 for Monday. Thursday to
    // Saturday stay unassigned, which the chip, day-mark and picker tests rely on.
    r.weekdayAssignees = {{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {3, QStringLiteral("c")}};
    // The start date is taken from today rather than fixed, so tests that work around the current
    // week always fall after the roster began.
    r.startDate = QDate::currentDate().addDays(-21).startOfDay();
    r.notifyTime = QStringLiteral("07:30");
    return r;
}

using Logs = QList<DutyRosterLog>;
const QDate kD(2026, 3, 2); // a Monday

} // namespace

// Table tests of the duty:: helpers and readers: bonus money, rates and colours, period bounds,
// labels, notify-time parsing, swap-day choice and JSON readers. No server or widget is involved.
class TestDutyRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bonus_data()
    {
        // Each logs list is a sequence of logs on consecutive days from kD, and their order is the
        // order the rules see them in.
        QTest::addColumn<Logs>("logs");
        // Each expected row is "name done missed amount", and rows are listed in the order each
        // person first counts.
        QTest::addColumn<QStringList>("rows"); // name done missed amount
        using S = DutyLogStatus;
        // Traced through the expected rows: A and B each lose 100000 for a confirmed miss. C's
        // done then collects half of the 200000 forfeited so far, which gives +100000. A's later
        // done finds nothing left to collect, so A nets -100000 with one done and one miss.
        QTest::newRow("worked example") << Logs {dlog("A", kD, S::ConfirmedMissed),
            dlog("B", kD.addDays(1), S::ConfirmedMissed), dlog("C", kD.addDays(2), S::ConfirmedDone),
            dlog("A", kD.addDays(3), S::ConfirmedDone)}
                                        << QStringList {"A 1 1 -100000", "B 0 1 -100000", "C 1 0 100000"};
        // A person can collect from their own miss: A loses 100000 and then gains half of it back,
        // netting -50000.
        QTest::newRow("miss then own done")
            << Logs {dlog("A", kD, S::ConfirmedMissed), dlog("A", kD.addDays(1), S::ConfirmedDone)}
            << QStringList {"A 1 1 -50000"};
        // Three misses forfeit 300000 before C's done, so C gets 150000. A's two misses give
        // -200000.
        QTest::newRow("three misses") << Logs {dlog("A", kD, S::ConfirmedMissed),
            dlog("B", kD.addDays(1), S::ConfirmedMissed), dlog("A", kD.addDays(2), S::ConfirmedMissed),
            dlog("C", kD.addDays(3), S::ConfirmedDone)}
                                      << QStringList {"A 0 2 -200000", "B 0 1 -100000", "C 1 0 150000"};
        // A done with no earlier miss earns 0. A miss with no later done stays only a loss.
        QTest::newRow("miss at the end") << Logs {dlog("C", kD, S::ConfirmedDone),
            dlog("A", kD.addDays(1), S::ConfirmedMissed)}
                                         << QStringList {"C 1 0 0", "A 0 1 -100000"};
        // Excused misses, pending logs and logs only reported as done count for nobody. Only C's
        // confirmed done makes a row, and with no forfeit before it the amount is 0.
        QTest::newRow("excused and pending")
            << Logs {dlog("A", kD, S::ConfirmedMissed, true), dlog("B", kD.addDays(1), S::Pending),
                   dlog("D", kD.addDays(2), S::DoneReported), dlog("C", kD.addDays(3), S::ConfirmedDone)}
            << QStringList {"C 1 0 0"};
        // A list with no confirmed outcome yields no rows at all.
        QTest::newRow("only pending") << Logs {dlog("A", kD, S::Pending)} << QStringList {};
    }
    void bonus()
    {
        QFETCH(Logs, logs);
        QFETCH(QStringList, rows);
        QStringList got;
        // Formats each stat into the same four-field shape as the table, so a wrong order, count
        // or amount shows up as one list mismatch.
        for (const duty::BonusStat& s : duty::computeBonusStats(logs))
            got << QStringLiteral("%1 %2 %3 %4").arg(s.name).arg(s.done).arg(s.missed).arg(s.amount);
        QCOMPARE(got, rows);
    }

    void bonusTexts()
    {
        // money groups thousands with commas. amountText adds an explicit sign and the currency
        // mark, and shows a dash instead of "0".
        QCOMPARE(duty::money(100000), QStringLiteral("100,000"));
        QCOMPARE(duty::amountText(150000), QStringLiteral("+150,000đ"));
        QCOMPARE(duty::amountText(-50000), QStringLiteral("-50,000đ"));
        QCOMPARE(duty::amountText(0), QStringLiteral("–"));
        // Two rows share the exact name "Bình", and one differs from them only by case. A name
        // with an accented first letter is also included.
        QList<duty::BonusStat> rows {{"1", QStringLiteral("Ánh")}, {"2", QStringLiteral("bình")},
            {"3", QStringLiteral("Bình")}, {"4", QStringLiteral("An")}, {"5", QStringLiteral("Bình")}};
        QStringList order;
        for (const auto& r : duty::sortedByName(rows))
            order << r.id;
        // The expected order is plain code-point order: uppercase comes before lowercase, and the
        // accented capital comes after both. Equal names keep their input order (3 before 5).
        QCOMPARE(order, (QStringList {"4", "3", "5", "2", "1"}));
    }

    void people_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QRgb>("colour");
        // 2/3 is 66.67 and rounds to 67, falling in the same colour band as 50.
        QTest::newRow("2/3") << 2 << 3 << 67 << QRgb(0xFFD97706);
        QTest::newRow("1/2") << 1 << 2 << 50 << QRgb(0xFFD97706);
        // The rows cover three colour bands: 0 and 13 in the lowest, 50 and 67 in the middle, and
        // 80 in the highest.
        QTest::newRow("0/1") << 0 << 1 << 0 << QRgb(0xFFDC2626);
        QTest::newRow("4/5") << 4 << 5 << 80 << QRgb(0xFF0E9F5D);
        QTest::newRow("1/8") << 1 << 8 << 13 << QRgb(0xFFDC2626); // 12.5 rounds away from zero
    }
    void people()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, rate);
        QFETCH(QRgb, colour);
        // The first `done` logs are confirmed done and the rest pending. All logs belong to A, so
        // personStats must fold them into one row whose rate uses every log as the total.
        Logs logs;
        for (int i = 0; i < total; ++i)
            logs << dlog("A", kD.addDays(i), i < done ? DutyLogStatus::ConfirmedDone : DutyLogStatus::Pending);
        const auto stats = duty::personStats(logs);
        QCOMPARE(stats.size(), 1);
        QCOMPARE(stats[0].ratePercent(), rate);
        // completionRate over the whole list must agree with the single person's ratePercent.
        QCOMPARE(duty::completionRate(logs), rate);
        QCOMPARE(duty::rateColor(rate).rgba(), colour);
    }

    void peopleSortKeepsEqualsInOrder()
    {
        using S = DutyLogStatus;
        // X and Z score 100% and Y and W score 0%.
        const Logs logs {dlog("X", kD, S::ConfirmedDone), dlog("Y", kD.addDays(1), S::Pending),
            dlog("Z", kD.addDays(2), S::ConfirmedDone), dlog("W", kD.addDays(3), S::Pending)};
        QStringList order;
        for (const auto& p : duty::sortedByRate(duty::personStats(logs)))
            order << p.name;
        // The sort is ascending by rate and stable: Y stays before W, and X stays before Z.
        QCOMPARE(order, (QStringList {"Y", "W", "X", "Z"}));
        // An empty list gives a rate of 0 rather than dividing by zero.
        QCOMPARE(duty::completionRate({}), 0);
        // When two logs share the day, the expected status is that of the confirmed, later log. A
        // day with no log gives nullopt.
        QCOMPARE(duty::statusOn({dlog("A", kD, S::Pending), dlog("B", kD, S::ConfirmedDone)}, kD),
            std::optional(S::ConfirmedDone));
        QCOMPARE(duty::statusOn({dlog("A", kD, S::Pending)}, kD.addDays(1)), std::nullopt);
    }

    void periods_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        // Going back one month from January crosses into the previous year's December.
        QTest::newRow("month back from January")
            << int(duty::RangeType::Month) << -1 << QDate(2026, 1, 15) << QDate(2025, 12, 1) << QDate(2025, 12, 31);
        // A leap-year February ends on the 29th.
        QTest::newRow("february") << int(duty::RangeType::Month) << 0 << QDate(2024, 2, 10) << QDate(2024, 2, 1)
                                  << QDate(2024, 2, 29);
        // Weeks run Monday to Sunday, so a Sunday "today" still belongs to the week that began six
        // days earlier.
        QTest::newRow("this week from Sunday")
            << int(duty::RangeType::Week) << 0 << QDate(2026, 3, 8) << QDate(2026, 3, 2) << QDate(2026, 3, 8);
        QTest::newRow("week before") << int(duty::RangeType::Week) << -1 << QDate(2026, 3, 4) << QDate(2026, 2, 23)
                                     << QDate(2026, 3, 1);
        // Custom with no bounds falls back to seven days ending today, both ends included.
        QTest::newRow("custom default") << int(duty::RangeType::Custom) << 0 << QDate(2026, 3, 4) << QDate(2026, 2, 26)
                                        << QDate(2026, 3, 4);
    }
    void periods()
    {
        QFETCH(int, type);
        QFETCH(int, offset);
        QFETCH(QDate, today);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // Both custom bounds are nullopt here, so only the type, the offset and the given today
        // decide the period.
        const duty::Period p = duty::periodBounds(duty::RangeType(type), offset, std::nullopt, std::nullopt, today);
        QCOMPARE(p.first, first);
        QCOMPARE(p.last, last);
    }

    void labelsAndChart()
    {
        // A past month is labelled as its explicit first and last day.
        QCOMPARE(duty::periodLabel(duty::RangeType::Month, -1, {QDate(2025, 12, 1), QDate(2025, 12, 31)}),
            QStringLiteral("01/12/2025 – 31/12/2025"));
        // The current month gets a named label instead of dates. Only its ending year and the
        // absence of slashes are checked, so the month word itself is free.
        const QString current = duty::periodLabel(duty::RangeType::Month, 0, {QDate(2026, 3, 1), QDate(2026, 3, 31)});
        QVERIFY2(current.endsWith(QStringLiteral(" 2026")) && !current.contains(QLatin1Char('/')), qPrintable(current));
        // Each entry is {days in period, {bar width, label step}}: 1–7 days give 14/1, 8–14 give
        // 8/2, and 15–30 give 4/7. The pairs test both ends of each band.
        const QList<QPair<int, QPair<int, int>>> chart {
            {1, {14, 1}}, {7, {14, 1}}, {8, {8, 2}}, {14, {8, 2}}, {15, {4, 7}}, {30, {4, 7}}};
        for (const auto& [days, expected] : chart) {
            QCOMPARE(duty::barWidth(days), expected.first);
            QCOMPARE(duty::labelStep(days), expected.second);
        }
        QCOMPARE(duty::statusLabel(DutyLogStatus::DoneReported), QStringLiteral("Chờ duyệt"));
        QCOMPARE(duty::statusLabel(std::nullopt), QStringLiteral("Chưa có dữ liệu"));
        // The second argument changes the colour for a miss: the expected value is for a missed
        // log marked true.
        QCOMPARE(duty::statusColor(DutyLogStatus::ConfirmedMissed, true).rgba(), QRgb(0xFFF87171));
        // An unknown status is painted fully transparent.
        QCOMPARE(duty::statusColor(DutyLogStatus::Unknown, false).alpha(), 0);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("notify");
        QTest::addColumn<QString>("time");
        QTest::newRow("plain") << "08:00"
                               << "08:00";
        QTest::newRow("short hour") << "7:05"
                                    << "07:05";
        QTest::newRow("hour only") << "17"
                                   << "17:00";
        // An unreadable hour falls back to 8, and an unreadable minute falls back to 0, as the
        // next row shows.
        QTest::newRow("bad hour") << "xx:30"
                                  << "08:30";
        QTest::newRow("bad minute") << "09:yy"
                                    << "09:00";
        QTest::newRow("midnight") << "00:00"
                                  << "00:00";
    }
    void texts()
    {
        QFETCH(QString, notify);
        QFETCH(QString, time);
        // The start carries a 15:20 time of day, but the summary prints only its date. The notify
        // time comes from parseNotifyTime, so a bad input is tested through the whole summary
        // text.
        const DutyCadence c {QDateTime(QDate(2026, 3, 3), QTime(15, 20)), duty::parseNotifyTime(notify)};
        QCOMPARE(c.notifyTimeText(), time);
        QCOMPARE(
            dutyCadenceSummary(c), QStringLiteral("Nhắc ") + time + QStringLiteral(" mỗi ngày, áp dụng từ 03/03/2026"));
    }

    void weekdaysAndRanges()
    {
        QCOMPARE(dutyWeekdayLabel(1), QStringLiteral("Thứ 2"));
        QCOMPARE(dutyWeekdayLabel(6), QStringLiteral("Thứ 7"));
        // Weekday numbers outside 1–7 are not clamped; 9 prints as "Thứ 9".
        QCOMPARE(dutyWeekdayLabel(9), QStringLiteral("Thứ 9"));
        QCOMPARE(duty::rangeText(QDate(2025, 5, 6), QDate(2025, 5, 6)), QStringLiteral("06/05/2025"));
        QCOMPARE(duty::rangeText(QDate(2025, 5, 6), QDate(2025, 5, 12)), QStringLiteral("06/05/2025 – 12/05/2025"));
        // weekOf starts at Monday even for a Sunday input.
        QCOMPARE(duty::weekOf(QDate(2026, 3, 8)).first(), QDate(2026, 3, 2));
    }

    void detailRules()
    {
        const QDate today = QDate::currentDate();
        using S = DutyLogStatus;
        // Only the Pending and DoneReported logs await review. The confirmed ones must drop out.
        const Logs logs {dlog("A", today.addDays(-3), S::Pending), dlog("B", today, S::DoneReported),
            dlog("C", today.addDays(-1), S::ConfirmedDone), dlog("D", today.addDays(-2), S::ConfirmedMissed)};
        QStringList order;
        for (const auto& l : duty::pendingReviews(logs))
            order << l.assigneeId;
        // Newest first: B (today) comes before A (three days back).
        QCOMPARE(order, (QStringList {"B", "A"}));
        // Null assignees are cancellations. The assigned override on day +3 is not one.
        const DutyOverrides overrides {{today.addDays(-1), std::nullopt}, {today, std::nullopt},
            {today.addDays(29), std::nullopt}, {today.addDays(30), std::nullopt},
            {today.addDays(3), QStringLiteral("x")}};
        // The window runs from today through today + 29. Yesterday and day +30 fall outside it,
        // and the assigned override is skipped.
        QCOMPARE(duty::cancelledDaysAhead(overrides, today), (QList<QDate> {today, today.addDays(29)}));
        const QDate monday = duty::mondayOf(today);
        QVERIFY(duty::isTodayChip(monday.dayOfWeek(), QStringLiteral("a"), monday, QStringLiteral("a")));
        // The same Monday with "b" as the other assignee no longer counts as a's chip.
        QVERIFY(!duty::isTodayChip(1, QStringLiteral("a"), monday, QStringLiteral("b"))); // swapped away
        QVERIFY(duty::isTodayChip(1, std::nullopt, monday, std::nullopt)); // unassigned, no override
    }

    // Builds on roster(): a on Monday, b on Tuesday, c on Wednesday. All days are in next week, so
    // nothing has passed yet.
    void swapDays()
    {
        const DutyRoster r = roster();
        const QDate wed = duty::mondayOf(QDate::currentDate()).addDays(9); // next week's Wednesday
        const QDate mon = wed.addDays(-2);
        const QDate tue = wed.addDays(-1);
        // b's Tuesday went to c; a logged day cannot move.
        const DutyOverrides overrides {{tue, QStringLiteral("c")}};
        // With Tuesday given to c, c's earliest day that week is Tuesday. Once Tuesday is logged,
        // only Wednesday is left to offer.
        QCOMPARE(duty::colleagueSwapDay(r, overrides, {}, QStringLiteral("c"), wed, mon), std::optional<QDate>(tue));
        QCOMPARE(duty::colleagueSwapDay(r, overrides, {tue}, QStringLiteral("c"), wed, mon), std::optional<QDate>(wed));
        // b gave Tuesday away and has no other day that week.
        QCOMPARE(duty::colleagueSwapDay(r, overrides, {}, QStringLiteral("b"), wed, mon), std::nullopt);
        // Passing Tuesday as the last argument makes Monday past, so a's only day is not offered.
        QCOMPARE(duty::colleagueSwapDay(r, {}, {}, QStringLiteral("a"), wed, tue), std::nullopt); // Monday has passed
        const QList<QDate> mine = duty::ownSwapDays(r, overrides, {wed.addDays(7)}, QStringLiteral("c"), mon);
        // c's own days start with Tuesday (the override) and Wednesday. The logged Wednesday a
        // week later is skipped, so the third entry is two weeks on.
        QCOMPARE(mine.mid(0, 3), (QList<QDate> {tue, wed, wed.addDays(14)}));
        QVERIFY(!duty::ownSwapDays(r, overrides, {}, QStringLiteral("b"), mon).contains(tue));
    }

    void readers()
    {
        const QJsonArray overrides {QJsonObject {{"duty_date", "2026-03-02"}, {"assignee_id", "a"}},
            QJsonObject {{"duty_date", "not a day"}, {"assignee_id", "x"}},
            QJsonObject {{"duty_date", "2026-03-02"}, {"assignee_id", QJsonValue::Null}},
            QJsonObject {{"duty_date", "2026-03-03T00:00:00"}, {"assignee_id", "b"}}};
        // The second entry has an unparseable date and is dropped. The third repeats the first day
        // with a null assignee and replaces it, because the later entry wins. The fourth shows
        // that a date-time text is read by its date.
        const DutyOverrides read = readDutyOverrides(overrides);
        QCOMPARE(read.size(), 2);
        // value() returns a default optional for a missing key, so this check alone does not prove
        // that a cancellation was stored. The size check above does.
        QCOMPARE(read.value(QDate(2026, 3, 2)), std::nullopt);
        QCOMPARE(read.value(QDate(2026, 3, 3)), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(readDutyLoggedDates({QJsonObject {{"duty_date", "2026-03-02"}}, QJsonObject {{"duty_date", "x"}}}),
            (QSet<QDate> {QDate(2026, 3, 2)}));
        const QJsonArray logs {
            QJsonObject {{"id", "l1"}, {"roster_id", "r1"}, {"assignee_id", "a"}, {"duty_date", "bad"}}};
        // Unlike the override and logged-date readers, which skip bad rows, readDutyLogs throws on
        // a bad duty_date.
        QVERIFY_THROWS_EXCEPTION(std::exception, readDutyLogs(logs));
        QCOMPARE(DutyLogRangeKey::days(kD, kD, "r"), DutyLogRangeKey::days(kD, kD, "r"));
        // days() builds a key that differs from one ending at 09:00 on the same day, so keys built
        // by different means are not interchangeable in provider caches.
        QVERIFY(!(
            DutyLogRangeKey::days(kD, kD, "r") == DutyLogRangeKey {kD.startOfDay(), QDateTime(kD, QTime(9, 0)), "r"}));
    }
};

// DutyRosterActions and the day marks over a scripted server.
class TestDutyWire : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ScriptedBackend> backend_;
    // Counts GETs on the roster table, so a test can tell whether an action made the active roster
    // reload.
    int rosterReads_ = 0;
    // Counts GETs on the override table, which shows whether the overrides provider re-fetched.
    int overrideReads_ = 0;
    // Holds listeners until cleanup, so the providers they watch stay alive and are re-read when
    // invalidated instead of being dropped.
    std::vector<std::unique_ptr<state::Subscription>> keep_;

    // The container belongs to the scripted backend, so it is recreated with it in init and must
    // not be used after cleanup.
    state::ProviderContainer& c() { return *backend_->container; }
    DutyRosterActions& actions() { return *c().read(dutyRosterActionsProvider); }
    // Returns the body of the most recent call to the named RPC, or an empty object if it was
    // never called.
    QJsonObject lastRpc(const QByteArray& name)
    {
        const auto calls = backend_->server->requestsTo("/rest/v1/rpc/" + name);
        return calls.isEmpty() ? QJsonObject() : calls.last().json().toObject();
    }
    // Listens with a no-op callback. The subscription's exact type is taken from listen, so any
    // provider kind can be held.
    template <typename P> void keep(const P& provider)
    {
        auto s = c().listen(provider, [](auto, auto) {});
        keep_.push_back(std::make_unique<decltype(s)>(std::move(s)));
    }

private Q_SLOTS:
    // Each test gets a fresh server, container and read counters. The two GET handlers must be in
    // place before any provider is watched, or the first reads would not be counted.
    void init()
    {
        backend_ = std::make_unique<test::ScriptedBackend>();
        QVERIFY(backend_->start());
        rosterReads_ = overrideReads_ = 0;
        backend_->server->on("GET", "/rest/v1/duty_rosters", [this](const auto&) {
            ++rosterReads_;
            // The roster table answers null, so only the number of reads matters here, not their
            // content.
            return ScriptedResponse::json(200, QJsonValue::Null);
        });
        backend_->server->on("GET", "/rest/v1/duty_roster_overrides", [this](const auto&) {
            ++overrideReads_;
            return ScriptedResponse::json(200, QJsonArray {});
        });
    }
    void cleanup()
    {
        // Subscriptions are dropped before the backend because they refer to its container.
        keep_.clear();
        backend_.reset();
    }

    void wireFormat()
    {
        // backend_->reply is what the scripted server returns to RPC calls.
        backend_->reply = QJsonObject {{"code", "ok"}, {"roster_id", "r9"}};
        DutyRosterFields f {QStringLiteral("Trực"), {{1, "a"}, {3, "b"}}, QDate(2025, 5, 6), QStringLiteral("07:30"),
            std::nullopt, QStringLiteral("Tầng 5")};
        const DutyCodeAndId created = test::wait(actions().createRoster(f));
        QCOMPARE(created.code, QStringLiteral("ok"));
        QCOMPARE(created.id, std::optional<QString>(QStringLiteral("r9")));
        const QJsonObject sent = lastRpc("create_duty_roster");
        QCOMPARE(sent.value("p_start_date").toString(), QStringLiteral("2025-05-06"));
        // Times go out with seconds added, and dates go out as plain ISO dates.
        QCOMPARE(sent.value("p_notify_time").toString(), QStringLiteral("07:30:00"));
        // QJsonObject keeps keys sorted, so each assignment serialises as assignee_id before
        // weekday. The array keeps the order given in the fields.
        QCOMPARE(QJsonDocument(sent.value("p_assignments").toArray()).toJson(QJsonDocument::Compact),
            QByteArray(R"([{"assignee_id":"a","weekday":1},{"assignee_id":"b","weekday":3}])"));
        // An absent description is sent as JSON null rather than left out.
        QVERIFY(sent.value("p_description").isNull());
        QCOMPARE(sent.value("p_location").toString(), QStringLiteral("Tầng 5"));

        // With no message id and no note given, both parameters still appear, as null.
        test::wait(actions().reviewCompletion("l1", false));
        QCOMPARE(lastRpc("review_duty_roster"),
            (QJsonObject {{"p_log_id", "l1"}, {"p_done", false}, {"p_message_id", QJsonValue::Null},
                {"p_note", QJsonValue::Null}}));
        test::wait(actions().managerCancelRange("r1", QDate(2025, 5, 6), QDate(2025, 5, 12), "Lễ"));
        QCOMPARE(lastRpc("manager_cancel_duty_range"),
            (QJsonObject {{"p_roster_id", "r1"}, {"p_from_date", "2025-05-06"}, {"p_to_date", "2025-05-12"},
                {"p_reason", "Lễ"}}));
        backend_->reply = QJsonObject {{"code", "ok"}, {"swap_id", "s1"}};
        const DutyCodeAndId swap = test::wait(actions().requestSwap("r1", QDate(2025, 5, 6), "u2", QDate(2025, 5, 8)));
        QCOMPARE(swap.id, std::optional<QString>(QStringLiteral("s1")));
        QCOMPARE(lastRpc("request_duty_swap"),
            (QJsonObject {{"p_roster_id", "r1"}, {"p_from_date", "2025-05-06"}, {"p_to_user", "u2"},
                {"p_to_date", "2025-05-08"}}));
        // A day late in the evening stays its own date, whatever the zone's distance to UTC.
        QCOMPARE(DutyRosterActions::dateStr(QDateTime(QDate(2025, 5, 6), QTime(23, 30)).date()),
            QStringLiteral("2025-05-06"));
    }

    void codes_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("code");
        QTest::newRow("ok") << QJsonValue(QJsonObject {{"code", "ok"}}) << "ok";
        QTest::newRow("refusal") << QJsonValue(QJsonObject {{"code", "not_manager"}}) << "not_manager";
        // A code that is not a string counts as "error", as does a reply without a code, a
        // non-object reply or no reply at all.
        QTest::newRow("number") << QJsonValue(QJsonObject {{"code", 3}}) << "error";
        QTest::newRow("no code") << QJsonValue(QJsonObject {{"roster_id", "r"}}) << "error";
        QTest::newRow("list") << QJsonValue(QJsonArray {"ok"}) << "error";
        QTest::newRow("null") << QJsonValue() << "error";
    }
    void codes()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, code);
        backend_->reply = reply;
        QCOMPARE(test::wait(actions().excuseMissed("l1", "ốm")), code);
        // An empty DutyRosterFields still goes out, and the result code follows the same reading
        // as excuseMissed.
        QCOMPARE(test::wait(actions().createRoster({})).code, code);
    }

    // Each row names an action, the code the server answers, and whether the active roster and the
    // overrides should each be re-fetched once afterwards.
    void refreshMatrix_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("roster");
        QTest::addColumn<bool>("overrides");
        QTest::newRow("cancel ok") << "cancel"
                                   << "ok" << true << true;
        QTest::newRow("cancel refused") << "cancel"
                                        << "not_owner" << false << false;
        QTest::newRow("restore ok") << "restore"
                                    << "ok" << true << true;
        QTest::newRow("report ok") << "report"
                                   << "ok" << false << false;
        QTest::newRow("review ok") << "review"
                                   << "ok" << false << false;
        QTest::newRow("excuse ok") << "excuse"
                                   << "ok" << false << false;
        // An accepted swap writes overrides, so they follow too.
        QTest::newRow("respond ok") << "respond"
                                    << "ok" << true << true;
        QTest::newRow("respond stale") << "respond"
                                       << "stale" << false << false;
        QTest::newRow("request ok") << "request"
                                    << "ok" << false << false;
    }
    void refreshMatrix()
    {
        QFETCH(QString, operation);
        QFETCH(QString, code);
        QFETCH(bool, roster);
        QFETCH(bool, overrides);
        // Both providers must be watched and loaded once before the action, so any reload
        // afterwards shows up as a second read.
        keep(activeDutyRosterProvider);
        keep(dutyRosterOverridesProvider(QStringLiteral("r1")));
        QTRY_COMPARE(rosterReads_, 1);
        QTRY_COMPARE(overrideReads_, 1);
        // Every RPC in this test answers with the row's code.
        backend_->reply = QJsonObject {{"code", code}};
        DutyRosterActions& a = actions();
        if (operation == "cancel")
            test::wait(a.cancelRoster("r1"));
        else if (operation == "restore")
            test::wait(a.managerRestoreShift("r1", kD));
        else if (operation == "report")
            test::wait(a.reportDone("l1", "m1"));
        else if (operation == "review")
            test::wait(a.reviewCompletion("l1", true, QStringLiteral("m1")));
        else if (operation == "excuse")
            test::wait(a.excuseMissed("l1", "x"));
        else if (operation == "respond")
            test::wait(a.respondSwap("s1", true));
        else
            test::wait(a.requestSwap("r1", kD, "u", kD));
        // Gives any reload the action triggers time to reach the server before the counters are
        // compared.
        QTest::qWait(50);
        // 2 means exactly one reload. A refused code, and the actions that only touch logs or
        // create a request, must leave both counts at 1.
        QCOMPARE(rosterReads_, roster ? 2 : 1);
        QCOMPARE(overrideReads_, overrides ? 2 : 1);
    }

    void networkFailureIsError()
    {
        // With the server gone, each call fails at the network level.
        backend_->server.reset(); // nothing listens any more
        QCOMPARE(test::wait(actions().cancelRoster("r1")), QStringLiteral("error"));
        const DutyCodeAndId r = test::wait(actions().requestSwap("r1", kD, "u", kD));
        QCOMPARE(r.code, QStringLiteral("error"));
        // A failed swap request carries no id.
        QCOMPARE(r.id, std::nullopt);
    }

    void dayMarks_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<bool>("access");
        // Offsets are counted from Monday of the current week, so 7 means next Monday.
        QTest::addColumn<int>("offset"); // days after this week's Monday
        QTest::addColumn<QString>("mark"); // assignee/cancelled/name, or "-"
        // a owns Monday. The profile list names only a, as "An".
        QTest::newRow("own day") << "a" << false << 0 << "a/0/An";
        // Without report access, a member sees no mark on another person's day.
        QTest::newRow("colleague's day") << "a" << false << 2 << "-";
        // With access, c's Wednesday shows. c has no profile in the list, so the generic label is
        // used.
        QTest::newRow("colleague's day with access") << "a" << true << 2 << "c/0/Thành viên";
        // b's Tuesday was overridden to c, so b no longer sees it.
        QTest::newRow("swapped away") << "b" << false << 1 << "-";
        QTest::newRow("swapped in") << "c" << false << 1 << "c/0/Thành viên";
        // Next Monday is overridden with a null assignee: the mark keeps a as assignee and sets
        // cancelled to 1.
        QTest::newRow("cancelled") << "a" << false << 7 << "a/1/An";
        // Sunday has no assignment, so no mark shows even with access.
        QTest::newRow("sunday") << "a" << true << 6 << "-";
    }
    void dayMarks()
    {
        QFETCH(QString, me);
        QFETCH(bool, access);
        QFETCH(int, offset);
        QFETCH(QString, mark);
        const QDate monday = duty::mondayOf(QDate::currentDate());
        // The overrides replace the real providers, so the mark comes only from these inputs.
        c().overrideWith(activeDutyRosterProvider,
            [](state::Ref&) -> QCoro::Task<std::optional<DutyRoster>> { co_return roster(); });
        c().overrideWith(
            dutyRosterOverridesProvider, [monday](state::Ref&, const QString&) -> QCoro::Task<DutyOverrides> {
                DutyOverrides o {{monday.addDays(1), QStringLiteral("c")}, {monday.addDays(7), std::nullopt}};
                co_return o;
            });
        // The captured flag is copied into a local before co_return, so the value lives in the
        // coroutine frame rather than in the lambda object.
        c().overrideWith(myDutyReportAccessProvider, [access](state::Ref&, const QString&) -> QCoro::Task<bool> {
            const bool a = access;
            co_return a;
        });
        // The current user id is given synchronously, unlike the other overrides, which are
        // coroutines.
        c().overrideWith(currentUserIdProvider, [me](state::Ref&) { return std::optional<QString>(me); });
        c().overrideWith(allProfilesProvider, [](state::Ref&) -> QCoro::Task<QList<Profile>> {
            Profile p;
            p.id = QStringLiteral("a");
            p.displayName = QStringLiteral("An");
            co_return QList<Profile> {p};
        });
        const QDate day = monday.addDays(offset);
        keep(dutyDayMarkProvider(day));
        QString got;
        // The lambda is called again on each retry and records the last text seen, so a timeout
        // reports what the mark actually was.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            const auto m = c().read(dutyDayMarkProvider(day));
            got = m ? QStringLiteral("%1/%2/%3").arg(m->assigneeId).arg(int(m->cancelled)).arg(m->name)
                    : QStringLiteral("-");
            return got == mark;
        }()),
            2000);
    }
};

// The screens, offscreen.
class TestDutyScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ScriptedBackend> backend_;
    // Holds the pages under test. Resetting it in cleanup deletes every widget that place added.
    std::unique_ptr<QWidget> window_;
    // The user id the current-user override returns. Tests set it before building a page.
    QString me_;
    // The roster the detail and active-roster overrides return. A test may change it, such as its
    // status, before building a page.
    DutyRoster roster_;
    // The logs the range override filters. They are set in init relative to today.
    Logs logs_;
    // The answer the report-access override gives.
    bool access_ = false;
    // Routes that the detail page pushed, in order.
    QStringList pushed_;

    state::ProviderContainer& c() { return *backend_->container; }
    // Every override reads the test's members when it runs. Changing me_, access_ or roster_
    // therefore takes effect only for reads that happen afterwards, which is why tests set them
    // before creating a page.
    void provide()
    {
        // The roster is copied into a local optional before co_return, so the coroutine keeps its
        // own value.
        c().overrideWith(
            dutyRosterDetailProvider, [this](state::Ref&, const QString&) -> QCoro::Task<std::optional<DutyRoster>> {
                std::optional<DutyRoster> r = roster_;
                co_return r;
            });
        c().overrideWith(activeDutyRosterProvider, [this](state::Ref&) -> QCoro::Task<std::optional<DutyRoster>> {
            std::optional<DutyRoster> r = roster_;
            co_return r;
        });
        c().overrideWith(
            dutyRosterLogsInRangeProvider, [this](state::Ref&, const DutyLogRangeKey& k) -> QCoro::Task<Logs> {
                Logs out;
                for (const auto& l : logs_)
                    if (l.dutyDate >= k.from && l.dutyDate <= k.to)
                        out << l;
                co_return out;
            });
        // One cancellation, five days ahead. The detail page lists it for the creator.
        c().overrideWith(dutyRosterOverridesProvider, [](state::Ref&, const QString&) -> QCoro::Task<DutyOverrides> {
            DutyOverrides o {{QDate::currentDate().addDays(5), std::nullopt}};
            co_return o;
        });
        // No logged dates, so every future day stays movable.
        c().overrideWith(dutyRosterLoggedDatesProvider,
            [](state::Ref&, const DutyLogRangeKey&) -> QCoro::Task<QSet<QDate>> { co_return QSet<QDate> {}; });
        c().overrideWith(myDutyReportAccessProvider, [this](state::Ref&, const QString&) -> QCoro::Task<bool> {
            const bool a = access_;
            co_return a;
        });
        c().overrideWith(currentUserIdProvider, [this](state::Ref&) { return std::optional<QString>(me_); });
        // Four profiles, each named "Người " plus its id. The picker and swap rows are checked
        // against these names.
        c().overrideWith(allProfilesProvider, [](state::Ref&) -> QCoro::Task<QList<Profile>> {
            QList<Profile> out;
            for (const char* id : {"a", "b", "c", "boss"}) {
                Profile p;
                p.id = QString::fromLatin1(id);
                p.displayName = QStringLiteral("Người ") + p.id;
                out << p;
            }
            co_return out;
        });
    }
    // The layout reparents the widget to the window. Processing events lets it show and run its
    // first layout before the test inspects it.
    template <typename W> W* place(W* w)
    {
        window_->layout()->addWidget(w);
        QCoreApplication::processEvents();
        return w;
    }

private Q_SLOTS:
    // With modal animations off, routes open and close at once, so topmost checks need no waits.
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }
    void init()
    {
        backend_ = std::make_unique<test::ScriptedBackend>();
        QVERIFY(backend_->start());
        roster_ = roster();
        me_ = QStringLiteral("boss");
        access_ = true;
        pushed_.clear();
        const QDate today = QDate::currentDate();
        // One log needing review (a, yesterday), one confirmed miss (b) and one confirmed done
        // (c). Their days are relative to today, so which fall in the current month depends on the
        // run date.
        logs_ = {dlog("a", today.addDays(-1), DutyLogStatus::DoneReported),
            dlog("b", today.addDays(-2), DutyLogStatus::ConfirmedMissed),
            dlog("c", today.addDays(-3), DutyLogStatus::ConfirmedDone)};
        provide();
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get());
        // The window carries the container alongside the theme.
        state::attachContainer(window_.get(), &c());
        auto* l = new QVBoxLayout(window_.get());
        l->setContentsMargins(0, 0, 0, 0);
        window_->resize(1200, 800);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup()
    {
        window_.reset();
        backend_.reset();
    }

    void detailByViewer_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("reviews");
        // The creator with access sees the four management buttons and the one log awaiting
        // review, which is a's report from yesterday.
        QTest::newRow("creator") << "boss" << true << false
                                 << QStringList {"Sửa lịch trực", "Huỷ buổi trực (nghỉ lễ/công tác)", "Xem báo cáo",
                                        "Huỷ lịch trực"}
                                 << 1;
        // An assignee without access sees only the swap request.
        QTest::newRow("member") << "a" << false << false << QStringList {"Xin đổi ca"} << 0;
        // A user outside the roster who has report access sees only the report button.
        QTest::newRow("report viewer") << "x" << true << false << QStringList {"Xem báo cáo"} << 0;
        QTest::newRow("other") << "x" << false << false << QStringList {} << 0;
        // Once the roster is cancelled, even the creator keeps only the report button, and the
        // banner shows.
        QTest::newRow("cancelled, creator") << "boss" << true << true << QStringList {"Xem báo cáo"} << 1;
    }
    void detailByViewer()
    {
        QFETCH(QString, me);
        QFETCH(bool, access);
        QFETCH(bool, cancelled);
        QFETCH(QStringList, buttons);
        QFETCH(int, reviews);
        me_ = me;
        access_ = access;
        // The status is set before the page is built, so the detail provider returns the cancelled
        // roster from its first read.
        if (cancelled)
            roster_.status = Closed<RecordStatus>::fromText(QStringLiteral("cancelled"));
        auto* page = place(new DutyRosterDetailPage(
            c(), "r1", [this](const QString& l) { pushed_ << l; }, [] {}));
        // QTRY waits for the asynchronous providers to fill the page before the buttons are
        // compared.
        QTRY_COMPARE(page->buttonTexts(), buttons);
        QCOMPARE(page->showsCancelledBanner(), cancelled);
        QCOMPARE(page->reviewTexts().size(), reviews);
        // Six chips cover Monday to Saturday. Index 3 is Thursday, which roster() leaves
        // unassigned.
        QCOMPARE(page->chipTexts().size(), 6);
        QVERIFY(page->chipTexts()[3].startsWith(QStringLiteral("Thứ 5: Chưa gán")));
        QCOMPARE(page->rowLabels().first(), QStringLiteral("Chu kỳ"));
        if (me == "boss" && !cancelled) {
            // Only the creator's page lists future cancelled days. The single entry is the
            // override five days ahead from provide().
            QCOMPARE(page->cancelledTexts(), QStringList {duty::dayText(QDate::currentDate().addDays(5))});
            page->button(QStringLiteral("Xem báo cáo"))->click();
            QCOMPARE(pushed_, QStringList {"/duty-roster/r1/report"});
        }
    }

    void detailReviewAndMessages()
    {
        // The review RPC will refuse with "already_reviewed".
        backend_->reply = QJsonObject {{"code", "already_reviewed"}};
        auto* page = place(new DutyRosterDetailPage(c(), "r1", {}, [] {}));
        QTRY_COMPARE(page->reviewTexts().size(), 1);
        // Reviews the DoneReported log. Exactly one RPC must go out, with no retry.
        test::wait(page->review(logs_[0].id, true));
        QCOMPARE(backend_->server->requestsTo("/rest/v1/rpc/review_duty_roster").size(), 1);
        // A refusal reads as an error, however its words read.
        auto* toast = AppToastBanner::current(page);
        QVERIFY(toast);
        QCOMPARE(toast->type(), AppToastType::Error);
        QCOMPARE(toast->message(), QStringLiteral("Buổi trực này đã được duyệt."));
    }

    void reportGate_data()
    {
        QTest::addColumn<bool>("access");
        QTest::addColumn<QString>("message");
        QTest::newRow("denied") << false << "Bạn không có quyền xem báo cáo lịch trực này.";
        QTest::newRow("allowed") << true << "";
    }
    // Without access the page shows only its refusal message. With access the message stays empty
    // and the figures load.
    void reportGate()
    {
        QFETCH(bool, access);
        QFETCH(QString, message);
        access_ = access;
        auto* page = place(new DutyRosterReportPage(c(), "r1", [] {}));
        QTRY_COMPARE(page->message(), message);
        if (!access)
            return;
        QTRY_COMPARE(page->statValues().size(), 4);
        // Switching to weekly resets the period to the current week.
        page->chooseType(duty::RangeType::Week);
        QTRY_VERIFY(page->period().first == duty::mondayOf(QDate::currentDate()));
        // The current period cannot move forward, so next starts disabled.
        QVERIFY(!page->nextButton()->isEnabled());
        // The button is fetched again after the click, because the old pointer belongs to the body
        // that was rebuilt.
        page->previousButton()->click(); // rebuilds the body that holds the button
        QTRY_VERIFY(page->nextButton()->isEnabled());
        // Steps back to the current week, so choosing weekly again must still yield either a
        // message or the four figures.
        page->step(1);
        // Three days back covers all three logs in a custom week.
        page->chooseType(duty::RangeType::Week);
        QTRY_VERIFY(!page->message().isEmpty() || page->statValues().size() == 4);
    }

    void reportFigures()
    {
        auto* page = place(new DutyRosterReportPage(c(), "r1", [] {}));
        QTRY_COMPARE(page->statValues().size(), 4);
        const QDate today = QDate::currentDate();
        // The default period is this month, so the first figure counts only the logs whose day
        // falls in the current month. Early in a month some of them fall in the previous one.
        int inMonth = 0;
        for (const auto& l : logs_)
            inMonth += l.dutyDate.date().month() == today.month();
        QCOMPARE(page->statValues()[0], QString::number(inMonth));
        // The missed list may be empty only when b's miss falls outside this month.
        QVERIFY(!page->missedRows().isEmpty() || logs_[1].dutyDate.date().month() != today.month());
        // A name that matches nobody empties the person rows, while the four summary figures stay.
        page->nameField()->setText(QStringLiteral("không ai"));
        QCOMPARE(page->personRows(), QStringList {});
        QCOMPARE(page->statValues().size(), 4);
        auto* chart = page->chart();
        // Hovers the centre of the first bar. Its tooltip must open with the period's first day.
        const QPoint first = chart->barRect(0).center().toPoint();
        chart->hoverAt(first);
        QCOMPARE(chart->hovered(), 0);
        QCOMPARE(chart->tooltipLines(0).first(), duty::dayText(page->period().first));
    }

    void excuseDialog()
    {
        auto* page = place(new DutyRosterReportPage(c(), "r1", [] {}));
        QTRY_COMPARE(page->statValues().size(), 4);
        backend_->reply = QJsonObject {{"code", "ok"}};
        const DutyRosterLog missed = logs_[1];
        bool finished = false;
        // excuse opens a modal and waits for it, so it runs as a task while the test drives the
        // dialog.
        auto run = [&]() -> QCoro::Task<> {
            co_await page->excuse(missed);
            finished = true;
        };
        auto task = run();
        ModalRoute* route = nullptr;
        // The dialog appears asynchronously. The assignment inside the check keeps the route that
        // was found.
        QTRY_VERIFY((route = ModalRoute::topmost(page)) != nullptr);
        auto* reason = route->findChild<QPlainTextEdit*>(QStringLiteral("excuseReason"));
        QVERIFY(reason);
        QPushButton* primary = nullptr;
        for (auto* b : route->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Miễn phạt"))
                primary = b;
        QVERIFY(primary);
        // A reason of spaces only is refused, and the same route stays on top.
        reason->setPlainText(QStringLiteral("   "));
        primary->click(); // a blank reason cannot be sent
        QCoreApplication::processEvents();
        QCOMPARE(ModalRoute::topmost(page), route);
        reason->setPlainText(QStringLiteral("  Có đơn xin phép \n"));
        primary->click();
        // The sent reason has its spaces and newline trimmed, and on success a toast names the
        // excused day.
        QTRY_VERIFY(finished);
        QCOMPARE(backend_->server->requestsTo("/rest/v1/rpc/excuse_duty_roster_missed").last().json().toObject(),
            (QJsonObject {{"p_log_id", missed.id}, {"p_reason", "Có đơn xin phép"}}));
        QCOMPARE(AppToastBanner::current(page)->message(),
            QStringLiteral("Đã miễn phạt buổi ") + duty::dayText(missed.dutyDate.date()) + QLatin1Char('.'));
        QCOMPARE(AppToastBanner::current(page)->type(), AppToastType::Success);
    }

    // The send button follows the reason: it is disabled when the reason is empty or only spaces,
    // and enabled once trimmed text remains.
    void cancelReasonSheet()
    {
        auto* body = place(new DutyCancelReasonBody(&c(), roster_, QDate(2025, 5, 6), QDate(2025, 5, 6)));
        QVERIFY(!body->sendButton()->isEnabled());
        body->reason()->setPlainText(QStringLiteral("   "));
        QVERIFY(!body->sendButton()->isEnabled());
        body->reason()->setPlainText(QStringLiteral("  Nghỉ lễ \n"));
        QVERIFY(body->sendButton()->isEnabled());
    }

    // a owns Monday in roster().
    void swapSheetSteps()
    {
        me_ = QStringLiteral("a");
        const QDate today = QDate::currentDate();
        // With no starting day the sheet begins by asking for one's own date.
        auto* body = place(new DutySwapRequestBody(&c(), roster_, std::nullopt));
        QCOMPARE(body->step(), DutySwapRequestBody::Step::MyDate);
        QTRY_VERIFY(!body->rowTitles().isEmpty());
        QVERIFY(!body->primaryButton()->isEnabled());
        // Nothing is chosen at first, so the primary button starts disabled. Choosing a day fills
        // the summary and enables it.
        body->tapRow(0);
        QVERIFY(body->summary().startsWith(QStringLiteral("Bạn: ")));
        body->primaryButton()->click();
        QCOMPARE(body->step(), DutySwapRequestBody::Step::Colleague);
        // On the second step, back returns to the first instead of closing.
        QCOMPARE(body->backButton()->text(), QStringLiteral("Quay lại"));
        Q_UNUSED(today);

        // Starting from next Monday, a's own day, skips straight to choosing a colleague, so back
        // now cancels.
        auto* started = place(new DutySwapRequestBody(&c(), roster_, duty::mondayOf(today).addDays(7)));
        QCOMPARE(started->step(), DutySwapRequestBody::Step::Colleague);
        QCOMPARE(started->backButton()->text(), QStringLiteral("Huỷ"));
        // The colleague rows are the other two assignees, b and c, by profile name. The creator,
        // who has no weekday, is not among them.
        QTRY_COMPARE(started->rowTitles(), (QStringList {"Người b", "Người c"}));
        started->tapRow(1);
        QVERIFY(started->summary().contains(QStringLiteral("Với: Người c")));
        // The server's refusal code becomes its own error message.
        backend_->reply = QJsonObject {{"code", "not_same_week"}};
        test::wait(started->send());
        QCOMPARE(AppToastBanner::current(started)->message(),
            QStringLiteral("Chỉ đổi được ca trong cùng một tuần (Thứ 2 – Chủ nhật)."));
        QCOMPARE(AppToastBanner::current(started)->type(), AppToastType::Error);
    }

    void pickers()
    {
        // The start date carries a 10:15 time of day, which the rows do not show.
        const DutyCadence start {QDateTime(QDate(2026, 3, 3), QTime(10, 15)), QTime(8, 0)};
        auto* sheet = place(new DutyCadenceSheet(start));
        QCOMPARE(sheet->rowValues(), (QStringList {"03/03/2026", "08:00"}));
        QCOMPARE(sheet->summaryText(), QStringLiteral("Nhắc 08:00 mỗi ngày, áp dụng từ 03/03/2026"));
        std::optional<DutyCadence> got;
        connect(sheet, &DutyCadenceSheet::finished, this, [&](std::optional<DutyCadence> v) { got = v; });
        sheet->doneButton()->click();
        // Pressing done without edits returns the exact starting value, including the 10:15 time
        // on the date.
        QCOMPARE(got, std::optional<DutyCadence>(start)); // unchanged, time of day included

        auto* rotation = place(new DutyRotationBody(&c(), {}));
        // One row for each weekday from Monday to Saturday.
        QTRY_COMPARE(rotation->rowTitles().size(), 6);
        QCOMPARE(rotation->countText(), QStringLiteral("Chưa gán thứ nào"));
        QVERIFY(!rotation->doneButton()->isEnabled());
        // Choosing for Thursday (4) lists the four profiles. Row 2 is "Người c".
        rotation->openPickPerson(4);
        QTRY_COMPARE(rotation->rowTitles().size(), 4);
        // After one weekday is assigned, the count reads one of six and done becomes enabled.
        rotation->tapRow(2); // Người c
        QCOMPARE(rotation->countText(), QStringLiteral("Đã gán 1/6 thứ"));
        QVERIFY(rotation->doneButton()->isEnabled());
        rotation->openPickPerson(1);
        // Assigns c to Monday as well, so one person can hold two weekdays.
        rotation->tapRow(2);
        rotation->openPickPerson(4);
        // A weekday that already has someone gets an extra first row to unassign it, so every
        // person row moves down by one.
        QCOMPARE(rotation->rowTitles().first(), QStringLiteral("Bỏ gán thứ này"));
        // The search ignores case and accents: "nguoi C" finds "Người c".
        rotation->searchField()->setText(QStringLiteral("nguoi C"));
        QCOMPARE(rotation->rowTitles(), QStringList {"Người c"});
        rotation->searchField()->clear();
        // With the search cleared, row 0 is the unassign row again. Only Monday stays assigned.
        rotation->tapRow(0); // clears Thursday
        QCOMPARE(rotation->value().size(), 1);
        QCOMPARE(rotation->value().first().first, 1);
        rotation->openPickPerson(4);
        // Thursday is now unassigned, so it has no unassign row and row 1 is b. The value keeps
        // assignment order, so the re-added Thursday comes last.
        rotation->tapRow(1); // Người b, to the end
        QCOMPARE(rotation->value().last().first, 4);

        // The colleagues are one painted list: a click on a row's place assigns that person.
        rotation->openPickPerson(2);
        QVERIFY(rotation->view()->isVisibleTo(rotation));
        QTRY_VERIFY(!rotation->view()->rowRect(0).isEmpty());
        // Clicks at the row's place in the view's viewport, not through a helper, so the
        // hit-testing of the painted list is exercised too.
        QTest::mouseClick(rotation->view()->viewport(), Qt::LeftButton, {}, rotation->view()->rowRect(0).center());
        // Picking a person closes the picker, and Tuesday becomes the last entry.
        QCOMPARE(rotation->editing(), std::nullopt);
        QCOMPARE(rotation->value().last().first, 2);
        rotation->openPickPerson(2);
        rotation->searchField()->setText(QStringLiteral("không ai"));
        // A search with no match shows a single placeholder row instead of an empty list.
        QCOMPARE(rotation->rowTitles(), QStringList {"Không tìm thấy ai phù hợp."});
    }

    // Pictures of the page, the report, the sheets and the pickers, light and dark, wide and
    // narrow, under the build folder's "screenshots" (looked at by people, not compared).
    void screenshots_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("light wide") << int(ThemeMode::Light) << QSize(1280, 820) << "light_wide";
        QTest::newRow("dark narrow") << int(ThemeMode::Dark) << QSize(400, 780) << "dark_narrow";
    }
    // Each shot uses its own window with the row's theme and size. The shared container lets the
    // pages read the same overridden providers.
    void screenshots()
    {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QFETCH(QString, suffix);
        QWidget window;
        ThemeHost::install(&window, ThemeMode(mode));
        state::attachContainer(&window, &c());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The folder comes from the build-directory variable, or the temp folder when the variable
        // is unset.
        const QString dir = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath())).filePath("screenshots");
        QDir().mkpath(dir);
        // Each widget is shown on its own, given 250 ms to load and paint, saved, then deleted so
        // the next one takes the whole window.
        const auto shoot = [&](QWidget* w, const QString& name) {
            layout->addWidget(w);
            QTest::qWait(250);
            QVERIFY(window.grab().toImage().save(
                QDir(dir).filePath(QStringLiteral("duty_") + name + QLatin1Char('_') + suffix + ".png")));
            delete w;
        };
        shoot(new DutyRosterDetailPage(c(), "r1", {}, [] {}), QStringLiteral("roster"));
        shoot(new DutyRosterReportPage(c(), "r1", [] {}), QStringLiteral("report"));
        shoot(new DutyCancelReasonBody(&c(), roster_, QDate::currentDate(), QDate::currentDate().addDays(6)),
            QStringLiteral("cancel_days"));
        // The swap sheet needs a user who holds a weekday, so the viewer switches to a before it.
        me_ = QStringLiteral("a");
        shoot(new DutySwapRequestBody(&c(), roster_, duty::mondayOf(QDate::currentDate()).addDays(7)),
            QStringLiteral("swap"));
        shoot(new DutyCadenceSheet({QDateTime::currentDateTime(), QTime(7, 30)}), QStringLiteral("cadence"));
        shoot(new DutyRotationBody(&c(), {{1, MiniProfile {QStringLiteral("a"), QStringLiteral("Người a")}}}),
            QStringLiteral("rotation"));
    }
};

// The procedures on the local backend: role checks, swap codes, the daily card, cards that
// follow the answers. Run with --e2e (CTest's fixture starts the backend).
class TestDutyE2e : public QObject {
    Q_OBJECT
    backend::test::Env env_;
    // The HTTP client is built in initTestCase from the loaded environment and stays unset when
    // the backend is skipped.
    std::unique_ptr<backend::test::Http> http_;
    // The demo admin's session, used for setup reads and for the manager-side calls.
    backend::test::Session admin_;

    // Calls an RPC as the given session and returns the parsed JSON reply.
    QJsonValue rpc(const backend::test::Session& s, const QString& name, const QJsonObject& params)
    {
        const auto r = http_->send("POST", QStringLiteral("/rest/v1/rpc/") + name, QJsonDocument(params).toJson(),
            {{"Content-Type", "application/json"}}, s.accessToken);
        return r.json();
    }
    // Reads the reply through the same code rules as the app, so a non-object or code-less reply
    // becomes "error".
    QString code(const backend::test::Session& s, const QString& name, const QJsonObject& params)
    {
        return DutyRosterActions::code(rpc(s, name, params));
    }
    QJsonArray get(const backend::test::Session& s, const QString& path)
    {
        return http_->send("GET", path, {}, {}, s.accessToken).json().toArray();
    }
    // Signs in a seeded member with the shared demo password. A failed sign-in gives an empty
    // session, which the callers' token checks catch.
    backend::test::Session member(const QString& username)
    {
        const auto s = backend::test::signIn(
            *http_, username + QStringLiteral("@teamlume.local"), QStringLiteral("MatKhau@2026"));
        return s.value_or(backend::test::Session {});
    }

private Q_SLOTS:
    void initTestCase()
    {
        env_ = backend::test::Env::load();
        // Without a configured local backend the whole class is skipped, not failed.
        if (!env_.ok)
            QSKIP("no local backend");
        http_ = std::make_unique<backend::test::Http>(env_);
        const auto admin = backend::test::signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
    }

    void rolesAreCheckedInTheDatabase()
    {
        const QJsonArray active
            = get(admin_, QStringLiteral("/rest/v1/duty_rosters?select=id,created_by&status=eq.active"));
        // The seed has exactly one active roster, which the create call below depends on.
        QCOMPARE(active.size(), 1);
        const QString rid = active[0].toObject().value("id").toString();
        const auto dung = member(QStringLiteral("phamthidung"));
        const auto binh = member(QStringLiteral("tranthibinh"));
        QVERIFY(!dung.accessToken.isEmpty() && !binh.accessToken.isEmpty());
        const QJsonObject fields {{"p_title", "X"},
            {"p_assignments", QJsonArray {QJsonObject {{"weekday", 1}, {"assignee_id", binh.userId}}}},
            {"p_start_date", "2026-01-05"}, {"p_notify_time", "08:00:00"}};
        // A non-admin is refused before anything else is checked.
        QCOMPARE(code(binh, "create_duty_roster", fields), QStringLiteral("not_admin"));
        // The admin passes the role check but meets the one-active-roster rule.
        QCOMPARE(code(admin_, "create_duty_roster", fields), QStringLiteral("roster_exists"));
        QJsonObject update = fields;
        update.insert("p_roster_id", rid);
        QCOMPARE(code(binh, "update_duty_roster", update), QStringLiteral("not_owner"));
        QCOMPARE(code(binh, "cancel_duty_roster", {{"p_roster_id", rid}}), QStringLiteral("not_owner"));
        // A day 60 days ahead is far from any day the seed or the daily run would log.
        const QString far = QDate::currentDate().addDays(60).toString(Qt::ISODate);
        QCOMPARE(code(binh, "manager_cancel_duty_range",
                     {{"p_roster_id", rid}, {"p_from_date", far}, {"p_to_date", far}, {"p_reason", "x"}}),
            QStringLiteral("not_manager"));
        // The span of about three months is rejected for length before any day is written.
        QCOMPARE(
            code(admin_, "manager_cancel_duty_range",
                {{"p_roster_id", rid}, {"p_from_date", "2026-01-01"}, {"p_to_date", "2026-04-01"}, {"p_reason", "x"}}),
            QStringLiteral("range_too_long"));
        // Cancelling a single day writes an override with a null assignee, which a member can
        // read.
        QCOMPARE(code(admin_, "manager_cancel_duty_range",
                     {{"p_roster_id", rid}, {"p_from_date", far}, {"p_to_date", far}, {"p_reason", "Lễ"}}),
            QStringLiteral("ok"));
        auto overrideOf = [&](const QString& day) {
            return get(dung,
                QStringLiteral("/rest/v1/duty_roster_overrides?select=assignee_id&roster_id=eq.") + rid
                    + QStringLiteral("&duty_date=eq.") + day);
        };
        QCOMPARE(overrideOf(far).size(), 1);
        QVERIFY(overrideOf(far)[0].toObject().value("assignee_id").isNull());
        // Restoring removes that override again.
        QCOMPARE(code(admin_, "manager_restore_duty_shift", {{"p_roster_id", rid}, {"p_duty_date", far}}),
            QStringLiteral("ok"));
        QCOMPARE(overrideOf(far).size(), 0);
        // Report grants: one's own row only.
        QCOMPARE(get(dung, QStringLiteral("/rest/v1/duty_report_viewers?select=user_id")).size(), 1);
        // This member holds no report grant, so the read returns nothing.
        QCOMPARE(get(binh, QStringLiteral("/rest/v1/duty_report_viewers?select=user_id")).size(), 0);
        // Writes only through the procedures.
        const auto w = http_->send("POST", QStringLiteral("/rest/v1/duty_roster_overrides"),
            QJsonDocument(QJsonObject {{"roster_id", rid}, {"duty_date", far}}).toJson(),
            {{"Content-Type", "application/json"}}, binh.accessToken);
        // A direct insert into the override table must fail with a client or server error status.
        // The body is printed if it does not.
        QVERIFY2(w.status >= 400, w.body.constData());
    }

    void swapCodesAndAnswer()
    {
        const QString rid = get(admin_, QStringLiteral("/rest/v1/duty_rosters?select=id&status=eq.active"))[0]
                                .toObject()
                                .value("id")
                                .toString();
        const auto oanh = member(QStringLiteral("maithioanh")); // Monday
        const auto tam = member(QStringLiteral("caothitam")); // Tuesday
        const auto binh = member(QStringLiteral("tranthibinh")); // Wednesday
        QVERIFY(!oanh.accessToken.isEmpty() && !tam.accessToken.isEmpty());
        // Three weeks ahead keeps the chosen week clear of today and of the day-60 cancellation.
        // The comments on the three members give their weekdays.
        const QDate mon = duty::mondayOf(QDate::currentDate()).addDays(21);
        auto day = [](QDate d) { return d.toString(Qt::ISODate); };
        auto ask = [&](const backend::test::Session& s, QDate from, const QString& to, QDate toDay) {
            return code(s, "request_duty_swap",
                {{"p_roster_id", rid}, {"p_from_date", day(from)}, {"p_to_user", to}, {"p_to_date", day(toDay)}});
        };
        // The checks run in this order: asking oneself, a past day, days in different weeks, a day
        // the asker does not hold, and a day the colleague does not hold.
        QCOMPARE(ask(oanh, mon, oanh.userId, mon.addDays(1)), QStringLiteral("same_user"));
        QCOMPARE(ask(oanh, mon.addDays(-28), tam.userId, mon.addDays(-27)), QStringLiteral("in_past"));
        QCOMPARE(ask(oanh, mon, tam.userId, mon.addDays(8)), QStringLiteral("not_same_week"));
        QCOMPARE(ask(oanh, mon.addDays(1), tam.userId, mon.addDays(1)), QStringLiteral("not_your_shift"));
        QCOMPARE(ask(oanh, mon, tam.userId, mon.addDays(2)), QStringLiteral("not_their_shift"));
        const QJsonValue reply = rpc(oanh, "request_duty_swap",
            {{"p_roster_id", rid}, {"p_from_date", day(mon)}, {"p_to_user", tam.userId},
                {"p_to_date", day(mon.addDays(1))}});
        QCOMPARE(DutyRosterActions::code(reply), QStringLiteral("ok"));
        // The swap id is needed for the answers below and for finding the request card.
        const QString sid = reply.toObject().value("swap_id").toString();
        // Only the addressed colleague may answer.
        QCOMPARE(
            code(binh, "respond_duty_swap", {{"p_swap_id", sid}, {"p_accept", true}}), QStringLiteral("not_recipient"));
        QCOMPARE(code(tam, "respond_duty_swap", {{"p_swap_id", sid}, {"p_accept", true}}), QStringLiteral("ok"));
        // A second answer, even a different one, finds the swap already decided.
        QCOMPARE(code(tam, "respond_duty_swap", {{"p_swap_id", sid}, {"p_accept", false}}),
            QStringLiteral("already_decided"));
        // The overrides carry the swap, and the request card follows the answer.
        const QJsonArray o = get(
            oanh, QStringLiteral("/rest/v1/duty_roster_overrides?select=duty_date,assignee_id&roster_id=eq.") + rid);
        // After acceptance, each person holds the other's day as an override.
        const DutyOverrides read = readDutyOverrides(o);
        QCOMPARE(read.value(mon), std::optional<QString>(tam.userId));
        QCOMPARE(read.value(mon.addDays(1)), std::optional<QString>(oanh.userId));
        // Collects the status of every message card about this swap among the colleague's 50
        // newest messages. There must be one, updated to accepted.
        QStringList statuses;
        for (const QJsonValue& m :
            get(tam, QStringLiteral("/rest/v1/messages?select=metadata&order=created_at.desc&limit=50"))) {
            const QJsonObject md = m.toObject().value("metadata").toObject();
            if (md.value("swap_id").toString() == sid)
                statuses << md.value("status").toString();
        }
        QCOMPARE(statuses, QStringList {"accepted"});
        // The asker gave Monday away, so asking to swap it again is refused.
        QCOMPARE(code(oanh, "request_duty_swap",
                     {{"p_roster_id", rid}, {"p_from_date", day(mon)}, {"p_to_user", tam.userId},
                         {"p_to_date", day(mon.addDays(1))}}),
            QStringLiteral("not_your_shift"));
    }

    void dailyCardReportAndReview()
    {
        // The reminder goes out at 00:00 from now on, so today's card is due whatever the hour;
        // "today" is the organisation's date (the demo's zone is Asia/Ho_Chi_Minh).
        const QJsonObject roster
            = get(admin_, QStringLiteral("/rest/v1/duty_rosters?select=id,title,start_date&status=eq.active"))[0]
                  .toObject();
        const QString rid = roster.value("id").toString();
        QJsonArray assignments;
        for (const QJsonValue& a : get(admin_,
                 QStringLiteral("/rest/v1/duty_roster_weekday_assignments?select=weekday,assignee_id&roster_id=eq.")
                     + rid))
            assignments.append(a);
        // Re-saves the roster with its own title, assignments and start date, changing only the
        // notify time.
        QCOMPARE(code(admin_, "update_duty_roster",
                     {{"p_roster_id", rid}, {"p_title", roster.value("title")}, {"p_assignments", assignments},
                         {"p_start_date", roster.value("start_date")}, {"p_notify_time", "00:00:00"}}),
            QStringLiteral("ok"));
        // Two runs at once make one log for today and one card.
        QNetworkAccessManager nam;
        // The two POSTs are sent without waiting for each other, so the two runs overlap on the
        // server.
        QList<QNetworkReply*> replies;
        for (int i = 0; i < 2; ++i) {
            QNetworkRequest req(QUrl(env_.url + QStringLiteral("/rest/v1/rpc/run_event_reminders")));
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            req.setRawHeader("apikey", env_.anonKey);
            req.setRawHeader("Authorization", "Bearer " + admin_.accessToken);
            replies << nam.post(req, QByteArray("{}"));
        }
        // Up to ten seconds for both runs to finish before the logs are read.
        QTRY_VERIFY_WITH_TIMEOUT(replies[0]->isFinished() && replies[1]->isFinished(), 10000);
        // Today is taken in the organisation's zone, not the machine's, so the duty_date filter
        // matches the day the server logged.
        const QString today = QDateTime::currentDateTimeUtc()
                                  .toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Ho_Chi_Minh")))
                                  .date()
                                  .toString(Qt::ISODate);
        const QJsonArray logs = get(admin_,
            QStringLiteral("/rest/v1/duty_roster_logs?select=id,assignee_id,status,assignee_message_id&duty_date=eq.")
                + today);
        // A day with nothing scheduled leaves no log, and the rest of the test cannot run.
        if (logs.isEmpty())
            QSKIP("no duty today (a Sunday or a cancelled day)");
        // Exactly one log for the day, even after two overlapping runs.
        QCOMPARE(logs.size(), 1);
        const QJsonObject log = logs[0].toObject();
        const QString logId = log.value("id").toString();
        const QString assigneeId = log.value("assignee_id").toString();
        const QString card = log.value("assignee_message_id").toString();
        // The log must point at the card the run sent to the assignee.
        QVERIFY(!card.isEmpty());
        const QString username = get(admin_, QStringLiteral("/rest/v1/profiles?select=username&id=eq.") + assigneeId)[0]
                                     .toObject()
                                     .value("username")
                                     .toString();
        // When the admin is the assignee, the admin's own session is reused instead of signing in
        // again.
        const auto assignee = assigneeId == admin_.userId ? admin_ : member(username);
        QVERIFY(!assignee.accessToken.isEmpty());
        // The assignee's cards of this log: one, whatever the number of runs.
        auto cardsOf = [&](const backend::test::Session& s, const QString& kind) {
            QStringList statuses;
            for (const QJsonValue& m :
                get(s, QStringLiteral("/rest/v1/messages?select=id,metadata&order=created_at.desc&limit=100"))) {
                const QJsonObject md = m.toObject().value("metadata").toObject();
                if (md.value("log_id").toString() == logId && md.value("kind").toString() == kind)
                    statuses << md.value("status").toString();
            }
            return statuses;
        };
        QCOMPARE(cardsOf(assignee, "duty_roster_assigned"), QStringList {"pending"});
        // Someone other than the assignee cannot report the duty done.
        if (assigneeId != admin_.userId)
            QCOMPARE(code(admin_, "report_duty_done", {{"p_log_id", logId}, {"p_message_id", card}}),
                QStringLiteral("not_assignee"));
        // A message id other than the log's card is refused as stale, before any state changes.
        QCOMPARE(code(assignee, "report_duty_done",
                     {{"p_log_id", logId}, {"p_message_id", "00000000-0000-0000-0000-000000000000"}}),
            QStringLiteral("stale_card"));
        QCOMPARE(
            code(assignee, "report_duty_done", {{"p_log_id", logId}, {"p_message_id", card}}), QStringLiteral("ok"));
        // Reporting moves the assignee's card to done_reported. The admin gets a review card only
        // when the admin is not the assignee.
        QCOMPARE(cardsOf(assignee, "duty_roster_assigned"), QStringList {"done_reported"});
        QCOMPARE(cardsOf(admin_, "duty_roster_review").size(), assigneeId == admin_.userId ? 0 : 1);
        QCOMPARE(code(admin_, "review_duty_roster",
                     {{"p_log_id", logId}, {"p_done", true}, {"p_message_id", "00000000-0000-0000-0000-000000000000"}}),
            QStringLiteral("stale_card"));
        // An excuse applies only to a missed log.
        QCOMPARE(code(admin_, "excuse_duty_roster_missed", {{"p_log_id", logId}, {"p_reason", "x"}}),
            QStringLiteral("not_missed"));
        // The review must come from a non-manager. When the admin is the assignee, another member
        // stands in.
        QCOMPARE(code(assignee.userId == admin_.userId ? member(QStringLiteral("tranthibinh")) : assignee,
                     "review_duty_roster", {{"p_log_id", logId}, {"p_done", true}}),
            QStringLiteral("not_manager"));
        QCOMPARE(code(admin_, "review_duty_roster", {{"p_log_id", logId}, {"p_done", true}}), QStringLiteral("ok"));
        // A second review, even with the opposite answer, is refused once the first is recorded.
        QCOMPARE(code(admin_, "review_duty_roster", {{"p_log_id", logId}, {"p_done", false}}),
            QStringLiteral("already_reviewed"));
        // After the review, both cards and the log itself show confirmed_done.
        QCOMPARE(cardsOf(assignee, "duty_roster_assigned"), QStringList {"confirmed_done"});
        if (assigneeId != admin_.userId)
            QCOMPARE(cardsOf(admin_, "duty_roster_review"), QStringList {"confirmed_done"});
        const QJsonArray again = get(admin_, QStringLiteral("/rest/v1/duty_roster_logs?select=status&id=eq.") + logId);
        QCOMPARE(again[0].toObject().value("status").toString(), QStringLiteral("confirmed_done"));
    }
};

// With --e2e only the backend class runs. Otherwise the three offline classes run in turn.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // removeAll both detects the flag and removes it, so QTest never sees an argument it does not
    // know.
    if (args.removeAll(QStringLiteral("--e2e"))) {
        TestDutyE2e e2e;
        return QTest::qExec(&e2e, args);
    }
    int failed = 0;
    TestDutyRules rules;
    failed += QTest::qExec(&rules, args);
    TestDutyWire wire;
    failed += QTest::qExec(&wire, args);
    TestDutyScreens screens;
    failed += QTest::qExec(&screens, args);
    // The process returns the summed failure counts, so any failing class makes the run fail.
    return failed;
}

#include "test_duty_rosters.moc"
