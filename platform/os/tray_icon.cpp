/*
 * Wraps QSystemTrayIcon behind TrayIcon: a single or double click on the icon becomes clicked(),
 * and each keyed menu item becomes an action that emits menuTriggered with its key. setMenu builds
 * a whole new menu on every call. showMessage returns false without trying when the icon is hidden
 * or the platform has no balloon messages.
 */
#include "platform/os/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tl::os {

namespace {

class SystemTrayIcon : public TrayIcon {
public:
    SystemTrayIcon()
    {
        connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                emit clicked();
        });
    }

    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setIcon(const QIcon& icon) override { icon_.setIcon(icon); }
    void setToolTip(const QString& text) override { icon_.setToolTip(text); }

    // An item with an empty key becomes a separator and its label is ignored; the key is copied
    // into each lambda, so the slot does not depend on the caller's list.
    void setMenu(const QList<TrayMenuItem>& items) override
    {
        menu_ = std::make_unique<QMenu>();
        for (const TrayMenuItem& item : items) {
            if (item.key.isEmpty()) {
                menu_->addSeparator();
                continue;
            }
            const QString key = item.key;
            menu_->addAction(item.label, this, [this, key] { emit menuTriggered(key); });
        }
        icon_.setContextMenu(menu_.get());
    }

    void show() override { icon_.show(); }
    void hide() override { icon_.hide(); }

    bool showMessage(const QString& title, const QString& body) override
    {
        if (!icon_.isVisible() || !QSystemTrayIcon::supportsMessages())
            return false;
        icon_.showMessage(title, body);
        return true;
    }

private:
    QSystemTrayIcon icon_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace

std::unique_ptr<TrayIcon> createSystemTrayIcon()
{
    return std::make_unique<SystemTrayIcon>();
}

} // namespace tl::os
