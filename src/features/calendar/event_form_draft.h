#pragma once

#include "platform/state/providers.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

namespace tl {

// What quick-create hands to the full event form as the navigation's extra value.
struct EventFormDraft {
    std::optional<QString> title;
    QDateTime start;
    QDateTime end;
};

// How calendar screens push a location with an extra value; the routed app overrides this in the
// window's container. Unset, nothing is pushed.
using CalendarPushRoute = std::function<void(QWidget* from, const QString& location, std::any extra)>;
inline const state::Provider<CalendarPushRoute> calendarPushRouteProvider {
    [](state::Ref&) { return CalendarPushRoute {}; }, state::ProviderOptions {.name = "calendarPushRouteProvider"}};

} // namespace tl
