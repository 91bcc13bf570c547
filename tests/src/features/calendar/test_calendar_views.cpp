// The calendar screens: the rules behind them as tables, then the screens offscreen; with --e2e,
// the demo month and skipping an occurrence against the local backend.
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "scripted_backend.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/calendar/calendar_actions.h"
#include "src/features/calendar/calendar_dates.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/event_form_draft.h"
#include "src/features/calendar/providers/calendar_providers.h"
#include "src/features/calendar/views/calendar_month_view.h"
#include "src/features/calendar/views/calendar_page.h"
#include "src/features/calendar/views/calendar_sidebar.h"
#include "src/features/calendar/views/calendar_time_grid.h"
#include "src/features/calendar/views/calendar_view_rules.h"
#include "src/features/calendar/views/day_event_list.h"
#include "src/features/calendar/views/event_detail_page.h"
#include "src/features/calendar/views/manage_occurrences_sheet.h"
#include "src/features/calendar/views/occurrence_list.h"
#include "support/coro_wait.h"
#include "tests/backend/backend_client.h"

using namespace tl;

namespace {

// Local-time instant to the minute.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Aggregate-initialises an occurrence from its event id, start and end.
EventOccurrence occ(const QString& id, const QDateTime& s, const QDateTime& e)
{
    return {id, s, e};
}

// Like the reader test's helper, but createdBy is "me", the id the screen tests give
// currentUserIdProvider. Events made with it therefore count as the viewer's own unless a test
// changes createdBy.
CalendarEvent makeEvent(const QString& id, const QDateTime& start, const QDateTime& end,
    RecurFreq freq = RecurFreq::None, const QString& title = QStringLiteral("Họp"))
{
    CalendarEvent e;
    e.id = id;
    e.title = title;
    e.startAt = start;
    e.endAt = end;
    e.recurrence.repeatFreq = freq;
    e.createdBy = QStringLiteral("me");
    return e;
}

// Monday … Saturday: a, b, me, a, b, me; from 2025-06-02 (a Monday).
DutyRoster roster()
{
    DutyRoster r;
    r.id = QStringLiteral("r1");
    // The keys are weekday numbers 1 to 6. No key 7 exists, so Sunday has no assignee by weekday.
    r.weekdayAssignees = {{1, "a"}, {2, "b"}, {3, "me"}, {4, "a"}, {5, "b"}, {6, "me"}};
    r.startDate = at(2025, 6, 2);
    return r;
}

} // namespace

