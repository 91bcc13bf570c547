// The painted list: block sums against plain sums, the position kept through changes in both
// growth directions, lazy layout on resize, direct scrolling, asking for more, hit tests.

#include "fake_rows.h"

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/list/row_heights.h"
#include "src/core/widgets/list/text_block.h"

#include <QContextMenuEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QtTest>

using namespace tl::list;
using namespace Qt::StringLiterals;
using tl::list::test::FakeRow;
using tl::list::test::FakeSource;

namespace {

// A row that paints nothing: what shows is the list's own background and any tint.
class ClearRow : public tl::list::ListRow {
public:
    void paint(QPainter&, const RowPaintContext&) const override { }

protected:
    // The 100 px natural width and the fixed 40 px height at every width keep each row's rectangle
    // the same whatever the viewport size.
    QSize computeNaturalSize() const override { return {100, 40}; }
    int computeHeight(int) const override { return 40; }
};

// Three rows share one ClearRow object, and only row 1 gets a tint. Rows 0 and 2 get a
// default-constructed QColor, which is invalid, and the first test checks that such rows still
// show the background.
class ClearSource : public ListSource {
public:
    ClearRow row;
    QColor tint;
    int rowCount() const override { return 3; }
    const ListRow& rowAt(int) const override { return row; }
    RowFlags rowFlags(int index) const override { return {.tint = index == 1 ? tint : QColor()}; }
};

// Each test builds one of these: a FakeSource with `rows` rows, a 420x300 view showing it, and a
// count of moreWanted signals per edge. Index 0 of `more` counts Top requests, index 1 counts
// Bottom requests.
struct Fixture {
    FakeSource source;
    ListView view;
    int more[2] = {0, 0};

    Fixture(Edge edge, int rows, int base, bool fixed = false)
    {
        // The rows exist before setSource, so the view meets the full list when it is attached
        // rather than through rowsInserted.
        source.insert(0, rows, base, fixed);
        // The connection is made before setSource and show, so a request sent on opening is
        // counted; moreWantedOnceUntilAnswered expects more[1] to be 1 right after construction.
        QObject::connect(&view, &ListView::moreWanted, [this](Edge e) { ++more[e == Edge::Top ? 0 : 1]; });
        if (fixed)
            view.setEstimatedRowHeight(base); // distances to far edges are then exact
        view.setStickyEdge(edge);
        view.resize(420, 300);
        view.setSource(&source);
        view.show();
    }
    // Tests measure against the viewport rather than the 420x300 widget, since row rectangles are
    // in viewport coordinates.
    int vh() const { return view.viewport()->height(); }
    int vw() const { return view.viewport()->width(); }
    void insert(int at, int count, int base, bool fixed = false)
    {
        // A negative position means append, mirroring the -1 used in the data tables.
        if (at < 0)
            at = source.rowCount();
        // The source changes first and the view is told second, so the view sees the new row count
        // when it reacts.
        source.insert(at, count, base, fixed);
        view.rowsInserted(at, count);
    }
    void remove(int at, int count)
    {
        // Same order as insert: the rows leave the source before rowsRemoved reaches the view.
        source.remove(at, count);
        view.rowsRemoved(at, count);
    }
    void setBase(int row, int base)
    {
        // FakeRow::setBase already drops the row's cached layout; rowsChanged then tells the view
        // about that one row.
        source.row(row).setBase(base);
        view.rowsChanged(row, 1);
    }
    // Puts the viewport's top `distance` px below the list's top (rows must be fixed heights).
    void scrollTopTo(qint64 distance) { view.scrollBy(int(distance - view.distanceToEdge(Edge::Top))); }
};

} // namespace

// Slots ending in _data fill a table that the matching test reads with QFETCH, and QtTest runs the
// test once per table row.
class TestListView : public QObject {
    Q_OBJECT
private slots:
    // Rows without a tint show the list's background (an unset colour once painted them black);
    // a tint is laid under its row only.
    void rowsWithoutTintKeepTheBackground()
    {
        ClearSource source;
        // Half-transparent red, so the tinted row's centre blends with the background and must
        // differ from it.
        source.tint = QColor(255, 0, 0, 128);
        ListView view;
        view.setSource(&source);
        view.resize(300, 200);
        view.show();
        // The grab below needs a viewport that has been exposed and painted at least once.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage image = view.viewport()->grab().toImage();
        // The reference colour comes from the theme the view itself uses, so the test does not
        // hard-code a colour.
        const QColor background = tl::AppTheme::of(&view).lists.list.background;
        QCOMPARE(image.pixelColor(view.rowRect(0).center()).rgb(), background.rgb());
        QVERIFY(image.pixelColor(view.rowRect(1).center()).rgb() != background.rgb());
        QCOMPARE(image.pixelColor(view.rowRect(2).center()).rgb(), background.rgb());
        view.setSource(nullptr);
    }

