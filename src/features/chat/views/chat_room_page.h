#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tl {

class ChatComposer;
class ChatRoomHistory;
namespace state {
class ProviderContainer;
}

// A chat room, routed ("/chat/:groupId") or embedded in the wide layout's chat pane; one page per
// room, so another room builds a new one. It names the room on screen (currentChatId, cleared
// only while it is still its own), marks the room read after its first page is painted and
// shows the header and the room's history.
class ChatRoomPage : public QWidget {
    Q_OBJECT
public:
    ChatRoomPage(state::ProviderContainer& container, QString groupId, bool embedded,
        std::optional<QString> jumpTo = std::nullopt, std::optional<QString> search = std::nullopt,
        QWidget* parent = nullptr);
    ~ChatRoomPage() override;

    const QString& groupId() const { return groupId_; }
    bool embedded() const { return embedded_; }
    const std::optional<QString>& jumpTo() const { return jumpTo_; }
    const std::optional<QString>& search() const { return search_; }
    ChatRoomHistory* history() const { return history_; }
    ChatComposer* composer() const { return composer_; }
    QLabel* titleLabel() const { return title_; }

private:
    void markRead();

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    bool embedded_ = false;
    std::optional<QString> jumpTo_; // kept for the jump once it lands
    std::optional<QString> search_;
    QLabel* title_ = nullptr;
    ChatRoomHistory* history_ = nullptr;
    ChatComposer* composer_ = nullptr;
};

} // namespace tl
