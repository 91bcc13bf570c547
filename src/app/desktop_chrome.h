#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "platform/state/providers.h"

namespace tl {

namespace routing {
class Router;
}
class LayoutModeWatcher;
class DesktopNavRail;
class AppTopBar;

// The frame of every page inside the signed-in app on wide windows: the top bar across the
// width, below it the navigation rail, a thin separator and the page. On narrow windows only the
// page shows (the shell's bottom bar takes over). Follows the router's location.
class DesktopChrome : public QWidget {
    Q_OBJECT
public:
    DesktopChrome(
        state::ProviderContainer& container, routing::Router& router, QWidget* page, QWidget* parent = nullptr);

    const QString& path() const { return path_; }
    bool isFramed() const;
    DesktopNavRail* rail() const { return rail_; }
    AppTopBar* topBar() const { return topBar_; }
    // The soft shadow the top bar casts over the rail and the page (drawn in the light theme).
    QWidget* topBarShadow() const { return shadow_; }

    // The task form paths carry the save action and a back button; "/whats-new" only the back.
    static bool isTaskEdit(const QString& path);
    static bool hasBackAction(const QString& path);
    static bool hasTaskSaveAction(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setPath(const QString& path);
    void applyLayoutMode();
    void placeShadow();

    state::ProviderContainer& container_;
    QPointer<routing::Router> router_;
    QString path_;
    LayoutModeWatcher* mode_ = nullptr;
    DesktopNavRail* rail_ = nullptr;
    AppTopBar* topBar_ = nullptr;
    QWidget* separator_ = nullptr;
    QWidget* shadow_ = nullptr;
};

// The rail's selected index for a path: 0 bot channels, 1 chats, 2 tasks, 3 documents,
// 4 settings, 5 administration, 6 call panel (no item); -1 for none.
int railIndexForPath(const QString& path);

// The version text of the rail's footer: "v" + version name + "+" + build number.
extern const state::FutureProvider<QString> appVersionProvider;

// The rail of the wide layout: two sections of items with unread badges, the version at the foot.
class DesktopNavRail : public QWidget {
    Q_OBJECT
public:
    DesktopNavRail(state::ProviderContainer& container, routing::Router& router, QWidget* parent = nullptr);
    void setPath(const QString& path);
    // The labels of the items shown, top to bottom.
    QStringList itemLabels() const;
    QWidget* item(const QString& label) const;
    QString selectedLabel() const;
    QString versionText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void go(const QString& location, bool expandSignal);

    state::ProviderContainer& container_;
    QPointer<routing::Router> router_;
    QString path_;
    bool isAdmin_ = false;
    int counts_[5] = {0, 0, 0, 0, 0}; // bot, chat, tasks, approvals, today's events
    QString version_;
    QWidget* items_ = nullptr;
};

// The top bar of the wide layout.
class AppTopBar : public QWidget {
    Q_OBJECT
public:
    AppTopBar(state::ProviderContainer& container, routing::Router& router, QWidget* parent = nullptr);
    // The page actions shown before the search button, and the back action (none: no button).
    void setPageActions(bool taskSave, std::function<void()> back);
    QWidget* backButton() const;
    QWidget* taskSaveAction() const { return taskSave_; }
    QWidget* searchButton() const { return search_; }
    QWidget* bell() const { return bell_; }
    QWidget* accountButton() const { return account_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<routing::Router> router_;
    std::function<void()> back_;
    QWidget* backBox_ = nullptr;
    QWidget* taskSave_ = nullptr;
    QWidget* search_ = nullptr;
    QWidget* bell_ = nullptr;
    QWidget* account_ = nullptr;
};

} // namespace tl
