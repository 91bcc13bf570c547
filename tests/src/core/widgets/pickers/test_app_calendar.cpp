/*
 * Drives a shown AppCalendar window through real mouse clicks and key presses, and checks what it
 * displays and which signal it emits. Each test builds its options with designated initialisers
 * and opens the picker through open(). It then acts through the day grid, the labelled buttons and
 * the time box, and reads back the month title, summary, time text, chip state or selection. A
 * QSignalSpy is attached just before the button labelled "Xong" or a chip is pressed, so only that
 * press is counted. Tests that switch zones set TZ and call tzset() before opening, and put the
 * old TZ back afterwards.
 */
#include "src/core/widgets/pickers/app_calendar.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <memory>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {
// Parses an ISO yyyy-MM-dd literal; a malformed literal gives an invalid QDate instead of failing
// here.
QDate d(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Sizes the picker to a fixed width and 40 pixels more height than its hint, shows it and waits
// until it is the active window, because the clicks and focus changes the tests rely on go to the
// active window. A timeout only warns, so the test still runs and fails on its own checks.
std::unique_ptr<AppCalendar> open(AppCalendarOptions options)
{
    auto cal = std::make_unique<AppCalendar>(std::move(options));
    cal->resize(380, cal->sizeHint().height() + 40);
    cal->show();
    cal->activateWindow();
    if (!QTest::qWaitForWindowActive(cal.get()))
        qWarning("picker window not active");
    return cal;
}

void clickDay(AppCalendar& cal, QDate day)
{
    // An empty rectangle means the day has no cell in the displayed grid; the check message is the
    // ISO day, so the failure names it.
    const QRect r = cal.dayRect(day);
    QVERIFY2(!r.isEmpty(), qPrintable(day.toString(Qt::ISODate)));
    // Clicks the cell's centre on the grid widget, because dayRect gives coordinates in that
    // widget.
    QTest::mouseClick(cal.dayGrid(), Qt::LeftButton, {}, r.center());
}

void clickButton(AppCalendar& cal, const QString& text)
{
    // Looks the button up by its visible label; a missing or hidden button fails the check and no
    // click is sent.
    QPushButton* b = cal.button(text);
    QVERIFY2(b && b->isVisible(), qPrintable(text));
    QTest::mouseClick(b, Qt::LeftButton);
}

// Replaces the box's text as one edit (a paste), or key by key.
void typeTime(AppCalendar& cal, const QString& text, bool byKeys = false)
{
    // The click gives the box focus, so a later tap outside it or a Return key acts on an edit
    // that really had focus.
    QLineEdit* box = cal.timeBox();
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    // Key by key, Backspace removes the selected text and each typed character is its own edit, so
    // every partial text such as "7:6" is seen along the way.
    if (byKeys) {
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    } else {
        // insert replaces the selection in one step, so only the finished text is seen.
        box->insert(text);
    }
}
} // namespace

