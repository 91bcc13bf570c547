#include "src/features/chat/widgets/card_row.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/widgets/bubble_content.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace tl {

bool CardBarStates::start(const QString& messageId, int index)
{
    if (running_.contains(messageId))
        return false;
    running_.insert(messageId, index);
    return true;
}

namespace {

using cards::BtnStyle;
using cards::CardItem;
using Type = CardItem::Type;

constexpr qreal kMaxCard = 340;
constexpr qreal kPad = 16;
constexpr qreal kTile = 38;
constexpr qreal kGap = 14;
constexpr qreal kChipH = 25;
constexpr qreal kButtonH = 40;

QColor tint(const QColor& c, bool dark)
{
    return AppColors::withOpacity(c, dark ? 0.15 : 0.08);
}

QColor titleColor(bool dark)
{
    return dark ? QColor(0xFFF8FAFC) : QColor(0xFF0F172A);
}

QColor secondary(bool dark)
{
    return dark ? QColor(0xFFCBD5E1) : QColor(0xFF475569);
}

QFont chipFont()
{
    return appFont(11.5, 700);
}

qreal chipWidth(const cards::Badge& b)
{
    return 10 + 12 + 5 + QFontMetricsF(chipFont()).horizontalAdvance(b.label) + 10;
}

void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Text without antialiased shapes: they would go through the raster engine's threaded fills.
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, int(align), QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
    p.setRenderHint(QPainter::Antialiasing, aa);
}

void drawBlock(QPainter& p, const list::TextBlock& block, QPointF at, int width, const QColor& color)
{
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    block.draw(p, at, width, color, color);
    p.setRenderHint(QPainter::Antialiasing, aa);
}

QColor styleColor(BtnStyle s)
{
    return s == BtnStyle::Danger ? AppColors::dangerColor : AppColors::brandColor;
}

} // namespace

struct CardRow::Layout {
    int width = -1;
    int height = 0;
    QRectF card, tile, label, subtitle;
    QList<QRectF> items;
    QList<QList<QRectF>> chips; // per item
    QList<QList<QRectF>> buttons; // per item (bars)
};

CardRow::CardRow(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env,
    std::shared_ptr<const CardBarStates> bars)
    : MessageBubble(std::move(message), flags, std::move(env))
    , bars_(std::move(bars))
{
    const BubbleEnvironment& e = *environment();
    const bool dark = e.theme.isDark();
    const QDateTime now = e.now.isValid() ? e.now : QDateTime::currentDateTime();
    const bool senderName = flags.firstOfRun && !flags.own && flags.groupNames;
    callLog_ = dispatch().piece == bubble::Piece::CallLog;
    if (callLog_) {
        call_ = cards::buildCallLogView(this->message(), metadata(), senderName, now);
        return;
    }
    view_ = cards::buildCardView(this->message(), metadata(), dispatch().card.value_or(CardKind::Unknown),
        {.own = flags.own, .senderName = senderName, .userId = e.currentUserId, .dark = dark, .now = now});
    for (const CardItem& item : view_.body) {
        std::unique_ptr<list::TextBlock> b;
        switch (item.type) {
        case Type::Title:
            b = std::make_unique<list::TextBlock>(item.text, appFont(15.5, 700), 15.5 * 1.35);
            break;
        case Type::Text:
            b = std::make_unique<list::TextBlock>(item.text, appFont(item.maxLines == 1 ? 12.5 : 13, 600), 13 * 1.35);
            break;
        case Type::Quote:
            b = std::make_unique<list::TextBlock>(item.text, appFont(13.5), 13.5 * 1.35);
            break;
        case Type::Pill:
            b = std::make_unique<list::TextBlock>(item.text, appFont(13, 700));
            break;
        default:
            break;
        }
        blocks_.push_back(std::move(b));
    }
}

CardRow::~CardRow() = default;

QSize CardRow::computeNaturalSize() const
{
    return {int(kMaxCard), 160};
}

int CardRow::computeHeight(int width) const
{
    return layoutFor(width).height;
}

QRectF CardRow::cardRect(int width) const
{
    return layoutFor(width).card;
}

QRectF CardRow::itemRect(int width, int item) const
{
    const Layout& l = layoutFor(width);
    return item >= 0 && item < l.items.size() ? l.items[item] : QRectF();
}

