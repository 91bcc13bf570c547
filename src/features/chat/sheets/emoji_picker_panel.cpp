/*
 * Builds the emoji picker: a painted row of category tabs above a scroll area that holds one grid
 * widget. The grid lays out the current category's emoji in equal square cells. Its height comes
 * from heightForWidth, so the scroll area knows how far to scroll. It builds pixmaps lazily per
 * category and pixel ratio, tracks hover and press by cell index, and emits tapped when a left
 * release lands on the pressed cell. The panel switches the grid's category when a tab is tapped,
 * resets the scroll, passes every grid tap on as emojiTapped, and returns to the first category
 * each time it is shown.
 */
#include "src/features/chat/sheets/emoji_picker_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/emoji.h"
#include "src/features/chat/sheets/emoji_paint.h"

namespace tl {

namespace {
constexpr qreal kPad = 8;
constexpr qreal kGap = 2;
// Cells never grow past this; the glyph inside stays kGlyph pixels whatever the cell size.
constexpr qreal kMaxCell = 44;
constexpr qreal kGlyph = 24;
constexpr qreal kTabGlyph = 20;
// The 20-pixel tab glyph with 10 pixels above and below, plus 2, giving 42. The bottom pixel row
// holds the divider and the two rows above it hold the selected tab's bar.
constexpr int kTabHeight = 20 + 2 * 10 + 2;

// Shared by the grid and the panel so the tab strip and the grid share one background.
QColor panelBackground(const AppTheme& t)
{
    return t.isDark() ? QColor::fromRgb(0x1A2332) : QColor(Qt::white);
}
} // namespace

// ---- grid ----

EmojiGrid::EmojiGrid(QWidget* parent)
    : QWidget(parent)
    , glyphs_(emojiCategories().size())
    , glyphsDpr_(emojiCategories().size(), 0)
{
    // Without tracking, mouseMoveEvent would only fire while a button is held, and hover would not
    // show.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With the scroll area's widgetResizable, this lets the grid get exactly the height all of its
    // rows need at the viewport's width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void EmojiGrid::setCategory(int index)
{
    // Invalid or unchanged indices are ignored. Hover and press are cleared because they are
    // indices into the old category. updateGeometry is needed because the row count, and so the
    // height, changes.
    if (index < 0 || index >= emojiCategories().size() || index == category_)
        return;
    category_ = index;
    hovered_ = pressed_ = -1;
    updateGeometry();
    update();
}

int EmojiGrid::columnsFor(int width) const
{
    // Example: a width of 320 leaves 304; ceil(306 / 46) = ceil(6.65) = 7 columns. Rounding up
    // keeps each cell at 44 or less, since 7 cells of 44 plus gaps would overflow.
    const qreal room = std::max<qreal>(1, width - 2 * kPad);
    // As many columns as fit at the largest cell, rounded up: cells shrink below 44 to fill.
    return std::max(1, int(std::ceil((room + kGap) / (kMaxCell + kGap))));
}

int EmojiGrid::columns() const
{
    return columnsFor(width());
}

qreal EmojiGrid::cellSize() const
{
    const int cols = columns();
    // Splits the room left after the gaps between columns: (304 − 6 × 2) / 7 ≈ 41.7 for a width of
    // 320.
    return (std::max<qreal>(1, width() - 2 * kPad) - (cols - 1) * kGap) / cols;
}

int EmojiGrid::heightForWidth(int width) const
{
    const int cols = columnsFor(width);
    const qreal cell = (std::max<qreal>(1, width - 2 * kPad) - (cols - 1) * kGap) / cols;
    // Rows are rounded up. With 50 emoji in 7 columns there are 8 rows, giving 16 + 8 × 41.7 + 7 ×
    // 2 ≈ 363.7, which the ceil makes 364.
    const int rows = int((emojiCategories().at(category_).emoji.size() + cols - 1) / cols);
    return int(std::ceil(2 * kPad + rows * cell + std::max(0, rows - 1) * kGap));
}

QSize EmojiGrid::sizeHint() const
{
    return {320, heightForWidth(320)};
}

QRectF EmojiGrid::cellRect(int index) const
{
    if (index < 0 || index >= emojiCategories().at(category_).emoji.size())
        return {};
    const int cols = columns();
    const qreal cell = cellSize();
    // Row-major placement: index 9 in 7 columns is row 1, column 2.
    return {kPad + (index % cols) * (cell + kGap), kPad + (index / cols) * (cell + kGap), cell, cell};
}

int EmojiGrid::cellAt(QPointF point) const
{
    const int cols = columns();
    const qreal cell = cellSize();
    const qreal x = point.x() - kPad, y = point.y() - kPad;
    if (x < 0 || y < 0)
        return -1;
    // Points in the gap to the right of or below a cell, past the last column, or past the end of
    // a short last row map to -1.
    const int col = int(x / (cell + kGap)), row = int(y / (cell + kGap));
    if (col >= cols || x - col * (cell + kGap) > cell || y - row * (cell + kGap) > cell)
        return -1;
    const int index = row * cols + col;
    return index < emojiCategories().at(category_).emoji.size() ? index : -1;
}

const QVector<QPixmap>& EmojiGrid::glyphs(qreal dpr) const
{
    QVector<QPixmap>& set = glyphs_[category_];
    // Rebuilt when the pixel ratio changes, for example after a move to another screen, or on
    // first use. Only the category being painted is built.
    if (glyphsDpr_[category_] != dpr || set.isEmpty()) {
        const QStringList& list = emojiCategories().at(category_).emoji;
        set.clear();
        set.reserve(list.size());
        for (const QString& e : list)
            set.append(emojiPixmap(e, kGlyph, dpr));
        glyphsDpr_[category_] = dpr;
    }
    return set;
}

void EmojiGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const AppTheme& t = AppTheme::of(this);
    // Only the dirty rect is filled, and cells outside it are skipped, so a hover change repaints
    // just two cells.
    p.fillRect(event->rect(), panelBackground(t));
    const qreal dpr = devicePixelRatioF();
    const QVector<QPixmap>& set = glyphs(dpr);
    const QStringList& list = emojiCategories().at(category_).emoji;
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < list.size(); ++i) {
        const QRectF r = cellRect(i);
        if (!r.intersects(event->rect()))
            continue;
        if (i == pressed_ || i == hovered_) {
            QColor ink = t.scheme.onSurface;
            // Pressed cells get a stronger tint than hovered ones; a cell that is both shows the
            // pressed tint.
            ink.setAlphaF(i == pressed_ ? 0.12 : 0.06);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRoundedRect(r, 8, 8);
        }
        const QRectF box(r.center().x() - kGlyph / 2, r.center().y() - kGlyph / 2, kGlyph, kGlyph);
        if (!set.at(i).isNull())
            p.drawPixmap(box.topLeft(), set.at(i));
        else
            paintEmojiGlyph(p, box, list.at(i), dpr, t.scheme.onSurface);
    }
}

void EmojiGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press in a gap records -1, so its release emits nothing.
    pressed_ = cellAt(event->position());
    update();
}

void EmojiGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Press is cleared before the checks, so the highlight drops on every release. Dragging off
    // the pressed cell before release cancels the tap.
    const int was = pressed_;
    pressed_ = -1;
    update();
    if (event->button() != Qt::LeftButton || was < 0 || cellAt(event->position()) != was)
        return;
    emit tapped(emojiCategories().at(category_).emoji.at(was));
}

void EmojiGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int cell = cellAt(event->position());
    if (cell != hovered_) {
        // Repaints only the old and new cells. An index of -1 gives an empty rect.
        const QRectF before = cellRect(hovered_), after = cellRect(cell);
        hovered_ = cell;
        update(before.toAlignedRect());
        update(after.toAlignedRect());
    }
}

void EmojiGrid::leaveEvent(QEvent*)
{
    // Clears hover when the pointer leaves; otherwise the last cell would stay tinted.
    if (hovered_ >= 0) {
        update(cellRect(hovered_).toAlignedRect());
        hovered_ = -1;
    }
}

// ---- panel ----

EmojiPickerPanel::EmojiPickerPanel(int height, QWidget* parent)
    : QWidget(parent)
{
    // The top margin of kTabHeight leaves the strip that paintEvent draws the tabs into; the
    // scroll area fills the rest.
    setFixedHeight(height);
    // paintEvent fills the whole rect, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kTabHeight, 0, 0);
    column->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid tracks the viewport's width, and the horizontal bar stays off, so only vertical
    // scrolling happens.
    scroll_->setWidgetResizable(true);
    grid_ = new EmojiGrid(scroll_);
    scroll_->setWidget(grid_);
    column->addWidget(scroll_);
    // Signal-to-signal connection: every grid tap is re-emitted unchanged.
    connect(grid_, &EmojiGrid::tapped, this, &EmojiPickerPanel::emojiTapped);
    setCursor(Qt::ArrowCursor);
}

int EmojiPickerPanel::category() const
{
    return grid_->category();
}

void EmojiPickerPanel::setCategory(int index)
{
    // A tap on the current tab keeps the scroll position. Otherwise the scroll goes back to the
    // top and only the tab strip is repainted, to move the bar.
    if (index == grid_->category())
        return;
    grid_->setCategory(index);
    scroll_->verticalScrollBar()->setValue(0);
    update(0, 0, width(), kTabHeight);
}

QRect EmojiPickerPanel::tabRect(int index) const
{
    const int n = int(emojiCategories().size());
    // Tabs split the width evenly: 7 categories across 350 pixels gives 50 each.
    const qreal w = qreal(width()) / n;
    return QRectF(index * w, 0, w, kTabHeight - 1).toAlignedRect();
}

void EmojiPickerPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const AppTheme& t = AppTheme::of(this);
    p.fillRect(rect(), panelBackground(t));
    p.setRenderHint(QPainter::Antialiasing);
    const auto& cats = emojiCategories();
    for (int i = 0; i < cats.size(); ++i) {
        const QRectF r = tabRect(i);
        const QRectF glyph(r.center().x() - kTabGlyph / 2, 10, kTabGlyph, kTabGlyph);
        paintEmojiGlyph(p, glyph, cats.at(i).tab, devicePixelRatioF(), t.scheme.onSurface);
        if (i == grid_->category())
            p.fillRect(QRectF(r.left(), kTabHeight - 3, r.width(), 2), t.scheme.primary);
    }
    QColor line = t.scheme.outline;
    line.setAlphaF(0.4);
    p.fillRect(QRectF(0, kTabHeight - 1, width(), 1), line);
}

void EmojiPickerPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on a left release inside the tab strip alone, whatever the press was.
    if (event->button() != Qt::LeftButton || event->position().y() >= kTabHeight)
        return;
    for (int i = 0; i < emojiCategories().size(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            setCategory(i);
            return;
        }
    }
}

void EmojiPickerPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows that come from the window system are skipped. When the panel is already on the first
    // category, setCategory returns early and the scroll position is kept.
    if (!event->spontaneous())
        setCategory(0);
}

} // namespace tl