    void rowHeightsMatchPlainSums_data();
    void rowHeightsMatchPlainSums();
    void positionKeptThroughChanges_data();
    void positionKeptThroughChanges();
    void shortListSitsAtItsStickyEdge_data();
    void shortListSitsAtItsStickyEdge();
    void scrollingUpMovesByExactlyTheStep();
    void resizeKeepsAnchorAndLaysOutVisibleRowsOnly_data();
    void resizeKeepsAnchorAndLaysOutVisibleRowsOnly();
    void jumpToLatestFollowsAgain();
    void scrollToRowAligns_data();
    void scrollToRowAligns();
    void moreWantedWithinThreeScreens_data();
    void moreWantedWithinThreeScreens();
    void moreWantedOnceUntilAnswered();
    void sameHeightChangeRepaintsOnlyItsRow();
    void heightChangeResumsOneBlock_data();
    void heightChangeResumsOneBlock();
    void hitTestsReachTheRow_data();
    void hitTestsReachTheRow();
    void keyboardScrolls_data();
    void keyboardScrolls();
    void textBlockFindsLinksPastEmoji_data();
    void textBlockFindsLinksPastEmoji();
    void textBlockWraps_data();
    void textBlockWraps();
};

// Fixed seeds keep each random run reproducible, so a failing step can be replayed.
void TestListView::rowHeightsMatchPlainSums_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
    QTest::newRow("seed 3") << 3u;
}

// Each step applies a random insert, remove or height change both to RowHeights and to a plain
// vector. The step then checks the count, every row's top as a running sum, every height, and
// rowAt at each row's first and last pixel.
void TestListView::rowHeightsMatchPlainSums()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    RowHeights blocks;
    std::vector<int> plain;
    for (int step = 0; step < 600; ++step) {
        // Ops 0 to 3 insert (40%), 4 and 5 remove (20%), 6 to 9 set a height (40%). An empty list
        // always inserts, because remove and setHeight need an existing row.
        const int op = rng.bounded(10);
        if (op < 4 || plain.empty()) {
            // Inserts of every size, at the ends and inside, split and grow blocks.
            const int at = rng.bounded(int(plain.size()) + 1);
            // bounded(n) yields 0..n-1, so op 0 inserts 1 to 300 rows at once and other inserts 1
            // to 40. This mixes large runs with small ones.
            std::vector<int> hs(size_t(1 + rng.bounded(op == 0 ? 300 : 40)));
            for (int& h : hs)
                h = 1 + rng.bounded(200);
            blocks.insert(at, hs);
            plain.insert(plain.begin() + at, hs.begin(), hs.end());
        } else if (op < 6) {
            const int at = rng.bounded(int(plain.size()));
            // n lies between 1 and the smaller of 150 and the rows left from `at`, so the range
            // never passes the end. For example, with size 10 and at 7, bounded(3) gives 0..2 and
            // n is 1..3.
            const int n = 1 + rng.bounded(std::min<int>(150, int(plain.size()) - at));
            blocks.remove(at, n);
            plain.erase(plain.begin() + at, plain.begin() + at + n);
        } else {
            const int at = rng.bounded(int(plain.size()));
            // bounded(300) can return 0, so zero-height rows are exercised too.
            const int h = rng.bounded(300);
            blocks.setHeight(at, h);
            plain[size_t(at)] = h;
        }
        QCOMPARE(blocks.count(), int(plain.size()));
        // The running top is a qint64, matching the type blocks.top() returns.
        qint64 top = 0;
        for (int i = 0; i < int(plain.size()); ++i) {
            QCOMPARE(blocks.top(i), top);
            QCOMPARE(blocks.height(i), plain[size_t(i)]);
            // A zero-height row owns no pixel, so rowAt cannot be asked to find it.
            if (plain[size_t(i)] > 0) {
                // For heights 5 then 3, row 1 covers pixels 5 to 7, so rowAt(5) and rowAt(7) must
                // both give 1.
                QCOMPARE(blocks.rowAt(top), i);
                QCOMPARE(blocks.rowAt(top + plain[size_t(i)] - 1), i);
            }
            top += plain[size_t(i)];
        }
        QCOMPARE(blocks.total(), top);
    }
}

