/*
 * Unit-tests the pure helpers behind the pickers without opening any window. It covers text
 * formats, the Monday-first month grid, month stepping, typed-time parsing, quick choices,
 * CalendarSelection's tap rules, DateSpinnerModel's clamping, year lists and lower bound, and the
 * sizing rules for drawn cells. Most checks are data-driven: each _data slot declares columns and
 * rows that the matching slot reads with QFETCH. Tests that depend on local time set TZ and call
 * tzset() first, and restore the previous TZ at the end.
 */
#include "src/core/widgets/pickers/calendar_math.h"

#include <QTest>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <limits>

using namespace tl;
using namespace tl::pickers;
using namespace Qt::StringLiterals;

namespace {
QDate d(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}
} // namespace

class TestCalendarMath : public QObject {
    Q_OBJECT

private slots:
    void formats()
    {
        // Dates are day/month/year with a two-digit day and month; year 987 shows as "987", not
        // padded. Weekday labels run Monday first: 3 March 2025 is a Monday and 9 March a Sunday.
        QCOMPARE(fmtDate(d("2025-03-03")), u"03/03/2025"_s);
        QCOMPARE(fmtDate(QDate(987, 1, 9)), u"09/01/987"_s);
        QCOMPARE(fmtTime(QTime(9, 5)), u"09:05"_s);
        QCOMPARE(monthTitle(2025, 3), u"Tháng 3 năm 2025"_s);
        QCOMPARE(weekdayLabels(), (QStringList {u"T2"_s, u"T3"_s, u"T4"_s, u"T5"_s, u"T6"_s, u"T7"_s, u"CN"_s}));
        QCOMPARE(weekdayLabel(d("2025-03-03")), u"T2"_s);
        QCOMPARE(weekdayLabel(d("2025-03-09")), u"CN"_s);
    }

    void gridStartsOnMonday_data()
    {
        // Each row gives any day of a month and the expected first and last grid day; every span
        // is 42 days. For June 2025, whose 1st is a Sunday, the grid runs from 26 May to 6 July.
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::newRow("1st is a Monday") << d("2027-02-17") << d("2027-02-01") << d("2027-03-14");
        QTest::newRow("1st is a Sunday") << d("2025-06-30") << d("2025-05-26") << d("2025-07-06");
        QTest::newRow("1st is a Wednesday, across years") << d("2025-01-31") << d("2024-12-30") << d("2025-02-09");
        QTest::newRow("leap February") << d("2024-02-29") << d("2024-01-29") << d("2024-03-10");
    }
    void gridStartsOnMonday()
    {
        QFETCH(QDate, month);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        const auto days = monthGridDays(month);
        QCOMPARE(days.front(), first);
        QCOMPARE(days.back(), last);
        QCOMPARE(days.front().dayOfWeek(), 1);
        // Consecutive entries must be exactly one day apart across all kGridDays entries.
        for (int i = 1; i < kGridDays; ++i)
            QCOMPARE(days[i - 1].daysTo(days[i]), 1);
    }

    void monthStepping_data()
    {
        // The result is always the first of the target month. So 31 January plus one is 1 February
        // with no overflow, and minus 13 from March 2025 lands on February 2024.
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QDate>("to");
        QTest::newRow("next") << d("2025-01-31") << 1 << d("2025-02-01");
        QTest::newRow("previous across the year") << d("2025-01-15") << -1 << d("2024-12-01");
        QTest::newRow("next across the year") << d("2024-12-31") << 1 << d("2025-01-01");
        QTest::newRow("thirteen back") << d("2025-03-10") << -13 << d("2024-02-01");
    }
    void monthStepping()
    {
        QFETCH(QDate, from);
        QFETCH(int, delta);
        QFETCH(QDate, to);
        QCOMPARE(shiftMonth(from, delta), to);
    }

