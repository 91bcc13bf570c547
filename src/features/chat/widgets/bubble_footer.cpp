/*
 * Measures and paints a bubble's footer: the time, the clock or check mark of an own message, and
 * a row of reaction chips. ReactionChips groups the reactions once when built, measuring each chip
 * and laying out its count as static text, so painting only places glyphs and prepared counts.
 * BubbleFooter holds one chip row and places it through chipsOrigin, which callers can combine
 * with chipRects to find a chip. Widths and drawing use the same two shared fonts, so measured and
 * painted text agree.
 */
#include "src/features/chat/widgets/bubble_footer.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/emoji.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tl {

namespace {
// Logical pixels: emoji glyph side, glyph-to-count gap, gap between chips, and gap between the
// time block and the chips.
constexpr qreal kEmoji = 13, kEmojiGap = 3, kChipGap = 4, kFooterGap = 8;

// Built once on first use; the same font measures the counts and draws them, so chip widths match
// what is painted.
const QFont& countFont()
{
    static const QFont font = appFont(11, 600);
    return font;
}
} // namespace

// Each chip is emoji 13 + gap 3 + count advance; counts with advances 7 and 13 give chips of 23
// and 29, and with one 4 px gap a width of 56. mine_, chipWidths_ and counts_ grow in step with
// groups_, so index i in each refers to the same group.
ReactionChips::ReactionChips(const QList<MessageReaction>& reactions, const QString& currentUserId)
    : groups_(bubble::groupReactions(reactions))
{
    const QFontMetricsF fm(countFont());
    for (const bubble::ReactionGroup& g : groups_) {
        mine_.append(g.includes(currentUserId));
        const qreal w = kEmoji + kEmojiGap + fm.horizontalAdvance(QString::number(g.reactions.size()));
        chipWidths_.append(w);
        QStaticText count(QString::number(g.reactions.size()));
        count.setTextFormat(Qt::PlainText);
        // Lays the count out once with the count font, so each paint skips text layout.
        count.prepare(QTransform(), countFont());
        counts_.append(count);
        width_ += w;
    }
    // Gaps only fall between chips: n chips add n-1 gaps, and no chips leave the width at 0.
    if (!chipWidths_.isEmpty())
        width_ += kChipGap * (chipWidths_.size() - 1);
}

// Left to right from topLeft in group order, each the footer's full height, kChipGap apart.
QList<QRectF> ReactionChips::chipRects(QPointF topLeft) const
{
    QList<QRectF> out;
    qreal x = topLeft.x();
    for (qreal w : chipWidths_) {
        out.append(QRectF(x, topLeft.y(), w, height()));
        x += w + kChipGap;
    }
    return out;
}

void ReactionChips::paint(QPainter& p, QPointF topLeft, bool onMedia, const QColor& mutedCount, qreal dpr) const
{
    const QList<QRectF> rects = chipRects(topLeft);
    p.setFont(countFont());
    for (int i = 0; i < groups_.size(); ++i) {
        const QRectF r = rects[i];
        const QString emoji = bubble::reactionEmoji(groups_[i].key);
        // The glyph square sits at the chip's left edge, centred vertically.
        const QRectF glyph(r.left(), r.center().y() - kEmoji / 2, kEmoji, kEmoji);
        const QPixmap pm = emojiPixmap(emoji, kEmoji, dpr);
        // Without an emoji picture, the emoji is drawn as text at 80% of the glyph size in a box 2
        // px larger on each side; save and restore keep the count font and pen for what follows.
        if (!pm.isNull()) {
            p.drawPixmap(glyph.topLeft(), pm);
        } else {
            QFont f = appFont(kEmoji * 0.8);
            p.save();
            p.setFont(f);
            p.setPen(mutedCount);
            p.drawText(glyph.adjusted(-2, -2, 2, 2), Qt::AlignCenter, emoji);
            p.restore();
        }
        // Media wins over the user's own reaction: on media every count is white.
        p.setPen(onMedia ? QColor(Qt::white) : mine_[i] ? AppColors::brandColor : mutedCount);
        const QSizeF size = counts_[i].size();
        p.drawStaticText(QPointF(glyph.right() + kEmojiGap, r.center().y() - size.height() / 2), counts_[i]);
    }
}

// Only own messages get a mark, with pending (clock) taking precedence over sentMark (check).
BubbleFooter::BubbleFooter(bool own, const QString& time, const QList<MessageReaction>& reactions,
    const QString& currentUserId, bool pending, bool sentMark)
    : own_(own)
    , time_(time)
    , chips_(reactions, currentUserId)
{
    if (own)
        mark_ = pending ? Mark::Clock : sentMark ? Mark::Check : Mark::None;
    timeWidth_ = QFontMetricsF(timeFont()).horizontalAdvance(time_);
    timeText_.setText(time_);
    timeText_.setTextFormat(Qt::PlainText);
    timeText_.prepare(QTransform(), timeFont());
}

const QFont& BubbleFooter::timeFont()
{
    static const QFont font = appFont(11, 400);
    return font;
}

// A mark reserves 12 px plus 3 px, chips 8 px plus their width; time 30.4, a check and chips of 56
// give 109.4, rounded up to 110.
qreal BubbleFooter::naturalWidth() const
{
    qreal w = timeWidth_;
    if (mark_ != Mark::None)
        w += 12 + 3;
    if (!chips_.isEmpty())
        w += kFooterGap + chips_.width();
    return std::ceil(w);
}

// Own footers start the chips at the left; others end them at the right edge: width 200 and chips
// 56 give x 144.
QPointF BubbleFooter::chipsOrigin(qreal width) const
{
    return own_ ? QPointF(0, 0) : QPointF(width - chips_.width(), 0);
}

void BubbleFooter::paint(
    QPainter& p, QPointF topLeft, qreal width, const QColor& textColor, const QColor& chipMuted, qreal dpr) const
{
    const QColor muted = AppColors::withOpacity(textColor, 0.5);
    const qreal h = height();
    qreal x = topLeft.x();
    if (own_) {
        // With reactions, the mark and time sit at the far end; without, at the start.
        if (!chips_.isEmpty())
            x = topLeft.x() + width - (naturalWidth() - kFooterGap - chips_.width());
        if (mark_ != Mark::None) {
            // The clock is drawn at 11 px and the check at 12, both centred vertically, and the
            // time follows 3 px after the icon.
            const qreal size = mark_ == Mark::Clock ? 11 : 12;
            AppIcons::paint(&p, QRectF(x, topLeft.y() + (h - size) / 2, size, size),
                mark_ == Mark::Clock ? QStringLiteral("clock") : QStringLiteral("check"), muted);
            x += size + 3;
        }
    }
    p.setFont(timeFont());
    p.setPen(muted);
    // For other senders x stays at the left edge, with the chips on the right.
    p.drawStaticText(QPointF(x, topLeft.y() + (h - timeText_.size().height()) / 2), timeText_);
    if (!chips_.isEmpty())
        chips_.paint(p, topLeft + chipsOrigin(width), false, chipMuted, dpr);
}

} // namespace tl