QRectF CardRow::barButtonRect(int width, int index) const
{
    const Layout& l = layoutFor(width);
    for (const auto& buttons : l.buttons)
        if (index >= 0 && index < buttons.size())
            return buttons[index];
    return {};
}

QRectF CardRow::openButtonRect(int width) const
{
    for (int i = 0; i < view_.body.size(); ++i)
        if (view_.body[i].type == Type::OpenButton || view_.body[i].type == Type::SmallOpen)
            return itemRect(width, i);
    return {};
}

const CardRow::Layout& CardRow::layoutFor(int width) const
{
    if (layout_ && layout_->width == width)
        return *layout_;
    layout_ = std::make_unique<Layout>();
    Layout& l = *layout_;
    l.width = width;
    const bool own = flags().own;
    const qreal top = flags().firstOfRun ? 8 : 2;
    if (callLog_) {
        const QFontMetricsF f1(appFont(14, 600)), f2(appFont(12));
        const qreal left = own ? 8 : 8 + 26 + 6;
        const qreal textW = std::max(f1.horizontalAdvance(call_.first), f2.horizontalAdvance(call_.second));
        const qreal w = std::min<qreal>(12 + 38 + 12 + textW + 16, std::max<qreal>(120, width - left - 14));
        const qreal h = 8 + 38 + 8;
        l.card = QRectF(own ? width - 14 - w : left, top, w, h);
        l.height = int(std::ceil(l.card.bottom() + 1));
        return l;
    }
    const qreal left = own ? 8 : 40;
    const qreal cw = std::clamp<qreal>(width - left - 14, 120, kMaxCard);
    l.card = QRectF(own ? width - 14 - cw : left, top, cw, 0);
    const qreal x = l.card.left() + kPad, inner = cw - 2 * kPad;
    qreal y = top + kPad;
    l.tile = QRectF(x, y, kTile, kTile);
    l.label = QRectF(x + kTile + 12, y + 2, inner - kTile - 12, 14);
    l.subtitle = QRectF(l.label.left(), l.label.bottom() + 2, l.label.width(), 18);
    y += kTile;
    for (int i = 0; i < view_.body.size(); ++i) {
        const CardItem& item = view_.body[i];
        y += kGap;
        qreal h = 0;
        QList<QRectF> chipBoxes, buttonBoxes;
        const auto* b = blocks_[size_t(i)].get();
        switch (item.type) {
        case Type::Title:
            h = std::min(b->heightForWidth(int(inner)), int(std::ceil(2 * 15.5 * 1.35)));
            break;
        case Type::Text: {
            const int full = b->heightForWidth(int(inner));
            h = item.maxLines > 0 ? std::min<qreal>(full, std::ceil(item.maxLines * 13 * 1.35)) : full;
            break;
        }
        case Type::Quote:
            h = b->heightForWidth(int(inner - 24)) + 20;
            break;
        case Type::Pill:
            h = b->heightForWidth(int(inner - 24)) + 18;
            break;
        case Type::Chips: {
            qreal cx = 0, cy = 0;
            const qreal gap = 8;
            for (const cards::Badge& c : item.chips) {
                const qreal w = std::min(chipWidth(c), inner);
                if (cx > 0 && cx + w > inner) {
                    cx = 0;
                    cy += kChipH + gap;
                }
                chipBoxes << QRectF(x + cx, y + cy, w, kChipH);
                cx += w + gap;
            }
            h = item.chips.isEmpty() ? 0 : cy + kChipH;
            break;
        }
        case Type::Bar:
            for (int k = 0; k < item.buttons.size(); ++k)
                buttonBoxes << QRectF(x, y + k * (kButtonH + 8), inner, kButtonH);
            h = item.buttons.size() * (kButtonH + 8) - 8;
            break;
        case Type::OpenButton:
            h = kButtonH;
            break;
        case Type::SmallOpen:
            h = 32;
            break;
        case Type::Doc:
            h = 42;
            break;
        }
        const qreal w = item.type == Type::SmallOpen
            ? QFontMetricsF(appFont(13, 700)).horizontalAdvance(item.text) + 14 + 6 + 16
            : inner;
        l.items << QRectF(x, y, w, h);
        l.chips << chipBoxes;
        l.buttons << buttonBoxes;
        y += h;
    }
    y += kPad;
    l.card.setHeight(y - top);
    l.height = int(std::ceil(l.card.bottom() + 1));
    return l;
}