// Pure rule functions behind the screens, tested without any widget.
class CalendarRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eventColors()
    {
        QCOMPARE(eventColorIndex(QStringLiteral("abc")), 0); // h = 96354
        QCOMPARE(eventColor(QStringLiteral("abc")), QColor::fromRgba(0xFF0E9F5D));
        // An empty id still gives a valid index.
        QCOMPARE(eventColorIndex(QString()), 0);
        const QString id = QStringLiteral("5f1c2e8a-0b3d-4d7e-9a61-2c4f8e0d1b7a");
        // Two separate QString objects with the same characters must give the same index, so the
        // colour depends only on the text.
        QCOMPARE(eventColorIndex(id), eventColorIndex(QString(id)));
        // Long ids wrap in 31 bits instead of overflowing.
        QVERIFY(eventColorIndex(QString(500, QLatin1Char('z'))) >= 0);
        // A day with no status, a pending day and a reported day all show amber. Only a confirmed
        // outcome changes the colour: green for done, red for missed.
        QCOMPARE(dutyStatusColor(std::nullopt), QColor::fromRgba(kCalendarAmber));
        QCOMPARE(dutyStatusColor(DutyLogStatus::Pending), QColor::fromRgba(kCalendarAmber));
        QCOMPARE(dutyStatusColor(DutyLogStatus::DoneReported), QColor::fromRgba(kCalendarAmber));
        QCOMPARE(dutyStatusColor(DutyLogStatus::ConfirmedDone), QColor::fromRgba(kCalendarGreen));
        QCOMPARE(dutyStatusColor(DutyLogStatus::ConfirmedMissed), QColor::fromRgba(kCalendarRed));
    }

    // The roster starts on 2 June 2025. Overrides are 2 June to me, 5 June cancelled (nullopt), 7
    // June to "a", and 8 June (a Sunday) to me. Weekday 2 is reassigned to b2 before each row
    // runs.
    void dutyMarks_data()
    {
        QTest::addColumn<bool>("withRoster");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("access");
        QTest::addColumn<QString>("expected"); // "-" none, else name + "|x" when cancelled
        QTest::newRow("no roster") << false << QDate(2025, 6, 4) << true << "-";
        QTest::newRow("before start") << true << QDate(2025, 5, 28) << true << "-";
        // Sunday gets no mark even though an override names the viewer for that day.
        QTest::newRow("sunday with override") << true << QDate(2025, 6, 8) << true << "-";
        // 4 June is weekday 3 ("me"). The viewer's own day shows without report access.
        QTest::newRow("own day") << true << QDate(2025, 6, 4) << false << "Tôi";
        // 3 June is weekday 2, now "b2". A colleague's day shows only with report access.
        QTest::newRow("colleague without access") << true << QDate(2025, 6, 3) << false << "-";
        QTest::newRow("colleague with access") << true << QDate(2025, 6, 3) << true << "Bình";
        QTest::newRow("override to a colleague") << true << QDate(2025, 6, 7) << true << "An";
        // 2 June is weekday 1 ("a"), but the override gives it to the viewer. It therefore shows
        // even without access.
        QTest::newRow("override to me") << true << QDate(2025, 6, 2) << false << "Tôi";
        // The nullopt override cancels 5 June. The mark stays, under the weekday assignee "a",
        // with the cancelled flag set.
        QTest::newRow("cancelled day") << true << QDate(2025, 6, 5) << true << "An|x";
        // 6 June is weekday 5 ("b"), who has no entry in names, so a generic member label is
        // shown.
        QTest::newRow("unknown person") << true << QDate(2025, 6, 6) << true << "Thành viên";
    }
    void dutyMarks()
    {
        QFETCH(bool, withRoster);
        QFETCH(QDate, day);
        QFETCH(bool, access);
        QFETCH(QString, expected);
        DutyMarkInputs in;
        if (withRoster)
            in.roster = roster();
        in.currentUserId = QStringLiteral("me");
        in.reportAccess = access;
        in.names = {{"a", "An"}, {"me", "Tôi"}, {"b2", "Bình"}};
        in.roster->weekdayAssignees[2] = QStringLiteral("b2");
        in.overrides = {{QDate(2025, 6, 8), QStringLiteral("me")}, {QDate(2025, 6, 7), QStringLiteral("a")},
            {QDate(2025, 6, 2), QStringLiteral("me")}, {QDate(2025, 6, 5), std::nullopt}};
        if (!withRoster)
            in.roster.reset();
        // dutyMarkFor returns an optional mark. An empty result means the day shows no duty at
        // all.
        const auto mark = dutyMarkFor(day, in);
        if (expected == QLatin1String("-")) {
            QVERIFY(!mark);
            return;
        }
        QVERIFY(mark);
        QCOMPARE(mark->name + (mark->cancelled ? QStringLiteral("|x") : QString()), expected);
    }

    void markOrderAndLabels()
    {
        // "gone" has no entry in events, so its chip falls back to a generic title but still takes
        // its time from the occurrence.
        const QHash<QString, CalendarEvent> events {{"e1", makeEvent("e1", at(2025, 6, 2, 9), at(2025, 6, 2, 10))}};
        const QList<EventOccurrence> list {
            occ("e1", at(2025, 6, 2, 9, 5), at(2025, 6, 2, 10)), occ("gone", at(2025, 6, 2, 14), at(2025, 6, 2, 15))};
        // Fields in order: assignee id, cancelled flag, log status and display name. This mark is
        // cancelled and confirmed missed.
        DutyDayMark duty {"a", true, DutyLogStatus::ConfirmedMissed, "An"};
        // With the full style the duty chip comes first, then one chip per occurrence in list
        // order. A cancelled duty chip is struck and takes its status colour.
        const auto full = dayMarks(duty, list, events, true);
        QCOMPARE(full.size(), 3);
        QCOMPARE(full[0].label, QStringLiteral("📋 Trực nhật: An"));
        QVERIFY(full[0].struck);
        QCOMPARE(full[0].color, QColor::fromRgba(kCalendarRed));
        QCOMPARE(full[1].label, QStringLiteral("09:05  Họp"));
        QCOMPARE(full[2].label, QStringLiteral("14:00  Sự kiện"));
        QCOMPARE(full[1].color, eventColor("e1"));
        // The compact style drops the duty prefix and the event titles, keeping the name and the
        // start time.
        const auto compact = dayMarks(duty, list, events, false);
        QCOMPARE(compact[0].label, QStringLiteral("📋 An"));
        QCOMPARE(compact[1].label, QStringLiteral("09:05"));
        QVERIFY(dayMarks(std::nullopt, {}, events, true).isEmpty());
    }

    // "Today" is 10 June 2025. A swap is allowed only on an active roster, on a day that is not
    // cancelled, assigned to the viewer, and on or after today.
    void swapButton_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("assignee");
        QTest::addColumn<int>("dayOffset");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("today, own") << true << false << "me" << 0 << true;
        QTest::newRow("future, own") << true << false << "me" << 3 << true;
        QTest::newRow("past") << true << false << "me" << -1 << false;
        QTest::newRow("cancelled") << true << true << "me" << 1 << false;
        QTest::newRow("colleague") << true << false << "a" << 1 << false;
        QTest::newRow("roster not active") << false << false << "me" << 1 << false;
    }
    void swapButton()
    {
        QFETCH(bool, active);
        QFETCH(bool, cancelled);
        QFETCH(QString, assignee);
        QFETCH(int, dayOffset);
        QFETCH(bool, allowed);
        DutyRoster r = roster();
        // A status read from the text "cancelled" stands for a roster that is not active.
        r.status = active ? Closed<RecordStatus>(RecordStatus::Active)
                          : Closed<RecordStatus>::fromText(QStringLiteral("cancelled"));
        const QDate today(2025, 6, 10);
        const DutyDayMark mark {assignee, cancelled, std::nullopt, "X"};
        QCOMPARE(swapAllowed(r, mark, QStringLiteral("me"), today.addDays(dayOffset), today), allowed);
        // A missing roster, a missing mark or an unknown viewer always rules the swap out.
        QVERIFY(!swapAllowed(std::nullopt, mark, QStringLiteral("me"), today, today));
        QVERIFY(!swapAllowed(r, std::nullopt, QStringLiteral("me"), today, today));
        QVERIFY(!swapAllowed(r, mark, std::nullopt, today, today));
    }

    // In the chain, b (09:30–10:30) overlaps both a and c, so all three form one group of two
    // columns. c reuses column 0, because a ends at 10:00 when c starts. An end equal to a start
    // is not an overlap. Equal starts keep their input order. In the last row, a spans b and c,
    // which take column 1 in turn, while d stands alone.
    void overlaps_data()
    {
        QTest::addColumn<QList<EventOccurrence>>("input");
        QTest::addColumn<QString>("expected"); // id:column/columns in layout order
        const QDate d(2025, 6, 2);
        auto o = [d](const char* id, int h1, int m1, int h2, int m2) {
            return occ(QString::fromLatin1(id), QDateTime(d, QTime(h1, m1)), QDateTime(d, QTime(h2, m2)));
        };
        QTest::newRow("empty") << QList<EventOccurrence> {} << "";
        // The input is out of order, and the result lists a, b, c, so the layout sorts by start
        // time.
        QTest::newRow("chain of three") << QList {o("c", 10, 0, 11, 0), o("a", 9, 0, 10, 0), o("b", 9, 30, 10, 30)}
                                        << "a:0/2 b:1/2 c:0/2";
        QTest::newRow("touching") << QList {o("a", 9, 0, 10, 0), o("b", 10, 0, 11, 0)} << "a:0/1 b:0/1";
        QTest::newRow("same start keeps order")
            << QList {o("x", 9, 0, 10, 0), o("y", 9, 0, 10, 0), o("z", 9, 0, 10, 0)} << "x:0/3 y:1/3 z:2/3";
        QTest::newRow("two clusters") << QList {o("a", 8, 0, 12, 0), o("b", 9, 0, 9, 30), o("c", 10, 0, 10, 30),
            o("d", 13, 0, 14, 0)} << "a:0/2 b:1/2 c:1/2 d:0/1";
    }
    void overlaps()
    {
        QFETCH(QList<EventOccurrence>, input);
        QFETCH(QString, expected);
        QStringList got;
        for (const LaidOccurrence& l : layoutOverlaps(input))
            got.append(QStringLiteral("%1:%2/%3").arg(l.at.eventId).arg(l.column).arg(l.columns));
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
    }

    void blocks_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QRectF>("expected");
        // One minute is one pixel: 09:15 is y = 9×60+15 = 555, and 45 minutes give a height of 45.
        QTest::newRow("09:15-10:00") << at(2025, 6, 2, 9, 15) << at(2025, 6, 2, 10) << 0 << 1 << 100.0
                                     << QRectF(0, 555, 100, 45);
        // Five minutes would be 5 px tall, but the block is given a minimum height of 16.
        QTest::newRow("five minutes") << at(2025, 6, 2, 9) << at(2025, 6, 2, 9, 5) << 0 << 1 << 100.0
                                      << QRectF(0, 540, 100, 16);
        // Cut at the day's end: 23:00 is y = 1380, and only the 60 minutes up to midnight are
        // drawn.
        QTest::newRow("past midnight") << at(2025, 6, 2, 23) << at(2025, 6, 3, 1) << 0 << 1 << 100.0
                                       << QRectF(0, 1380, 100, 60);
        // Columns are separated by 2 px. Two columns in 100 px are (100 − 2) / 2 = 49 wide, and
        // the second starts at 1 × (49 + 2) = 51.
        QTest::newRow("second of two") << at(2025, 6, 2, 9) << at(2025, 6, 2, 10) << 1 << 2 << 100.0
                                       << QRectF(51, 540, 49, 60);
        // Three columns: (100 − 2×2) / 3 = 32 wide, and the third starts at 2 × (32 + 2) = 68.
        QTest::newRow("third of three") << at(2025, 6, 2, 9) << at(2025, 6, 2, 10) << 2 << 3 << 100.0
                                        << QRectF(2 * (32 + 2), 540, 32, 60);
        // At width 0 the column width cannot go below 0, so only the 2 px gaps place the block: x
        // = 1 × (0 + 2) = 2.
        QTest::newRow("zero width") << at(2025, 6, 2, 9) << at(2025, 6, 2, 10) << 1 << 3 << 0.0
                                    << QRectF(2, 540, 0, 60);
        // A block that began the evening before is cut to the top of the day and keeps the hour up
        // to 01:00.
        QTest::newRow("started the day before")
            << at(2025, 6, 1, 22) << at(2025, 6, 2, 1) << 0 << 1 << 80.0 << QRectF(0, 0, 80, 60);
    }
    void blocks()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(int, column);
        QFETCH(int, columns);
        QFETCH(qreal, width);
        QFETCH(QRectF, expected);
        const QRectF r = blockRect({occ("e", start, end), column, columns}, QDate(2025, 6, 2), width);
        QCOMPARE(r, expected);
        // A block counts as compact when it is narrower than 70 px or shorter than 30 px,
        // whichever dimension is short.
        QCOMPARE(blockIsCompact(r), r.width() < 70 || r.height() < 30);
    }

    // The y value in minutes is rounded down to a half-hour slot: 29 gives 00:00 and 30 gives
    // 00:30. Values above the grid give the first slot and values below it give the last, which
    // ends at the next day's midnight.
    void halfHourSlots_data()
    {
        QTest::addColumn<qreal>("y");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::newRow("bottom") << 1439.0 << at(2025, 6, 2, 23, 30) << at(2025, 6, 3, 0, 0);
        QTest::newRow("y=29") << 29.0 << at(2025, 6, 2, 0, 0) << at(2025, 6, 2, 0, 30);
        QTest::newRow("y=30") << 30.0 << at(2025, 6, 2, 0, 30) << at(2025, 6, 2, 1, 0);
        QTest::newRow("above") << -5.0 << at(2025, 6, 2, 0, 0) << at(2025, 6, 2, 0, 30);
        QTest::newRow("below") << 2000.0 << at(2025, 6, 2, 23, 30) << at(2025, 6, 3, 0, 0);
    }
    void halfHourSlots()
    {
        QFETCH(qreal, y);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        const InstantRange r = slotAt(QDate(2025, 6, 2), y);
        QCOMPARE(r.start, start);
        QCOMPARE(r.end, end);
    }

    // A twelve-hour clock. The suffix switches at noon, so hour 12 is "12 CH" and hour 13 is "1
    // CH".
    void hourLabels_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 1 << "1 SA";
        QTest::newRow("11") << 11 << "11 SA";
        QTest::newRow("12") << 12 << "12 CH";
        QTest::newRow("13") << 13 << "1 CH";
        QTest::newRow("23") << 23 << "11 CH";
    }
    void hourLabels()
    {
        QFETCH(int, hour);
        QFETCH(QString, label);
        QCOMPARE(hourLabel(hour), label);
    }

    // In the week holding "now", the grid opens two hours above the current hour (14:45 gives 12,
    // 23:59 gives 21), but never above midnight (01:30 gives 0). A week without "now" opens at
    // 08:00.
    void initialScroll_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("hour");
        QTest::newRow("today early") << at(2025, 6, 4, 1, 30) << 0;
        QTest::newRow("today afternoon") << at(2025, 6, 4, 14, 45) << 12;
        QTest::newRow("today late") << at(2025, 6, 4, 23, 59) << 21;
        QTest::newRow("other week") << at(2025, 6, 20, 14, 45) << 8;
    }
    void initialScroll()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, hour);
        QCOMPARE(firstVisibleHour(weekDaysOf(QDate(2025, 6, 4)), now), hour);
    }

    // A leftward fling (negative velocity) of at least 200 moves one period forward, and a
    // rightward one moves one period back. At 150 nothing moves, and a faster fling still moves
    // only one period.
    void flings_data()
    {
        QTest::addColumn<qreal>("velocity");
        QTest::addColumn<int>("shift");
        QTest::newRow("slow left") << -150.0 << 0;
        QTest::newRow("left") << -200.0 << 1;
        QTest::newRow("right") << 200.0 << -1;
        QTest::newRow("fast right") << 1500.0 << -1;
        QTest::newRow("still") << 0.0 << 0;
    }
    void flings()
    {
        QFETCH(qreal, velocity);
        QFETCH(int, shift);
        QCOMPARE(flingShift(velocity), shift);
    }

    // The time text comes from the occurrence, not the series start. Details are empty for a blank
    // location and a single member. Otherwise they join the trimmed location and the member count
    // with " · ".
    void tileTexts()
    {
        CalendarEvent e = makeEvent("e", at(2025, 6, 2, 9), at(2025, 6, 2, 10));
        QCOMPARE(
            eventTileTimeText(e, occ("e", at(2025, 6, 9, 9), at(2025, 6, 9, 10, 30))), QStringLiteral("09:00 – 10:30"));
        e.memberIds = {"a"};
        e.location = QStringLiteral("   ");
        QCOMPARE(eventTileDetails(e), QString());
        e.memberIds = {"a", "b", "c"};
        e.location = QStringLiteral(" Phòng 5 ");
        QCOMPARE(eventTileDetails(e), QStringLiteral("📍 Phòng 5 · 3 người"));
        e.allDay = true;
        QCOMPARE(eventTileTimeText(e, occ("e", at(2025, 6, 9), at(2025, 6, 10))), QStringLiteral("Cả ngày"));
        // jumpTarget gives today (18 June) when the target month is today's month. For any other
        // month, even June of another year, it gives that month's 1st.
        QCOMPARE(jumpTarget(QDate(2025, 6, 1), QDate(2025, 6, 18)), QDate(2025, 6, 18));
        QCOMPARE(jumpTarget(QDate(2025, 9, 1), QDate(2025, 6, 18)), QDate(2025, 9, 1));
        QCOMPARE(jumpTarget(QDate(2024, 6, 1), QDate(2025, 6, 18)), QDate(2024, 6, 1));
    }

    void occurrenceTexts()
    {
        // The short weekday code, a comma, then dd/MM/yyyy. Sunday has its own code.
        QCOMPARE(occurrenceDayText(at(2025, 6, 2, 9)), QStringLiteral("T2, 02/06/2025"));
        QCOMPARE(occurrenceDayText(at(2025, 6, 8, 9)), QStringLiteral("CN, 08/06/2025"));
        // Several instants are joined as dd/MM separated by ", ".
        QCOMPARE(occurrenceListText({at(2025, 6, 2, 9), at(2025, 6, 9, 9)}), QStringLiteral("02/06, 09/06"));
        const CalendarEvent late = makeEvent("e", at(2025, 6, 2, 23), at(2025, 6, 3, 1), RecurFreq::Weekly);
        // The event's two-hour span is applied to the 9 June 23:00 occurrence. Because the end
        // lands on the next day, the end shows its own date after an arrow.
        QCOMPARE(occurrenceTimeText(late, at(2025, 6, 9, 23)), QStringLiteral("23:00 → 10/06 01:00"));
        const CalendarEvent day = makeEvent("e", at(2025, 6, 2, 9), at(2025, 6, 2, 10), RecurFreq::Weekly);
        QCOMPARE(occurrenceTimeText(day, at(2025, 6, 9, 9)), QStringLiteral("09:00 – 10:00"));
    }

    // "Now" is 4 June 2025 08:50. Each list covers upcoming occurrences within about a year, shows
    // at most 60, and counts the rest as hidden.
    void occurrenceSheetList()
    {
        const QDateTime now = at(2025, 6, 4, 8, 50);
        // Weekly without an end: every occurrence of the coming year, no note.
        const CalendarEvent weekly = makeEvent("w", at(2025, 1, 6, 9), at(2025, 1, 6, 10), RecurFreq::Weekly);
        OccurrenceList w(weekly, {}, now);
        // A year of weekly occurrences comes to 52 or 53 depending on the weekday alignment, and
        // the test accepts either.
        QVERIFY(w.rows().size() == 52 || w.rows().size() == 53);
        QCOMPARE(w.hidden(), 0);
        QCOMPARE(w.noteText(), QString());
        // Daily without an end: 60 listed, the rest counted; the one that began 10 minutes ago is
        // not listed.
        const CalendarEvent daily = makeEvent("d", at(2025, 1, 1, 8, 40), at(2025, 1, 1, 9, 40), RecurFreq::Daily);
        OccurrenceList d(daily, {}, now);
        QCOMPARE(d.rows().size(), 60);
        QCOMPARE(d.rows().first().start, at(2025, 6, 5, 8, 40));
        // The daily series has 364 upcoming starts in the window, from 5 June on. Showing 60
        // leaves 304 hidden, the number the note repeats.
        QCOMPARE(d.hidden(), 364 - 60);
        QCOMPARE(d.noteText(), QStringLiteral("Chỉ hiện 60 buổi gần nhất (còn 304 buổi nữa)."));
        // Ending tomorrow 09:00: tomorrow's occurrence is listed.
        CalendarEvent ending = makeEvent("x", at(2025, 6, 1, 9), at(2025, 6, 1, 10), RecurFreq::Daily);
        ending.recurrence.repeatUntil = at(2025, 6, 5, 9);
        OccurrenceList e(ending, {}, now);
        // Today's 09:00 has not begun at 08:50, so 4 and 5 June are listed. The until instant
        // itself counts as an occurrence.
        QCOMPARE(e.rows().size(), 2);
        QCOMPARE(e.rows().last().start, at(2025, 6, 5, 9));
        // None upcoming.
        ending.recurrence.repeatUntil = at(2025, 6, 3, 9);
        QVERIFY(OccurrenceList(ending, {}, now).rows().isEmpty());
        // A cancelled series lists nothing.
        CalendarEvent cancelled = weekly;
        cancelled.status = Closed<RecordStatus>::fromText(QStringLiteral("cancelled"));
        QVERIFY(OccurrenceList(cancelled, {}, now).rows().isEmpty());
    }

    // The weekly series starts on 2 June, which is past, so row 0 is 9 June, row 1 is 16 June
    // (already skipped) and row 2 is 23 June.
    void occurrenceToggles()
    {
        const QDateTime now = at(2025, 6, 4, 8, 50);
        const CalendarEvent weekly = makeEvent("w", at(2025, 6, 2, 9), at(2025, 6, 2, 10), RecurFreq::Weekly);
        OccurrenceList list(weekly, {at(2025, 6, 16, 9)}, now);
        QCOMPARE(list.rows()[0].start, at(2025, 6, 9, 9));
        QVERIFY(!list.willSkip(0));
        QVERIFY(list.willSkip(1));
        QCOMPARE(list.footerText(), QStringLiteral("Chưa đổi buổi nào"));
        // Toggling the same row twice returns it to its stored state, so no change is pending.
        list.toggle(0);
        list.toggle(0);
        QVERIFY(list.changes().isEmpty());
        QVERIFY(!list.isChanged(0));
        // Toggling an already skipped row turns it into a restore.
        list.toggle(1);
        QCOMPARE(list.footerText(), QStringLiteral("Mở lại 1 buổi"));
        QCOMPARE(list.changes().restore, QList<QDateTime> {at(2025, 6, 16, 9)});
        list.toggle(2);
        list.toggle(0);
        QCOMPARE(list.footerText(), QStringLiteral("Bỏ 2 buổi · Mở lại 1 buổi"));
        // Rows 2 and 0 were toggled in that order, yet the skips come out in row order: 9 June,
        // then 23 June.
        QCOMPARE(list.changes().skip, (QList<QDateTime> {at(2025, 6, 9, 9), at(2025, 6, 23, 9)}));
    }

    // Every row starts from 29 January 2025 with the month at January. Month mode moves only the
    // month (January 2025 − 13 months = December 2023). Week and day modes move the selected day
    // by 7×n or n days, and the month follows it: 29 January + 7 = 5 February.
    void periodShifts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("n");
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QDate>("selected");
        // From 2025-01-29, month January.
        QTest::newRow("month +1") << int(CalendarViewMode::Month) << 1 << QDate(2025, 2, 1) << QDate(2025, 1, 29);
        QTest::newRow("month -13") << int(CalendarViewMode::Month) << -13 << QDate(2023, 12, 1) << QDate(2025, 1, 29);
        QTest::newRow("week +1 crosses month")
            << int(CalendarViewMode::Week) << 1 << QDate(2025, 2, 1) << QDate(2025, 2, 5);
        QTest::newRow("week -1") << int(CalendarViewMode::Week) << -1 << QDate(2025, 1, 1) << QDate(2025, 1, 22);
        QTest::newRow("day +3") << int(CalendarViewMode::Day) << 3 << QDate(2025, 2, 1) << QDate(2025, 2, 1);
        QTest::newRow("day -1") << int(CalendarViewMode::Day) << -1 << QDate(2025, 1, 1) << QDate(2025, 1, 28);
    }
    void periodShifts()
    {
        QFETCH(int, mode);
        QFETCH(int, n);
        QFETCH(QDate, month);
        QFETCH(QDate, selected);
        // A fresh container per row, so selection and mode never carry over between rows.
        state::ProviderContainer c;
        c.notifier(calendarSelectedDayProvider)->select(QDate(2025, 1, 29));
        c.notifier(calendarViewModeProvider)->set(CalendarViewMode(mode));
        shiftCalendarPeriod(c, n);
        QCOMPARE(c.read(calendarMonthProvider), month);
        QCOMPARE(c.read(calendarSelectedDayProvider), selected);
    }
};

