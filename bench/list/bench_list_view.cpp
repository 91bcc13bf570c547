// The painted list with 10,000 message-like rows: 1 to 20 lines of Vietnamese text with emoji,
// every fifth row with a picture placeholder. Figures: one scroll frame (scroll, lay out the rows
// that come into view, paint) at 1x and 2x, 50 rows inserted above the reading position, a width
// change and one row's height change.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <vector>

#include "src/core/theme/app_theme.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/list/text_block.h"

using namespace tl::list;

namespace {

// 10,000 rows shown in a 720×900 viewport.
constexpr int kRows = 10000;
constexpr QSize kViewport(720, 900);

const QStringList& sentences()
{
    static const QStringList s = {
        QStringLiteral("Chào cả nhóm 👋, sáng nay mình họp giao ban lúc 9 giờ nhé!"),
        QStringLiteral("Báo cáo tiến độ dự án tháng này đã được cập nhật trên hệ thống 📊"),
        QStringLiteral("Ừ, để mình kiểm tra lại số liệu rồi phản hồi sau 😊"),
        QStringLiteral("Cảm ơn bạn rất nhiều vì đã hỗ trợ đội kỹ thuật hôm qua 🙏🏻"),
        QStringLiteral("Tuần sau nghỉ lễ Quốc khánh 🇻🇳 nên lịch trực sẽ thay đổi một chút."),
        QStringLiteral("Ai còn thiếu phiếu đánh giá thì nộp trước thứ Sáu giúp mình 🔥🔥"),
        QStringLiteral("Xem chi tiết tại https://teamlume.example/tai-lieu/huong-dan-su-dung"),
        QStringLiteral("Đồng ý với phương án thứ hai, chi phí hợp lý hơn và triển khai nhanh hơn 👍"),
    };
    return s;
}

// A message bubble: text that wraps, an optional picture below it.
class BenchRow : public ListRow {
public:
    // A row joins 1 + (seed·7) % 20 sentences, from 1 to 20, starting at sentence seed % 8. For
    // example, seed 3 gives 1 + 21 % 20 = 2 sentences. Because 3 divides seed 3, they are joined
    // by a newline; other seeds use spaces.
    BenchRow(int seed, const QFont& font, qreal lineHeight)
    {
        const int parts = 1 + (seed * 7) % 20;
        QString text;
        for (int k = 0; k < parts; ++k) {
            if (k > 0)
                text += (seed % 3 == 0) ? QStringLiteral("\n") : QStringLiteral(" ");
            text += sentences()[(seed + k) % sentences().size()];
        }
        QList<TextBlock::Link> links;
        const QString url = QStringLiteral("https://teamlume.example/tai-lieu/huong-dan-su-dung");
        // indexOf finds only the first copy of the address, so a row gets at most one link even
        // when its sentence appears more than once.
        if (const int at = text.indexOf(url); at >= 0)
            links.append({at, int(url.size()), url});
        text_ = std::make_unique<TextBlock>(text, font, lineHeight, links);
        // Every fifth row (seed 0, 5, 10…) has a picture. Seeds 1, 5, 9… are the user's own and
        // are drawn on the right.
        picture_ = seed % 5 == 0;
        mine_ = seed % 4 == 1;
    }
    // Counts computeHeight calls across all rows. Benchmarks subtract the value taken before their
    // loop to get the rows laid out per change.
    static inline int layouts = 0; // rows laid out for a width, all rows together

    void togglePicture()
    {
        picture_ = !picture_;
        // The row's height depends on picture_, so its layout is invalidated here. The view learns
        // of the change only through rowsChanged, which BM_OneRowHeightChange calls.
        invalidateLayout();
    }

