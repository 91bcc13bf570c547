/*
 * Draws and hit-tests a grid of the days of one month with optional marks per day, in two
 * variants: compact cells (a circle with dots or small labels) and full cells (a day label over a
 * stack of chips); `AppMonthWeekdayRow` paints the weekday names above it. The grid keeps the
 * first of the month, its grid days from `monthGridDays` and a mark list per day, rebuilt from the
 * `marksFor_` callback whenever the month or the callback changes. `viewOf` derives one cell's
 * layout, and painting, `markRectF` and hit testing all reuse it, so what is drawn and what a tap
 * finds agree. A press and a release on the same cell and mark either run that mark's `onTap` or
 * emit `dayTapped`. Fonts and palette are cached by `ensureFonts` and dropped on palette, font,
 * style or variant changes.
 */
#include "src/core/widgets/pickers/app_month_grid.h"

#include "src/core/widgets/pickers/picker_fonts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tl {

using namespace pickers;
using namespace Qt::StringLiterals;

namespace {
// Full cells: the day label takes the first 40 pixels of a cell (the chip formula reserves
// them), every chip 22 plus a gap of 4, the overflow line 19.
constexpr qreal kFullLabelTop = 4;
constexpr qreal kFullLabelHeight = 22;
constexpr qreal kFullChipTop = 38;
constexpr qreal kFullChipHeight = 22;
constexpr qreal kFullChipStep = 26;
// Floor for a full row: a row without marks would need only the 40 reserved pixels, but stays 64
// tall.
constexpr qreal kFullMinRow = 64;
// Compact cells.
constexpr qreal kDot = 5;
constexpr qreal kDotGap = 3;
constexpr qreal kDotTop = 2;
// A roomy cell of 64 pixels holds the circle, two labels and the "+n" line.
constexpr qreal kLabelHeight = 11;
constexpr qreal kLabelGap = 1;
constexpr qreal kRoomyTop = 1;
// Height of the compact "+n" line drawn under the labels.
constexpr qreal kRestHeight = 10;

// Multiplies the colour's own alpha, so a colour already at 0.5 ends at 0.08 when given 0.16.
QColor withAlpha(QColor c, qreal opacity)
{
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// Qt's raster engine hands fills taller than about 96 scan lines to its thread pool; for the
// many mid-sized fills of a month that hand-off costs more than the fill. Bands of 64 lines
// stay on the painting thread.
void fillInBands(QPainter& p, const QRectF& rect, const QColor& color)
{
    constexpr qreal kBand = 64;
    // The last band is cut to what is left: a rect 150 tall fills bands of 64, 64 and 22; an empty
    // rect fills nothing.
    for (qreal top = rect.top(); top < rect.bottom(); top += kBand)
        p.fillRect(QRectF(rect.left(), top, rect.width(), std::min(kBand, rect.bottom() - top)), color);
}
} // namespace

// ---------------------------------------------------------------------------------------------

AppMonthWeekdayRow::AppMonthWeekdayRow(bool large, QWidget* parent)
    : QWidget(parent)
    , large_(large)
{
    // Fixed vertical policy, so the height comes from `sizeHint`.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AppMonthWeekdayRow::sizeHint() const
{
    // 32 pixels per weekday column in the hint; 30 tall when large, else 24.
    return QSize(7 * 32, large_ ? 30 : 24);
}

void AppMonthWeekdayRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Pal pal = Pal::of(this);
    p.setFont(pickerFont(this, large_ ? 13 : 11.5, QFont::Bold));
    p.setPen(pal.secondary);
    // Columns are the whole width over seven, matching the grid's columns below; `weekdayLabels`
    // must hold at least seven entries for `at(i)`.
    const qreal w = width() / 7.0;
    const auto& labels = weekdayLabels();
    for (int i = 0; i < 7; ++i)
        p.drawText(QRectF(i * w, 0, w, height()), Qt::AlignCenter, labels.at(i));
}

// ---------------------------------------------------------------------------------------------

AppMonthGrid::AppMonthGrid(QWidget* parent)
    : QWidget(parent)
{
    // Not opaque: compact cells paint no background, so the parent's background shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height follows width so compact rows can stay square.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Starts on the current month with today selected; the marks stay empty until `setMarksFor` or
    // `reloadMarks` runs.
    month_ = firstOfMonth(QDate::currentDate());
    selected_ = QDate::currentDate();
    days_ = monthGridDays(month_);
}

void AppMonthGrid::setMonth(QDate month)
{
    // Normalised to the first of the month, so passing any day of the shown month does nothing,
    // not even a mark rebuild.
    const QDate first = firstOfMonth(month);
    if (first == month_)
        return;
    month_ = first;
    days_ = monthGridDays(month_);
    // The new grid days need their own marks; the rebuild also repaints and updates geometry.
    rebuildMarks();
}

void AppMonthGrid::setSelected(QDate day)
{
    // Same day: no repaint.
    if (day == selected_)
        return;
    selected_ = day;
    update();
}

void AppMonthGrid::setMarksFor(MarksFor marksFor)
{
    marksFor_ = std::move(marksFor);
    // The callback is run at once, once for every grid day.
    rebuildMarks();
}

void AppMonthGrid::reloadMarks()
{
    // For when the data behind the same callback has changed.
    rebuildMarks();
}

void AppMonthGrid::setExpand(bool expand)
{
    if (expand == expand_)
        return;
    // Expanded, the rows split the widget's own height evenly, so height-for-width is turned off
    // and the grid takes spare vertical space.
    expand_ = expand;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(!expand_);
    policy.setVerticalPolicy(expand_ ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void AppMonthGrid::setVariant(AppMonthGridVariant variant)
{
    if (variant == variant_)
        return;
    variant_ = variant;
    // Font sizes depend on the variant, so the cache must be rebuilt on the next paint.
    fontsReady_ = false;
    updateGeometry();
    update();
}

void AppMonthGrid::rebuildMarks()
{
    // `anyMarks_` tells compact cells whether to keep room for a dot row.
    anyMarks_ = false;
    for (int i = 0; i < kGridDays; ++i) {
        marks_[i] = marksFor_ ? marksFor_(days_[i]) : QList<CalendarDayMark>();
        anyMarks_ = anyMarks_ || !marks_[i].isEmpty();
    }
    // A press begun before the rebuild is dropped, so its release does nothing.
    pressed_ = {};
    // Full rows grow with their mark counts, so the size hint may change.
    updateGeometry();
    update();
}

// Three cases: expanded rows share the height; compact rows are square, e.g. width 280 gives 40;
// full rows fit their fullest day, e.g. three chips give 40 + 3 × 26 = 118.
qreal AppMonthGrid::rowHeightFor(int width, int height, int row) const
{
    if (expand_)
        return height / qreal(kGridRows);
    if (variant_ == AppMonthGridVariant::compact)
        return width / qreal(kGridColumns);
    // A full cell's natural height shows every chip of the fullest day of its row.
    qsizetype most = 0;
    for (int c = 0; c < kGridColumns; ++c)
        most = std::max(most, marks_[row * kGridColumns + c].size());
    return std::max(kFullMinRow, 40 + kFullChipStep * qreal(most));
}

bool AppMonthGrid::hasHeightForWidth() const
{
    return !expand_;
}

// Passes height 0: only the expanded case reads the height, and then height-for-width is off. The
// fractional total is rounded up.
int AppMonthGrid::heightForWidth(int width) const
{
    qreal total = 0;
    for (int r = 0; r < kGridRows; ++r)
        total += rowHeightFor(width, 0, r);
    return int(std::ceil(total));
}

QSize AppMonthGrid::sizeHint() const
{
    const int w = variant_ == AppMonthGridVariant::compact ? 7 * 40 : 7 * 120;
    // Hint width is 280 for compact and 840 for full; expanded, the height is a fixed figure,
    // otherwise the height for that width.
    return QSize(w, expand_ ? (variant_ == AppMonthGridVariant::compact ? 6 * 40 : 6 * 100) : heightForWidth(w));
}

QSize AppMonthGrid::minimumSizeHint() const
{
    // At least 24 pixels per cell; not expanded, the minimum height is left to height-for-width.
    return QSize(7 * 24, expand_ ? 6 * 24 : 0);
}

QRectF AppMonthGrid::cellRectF(int index) const
{
    // Edges are computed from the whole width and height, not by adding up cell sizes, so the
    // last column and row end exactly on the grid's edge.
    const int row = index / kGridColumns;
    const int col = index % kGridColumns;
    // E.g. width 300, column 2: left 600 / 7 ≈ 85.71, right 900 / 7 ≈ 128.57.
    const qreal left = col * width() / qreal(kGridColumns);
    const qreal right = (col + 1) * width() / qreal(kGridColumns);
    if (expand_) {
        const qreal top = row * height() / qreal(kGridRows);
        return QRectF(left, top, right - left, (row + 1) * height() / qreal(kGridRows) - top);
    }
    // Not expanded, a row's top is the sum of the heights of the rows above it.
    qreal top = 0;
    for (int r = 0; r < row; ++r)
        top += rowHeightFor(width(), height(), r);
    return QRectF(left, top, right - left, rowHeightFor(width(), height(), row));
}

QRect AppMonthGrid::cellRect(QDate day) const
{
    // Empty rect for a day not in the grid; `toAlignedRect` rounds outward to whole pixels.
    const auto it = std::find(days_.begin(), days_.end(), day);
    if (it == days_.end())
        return {};
    return cellRectF(int(it - days_.begin())).toAlignedRect();
}

AppMonthGrid::CellView AppMonthGrid::viewOf(int index, const QRectF& cell, QDate today) const
{
    CellView v;
    v.date = days_[index];
    // Month and year are both compared, so the same month number from another year counts as
    // outside.
    v.inMonth = v.date.month() == month_.month() && v.date.year() == month_.year();
    v.today = v.date == today;
    v.selected = v.date == selected_;
    v.height = cell.height();
    const int m = int(marks_[index].size());
    if (variant_ == AppMonthGridVariant::compact) {
        v.roomy = isRoomyCell(v.height);
        v.circle = compactCircleDiameter(v.height, m > 0);
        v.dayLabel = QString::number(v.date.day());
        // Roomy compact cells show up to two labels and count the rest; others show up to three
        // dots and no count. E.g. five marks: labels 2, rest 3, or dots 3.
        if (m > 0 && v.roomy) {
            v.labels = std::min(m, 2);
            v.rest = m - v.labels;
        } else if (m > 0) {
            v.dots = std::min(m, 3);
        }
        const qreal d = v.circle;
        qreal top;
        if (v.roomy) {
            top = cell.top() + kRoomyTop;
        } else {
            // The number and its dots are centred together. While any day of the grid has
            // dots, a day without them keeps the room for them, so the numbers of a week stay
            // on one line.
            const bool dotRow = v.dots > 0 || anyMarks_;
            // E.g. cell top 0, height 40, circle 30 with a dot row: (40 − 7) / 2 − 15 = 1.5;
            // without one: 20 − 15 = 5.
            top = cell.top() + (cell.height() - (dotRow ? kDotTop + kDot : 0)) / 2 - d / 2;
        }
        v.circleRect = QRectF(cell.center().x() - d / 2, top, d, d);
    } else {
        v.dayLabel = fullCellDayLabel(v.date);
        // How many chips fit is left to `fullCellChipCount`; the rest goes to the "+n" line.
        v.labels = fullCellChipCount(v.height, m);
        v.rest = m - v.labels;
    }
    return v;
}

AppMonthGrid::CellView AppMonthGrid::cellView(QDate day) const
{
    const auto it = std::find(days_.begin(), days_.end(), day);
    if (it == days_.end())
        return {};
    const int index = int(it - days_.begin());
    // Uses the current date, like painting does.
    return viewOf(index, cellRectF(index), QDate::currentDate());
}

QRectF AppMonthGrid::markRectF(int index, const QRectF& cell, int markIndex) const
{
    // An invalid date for today: it has no effect on geometry. Marks not drawn as labels or chips
    // (dots, or those counted in "+n") get an empty rect.
    const CellView v = viewOf(index, cell, QDate());
    if (markIndex < 0 || markIndex >= v.labels)
        return {};
    if (variant_ == AppMonthGridVariant::full) {
        // Chips are inset 4 pixels each side and stacked every 26 from 38; e.g. chip 1 starts at
        // top + 64.
        return QRectF(
            cell.left() + 4, cell.top() + kFullChipTop + markIndex * kFullChipStep, cell.width() - 8, kFullChipHeight);
    }
    // Compact labels stack under the circle; e.g. circle 24, label 1: top + 1 + 24 + 1 + 12 = top
    // + 38.
    const qreal top = cell.top() + kRoomyTop + v.circle + kLabelGap + markIndex * (kLabelHeight + kLabelGap);
    return QRectF(cell.left() + 2, top, cell.width() - 4, kLabelHeight);
}

QRect AppMonthGrid::markRect(QDate day, int markIndex) const
{
    const auto it = std::find(days_.begin(), days_.end(), day);
    if (it == days_.end())
        return {};
    const int index = int(it - days_.begin());
    return markRectF(index, cellRectF(index), markIndex).toAlignedRect();
}

QDate AppMonthGrid::dayAt(QPoint pos) const
{
    const Hit hit = hitAt(pos);
    return hit.cell >= 0 ? days_[hit.cell] : QDate();
}

AppMonthGrid::Hit AppMonthGrid::hitAt(QPointF pos) const
{
    // No bottom check here: a point below the last row falls through the loop to an empty hit.
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= width())
        return {};
    // Clamped so a fraction at the right edge cannot give an eighth column.
    const int col = std::clamp(int(pos.x() / (width() / qreal(kGridColumns))), 0, kGridColumns - 1);
    for (int r = 0; r < kGridRows; ++r) {
        // Every cell of a row has the row's height, so the first cell's bottom stands for the row.
        if (pos.y() < cellRectF(r * kGridColumns).bottom()) {
            Hit hit;
            hit.cell = r * kGridColumns + col;
            // Only full chips are tappable, and only drawn ones with an `onTap`; otherwise the tap
            // is on the day.
            if (variant_ == AppMonthGridVariant::full) {
                const QRectF cell = cellRectF(hit.cell);
                const auto& marks = marks_[hit.cell];
                for (int m = 0; m < marks.size(); ++m) {
                    if (marks[m].onTap && markRectF(hit.cell, cell, m).contains(pos)) {
                        hit.mark = m;
                        break;
                    }
                }
            }
            return hit;
        }
    }
    return {};
}

void AppMonthGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Kept until release, which must land on the same cell and mark.
    pressed_ = hitAt(event->position());
    event->accept();
}

void AppMonthGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const Hit pressed = pressed_;
    pressed_ = {};
    const Hit released = hitAt(event->position());
    // A drag to another cell, from a chip onto its cell or the reverse, or a press off the grid
    // cancels the tap.
    if (pressed.cell < 0 || pressed.cell != released.cell || pressed.mark != released.mark)
        return;
    event->accept();
    if (pressed.mark >= 0) {
        // Copy the action: it may change the marks (and so this list) while it runs.
        const auto action = marks_[pressed.cell][pressed.mark].onTap;
        action();
        return;
    }
    emit dayTapped(days_[pressed.cell]);
}