void TestListView::positionKeptThroughChanges_data()
{
    QTest::addColumn<Edge>("sticky");
    QTest::addColumn<int>("start"); // row put at the viewport's top; -1: stay at the sticky edge
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("at"); // -1: at the end
    QTest::addColumn<int>("count");

    const Edge bottom = Edge::Bottom, top = Edge::Top;
    // A start of 100 puts row 100 at the viewport's top. A count of 0 marks the grow cases, which
    // change one row's height instead.
    QTest::newRow("history: older page above the reading row") << bottom << 100 << "insert" << 0 << 50;
    QTest::newRow("history: rows inserted between, above") << bottom << 100 << "insert" << 60 << 10;
    QTest::newRow("history: rows inserted between, below") << bottom << 100 << "insert" << 150 << 10;
    QTest::newRow("history: new rows while reading older ones") << bottom << 100 << "insert" << -1 << 5;
    QTest::newRow("history: new rows at the newest end are followed") << bottom << -1 << "insert" << -1 << 5;
    QTest::newRow("history: rows removed above") << bottom << 100 << "remove" << 10 << 20;
    QTest::newRow("history: rows removed below") << bottom << 100 << "remove" << 150 << 20;
    QTest::newRow("history: the reading row removed, the next takes its place") << bottom << 100 << "remove" << 99 << 3;
    QTest::newRow("history: the row below the reading row grows") << bottom << 100 << "grow" << 101 << 0;
    QTest::newRow("history: a row at the newest end grows") << bottom << -1 << "grow" << 198 << 0;
    QTest::newRow("comments: newer rows at the top are followed") << top << -1 << "insert" << 0 << 5;
    QTest::newRow("comments: newer rows above the reading row") << top << 100 << "insert" << 0 << 5;
    QTest::newRow("comments: older page below") << top << 100 << "insert" << -1 << 50;
    QTest::newRow("comments: a row at the top grows") << top << -1 << "grow" << 1 << 0;
}

// The watched row must keep its viewport top through the change, or the view must stay flush with
// its sticky edge. Either way, the scroll bar must then agree with the distance to the top.
void TestListView::positionKeptThroughChanges()
{
    QFETCH(Edge, sticky);
    QFETCH(int, start);
    QFETCH(QString, op);
    QFETCH(int, at);
    QFETCH(int, count);

    // Rows are not fixed here, so their heights depend on the viewport width through
    // FakeRow::heightAt.
    Fixture f(sticky, 200, 50);
    f.view.setEstimatedRowHeight(30); // unmeasured rows are off by far: measuring them must not move anything
    if (start >= 0)
        f.view.scrollToRow(start, 0);
    // topBefore is only read when a start row exists; at the sticky edge the test checks flushness
    // instead.
    const int topBefore = start >= 0 ? f.view.rowRect(start).top() : 0;

    // `watched` follows the same row object through index shifts. Inserting 50 rows at 0 with
    // start 100 makes it 150. Removing 99..101 makes it 99, which is the row that was 102.
    int watched = start;
    if (op == QLatin1String("insert")) {
        const int where = at < 0 ? f.source.rowCount() : at;
        // Inserted rows use base 70, unlike the existing 50, so their heights differ from the
        // estimate and from their neighbours.
        f.insert(where, count, 70);
        if (where <= watched)
            watched += count;
    } else if (op == QLatin1String("remove")) {
        f.remove(at, count);
        if (at + count <= watched)
            watched -= count;
        else if (at <= watched)
            watched = at; // the first row after the removed ones
    } else {
        // Base 160 makes the row roughly three times taller at the same width.
        f.setBase(at, 160);
    }

    if (start >= 0) {
        QCOMPARE(f.view.rowRect(watched).top(), topBefore);
        // After a change while reading, the view must not have switched to following its edge.
        QVERIFY(!f.view.isFollowingEdge());
    } else if (sticky == Edge::Bottom) {
        QCOMPARE(f.view.distanceToEdge(Edge::Bottom), 0);
        // QRect::bottom() is top + height - 1, hence the +1 to compare with the viewport height.
        QCOMPARE(f.view.rowRect(f.source.rowCount() - 1).bottom() + 1, f.vh());
    } else {
        QCOMPARE(f.view.distanceToEdge(Edge::Top), 0);
        QCOMPARE(f.view.rowRect(0).top(), 0);
    }
    // The bar's value must track the distance to the top after every kind of change, so dragging
    // it starts from the true position.
    QCOMPARE(f.view.verticalScrollBar()->value(), int(f.view.distanceToEdge(Edge::Top)));
}

void TestListView::shortListSitsAtItsStickyEdge_data()
{
    QTest::addColumn<Edge>("sticky");
    QTest::newRow("history: at the bottom") << Edge::Bottom;
    QTest::newRow("comments: at the top") << Edge::Top;
}

void TestListView::shortListSitsAtItsStickyEdge()
{
    QFETCH(Edge, sticky);
    // Three fixed 50 px rows total 150 px, less than the view's 300 px height, so the rows cannot
    // fill it.
    Fixture f(sticky, 3, 50, true);
    if (sticky == Edge::Bottom)
        QCOMPARE(f.view.rowRect(2).bottom() + 1, f.vh());
    else
        QCOMPARE(f.view.rowRect(0).top(), 0);
    const QRect middle = f.view.rowRect(1);
    QCOMPARE(f.view.rowAt(middle.center()), 1);
    // A point at the edge opposite the sticky one lies in empty space, so rowAt must return -1.
    QCOMPARE(f.view.rowAt(QPoint(5, sticky == Edge::Bottom ? 0 : f.vh() - 1)), -1);
}

