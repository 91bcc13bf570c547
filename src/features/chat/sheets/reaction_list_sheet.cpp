/*
 * Lists who reacted to a message, in a dialog or a bottom sheet. ReactionTabChip is a checkable
 * pill painted by hand: a text or emoji label followed by a count badge. ReactionListSheet builds
 * its tabs once from the fixed reactions, filters the rows by the applied tab, and marks the
 * viewer's own rows as removable; a click on one pops the route with that reaction's value.
 * openForm sets the route options for either form and passes a valid closing value to the onRemove
 * callback; showReactionList picks the form from the layout width.
 */
#include "src/features/chat/sheets/reaction_list_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/brand_header.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/sheets/emoji_paint.h"
#include "src/features/chat/sheets/sheet_list.h"
#include "src/features/chat/sheets/sheet_person_row.h"
#include "src/features/chat/sheets/sheet_rules.h"

using namespace Qt::StringLiterals;

namespace tl {

namespace {
// The chip height; the painted pill uses half its inset height as the corner radius, which gives
// round ends.
constexpr qreal kChipH = 32;

// A chip paints its text bold when checked, and sizeHint always measures the bold width, so the
// label fits in both states.
QFont labelFont(bool bold)
{
    return appFont(13, bold ? 700 : 500);
}

// Header for the sheet form: an icon and a title, with no close button, unlike the dialog's
// BrandHeader.
QWidget* sheetHeader(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 4, 16, 4);
    h->setSpacing(8);
    auto* icon = new QLabel(row);
    icon->setPixmap(AppIcons::icon(u"smiley"_s, AppColors::brandColor).pixmap(22, 22));
    h->addWidget(icon);
    auto* title = new ThemedLabel(u"Cảm xúc"_s, TextSlot::TitleMedium, row);
    title->setWeightOverride(700);
    h->addWidget(title, 1);
    return row;
}
} // namespace

ReactionTabChip::ReactionTabChip(const QString& label, int count, bool emoji, QWidget* parent)
    : QAbstractButton(parent)
    , label_(label)
    , count_(count)
    , emoji_(emoji)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
}

QSize ReactionTabChip::sizeHint() const
{
    // Width is 12 padding + label + 6 gap + badge + 8 padding, and the badge is at least 18; an
    // emoji chip whose count measures under 8 px comes to ceil(12 + 14 + 6 + 18 + 8) = 58.
    const qreal labelW = emoji_ ? 14 : QFontMetricsF(labelFont(true)).horizontalAdvance(label_);
    const qreal badgeW
        = std::max<qreal>(18, QFontMetricsF(appFont(11, 700)).horizontalAdvance(QString::number(count_)) + 10);
    return {int(std::ceil(12 + labelW + 6 + badgeW + 8)), int(kChipH)};
}