// The screens, offscreen, on a container with canned data.
class CalendarScreensTest : public QObject {
    Q_OBJECT
public:
    bool detailOnly_ = false;
    // Each location handed to the push route, in order. The route records locations here instead
    // of navigating.
    QList<QString> pushed_;

protected:
    // Owns the container returned by c(). Its server records requests and answers with the reply a
    // test sets.
    std::unique_ptr<test::ScriptedBackend> backend_;
    std::unique_ptr<QWidget> window_;
    // The fixture data. The overrides read it again on every load, so a test may change it before
    // creating a screen, for example to cancel events_[0].
    QList<CalendarEvent> events_;
    SkipMap skips_;

    state::ProviderContainer& c() { return *backend_->container; }

    // Points every provider the screens read at the fixture data. The detail override scans
    // events_, lets the last match win and yields nullopt for an unknown id.
    void provide()
    {
        c().overrideWith(
            myEventsProvider, [this](state::Ref&) -> QCoro::Task<QList<CalendarEvent>> { co_return events_; });
        c().overrideWith(eventSkipsProvider, [this](state::Ref&) -> QCoro::Task<SkipMap> {
            SkipMap copy = skips_;
            co_return copy;
        });
        c().overrideWith(
            eventDetailProvider, [this](state::Ref&, const QString& id) -> QCoro::Task<std::optional<CalendarEvent>> {
                std::optional<CalendarEvent> found;
                for (const CalendarEvent& e : events_)
                    if (e.id == id)
                        found = e;
                co_return found;
            });
        c().overrideWith(eventSkipsForProvider,
            [this](state::Ref&, const QString& id) -> QCoro::Task<QList<QDateTime>> { co_return skips_.value(id); });
        c().overrideWith(
            currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(QStringLiteral("me")); });
        c().overrideWith(allProfilesProvider, [](state::Ref&) -> QCoro::Task<QList<Profile>> {
            Profile p;
            p.id = QStringLiteral("a");
            p.displayName = QStringLiteral("An");
            co_return QList<Profile> {p};
        });
        // The push route records the location instead of opening a page, so tests can check where
        // a tap would go.
        c().overrideWith(calendarPushRouteProvider, [this](state::Ref&) {
            return CalendarPushRoute([this](QWidget*, const QString& location, std::any) { pushed_.append(location); });
        });
    }

    // Adds the widget to the window's layout, which takes ownership. It then processes pending
    // events so the widget is laid out and starts loading before the test looks at it.
    template <typename W> W* place(W* w)
    {
        window_->layout()->addWidget(w);
        QCoreApplication::processEvents();
        return w;
    }