void TestListView::scrollingUpMovesByExactlyTheStep()
{
    // Rows above were never measured (estimate 10 px, real 50 px or more): the row read at the
    // top still moves down by exactly the step, through the bar as through scrollBy.
    Fixture f(Edge::Bottom, 300, 50);
    // The estimate is set after the fixture opened at the bottom, so rows above the visible ones
    // count 10 px each until measured.
    f.view.setEstimatedRowHeight(10);
    f.view.reset();
    // The anchor row is the one read at the top; its viewport top is the reference for both
    // scrolls.
    const int reading = f.view.anchorRow();
    const int top = f.view.rowRect(reading).top();
    f.view.scrollBy(-97);
    QCOMPARE(f.view.rowRect(reading).top(), top + 97);
    QScrollBar* bar = f.view.verticalScrollBar();
    // A bar move of 40 adds to the earlier 97, so the row must now sit 137 px lower.
    bar->setValue(bar->value() - 40);
    QCOMPARE(f.view.rowRect(reading).top(), top + 137);

    // The thumb dragged to the top lands there by the estimates, laying out only what it shows.
    int layoutsBefore = 0;
    // FakeRow counts its own layouts, so the difference in the sums before and after setValue(0)
    // is the work the jump caused.
    for (const auto& row : f.source.rows)
        layoutsBefore += row->layouts;
    bar->setValue(0);
    int layouts = -layoutsBefore;
    for (const auto& row : f.source.rows)
        layouts += row->layouts;
    QCOMPARE(f.view.distanceToEdge(Edge::Top), 0);
    QCOMPARE(f.view.rowRect(0).top(), 0);
    // The bound is the number of 10 px estimated rows that fit in the viewport, plus two, which is
    // far fewer than the 300 rows.
    QVERIFY2(layouts <= f.vh() / 10 + 2, qPrintable(QString::number(layouts)));
}

void TestListView::resizeKeepsAnchorAndLaysOutVisibleRowsOnly_data()
{
    QTest::addColumn<Edge>("sticky");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("width");
    // Start 500 puts row 500 at 0.4 of the viewport; -1 stays at the sticky edge. Width is the new
    // widget width, against the fixture's 420.
    QTest::newRow("history, reading, narrower") << Edge::Bottom << 500 << 300;
    QTest::newRow("history, reading, wider") << Edge::Bottom << 500 << 700;
    QTest::newRow("history at the newest end, narrower") << Edge::Bottom << -1 << 300;
    QTest::newRow("comments at the top, wider") << Edge::Top << -1 << 700;
}

void TestListView::resizeKeepsAnchorAndLaysOutVisibleRowsOnly()
{
    QFETCH(Edge, sticky);
    QFETCH(int, start);
    QFETCH(int, width);

    Fixture f(sticky, 1000, 40);
    // Bases 20 + (i*37) % 90 range from 20 to 109; for example row 1 gets 57 and row 3 gets 41.
    // The view is not told row by row, and reset follows.
    for (int i = 0; i < 1000; ++i)
        f.source.row(i).setBase(20 + (i * 37) % 90);
    f.view.reset();
    if (start >= 0)
        f.view.scrollToRow(start, 0.4);
    // Anchor row and offset are taken after scrolling, as the reference the resize must keep.
    const int anchor = f.view.anchorRow(), offset = f.view.anchorOffset();

    // The height stays at 300, so only the width changes and every row's height depends on it.
    f.view.resize(width, 300);
    const int vw = f.vw();
    if (start >= 0) {
        QCOMPARE(f.view.anchorRow(), anchor);
        QCOMPARE(f.view.anchorOffset(), offset);
    } else {
        QCOMPARE(f.view.distanceToEdge(sticky), 0);
    }
    int atNewWidth = 0;
    for (int i = 0; i < 1000; ++i) {
        const FakeRow& row = f.source.row(i);
        const QRect r = f.view.rowRect(i);
        const bool visible = r.bottom() >= 0 && r.top() < f.vh();
        // A row counts as visible when any pixel of it falls in the viewport, and that must match
        // exactly the shown range the view reports.
        QCOMPARE(visible, i >= f.view.firstShownRow() && i <= f.view.lastShownRow());
        // laidOutWidth holds the width of each row's latest layout, so rows still at the old width
        // are not counted.
        if (row.laidOutWidth == vw)
            ++atNewWidth;
        if (visible) {
            QCOMPARE(row.laidOutWidth, vw);
            // A visible row's height must be the one computed for the new width, not a stale one.
            QCOMPARE(r.height(), FakeRow::heightAt(20 + (i * 37) % 90, vw));
        }
    }
    // The rows on screen, plus the few that were on screen before the width changed.
    QVERIFY2(atNewWidth <= 2 * (f.vh() / FakeRow::heightAt(20, vw) + 2), qPrintable(QString::number(atNewWidth)));
}

