#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/state/providers.h"

class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace tl {

namespace routing {
class Router;
class StatefulNavigationShell;
} // namespace routing
class LayoutModeWatcher;
class ResizableSplitView;
class BottomNavBar;
class InactivityGuard;

// Counts rail clicks on the chat-like items, so a split at its minimum width opens again.
class ExpandSignalNotifier : public state::Notifier<int> {
public:
    // Adds 1; returns the value before.
    int signal();

protected:
    int build() override { return 0; }
};
inline const state::NotifierProvider<ExpandSignalNotifier> mainSidebarExpandSignalProvider {
    state::ProviderOptions {.name = "mainSidebarExpandSignalProvider"}};

// The signed-in shell around the seven branches. Narrow: the branch over a bottom bar of five
// destinations with unread badges. Wide: the branch alone, or for the bot channels and chats the
// master of a resizable split whose detail shows the selected chat. Keeps the signed-in
// services alive while mounted.
class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(state::ProviderContainer& container, routing::Router& router, routing::StatefulNavigationShell* shell,
        QWidget* parent = nullptr);

    routing::StatefulNavigationShell* navigationShell() const { return shell_; }
    ResizableSplitView* split() const { return split_; }
    BottomNavBar* bottomBar() const { return bottomBar_; }
    InactivityGuard* inactivityGuard() const { return guard_; }

    // The branch of each destination of the bottom bar, left to right.
    static const int kDestinations[5];
    // The destination shown selected for a branch (the first one for branches without one).
    static int destinationForBranch(int branch);

private:
    void relayout();
    void onBranchChanged(int index);

    state::ProviderContainer& container_;
    QPointer<routing::Router> router_;
    routing::StatefulNavigationShell* shell_;
    LayoutModeWatcher* mode_ = nullptr;
    QWidget* body_ = nullptr;
    InactivityGuard* guard_ = nullptr;
    ResizableSplitView* split_ = nullptr;
    BottomNavBar* bottomBar_ = nullptr;
    QVariantAnimation* transition_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    int lastIndex_ = -1;
};

// The bottom bar of the narrow layout.
class BottomNavBar : public QWidget {
    Q_OBJECT
public:
    explicit BottomNavBar(QWidget* parent = nullptr);
    void setSelected(int destination);
    int selected() const { return selected_; }
    void setCount(int destination, int count);
    // "", a number up to 5, or "5+".
    QString badgeText(int destination) const;
    QRect destinationRect(int destination) const;
    QSize sizeHint() const override;

signals:
    void destinationTapped(int destination);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int selected_ = 0;
    int counts_[5] = {0, 0, 0, 0, 0};
};

// The master-detail split of the wide chat branches: the master at a width the user drags
// between 220 and 560 (360 at first), a 16-pixel handle, the detail taking the rest.
class ResizableSplitView : public QWidget {
    Q_OBJECT
public:
    ResizableSplitView(
        state::ProviderContainer& container, QWidget* master, QWidget* detail, QWidget* parent = nullptr);
    qreal masterWidth() const { return width_; }
    void dragBy(qreal delta);
    QWidget* handle() const { return handle_; }
    QWidget* master() const { return master_; }
    QWidget* detail() const { return detail_; }
    // Takes the master out again (it belongs to the shell).
    QWidget* takeMaster();

    static constexpr qreal kInitial = 360, kMin = 220, kMax = 560;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* master_;
    QWidget* detail_;
    QWidget* handle_;
    qreal width_ = kInitial;
};

// The detail pane of the split: the selected chat, and at its right the topic thread or the
// chat info behind a divider the user drags (260..560, 340 at first).
class ChatDetailPane : public QWidget {
    Q_OBJECT
public:
    explicit ChatDetailPane(state::ProviderContainer& container, QWidget* parent = nullptr);
    qreal panelWidth() const { return panelWidth_; }
    void dragDividerBy(qreal delta);
    QWidget* chat() const { return chat_; }
    QWidget* panel() const { return panel_; }
    QWidget* divider() const { return divider_; }

private:
    void rebuild();

    state::ProviderContainer& container_;
    qreal panelWidth_ = 340;
    QString chatKey_;
    QString panelKey_;
    QPointer<QWidget> chat_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> divider_;
};

} // namespace tl
