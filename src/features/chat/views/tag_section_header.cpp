/*
 * Paints two fixed-height rows of the channel list. TagSectionHeader lays out its parts from the
 * right edge: first the unread badge, then, for a real tag, a 28-pixel options button. The
 * capitalised title and the channel count are fitted into the space that is left. paint and
 * actionAt both use optionsRect, so the drawn button and its hit area match. ChannelHintRow draws
 * a single elided line of muted text.
 */
#include "src/features/chat/views/tag_section_header.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/small_inputs.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tl {

namespace {
// The cap handed to the count-badge helpers for the unread total.
constexpr qint64 kMaxUnread = 99;
} // namespace

TagSectionHeader::TagSectionHeader(
    QString title, int count, qint64 unread, bool collapsed, bool realTag, const AppTheme& theme)
    : title_(title.toUpper())
    , count_(count)
    , unread_(unread)
    , collapsed_(collapsed)
    , realTag_(realTag)
    , text_(theme.scheme.onSurface)
    , muted_(AppColors::withOpacity(theme.mutedText, 0.7))
{
    titleFont_ = theme.style(TextSlot::LabelSmall).font();
    titleFont_.setWeight(QFont::ExtraBold);
    titleFont_.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    countFont_ = theme.style(TextSlot::LabelSmall).font();
}

QRectF TagSectionHeader::optionsRect(int width) const
{
    if (!realTag_)
        return {};
    const qreal badge = countBadgeWidth(unread_, kMaxUnread);
    // Example: with width 300 and a badge 24 wide, right = 300 - 12 - 30 = 258, so the button
    // spans x 230 to 258 and starts 6 below the top.
    const qreal right = width - 12 - (badge > 0 ? badge + 6 : 0);
    return QRectF(right - 28, 6, 28, 28);
}

void TagSectionHeader::paint(QPainter& p, const list::RowPaintContext& c) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal mid = 20;
    // The chevron turns a quarter to the right while collapsed.
    p.save();
    p.translate(QPointF(22, mid));
    if (collapsed_)
        p.rotate(-90);
    AppIcons::paint(&p, QRectF(-7, -7, 14, 14), QStringLiteral("caret-down"), muted_);
    p.restore();
    qreal right = c.width - 12;
    if (const qreal w = countBadgeWidth(unread_, kMaxUnread); w > 0) {
        paintCountBadge(&p, QPointF(right - w, mid), unread_, kMaxUnread);
        right -= w + 6;
    }
    if (realTag_) {
        const QRectF more = optionsRect(c.width);
        AppIcons::paint(&p, more.adjusted(6, 6, -6, -6), QStringLiteral("dots-three"), muted_);
        // The title then ends 4 pixels left of the options button; without a real tag it ends 6
        // pixels left of the badge, or 12 from the edge when there is no badge.
        right = more.left() - 4;
    }
    const QFontMetricsF tm(titleFont_);
    const QString count = QString::number(count_);
    const qreal countW = QFontMetricsF(countFont_).horizontalAdvance(count);
    const qreal left = 38;
    // The title is elided to the space between left 38 and right, minus a 6-pixel gap and the
    // count's width; the width is clamped at zero so a very narrow row never asks for a negative
    // width.
    const QString title = tm.elidedText(title_, Qt::ElideRight, std::max<qreal>(0, right - left - 6 - countW));
    p.setFont(titleFont_);
    p.setPen(text_);
    const qreal titleW = tm.horizontalAdvance(title);
    // The title rect is the title's measured width plus 1, so the count can follow exactly 6
    // pixels after it.
    p.drawText(QRectF(left, 0, titleW + 1, 40), Qt::AlignVCenter, title);
    p.setFont(countFont_);
    p.setPen(muted_);
    p.drawText(QRectF(left + titleW + 6, 0, countW + 1, 40), Qt::AlignVCenter, count);
    p.restore();
}

int TagSectionHeader::actionAt(QPoint point, int width) const
{
    return optionsRect(width).contains(point) ? kOptionsAction : 0;
}

ChannelHintRow::ChannelHintRow(QString text, const AppTheme& theme)
    : text_(std::move(text))
    , font_(theme.style(TextSlot::BodySmall).font())
    , color_(theme.mutedText)
{
}

void ChannelHintRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    p.save();
    p.setFont(font_);
    p.setPen(color_);
    // The text runs from x 40 to 12 pixels short of the right edge, and the width is clamped at 0
    // for narrow rows.
    const QRectF box(40, 0, std::max(0, c.width - 52), 28);
    p.drawText(box, Qt::AlignVCenter, QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, box.width()));
    p.restore();
}

} // namespace tl
