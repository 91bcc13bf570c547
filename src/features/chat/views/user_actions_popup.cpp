/*
 * Shows the avatar popup and carries out its choice. `placeUserPopup` turns an anchor point and
 * window size into a rectangle, a side and a tail offset, and `userPopupActions` picks the rows.
 * `UserActionsPopup` then covers the whole window and holds a `BubbleSurface`, which paints the
 * `SpeechBubbleBorder` outline scaled to its current size. `showUserActionsDialog` creates the
 * popup, polls every 10 ms until it has finished or been deleted, and acts on the key it closed
 * with: a direct chat through `openDirectChatWith`, which reuses `directChatWith`'s lookup or
 * creates a group, or an info toast for calls. `finish` is the single way out and runs its body
 * once, whether the cause is a row click, a press outside the bubble, Escape or a resize of the
 * window.
 */
#include "src/features/chat/views/user_actions_popup.h"

#include "platform/routing/route_match.h"
#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/wide_layout.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/views/chat_action_services.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

namespace tl {

namespace {

constexpr QRgb kPopupDark = 0xFF1F2C34;
// Distance between the anchor point and the near edge of the popup, above or below it.
constexpr qreal kGap = 6;
// Least margin kept between the popup and the window's sides, used only when the window is wide
// enough for the popup plus two margins.
constexpr qreal kEdge = 8;
// Time limit handed to `createDmGroup` when no direct chat exists yet.
constexpr int kDmTimeoutMs = 10000;

// The bubble: the outline filled, with a soft shadow below it.
class BubbleSurface : public QWidget {
public:
    // `popup_` is not owned; the surface is a child widget of that same popup, so it never
    // outlives it.
    BubbleSurface(UserActionsPopup* popup, QWidget* parent)
        : QWidget(parent)
        , popup_(popup)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // `setProgress` sizes this widget from 0.92 to 1 of its full size, so the radii and tail
        // scale with the width; a zero width falls back to a factor of 1.
        const qreal s = width() / kUserPopupWidth;
        const SpeechBubbleBorder border = popup_->border().scaled(s > 0 ? s : 1);
        // The 4 px inset on three sides and 6 px at the bottom match the margin `setProgress` adds
        // around `placement_.rect`, leaving room for the shadow.
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -6);
        const QPainterPath path = border.outline(r);
        // Three copies, shifted 3, 2 and 1 px down, overlap more the nearer they are to the
        // outline, so the strip below the edge darkens towards it; the body fill then covers the
        // parts that lie inside.
        for (int i = 3; i >= 1; --i)
            p.fillPath(path.translated(0, i), QColor(0, 0, 0, 26));
        const AppTheme& theme = AppTheme::of(this);
        // The dark theme uses the fixed `kPopupDark` fill instead of the scheme's surface colour.
        p.fillPath(path, theme.isDark() ? QColor::fromRgba(kPopupDark) : theme.scheme.surface);
    }

private:
    UserActionsPopup* popup_;
};

} // namespace

QString directChatWith(state::ProviderContainer& container, const QString& userId)
{
    // Reads the list as it stands, without waiting; while it has no value this returns empty, so
    // the caller creates a new direct chat.
    const state::AsyncValue<GroupList> all = container.read(allGroupsProvider);
    if (!all.hasValue())
        return {};
    // The first direct chat whose peer matches wins.
    for (const GroupWithPreview& g : all.value().entries())
        if (g.isDm() && g.dmPeerUserId == userId)
            return g.group.id;
    return {};
}

qreal SpeechBubbleBorder::tailCentreX(const QRectF& r) const
{
    // `lo` keeps the tail's left edge past the small corner on its side; `hi` keeps its right edge
    // clear of the right corner.
    const qreal lo = r.left() + tailSideCornerRadius + tailWidth / 2;
    const qreal hi = r.right() - cornerRadius - tailWidth / 2;
    // `std::max(lo, hi)` keeps clamp's bounds ordered on a rect too narrow for both corners.
    // Example with the defaults on a rect from 4 to 244: lo = 4+6+10 = 20, hi = 244−18−10 = 216,
    // so a `tailPosition` of 16 gives 20.
    return std::clamp(r.left() + tailPosition, lo, std::max(lo, hi));
}

