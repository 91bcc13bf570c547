#pragma once

#include "src/features/chat/views/room_kind.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace tl {

class ChatRoomActions;
class ChatRoomHeader;
class ChatComposer;
class ChatRoomHistory;
class IconButton;
class InChatSearch;
class InChatSearchBar;
class PinnedBanner;
class RoomDropZone;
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
    ChatRoomHeader* header() const { return header_; }
    // Routed only: the header's back button (pop, else "/chat").
    void setBackAction(std::function<void()> back);
    // The message actions: menus, selection, user popup (the composer calls its key entry).
    ChatRoomActions* actions() const { return actions_; }
    PinnedBanner* pinnedBanner() const { return banner_; }
    InChatSearch* inChatSearch() const { return inChatSearch_; }
    InChatSearchBar* searchBar() const { return searchBar_; }
    IconButton* searchButton() const { return searchButton_; }
    const RoomKind& roomKind() const { return roomKind_; }
    QLabel* readOnlyBar() const { return readOnlyBar_; }
    QPushButton* newTopicButton() const { return newTopicButton_; }
    RoomDropZone* listDropZone() const { return listDrop_; }
    RoomDropZone* composerDropZone() const { return composerDrop_; }
    // A topic room: the composer for a new topic post is open ("Chủ đề mới" was pressed).
    bool isComposingTopic() const { return composingTopic_; }

signals:
    // "Chủ đề mới": the composer opens for a new topic post and takes the focus.
    void composingTopicChanged(bool composing);

private:
    void connectComposer();
    void setUpDropsAndPaste();
    void openTopicDetail(const QString& rootId);
    void markRead();
    // Jumps (the page's target, quotes, the banner) and the search mode of the header.
    void setUpJumpsAndSearch(QWidget* header);
    void showSearchMode(bool open);
    // Read again on return to the foreground; focus dropped and drafts written when leaving it.
    void followVisibility();
    // The room-kind rules: read-only bars, "Chủ đề mới", no banner and no flash where read-only.
    void followRoomKind(QBoxLayout* layout);
    void applyRoomKind();

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    bool embedded_ = false;
    std::optional<QString> jumpTo_; // kept for the jump once it lands
    std::optional<QString> search_;
    ChatRoomHeader* header_ = nullptr;
    QLabel* title_ = nullptr;
    ChatRoomHistory* history_ = nullptr;
    PinnedBanner* banner_ = nullptr;
    InChatSearch* inChatSearch_ = nullptr;
    InChatSearchBar* searchBar_ = nullptr;
    IconButton* searchButton_ = nullptr;
    bool jumpHandled_ = false;
    std::optional<bool> foreground_; // none before the first state
    RoomKind roomKind_;
    std::optional<GroupWithPreview> entry_;
    std::optional<QList<Profile>> members_;
    QLabel* readOnlyBar_ = nullptr;
    QPushButton* newTopicButton_ = nullptr;
    bool composingTopic_ = false;
    ChatRoomActions* actions_ = nullptr;
    ChatComposer* composer_ = nullptr;
    RoomDropZone* listDrop_ = nullptr;
    RoomDropZone* composerDrop_ = nullptr;
};

} // namespace tl