void TestListView::scrollToRowAligns_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<qreal>("alignment");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<QString>("clamp"); // "", or the list edge the view stops at
    // Rows removed while the animation runs (first, count; none when count is 0).
    QTest::addColumn<QPoint>("removed");

    // Rows 0 to 199 keep distinct heights, so each alignment gives a different expected top.
    QTest::newRow("top") << 100 << 0.0 << false << "" << QPoint();
    QTest::newRow("at 0.3") << 100 << 0.3 << false << "" << QPoint();
    QTest::newRow("bottom") << 100 << 1.0 << false << "" << QPoint();
    // Row 0 at alignment 1 would leave empty space above the list, so the view stops with row 0 at
    // the top.
    QTest::newRow("first row cannot go lower than the list's top") << 0 << 1.0 << false << "top" << QPoint();
    // Row 199 at alignment 0 would leave space below the list, so the view stops with its bottom
    // flush.
    QTest::newRow("last row cannot go higher than the list's end") << 199 << 0.0 << false << "bottom" << QPoint();
    QTest::newRow("animated from the far end at 0.3") << 20 << 0.3 << true << "" << QPoint();
    // QPoint(5, 3) removes rows 5 to 7, above the target, so target row 20 becomes row 17.
    QTest::newRow("animated, rows removed above the target") << 20 << 0.3 << true << "" << QPoint(5, 3);
    // QPoint(21, 150) removes rows 21 to 170 below the target, between it and the bottom where the
    // view opened. Row 20 keeps its index.
    QTest::newRow("animated, rows removed where it starts") << 20 << 0.3 << true << "" << QPoint(21, 150);
}

void TestListView::scrollToRowAligns()
{
    QFETCH(int, index);
    QFETCH(qreal, alignment);
    QFETCH(bool, animated);
    QFETCH(QString, clamp);
    QFETCH(QPoint, removed);

    Fixture f(Edge::Bottom, 200, 40);
    for (int i = 0; i < 200; ++i)
        f.source.row(i).setBase(20 + (i * 53) % 120);
    f.view.reset();
    // The estimate is set after reset, so rows the scroll passes over are assumed 10 px.
    f.view.setEstimatedRowHeight(10);
    f.view.scrollToRow(index, alignment, animated);
    // The base is taken from the original index, because it belongs to the row, which keeps its
    // base when rows above it are removed.
    const int base = 20 + (index * 53) % 120;
    if (removed.y() > 0) {
        // The animation runs on to its row wherever that row now stands.
        QTest::qWait(50);
        f.remove(removed.x(), removed.y());
        if (removed.x() < index)
            index -= removed.y();
    }
    if (clamp == QLatin1String("top")) {
        QCOMPARE(f.view.rowRect(0).top(), 0);
    } else if (clamp == QLatin1String("bottom")) {
        QCOMPARE(f.view.rowRect(199).bottom() + 1, f.vh());
    } else {
        const int h = FakeRow::heightAt(base, f.vw());
        // With a viewport height of 300, a row height of 60 and alignment 0.3, the expected top is
        // lround(0.3 * 240) = 72.
        const int expected = int(std::lround(alignment * (f.vh() - h)));
        // QTRY_COMPARE polls until an animated scroll has settled.
        QTRY_COMPARE(f.view.rowRect(index).top(), expected);
        QCOMPARE(f.view.rowRect(index).height(), h);
    }
}

void TestListView::jumpToLatestFollowsAgain()
{
    Fixture f(Edge::Bottom, 300, 50);
    f.view.scrollToRow(10, 0);
    QVERIFY(!f.view.isFollowingEdge());
    // The row is appended through the fixture, so the view is told while reading far from the end.
    f.insert(-1, 1, 50); // a new row while reading far away: nothing moves
    QCOMPARE(f.view.anchorRow(), 10);

    // The animated jump must end with the view following the bottom again; QTRY_VERIFY waits for
    // the animation.
    f.view.scrollToEdge(Edge::Bottom, true);
    QTRY_VERIFY(f.view.isFollowingEdge());
    QCOMPARE(f.view.distanceToEdge(Edge::Bottom), 0);
    f.insert(-1, 2, 80);
    // While following, two taller rows appended must still leave the last row flush with the
    // viewport bottom.
    QCOMPARE(f.view.rowRect(f.source.rowCount() - 1).bottom() + 1, f.vh());
}

void TestListView::moreWantedWithinThreeScreens_data()
{
    QTest::addColumn<Edge>("sticky");
    QTest::addColumn<Edge>("edge");
    QTest::addColumn<int>("screensAway"); // in hundredths of a viewport
    QTest::addColumn<bool>("wanted");

    for (Edge sticky : {Edge::Bottom, Edge::Top}) {
        const char* list = sticky == Edge::Bottom ? "history" : "comments";
        for (Edge edge : {Edge::Top, Edge::Bottom}) {
            const char* end = edge == Edge::Top ? "top" : "bottom";
            // 301 and 299 hundredths sit just either side of three viewport heights.
            QTest::addRow("%s, %s, just beyond three screens", list, end) << sticky << edge << 301 << false;
            QTest::addRow("%s, %s, just within three screens", list, end) << sticky << edge << 299 << true;
        }
    }
}