void ReactionTabChip::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    const ColorScheme& s = t.scheme;
    const bool on = isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 px so that the border of up to 1.5 px is not clipped at the edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A checked chip gets an 8 % brand tint; an unchecked one is not filled.
    QColor fill = on ? AppColors::brandColor : Qt::transparent;
    fill.setAlphaF(on ? 0.08 : 0);
    p.setBrush(fill);
    QColor border = on ? AppColors::brandColor : s.outlineVariant;
    p.setPen(QPen(border, on ? 1.5 : 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    // Starts at the same 12 px padding as sizeHint and moves right through the label, the 6 px gap
    // and the badge.
    qreal x = 12;
    if (emoji_) {
        // The emoji is drawn as a 14 × 14 glyph, centred vertically, matching the 14 px sizeHint
        // reserves for it.
        paintEmojiGlyph(p, QRectF(x, (height() - 14) / 2.0, 14, 14), sheets::reactionGlyph(label_), devicePixelRatioF(),
            s.onSurface);
        x += 14;
    } else {
        const QFont f = labelFont(on);
        p.setFont(f);
        p.setPen(on ? AppColors::brandColor : s.onSurface);
        const qreal w = QFontMetricsF(f).horizontalAdvance(label_);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
        x += w;
    }
    x += 6;
    const QFont bf = appFont(11, 700);
    const QString n = QString::number(count_);
    // Same badge width rule as sizeHint, so the painted badge fills the space that was reserved.
    const qreal bw = std::max<qreal>(18, QFontMetricsF(bf).horizontalAdvance(n) + 10);
    const QRectF badge(x, (height() - 18) / 2.0, bw, 18);
    QColor badgeFill = on ? AppColors::brandColor : s.surfaceContainerHighest;
    p.setPen(Qt::NoPen);
    p.setBrush(badgeFill);
    p.drawRoundedRect(badge, 9, 9);
    p.setFont(bf);
    p.setPen(on ? QColor(Qt::white) : s.onSurfaceVariant);
    p.drawText(badge, Qt::AlignCenter, n);
}

// An empty tappedEmoji means no tab is chosen, so the all tab starts checked.
ReactionListSheet::ReactionListSheet(ModalRoute* route, Form form, std::optional<QString> viewerId,
    const QString& tappedEmoji, QList<MessageReaction> reactions, QWidget* parent)
    : QWidget(parent)
    , route_(route)
    , viewerId_(std::move(viewerId))
    , reactions_(std::move(reactions))
    , selected_(tappedEmoji.isEmpty() ? std::nullopt : std::optional<QString>(tappedEmoji))
{
    // An empty viewer id counts as none, so no row matches and none is removable.
    if (viewerId_ && viewerId_->isEmpty())
        viewerId_.reset();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    if (form == Form::Dialog) {
        BrandHeader::Look look;
        look.titleSize = 17;
        auto* header = new BrandHeader(u"smiley"_s, u"Cảm xúc"_s, QString(), look, this);
        header->addCloseButton();
        connect(header, &BrandHeader::closeRequested, this, [this] {
            if (route_)
                route_->pop();
        });
        column->addWidget(header);
    } else {
        column->addWidget(sheetHeader(this));
    }
    auto* strip = new QScrollArea(this);
    strip->setFrameShape(QFrame::NoFrame);
    // 52 px holds the 32 px chip plus the 10 px top and bottom margins of the tab row.
    strip->setFixedHeight(52);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setWidgetResizable(true);
    // The strip shows the surface under it.
    strip->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    strip->viewport()->setAutoFillBackground(false);
    auto* tabsBox = new QWidget(strip);
    tabsBox->setAttribute(Qt::WA_TranslucentBackground);
    tabRow_ = new QHBoxLayout(tabsBox);
    tabRow_->setContentsMargins(16, 10, 16, 10);
    tabRow_->setSpacing(8);
    strip->setWidget(tabsBox);
    column->addWidget(strip);
    // In the dialog form the list gets 500 − 72 − 52 = 376 px, where 500 is the route's maxHeight
    // and 52 the tab strip; the sheet form gets 420.
    list_ = new SheetList(form == Form::Dialog ? 500 - 72 - 52 : 420, this);
    column->addWidget(list_, 1);

    connect(list_, &SheetList::rowClicked, this, [this](int row) {
        // Only the viewer's own rows respond; pop closes with the reaction value, which openForm
        // passes on to onRemove.
        if (!isRemovable(row) || !route_)
            return;
        // The caller hears of it from the route's closing value, after the surface is gone.
        route_->pop(shown_.at(row).emoji);
    });
    // The pointing cursor marks only removable rows.
    connect(list_->view(), &list::ListView::rowHovered, this, [this](int row) {
        list_->view()->viewport()->setCursor(isRemovable(row) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    rebuild();
}

bool ReactionListSheet::isRemovable(int row) const
{
    // True only with a viewer id, an index inside shown_ and a row whose user is the viewer.
    return viewerId_ && row >= 0 && row < shown_.size() && shown_.at(row).userId == *viewerId_;
}

void ReactionListSheet::select(std::optional<QString> emoji)
{
    // Called from a chip click; rebuild() only re-checks the existing chips and refills the list.
    selected_ = std::move(emoji);
    rebuild();
}

void ReactionListSheet::rebuild()
{
    // The reactions are fixed while open: the tabs are made once, a selection only re-checks them
    // (a tab must not be deleted from inside its own click).
    const QList<sheets::ReactionTab> tabs = sheets::reactionTabs(reactions_);
    // The tab that applies comes from sheets::effectiveReaction, and both the check marks and the
    // rows follow it rather than selected_.
    const std::optional<QString> effective = sheets::effectiveReaction(tabs, selected_);
    // The all chip is counted with every reaction, and each emoji chip with its tab's count.
    if (tabs_.isEmpty()) {
        auto* all = new ReactionTabChip(u"Tất cả"_s, int(reactions_.size()), false);
        connect(all, &QAbstractButton::clicked, this, [this] { select(std::nullopt); });
        tabs_.append(all);
        tabRow_->addWidget(all);
        for (const sheets::ReactionTab& t : tabs) {
            auto* chip = new ReactionTabChip(t.emoji, t.count, true);
            connect(chip, &QAbstractButton::clicked, this, [this, e = t.emoji] { select(e); });
            tabs_.append(chip);
            tabRow_->addWidget(chip);
        }
        // The stretch keeps the chips packed to the left when they don't fill the strip.
        tabRow_->addStretch(1);
    }
    // Exactly one chip ends up checked: the all chip when no reaction applies, otherwise the chip
    // whose label equals the applied value.
    tabs_.first()->setChecked(!effective);
    for (int i = 1; i < tabs_.size(); ++i)
        tabs_.at(i)->setChecked(effective == tabs_.at(i)->label());

    // The rows are the reactions filtered to the applied value, or all of them when there is none.
    shown_ = sheets::reactionRows(reactions_, effective);
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    std::vector<std::unique_ptr<list::ListRow>> rows;
    rows.reserve(size_t(shown_.size()));
    for (const MessageReaction& r : std::as_const(shown_)) {
        // The viewer's own row gets the tag, the hint subtitle and the removable flag; other rows
        // get none of these.
        const bool mine = viewerId_ && r.userId == *viewerId_;
        // A missing display name falls back to a fixed placeholder, and a missing avatar URL to an
        // empty string.
        SheetPersonRowData d {.avatarUrl = r.avatarUrl.value_or(QString()),
            .name = r.displayName.value_or(u"Người dùng"_s),
            .nameTag = mine ? u"Bạn"_s : QString(),
            .subtitle = mine ? u"Chạm để gỡ cảm xúc"_s : QString(),
            .trailingEmoji = sheets::reactionGlyph(r.emoji),
            .removable = mine};
        rows.push_back(std::make_unique<SheetPersonRow>(std::move(d), images));
    }
    list_->setRows(std::move(rows));
}

namespace {

// The dialog is at most 400 wide and 500 high and expands to the width; the sheet has a drag
// handle, scroll control and a 20 px top radius.
ModalRoute* openForm(QWidget* context, bool dialog, std::optional<QString> viewerId, const QString& tappedEmoji,
    const QList<MessageReaction>& reactions, ReactionRemoved onRemove)
{
    ModalRoute::Options options;
    options.accessibleName = u"Cảm xúc"_s;
    if (dialog) {
        options.form = ModalRoute::Form::Dialog;
        options.maxWidth = 400;
        options.expandWidth = true;
        options.maxHeight = 500;
    } else {
        options.form = ModalRoute::Form::Sheet;
        options.showDragHandle = true;
        options.scrollControlled = true;
        options.topRadius = 20;
    }
    const auto form = dialog ? ReactionListSheet::Form::Dialog : ReactionListSheet::Form::Sheet;
    // The factory captures its arguments by value, so the widget is built from this call's
    // reactions and selection.
    auto* route = ModalRoute::open(
        context,
        [=](ModalRoute* r) -> QWidget* { return new ReactionListSheet(r, form, viewerId, tappedEmoji, reactions); },
        options);
    // The route is the connection's context, so the link ends with the route; a closing value that
    // is not valid calls nothing.
    if (route && onRemove) {
        QObject::connect(route, &ModalRoute::closed, route, [onRemove](const QVariant& value) {
            if (value.isValid())
                onRemove(value.toString());
        });
    }
    return route;
}

} // namespace

ModalRoute* openReactionListDialog(QWidget* context, std::optional<QString> viewerId, const QString& tappedEmoji,
    const QList<MessageReaction>& reactions, ReactionRemoved onRemove)
{
    return openForm(context, true, std::move(viewerId), tappedEmoji, reactions, std::move(onRemove));
}

ModalRoute* openReactionListSheet(QWidget* context, std::optional<QString> viewerId, const QString& tappedEmoji,
    const QList<MessageReaction>& reactions, ReactionRemoved onRemove)
{
    return openForm(context, false, std::move(viewerId), tappedEmoji, reactions, std::move(onRemove));
}

// The dialog opens on a wide layout and the sheet otherwise; with no route it completes at once.
QCoro::Task<> showReactionList(QWidget* context, std::optional<QString> viewerId, QString tappedEmoji,
    QList<MessageReaction> reactions, ReactionRemoved onRemove)
{
    auto* route = isWideLayout(context)
        ? openReactionListDialog(context, std::move(viewerId), tappedEmoji, reactions, std::move(onRemove))
        : openReactionListSheet(context, std::move(viewerId), tappedEmoji, reactions, std::move(onRemove));
    if (route)
        co_await routeResult(route);
}

} // namespace tl
