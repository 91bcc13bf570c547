#pragma once

#include "src/core/models/message.h"

#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <QCoro/QCoroTask>

class QVariantAnimation;

namespace tl {

namespace state {
class ProviderContainer;
}

// The outline of the user popup: a rounded body with a tail pointing at the avatar, the body's
// left corner on the tail's edge rounded less. Scaling keeps the tail's side.
struct SpeechBubbleBorder {
    qreal cornerRadius = 18;
    qreal tailWidth = 20;
    qreal tailHeight = 10;
    qreal tailPosition = 0; // the tail's centre from the left edge, before clamping
    bool tailAtBottom = false;
    qreal tailSideCornerRadius = 6;

    QPainterPath outline(const QRectF& rect) const;
    SpeechBubbleBorder scaled(qreal factor) const;
    // The tail's centre for a rectangle, clamped clear of the corners.
    qreal tailCentreX(const QRectF& rect) const;
};

// Where the popup goes for an anchor (window coordinates) in a window of `window` size.
struct UserPopupPlacement {
    QRectF rect; // the whole popup, tail included
    bool above = false; // opens above the anchor, tail at its bottom
    qreal tailPosition = 0;
};
inline constexpr qreal kUserPopupWidth = 240;
inline constexpr qreal kUserPopupRowHeight = 47;
UserPopupPlacement placeUserPopup(QPointF anchor, QSizeF window, qreal topInset, int actionCount);

// The popup's actions for a room: "Nhắn tin" (not in a direct chat), "Gọi thoại", "Chat video".
struct UserPopupAction {
    QString key;
    QString icon;
    QString label;
};
QList<UserPopupAction> userPopupActions(bool directChat);

// The popup itself: a transparent overlay over the window that any click outside the bubble
// closes, the bubble fading and growing in over 140 ms.
class UserActionsPopup : public QWidget {
    Q_OBJECT
public:
    UserActionsPopup(QWidget* window, const UserPopupPlacement& placement, const QList<UserPopupAction>& actions);

    const UserPopupPlacement& placement() const { return placement_; }
    SpeechBubbleBorder border() const;
    QWidget* bubble() const { return bubble_; }
    // Closes with a key (empty when dismissed); emits `closed` once.
    void finish(const QString& key);
    bool isFinished() const { return finished_; }
    QString result() const { return result_; }

signals:
    void closed(const QString& key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setProgress(qreal t);

    UserPopupPlacement placement_;
    QWidget* bubble_ = nullptr;
    QVariantAnimation* anim_ = nullptr;
    bool finished_ = false;
    QString result_;
};

// Opens the popup for the sender of `message` at `anchorGlobal` (the avatar's centre) and carries
// out the choice; one's own avatar or a message without a sender opens nothing.
QCoro::Task<> showUserActionsDialog(
    QWidget* context, QPoint anchorGlobal, QString groupId, Message message, state::ProviderContainer& container);
// The direct chat with `userId` already in the group list, else empty.
QString directChatWith(state::ProviderContainer& container, const QString& userId);
// The direct chat with `userId`: found in the group list, else created (10 s at most); then the
// list is refreshed and the chat opened (selected when wide, pushed when narrow).

QCoro::Task<> openDirectChatWith(QWidget* context, state::ProviderContainer& container, QString userId);
// A mention's tap: the member of that display name (trimmed, any case), in the member dialog.
QCoro::Task<> openMentionedUser(QWidget* context, state::ProviderContainer& container, QString groupId, QString name);

} // namespace tl