void TestListView::moreWantedWithinThreeScreens()
{
    QFETCH(Edge, sticky);
    QFETCH(Edge, edge);
    QFETCH(int, screensAway);
    QFETCH(bool, wanted);

    // Fixed rows with an exact estimate make distances to both edges exact: 200 * 50 = 10000 px in
    // total.
    Fixture f(sticky, 200, 50, true);
    // With a viewport height of 300, 299 hundredths gives 897 px.
    const qint64 away = qint64(f.vh()) * screensAway / 100;
    // span is the largest distance from the list's top to the viewport's top, the total height
    // minus one viewport.
    const qint64 span = 200 * 50 - f.vh();
    // For the bottom edge, the top distance span - away leaves exactly `away` below the viewport.
    f.scrollTopTo(edge == Edge::Top ? away : span - away);
    QCOMPARE(f.view.distanceToEdge(edge), away);
    const int i = edge == Edge::Top ? 0 : 1;
    // Only the signals emitted by rearmMore count, not any sent while opening or scrolling.
    const int before = f.more[i];
    f.view.rearmMore(edge);
    QCOMPARE(f.more[i] - before, wanted ? 1 : 0);
}

void TestListView::moreWantedOnceUntilAnswered()
{
    Fixture f(Edge::Bottom, 200, 50, true);
    // Opening at the newest end asks for newer rows only.
    QCOMPARE(f.more[0], 0);
    QCOMPARE(f.more[1], 1);

    // Row 16 is now at the top (16 * 50 = 800), close enough to the top for one request.
    f.scrollTopTo(800);
    QCOMPARE(f.more[0], 1);
    // Moves that stay near the top must not ask again while the first request is unanswered.
    f.view.scrollBy(-10);
    f.view.scrollBy(300);
    f.view.scrollBy(-300);
    QCOMPARE(f.more[0], 1); // not again while unanswered

    // The owner answers with an older page: the reading row stays, and the next approach asks again.
    const int topBefore = f.view.rowRect(16).top();
    // 30 fixed rows at 0 shift row 16 to 46 and put the viewport 2300 px from the top.
    f.insert(0, 30, 50, true);
    QCOMPARE(f.view.rowRect(46).top(), topBefore);
    // The insert alone sends nothing.
    QCOMPARE(f.more[0], 1);
    f.view.scrollToEdge(Edge::Top);
    // Reaching the top again after the answer sends one new request.
    QCOMPARE(f.more[0], 2);

    // An owner whose request failed re-arms explicitly.
    f.view.rearmMore(Edge::Top);
    // Re-arming while at the top asks at once.
    QCOMPARE(f.more[0], 3);
    f.view.scrollBy(20);
    f.view.scrollBy(-20);
    QCOMPARE(f.more[0], 3);
    // The bottom count stays at the single request from opening.
    QCOMPARE(f.more[1], 1);
}

void TestListView::heightChangeResumsOneBlock_data()
{
    QTest::addColumn<int>("reading");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("resums");
    // Reading row 5000 at the top leaves row 5002 on screen.
    QTest::newRow("visible row below the reading row") << 5000 << 5002 << 1;
    QTest::newRow("visible row at the newest end") << -1 << 9998 << 1;
    // Row 100 is far above the reading row, so its new height must not be summed yet.
    QTest::newRow("row off screen: measured when it comes into view") << 5000 << 100 << 0;
}

void TestListView::heightChangeResumsOneBlock()
{
    QFETCH(int, reading);
    QFETCH(int, changed);
    QFETCH(int, resums);

    // 10000 fixed 40 px rows give many blocks, so re-summing one of them is distinguishable from
    // re-summing all.
    Fixture f(Edge::Bottom, 10000, 40, true);
    if (reading >= 0)
        f.view.scrollToRow(reading, 0);
    const int top = reading >= 0 ? f.view.rowRect(reading).top() : 0;
    // blockSums counts block re-sums, so the difference shows how many blocks the change touched.
    const int before = f.view.heights().blockSums();
    const int heightBefore = f.view.heights().height(changed);
    // A fixed row's height equals its base, so the new height is exactly 90.
    f.setBase(changed, 90);
    QCOMPARE(f.view.heights().blockSums() - before, resums);
    if (reading >= 0)
        QCOMPARE(f.view.rowRect(reading).top(), top);
    else
        QCOMPARE(f.view.distanceToEdge(Edge::Bottom), 0);
    // An off-screen row keeps its old 40 px in the view until it is laid out.
    QCOMPARE(f.view.rowRect(changed).height(), resums ? 90 : heightBefore);
}