int CardRow::actionAt(QPoint point, int width) const
{
    const Layout& l = layoutFor(width);
    if (callLog_)
        return 0;
    const QPointF at(point);
    for (int i = 0; i < view_.body.size(); ++i) {
        const CardItem& item = view_.body[i];
        if (!l.items[i].contains(at))
            continue;
        switch (item.type) {
        case Type::OpenButton:
        case Type::SmallOpen:
            return item.enabled && !view_.route.isEmpty() ? encodeBubbleAction(BubbleAction::Content, Open) : 0;
        case Type::Doc:
            return item.doc.url.isEmpty() ? 0 : encodeBubbleAction(BubbleAction::Content, DocRow + i);
        case Type::Bar:
            for (int k = 0; k < l.buttons[i].size(); ++k)
                if (l.buttons[i][k].contains(at))
                    return encodeBubbleAction(BubbleAction::Content, BarButton + k);
            return 0;
        default:
            return 0;
        }
    }
    return 0;
}

void CardRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const Layout& l = layoutFor(c.width);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRowTint(p, c);
    if (callLog_)
        paintCallLog(p, l);
    else
        paintCard(p, l);
    p.restore();
}

void CardRow::paintCallLog(QPainter& p, const Layout& l) const
{
    const bool dark = environment()->theme.isDark();
    const QRectF box = l.card;
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    p.fillPath(path.translated(0, 3), QColor(0, 0, 0, dark ? 60 : 22));
    p.fillPath(path, dark ? QColor(0xFF1A2332) : QColor(Qt::white));
    const QRectF disc(box.left() + 12, box.top() + 8, 38, 38);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(call_.accent, dark ? 0.22 : 0.14));
    p.drawEllipse(disc);
    AppIcons::paint(&p, disc.adjusted(9.5, 9.5, -9.5, -9.5), call_.icon, call_.accent);
    const qreal tx = disc.right() + 12, tw = box.right() - 16 - tx;
    const QColor first = call_.firstInSenderColor ? bubble::senderColor(message().senderId)
                                                  : (dark ? QColor(Qt::white) : QColor(0xFF0F172A));
    drawLine(p, QRectF(tx, box.top() + 9, tw, 18), call_.first, appFont(14, 600), first);
    drawLine(p, QRectF(tx, box.top() + 28, tw, 16), call_.second, appFont(12), secondary(dark));
}

