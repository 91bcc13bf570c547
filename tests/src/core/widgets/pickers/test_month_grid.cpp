/*
 * Tests for AppMonthGrid that drive it only through its public setters and read back its layout
 * through days(), cellRect(), markRect(), dayAt() and cellView() after a resize. Each test builds
 * a fresh grid, sets the variant, expansion, month, selection and marks function, then resizes;
 * the per-cell view values are read only after that resize. Data-driven slots pair a grid height
 * with the counts the cell view must report, and clicks go through QTest so the real mouse
 * handling decides between a day tap and a chip action. One test swaps the theme on a host window
 * and checks the painted pixels.
 */
#include "src/core/widgets/pickers/app_month_grid.h"

#include "src/core/theme/theme_host.h"

#include <QSignalSpy>
#include <QTest>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {
// Parses an ISO date such as "2025-06-10"; a malformed string gives an invalid QDate and the
// comparisons using it would fail.
QDate d(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Builds n marks with the same colour and numbered labels; every mark carries onTap (empty by
// default), and the last field is true only for the second mark.
QList<CalendarDayMark> marks(int n, std::function<void()> onTap = {})
{
    QList<CalendarDayMark> list;
    for (int i = 0; i < n; ++i)
        list.append({QColor::fromRgb(0x2563EB), u"Họp giao ban %1"_s.arg(i + 1), onTap, i == 1});
    return list;
}

void click(QWidget* w, QPoint pos)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, pos);
}
} // namespace