void AppMonthGrid::changeEvent(QEvent* event)
{
    // Cached fonts and palette come from the widget's palette, font and style; they are rebuilt on
    // the next paint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange)
        fontsReady_ = false;
    QWidget::changeEvent(event);
}

void AppMonthGrid::ensureFonts() const
{
    if (fontsReady_)
        return;
    pal_ = Pal::of(this);
    numberFont_ = pickerFont(this, variant_ == AppMonthGridVariant::full ? 12.5 : 13, QFont::Normal);
    numberBoldFont_ = pickerFont(this, variant_ == AppMonthGridVariant::full ? 12.5 : 13, QFont::Bold);
    labelFont_ = pickerFont(this, 12.5, QFont::Medium);
    labelBoldFont_ = pickerFont(this, 12.5, QFont::ExtraBold);
    smallFont_ = pickerFont(this, variant_ == AppMonthGridVariant::full ? 11 : 9.5, QFont::Medium);
    // A copy of the small font with strike-out for struck marks.
    smallStruckFont_ = smallFont_;
    smallStruckFont_.setStrikeOut(true);
    // Prepared chip texts were laid out with the old font.
    chipTexts_.clear();
    fontsReady_ = true;
}

const QStaticText& AppMonthGrid::chipText(const QString& label, qreal width) const
{
    // The separator keeps "a1" at width 2 apart from "a" at width 12. The width is truncated, so
    // close fractional widths share one entry.
    const QString key = label + QChar(0x1F) + QString::number(int(width));
    if (const auto it = chipTexts_.constFind(key); it != chipTexts_.constEnd())
        return *it;
    // Bounded by dropping the whole cache once it passes 4000 entries.
    if (chipTexts_.size() > 4000)
        chipTexts_.clear();
    // Elided to the width and laid out once, then reused by every paint with the same key.
    QStaticText text(QFontMetricsF(smallFont_).elidedText(label, Qt::ElideRight, width));
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), smallFont_);
    return *chipTexts_.insert(key, text);
}

