#pragma once

// The master-detail state of the chat section in the wide layout: the selected chat, the topic
// thread open in the side pane, and whether the chat-info pane is open. One of each per window
// (per provider container), kept for the container's whole life.

#include "platform/state/providers.h"
#include "src/core/models/message.h"

#include <QString>

#include <optional>

namespace tl {

class SelectedChatController : public state::Notifier<std::optional<QString>> {
public:
    // Selecting another chat (or none) also closes the topic pane; selecting the current one
    // changes nothing.
    void select(const std::optional<QString>& groupId);

protected:
    std::optional<QString> build() override { return std::nullopt; }
};

class TopicDetailController : public state::Notifier<std::optional<Message>> {
public:
    // The chat room opens a thread in the pane by setting its root message; it closes the info
    // pane first.
    void open(const Message& root) { setState(root); }
    void close() { setState(std::nullopt); }

protected:
    std::optional<Message> build() override { return std::nullopt; }
};

class ChatInfoOpenController : public state::Notifier<bool> {
public:
    bool toggle();
    bool close();

protected:
    bool build() override { return false; }
};

inline const state::NotifierProvider<SelectedChatController> selectedChatProvider {{.name = "selectedChatProvider"}};
inline const state::NotifierProvider<TopicDetailController> topicDetailProvider {{.name = "topicDetailProvider"}};
inline const state::NotifierProvider<ChatInfoOpenController> chatInfoOpenProvider {{.name = "chatInfoOpenProvider"}};

} // namespace tl