class TestMonthGrid : public QObject {
    Q_OBJECT

private slots:
    // Six weeks is 42 days, so the last day is always the first plus 41; the first is the Monday
    // on or before the 1st of the month.
    void sixWeeksFromMonday_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        // February 2027 begins on a Monday, so Feb 1 plus 41 days runs through the 28 days of
        // February and lands on March 14.
        QTest::newRow("February 2027 starts on its 1st") << d("2027-02-10") << d("2027-02-01") << d("2027-03-14");
        // June 1, 2025 is a Sunday, so the grid starts on Monday May 26, and May 26 plus 41 days
        // is July 6.
        QTest::newRow("June 2025 starts six days early") << d("2025-06-01") << d("2025-05-26") << d("2025-07-06");
    }
    void sixWeeksFromMonday()
    {
        QFETCH(QDate, month);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        AppMonthGrid grid;
        grid.setMonth(month);
        QCOMPARE(grid.days().front(), first);
        QCOMPARE(grid.days().back(), last);
        // cellView is read only after a resize.
        grid.resize(280, 240);
        // The first cell is either outside the month or is the 1st itself when the month starts on
        // a Monday.
        QVERIFY(!grid.cellView(first).inMonth || first.day() == 1);
        QVERIFY(grid.cellView(month).inMonth);
        QVERIFY(!grid.cellView(last).inMonth);
    }

    void tapReportsDayWithoutMoving()
    {
        AppMonthGrid grid;
        grid.setMonth(d("2025-06-01"));
        grid.setSelected(d("2025-06-10"));
        grid.resize(350, 300);
        grid.show();
        QSignalSpy spy(&grid, &AppMonthGrid::dayTapped);
        // July 3 is a day of the following month shown in the June grid, so the tap reports it
        // without the grid moving to July.
        click(&grid, grid.cellRect(d("2025-07-03")).center());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toDate(), d("2025-07-03"));
        // Month and selection stay as they were: a tap only emits dayTapped and leaves the rest to
        // whoever listens.
        QCOMPARE(grid.month(), d("2025-06-01"));
        QCOMPARE(grid.selected(), d("2025-06-10"));
        QVERIFY(grid.cellView(d("2025-06-10")).selected);
        // A press on one day released over another is no tap.
        QTest::mousePress(&grid, Qt::LeftButton, {}, grid.cellRect(d("2025-06-02")).center());
        QTest::mouseRelease(&grid, Qt::LeftButton, {}, grid.cellRect(d("2025-06-03")).center());
        QCOMPARE(spy.size(), 1);
    }

    void fullCells_data()
    {
        QTest::addColumn<int>("gridHeight"); // six rows share it
        QTest::addColumn<int>("markCount");
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("rest");
        // Each row gets a sixth of the height: 600 gives 100-high rows, 552 gives 92 and 234 gives
        // 39, and the expected chips and "+n" rest follow from that row height.
        QTest::newRow("100 high, three marks") << 600 << 3 << 1 << 2;
        QTest::newRow("92 high, two marks") << 552 << 2 << 2 << 0;
        QTest::newRow("39 high, one mark") << 234 << 1 << 0 << 1;
        QTest::newRow("no marks") << 600 << 0 << 0 << 0;
    }
    void fullCells()
    {
        QFETCH(int, gridHeight);
        QFETCH(int, markCount);
        QFETCH(int, chips);
        QFETCH(int, rest);
        AppMonthGrid grid;
        grid.setVariant(AppMonthGridVariant::full);
        grid.setExpand(true);
        grid.setMonth(d("2025-04-01"));
        grid.setMarksFor([&](QDate) { return marks(markCount); });
        grid.resize(840, gridHeight);
        const auto view = grid.cellView(d("2025-04-15"));
        QCOMPARE(view.labels, chips);
        QCOMPARE(view.rest, rest);
        // The 1st of the month carries the month name in its label; other days show only the
        // number.
        QCOMPARE(grid.cellView(d("2025-04-01")).dayLabel, u"1 tháng 4"_s);
        QCOMPARE(grid.cellView(d("2025-04-15")).dayLabel, u"15"_s);
        for (int m = 0; m < chips; ++m) {
            const QRect chip = grid.markRect(d("2025-04-15"), m);
            QVERIFY(grid.cellRect(d("2025-04-15")).contains(chip));
        }
        // The index just past the shown chips has no rectangle, so marks folded into the rest
        // cannot be hit.
        QVERIFY(grid.markRect(d("2025-04-15"), chips).isEmpty());
    }

    void chipTapRunsItsAction()
    {
        int ran = 0;
        AppMonthGrid grid;
        grid.setVariant(AppMonthGridVariant::full);
        grid.setExpand(true);
        grid.setMonth(d("2025-04-01"));
        // Only the 15th has marks with an action and only the 16th has marks without one; every
        // other day gets no marks.
        grid.setMarksFor([&](QDate day) {
            if (day == d("2025-04-15"))
                return marks(2, [&] { ++ran; });
            if (day == d("2025-04-16"))
                return marks(2);
            return QList<CalendarDayMark>();
        });
        grid.resize(840, 720);
        grid.show();
        QSignalSpy spy(&grid, &AppMonthGrid::dayTapped);
        // Clicking the second chip of the 15th runs its action once and swallows the tap, so no
        // dayTapped is emitted.
        click(&grid, grid.markRect(d("2025-04-15"), 1).center());
        QCOMPARE(ran, 1);
        QCOMPARE(spy.size(), 0);
        // A chip without an action selects the day like the rest of the cell.
        click(&grid, grid.markRect(d("2025-04-16"), 0).center());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toDate(), d("2025-04-16"));
    }

    void compactCells_data()
    {
        QTest::addColumn<int>("gridHeight");
        QTest::addColumn<int>("markCount");
        QTest::addColumn<bool>("roomy");
        QTest::addColumn<qreal>("circle");
        QTest::addColumn<int>("dots");
        QTest::addColumn<int>("labels");
        QTest::addColumn<int>("rest");
        // At 490 wide each cell is 70 across; 420, 240, 180 and 156 high give rows of 70, 40, 30
        // and 26, which decide between roomy labels, dots and the circle size.
        QTest::newRow("70 high, five marks") << 420 << 5 << true << 28.0 << 0 << 2 << 3;
        // Five marks in a 40-high cell show only three dots, and no labels or rest.
        QTest::newRow("40 high, five marks") << 240 << 5 << false << 28.0 << 3 << 0 << 0;
        QTest::newRow("30 high, two marks") << 180 << 2 << false << 19.0 << 2 << 0 << 0;
        QTest::newRow("26 high, no marks") << 156 << 0 << false << 22.0 << 0 << 0 << 0;
    }
    void compactCells()
    {
        QFETCH(int, gridHeight);
        QFETCH(int, markCount);
        QFETCH(bool, roomy);
        QFETCH(qreal, circle);
        QFETCH(int, dots);
        QFETCH(int, labels);
        QFETCH(int, rest);
        AppMonthGrid grid;
        grid.setExpand(true);
        grid.setMonth(d("2025-04-01"));
        grid.setMarksFor([&](QDate) { return marks(markCount); });
        grid.resize(490, gridHeight);
        const auto view = grid.cellView(d("2025-04-09"));
        QCOMPARE(view.roomy, roomy);
        QCOMPARE(view.circle, circle);
        QCOMPARE(view.dots, dots);
        QCOMPARE(view.labels, labels);
        QCOMPARE(view.rest, rest);
        // The labels and the "+n" line stay inside a roomy cell.
        if (labels > 0)
            QVERIFY(grid.cellRect(d("2025-04-09")).contains(grid.markRect(d("2025-04-09"), labels - 1)));
    }

    void unexpandedCompactCellsAreSquare()
    {
        AppMonthGrid grid;
        grid.setMonth(d("2025-04-01"));
        // heightForWidth(280) is 240: 280 over 7 columns gives 40-wide cells, and six square rows
        // of 40 make 240.
        grid.resize(280, grid.heightForWidth(280));
        const QRect cell = grid.cellRect(d("2025-04-09"));
        QCOMPARE(cell.width(), cell.height());
        QCOMPARE(grid.heightForWidth(280), 240);
        const auto view = grid.cellView(d("2025-04-09"));
        QCOMPARE(view.circle, 28.0); // min(28, 40 − 4)
        // No marks function is set, so no dots and no labels are shown.
        QCOMPARE(view.dots, 0); // no marks function: no dots, no labels
        QCOMPARE(view.labels, 0);
    }

    void cellsTileTheGrid_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<QSize>("size");
        // 956 by 662 and 955 by 661 divide evenly by neither 7 columns nor 6 rows, so leftover
        // pixels must be absorbed without leaving a gap at the right or bottom edge.
        QTest::newRow("full, expanded, odd size") << true << true << QSize(956, 662);
        QTest::newRow("compact, expanded, odd size") << false << true << QSize(955, 661);
        // A zero height means the height is taken from heightForWidth, so the cells are square and
        // the bottom edge is not checked.
        QTest::newRow("compact, square cells") << false << false << QSize(281, 0);
    }
    void cellsTileTheGrid()
    {
        QFETCH(bool, full);
        QFETCH(bool, expand);
        QFETCH(QSize, size);
        AppMonthGrid grid;
        grid.setVariant(full ? AppMonthGridVariant::full : AppMonthGridVariant::compact);
        grid.setExpand(expand);
        grid.setMonth(d("2025-04-01"));
        if (size.height() == 0)
            size.setHeight(grid.heightForWidth(size.width()));
        grid.resize(size);
        for (QDate day : grid.days())
            QVERIFY2(grid.rect().contains(grid.cellRect(day)), qPrintable(day.toString(Qt::ISODate)));
        const QRect last = grid.cellRect(grid.days().back());
        // The last cell must end on the last pixel column, so the rounding leaves no strip
        // uncovered.
        QCOMPARE(last.right(), size.width() - 1);
        if (expand)
            QCOMPARE(last.bottom(), size.height() - 1);
        // The bottom-right pixel belongs to the last day.
        QCOMPARE(grid.dayAt(QPoint(size.width() - 1, size.height() - 1)), grid.days().back());
    }

    void compactNumbersOfAWeekShareALine_data()
    {
        QTest::addColumn<bool>("withMarks");
        QTest::newRow("some days with dots") << true;
        QTest::newRow("no marks function") << false;
    }
    void compactNumbersOfAWeekShareALine()
    {
        QFETCH(bool, withMarks);
        AppMonthGrid grid;
        grid.setMonth(d("2025-04-01"));
        if (withMarks)
            grid.setMarksFor([](QDate day) { return day.day() % 2 ? marks(2) : QList<CalendarDayMark>(); });
        grid.resize(320, grid.heightForWidth(320));
        const QDate monday = d("2025-04-07");
        // Every number circle in a week must share the Monday's vertical centre whether or not
        // that day has dots.
        const qreal centre = grid.cellView(monday).circleRect.center().y();
        for (int i = 1; i < 7; ++i)
            QCOMPARE(grid.cellView(monday.addDays(i)).circleRect.center().y(), centre);
        if (!withMarks)
            QVERIFY(qAbs(centre - QRectF(grid.cellRect(monday)).center().y()) < 1);
        // Number and dots fit inside the cell.
        const auto view = grid.cellView(d("2025-04-09"));
        QCOMPARE(view.dots, withMarks ? 2 : 0);
        // The check leaves 2 then 5 more pixels below the circle and requires them to end within
        // the cell's bottom edge.
        QVERIFY(view.circleRect.bottom() + 2 + 5 <= grid.cellRect(d("2025-04-09")).bottom() + 1);
    }

    void todayAndSelected()
    {
        // The current date is used for both month and selection, so the today flag can be checked
        // without a fixed date.
        const QDate today = QDate::currentDate();
        for (auto variant : {AppMonthGridVariant::compact, AppMonthGridVariant::full}) {
            AppMonthGrid grid;
            grid.setVariant(variant);
            grid.setMonth(today);
            grid.setSelected(today);
            grid.resize(700, 600);
            const auto view = grid.cellView(today);
            QVERIFY(view.today);
            QVERIFY(view.selected);
        }
    }

    // Switching the window between light and dark repaints the grid in the new colours: the
    // shaded days of the neighbouring months follow the field fill.
    void followsTheWindowsTheme()
    {
        QWidget window;
        // The host is installed on the parent window; the grid is created as its child so it picks
        // up the theme from there.
        ThemeHost* host = ThemeHost::install(&window, ThemeMode::Light);
        auto* grid = new AppMonthGrid(&window);
        grid->setVariant(AppMonthGridVariant::full);
        grid->setExpand(true);
        grid->setMonth(d("2025-06-01"));
        grid->setSelected(d("2025-06-10"));
        grid->setGeometry(0, 0, 700, 600);
        window.resize(700, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // May 27 is outside June, so its cell is shaded; 30 pixels below the centre the sample
        // lands on the shading.
        const QPoint inside = grid->cellRect(d("2025-05-27")).center() + QPoint(0, 30);
        // Grabs the whole window each time, so the sample reflects what was painted after the mode
        // change.
        const auto shade = [&] { return QColor(window.grab().toImage().pixel(inside)).lightness(); };
        const int light = shade();
        host->setMode(ThemeMode::Dark);
        // Lets the repaint caused by the theme switch run before the second grab.
        QCoreApplication::processEvents();
        const int dark = shade();
        // A light mode shade above 200 and a dark mode shade below 80 show the fill followed the
        // theme; the message gives both values on failure.
        QVERIFY2(light > 200 && dark < 80, qPrintable(u"%1 %2"_s.arg(light).arg(dark)));
    }

    void paintsBothVariants()
    {
        // Smoke: painting every cell kind (today, selected, outside, struck labels) must not
        // trip over the layout at odd sizes.
        for (auto variant : {AppMonthGridVariant::compact, AppMonthGridVariant::full}) {
            // The 1 by 1 size leaves far less room than a single cell needs, so the layout must
            // cope with near-zero rows and columns.
            for (QSize size : {QSize(700, 600), QSize(210, 130), QSize(1, 1)}) {
                AppMonthGrid grid;
                grid.setVariant(variant);
                grid.setExpand(true);
                // day % 5 gives between zero and four marks, so cells of every fill level appear
                // in one grid.
                grid.setMarksFor([](QDate day) { return marks(day.day() % 5); });
                grid.resize(size);
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                // No month is set, so the grid paints whatever month it starts with.
                grid.render(&image);
            }
        }
        // Passing true makes the weekday row large, which the final check confirms.
        AppMonthWeekdayRow row(true);
        row.resize(700, row.sizeHint().height());
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        row.render(&image);
        QVERIFY(row.large());
    }
};

QTEST_MAIN(TestMonthGrid)
#include "test_month_grid.moc"
