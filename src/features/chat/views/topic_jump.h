#pragma once

#include "platform/state/providers.h"

#include <QString>

#include <optional>

namespace tl {

// A comment to reach in its thread: a room whose comments have no rows of their own (topic and
// bot rooms) hands a jump aimed at one (a pinned comment, a notification) to the thread of its
// post, which scrolls to it and flashes it once it holds it.
struct TopicJump {
    QString rootId;
    QString commentId;
    bool operator==(const TopicJump&) const = default;
};
inline const state::StateProvider<std::optional<TopicJump>> topicJumpProvider {
    [](state::Ref&) { return std::optional<TopicJump>(); }, state::ProviderOptions {.name = "topicJumpProvider"}};

} // namespace tl
