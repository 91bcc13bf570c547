/*
 * Builds the rows of MediaCardList and paints them. setCards stores the cards, makes one CardRow
 * per card in the same order, then calls reset() so the view reads the rows again through rowCount
 * and rowAt. Because rows and cards share their order, a clicked row index is also the card index
 * that cardClicked reports. Each row keeps its own copy of its card and the subtitle line count,
 * and has a fixed height of 68 or 84.
 */
#include "src/features/chat/media_card_list.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace tl {

class MediaCardList::CardRow : public list::ListRow {
public:
    CardRow(const MediaCard& card, int lines)
        : card_(card)
        , lines_(lines)
    {
    }

    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        // The card is inset 12 px at the sides and 4 px at top and bottom; a 400×68 row gives a
        // 376×60 card at (12, 4).
        const QRectF card = QRectF(0, 0, c.width, c.height).adjusted(12, 4, -12, -4);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.hovered ? c.theme.scheme.surfaceContainerHigh : c.theme.scheme.surfaceContainerLow);
        p.drawRoundedRect(card, 12, 12);
        const QColor green = AppColors::brandColor;
        // The 40 px tile is centred vertically, 12 px in from the card's left edge; its icon is
        // inset 10 px, so it is drawn at 20 px.
        const QRectF tile(card.left() + 12, card.center().y() - 20, 40, 40);
        QColor tint = green;
        tint.setAlphaF(0.12f);
        p.setBrush(tint);
        p.drawRoundedRect(tile, 10, 10);
        AppIcons::paint(&p, tile.adjusted(10, 10, -10, -10), card_.icon, green);
        const qreal textLeft = tile.right() + 12;
        // Text stops 36 px before the card's right edge, which leaves room for the 18 px caret
        // drawn 30 px in from that edge.
        const qreal textWidth = card.right() - 36 - textLeft;
        QFont f = c.theme.defaultFont();
        f.setBold(true);
        p.setFont(f);
        p.setPen(c.theme.scheme.onSurface);
        const QFontMetricsF fm(f);
        p.drawText(QRectF(textLeft, card.top() + 12, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(card_.title, Qt::ElideRight, textWidth));
        f.setBold(false);
        p.setFont(f);
        p.setPen(c.theme.scheme.onSurfaceVariant);
        const QFontMetricsF sm(f);
        // Only a one-line subtitle is elided; with more lines the whole text goes into a box
        // lines_ line heights tall and wraps anywhere.
        const QString subtitle
            = lines_ == 1 ? sm.elidedText(card_.subtitle, Qt::ElideRight, textWidth) : card_.subtitle;
        p.drawText(QRectF(textLeft, card.top() + 14 + fm.height(), textWidth, sm.height() * lines_),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, subtitle);
        AppIcons::paint(&p, QRectF(card.right() - 30, card.center().y() - 9, 18, 18), u"caret-right"_s,
            c.theme.scheme.onSurfaceVariant);
    }

protected:
    QSize computeNaturalSize() const override { return {200, height()}; }
    int computeHeight(int) const override { return height(); }

private:
    // The constructor's estimated row height repeats this choice, so both must change together.
    int height() const { return lines_ > 1 ? 84 : 68; }

    MediaCard card_;
    int lines_;
};

MediaCardList::MediaCardList(int subtitleLines, QWidget* parent)
    : list::ListView(parent)
    , lines_(subtitleLines)
{
    setStickyEdge(list::Edge::Top);
    setEstimatedRowHeight(lines_ > 1 ? 84 : 68);
    setSource(this);
    connect(this, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        // Drops clicks that report an index outside the current cards, such as -1.
        if (row >= 0 && row < cards_.size())
            emit cardClicked(row);
    });
}

MediaCardList::~MediaCardList() = default;

void MediaCardList::setCards(QList<MediaCard> cards)
{
    cards_ = std::move(cards);
    // Old rows hold copies of the previous cards, so every row is rebuilt.
    rows_.clear();
    rows_.reserve(size_t(cards_.size()));
    for (const MediaCard& card : std::as_const(cards_))
        rows_.push_back(std::make_unique<CardRow>(card, lines_));
    reset();
}

} // namespace tl