void TestListView::hitTestsReachTheRow_data()
{
    QTest::addColumn<QPoint>("at"); // inside row 3, from its top-left corner; x < 0 counts from the right
    QTest::addColumn<bool>("contextMenu");
    QTest::addColumn<QString>("expected");

    // (10, 5) lies in FakeRow's 60x16 link area at the row's top-left.
    QTest::newRow("click on a link") << QPoint(10, 5) << false << "link https://example.com/a";
    // x = -10 becomes width - 10, inside the 30 px action area at the top-right.
    QTest::newRow("click on an action") << QPoint(-10, 5) << false << "action 7";
    // y = 30 is below both 16 px high areas, so neither a link nor an action is hit.
    QTest::newRow("click elsewhere") << QPoint(200, 30) << false << "click";
    // FakeRow's text position is x / 10 in row coordinates, so x = 10 gives 1.
    QTest::newRow("context menu on a link") << QPoint(10, 5) << true << "menu https://example.com/a 1";
    // No link leaves an empty %2, hence two spaces; x = 200 gives position 20.
    QTest::newRow("context menu elsewhere") << QPoint(200, 30) << true << "menu  20";
}

void TestListView::hitTestsReachTheRow()
{
    QFETCH(QPoint, at);
    QFETCH(bool, contextMenu);
    QFETCH(QString, expected);

    // With 60 px fixed rows and row 2 at the top, row 3 is the second row, fully inside the
    // viewport.
    Fixture f(Edge::Top, 50, 60, true);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.scrollToRow(2, 0);
    const QRect row = f.view.rowRect(3);
    // A negative x counts back from the row's right edge.
    const QPoint p = row.topLeft() + QPoint(at.x() < 0 ? row.width() + at.x() : at.x(), at.y());

    // Each handler tags its entry with the row number, so the final comparison also checks the
    // row.
    QStringList got;
    connect(&f.view, &ListView::linkActivated,
        [&](int r, const QString& l) { got << QStringLiteral("%1 link %2").arg(r).arg(l); });
    connect(&f.view, &ListView::actionActivated,
        [&](int r, int a) { got << QStringLiteral("%1 action %2").arg(r).arg(a); });
    connect(&f.view, &ListView::rowClicked,
        [&](int r, Qt::KeyboardModifiers) { got << QStringLiteral("%1 click").arg(r); });
    connect(&f.view, &ListView::rowContextMenu, [&](int r, const RowHit& hit, QPoint) {
        got << QStringLiteral("%1 menu %2 %3").arg(r).arg(hit.link).arg(hit.textPosition);
    });

    RowHit pressed;
    // rowPressed carries the hit found at press time, checked below for clicks only.
    connect(&f.view, &ListView::rowPressed, [&](int, const RowHit& hit, Qt::MouseButton) { pressed = hit; });

    // The move sets the hovered row before any press or menu event.
    QTest::mouseMove(f.view.viewport(), p);
    QCOMPARE(f.view.hoveredRow(), 3);
    if (contextMenu) {
        // The context menu event is sent directly to the viewport, as a mouse-triggered menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, f.view.viewport()->mapToGlobal(p));
        QApplication::sendEvent(f.view.viewport(), &event);
    } else {
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, p);
        QCOMPARE(pressed.link, expected.startsWith(QLatin1String("link")) ? f.source.row(3).link : QString());
        QCOMPARE(pressed.action, expected.startsWith(QLatin1String("action")) ? 7 : 0);
    }
    // Exactly one signal must fire, and it must be for row 3.
    QCOMPARE(got, QStringList {QStringLiteral("3 ") + expected});
}

void TestListView::keyboardScrolls_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("page down") << int(Qt::Key_PageDown) << "page";
    QTest::newRow("page up") << int(Qt::Key_PageUp) << "-page";
    QTest::newRow("home") << int(Qt::Key_Home) << "top";
    QTest::newRow("end") << int(Qt::Key_End) << "bottom";
}

void TestListView::keyboardScrolls()
{
    QFETCH(int, key);
    QFETCH(QString, expected);

    Fixture f(Edge::Bottom, 200, 50, true);
    // 4000 px from the top leaves room to page in both directions.
    f.scrollTopTo(4000);
    QTest::keyClick(&f.view, Qt::Key(key));
    const qint64 y = f.view.distanceToEdge(Edge::Top);
    // A page is the viewport height less one single step; for example 300 - 20 gives 280.
    const int page = f.vh() - f.view.verticalScrollBar()->singleStep();
    if (expected == QLatin1String("page"))
        QCOMPARE(y, 4000 + page);
    else if (expected == QLatin1String("-page"))
        QCOMPARE(y, 4000 - page);
    else if (expected == QLatin1String("top"))
        QCOMPARE(y, 0);
    else
        QCOMPARE(f.view.distanceToEdge(Edge::Bottom), 0);
}

