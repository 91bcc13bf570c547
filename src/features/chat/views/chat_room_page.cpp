/*
 * Builds one chat room's page by stacking a header, pinned banner, selection bar, message history,
 * room-kind bars and composer in one vertical layout, all fed from the shared provider container.
 * The constructor's order matters: the history exists before the actions, jumps and search that
 * take it, and the composer exists before connectComposer, setUpDropsAndPaste and the final
 * applyRoomKind reach it. Watched room state (the group entry, its members, the app's visibility)
 * flows into applyRoomKind and markRead, which decide what may be written, which bars show and
 * when the room counts as read. Replies and comments in topic rooms are routed to openTopicDetail,
 * which opens a side pane when embedded or pushes a thread route.
 */
#include "src/features/chat/views/chat_room_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_drafts_controller.h"
#include "src/features/chat/providers/read_state.h"
#include "src/features/chat/views/chat_action_services.h"
#include "src/features/chat/views/chat_room_actions.h"
#include "src/features/chat/views/chat_room_header.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/composer/chat_composer.h"
#include "src/features/chat/views/composer/composer_input.h"
#include "src/features/chat/views/history_jumps.h"
#include "src/features/chat/views/in_chat_search.h"
#include "src/features/chat/views/in_chat_search_bar.h"
#include "src/features/chat/views/message_action_menus.h"
#include "src/features/chat/views/message_action_rules.h"
#include "src/features/chat/views/message_selection.h"
#include "src/features/chat/views/pinned_banner.h"
#include "src/features/chat/views/room_drop_zone.h"
#include "src/features/chat/views/room_paste_router.h"
#include "src/features/chat/views/selection_bar.h"
#include "src/features/chat/views/topic_jump.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tl {