QPainterPath SpeechBubbleBorder::outline(const QRectF& rect) const
{
    // The body gives up `tailHeight` on the tail's side, and the tail triangle fills that strip up
    // to the rect's edge.
    const QRectF body = tailAtBottom ? rect.adjusted(0, 0, 0, -tailHeight) : rect.adjusted(0, tailHeight, 0, 0);
    // Only the left corner on the tail's side takes the smaller `tailSideCornerRadius`; the other
    // three corners use `cornerRadius`.
    const qreal tl = tailAtBottom ? cornerRadius : tailSideCornerRadius;
    const qreal bl = tailAtBottom ? tailSideCornerRadius : cornerRadius;
    const qreal tr = cornerRadius, br = cornerRadius;
    QPainterPath b;
    // The outline runs clockwise on screen from just past the top-left corner, and each `arcTo`
    // sweeps −90° to round the next corner.
    b.moveTo(body.left() + tl, body.top());
    b.lineTo(body.right() - tr, body.top());
    b.arcTo(QRectF(body.right() - 2 * tr, body.top(), 2 * tr, 2 * tr), 90, -90);
    b.lineTo(body.right(), body.bottom() - br);
    b.arcTo(QRectF(body.right() - 2 * br, body.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    b.lineTo(body.left() + bl, body.bottom());
    b.arcTo(QRectF(body.left(), body.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    b.lineTo(body.left(), body.top() + tl);
    b.arcTo(QRectF(body.left(), body.top(), 2 * tl, 2 * tl), 180, -90);
    b.closeSubpath();

    const qreal cx = tailCentreX(rect);
    QPainterPath tail;
    if (tailAtBottom) {
        tail.moveTo(cx - tailWidth / 2, body.bottom());
        tail.lineTo(cx + tailWidth / 2, body.bottom());
        tail.lineTo(cx, rect.bottom());
    } else {
        tail.moveTo(cx - tailWidth / 2, body.top());
        tail.lineTo(cx + tailWidth / 2, body.top());
        tail.lineTo(cx, rect.top());
    }
    tail.closeSubpath();
    // Uniting the body and tail gives one outline, so the fill and the shadow copies have no seam
    // where they meet.
    return b.united(tail);
}

SpeechBubbleBorder SpeechBubbleBorder::scaled(qreal f) const
{
    // The brace order follows the struct's field order. `tailAtBottom` is kept as it is; every
    // length is multiplied.
    return {cornerRadius * f, tailWidth * f, tailHeight * f, tailPosition * f, tailAtBottom, tailSideCornerRadius * f};
}

UserPopupPlacement placeUserPopup(QPointF anchor, QSizeF window, qreal topInset, int actionCount)
{
    // Rows plus 12 px of padding at top and bottom. With 3 actions: 3×47+24 = 165, and `height` =
    // 175 with the tail.
    const qreal estimated = actionCount * kUserPopupRowHeight + 12 + 12;
    const qreal height = estimated + SpeechBubbleBorder().tailHeight;
    UserPopupPlacement out;
    // Opens above only when the room above the anchor, less `topInset`, exceeds the body's
    // estimate. With anchor y 200, 200 > 165, so it opens above at top = 200−6−175 = 19.
    out.above = anchor.y() - topInset > estimated;
    qreal width = kUserPopupWidth;
    qreal left = 0;
    if (window.width() >= kUserPopupWidth + 2 * kEdge) {
        // The anchor sits about 16 px inside the popup's left edge, clamped within the margins. A
        // 400 px window with anchor x 380 gives left = clamp(364, 8, 152) = 152.
        left = std::clamp(anchor.x() - 16, kEdge, window.width() - kUserPopupWidth - kEdge);
    } else {
        // Narrower than the popup and its margins: keep it inside the window, as wide as fits.
        width = std::min(kUserPopupWidth, window.width());
        // Left stays within [0, window width − width], so a popup as wide as the window starts at
        // 0.
        left = std::max<qreal>(0, std::min(anchor.x() - 16, window.width() - width));
    }
    // The tail offset is measured from the popup's left edge and kept 16 px from either edge; in
    // the example above it is clamp(228, 16, 224) = 224. `std::max` keeps the bounds ordered for
    // widths under 32.
    out.tailPosition = std::clamp(anchor.x() - left, 16.0, std::max(16.0, width - 16));
    const qreal top = out.above ? anchor.y() - kGap - height : anchor.y() + kGap;
    out.rect = QRectF(left, top, width, height);
    return out;
}

QList<UserPopupAction> userPopupActions(bool directChat)
{
    QList<UserPopupAction> actions;
    // The row that opens a direct chat is left out when the room is already a direct chat. The
    // keys are the ones `showUserActionsDialog` matches on.
    if (!directChat)
        actions.append({QStringLiteral("dm"), QStringLiteral("chat-circle"), QStringLiteral("Nhắn tin")});
    actions.append({QStringLiteral("voice"), QStringLiteral("phone"), QStringLiteral("Gọi thoại")});
    actions.append({QStringLiteral("video"), QStringLiteral("video-camera"), QStringLiteral("Chat video")});
    return actions;
}

UserActionsPopup::UserActionsPopup(
    QWidget* window, const UserPopupPlacement& placement, const QList<UserPopupAction>& actions)
    : QWidget(window)
    , placement_(placement)
{
    setObjectName(QStringLiteral("userActionsPopup"));
    setAccessibleName(QStringLiteral("Đóng"));
    // With delete-on-close, `close()` in `finish` destroys the popup, which is why its caller
    // holds it through a `QPointer`.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // Covering the whole window lets every press outside the bubble reach `mousePressEvent`; the
    // window's event filter catches its resizes.
    setGeometry(window->rect());
    window->installEventFilter(this);

    // The shadow needs a few pixels around the outline.
    bubble_ = new BubbleSurface(this, this);
    bubble_->setObjectName(QStringLiteral("userActionsBubble"));
    auto* column = new QVBoxLayout(bubble_);
    const qreal tail = SpeechBubbleBorder().tailHeight;
    // 16 px on the tail's side, 6 on the other, keep the rows clear of the tail.
    const int top = 4 + (placement.above ? 6 : int(tail) + 16 - 10);
    const int bottom = 6 + (placement.above ? int(tail) + 16 - 10 : 6);
    column->setContentsMargins(4, top + 6, 4, bottom + 6);
    column->setSpacing(0);
    const AppTheme& theme = AppTheme::of(window);
    for (const UserPopupAction& a : actions) {
        auto* row = new QPushButton(AppIcons::icon(a.icon, theme.strongText), a.label, bubble_);
        row->setObjectName(QStringLiteral("userAction_") + a.key);
        row->setFlat(true);
        row->setFixedHeight(int(kUserPopupRowHeight));
        row->setIconSize(QSize(20, 20));
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 0 16px; border: none; color: %1; }"
                           "QPushButton:hover { background: rgba(127,127,127,36); border-radius: 10px; }")
                .arg(theme.strongText.name()));
        // The key is copied so that the lambda owns its own string rather than referring to the
        // loop variable.
        const QString key = a.key;
        connect(row, &QPushButton::clicked, this, [this, key] { finish(key); });
        column->addWidget(row);
    }

    // `setProgress` finds this effect again through `qobject_cast` to set its opacity.
    bubble_->setGraphicsEffect(new QGraphicsOpacityEffect(bubble_));
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(140);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
    // The first frame is already at 0.92 scale and fully transparent, before `show()`, so the
    // popup never appears at full size.
    setProgress(0);
    show();
    raise();
    // With strong focus, the focus lets Escape reach `keyPressEvent`.
    setFocus();
    anim_->start();
}

SpeechBubbleBorder UserActionsPopup::border() const
{
    // Radii and tail size are the defaults; only the tail's offset and side come from the
    // placement. `BubbleSurface` scales the result to its width.
    SpeechBubbleBorder b;
    b.tailPosition = placement_.tailPosition;
    b.tailAtBottom = placement_.above;
    return b;
}

void UserActionsPopup::setProgress(qreal t)
{
    // Grows from 0.92 to 1 out of the corner on the anchor's side, and fades in.
    const qreal s = 0.92 + 0.08 * t;
    const QRectF full = placement_.rect.adjusted(-4, -4, 4, 6);
    QRectF r(full.topLeft(), full.size() * s);
    // When the popup opens above, the bottom-left corner is pinned so that it grows away from the
    // anchor below it; otherwise the top-left corner stays fixed.
    if (placement_.above)
        r.moveBottomLeft(full.bottomLeft());
    bubble_->setGeometry(r.toAlignedRect());
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(bubble_->graphicsEffect()))
        fade->setOpacity(t);
    bubble_->update();
}