void AppMonthGrid::paintEvent(QPaintEvent* event)
{
    ensureFonts();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Read once per paint so every cell agrees on today.
    const QDate today = QDate::currentDate();
    const QRectF clip = event->rect();
    for (int i = 0; i < kGridDays; ++i) {
        const QRectF cell = cellRectF(i);
        // Only cells touching the exposed area are laid out and painted.
        if (!cell.intersects(clip))
            continue;
        const CellView view = viewOf(i, cell, today);
        if (variant_ == AppMonthGridVariant::compact)
            paintCompact(p, i, cell, view);
        else
            paintFull(p, i, cell, view);
    }
}

void AppMonthGrid::paintCompact(QPainter& p, int index, const QRectF& cell, const CellView& v) const
{
    const auto& marks = marks_[index];
    const qreal d = v.circle;
    const QRectF circle = v.circleRect;
    if (v.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal_.accent);
        p.drawEllipse(circle);
    }
    // Priority: selected is white, then days outside the month are muted, then today takes the
    // accent, else the normal day colour.
    QColor text = v.selected ? QColor(Qt::white) : !v.inMonth ? pal_.muted : v.today ? pal_.accent : pal_.dayText;
    p.setFont(v.selected || v.today ? numberBoldFont_ : numberFont_);
    p.setPen(text);
    p.drawText(circle, Qt::AlignCenter, v.dayLabel);

    if (v.dots > 0) {
        // E.g. three dots: 3 × 5 + 2 × 3 = 21 pixels, centred under the circle.
        const qreal rowWidth = v.dots * kDot + (v.dots - 1) * kDotGap;
        qreal x = cell.center().x() - rowWidth / 2;
        const qreal y = circle.bottom() + kDotTop;
        p.setPen(Qt::NoPen);
        for (int m = 0; m < v.dots; ++m) {
            p.setBrush(marks[m].color);
            p.drawEllipse(QRectF(x, y, kDot, kDot));
            x += kDot + kDotGap;
        }
    }
    if (v.labels > 0) {
        // Compact labels are elided on every paint, without the static text cache.
        const QFontMetricsF fm(smallFont_);
        for (int m = 0; m < v.labels; ++m) {
            const QRectF r = markRectF(index, cell, m);
            const auto& mark = marks[m];
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(mark.color, 0.16));
            p.drawRoundedRect(r, 3, 3);
            p.setFont(mark.struck ? smallStruckFont_ : smallFont_);
            p.setPen(mark.color);
            const QRectF textRect = r.adjusted(3, 0, -3, 0);
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                fm.elidedText(mark.label, Qt::ElideRight, textRect.width()));
        }
        if (v.rest > 0) {
            // The "+n" line sits where the next label would start.
            const qreal y = cell.top() + kRoomyTop + d + kLabelGap + v.labels * (kLabelHeight + kLabelGap);
            p.setFont(smallFont_);
            p.setPen(pal_.secondary);
            p.drawText(QRectF(cell.left() + 2, y, cell.width() - 4, kRestHeight), Qt::AlignVCenter | Qt::AlignHCenter,
                u"+"_s + QString::number(v.rest));
        }
    }
}

