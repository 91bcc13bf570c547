/*
 * Builds the signed-in app's top widget. A provider watch swaps in each new router's widget as the
 * bottom child, while two hidden, click-through layers above it hold the update banner and the
 * call overlay. Two more watches feed the unread-chat and task counts into the taskbar badge. The
 * destructor zeroes the badge and clears the active-router entry if it still names this router,
 * and resizeEvent keeps all three children at full size.
 */
#include "src/app/routed_app.h"

#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/app/background_services.h"
#include "src/app/router.h"
#include "src/app/startup_steps.h"
#include "src/core/services/taskbar_badge_service.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/updates/views/desktop_update_banner.h"

namespace tl {

RoutedApp::RoutedApp(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("RoutedApp"));
    // The same router again is ignored, so attachRouter and the active-router entry change only
    // when the router really changes; the previous widget is hidden here, not deleted.
    state::watch(this, container_, routerProvider, [this](const std::shared_ptr<routing::Router>& router) {
        if (router == router_)
            return;
        if (routerWidget_)
            routerWidget_->hide();
        router_ = router;
        routerWidget_ = router->widget();
        routerWidget_->setParent(this);
        routerWidget_->setGeometry(rect());
        routerWidget_->show();
        // setParent puts the widget on top of its siblings, so lowering it keeps the banner and
        // call layers above the pages when a later router replaces the first.
        routerWidget_->lower();
        container_.notifier(activeRouterProvider)->setState(router.get());
        if (const auto attach = container_.read(startupStepsProvider).attachRouter)
            attach(*router, container_);
    });
    // Layers for the update banner and the call overlay; they let clicks through where empty.
    bannerLayer_ = new QWidget(this);
    bannerLayer_->setObjectName(QStringLiteral("bannerLayer"));
    callLayer_ = new QWidget(this);
    callLayer_->setObjectName(QStringLiteral("callOverlayLayer"));
    for (QWidget* layer : {bannerLayer_, callLayer_}) {
        layer->setAttribute(Qt::WA_TransparentForMouseEvents);
        layer->hide();
    }
    new DesktopUpdateBanner(container_, bannerLayer_);
    watchBackgroundServices(this, container_);
    state::watch(this, container_, chatUnreadCountProvider, [this](const qint64& n) {
        chatUnread_ = int(n);
        updateBadge();
    });
    state::watch(this, container_, myTaskCountProvider, [this](const qint64& n) {
        taskComments_ = int(n);
        updateBadge();
    });
}

RoutedApp::~RoutedApp()
{
    TaskbarBadgeService::update(0);
    // The shared entry is cleared only while it still points at this app's router, so a router set
    // by a newer RoutedApp is not wiped.
    if (container_.read(activeRouterProvider) == router_.get())
        container_.notifier(activeRouterProvider)->setState(nullptr);
}

void RoutedApp::updateBadge()
{
    TaskbarBadgeService::update(chatUnread_ + taskComments_);
}

void RoutedApp::resizeEvent(QResizeEvent*)
{
    if (routerWidget_)
        routerWidget_->setGeometry(rect());
    bannerLayer_->setGeometry(rect());
    callLayer_->setGeometry(rect());
}

} // namespace tl