void UserActionsPopup::finish(const QString& key)
{
    // The guard makes `closed` fire once, even if a row click, an outside press or a resize arrive
    // one after another.
    if (finished_)
        return;
    finished_ = true;
    result_ = key;
    // The filter is removed before closing so that a later window resize cannot call back into a
    // popup that is being deleted.
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    emit closed(key);
    close();
}

void UserActionsPopup::mousePressEvent(QMouseEvent* event)
{
    // Presses on the bubble's own empty margins also arrive here and are ignored, since they fall
    // inside its geometry.
    if (!bubble_->geometry().contains(event->position().toPoint()))
        finish(QString());
}

void UserActionsPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        finish(QString());
    else
        QWidget::keyPressEvent(event);
}

bool UserActionsPopup::eventFilter(QObject* watched, QEvent* event)
{
    // Any resize of the window dismisses the popup, since its placement was computed for the old
    // size.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        finish(QString());
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> showUserActionsDialog(
    QWidget* context, QPoint anchorGlobal, QString groupId, Message message, state::ProviderContainer& container)
{
    if (!context)
        co_return;
    const QString me = container.read(currentUserIdProvider).value_or(QString());
    // The popup opens only for another user's message; an empty own id matches no non-empty
    // sender.
    if (message.senderId.isEmpty() || message.senderId == me)
        co_return;
    const std::optional<GroupWithPreview> entry = container.read(groupByIdProvider(groupId));
    const QList<UserPopupAction> actions = userPopupActions(entry && entry->isDm());
    QWidget* window = context->window();
    // The anchor is mapped into window coordinates, the popup's parent space, and placed with no
    // top inset.
    const QPointF anchor = window->mapFromGlobal(QPointF(anchorGlobal));
    const UserPopupPlacement placement = placeUserPopup(anchor, window->size(), 0, int(actions.size()));
    QPointer<UserActionsPopup> popup = new UserActionsPopup(window, placement, actions);
    QPointer<QWidget> page(context);
    QPointer<state::ProviderContainer> c(&container);
    // The key goes into shared storage because the popup may be deleted before the loop below sees
    // it; if it is deleted without `finish`, the key stays empty and nothing happens.
    auto chosen = std::make_shared<QString>();
    QObject::connect(popup, &UserActionsPopup::closed, popup, [chosen](const QString& key) { *chosen = key; });
    // The loop polls every 10 ms until the popup reports it has finished or the `QPointer` clears
    // on deletion.
    while (popup && !popup->isFinished())
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // The page or the container may have gone while the popup was open; both are checked again
    // before they are used.
    if (!page || !c)
        co_return;
    const QString key = *chosen;
    // An empty key, from a dismissal, matches no branch and does nothing.
    if (key == QLatin1String("dm"))
        co_await openDirectChatWith(page, *c, message.senderId);
    else if (key == QLatin1String("voice"))
        showAppInfo(page, QStringLiteral("Gọi thoại — sắp ra mắt"));
    else if (key == QLatin1String("video"))
        showAppInfo(page, QStringLiteral("Gọi video — sắp ra mắt"));
}

QCoro::Task<> openDirectChatWith(QWidget* context, state::ProviderContainer& container, QString userId)
{
    QPointer<QWidget> page(context);
    QPointer<state::ProviderContainer> c(&container);
    // Held as a `shared_ptr`, the services stay alive across the awaits below.
    const std::shared_ptr<ChatActionServices> services = container.read(chatActionServicesProvider);
    try {
        QString groupId = directChatWith(container, userId);
        // When the list has no direct chat with the user, one is created; any exception from this
        // or the later steps ends in the error toast.
        if (groupId.isEmpty())
            groupId = co_await services->createDmGroup(container, userId, kDmTimeoutMs);
        // After the await, the container and the page are checked again before use.
        if (!c)
            co_return;
        // The list is refreshed so a newly created chat appears in it.
        c->notifier(allGroupsProvider)->refresh();
        if (!page)
            co_return;
        // On a wide layout the chat is selected in place; on a narrow one a `/chat/<id>` route is
        // pushed, with the id encoded as a path segment.
        if (kit::isWide(page))
            c->notifier(selectedChatProvider)->select(groupId);
        else
            services->pushRoute(page, QStringLiteral("/chat/") + routing::encodeSegment(groupId));
    } catch (const std::exception& e) {
        if (page)
            showAppError(page, QStringLiteral("Không thể kết nối chat: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> openMentionedUser(QWidget* context, state::ProviderContainer& container, QString groupId, QString name)
{
    QPointer<QWidget> page(context);
    QPointer<state::ProviderContainer> c(&container);
    // Names are compared trimmed and lower-cased on both sides; the first member that matches is
    // used.
    const QString wanted = name.trimmed().toLower();
    QList<Profile> members;
    try {
        members = co_await container.future(groupMembersProvider(groupId));
    } catch (const std::exception&) {
        members.clear();
    }
    if (!page || !c)
        co_return;
    const auto found = std::find_if(members.cbegin(), members.cend(),
        [&](const Profile& p) { return p.displayName.trimmed().toLower() == wanted; });
    if (found == members.cend()) {
        showAppError(page, QStringLiteral("Không tìm thấy thông tin người này"));
        co_return;
    }
    const Profile profile = *found;
    co_await c->read(chatActionServicesProvider)->openMemberInfo(page, groupId, profile);
}

} // namespace tl
