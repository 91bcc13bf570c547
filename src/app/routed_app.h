#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/state/providers.h"

namespace tl {

namespace routing {
class Router;
}

// The signed-in app: the router's pages, with a layer for the update banner and one for the call
// overlay laid over them. Announces its router to the services that navigate from outside
// (the start-up table's attachRouter) and keeps the taskbar badge equal to the unread chats plus
// task comments until sign-out.
class RoutedApp : public QWidget {
    Q_OBJECT
public:
    explicit RoutedApp(state::ProviderContainer& container, QWidget* parent = nullptr);
    ~RoutedApp() override;

    routing::Router* router() const { return router_.get(); }
    QWidget* bannerLayer() const { return bannerLayer_; }
    QWidget* callOverlayLayer() const { return callLayer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateBadge();

    state::ProviderContainer& container_;
    std::shared_ptr<routing::Router> router_;
    QPointer<QWidget> routerWidget_;
    QWidget* bannerLayer_ = nullptr;
    QWidget* callLayer_ = nullptr;
    int chatUnread_ = 0;
    int taskComments_ = 0;
};

} // namespace tl