// The container is stored as a QPointer (see the header), so each later use checks it for null
// before touching providers.
ChatRoomPage::ChatRoomPage(state::ProviderContainer& container, QString groupId, bool embedded,
    std::optional<QString> jumpTo, std::optional<QString> search, QWidget* parent)
    : QWidget(parent)
    , container_(&container)
    , groupId_(std::move(groupId))
    , embedded_(embedded)
    , jumpTo_(std::move(jumpTo))
    , search_(std::move(search))
{
    setObjectName(QStringLiteral("ChatRoomPage"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header must exist before setUpJumpsAndSearch, which inserts the search bar and search
    // button into the header's own row.
    header_ = new ChatRoomHeader(container, groupId_, embedded_, this);
    title_ = header_->titleLabel();
    layout->addWidget(header_);
    layout->addWidget(new Divider(this));

    banner_ = new PinnedBanner(container, groupId_, this);
    layout->addWidget(banner_);
    history_ = new ChatRoomHistory(container, groupId_, this);
    layout->addWidget(history_, 1);
    // The actions take the history, so they are built after it; their selection bar is inserted at
    // the history's index, which puts it between the pinned banner and the list.
    actions_ = new ChatRoomActions(this, container, groupId_, history_);
    layout->insertWidget(layout->indexOf(history_), actions_->selectionBar());
    // The room is marked read once the history reports its first paint, not when the page is
    // built.
    connect(history_, &ChatRoomHistory::firstPainted, this, &ChatRoomPage::markRead);
    setUpJumpsAndSearch(header_);
    followVisibility();
    // The watchers set up here call applyRoomKind, which checks composer_ for null because the
    // composer does not exist yet at this point.
    followRoomKind(layout);
    // The composer: every send of the room, with its previews, banner and mention list.
    composer_ = new ChatComposer(container, groupId_, std::nullopt, this);
    layout->addWidget(composer_);
    connectComposer();
    setUpDropsAndPaste();
    // A last pass now that the composer and the list drop zone exist, so their visibility and
    // enabled state follow the room kind from the start.
    applyRoomKind();

    // Names this room as the current chat; the destructor hands the same id to leaveCurrentChat.
    container.notifier(currentChatIdProvider)->setState(groupId_);
}

void ChatRoomPage::setBackAction(std::function<void()> back)
{
    header_->setBackAction(std::move(back));
}

ChatRoomPage::~ChatRoomPage()
{
    // When the container has already been destroyed the QPointer is null and the current chat is
    // left as it is.
    if (container_)
        leaveCurrentChat(*container_, groupId_);
}

void ChatRoomPage::setUpJumpsAndSearch(QWidget* header)
{
    // Relies on the header laying out its row with a QHBoxLayout; the search bar and button are
    // placed relative to the title row and the info button in it.
    auto* headerLayout = static_cast<QHBoxLayout*>(header->layout());
    inChatSearch_ = new InChatSearch(*container_, groupId_, history_, this);
    searchBar_ = new InChatSearchBar(inChatSearch_, header);
    searchBar_->hide();
    // The bar goes right after the title row and takes a stretch of 1, so while open it fills the
    // space the title leaves.
    headerLayout->insertWidget(headerLayout->indexOf(header_->titleRow()) + 1, searchBar_, 1);
    searchButton_ = new IconButton(QStringLiteral("magnifying-glass"), QStringLiteral("Tìm trong chat"), header);
    headerLayout->insertWidget(headerLayout->indexOf(header_->infoButton()), searchButton_);
    // The header's search button is for the wide layout only.
    auto* watcher = new LayoutModeWatcher(this);
    // Starts from the current layout mode; later mode switches also keep the button hidden while
    // the search is open.
    searchButton_->setVisible(watcher->isWide());
    connect(watcher, &LayoutModeWatcher::wideChanged, this,
        [this](bool wide) { searchButton_->setVisible(wide && !inChatSearch_->isOpen()); });
    connect(searchButton_, &QAbstractButton::clicked, inChatSearch_, &InChatSearch::open);
    // Every change of the search reapplies the header mode, so an open from the button, from
    // prefill or from openAt swaps the title for the search bar alike.
    connect(inChatSearch_, &InChatSearch::changed, this, [this] { showSearchMode(inChatSearch_->isOpen()); });

    HistoryJumps* jumps = history_->jumps();
    connect(banner_, &PinnedBanner::jumpRequested, jumps, &HistoryJumps::jumpTo);
    // A comment of a topic or bot room has no row here: its thread opens at it.
    jumps->setDivert([this](const QString& id) {
        const qsizetype at = history_->messages().indexOf(id);
        if (at < 0 || history_->rowOfMessage(id) >= 0 || !container_)
            return false;
        const std::optional<QString> root = history_->messages().at(at).replyTo;
        if (!root)
            return false;
        container_->notifier(topicJumpProvider)->setState(TopicJump {*root, id});
        openTopicDetail(*root);
        return true;
    });
    // A page opened with a search text opens the search at the message it waits for.
    const QString searchText = search_.value_or(QString());
    // Only a text with non-space characters counts, so a search of "  " opens nothing and prefills
    // nothing.
    if (!searchText.trimmed().isEmpty()) {
        // Once the jump reaches the awaited message, the search opens at that message with the
        // page's text.
        jumps->setArrival([this, searchText](const QString& id) { inChatSearch_->openAt(searchText, id); });
        inChatSearch_->prefill(searchText);
    }
    const QString target = jumpTo_.value_or(QString());
    if (!target.isEmpty()) {
        // Runs the wait at most once, guarded by jumpHandled_, and only when the history has
        // messages; the change signal and the zero-delay timer both call it, and whichever first
        // finds messages starts the wait.
        const auto handle = [this, target] {
            if (jumpHandled_ || history_->messages().isEmpty())
                return;
            jumpHandled_ = true;
            history_->jumps()->waitFor(target);
        };
        connect(history_, &ChatRoomHistory::messagesChanged, this, handle);
        // A room whose messages are still held (just left, or kept by another view) has them
        // before this connection: no change may come.
        QTimer::singleShot(0, this, handle);
    } else if (!searchText.trimmed().isEmpty()) {
        // After the first frame, with the usual wait before searching.
        QTimer::singleShot(0, inChatSearch_, [search = inChatSearch_, searchText] { search->onChanged(searchText); });
    }
}

void ChatRoomPage::showSearchMode(bool open)
{
    // The search button comes back only when the search closes and the layout is wide.
    header_->setSearchOpen(open);
    searchBar_->setVisible(open);
    searchButton_->setVisible(!open && isWideLayout(this));
}

void ChatRoomPage::followVisibility()
{
    // foreground_ starts empty, so the first reported state is only recorded: a page built in the
    // foreground is not marked read twice, and one built in the background flushes nothing. Trace:
    // Foreground first (recorded), then Background (focus dropped, drafts flushed), then
    // Foreground (markRead).
    state::watch(this, *container_, appVisibilityProvider, [this](const AppVisibilityState& value) {
        const bool foreground = value.visibility == AppVisibility::Foreground;
        const bool first = !foreground_;
        if (foreground_ == foreground)
            return;
        foreground_ = foreground;
        if (first)
            return;
        if (foreground) {
            markRead();
            return;
        }
        // Only a focused widget inside this page loses focus; focus elsewhere in the window stays.
        if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        if (container_)
            container_->notifier(chatDraftsProvider)->flush();
    });
}

void ChatRoomPage::followRoomKind(QBoxLayout* layout)
{
    // The read-only bar starts hidden and empty; applyRoomKind sets its text and shows it when the
    // text is not empty.
    auto* bar = new ThemedLabel(QString(), TextSlot::BodyMedium, this);
    bar->setColorFn([](const AppTheme& t) { return t.scheme.onSurfaceVariant; });
    readOnlyBar_ = bar;
    readOnlyBar_->setObjectName(QStringLiteral("readOnlyBar"));
    readOnlyBar_->setAlignment(Qt::AlignCenter);
    readOnlyBar_->setContentsMargins(16, 14, 16, 14);
    readOnlyBar_->hide();
    layout->addWidget(readOnlyBar_);
    newTopicButton_ = filledButton(QStringLiteral("Chủ đề mới"), this);
    newTopicButton_->setObjectName(QStringLiteral("newTopicButton"));
    newTopicButton_->setIcon(AppIcons::icon(QStringLiteral("plus"), Qt::white));
    newTopicButton_->hide();
    auto* topicRow = new QHBoxLayout;
    topicRow->setContentsMargins(12, 8, 12, 12);
    topicRow->addWidget(newTopicButton_);
    layout->addLayout(topicRow);
    // The press hides the button and shows the composer through applyRoomKind, then the signal
    // (connected in connectComposer) tells the composer it is composing a topic.
    connect(newTopicButton_, &QPushButton::clicked, this, [this] {
        composingTopic_ = true;
        applyRoomKind();
        emit composingTopicChanged(true);
    });

    state::watch(this, *container_, groupByIdProvider(groupId_), [this](const std::optional<GroupWithPreview>& entry) {
        entry_ = entry;
        applyRoomKind();
    });
    state::watch(this, *container_, groupMembersProvider(groupId_), [this](const state::AsyncValue<QList<Profile>>& v) {
        // Members count only once the async value holds data; while loading or on error they are
        // nullopt and roomKindOf decides without them.
        members_ = v.hasValue() ? std::optional<QList<Profile>>(v.value()) : std::nullopt;
        applyRoomKind();
    });
}

void ChatRoomPage::applyRoomKind()
{
    if (!container_)
        return;
    // The kind is derived again from the latest entry, members and current user on each call;
    // entry_ and members_ may still be nullopt before their first data.
    const RoomKind kind = roomKindOf(entry_, members_, container_->read(currentUserIdProvider));
    const QString bar = kind.readOnlyBarText();
    readOnlyBar_->setText(bar);
    // An empty bar text means the user may write here, and the bar hides.
    readOnlyBar_->setVisible(!bar.isEmpty());
    newTopicButton_->setVisible(kind.is(GroupType::Topic) && !composingTopic_);
    // The bar replaces the composer where the user may not write; a topic room writes only after
    // "Chủ đề mới".
    // A bot room shows the composer only while the user comments on a post.
    if (composer_) {
        // A reply target or an edit counts as commenting, which in a bot room is what lets
        // composerShown show the composer.
        const bool commenting = composer_->replyTo().has_value() || composer_->editing().has_value();
        // Example: a topic room before the new-topic button shows no composer even where
        // composerShown is true; after the press composingTopic_ is true and
        // composerShown(commenting) alone decides.
        composer_->setVisible(kind.composerShown(commenting) && (!kind.is(GroupType::Topic) || composingTopic_));
    }
    banner_->setSuppressed(kind.readOnly());
    // listDrop_ is null until setUpDropsAndPaste has run, so the early applyRoomKind calls skip
    // it.
    if (listDrop_)
        listDrop_->setEnabled(!kind.readOnly());
    history_->setReadOnly(kind.readOnly());
    // Stored for the reply handler in connectComposer, which reads it to tell topic rooms apart.
    roomKind_ = kind;
}

// Files dropped on the message area (not in read-only rooms) or on the composer, and Ctrl+V
// outside any other text field, all go to the composer's attachments.
void ChatRoomPage::setUpDropsAndPaste()
{
    // One zone overlays the message list and one edges the composer; both hand dropped paths to
    // the composer's attachment handling.
    listDrop_ = new RoomDropZone(history_, RoomDropZone::Look::Overlay);
    composerDrop_ = new RoomDropZone(composer_, RoomDropZone::Look::TopBorder);
    for (RoomDropZone* zone : {listDrop_, composerDrop_})
        connect(zone, &RoomDropZone::filesDropped, composer_,
            [this](const QStringList& paths) { composer_->handleBarDrop(paths); });
    // The paste router asks for its target on each paste: the composer's input while the composer
    // is shown, else null, so a hidden composer takes no pasted files.
    new RoomPasteRouter(this, [this]() -> QWidget* {
        return composer_ && composer_->isVisible() ? static_cast<QWidget*>(composer_->input()) : nullptr;
    });
}

void ChatRoomPage::markRead()
{
    // Marks the room read through the group list notifier; with the container gone nothing
    // happens.
    if (container_)
        container_->notifier(allGroupsProvider)->markRead(groupId_);
}

void ChatRoomPage::connectComposer()
{
    // Joins the room's actions and composer with no thread root, so this composer posts into the
    // room itself.
    linkComposer(*actions_, *composer_, std::nullopt);
    connect(this, &ChatRoomPage::composingTopicChanged, composer_, &ChatComposer::setComposingTopic);
    // A topic room comments in the thread: a reply from any menu opens the post's thread, and a
    // sent topic closes the composer again.
    MessageActionMenus* menus = actions_->menus();
    // Connected before the applyRoomKind slot below on the same signal, so Qt runs it first.
    // Replying to comment c2 of post r1 opens r1's thread; replying to post r1 itself opens r1,
    // since the root is the target's replyTo or else its own id.
    connect(menus, &MessageActionMenus::replyToChanged, this, [this, menus] {
        const auto target = menus->replyTo();
        if (!target || !roomKind_.is(GroupType::Topic))
            return;
        const QString root = target->replyTo.value_or(target->id);
        // The reply is cleared from both the menus and the composer, so the room composer is not
        // left holding a reply meant for the thread.
        menus->clearReply();
        composer_->setReplyTo(std::nullopt);
        openTopicDetail(root);
    });
    // The composer ends a topic when it is sent or its reply is cancelled; the new-topic button
    // then comes back and the composer hides again.
    connect(composer_, &ChatComposer::composingTopicEnded, this, [this] {
        composingTopic_ = false;
        applyRoomKind();
    });
    connect(history_, &ChatRoomHistory::threadRequested, this, &ChatRoomPage::openTopicDetail);
    // A post card's comment action answers the post: a topic room opens its thread (above), a bot
    // room shows the composer with the post as its reply target.
    connect(history_, &ChatRoomHistory::commentRequested, this, [this, menus](const QString& postId) {
        // An unknown post id does nothing; a found post goes through the same Reply action as the
        // menus, so topic rooms open the thread and bot rooms show the composer with the post as
        // reply target.
        const qsizetype at = history_->messages().indexOf(postId);
        if (at >= 0)
            menus->handleMsgAction(MsgAction::Reply, history_->messages().at(at));
    });
    // Reply and edit changes re-evaluate the room kind, because commenting decides whether a bot
    // room shows the composer.
    connect(menus, &MessageActionMenus::replyToChanged, this, &ChatRoomPage::applyRoomKind);
    connect(menus, &MessageActionMenus::editingChanged, this, &ChatRoomPage::applyRoomKind);
}

// A root post's thread: beside the room in the wide pane, else a page pushed over the room.
void ChatRoomPage::openTopicDetail(const QString& rootId)
{
    if (!container_)
        return;
    const qsizetype at = history_->messages().indexOf(rootId);
    // The side pane opens only when the page is embedded and the root is among the loaded
    // messages, since topicDetailProvider takes the message itself; the info pane is closed first.
    if (embedded_ && at >= 0) {
        container_->notifier(chatInfoOpenProvider)->close();
        container_->notifier(topicDetailProvider)->open(history_->messages().at(at));
        return;
    }
    const ChatRoutePush push = container_->read(chatRoutePushProvider);
    // Otherwise a route is pushed, e.g. group g1 and root r1 give "/chat/g1/topic/r1"; with no
    // push function set nothing happens.
    if (push && *push)
        (*push)(QStringLiteral("/chat/%1/topic/%2").arg(groupId_, rootId));
}

} // namespace tl