void CardRow::paintCard(QPainter& p, const Layout& l) const
{
    const bool dark = environment()->theme.isDark();
    p.setOpacity(view_.opacity);
    QPainterPath path;
    path.addRoundedRect(l.card, 20, 20);
    p.fillPath(path.translated(0, dark ? 6 : 3), QColor(0, 0, 0, dark ? 70 : 14));
    QPainterPath inner;
    inner.addRoundedRect(l.card.adjusted(1, 1, -1, -1), 19, 19);
    // The border as a ring, so a dimmed card's fill does not show the border colour through it.
    QPainterPath ring = path;
    ring.addPath(inner);
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(inner, dark ? QColor(0xFF1E293B) : QColor(Qt::white));
    p.fillPath(ring, view_.border);

    p.setPen(Qt::NoPen);
    p.setBrush(tint(view_.accent, dark));
    p.drawRoundedRect(l.tile, 12, 12);
    AppIcons::paint(&p, l.tile.adjusted(10, 10, -10, -10), view_.icon, view_.iconColor);
    QFont labelFont = appFont(10, 800);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    drawLine(p, l.label, view_.label, labelFont, view_.accent);
    drawLine(p, l.subtitle, view_.subtitle, appFont(12.5, 600), secondary(dark));

    const int running = bars_ ? bars_->running(message().id) : -1;
    for (int i = 0; i < view_.body.size(); ++i) {
        const CardItem& item = view_.body[i];
        const QRectF r = l.items[i];
        const auto* b = blocks_[size_t(i)].get();
        switch (item.type) {
        case Type::Title:
        case Type::Text: {
            p.save();
            p.setClipRect(r.adjusted(0, 0, 0, 1));
            drawBlock(
                p, *b, r.topLeft(), int(r.width()), item.type == Type::Title ? titleColor(dark) : secondary(dark));
            p.restore();
            break;
        }
        case Type::Quote:
            p.setPen(Qt::NoPen);
            p.setBrush(tint(view_.accent, dark));
            p.drawRoundedRect(r, 12, 12);
            drawBlock(p, *b, r.topLeft() + QPointF(12, 10), int(r.width() - 24), titleColor(dark));
            break;
        case Type::Pill:
            p.setPen(Qt::NoPen);
            p.setBrush(tint(item.color, dark));
            p.drawRoundedRect(r, 10, 10);
            drawBlock(p, *b, r.topLeft() + QPointF(12, 9), int(r.width() - 24), item.color);
            break;
        case Type::Chips:
            for (int k = 0; k < item.chips.size(); ++k) {
                const QRectF cr = l.chips[i][k];
                const cards::Badge& chip = item.chips[k];
                p.setPen(Qt::NoPen);
                p.setBrush(tint(chip.color, dark));
                p.drawRoundedRect(cr, kChipH / 2, kChipH / 2);
                AppIcons::paint(&p, QRectF(cr.left() + 10, cr.center().y() - 6, 12, 12), chip.icon, chip.color);
                drawLine(p, cr.adjusted(27, 0, -10, 0), chip.label, chipFont(), chip.color);
            }
            break;
        case Type::Bar:
            for (int k = 0; k < item.buttons.size(); ++k) {
                const cards::CardButton& btn = item.buttons[k];
                const QRectF br = l.buttons[i][k];
                const QColor fg = btn.style == BtnStyle::Primary ? QColor(Qt::white) : styleColor(btn.style);
                p.save();
                if (running >= 0 && running != k)
                    p.setOpacity(p.opacity() * 0.5);
                if (btn.style == BtnStyle::Primary) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(AppColors::brandColor);
                } else {
                    p.setPen(QPen(AppColors::withOpacity(fg, 0.5), 1));
                    p.setBrush(Qt::NoBrush);
                }
                p.drawRoundedRect(br.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
                if (running == k) {
                    paintBusyRing(p, QRectF(br.center() - QPointF(8, 8), QSizeF(16, 16)), fg);
                } else {
                    const QFont f = appFont(13.5, 700);
                    const qreal tw = std::min(QFontMetricsF(f).horizontalAdvance(btn.label), br.width() - 60);
                    const qreal sx = br.center().x() - (16 + 6 + tw) / 2;
                    AppIcons::paint(&p, QRectF(sx, br.center().y() - 8, 16, 16), btn.icon, fg);
                    drawLine(p, QRectF(sx + 22, br.top(), tw + 1, br.height()), btn.label, f, fg);
                }
                p.restore();
            }
            break;
        case Type::OpenButton:
        case Type::SmallOpen: {
            p.save();
            if (!item.enabled)
                p.setOpacity(p.opacity() * 0.45);
            const bool filled = item.filled;
            const QColor fg = filled ? QColor(Qt::white) : item.color;
            if (item.type == Type::OpenButton) {
                if (filled) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(item.color);
                } else {
                    p.setPen(QPen(AppColors::withOpacity(item.color, 0.5), 1));
                    p.setBrush(Qt::NoBrush);
                }
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            }
            const QFont f = appFont(item.type == Type::SmallOpen ? 13 : 13.5, 700);
            const qreal tw = QFontMetricsF(f).horizontalAdvance(item.text);
            const qreal sx = item.type == Type::SmallOpen ? r.left() : r.center().x() - (14 + 6 + tw) / 2;
            AppIcons::paint(&p, QRectF(sx, r.center().y() - 7, 14, 14), u"arrow-square-out"_s, fg);
            drawLine(p, QRectF(sx + 20, r.top(), tw + 1, r.height()), item.text, f, fg);
            p.restore();
            break;
        }
        case Type::Doc: {
            p.setPen(QPen(AppColors::withOpacity(item.color, dark ? 0.25 : 0.15), 1));
            p.setBrush(tint(item.color, dark));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            drawLine(p, QRectF(r.left() + 12, r.top(), 24, r.height()), item.doc.emoji, appFont(18), titleColor(dark));
            const qreal right = item.doc.url.isEmpty() ? r.right() - 12 : r.right() - 12 - 14 - 10;
            drawLine(p, QRectF(r.left() + 40, r.top(), right - r.left() - 40, r.height()), item.doc.name,
                appFont(14, 700), titleColor(dark));
            if (!item.doc.url.isEmpty())
                AppIcons::paint(
                    &p, QRectF(r.right() - 26, r.center().y() - 7, 14, 14), u"arrow-square-out"_s, item.color);
            break;
        }
        }
    }
}

} // namespace tl