private Q_SLOTS:
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }
    // A new backend, fixture data and window for every test function. Today holds e1
    // (09:00–10:00), e2 (09:30–10:30, overlapping e1) and the all-day "ad". w1 began six days ago,
    // so its next weekly occurrence is tomorrow. "other", two days ahead, belongs to another
    // creator.
    void init()
    {
        backend_ = std::make_unique<test::ScriptedBackend>();
        QVERIFY(backend_->start());
        const QDate today = QDate::currentDate();
        events_ = {makeEvent("e1", QDateTime(today, QTime(9, 0)), QDateTime(today, QTime(10, 0))),
            makeEvent("e2", QDateTime(today, QTime(9, 30)), QDateTime(today, QTime(10, 30))),
            makeEvent("w1", QDateTime(today.addDays(-6), QTime(14, 0)), QDateTime(today.addDays(-6), QTime(15, 0)),
                RecurFreq::Weekly, QStringLiteral("Giao ban")),
            makeEvent("ad", QDateTime(today, QTime(0, 0)), QDateTime(today.addDays(1), QTime(0, 0)), RecurFreq::None,
                QStringLiteral("Cả ngày hội")),
            makeEvent("other", QDateTime(today.addDays(2), QTime(8, 0)), QDateTime(today.addDays(2), QTime(9, 0)))};
        // The indices follow the list above: 3 is "ad", 4 is "other" and 0 is "e1". e1's member
        // "ghost" has no profile.
        events_[3].allDay = true;
        events_[4].createdBy = QStringLiteral("a");
        events_[0].memberIds = {"a", "ghost"};
        skips_.clear();
        pushed_.clear();
        provide();
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get());
        state::attachContainer(window_.get(), &c());
        auto* l = new QVBoxLayout(window_.get());
        l->setContentsMargins(0, 0, 0, 0);
        window_->resize(1200, 800);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // The window goes first: its widgets are attached to the container that backend_ owns.
    void cleanup()
    {
        window_.reset();
        backend_.reset();
    }

    // Today's marks are ad, e1 and e2. The all-day event comes first and shows as 00:00.
    void monthGridMarksCoverTheSixWeeks()
    {
        auto* view = place(new CalendarMonthView(c(), true));
        const QDate today = QDate::currentDate();
        QTRY_COMPARE(view->marksOf(today).size(), 3);
        QCOMPARE(view->marksOf(today)[0].label, QStringLiteral("00:00  Cả ngày hội"));
        QCOMPARE(view->marksOf(today)[1].label, QStringLiteral("09:00  Họp"));
        // The weekly series shows on the grid's days of the next month too (the month map holds
        // seven days past the month).
        const QDate monthEnd = QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1);
        // The last grid day that can show an event is the grid's 42nd day or seven days past the
        // month's end, whichever comes first. The loop steps w1's weekly date, starting tomorrow,
        // forward to the last one within it.
        const QDate last = std::min(gridStartOfMonth(today).addDays(41), monthEnd.addDays(7));
        QDate weekly = today.addDays(1);
        while (weekly.addDays(7) <= last)
            weekly = weekly.addDays(7);
        QCOMPARE(view->marksOf(weekly).size(), 1);
        // Mark counts are taken before and after a forced repaint to show the marks are built
        // outside painting.
        const int builds = view->markBuilds();
        view->grid()->repaint();
        QCOMPARE(view->markBuilds(), builds); // painting never recomputes marks
        // A chip opens its event.
        view->marksOf(today)[1].onTap();
        QCOMPARE(pushed_, QList<QString> {"/calendar/e1"});
        // Moving the month moves the grid.
        c().notifier(calendarMonthProvider)->shift(1);
        QTRY_COMPARE(view->grid()->month().month(), today.addMonths(1).month());
    }

    // In today's column, e1 and e2 are timed and ad goes to the all-day row. No roster is
    // provided, so the duty row stays hidden.
    void timeGridLaysOutAndTaps()
    {
        auto* grid = place(new CalendarTimeGrid(c()));
        const QDate today = QDate::currentDate();
        grid->setDays(weekDaysOf(today));
        const int col = int(weekDaysOf(today).indexOf(today));
        QTRY_COMPARE(grid->data().timed[col].size(), 2);
        QCOMPARE(grid->data().allDay[col].size(), 1);
        QVERIFY(grid->allDayRow()->isVisibleTo(grid));
        QVERIFY(!grid->dutyRow()->isVisibleTo(grid));
        const QRectF a = grid->blockRectInBody(col, 0);
        const QRectF b = grid->blockRectInBody(col, 1);
        QCOMPARE(a.width(), b.width());
        // The two overlapping blocks share the width equally and sit 2 px apart, as blockRect lays
        // them out.
        QCOMPARE(b.left(), a.right() + 2);
        grid->tapBody(b.center());
        QCOMPARE(pushed_.last(), QStringLiteral("/calendar/e2"));
        // Empty space on a wide window asks for quick-create at its half hour.
        QList<QDateTime> slot;
        connect(grid, &CalendarTimeGrid::slotTapped, this, [&](const QDateTime& s, const QDateTime&) { slot = {s}; });
        // y = 12×60+40 = 760 falls in the 12:30 slot, which has no event, so a slot tap is emitted
        // instead of a push.
        grid->tapBody(QPointF(grid->columnRect(col).center().x(), 12 * 60 + 40));
        QCOMPARE(slot.value(0), QDateTime(today, QTime(12, 30)));
        // Pops the quick-create route if the slot tap opened one, so later steps see the bare
        // grid.
        if (auto* route = ModalRoute::topmost(grid))
            route->pop();
        // Another week without today opens at 08:00; the same week keeps the scroll position.
        grid->setDays(weekDaysOf(today.addDays(21)));
        // A week without today opens at 08:00, which is y = 480 at one pixel per minute. The value
        // cannot pass the scroll bar's maximum on a short viewport.
        QTRY_COMPARE(grid->scrollArea()->verticalScrollBar()->value(),
            std::min(480, grid->scrollArea()->verticalScrollBar()->maximum()));
        grid->scrollArea()->verticalScrollBar()->setValue(100);
        // Setting the same days again must leave a manual scroll position untouched.
        grid->setDays(weekDaysOf(today.addDays(21)));
        QTest::qWait(20);
        QCOMPARE(grid->scrollArea()->verticalScrollBar()->value(), 100);
        // Day style: one column.
        grid->setDays({today});
        QCOMPARE(grid->data().weekStyle(), false);
    }

    // The day list starts on today. The all-day event comes first, then the timed ones by start.
    void dayListShowsTheSelectedDay()
    {
        auto* list = place(new DayEventList(c()));
        QTRY_COMPARE(list->eventIds(), (QStringList {"ad", "e1", "e2"}));
        QVERIFY(!list->banner());
        list->activateRow(1);
        QCOMPARE(pushed_.last(), QStringLiteral("/calendar/e1"));
        // Three days ahead holds no event: w1 falls on days +1 and +8, and "other" on day +2.
        c().notifier(calendarSelectedDayProvider)->select(QDate::currentDate().addDays(3));
        QTRY_VERIFY(list->showsEmpty());
        // Pull-to-refresh reloads the events.
        list->refresh();
        QVERIFY(list->isRefreshing());
        QTRY_VERIFY(!list->isRefreshing());
    }

    // The field text is trimmed and folded before it becomes the query. "hop" keeps only e1 and
    // e2, whose title is "Họp", and drops "ad".
    void sidebarSearchFoldsAndClears()
    {
        auto* sidebar = place(new CalendarSidebar(c()));
        sidebar->searchField()->insert(QStringLiteral("  Họp "));
        QCOMPARE(c().read(calendarQueryProvider), QStringLiteral("hop"));
        QTRY_COMPARE(sidebar->dayList()->eventIds(), (QStringList {"e1", "e2"}));
        // A query of spaces alone becomes the empty query.
        sidebar->searchField()->setText(QStringLiteral("   "));
        QCOMPARE(c().read(calendarQueryProvider), QString());
        // The chevrons move only the visible month.
        const QDate month = c().read(calendarMonthProvider);
        const QDate day = c().read(calendarSelectedDayProvider);
        QTest::mouseClick(sidebar->nextButton(), Qt::LeftButton);
        QCOMPARE(c().read(calendarMonthProvider), month.addMonths(1));
        QCOMPARE(c().read(calendarSelectedDayProvider), day);
        QCOMPARE(sidebar->monthTitle()->text(),
            QStringLiteral("Tháng %1, %2").arg(month.addMonths(1).month()).arg(month.addMonths(1).year()));
        // A query left behind goes with the sidebar.
        sidebar->searchField()->setText(QStringLiteral("giao"));
        QCOMPARE(c().read(calendarQueryProvider), QStringLiteral("giao"));
        delete sidebar;
        QCOMPARE(c().read(calendarQueryProvider), QString());
    }

    // At 1200 px the page is wide and has a sidebar. In week mode "next" moves the selected day by
    // seven days. In day mode "previous" moves it back one day, from today + 7 to today + 6.
    void pageSwitchesModesAndPages()
    {
        auto* page = place(new CalendarPage(c()));
        QTRY_VERIFY(page->isWide());
        QVERIFY(page->sidebar());
        QVERIFY(page->periodView()->showsMonth());
        const QDate today = QDate::currentDate();
        QCOMPARE(page->titleButton()->text(), QStringLiteral("Tháng %1, %2").arg(today.month()).arg(today.year()));
        QTest::mouseClick(page->modeSwitch()->segment(CalendarViewMode::Week), Qt::LeftButton);
        QCOMPARE(c().read(calendarViewModeProvider), CalendarViewMode::Week);
        QVERIFY(!page->periodView()->showsMonth());
        QCOMPARE(page->periodView()->timeGrid()->data().days, weekDaysOf(today));
        QCOMPARE(page->titleButton()->text(), weekHeadline(weekDaysOf(today)));
        QTest::mouseClick(static_cast<QAbstractButton*>(page->nextButton()), Qt::LeftButton);
        QCOMPARE(c().read(calendarSelectedDayProvider), today.addDays(7));
        QCOMPARE(page->periodView()->timeGrid()->data().days, weekDaysOf(today.addDays(7)));
        QTest::mouseClick(page->modeSwitch()->segment(CalendarViewMode::Day), Qt::LeftButton);
        QTest::mouseClick(static_cast<QAbstractButton*>(page->previousButton()), Qt::LeftButton);
        QCOMPARE(c().read(calendarSelectedDayProvider), today.addDays(6));
        QCOMPARE(page->titleButton()->text(), dayHeadline(today.addDays(6)));
        QTest::mouseClick(page->todayButton(), Qt::LeftButton);
        QCOMPARE(c().read(calendarSelectedDayProvider), today);
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QCOMPARE(pushed_.last(), QStringLiteral("/calendar/new"));

        // Narrow and back: the mode, the month and the day stay.
        c().notifier(calendarViewModeProvider)->set(CalendarViewMode::Week);
        window_->resize(600, 800);
        QTRY_VERIFY(!page->isWide());
        QVERIFY(!page->sidebar());
        QCOMPARE(c().read(calendarViewModeProvider), CalendarViewMode::Week);
        QCOMPARE(page->periodView()->timeGrid()->data().days, weekDaysOf(today));
        // The previous button's tooltip names the period of the current mode, here the week.
        QCOMPARE(static_cast<QWidget*>(page->previousButton())->toolTip(), QStringLiteral("Tuần trước"));
        window_->resize(1200, 800);
        QTRY_VERIFY(page->isWide());
        QCOMPARE(c().read(calendarSelectedDayProvider), today);
        QCOMPARE(c().read(calendarViewModeProvider), CalendarViewMode::Week);
    }
};

