#pragma once

#include "src/core/models/message.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tl {

class ChatComposer;
class ChatRoomActions;
class ChatRoomHistory;
class IconButton;
namespace state {
class ProviderContainer;
}

// One topic thread of a room: the root post, the count line and the comments oldest first, on
// the room's own history list (thread mode), with the room's message actions and a composer
// whose sends reply to the root. In the wide pane (`embedded`) its close button empties the
// thread pane; pushed, its back arrow calls `onBack`.
class TopicDetailPage : public QWidget {
    Q_OBJECT
public:
    TopicDetailPage(state::ProviderContainer& container, QString groupId, QString rootId, std::optional<Message> root,
        bool embedded, std::function<void()> onBack = {}, QWidget* parent = nullptr);

    const QString& groupId() const { return groupId_; }
    const QString& rootId() const { return rootId_; }
    bool embedded() const { return embedded_; }
    QLabel* titleLabel() const { return title_; }
    IconButton* closeButton() const { return close_; }
    ChatRoomHistory* history() const { return history_; }
    ChatRoomActions* actions() const { return actions_; }
    ChatComposer* composer() const { return composer_; }

    // Opens the root post's sheet (a tap on its card does).
    void openRootSheet(const Message& root);
    // Scrolls to a comment and flashes it, once the thread holds it and has been painted.
    void jumpToComment(const QString& commentId);

private:
    std::optional<Message> rootAt(int row) const;

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    QString rootId_;
    bool embedded_ = false;
    QLabel* title_ = nullptr;
    IconButton* close_ = nullptr;
    ChatRoomHistory* history_ = nullptr;
    ChatRoomActions* actions_ = nullptr;
    ChatComposer* composer_ = nullptr;
};

} // namespace tl