    void typedTime_data()
    {
        QTest::addColumn<QString>("text");
        // An invalid expected time marks text that must be rejected. The rows accept one or two
        // ASCII digits on each side of a colon, blanks around them, hours 0 to 23 and minutes 0 to
        // 59. They reject out-of-range parts, other separators, a missing minute, three digits,
        // letters, non-Latin digits and a sign.
        QTest::addColumn<QTime>("time"); // invalid: ignored
        QTest::newRow("blanks around") << u"7 : 5"_s << QTime(7, 5);
        QTest::newRow("plain") << u"07:30"_s << QTime(7, 30);
        QTest::newRow("intermediate") << u"12:3"_s << QTime(12, 3);
        QTest::newRow("leading and trailing blanks") << u"  23:59 "_s << QTime(23, 59);
        QTest::newRow("midnight") << u"0:0"_s << QTime(0, 0);
        QTest::newRow("hour 24") << u"24:00"_s << QTime();
        QTest::newRow("minute 60") << u"7:60"_s << QTime();
        QTest::newRow("dot") << u"7.30"_s << QTime();
        QTest::newRow("three digits") << u"123:4"_s << QTime();
        QTest::newRow("no minutes") << u"7:"_s << QTime();
        QTest::newRow("empty") << QString() << QTime();
        QTest::newRow("letters") << u"7h30"_s << QTime();
        QTest::newRow("non-latin digits") << u"٧:٣٠"_s << QTime();
        QTest::newRow("sign") << u"-1:30"_s << QTime();
    }
    void typedTime()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        const auto parsed = parseTypedTime(text);
        // parseTypedTime returns an optional; whether it holds a value must match whether the
        // expected time is valid.
        QCOMPARE(parsed.has_value(), time.isValid());
        if (parsed)
            QCOMPARE(*parsed, time);
    }

    void quickChoicesOffered_data()
    {
        // Rows give today, optional first and last selectable dates, the labels expected in order,
        // and the weekend day (invalid when that choice is absent). The weekend is the coming
        // Saturday, today itself on a Saturday, and six days ahead on a Sunday (9 March gives 15
        // March). On Saturday 8 March with first date 9 March the weekend choice goes too, and a
        // last date of today leaves only "Hôm nay".
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("firstDate"); // invalid: none
        QTest::addColumn<QDate>("lastDate");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QDate>("weekend"); // invalid: not offered
        const QStringList all {u"Hôm nay"_s, u"Ngày mai"_s, u"Cuối tuần"_s, u"+1 tuần"_s};
        QTest::newRow("wednesday") << d("2025-03-05") << QDate() << QDate() << all << d("2025-03-08");
        QTest::newRow("saturday is its own weekend") << d("2025-03-08") << QDate() << QDate() << all << d("2025-03-08");
        QTest::newRow("sunday looks six days ahead") << d("2025-03-09") << QDate() << QDate() << all << d("2025-03-15");
        QTest::newRow("first date tomorrow")
            << d("2025-03-05") << d("2025-03-06") << QDate()
            << QStringList {u"Ngày mai"_s, u"Cuối tuần"_s, u"+1 tuần"_s} << d("2025-03-08");
        QTest::newRow("first date tomorrow on a saturday")
            << d("2025-03-08") << d("2025-03-09") << QDate() << QStringList {u"Ngày mai"_s, u"+1 tuần"_s} << QDate();
        QTest::newRow("last date today") << d("2025-03-05") << QDate() << d("2025-03-05") << QStringList {u"Hôm nay"_s}
                                         << QDate();
    }
    void quickChoicesOffered()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, firstDate);
        QFETCH(QDate, lastDate);
        QFETCH(QStringList, labels);
        QFETCH(QDate, weekend);
        // Invalid QDate columns become std::nullopt, the no-bound form quickChoices takes.
        const auto choices = quickChoices(today, firstDate.isValid() ? std::optional(firstDate) : std::nullopt,
            lastDate.isValid() ? std::optional(lastDate) : std::nullopt);
        QStringList got;
        for (const auto& c : choices) {
            got << c.label;
            if (c.label == u"Cuối tuần"_s)
                QCOMPARE(c.day, weekend);
            // In every row that offers "+1 tuần", it must fall exactly seven days after today.
            if (c.label == u"+1 tuần"_s)
                QCOMPARE(c.day, today.addDays(7));
        }
        QCOMPARE(got, labels);
    }

    void rangeTaps()
    {
        // The selection starts as a finished range with a preset id, so a band is drawn.
        CalendarSelection s {.range = true,
            .start = d("2025-05-05"),
            .end = d("2025-05-09"),
            .month = d("2025-05-01"),
            .presetId = u"week"_s};
        QVERIFY(s.hasBand());
        // A tap on a finished range starts over: the tapped day becomes the start, the end and
        // preset id are cleared, and no band is drawn.
        s.tapDay(d("2025-05-12"));
        QCOMPARE(s.start, d("2025-05-12"));
        QVERIFY(!s.end);
        QVERIFY(!s.presetId);
        QVERIFY(!s.hasBand());
        QCOMPARE(s.summary(), u"12/05/2025"_s);
        // A tap before the open start swaps the two: 3 May becomes the start and 12 May the end.
        s.tapDay(d("2025-05-03"));
        QCOMPARE(s.start, d("2025-05-03"));
        QCOMPARE(*s.end, d("2025-05-12"));
        QCOMPARE(s.summary(), u"03/05/2025 – 12/05/2025"_s);
        // A tap after a finished range starts over again. In range mode the shown month stays May
        // even though the day is in June, and the open range is submitted as that one day.
        s.tapDay(d("2025-06-20"));
        QCOMPARE(s.start, d("2025-06-20"));
        QVERIFY(!s.end);
        QCOMPARE(s.month, d("2025-05-01")); // range mode keeps the display
        QCOMPARE(s.submittedRange(), (DayRange {d("2025-06-20"), d("2025-06-20")}));
        // Tapping the open start again closes the range on itself: end equals start, there is no
        // band, and the summary is the bare date.
        s.tapDay(d("2025-06-20"));
        QCOMPARE(*s.end, d("2025-06-20"));
        QVERIFY(!s.hasBand());
        QCOMPARE(s.summary(), u"20/06/2025"_s);
    }

    void singleTapMovesMonth()
    {
        // In single mode the summary adds the weekday label, and tapping 2 April moves the
        // displayed month to 1 April. changeMonth(-2) then moves only the display, to February,
        // and leaves the picked day alone.
        CalendarSelection s {.start = d("2025-03-03"), .month = d("2025-03-01")};
        QCOMPARE(s.summary(), u"T2, 03/03/2025"_s);
        s.tapDay(d("2025-04-02"));
        QCOMPARE(s.month, d("2025-04-01"));
        s.changeMonth(-2);
        QCOMPARE(s.month, d("2025-02-01"));
        QCOMPARE(s.start, d("2025-04-02"));
    }

    void spinnerClampsDay_data()
    {
        QTest::addColumn<QDate>("initial");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("shownDay");
        QTest::addColumn<QString>("preview");
        QTest::newRow("31 Jan to Feb") << d("2025-01-31") << 2 << 2025 << 28 << u"28/02/2025"_s;
        QTest::newRow("31 Jan to Feb to Mar") << d("2025-01-31") << 3 << 2025 << 31 << u"31/03/2025"_s;
        QTest::newRow("31 Jan to leap Feb") << d("2024-01-31") << 2 << 2024 << 29 << u"29/02/2024"_s;
        QTest::newRow("29 Feb to 2025") << d("2024-02-29") << 2 << 2025 << 28 << u"28/02/2025"_s;
        QTest::newRow("29 Feb back to 2024") << d("2024-02-29") << 2 << 2024 << 29 << u"29/02/2024"_s;
        QTest::newRow("31 to April") << d("2025-05-31") << 4 << 2025 << 30 << u"30/04/2025"_s;
    }
    void spinnerClampsDay()
    {
        QFETCH(QDate, initial);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(int, shownDay);
        QFETCH(QString, preview);
        // The model is set to February 2025 before the target month and year. day keeps the
        // originally picked day throughout, while shownDay and value clamp it to the month's
        // length. For example, 31 January shows 28 in February 2025 and 31 again in March.
        auto m = DateSpinnerModel::from(initial, false, std::nullopt);
        m.month = 2; // a detour through the shortest month never loses the picked day
        m.year = 2025;
        m.month = month;
        m.year = year;
        QCOMPARE(m.shownDay(), shownDay);
        QCOMPARE(m.preview(), preview);
        QCOMPARE(m.value(), QDate(year, month, shownDay));
        // Clamping never rewrites day: it still holds 31 or 29 after the detour.
        QCOMPARE(m.day, initial.day());
    }

    void spinnerYears_data()
    {
        // Date lists hold seven years starting at the earliest of the current year, the initial
        // year and the bound's year (2023 to 2029, 2024 to 2030). An initial year outside the list
        // shows the current year instead (2034 shows 2025). Month-only lists start five years
        // before the current year and reach five past the later of the current and initial years
        // (2040 gives 2020 to 2045).
        QTest::addColumn<QDate>("initial");
        QTest::addColumn<bool>("monthOnly");
        QTest::addColumn<QDate>("firstDate");
        QTest::addColumn<int>("currentYear");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("shown");
        QTest::newRow("date, no bound, earlier year")
            << d("2023-04-02") << false << QDate() << 2025 << 2023 << 2029 << 2023;
        QTest::newRow("date, bound year smaller")
            << d("2026-04-02") << false << d("2024-01-01") << 2025 << 2024 << 2030 << 2026;
        QTest::newRow("date, year beyond the list")
            << d("2034-04-02") << false << QDate() << 2025 << 2025 << 2031 << 2025;
        QTest::newRow("month, this year") << d("2025-04-02") << true << QDate() << 2025 << 2020 << 2030 << 2025;
        QTest::newRow("month, far ahead") << d("2040-04-02") << true << QDate() << 2025 << 2020 << 2045 << 2040;
    }
    void spinnerYears()
    {
        QFETCH(QDate, initial);
        QFETCH(bool, monthOnly);
        QFETCH(QDate, firstDate);
        QFETCH(int, currentYear);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, shown);
        const auto m
            = DateSpinnerModel::from(initial, monthOnly, firstDate.isValid() ? std::optional(firstDate) : std::nullopt);
        const auto years = m.years(currentYear);
        QCOMPARE(years.first(), from);
        QCOMPARE(years.last(), to);
        QCOMPARE(years.size(), to - from + 1);
        QCOMPARE(m.shownYear(currentYear), shown);
        // In month-only mode the value is the first day of the initial month.
        if (monthOnly)
            QCOMPARE(m.value(), QDate(initial.year(), initial.month(), 1));
    }

    void spinnerLowerBound_data()
    {
        QTest::addColumn<QDate>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("on the bound") << d("2025-05-10") << QString();
        QTest::newRow("after") << d("2025-05-11") << QString();
        QTest::newRow("day before") << d("2025-05-09") << u"Phải từ 10/05/2025 trở đi."_s;
        QTest::newRow("year before") << d("2024-12-31") << u"Phải từ 10/05/2025 trở đi."_s;
    }
    void spinnerLowerBound()
    {
        QFETCH(QDate, value);
        QFETCH(QString, error);
        // The bound came with a time of day (15:30); only its day counts.
        const QDateTime bound(d("2025-05-10"), QTime(15, 30));
        // Only the bound's date is passed, so 10 May itself passes and any earlier day gets the
        // message naming 10/05/2025; the same value without a bound gives no error.
        const auto m = DateSpinnerModel::from(value, false, bound.date());
        QCOMPARE(m.error().value_or(QString()), error);
        QVERIFY(!DateSpinnerModel::from(value, false, std::nullopt).error());
    }

    void spinnerMenuOffsets_data()
    {
        // December's 220 equals 12 * 40 - 260, the same form as day 31's 31 * 40 - 260 = 980, so
        // the last entry of either list gives that value. Index 0 and a six-entry list expect 0,
        // and June (index 5 of 12) expects 90.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("offset");
        QTest::newRow("December") << 11 << 12 << 220;
        QTest::newRow("January") << 0 << 12 << 0;
        QTest::newRow("June centred") << 5 << 12 << 90;
        QTest::newRow("short list never scrolls") << 5 << 6 << 0;
        QTest::newRow("day 31") << 30 << 31 << 31 * 40 - 260;
    }
    void spinnerMenuOffsets()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(int, offset);
        QCOMPARE(spinnerMenuOffset(index, count), offset);
    }

    void fullCellChips_data()
    {
        // Rows give a cell height and a mark count with the number of chips drawn in full: 100
        // fits one of three, 92 both of two and 118 two of four, while 39 fits none and no marks
        // give none.
        QTest::addColumn<qreal>("height");
        QTest::addColumn<int>("marks");
        QTest::addColumn<int>("chips");
        QTest::newRow("100 with three") << 100.0 << 3 << 1;
        QTest::newRow("92 with two") << 92.0 << 2 << 2;
        QTest::newRow("39 with one") << 39.0 << 1 << 0;
        QTest::newRow("no marks") << 200.0 << 0 << 0;
        QTest::newRow("tall with three") << 200.0 << 3 << 3;
        QTest::newRow("118 with four") << 118.0 << 4 << 2;
    }
    void fullCellChips()
    {
        QFETCH(qreal, height);
        QFETCH(int, marks);
        QFETCH(int, chips);
        QCOMPARE(fullCellChipCount(height, marks), chips);
        // moreMarksText puts the hidden count before the word: 2 gives "+2 nữa".
        QCOMPARE(moreMarksText(2), u"+2 nữa"_s);
    }

    void compactCircle_data()
    {
        // Cells with marks expect a 28 diameter at height 40 and above, including an unbounded
        // height, shrinking to 19 at 30 and 16 at 20; a 26-high cell without marks expects 22.
        // Heights 64 and 70 count as roomy, while 40 and below and an infinite height do not.
        QTest::addColumn<qreal>("height");
        QTest::addColumn<bool>("hasMarks");
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<bool>("roomy");
        QTest::newRow("40 with marks") << 40.0 << true << 28.0 << false;
        QTest::newRow("30 with marks") << 30.0 << true << 19.0 << false;
        QTest::newRow("20 with marks") << 20.0 << true << 16.0 << false;
        QTest::newRow("70 roomy with marks") << 70.0 << true << 28.0 << true;
        QTest::newRow("26 without marks") << 26.0 << false << 22.0 << false;
        QTest::newRow("unbounded") << std::numeric_limits<qreal>::infinity() << true << 28.0 << false;
        QTest::newRow("64 is roomy") << 64.0 << true << 28.0 << true;
    }
    void compactCircle()
    {
        QFETCH(qreal, height);
        QFETCH(bool, hasMarks);
        QFETCH(qreal, diameter);
        QFETCH(bool, roomy);
        QCOMPARE(compactCircleDiameter(height, hasMarks), diameter);
        QCOMPARE(isRoomyCell(height), roomy);
    }

    void fullCellLabels()
    {
        // The first of a month is labelled with its day and month; any other day shows only its
        // number.
        QCOMPARE(fullCellDayLabel(d("2025-04-01")), u"1 tháng 4"_s);
        QCOMPARE(fullCellDayLabel(d("2025-04-02")), u"2"_s);
    }

    // Stepping by calendar days across a daylight-saving change: every day appears once and the
    // local midnight of each day is still that day.
    void daylightSaving_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("month");
        QTest::newRow("Berlin spring") << QByteArray("Europe/Berlin") << d("2025-03-01");
        QTest::newRow("Berlin autumn") << QByteArray("Europe/Berlin") << d("2025-10-01");
        QTest::newRow("New York spring") << QByteArray("America/New_York") << d("2025-03-01");
        QTest::newRow("Sao Paulo midnight change") << QByteArray("America/Sao_Paulo") << d("2018-11-01");
        QTest::newRow("Santiago midnight change") << QByteArray("America/Santiago") << d("2025-09-01");
    }
    void daylightSaving()
    {
        // Each row sets its zone through TZ before building the grid. Days must follow each other
        // by whole calendar days, local midnight from atTime must stay on its day even where the
        // clock skips midnight, and 18:00 must be kept as given.
        QFETCH(QByteArray, zone);
        QFETCH(QDate, month);
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        const auto days = monthGridDays(month);
        for (int i = 0; i < kGridDays; ++i) {
            QCOMPARE(days[i], days[0].addDays(i));
            const QDateTime midnight = atTime(days[i], QTime(0, 0));
            QCOMPARE(midnight.date(), days[i]);
            QCOMPARE(atTime(days[i], QTime(18, 0)).time(), QTime(18, 0));
        }
        // Restores the previous TZ, or removes it if it was unset, and makes the process re-read
        // it with tzset().
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    }
};

// Runs the slots under a non-GUI application, since no test here shows a widget.
QTEST_GUILESS_MAIN(TestCalendarMath)
#include "test_calendar_math.moc"