// The detail page's flows. Left out of the default run: under valgrind a fixture value shared with
// the container is released once too often after these cases, and the process may hang later.
class EventDetailScreensTest : public CalendarScreensTest {
    Q_OBJECT
private Q_SLOTS:
    // Only the creator gets edit and cancel. A series adds the per-occurrence button and its
    // cancel covers the whole series. A cancelled event or another creator's event shows no
    // button.
    void detailButtonsByViewer_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("buttons");
        QTest::newRow("creator, single") << "e1" << false << "Sửa lịch|Huỷ sự kiện";
        QTest::newRow("creator, series") << "w1" << false << "Sửa lịch|Bỏ / mở lại từng buổi|Huỷ cả chuỗi";
        QTest::newRow("other creator") << "other" << false << "";
        QTest::newRow("cancelled") << "e1" << true << "";
    }
    void detailButtonsByViewer()
    {
        QFETCH(QString, id);
        QFETCH(bool, cancelled);
        QFETCH(QString, buttons);
        // events_[0] is e1. It is changed before the page is created so the detail load sees the
        // cancelled status.
        if (cancelled)
            events_[0].status = Closed<RecordStatus>::fromText(QStringLiteral("cancelled"));
        auto* page = place(new EventDetailPage(c(), id, {}));
        QTRY_VERIFY(!page->rowLabels().isEmpty());
        QStringList shown;
        // A button that is not shown is a null pointer, so only the present ones add their text.
        for (QPushButton* b : {page->editButton(), page->manageButton(), page->cancelButton()})
            if (b)
                shown.append(b->text());
        QCOMPARE(shown.join(QLatin1Char('|')), buttons);
        QCOMPARE(page->showsCancelledBanner(), cancelled);
        if (id == QLatin1String("e1"))
            QCOMPARE(page->participantLabels(), (QStringList {"An", "Thành viên"}));
    }

    void detailMessages()
    {
        auto* page = place(new EventDetailPage(c(), QStringLiteral("nope"), {}));
        QTRY_COMPARE(page->message(), QStringLiteral("Không tìm thấy sự kiện."));
        // The co_return after the throw makes the lambda a coroutine, so the error comes out of
        // the task rather than from the call.
        c().overrideWith(
            eventDetailProvider, [](state::Ref&, const QString&) -> QCoro::Task<std::optional<CalendarEvent>> {
                throw std::runtime_error("down");
                co_return std::nullopt;
            });
        auto* failed = place(new EventDetailPage(c(), QStringLiteral("e1"), {}));
        QTRY_COMPARE(failed->message(), QStringLiteral("Không tải được sự kiện."));
    }

    void cancelFlow()
    {
        // Every request to the scripted backend answers with code "ok".
        backend_->reply = QJsonObject {{"code", "ok"}};
        bool closed = false;
        auto* page = place(new EventDetailPage(c(), QStringLiteral("e1"), [&closed] { closed = true; }));
        QTRY_VERIFY(page->cancelButton());
        QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
        ModalRoute* route = nullptr;
        // The cancel button opens a confirmation route. The test finds that route's confirm button
        // by its text.
        QTRY_VERIFY((route = ModalRoute::topmost(page)));
        QPushButton* confirm = nullptr;
        for (auto* b : route->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Huỷ lịch"))
                confirm = b;
        QVERIFY(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        // A successful cancel calls the page's close callback and leaves a success toast.
        QTRY_VERIFY(closed);
        auto* toast = AppToastBanner::current(page);
        QVERIFY(toast);
        QCOMPARE(toast->message(), QStringLiteral("Đã huỷ lịch."));
        QCOMPARE(toast->type(), AppToastType::Success);
    }

    // A weekly series that ended in 2020 has no upcoming tile, no save button and only the
    // labelled notice. A daily series from 2020 without an end is capped at 60 tiles, with a note.
    void sheetWithoutUpcomingOccurrences()
    {
        CalendarEvent ended = makeEvent("x", at(2020, 1, 6, 9), at(2020, 1, 6, 10), RecurFreq::Weekly);
        ended.recurrence.repeatUntil = at(2020, 3, 1, 9);
        ManageOccurrencesBody body(nullptr, ended, {}, QDateTime::currentDateTime());
        QVERIFY(body.tiles().isEmpty());
        QVERIFY(!body.saveButton());
        auto* none = body.findChild<QLabel*>(QStringLiteral("noOccurrences"));
        QVERIFY(none);
        QCOMPARE(none->text(), QStringLiteral("Chuỗi lặp này không còn buổi nào sắp tới."));
        const CalendarEvent daily = makeEvent("d", at(2020, 1, 1, 9), at(2020, 1, 1, 10), RecurFreq::Daily);
        ManageOccurrencesBody capped(nullptr, daily, {}, QDateTime::currentDateTime());
        QCOMPARE(capped.tiles().size(), 60);
        QVERIFY(capped.noteLabel());
    }

    // Skips go first; a restore only after a good skip; one toast says what happened.
    void skipThenRestore_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("toast");
        QTest::newRow("both ok") << "ok"
                                 << QStringList {"/rest/v1/rpc/skip_calendar_occurrences",
                                        "/rest/v1/rpc/unskip_calendar_occurrences"}
                                 << "Đã bỏ 1 buổi và mở lại 1 buổi.";
        // When the skip call answers not_owner, the unskip call is never sent, and the toast shows
        // that code's error text.
        QTest::newRow("skip refused") << "not_owner" << QStringList {"/rest/v1/rpc/skip_calendar_occurrences"}
                                      << calendarErrorText(QStringLiteral("not_owner"));
    }
    void skipThenRestore()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, calls);
        QFETCH(QString, toast);
        backend_->reply = QJsonObject {{"code", code}};
        const QDate today = QDate::currentDate();
        // w1's occurrences fall on days +1 and +8. Day +8 is already skipped, so tile 0 (day +1)
        // becomes a skip and tile 1 (day +8) a restore.
        skips_.insert(QStringLiteral("w1"), {QDateTime(today.addDays(8), QTime(14, 0))});
        auto* page = place(new EventDetailPage(c(), QStringLiteral("w1"), {}));
        QTRY_VERIFY(page->manageButton());
        QCOMPARE(page->skippedLabels(), QStringList {today.addDays(8).toString(QStringLiteral("dd/MM/yyyy"))});
        // Clears the requests made while loading, so only the save's calls are compared.
        backend_->server->clearRequests();
        QTest::mouseClick(page->manageButton(), Qt::LeftButton);
        ManageOccurrencesBody* body = nullptr;
        QTRY_VERIFY((body = window_->findChild<ManageOccurrencesBody*>()));
        QVERIFY(!body->saveButton()->isEnabled());
        QCOMPARE(body->footerLabel()->text(), QStringLiteral("Chưa đổi buổi nào"));
        QTest::mouseClick(body->tiles()[0], Qt::LeftButton);
        QTest::mouseClick(body->tiles()[0], Qt::LeftButton);
        QVERIFY(!body->saveButton()->isEnabled()); // toggled twice: nothing pending
        QTest::mouseClick(body->tiles()[0], Qt::LeftButton);
        QTest::mouseClick(body->tiles()[1], Qt::LeftButton);
        QCOMPARE(body->footerLabel()->text(), QStringLiteral("Bỏ 1 buổi · Mở lại 1 buổi"));
        QVERIFY(body->saveButton()->isEnabled());
        QTest::mouseClick(body->saveButton(), Qt::LeftButton);
        ModalRoute* confirm = nullptr;
        QPushButton* update = nullptr;
        // The sheet closes before the confirmation route becomes topmost, so the test waits for
        // both conditions.
        QTRY_VERIFY((confirm = ModalRoute::topmost(page)) && !window_->findChild<ManageOccurrencesBody*>());
        QStringList texts;
        for (auto* l : confirm->findChildren<QLabel*>())
            texts.append(l->text());
        const QString d1 = today.addDays(1).toString(QStringLiteral("dd/MM"));
        const QString d8 = today.addDays(8).toString(QStringLiteral("dd/MM"));
        // The confirmation names each date as dd/MM and ends with a notice to participants.
        QVERIFY2(texts.contains(QStringLiteral("Bỏ 1 buổi (") + d1
                     + QStringLiteral(") — không diễn ra và không được nhắc.\n\nMở lại 1 buổi (") + d8
                     + QStringLiteral(") — diễn ra như cũ.\n\nNgười tham gia sẽ nhận được thông báo.")),
            qPrintable(texts.join(QLatin1Char('|'))));
        for (auto* b : confirm->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Cập nhật"))
                update = b;
        QVERIFY(update);
        QVERIFY(update->property("destructive").toBool());
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_VERIFY(AppToastBanner::current(page));
        QStringList sent;
        // Paths under /rest/v1/rpc/ in the order sent. The skip always goes first, and the restore
        // follows only when the skip succeeded.
        for (const auto& r : backend_->server->requestsTo("/rest/v1/rpc/"))
            sent.append(QString::fromLatin1(r.path));
        QCOMPARE(sent, calls);
        QCOMPARE(AppToastBanner::current(page)->message(), toast);
        QCOMPARE(AppToastBanner::current(page)->type(), code == "ok" ? AppToastType::Success : AppToastType::Error);
    }
};