void AppMonthGrid::paintFull(QPainter& p, int index, const QRectF& cell, const CellView& v) const
{
    const auto& marks = marks_[index];
    // Selected cells get a faint accent tint and days outside the month the field fill; other
    // cells stay unfilled.
    if (v.selected)
        fillInBands(p, cell, withAlpha(pal_.accent, 0.08));
    else if (!v.inMonth)
        fillInBands(p, cell, pal_.fieldFill);
    // Top and left edges of every cell together draw the grid lines, filled on whole pixels:
    // stroked lines cost more than the rest of the cell together.
    const qreal left = std::floor(cell.left());
    const qreal top = std::floor(cell.top());
    // One pixel along the top, then one down the left below it; no cell draws a right or bottom
    // edge, so the grid's outer right and bottom sides get no line.
    p.fillRect(QRectF(left, top, std::ceil(cell.right()) - left, 1), pal_.divider);
    fillInBands(p, QRectF(left, top + 1, 1, std::ceil(cell.bottom()) - top - 1), pal_.divider);

    const QFont& labelFont = v.today ? labelBoldFont_ : labelFont_;
    p.setFont(labelFont);
    const QFontMetricsF lfm(labelFont);
    // The pill is the text's width plus 14, capped at the cell's width minus 12.
    QRectF label(cell.left() + 6, cell.top() + kFullLabelTop, lfm.horizontalAdvance(v.dayLabel) + 14, kFullLabelHeight);
    label.setWidth(std::min(label.width(), cell.width() - 12));
    if (v.today) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal_.accent);
        p.drawRoundedRect(label, label.height() / 2, label.height() / 2);
        p.setPen(Qt::white);
        p.drawText(label, Qt::AlignCenter, v.dayLabel);
    } else {
        p.setPen(v.inMonth ? pal_.dayText : pal_.muted);
        // Shifted 7 pixels so plain numbers line up with the text inside today's pill.
        p.drawText(label.adjusted(7, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, v.dayLabel);
    }

    for (int m = 0; m < v.labels; ++m) {
        const auto& mark = marks[m];
        const QRectF r = markRectF(index, cell, m);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(mark.color, 0.16));
        p.drawRoundedRect(r, 6, 6);
        p.setBrush(mark.color);
        // A 6-pixel dot at the chip's left; the text starts 16 pixels in, past it.
        p.drawEllipse(QRectF(r.left() + 6, r.center().y() - 3, 6, 6));
        p.setFont(mark.struck ? smallStruckFont_ : smallFont_);
        p.setPen(mark.color);
        const QRectF textRect = r.adjusted(16, 0, -6, 0);
        // Static text draws a strike-out line away from its text: struck marks (rare) are laid
        // out each time.
        if (mark.struck) {
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetricsF(smallStruckFont_).elidedText(mark.label, Qt::ElideRight, textRect.width()));
            continue;
        }
        const QStaticText& text = chipText(mark.label, textRect.width());
        // Static text is drawn from its top-left, so it is placed to centre it vertically in the
        // chip.
        p.drawStaticText(QPointF(textRect.left(), textRect.center().y() - text.size().height() / 2), text);
    }
    if (v.rest > 0) {
        // The "+n" line takes the slot of the next chip, e.g. after two chips at top + 38 + 52.
        const qreal y = cell.top() + kFullChipTop + v.labels * kFullChipStep;
        p.setFont(smallFont_);
        p.setPen(pal_.secondary);
        p.drawText(
            QRectF(cell.left() + 8, y, cell.width() - 12, 17), Qt::AlignVCenter | Qt::AlignLeft, moreMarksText(v.rest));
    }
}

} // namespace tl