void TestListView::textBlockFindsLinksPastEmoji_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("after an emoji drawn from the app's images")
        << u"Xem 👍 tại https://a.vn/x nhé"_s << "https://a.vn/x";
    QTest::newRow("after a flag and a skin tone from the font")
        << u"Chào 🇻🇳🙏🏻 https://b.vn/đường-dẫn ok"_s << u"https://b.vn/đường-dẫn"_s;
    QTest::newRow("first, emoji after") << u"https://c.vn rồi 😂😂"_s << "https://c.vn";
}

void TestListView::textBlockFindsLinksPastEmoji()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    // indexOf counts UTF-16 units, the same unit positionAt returns and the link range uses.
    const int start = int(text.indexOf(url));
    const tl::list::TextBlock block(text, tl::appFont(15), 0, {{start, int(url.size()), url}});
    const int width = 2000;
    // Half the block's height at this width is the middle of its line.
    const qreal y = block.heightForWidth(width) / 2.0;
    // Sweep the line: every point over the link's characters, and only those, finds the link.
    QSet<int> linked;
    int last = -1;
    // The sweep covers every pixel across the natural width, so no character of the link can be
    // skipped.
    for (int x = 0; x < block.naturalWidth(); ++x) {
        const int pos = block.positionAt(QPointF(x, y), width);
        // Positions must never go backwards as x grows, even across multi-unit emoji.
        QVERIFY2(pos >= last, "positions grow along the line");
        last = pos;
        const bool inLink = pos >= start && pos < start + url.size();
        QCOMPARE(block.linkAt(QPointF(x, y), width), inLink ? url : QString());
        if (inLink)
            linked.insert(pos);
    }
    // Every UTF-16 position of the URL must have been found at some x.
    QCOMPARE(linked.size(), int(url.size()));
    // A point 100 px below the text lies outside the block and finds no link.
    QCOMPARE(block.linkAt(QPointF(5, y + 100), width), QString());
}

void TestListView::textBlockWraps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    // 120 px forces this sentence onto several lines, broken between words.
    QTest::newRow("Vietnamese at word boundaries")
        << u"Thông báo nghỉ lễ Quốc khánh cho toàn thể nhân viên công ty 🎉 năm nay"_s << 120;
    // At 80 px the URL cannot fit whole and must be broken inside the word.
    QTest::newRow("a word longer than the line breaks anywhere")
        << u"https://teamlume.example/tài-liệu/hướng-dẫn"_s << 80;
    // At 2000 px nothing wraps, so the three lines come from the newlines alone.
    QTest::newRow("line breaks kept") << u"Dòng một\nDòng hai 😊\nDòng ba"_s << 2000;
}

void TestListView::textBlockWraps()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    // heightForWidth must equal lines * 22, so 22 acts as the height of each line.
    const tl::list::TextBlock block(text, tl::appFont(15), 22);
    const int lines = block.lineCount(width);
    // Every data row is built to need at least three lines.
    QVERIFY(lines >= 3);
    QCOMPARE(block.heightForWidth(width), lines * 22);
    QVERIFY(block.naturalWidth() > 0);
    // Every line fits: a point past the width finds no character.
    QCOMPARE(block.positionAt(QPointF(width + 1, 11), width), -1);
}

namespace {
// The region the viewport repaints.
class PaintRecorder : public QObject {
public:
    // Accumulates the region of every paint event the viewport receives.
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        // Returning false lets each paint event reach the viewport as usual.
        return false;
    }
};
} // namespace

void TestListView::sameHeightChangeRepaintsOnlyItsRow()
{
    Fixture f(Edge::Top, 50, 40, true);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    // Row 10 is moved into view, so the shown range starts away from the list's edges.
    f.view.scrollToRow(10);
    // Paints still pending from the scroll finish before the recorder is installed, so they are
    // not counted.
    QTest::qWait(20);
    PaintRecorder rec;
    f.view.viewport()->installEventFilter(&rec);
    const int first = f.view.firstShownRow();
    // The call goes to the view directly: the row's base and height are unchanged.
    f.view.rowsChanged(first + 2, 1); // a live change that keeps the row's height
    QTest::qWait(20);
    QCOMPARE(rec.painted, QRegion(f.view.rowRect(first + 2)));
    // A change that keeps the height must not scroll the view.
    QCOMPARE(f.view.firstShownRow(), first);
    // Clears the recorded region, so only the paints after the height change are checked.
    rec.painted = {};
    f.setBase(first + 2, 80); // a new height moves the rows below it
    QTest::qWait(20);
    // The repainted area must be taller than the row's new 80 px, because rows below it moved.
    QVERIFY(rec.painted.boundingRect().height() > 80);
    QCOMPARE(f.view.rowRect(first + 2).height(), 80);
}

// QTEST_MAIN supplies main, creating the application and running every slot. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestListView)
#include "test_list_view.moc"
