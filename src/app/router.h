#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "platform/routing/router.h"
#include "platform/state/providers.h"

namespace tl {

struct Profile;

// Where a new router starts: the start-up URL's fragment when it is a path, else the platform's
// default route when it is more than "/", else the current URL's fragment when it is a path,
// else "/chat".
QString resolveInitialLocation(
    const QString& initialUrlFragment, const QString& defaultRouteName = {}, const QString& currentUrlFragment = {});

// The one redirect: "/" goes to "/chat"; so does "/admin" (and below it) for a user whose role is
// not "admin" or not yet known.
std::optional<QString> shellRedirect(const QString& path, const std::optional<Profile>& profile);

// The route tree of the signed-in app: the desktop frame around the branch shell (seven
// branches) and the routes shown inside the frame, then the full-window routes.
routing::RouterConfig buildRouterConfig(state::ProviderContainer& container, const QString& initialLocation);

// The router of the signed-in app: a new one, at the initial location, each time something
// starts watching it after nobody did (each sign-in). Follows the role for "/admin".
extern const state::Provider<std::shared_ptr<routing::Router>> routerProvider;

// The router the routed app currently shows (null while signed out), for services that
// navigate from outside the pages.
inline const state::StateProvider<QPointer<routing::Router>> activeRouterProvider {
    [](state::Ref&) { return QPointer<routing::Router> {}; }, state::ProviderOptions {.name = "activeRouterProvider"}};

// Opens "/call" over the current page unless a call page is open or on its way, or "/call" is
// already shown.
void pushCallScreen(routing::Router& router);

// Gives the main window's container the routed app and the navigation hooks of the kit
// (search pill, account menu's new task).
void provideRoutedApp(state::ProviderContainer& container);

} // namespace tl