// Against the local backend: the administrator's demo month, and a member skipping one occurrence
// of a weekly series in the sheet, after which the month grid no longer shows it.
class CalendarViewsBackendTest : public QObject {
    Q_OBJECT

    struct Signed {
        // Destroyed in reverse order, so the window goes before the container and the container
        // before the client. The container's override holds the client's raw pointer.
        std::unique_ptr<supabase::SupabaseClient> client;
        std::unique_ptr<state::ProviderContainer> container;
        std::unique_ptr<QWidget> window;
    };
    backend::test::Env env_;
    std::unique_ptr<backend::test::Http> http_;

    // Creates the client, then awaits its initialize and password sign-in one after the other. It
    // then builds a container bound to that client and user id, and a shown window like the screen
    // fixture's.
    void signInto(Signed& s, const QString& email, const QString& password, const QString& userId)
    {
        supabase::ClientOptions o;
        o.url = QUrl(env_.url);
        o.anonKey = QString::fromLatin1(env_.anonKey);
        s.client = std::make_unique<supabase::SupabaseClient>(o);
        tl::test::wait(s.client->initialize());
        tl::test::wait(s.client->auth().signInWithPassword(email, password));
        s.container = std::make_unique<state::ProviderContainer>();
        s.container->overrideWith(backendClientProvider, [c = s.client.get()](state::Ref&) { return c; });
        s.container->overrideWith(
            currentUserIdProvider, [userId](state::Ref&) { return std::optional<QString>(userId); });
        s.window = std::make_unique<QWidget>();
        ThemeHost::install(s.window.get());
        state::attachContainer(s.window.get(), s.container.get());
        new QVBoxLayout(s.window.get());
        s.window->resize(1200, 800);
        s.window->show();
    }