// Each private slot is one test case run by QTest; a slot ending in _data supplies the rows that
// the slot of the same name fetches.
class TestAppCalendar : public QObject {
    Q_OBJECT

private slots:
    // With withTime and no initial value, the picker starts on today at defaultHour. Without
    // showClear there is no "Xoá" button, and "Xong" emits one dateSubmitted with that local day
    // at 18:00.
    void singleWithTimeDefaultsToTodayAtDefaultHour()
    {
        auto cal = open({.withTime = true, .defaultHour = 18});
        const QDate today = QDate::currentDate();
        QCOMPARE(cal->timeText(), u"18:00"_s);
        QCOMPARE(cal->selection().start, today);
        QCOMPARE(cal->summaryText(), pickers::weekdayLabel(today) + u", "_s + pickers::fmtDate(today));
        QVERIFY(!cal->button(u"Xoá"_s));
        QSignalSpy spy(cal.get(), &AppCalendar::dateSubmitted);
        clickButton(*cal, u"Xong"_s);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toDateTime(), QDateTime(today, QTime(18, 0)));
    }

    // Without withTime there is no time box, and the submitted value drops the initial 14:35 to
    // midnight of the same day.
    void withoutTimeReturnsMidnight()
    {
        auto cal = open({.initial = QDateTime(d("2025-03-12"), QTime(14, 35))});
        QVERIFY(!cal->timeBox());
        QCOMPARE(cal->monthTitleText(), u"Tháng 3 năm 2025"_s);
        QSignalSpy spy(cal.get(), &AppCalendar::dateSubmitted);
        clickButton(*cal, u"Xong"_s);
        QCOMPARE(spy.at(0).at(0).toDateTime(), QDateTime(d("2025-03-12"), QTime(0, 0)));
    }

    // In single mode, a tap on a next-month cell moves the display to June. The summary "T3,
    // 03/06/2025" carries that day's weekday label, and the earlier 09:00 survives the tap.
    void tapInNextMonthMovesSingleDisplay()
    {
        auto cal = open({.initial = QDateTime(d("2025-05-20"), QTime(9, 0)), .withTime = true});
        clickDay(*cal, d("2025-06-03"));
        QCOMPARE(cal->monthTitleText(), u"Tháng 6 năm 2025"_s);
        QCOMPARE(cal->summaryText(), u"T3, 03/06/2025"_s);
        QCOMPARE(cal->timeText(), u"09:00"_s);
        QSignalSpy spy(cal.get(), &AppCalendar::dateSubmitted);
        clickButton(*cal, u"Xong"_s);
        QCOMPARE(spy.at(0).at(0).toDateTime(), QDateTime(d("2025-06-03"), QTime(9, 0)));
    }

    void monthChevrons()
    {
        // From 31 January, one step back gives December 2024 and two steps forward give February
        // 2025, crossing the year both ways.
        auto cal = open({.initial = QDateTime(d("2025-01-31"), QTime(8, 0))});
        QTest::mouseClick(cal->findChild<QPushButton*>(u"pickerPrevMonth"_s), Qt::LeftButton);
        QCOMPARE(cal->monthTitleText(), u"Tháng 12 năm 2024"_s);
        QTest::mouseClick(cal->findChild<QPushButton*>(u"pickerNextMonth"_s), Qt::LeftButton);
        QTest::mouseClick(cal->findChild<QPushButton*>(u"pickerNextMonth"_s), Qt::LeftButton);
        QCOMPARE(cal->monthTitleText(), u"Tháng 2 năm 2025"_s);
        QCOMPARE(cal->selection().start, d("2025-01-31")); // browsing never moves the choice
        QVERIFY(cal->dayRect(d("2025-01-31")).isValid()); // shown in the first row of February
    }

    // Traces the range tap rules. A tap on a finished range starts a new one-day selection. A tap
    // before the open start makes the tapped day the start and the old start the end (03/05 to
    // 12/05). A further tap starts over, and the display stays on May. A one-day selection is
    // submitted as that day to that day, with no preset id.
    void rangeTapsAndBand()
    {
        auto cal = open({.mode = CalendarMode::range, .initialRange = DayRange {d("2025-05-05"), d("2025-05-09")}});
        QCOMPARE(cal->summaryText(), u"05/05/2025 – 09/05/2025"_s);
        clickDay(*cal, d("2025-05-12"));
        QCOMPARE(cal->summaryText(), u"12/05/2025"_s);
        QVERIFY(!cal->selection().hasBand());
        clickDay(*cal, d("2025-05-03"));
        QCOMPARE(cal->summaryText(), u"03/05/2025 – 12/05/2025"_s);
        QVERIFY(cal->selection().inBand(d("2025-05-07")));
        clickDay(*cal, d("2025-06-01")); // a day of the next month: the display stays
        QCOMPARE(cal->monthTitleText(), u"Tháng 5 năm 2025"_s);
        QCOMPARE(cal->summaryText(), u"01/06/2025"_s);
        QSignalSpy spy(cal.get(), &AppCalendar::rangeSubmitted);
        clickButton(*cal, u"Xong"_s);
        const auto result = spy.at(0).at(0).value<CalendarRangeResult>();
        QCOMPARE(result, (CalendarRangeResult {std::nullopt, DayRange {d("2025-06-01"), d("2025-06-01")}}));
    }

    void rangeSameDayTwice()
    {
        auto cal = open({.mode = CalendarMode::range});
        // Three days ahead can lie past the grid of the current month, so the display moves one
        // month on when that day has no cell.
        const QDate day = QDate::currentDate().addDays(3);
        if (cal->dayRect(day).isEmpty())
            cal->changeMonth(1);
        clickDay(*cal, day);
        // The second tap on the same day closes the range on itself: the summary is the bare date,
        // no band is drawn, and the submitted range is that day to that day.
        clickDay(*cal, day);
        QCOMPARE(cal->summaryText(), pickers::fmtDate(day));
        QVERIFY(!cal->selection().hasBand());
        QCOMPARE(cal->submittedRange().range, (DayRange {day, day}));
    }

    void presets()
    {
        // Two presets, one with no range and one fixed to 14 May 2025, are checked in three
        // separately opened pickers.
        const QList<CalendarPreset> presets {
            {u"all"_s, u"Tất cả"_s, std::nullopt},
            {u"today"_s, u"Hôm nay"_s, DayRange {d("2025-05-14"), d("2025-05-14")}},
        };
        {
            auto cal = open({.mode = CalendarMode::range, .presets = presets});
            QCOMPARE(cal->chipLabels(), (QStringList {u"Tất cả"_s, u"Hôm nay"_s}));
            QSignalSpy spy(cal.get(), &AppCalendar::rangeSubmitted);
            // Pressing a preset chip submits at once, here the preset id with no range.
            clickButton(*cal, u"Tất cả"_s);
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0).at(0).value<CalendarRangeResult>(), (CalendarRangeResult {u"all"_s, std::nullopt}));
        }
        {
            // Opening on a preset and pressing "Xong" at once keeps the preset, also after
            // browsing months.
            auto cal = open({.mode = CalendarMode::range,
                .initialRange = DayRange {d("2025-05-01"), d("2025-05-31")},
                .initialPresetId = u"today"_s,
                .firstDate = d("2025-06-01"),
                .presets = presets});
            // The chip named by initialPresetId starts selected, even though firstDate lies after
            // the initial range.
            QCOMPARE(cal->chipSelection(), (QList<bool> {false, true}));
            // Browsing two months on leaves the selection and the preset untouched, so "Xong"
            // returns the preset id together with the initial May range.
            cal->changeMonth(2);
            QSignalSpy spy(cal.get(), &AppCalendar::rangeSubmitted);
            clickButton(*cal, u"Xong"_s);
            QCOMPARE(spy.at(0).at(0).value<CalendarRangeResult>(),
                (CalendarRangeResult {u"today"_s, DayRange {d("2025-05-01"), d("2025-05-31")}}));
        }
        {
            // A tap clears the preset; a preset chip closes with its own range.
            auto cal = open({.mode = CalendarMode::range, .initialPresetId = u"all"_s, .presets = presets});
            // selection().month is the first of the shown month, so adding 10 gives a day inside
            // the grid; that tap clears every chip.
            clickDay(*cal, cal->selection().month.addDays(10));
            QCOMPARE(cal->chipSelection(), (QList<bool> {false, false}));
            QSignalSpy spy(cal.get(), &AppCalendar::rangeSubmitted);
            clickButton(*cal, u"Hôm nay"_s);
            QCOMPARE(spy.at(0).at(0).value<CalendarRangeResult>(),
                (CalendarRangeResult {u"today"_s, DayRange {d("2025-05-14"), d("2025-05-14")}}));
            // After the chip submits its own range, the display shows May 2025, the month of that
            // range.
            QCOMPARE(cal->monthTitleText(), u"Tháng 5 năm 2025"_s);
        }
    }

    void blockedDaysAndQuickChoices()
    {
        // A firstDate of tomorrow blocks today, so "Hôm nay" is not offered while "Ngày mai" is. A
        // tap on the blocked day changes nothing: the start stays on today and no chip is
        // selected. The "Ngày mai" chip then moves the start to tomorrow and, being the first chip
        // here, shows as selected.
        const QDate today = QDate::currentDate();
        auto cal = open({.firstDate = today.addDays(1), .lastDate = today.addDays(40)});
        QVERIFY(!cal->chipLabels().contains(u"Hôm nay"_s));
        QVERIFY(cal->chipLabels().contains(u"Ngày mai"_s));
        QVERIFY(cal->isDayBlocked(today));
        clickDay(*cal, today); // muted and dead
        QCOMPARE(cal->selection().start, today);
        QCOMPARE(cal->chipSelection(), QList<bool>(cal->chipLabels().size(), false));
        clickButton(*cal, u"Ngày mai"_s);
        QCOMPARE(cal->selection().start, today.addDays(1));
        QCOMPARE(cal->chipSelection().first(), true);
    }

    // Each row gives the typed text, the time expected right after typing, whether it is typed key
    // by key, and the text shown once the box loses focus. A rejected text leaves the picker's
    // initial 18:00.
    void typedTimes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("byKeys");
        QTest::addColumn<QString>("shown"); // after leaving the box
        QTest::newRow("blanks, typed") << u"7 : 5"_s << QTime(7, 5) << true << u"07:05"_s;
        QTest::newRow("hour 24") << u"24:00"_s << QTime(18, 0) << false << u"18:00"_s;
        // Typed key by key, none of "2", "24", "24:", "24:0" or "24:00" is accepted, so no partial
        // text changes the time.
        QTest::newRow("hour 24, typed") << u"24:00"_s << QTime(18, 0) << true << u"18:00"_s;
        QTest::newRow("minute 60") << u"7:60"_s << QTime(18, 0) << false << u"18:00"_s;
        // Every change applies: typed key by key, "7:6" on the way already set 07:06.
        QTest::newRow("minute 60, typed") << u"7:60"_s << QTime(7, 6) << true << u"07:06"_s;
        QTest::newRow("dot") << u"7.30"_s << QTime(18, 0) << false << u"18:00"_s;
        // Key by key, no partial text from "1" to "123:4" is accepted, so 18:00 stays.
        QTest::newRow("three digits, typed") << u"123:4"_s << QTime(18, 0) << true << u"18:00"_s;
        QTest::newRow("intermediate") << u"12:3"_s << QTime(12, 3) << false << u"12:03"_s;
        QTest::newRow("plain, typed") << u"7:30"_s << QTime(7, 30) << true << u"07:30"_s;
    }
    void typedTimes()
    {
        QFETCH(QString, typed);
        QFETCH(QTime, time);
        QFETCH(bool, byKeys);
        QFETCH(QString, shown);
        // The picker opens on 12 March 2025 at 18:00; that is the time every rejected row expects.
        auto cal = open({.initial = QDateTime(d("2025-03-12"), QTime(18, 0)), .withTime = true});
        typeTime(*cal, typed, byKeys);
        QCOMPARE(cal->time(), time);
        // A tap outside the box applies and normalises it.
        QTest::mouseClick(cal.get(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!cal->timeBox()->hasFocus());
        // The shown text is rebuilt from the applied time with a two-digit hour and minute, so "7
        // : 5" reads 07:05 and a rejected text reads the old 18:00.
        QCOMPARE(cal->timeText(), shown);
        QSignalSpy spy(cal.get(), &AppCalendar::dateSubmitted);
        clickButton(*cal, u"Xong"_s);
        // The submitted value pairs the applied time with the unchanged day.
        QCOMPARE(spy.at(0).at(0).toDateTime(), QDateTime(d("2025-03-12"), time));
    }

    // Return or Enter in the time box normalises the text but emits no dateSubmitted. Unparsable
    // text such as "abc" reverts to the last applied 09:05.
    void enterNormalisesWithoutClosing()
    {
        auto cal = open({.initial = QDateTime(d("2025-03-12"), QTime(18, 0)), .withTime = true});
        QSignalSpy spy(cal.get(), &AppCalendar::dateSubmitted);
        typeTime(*cal, u"9:5"_s);
        QTest::keyClick(cal->timeBox(), Qt::Key_Return);
        QCOMPARE(cal->timeText(), u"09:05"_s);
        QCOMPARE(spy.size(), 0);
        typeTime(*cal, u"abc"_s);
        QTest::keyClick(cal->timeBox(), Qt::Key_Enter);
        QCOMPARE(cal->timeText(), u"09:05"_s);
        clickButton(*cal, u"Ngày mai"_s); // a quick choice keeps the time
        QCOMPARE(cal->time(), QTime(9, 5));
    }

    // Where the clock skips midnight (Sao Paulo, 4 November 2018), the picked day is still that
    // day, and the days around it are each shown once.
    void daylightSavingDay()
    {
        // Setting TZ and calling tzset() makes local time follow that zone; the previous value, or
        // its absence, is kept so it can be restored.
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", "America/Sao_Paulo");
        tzset();
        {
            auto cal = open({.initial = QDateTime(d("2018-11-03"), QTime(18, 0)), .withTime = true});
            QList<QRect> cells;
            // 29 October to 9 December 2018 is the six-week, Monday-first grid of November 2018.
            // Each day must have a valid cell that no other day shares, so no day is doubled or
            // lost around 4 November.
            for (QDate day = d("2018-10-29"); day <= d("2018-12-09"); day = day.addDays(1)) {
                const QRect r = cal->dayRect(day);
                QVERIFY(r.isValid());
                QVERIFY(!cells.contains(r));
                cells << r;
            }
            clickDay(*cal, d("2018-11-04"));
            QSignalSpy spy(cal.get(), &AppCalendar::dateSubmitted);
            clickButton(*cal, u"Xong"_s);
            // The picked day at 18:00 comes back as 4 November, not shifted by the missing
            // midnight.
            QCOMPARE(spy.at(0).at(0).toDateTime(), QDateTime(d("2018-11-04"), QTime(18, 0)));
        }
        {
            // Without a time the result is that day's midnight, which this zone skips, so only the
            // date is compared.
            auto cal = open({.initial = QDateTime(d("2018-11-03"), QTime(18, 0))});
            clickDay(*cal, d("2018-11-04"));
            QSignalSpy spy(cal.get(), &AppCalendar::dateSubmitted);
            clickButton(*cal, u"Xong"_s);
            QCOMPARE(spy.at(0).at(0).toDateTime().date(), d("2018-11-04"));
        }
        // Restores TZ as it was, unsetting it when it was absent, and calls tzset() again so later
        // tests see the original zone.
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    }

    // A value that comes with a zone (UTC from the backend) is shown as the local day and time of
    // that instant, and "Xong" without a change gives the same instant back.
    void initialWithZoneShownLocally_data()
    {
        // Each row pairs an initial value in some time spec with the summary and time text
        // expected at UTC+7. 20:30 UTC is 03:30 on Thursday 13 March locally; +07:00 matches the
        // local offset, so nothing moves; and a local value shows as is.
        QTest::addColumn<QDateTime>("initial");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("time");
        QTest::newRow("UTC evening is the next local morning")
            << QDateTime(d("2025-03-12"), QTime(20, 30), Qt::UTC) << u"T5, 13/03/2025"_s << u"03:30"_s;
        QTest::newRow("offset +07:00") << QDateTime(d("2025-03-12"), QTime(9, 15), Qt::OffsetFromUTC, 7 * 3600)
                                       << u"T4, 12/03/2025"_s << u"09:15"_s;
        QTest::newRow("local") << QDateTime(d("2025-03-12"), QTime(23, 45)) << u"T4, 12/03/2025"_s << u"23:45"_s;
    }
    void initialWithZoneShownLocally()
    {
        QFETCH(QDateTime, initial);
        QFETCH(QString, summary);
        QFETCH(QString, time);
        const QByteArray oldTz = qgetenv("TZ");
        // Asia/Ho_Chi_Minh is at UTC+7, which the expected rows assume.
        qputenv("TZ", "Asia/Ho_Chi_Minh");
        tzset();
        {
            auto cal = open({.initial = initial, .withTime = true});
            QCOMPARE(cal->summaryText(), summary);
            QCOMPARE(cal->timeText(), time);
            QSignalSpy spy(cal.get(), &AppCalendar::dateSubmitted);
            clickButton(*cal, u"Xong"_s);
            // QDateTime equality compares instants, so the UTC and offset inputs equal the
            // returned value; the spec check confirms that value is in local time.
            QCOMPARE(spy.at(0).at(0).toDateTime(), initial);
            QCOMPARE(spy.at(0).at(0).toDateTime().timeSpec(), Qt::LocalTime);
        }
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    }

    void clearAndCancel()
    {
        // With showClear the "Xoá" button exists. It and "Huỷ" each emit their own signal once,
        // and neither submits a date.
        auto cal = open({.initial = QDateTime(d("2025-03-12"), QTime(18, 0)), .withTime = true, .showClear = true});
        QSignalSpy cleared(cal.get(), &AppCalendar::clearPressed);
        QSignalSpy cancelled(cal.get(), &AppCalendar::cancelPressed);
        QSignalSpy submitted(cal.get(), &AppCalendar::dateSubmitted);
        clickButton(*cal, u"Xoá"_s);
        clickButton(*cal, u"Huỷ"_s);
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(submitted.size(), 0);
    }
};

// Creates a full GUI application, which the widget tests need, and runs every slot.
QTEST_MAIN(TestAppCalendar)
#include "test_app_calendar.moc"
