#pragma once

// The icon in the desktop's tray (status notifier area) with a menu of keyed items.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tl::os {

struct TrayMenuItem {
    QString key; // empty: a separator
    QString label;
};

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // False when the desktop has no tray to show the icon in.
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(const QList<TrayMenuItem>& items) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // A balloon message from the icon; false when it cannot be shown.
    virtual bool showMessage(const QString& title, const QString& body) = 0;

signals:
    void clicked(); // primary button on the icon
    void menuTriggered(const QString& key);
};

// QSystemTrayIcon.
std::unique_ptr<TrayIcon> createSystemTrayIcon();

} // namespace tl::os