    void paint(QPainter& p, const RowPaintContext& c) const override
    {
        const tl::MessageRowStyle& s = c.styles.message;
        // Paint uses the same width helpers as computeHeight, so the picture lands where the
        // height made room for it: below the text and a 6 px gap.
        const QRectF bubble = bubbleRect(c.width, c.height);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(mine_ ? s.bubbleMine : s.bubbleOther);
        p.drawRoundedRect(bubble, s.bubbleRadius, s.bubbleRadius);
        const QPointF textAt = bubble.topLeft() + QPointF(s.bubblePadding.left(), s.bubblePadding.top());
        text_->draw(p, textAt, textWidth(c.width), mine_ ? s.textMine : s.textOther, s.link);
        if (picture_) {
            const QRectF pic(bubble.left() + s.bubblePadding.left(),
                textAt.y() + text_->heightForWidth(textWidth(c.width)) + 6, textWidth(c.width), pictureHeight(c.width));
            p.setBrush(s.mediaPlaceholder);
            p.drawRoundedRect(pic, s.mediaRadius, s.mediaRadius);
        }
    }
    // The point is moved into text coordinates by subtracting the bubble's top-left and its
    // padding, the same offsets paint uses, so hit-testing matches what is drawn.
    QString linkAt(QPoint point, int width) const override
    {
        const tl::MessageRowStyle& s = style();
        const QRectF bubble = bubbleRect(width, heightForWidth(width));
        return text_->linkAt(QPointF(point) - bubble.topLeft() - QPointF(s.bubblePadding.left(), s.bubblePadding.top()),
            textWidth(width));
    }

protected:
    // Natural width is the text's widest line plus horizontal bubble padding. Natural height is
    // the vertical bubble padding plus 20.
    QSize computeNaturalSize() const override
    {
        const tl::MessageRowStyle& s = style();
        return QSize(text_->naturalWidth() + int(s.bubblePadding.left() + s.bubblePadding.right()),
            int(s.bubblePadding.top() + s.bubblePadding.bottom()) + 20);
    }
    // Height is the outer vertical padding plus the bubble's vertical padding plus the wrapped
    // text height, plus 6 and the picture height when there is a picture.
    int computeHeight(int width) const override
    {
        ++layouts;
        const tl::MessageRowStyle& s = style();
        int h = int(s.padding.top() + s.padding.bottom() + s.bubblePadding.top() + s.bubblePadding.bottom());
        h += text_->heightForWidth(textWidth(width));
        if (picture_)
            h += 6 + pictureHeight(width);
        return h;
    }

private:
    // Layout takes its style from a light theme built once here, not from the paint context.
    static const tl::MessageRowStyle& style()
    {
        static const tl::AppTheme theme = tl::AppTheme::light();
        return theme.lists.message;
    }
    // Bubble width is the space left after the row padding and the avatar column, capped by the
    // smaller of bubbleMaxWidth and bubbleMaxWidthRatio · width. It is never below 40.
    int bubbleWidth(int width) const
    {
        const tl::MessageRowStyle& s = style();
        const int room = int(width - s.padding.left() - s.padding.right() - s.avatarSize - s.avatarGap);
        const int widest = int(std::min(s.bubbleMaxWidth, s.bubbleMaxWidthRatio * width));
        return std::max(40, std::min(room, widest));
    }
    // Text width is the bubble width minus its horizontal padding, never below 20.
    int textWidth(int width) const
    {
        const tl::MessageRowStyle& s = style();
        return std::max(20, bubbleWidth(width) - int(s.bubblePadding.left() + s.bubblePadding.right()));
    }
    // A picture is three quarters as tall as the text is wide, capped at mediaMaxHeight. For
    // example, a text width of 400 gives 300 unless the cap is lower.
    int pictureHeight(int width) const { return std::min(int(style().mediaMaxHeight), textWidth(width) * 3 / 4); }
    QRectF bubbleRect(int width, int height) const
    {
        const tl::MessageRowStyle& s = style();
        const int w = bubbleWidth(width);
        // Own bubbles end at the right padding. Others start after the left padding, the avatar
        // and the gap.
        const qreal x = mine_ ? width - s.padding.right() - w : s.padding.left() + s.avatarSize + s.avatarGap;
        return QRectF(x, s.padding.top(), w, height - s.padding.top() - s.padding.bottom());
    }

    std::unique_ptr<TextBlock> text_;
    bool picture_ = false;
    bool mine_ = false;
};

// The source only exposes the vector. Benchmarks edit rows directly and then tell the view through
// rowsInserted, rowsRemoved or rowsChanged.
class BenchSource : public ListSource {
public:
    std::vector<std::unique_ptr<BenchRow>> rows;
    int rowCount() const override { return int(rows.size()); }
    const ListRow& rowAt(int index) const override { return *rows[size_t(index)]; }
};

struct Setup {
    // source is declared first so it is destroyed last, after the view that reads it. view is
    // declared after window, so it is destroyed, and leaves its parent, before the window deletes
    // its children.
    BenchSource source;
    QWidget window; // resizing the list then costs only the list, not a new window surface
    ListView view {&window};
    QFont font;
    qreal lineHeight;
    int seed = 0;

