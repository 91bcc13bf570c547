#pragma once

#include "platform/state/providers.h"
#include "src/core/models/group.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace tl {

// What a room's message state hands to the group list: its own stored messages and edits go to
// the room's entry at once, before their realtime echo; and the room's type decides the bot rule.
// The group list overrides this provider with its notifier's operations; without it a room still
// works, and the group list catches up from the realtime echo.
struct GroupListHandoff {
    std::function<void(const QJsonObject& row)> applyIncomingMessage;
    std::function<void(const QJsonObject& change)> applyMessageUpdate;
    // The type of a group in the list, none when it is not there.
    std::function<std::optional<Closed<GroupType>>(const QString& groupId)> groupType;
};

inline const state::Provider<GroupListHandoff> groupListHandoffProvider {
    [](state::Ref&) { return GroupListHandoff {}; }, state::ProviderOptions {.name = "groupListHandoffProvider"}};

} // namespace tl