    // The labels of one grid day's marks, in the view's order.
    static QStringList labelsOf(const CalendarMonthView* view, QDate day)
    {
        QStringList out;
        for (const CalendarDayMark& m : view->marksOf(day))
            out.append(m.label);
        return out;
    }

    // The demo month in every mode, wide and narrow, light and dark, and the stand-up's page.
    static void screenshots(Signed& s, const QString& dir, CalendarMonthView* month)
    {
        // The month view is hidden while the page fills the window and shown again at the end.
        // Each theme, size and mode gets a 300 ms settle before the grab. Files are named
        // calendar_mode_wide|narrow_shade.png.
        month->hide();
        auto* page = new CalendarPage(*s.container);
        s.window->layout()->addWidget(page);
        const std::pair<CalendarViewMode, const char*> modes[]
            = {{CalendarViewMode::Month, "month"}, {CalendarViewMode::Week, "week"}, {CalendarViewMode::Day, "day"}};
        for (const auto theme : {ThemeMode::Light, ThemeMode::Dark}) {
            ThemeHost::install(s.window.get(), theme);
            const QString shade = theme == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
            for (const QSize size : {QSize(1280, 800), QSize(420, 820)}) {
                // The wide layout's minimum is wider than a narrow window: narrow it first.
                if (size.width() < 900)
                    page->setWide(false);
                s.window->resize(size);
                for (const auto& [mode, name] : modes) {
                    s.container->notifier(calendarViewModeProvider)->set(mode);
                    QTest::qWait(300);
                    const QString file = QStringLiteral("/calendar_%1_%2_%3.png")
                                             .arg(QLatin1String(name), size.width() > 900 ? "wide" : "narrow", shade);
                    QVERIFY(s.window->grab().save(dir + file));
                }
            }
        }
        delete page;
        QString standUp;
        // The stand-up is found by title in the loaded events. The last match wins, and the id
        // stays empty if none matches.
        for (const CalendarEvent& e : s.container->read(eventsByIdProvider))
            if (e.title == QStringLiteral("Họp giao ban nhanh"))
                standUp = e.id;
        auto* detail = new EventDetailPage(*s.container, standUp, {});
        s.window->layout()->addWidget(detail);
        s.window->resize(900, 800);
        for (const auto theme : {ThemeMode::Light, ThemeMode::Dark}) {
            ThemeHost::install(s.window.get(), theme);
            QTest::qWait(400);
            const QString shade = theme == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
            QVERIFY(s.window->grab().save(dir + QStringLiteral("/calendar_detail_%1.png").arg(shade)));
        }
        delete detail;
        // The light theme and the month view are restored for the checks that follow.
        ThemeHost::install(s.window.get(), ThemeMode::Light);
        month->show();
    }

private Q_SLOTS:
    void initTestCase()
    {
        ModalRoute::setAnimationsEnabled(false);
        // The environment comes from the backend fixture. Every test stops here if that fixture
        // started no backend.
        env_ = backend::test::Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<backend::test::Http>(env_);
    }

