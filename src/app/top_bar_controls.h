#pragma once

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "platform/state/providers.h"
#include "src/core/models/app_notification.h"
#include "src/core/widgets/anchored_popup.h"

namespace tl {

namespace routing {
class Router;
}
class AnchoredPopup;
class EasedValue;

// A round icon button of the top bar: the 22-pixel icon over a faint disc, `hover` (0 to 1) of the
// full hover tint.
void paintTopBarIcon(QPainter& painter, const QAbstractButton* button, const QString& icon, qreal hover);

// The bell of the top bar: the unread count of the system notifications as a badge, and a popup
// with the ten newest.
class SystemNotifButton : public QAbstractButton {
    Q_OBJECT
public:
    SystemNotifButton(state::ProviderContainer& container, routing::Router& router, QWidget* parent = nullptr);

    int unreadCount() const { return unread_; }
    QString badgeText() const;
    AnchoredPopup* popup() const { return popup_; }
    // The hover tint, 0 to 1; it eases over 140 ms.
    qreal hoverValue() const;
    void togglePopup();
    // What a tap on a row does: close, mark read when unread, open the task or the chat.
    void openNotification(const AppNotification& notification);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QWidget* buildPopup();
    void fillPopup();

    state::ProviderContainer& container_;
    QPointer<routing::Router> router_;
    QList<AppNotification> notifications_;
    int unread_ = 0;
    QPointer<AnchoredPopup> popup_;
    QPointer<QWidget> popupBody_;
    EasedValue* hover_ = nullptr;
};

// The account pill of the top bar: avatar, given name and a menu of profile, settings and sign-out.
class AccountMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    AccountMenuButton(state::ProviderContainer& container, routing::Router& router, QWidget* parent = nullptr);

    QString shownName() const;
    QString displayName() const { return displayName_; }
    AnchoredPopup* menu() const { return menu_; }
    AnchoredPopup* openMenu();
    // What choosing a menu entry does ("profile", "settings", "logout").
    QCoro::Task<> choose(QString value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    state::ProviderContainer& container_;
    QPointer<routing::Router> router_;
    QString displayName_;
    bool hasProfile_ = false;
    QString email_;
    QString avatarUrl_;
    QPointer<AnchoredPopup> menu_;
    QWidget* avatar_ = nullptr;
};

// On the task form routes: the save button the form publishes, or nothing.
class TaskSaveAction : public QWidget {
    Q_OBJECT
public:
    explicit TaskSaveAction(state::ProviderContainer& container, QWidget* parent = nullptr);
    QAbstractButton* button() const;

private:
    QWidget* holder_ = nullptr;
};

} // namespace tl
