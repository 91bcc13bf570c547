#pragma once

#include "src/core/widgets/list/list_source.h"
#include "src/features/chat/providers/message_list.h"
#include "src/features/chat/views/history_rows.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QToolButton;

namespace tl {

struct BubbleEnvironment;
class BubbleTextSelection;
class HistoryJumps;
class MessageBubble;
class RowTooltips;
class SwipeToReply;
class RoomBubbleStates;
class CardBarStates;
class CardRow;
class CardTintFade;
namespace list {
class ListView;
class ListRow;
} // namespace list
namespace state {
class ProviderContainer;
}

// The message area of a chat room: the room's history as one painted list built in one pass per
// change, older pages as the oldest end comes near, the jump-to-latest button and the following
// of new messages. Rows that keep their meaning survive a change, so the list is told only what
// was inserted, removed or changed and keeps what the user reads in place.
class ChatRoomHistory : public QWidget, private list::ListSource {
    Q_OBJECT
public:
    // The jump button shows beyond this distance from the newest end; another member's message
    // brings the list down only within kFollowDistance of it.
    static constexpr int kJumpButtonDistance = 320;
    static constexpr int kFollowDistance = 400;
    // After a failed page of older messages, the oldest end asks again after this long.
    static constexpr int kRetryOlderMs = 3000;

    ChatRoomHistory(state::ProviderContainer& container, QString groupId, QWidget* parent = nullptr);
    ~ChatRoomHistory() override;

    list::ListView* view() const { return view_; }
    QToolButton* jumpToLatestButton() const { return jumpButton_; }
    const QList<HistoryEntry>& entries() const { return entries_; }
    const MessageList& messages() const { return list_; }
    const QString& groupId() const { return groupId_; }
    state::ProviderContainer* container() const { return container_; }
    HistoryJumps* jumps() const { return jumps_; }
    // The row showing the message; -1 when it has none.
    int rowOfMessage(const QString& messageId) const;
    // Marks every loaded message containing the query (trimmed, lower-cased; empty: none), the
    // current hit more strongly.
    void setSearchMarks(const QString& query, const QString& currentId);
    // Shows one topic thread of the room instead of its history: the root post (the room's copy,
    // else `root`), a count line and the comments oldest first, opened at the top. Set once,
    // right after construction.
    void showThread(const QString& rootId, std::optional<Message> root);
    // The message a row's quote leads to: the replied message in a room; in a thread the
    // answered comment, only while it is loaded.
    std::optional<QString> quoteTargetOf(const Message& message) const;
    // A read-only room's rows get no flash (their cards show their own).
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // The mark painted under a message's row (search hit, jump flash), for tests.
    QColor tintOf(const QString& messageId) const;
    // The mark a post's card lays on itself (its opaque card hides the one under the row).
    QColor cardTintOf(const QString& messageId) const;
    // The tints of message rows (selection, open menu), asked as rows are painted.
    void setRowFlagsFor(std::function<list::RowFlags(const Message&)> flags) { rowFlagsFor_ = std::move(flags); }
    // File cards, voice clips and polls of the room: their state outlives rows.
    RoomBubbleStates* bubbleStates() const { return states_; }
    // Text selected with the pointer inside one bubble.
    BubbleTextSelection* textSelection() const { return textSelection_; }
    // Swipe to reply on the rows of messages `allowed` accepts (the page's actions decide).
    void setSwipeReply(std::function<bool(const Message&)> allowed, std::function<void(const Message&)> reply);
    SwipeToReply* swipe() const { return swipe_; }
    // Reaction chips' names (wide only) and the read faces' names.
    RowTooltips* tooltips() const { return tooltips_; }
    // Message rows built now: those near the screen (the others are built again when shown).
    int messageRowsBuilt() const { return int(built_.size()); }
    // Whether the first page has been painted (firstPainted has been or is about to be sent).
    bool painted() const { return painted_; }

signals:
    // The first page of messages has been painted.
    void firstPainted();
    // The rows were rebuilt from a new state of the room's messages.
    void messagesChanged();
    // A bot or topic post's thread, or its comment action (the room page opens them).
    void threadRequested(const QString& messageId);
    void commentRequested(const QString& messageId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor markOf(const QString& messageId, bool withFlash) const;
    int rowCount() const override { return int(rows_.size()); }
    const list::ListRow& rowAt(int index) const override;
    int lastHeightOf(int index) const override;
    // The row at an index, built when first asked for (rows far from the screen are let go).
    list::ListRow* row(int index) const;
    list::RowFlags rowFlags(int index) const override;

    void apply(const MessageList& list);
    void followReaders();
    void reapply();
    std::unique_ptr<list::ListRow> makeRow(const HistoryEntry& entry, const Message* message = nullptr) const;
    std::shared_ptr<const BubbleEnvironment> environment() const;
    Message threadCopy(const Message& m) const;
    void rebuildAll();
    void follow(const MessageList& list, const QString& previousNewest);
    void updateJumpButton();
    void connectBubbleStates();
    // A card's open button, document row or bar button.
    void activateCard(const CardRow& card, int action);
    void setUpWallpaper();
    void placeJumpButton();
    MessageBubble* bubbleAt(int row) const;
    void releaseFarRows();
    QCoro::Task<> loadOlder();

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    std::optional<QString> userId_;
    list::ListView* view_ = nullptr;
    QToolButton* jumpButton_ = nullptr;
    RoomBubbleStates* states_ = nullptr;
    // Which cards run an action: outlives their rows.
    std::shared_ptr<CardBarStates> cardBars_;
    QTimer* cardTimer_ = nullptr;
    BubbleTextSelection* textSelection_ = nullptr;
    SwipeToReply* swipe_ = nullptr;
    std::function<bool(const Message&)> swipeAllowed_;
    std::function<void(const Message&)> swipeReply_;
    RowTooltips* tooltips_ = nullptr;
    mutable QSet<QString> built_; // ids of the messages whose rows exist
    // Rooms whose root posts are cards (read once when the room opens).
    enum class FeedKind { None, Bot, Topic };
    FeedKind feedKind_ = FeedKind::None;
    QList<MemberRead> readers_;
    bool groupLike_ = true;
    bool readersFollowed_ = false;
    MessageList list_;
    std::optional<QString> threadRoot_;
    std::optional<Message> threadFallback_;
    QHash<QString, quint64> postComments_; // feed rooms: a signature of each post's comments
    QList<HistoryEntry> entries_;
    QStringList keys_;
    mutable std::vector<std::unique_ptr<list::ListRow>> rows_; // null until first asked for
    std::vector<std::shared_ptr<const Message>> rowMessages_; // what each row was built from
    mutable std::shared_ptr<const BubbleEnvironment> env_;
    QString newestId_;
    HistoryJumps* jumps_ = nullptr;
    std::unique_ptr<CardTintFade> cardFade_; // post cards ease their marks in and out
    QString searchQuery_;
    QString searchCurrentId_;
    bool readOnly_ = false;
    bool painted_ = false;
    mutable bool imagesWatched_ = false;
    std::function<list::RowFlags(const Message&)> rowFlagsFor_;
};

} // namespace tl
