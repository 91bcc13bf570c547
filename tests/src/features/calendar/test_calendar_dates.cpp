// The calendar's date functions: week days, month grid starts and headlines.
#include <QTest>

#include "src/features/calendar/calendar_dates.h"

using namespace tl;

// Each `*_data` slot fills a table of named rows. QtTest then runs the slot of the same name once
// per row, and that slot reads the columns back with QFETCH.
class TestCalendarDates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows cross a year end, cross a month end, stay inside one month, start on a Sunday, and
    // fall in the two weeks the row names tie to clock changes. The headline shortens with the
    // overlap: it shows both full dates when the years differ, day/month for the first day when
    // only the month differs, and the day alone when both days share a month.
    void weekRunsMondayToSunday_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("monday");
        QTest::addColumn<QString>("headline");
        // 1 January 2025 is a Wednesday, so its week starts two days earlier, on Monday 30
        // December 2024, and the headline carries both years.
        QTest::newRow("across the year") << QDate(2025, 1, 1) << QDate(2024, 12, 30) << "30/12/2024 – 05/01/2025";
        QTest::newRow("across a month") << QDate(2025, 5, 4) << QDate(2025, 4, 28) << "28/04 – 04/05/2025";
        QTest::newRow("within a month") << QDate(2025, 3, 10) << QDate(2025, 3, 10) << "10 – 16/03/2025";
        // A Sunday belongs to the week that began six days before it, not to the week that starts
        // the next day.
        QTest::newRow("a Sunday ends its week") << QDate(2025, 3, 16) << QDate(2025, 3, 10) << "10 – 16/03/2025";
        QTest::newRow("clocks go forward") << QDate(2025, 3, 30) << QDate(2025, 3, 24) << "24 – 30/03/2025";
        QTest::newRow("clocks go back") << QDate(2025, 10, 26) << QDate(2025, 10, 20) << "20 – 26/10/2025";
    }
    void weekRunsMondayToSunday()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, monday);
        QFETCH(QString, headline);
        const QList<QDate> days = weekDaysOf(date);
        QCOMPARE(days.size(), 7);
        // Each day must equal monday + i, so the list is seven consecutive dates in order, Monday
        // first.
        for (int i = 0; i < 7; ++i)
            QCOMPARE(days[i], monday.addDays(i));
        QCOMPARE(weekHeadline(days), headline);
    }

    // gridStartOfMonth depends only on the month of the given date: it gives the Monday on or
    // before the 1st. For example, 1 June 2025 is a Sunday, so the June grid starts on 26 May.
    void gridStartsOnMonday_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("start");
        // 1 September 2025 is itself a Monday, so the grid starts on the 1st with no days from
        // August.
        QTest::newRow("1st is a Monday") << QDate(2025, 9, 17) << QDate(2025, 9, 1);
        QTest::newRow("1st is a Sunday") << QDate(2025, 6, 30) << QDate(2025, 5, 26);
        QTest::newRow("1st is a Wednesday") << QDate(2025, 1, 31) << QDate(2024, 12, 30);
        QTest::newRow("March with the clock change") << QDate(2026, 3, 29) << QDate(2026, 2, 23);
    }
    void gridStartsOnMonday()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, start);
        QCOMPARE(gridStartOfMonth(date), start);
    }

    // The headline is a weekday name, a comma, then dd/MM/yyyy. Sunday takes its own form rather
    // than a numbered weekday.
    void dayHeadlines_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("headline");
        QTest::newRow("Monday") << QDate(2025, 6, 2) << "Thứ Hai, 02/06/2025";
        QTest::newRow("Saturday") << QDate(2025, 6, 7) << "Thứ Bảy, 07/06/2025";
        QTest::newRow("Sunday") << QDate(2025, 6, 8) << "Chủ nhật, 08/06/2025";
    }
    void dayHeadlines()
    {
        QFETCH(QDate, date);
        QFETCH(QString, headline);
        QCOMPARE(dayHeadline(date), headline);
    }
};

QTEST_GUILESS_MAIN(TestCalendarDates)
#include "test_calendar_dates.moc"
