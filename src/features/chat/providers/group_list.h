#pragma once

#include <QList>

#include "platform/state/providers.h"
#include "src/core/models/group_with_preview.h"

namespace tl {

// The user's chat list and its unread sums. Until the chat data layer loads them they hold their
// "not loaded" values: no groups, no unread messages.
inline const state::Provider<QList<GroupWithPreview>> allGroupsProvider {
    [](state::Ref&) { return QList<GroupWithPreview> {}; }, state::ProviderOptions {.name = "allGroupsProvider"}};

// Unread messages over groups of type "normal", "dm" and "topic".
inline const state::Provider<int> chatUnreadCountProvider {
    [](state::Ref&) { return 0; }, state::ProviderOptions {.name = "chatUnreadCountProvider"}};

// Unread messages over the bot channels.
inline const state::Provider<int> notifUnreadCountProvider {
    [](state::Ref&) { return 0; }, state::ProviderOptions {.name = "notifUnreadCountProvider"}};

} // namespace tl