    Setup()
    {
        const tl::AppTheme theme = tl::AppTheme::light();
        font = theme.lists.message.text.font();
        lineHeight = theme.lists.message.text.lineHeight();
        for (int i = 0; i < kRows; ++i)
            source.rows.push_back(make());
        view.setEstimatedRowHeight(120);
        window.resize(kViewport);
        view.resize(kViewport);
        view.setSource(&source);
        window.show();
        // Events are processed once, so showing and the initial layout finish before any benchmark
        // starts.
        QCoreApplication::processEvents();
    }
    std::unique_ptr<BenchRow> make() { return std::make_unique<BenchRow>(seed++, font, lineHeight); }
};

// All five benchmarks share one Setup, built on first use, so each starts from the state the
// previous one left. That includes its scroll position and view size.
Setup& setup()
{
    static Setup s;
    return s;
}

void scrollFrame(benchmark::State& state, qreal dpr)
{
    Setup& s = setup();
    QWidget* vp = s.view.viewport();
    // The target is sized in physical pixels and given the dpr, so rendering still works in the
    // viewport's logical coordinates.
    QImage target(vp->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    s.view.scrollToEdge(Edge::Bottom);
    for (auto _ : state) {
        // When the top is reached the view jumps back to the bottom, so upward scrolling can go on
        // for any number of iterations.
        if (s.view.distanceToEdge(Edge::Top) == 0)
            s.view.scrollToEdge(Edge::Bottom);
        s.view.scrollBy(-97); // a wheel notch and a bit: new rows come into view every frame or two
        vp->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rows"] = s.source.rowCount();
}

void BM_ScrollFrame1x(benchmark::State& state)
{
    scrollFrame(state, 1);
}
void BM_ScrollFrame2x(benchmark::State& state)
{
    scrollFrame(state, 2);
}

void BM_Insert50AboveAnchor(benchmark::State& state)
{
    Setup& s = setup();
    // Anchors at the middle row, so there are rows above and below the reading position.
    s.view.scrollToRow(s.source.rowCount() / 2, 0.3);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<BenchRow>> page;
        for (int k = 0; k < 50; ++k)
            page.push_back(s.make());
        s.source.rows.insert(
            s.source.rows.begin(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        const int reading = s.view.anchorRow() + 50; // its index once the page is in
        // The anchor's top is recorded before the insert. The same row, now 50 indices later, must
        // keep that top, or the run is marked as failed.
        const int topBefore = s.view.rowRect(s.view.anchorRow()).top();
        state.ResumeTiming();
        // Only the view's handling of the insert is timed. Building the page and moving it into
        // the vector are paused.
        s.view.rowsInserted(0, 50);
        state.PauseTiming();
        if (s.view.rowRect(reading).top() != topBefore)
            state.SkipWithError("the reading row moved");
        // Back to 10,000 rows, so every iteration inserts into the same list.
        s.source.rows.erase(s.source.rows.begin(), s.source.rows.begin() + 50);
        // The removal is untimed and restores the same view state for the next insert.
        s.view.rowsRemoved(0, 50);
        state.ResumeTiming();
    }
}

void BM_WidthChange(benchmark::State& state)
{
    Setup& s = setup();
    s.view.scrollToRow(s.source.rowCount() / 3, 0.3);
    bool narrow = false;
    // kAvgIterations divides the counter by the iteration count, turning total layouts into rows
    // laid out per width change.
    const int layoutsBefore = BenchRow::layouts;
    for (auto _ : state) {
        narrow = !narrow;
        // The width alternates between 600 and 720 while the window keeps its size.
        s.view.resize(kViewport.width() - (narrow ? 120 : 0), kViewport.height());
    }
    state.counters["rowsLaidOut/change"]
        = benchmark::Counter(double(BenchRow::layouts - layoutsBefore), benchmark::Counter::kAvgIterations);
}

void BM_OneRowHeightChange(benchmark::State& state)
{
    Setup& s = setup();
    // Restores the full viewport, since BM_WidthChange may have left the view 600 wide.
    s.view.resize(kViewport);
    const int reading = s.source.rowCount() / 4;
    s.view.scrollToRow(reading, 0);
    // The changed row is just below the reading row, and each toggle adds or removes its picture,
    // changing its height every iteration.
    const int changed = reading + 1;
    // Before and after values of blockSums give its change per iteration in the counter below.
    const int before = s.view.heights().blockSums();
    const int layoutsBefore = BenchRow::layouts;
    for (auto _ : state) {
        s.source.rows[size_t(changed)]->togglePicture();
        s.view.rowsChanged(changed, 1);
    }
    state.counters["blockSums/change"]
        = benchmark::Counter(double(s.view.heights().blockSums() - before), benchmark::Counter::kAvgIterations);
    state.counters["rowsLaidOut/change"]
        = benchmark::Counter(double(BenchRow::layouts - layoutsBefore), benchmark::Counter::kAvgIterations);
}

// Registration order sets the run order. Because Setup is shared, later benchmarks start from the
// scroll position and size the earlier ones leave behind.
BENCHMARK(BM_ScrollFrame1x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFrame2x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Insert50AboveAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WidthChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneRowHeightChange)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Resources are made available after QApplication and before any benchmark builds rows or
    // paints.
    tl::ensureAppResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