    void demoMonthShowsEventsAndDuty()
    {
        const auto admin = backend::test::signInDemoAdmin(*http_);
        QVERIFY(admin);
        Signed s;
        signInto(s, admin->email, QStringLiteral("QuanTri@2026"), admin->userId);
        auto* view = new CalendarMonthView(*s.container, true);
        s.window->layout()->addWidget(view);
        const QDate today = QDate::currentDate();
        // The daily stand-up runs from two weeks ago to three weeks ahead.
        QTRY_VERIFY_WITH_TIMEOUT(
            labelsOf(view, today).join(u'|').contains(QStringLiteral("Họp giao ban nhanh")), 10000);
        // The administrator sees every duty day of the six weeks (report access), in each status.
        const QDate start = gridStartOfMonth(today);
        QSet<QRgb> colours;
        // Counts the 42 grid days whose first mark is a duty chip. It refills colours with those
        // chips' colours each time it runs.
        auto dutyDays = [&] {
            int n = 0;
            colours.clear();
            for (int i = 0; i < 42; ++i) {
                const auto& marks = view->marksOf(start.addDays(i));
                if (!marks.isEmpty() && marks[0].label.startsWith(QStringLiteral("📋 Trực nhật: "))) {
                    ++n;
                    colours.insert(marks[0].color.rgba());
                }
            }
            return n;
        };
        // The roster began three weeks before this Monday, so at least four weeks of it are shown.
        QTRY_VERIFY_WITH_TIMEOUT(dutyDays() >= 20, 10000);
        // Duty marks reach the grid's last Saturday (the administrator's own day), however far
        // past the month it lies; event marks stop seven days after it.
        QVERIFY(!view->marksOf(start.addDays(40)).isEmpty());
        // Day 40 from the grid's Monday is the grid's last Saturday. It must still carry a duty
        // chip, first among its marks.
        QVERIFY(view->marksOf(start.addDays(40))[0].label.startsWith(QStringLiteral("📋 Trực nhật: ")));
        // Confirmed, missed and unconfirmed days once a week of logged days lies in the grid.
        if (start <= today.addDays(-9))
            QTRY_COMPARE_WITH_TIMEOUT((dutyDays(), colours.size()), 3, 10000);
        else
            QVERIFY(colours.contains(QColor::fromRgba(kCalendarAmber).rgba()));
        if (const QByteArray dir = qgetenv("TEAMLUME_SCREENSHOTS"); !dir.isEmpty())
            screenshots(s, QString::fromLocal8Bit(dir), view);
    }

    // A new member creates a weekly series starting tomorrow 10:00–11:00 through
    // calendarActionsProvider. The member skips tomorrow's occurrence in the sheet, then checks
    // the grid and the detail page.
    void skipInTheSheetLeavesTheGrid()
    {
        const auto admin = backend::test::signInDemoAdmin(*http_);
        QVERIFY(admin);
        const QString password = QStringLiteral("MatKhau-Lich@3");
        const backend::test::Session me
            = backend::test::createTestUser(*http_, *admin, QStringLiteral("lichbo"), password);
        QVERIFY(!me.userId.isEmpty());
        Signed s;
        signInto(s, me.email, password, me.userId);
        state::ProviderContainer& c = *s.container;

        const QString title = backend::test::uniqueName(QStringLiteral("Họp tuần "));
        const QDate first = QDate::currentDate().addDays(1);
        EventFields fields;
        fields.title = title;
        fields.start = QDateTime(first, QTime(10, 0));
        fields.end = QDateTime(first, QTime(11, 0));
        fields.recur.repeatFreq = RecurFreq::Weekly;
        const CreateEventResult created = tl::test::wait(c.read(calendarActionsProvider)->createEvent(fields));
        QCOMPARE(created.code, QStringLiteral("ok"));
        QVERIFY(created.id);

        // Selecting tomorrow moves the visible month to it, even when tomorrow lies in the next
        // month.
        c.notifier(calendarSelectedDayProvider)->select(first);
        auto* view = new CalendarMonthView(c, true);
        s.window->layout()->addWidget(view);
        // A chip's label is the start time, two spaces, then the title.
        QTRY_VERIFY_WITH_TIMEOUT(labelsOf(view, first).contains(QStringLiteral("10:00  ") + title), 10000);

        auto* page = new EventDetailPage(c, *created.id, {});
        s.window->layout()->addWidget(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->manageButton(), 10000);
        QTest::mouseClick(page->manageButton(), Qt::LeftButton);
        ManageOccurrencesBody* body = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((body = s.window->findChild<ManageOccurrencesBody*>()), 10000);
        QTest::mouseClick(body->tiles()[0], Qt::LeftButton); // the first upcoming: tomorrow
        if (const QByteArray dir = qgetenv("TEAMLUME_SCREENSHOTS"); !dir.isEmpty())
            for (const auto theme : {ThemeMode::Dark, ThemeMode::Light}) {
                ThemeHost::install(s.window.get(), theme);
                QTest::qWait(200);
                QVERIFY(s.window->grab().save(QString::fromLocal8Bit(dir)
                    + QStringLiteral("/calendar_occurrences_sheet_%1.png")
                          .arg(theme == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark"))));
            }
        QTest::mouseClick(body->saveButton(), Qt::LeftButton);
        QPushButton* update = nullptr;
        QTRY_VERIFY(!s.window->findChild<ManageOccurrencesBody*>());
        // Polls until the topmost route carries the "Cập nhật" button, which may take a moment
        // after the sheet closes.
        QTRY_VERIFY([&] {
            if (ModalRoute* confirm = ModalRoute::topmost(page))
                for (auto* b : confirm->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Cập nhật"))
                        update = b;
            return update != nullptr;
        }());
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(AppToastBanner::current(page), 10000);
        QCOMPARE(AppToastBanner::current(page)->type(), AppToastType::Success);

        // The facade's refresh reaches the grid: that day loses the series, the next week keeps it.
        QTRY_VERIFY_WITH_TIMEOUT(!labelsOf(view, first).contains(QStringLiteral("10:00  ") + title), 10000);
        const QDate next = first.addDays(7);
        // The following week is checked only when it still falls inside the visible month's range.
        if (next <= monthRange(c.read(calendarMonthProvider)).end.date())
            QVERIFY(labelsOf(view, next).contains(QStringLiteral("10:00  ") + title));
        QTRY_COMPARE_WITH_TIMEOUT(
            page->skippedLabels(), QStringList {first.toString(QStringLiteral("dd/MM/yyyy"))}, 10000);
    }
};

int main(int argc, char** argv)
{
    // A QApplication is needed because the tests create widgets.
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // With --e2e, only the backend tests run. The flag is removed first so QtTest does not see it.
    if (args.removeAll(QStringLiteral("--e2e"))) {
        CalendarViewsBackendTest t;
        return QTest::qExec(&t, args);
    }
    // Otherwise the three widget-free and offscreen classes run in turn, and their results are
    // ORed. Any failure gives a nonzero exit, and each class is destroyed before the next one
    // starts.
    int status = 0;
    {
        CalendarRulesTest t;
        status |= QTest::qExec(&t, args);
    }
    {
        CalendarScreensTest t;
        status |= QTest::qExec(&t, args);
    }
    {
        EventDetailScreensTest t;
        status |= QTest::qExec(&t, args);
    }
    return status;
}

#include "test_calendar_views.moc"
