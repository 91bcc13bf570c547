#include "src/features/chat/views/chat_room_history.h"

#include <algorithm>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/video_poster.h"
#include "src/features/chat/media/room_bubble_states.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/sheets/seen_by_sheet.h"
#include "src/features/chat/views/card_actions.h"
#include "src/features/chat/views/chat_action_services.h"
#include "src/features/chat/views/history_header_row.h"
#include "src/features/chat/views/history_jumps.h"
#include "src/features/chat/views/history_readers_row.h"
#include "src/features/chat/views/topic_root_card.h"
#include "src/features/chat/views/topic_thread_rules.h"
#include "src/features/chat/views/user_actions_popup.h"
#include "src/features/chat/widgets/bubble_actions.h"
#include "src/features/chat/widgets/message_bubble.h"

#include "src/core/widgets/wide_layout.h"
#include "src/features/chat/widgets/bot_post_card.h"
#include "src/features/chat/widgets/bubble_openers.h"
#include "src/features/chat/widgets/bubble_text_selection.h"
#include "src/features/chat/widgets/card_row.h"
#include "src/features/chat/widgets/card_tint_fade.h"
#include "src/features/chat/widgets/chat_wallpaper.h"
#include "src/features/chat/widgets/swipe_to_reply.h"
#include <QEvent>
#include <QPointer>

#include <QFutureWatcher>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tl {

namespace {
constexpr int kJumpButtonSize = 40;
constexpr int kJumpButtonMargin = 16;
} // namespace

ChatRoomHistory::ChatRoomHistory(state::ProviderContainer& container, QString groupId, QWidget* parent)
    : QWidget(parent)
    , container_(&container)
    , groupId_(std::move(groupId))
{
    setObjectName(QStringLiteral("ChatRoomHistory"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new list::ListView(this);
    view_->setObjectName(QStringLiteral("messageList"));
    view_->setStickyEdge(list::Edge::Bottom);
    view_->setContentPadding(8, 2);
    view_->setEstimatedRowHeight(56);
    layout->addWidget(view_);
    view_->viewport()->installEventFilter(this);
    // Installed before the text selection, which then sees a drag first: a drag over text
    // selects, one elsewhere on the bubble swipes.
    swipe_ = new SwipeToReply(
        view_,
        [this](int row) -> MessageBubble* {
            MessageBubble* b = bubbleAt(row);
            return b && swipeAllowed_ && swipeAllowed_(b->message()) ? b : nullptr;
        },
        [this](int row) {
            if (const MessageBubble* b = bubbleAt(row); b && swipeReply_)
                swipeReply_(b->message());
        });
    textSelection_ = new BubbleTextSelection(
        view_, [this](int row) { return bubbleAt(row); }, [this](const QString& id) { return rowOfMessage(id); });
    tooltips_ = new RowTooltips(view_, [this](int row, QPoint inRow, int width) -> std::optional<RowTip> {
        const list::ListRow* r = this->row(row);
        if (!r)
            return std::nullopt;
        if (const auto* readers = dynamic_cast<const HistoryReadersRow*>(r))
            return readers->tipAt(inRow, width);
        const auto* bubble = dynamic_cast<const MessageBubble*>(r);
        return bubble && kit::isWide(this) ? reactionTipAt(*bubble, inRow, width) : std::nullopt;
    });

    jumpButton_ = new QToolButton(this);
    jumpButton_->setObjectName(QStringLiteral("jumpToLatest"));
    jumpButton_->setFixedSize(kJumpButtonSize, kJumpButtonSize);
    jumpButton_->setAutoRaise(true);
    jumpButton_->setIconSize(QSize(20, 20));
    jumpButton_->setIcon(AppIcons::icon(QStringLiteral("caret-down"), palette().color(QPalette::WindowText)));
    jumpButton_->hide();
    connect(jumpButton_, &QToolButton::clicked, this, [this] { view_->scrollToEdge(list::Edge::Bottom, true); });

    connect(view_, &list::ListView::moreWanted, this, [this](list::Edge edge) {
        if (edge == list::Edge::Top)
            loadOlder();
    });
    connect(view_, &list::ListView::scrolled, this, &ChatRoomHistory::updateJumpButton);
    connect(view_, &list::ListView::scrolled, this, &ChatRoomHistory::releaseFarRows);
    jumps_ = new HistoryJumps(this);
    cardFade_ = std::make_unique<CardTintFade>([this](const QString& id) { view_->updateRow(rowOfMessage(id)); });
    connect(jumps_, &HistoryJumps::flashStarted, this, [this](const QString& id) { cardFade_->startUnmarked(id); });
    // Queued: a scroll during a change of the rows is looked at once the change is complete.
    connect(view_, &list::ListView::scrolled, jumps_, &HistoryJumps::checkStretches, Qt::QueuedConnection);

    userId_ = container.read(currentUserIdProvider);
    if (const auto groups = container.read(allGroupsProvider); groups.hasValue()) {
        if (const GroupWithPreview* g = groups.value().find(groupId_)) {
            const GroupType type = g->group.type.value();
            feedKind_ = type == GroupType::Bot ? FeedKind::Bot
                : type == GroupType::Topic     ? FeedKind::Topic
                                               : FeedKind::None;
        }
    }
    states_ = new RoomBubbleStates(container, groupId_, this);
    cardBars_ = std::make_shared<CardBarStates>();
    connectBubbleStates();
    setUpWallpaper();
    view_->setSource(this);
    state::watch(this, container, messagesProvider(groupId_), [this](const state::AsyncValue<MessageList>& value) {
        // A room the user cannot read, or one still loading, shows an empty region.
        apply(value.hasValue() ? value.value() : MessageList());
    });
    followReaders();
}

// Who has read how far: the members' read states in group-like rooms, the peer's read time in a
// direct chat (bot rooms have none). Chosen once the room's entry is known.
void ChatRoomHistory::followReaders()
{
    state::watch(this, *container_, groupByIdProvider(groupId_), [this](const std::optional<GroupWithPreview>& entry) {
        if (!entry || readersFollowed_ || !container_)
            return;
        readersFollowed_ = true;
        const GroupType type = entry->group.type.value();
        groupLike_ = type != GroupType::Dm && type != GroupType::Bot;
        if (groupLike_) {
            state::watch(this, *container_, groupReadStatesProvider(groupId_),
                [this](const state::AsyncValue<QList<MemberRead>>& reads) {
                    readers_ = reads.hasValue() ? reads.value() : QList<MemberRead> {};
                    reapply();
                });
        } else if (type == GroupType::Dm) {
            state::watch(this, *container_, dmPeerLastReadProvider(groupId_),
                [this, peer = *entry](const std::optional<QDateTime>& readAt) {
                    readers_.clear();
                    if (readAt) {
                        MemberRead r {.userId = peer.dmPeerUserId.value_or(QString()),
                            .avatarUrl = peer.dmPeerAvatarUrl,
                            .lastReadAt = readAt};
                        if (peer.dmPeerDisplayName)
                            r.displayName = *peer.dmPeerDisplayName;
                        readers_.append(r);
                    }
                    reapply();
                });
        }
    });
}

void ChatRoomHistory::setSwipeReply(
    std::function<bool(const Message&)> allowed, std::function<void(const Message&)> reply)
{
    swipeAllowed_ = std::move(allowed);
    swipeReply_ = std::move(reply);
}

MessageBubble* ChatRoomHistory::bubbleAt(int index) const
{
    return dynamic_cast<MessageBubble*>(row(index));
}

list::ListRow* ChatRoomHistory::row(int index) const
{
    if (index < 0 || size_t(index) >= rows_.size())
        return nullptr;
    std::unique_ptr<list::ListRow>& r = rows_[size_t(index)];
    if (!r) {
        r = makeRow(entries_[index], rowMessages_[size_t(index)].get());
        if (const auto& m = rowMessages_[size_t(index)])
            built_.insert(m->id);
    }
    return r.get();
}

int ChatRoomHistory::lastHeightOf(int index) const
{
    const auto& r = rows_[size_t(index)];
    return r ? r->lastHeight() : -1;
}

// Message rows more than two screens away are let go, with their shaped text, pictures and
// documents; the list keeps their heights, and they are built again when they come back, so
// a long history holds only the rows around the screen.
void ChatRoomHistory::releaseFarRows()
{
    const int screen = std::max(1, view_->viewport()->height());
    for (auto it = built_.begin(); it != built_.end();) {
        const int index = rowOfMessage(*it);
        if (index < 0 || !rows_[size_t(index)]) {
            it = built_.erase(it);
            continue;
        }
        const QRect rect = view_->rowRect(index);
        const bool near = rect.bottom() >= -2 * screen && rect.top() <= 3 * screen;
        // The text selection and a swipe under way live on their rows.
        if (near || *it == textSelection_->messageId() || index == swipe_->draggedRow()) {
            ++it;
            continue;
        }
        rows_[size_t(index)].reset();
        it = built_.erase(it);
    }
}

void ChatRoomHistory::reapply()
{
    if (threadRoot_ || !container_)
        return;
    const auto value = container_->read(messagesProvider(groupId_));
    apply(value.hasValue() ? value.value() : MessageList());
}

ChatRoomHistory::~ChatRoomHistory()
{
    view_->setSource(nullptr);
}

const list::ListRow& ChatRoomHistory::rowAt(int index) const
{
    return *row(index);
}

int ChatRoomHistory::rowOfMessage(const QString& messageId) const
{
    const qsizetype index = list_.indexOf(messageId);
    if (index < 0)
        return -1;
    // Rows run oldest first, so their message indexes fall; a header shares its message's index.
    const auto it = std::partition_point(
        entries_.cbegin(), entries_.cend(), [index](const HistoryEntry& e) { return e.messageIndex > index; });
    for (auto at = it; at != entries_.cend() && at->messageIndex == index; ++at) {
        if (at->kind == HistoryEntry::Kind::Message)
            return int(at - entries_.cbegin());
    }
    return -1;
}

namespace {
// `over` laid on `under`, both translucent.
QColor blend(const QColor& under, const QColor& over)
{
    if (!under.isValid() || under.alpha() == 0)
        return over;
    if (!over.isValid() || over.alpha() == 0)
        return under;
    const float a2 = over.alphaF();
    const float a1 = under.alphaF() * (1 - a2);
    const float a = a2 + a1;
    const auto mix = [&](float top, float bottom) { return (top * a2 + bottom * a1) / a; };
    return QColor::fromRgbF(
        mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()), mix(over.blueF(), under.blueF()), a);
}
} // namespace

QColor ChatRoomHistory::tintOf(const QString& messageId) const
{
    return markOf(messageId, !readOnly_);
}

QColor ChatRoomHistory::cardTintOf(const QString& messageId) const
{
    // A post's card covers what is laid under its row: it takes the mark, and in a read-only room
    // also the jump flash, on its own surface. The card is marked or not, and eases between the
    // two: the jump target until its flash starts to fade.
    QColor wanted;
    if (!searchQuery_.isEmpty() || !jumps_->highlightedId().isEmpty()) {
        wanted = markOf(messageId, false);
        if (jumps_->highlightedId() == messageId && !jumps_->isFading())
            wanted = blend(wanted, AppTokens::searchHighlight(AppTheme::of(this).isDark()));
    }
    return cardFade_->shown(messageId, wanted);
}

QColor ChatRoomHistory::markOf(const QString& messageId, bool withFlash) const
{
    const qsizetype index = list_.indexOf(messageId);
    if (index < 0)
        return {};
    const Message& m = list_.at(index);
    QColor tint;
    if (!searchQuery_.isEmpty() && !m.recalled && m.contentType != ContentType::System
        && m.content.toLower().contains(searchQuery_)) {
        const bool dark = AppTheme::of(this).isDark();
        tint = m.id == searchCurrentId_ ? AppTokens::searchHighlight(dark) : AppTokens::searchHighlightFaint(dark);
    }
    if (withFlash)
        tint = blend(tint, jumps_->highlightTint(m.id));
    return tint;
}

list::RowFlags ChatRoomHistory::rowFlags(int index) const
{
    // Selection and the open menu come from the page's actions; search hits and the jump
    // flash from here.
    const auto& message = rowMessages_[size_t(index)];
    list::RowFlags flags = rowFlagsFor_ && message ? rowFlagsFor_(*message) : list::RowFlags {};
    const HistoryEntry& e = entries_[index];
    if (e.kind == HistoryEntry::Kind::Message && !(searchQuery_.isEmpty() && jumps_->highlightedId().isEmpty()))
        flags.tint = tintOf(list_.at(e.messageIndex).id);
    return flags;
}

void ChatRoomHistory::setSearchMarks(const QString& query, const QString& currentId)
{
    if (query == searchQuery_ && currentId == searchCurrentId_)
        return;
    searchQuery_ = query;
    searchCurrentId_ = currentId;
    view_->viewport()->update();
}

std::shared_ptr<const BubbleEnvironment> ChatRoomHistory::environment() const
{
    if (!env_) {
        auto env = std::make_shared<BubbleEnvironment>();
        env->theme = AppTheme::of(this);
        const QWidget* top = window();
        env->windowWidth = top ? top->width() : width();
        env->wide = env->windowWidth >= 900;
        env->currentUserId = userId_.value_or(QString());
        env->images = ImageLoader::of(this);
        if (container_)
            env->posters = container_->read(videoPosterSourceProvider);
        QPointer<QWidget> viewport(view_->viewport());
        if (env->images && !imagesWatched_) {
            imagesWatched_ = true;
            connect(env->images, &ImageLoader::finished, view_->viewport(), [viewport] {
                if (viewport)
                    viewport->update();
            });
            // A post's single picture that fails shrinks to its error box (and grows back when a
            // later try loads it): those rows are built again.
            connect(env->images, &ImageLoader::finished, view_, [this] {
                bool rebuilt = false;
                for (size_t i = 0; i < rows_.size(); ++i) {
                    const auto* card = dynamic_cast<const BotPostCard*>(rows_[i].get());
                    if (card && card->pictureLayoutStale()) {
                        rows_[i].reset();
                        view_->rowsChanged(int(i), 1);
                        rebuilt = true;
                    }
                }
                if (rebuilt)
                    textSelection_->rowsRebuilt();
            });
        }
        env->mediaArrived = [viewport] {
            if (viewport)
                viewport->update();
        };
        // Not owning: the states are this history's child and outlive its rows.
        env->contents = std::shared_ptr<BubbleContentSource>(states_, [](BubbleContentSource*) {});
        QPointer<const ChatRoomHistory> self(this);
        env->cardTint = [self](const QString& id) { return self ? self->cardTintOf(id) : QColor(); };
        env_ = std::move(env);
    }
    return env_;
}

void ChatRoomHistory::showThread(const QString& rootId, std::optional<Message> root)
{
    threadRoot_ = rootId;
    threadFallback_ = std::move(root);
    feedKind_ = FeedKind::None;
    view_->setStickyEdge(list::Edge::Top);
    const auto value = container_ ? container_->read(messagesProvider(groupId_)) : state::AsyncValue<MessageList>();
    apply(value.hasValue() ? value.value() : MessageList());
}

std::optional<QString> ChatRoomHistory::quoteTargetOf(const Message& message) const
{
    if (!threadRoot_)
        return message.replyTo;
    const auto target = message.topicReplyTo();
    return target && list_.contains(*target) && *target != *threadRoot_ ? target : std::nullopt;
}

// In a thread a comment quotes the comment it answers (kept under "reply_comment"), not the
// root every comment replies to; an answered comment that is not loaded reads as deleted.
Message ChatRoomHistory::threadCopy(const Message& m) const
{
    Message copy = m;
    copy.replyInfo.reset();
    if (m.id == *threadRoot_ || m.recalled)
        return copy;
    if (const auto target = m.topicReplyTo()) {
        const qsizetype at = list_.indexOf(*target);
        if (at >= 0 && *target != *threadRoot_) {
            const Message& quoted = list_.at(at);
            copy.replyInfo
                = ReplyInfo {quoted.id, topicQuotePreview(quoted), ContentType::Text, quoted.sender.displayName};
        } else {
            copy.replyInfo
                = ReplyInfo {QString(), QStringLiteral("Bình luận gốc đã bị xoá"), ContentType::Text, QString()};
        }
    }
    return copy;
}

std::unique_ptr<list::ListRow> ChatRoomHistory::makeRow(const HistoryEntry& entry, const Message* message) const
{
    const auto env = environment();
    switch (entry.kind) {
    case HistoryEntry::Kind::Day:
    case HistoryEntry::Kind::Gap: {
        const QString text = entry.kind == HistoryEntry::Kind::Day ? Formatters::dayLabel(entry.time.toLocalTime())
                                                                   : Formatters::clock(entry.time.toLocalTime());
        return std::make_unique<HistoryHeaderRow>(text, env->theme.style(TextSlot::LabelSmall).font());
    }
    case HistoryEntry::Kind::Count:
        return std::make_unique<HistoryHeaderRow>(
            QStringLiteral("Bình luận (%1)").arg(entry.count), env->theme.style(TextSlot::LabelSmall).font());
    case HistoryEntry::Kind::Readers: {
        QList<SeenReader> readers;
        readers.reserve(entry.readers.size());
        for (const MemberRead& r : entry.readers)
            readers.append({r.userId, r.displayName, r.avatarUrl.value_or(QString())});
        return std::make_unique<HistoryReadersRow>(std::move(readers), env->images.data());
    }
    case HistoryEntry::Kind::Message:
        break;
    }
    // The message the row was made for: while a change is applied, entries may still index the
    // previous list.
    const Message& m = message ? *message : list_.at(entry.messageIndex);
    BubbleFlags flags {.own = entry.mine, .firstOfRun = entry.firstOfRun, .lastOfRun = entry.lastOfRun};
    flags.pending = m.pending;
    flags.sentMark = entry.notYetSeen;
    if (threadRoot_ && m.id == *threadRoot_)
        return std::make_unique<TopicRootCard>(threadCopy(m), flags, env);
    if (threadRoot_) {
        const qsizetype root = list_.indexOf(*threadRoot_);
        flags.authorBadge = root >= 0 && list_.at(root).senderId == m.senderId;
        flags.thumbTiles = true;
        return std::make_unique<MessageBubble>(threadCopy(m), flags, env);
    }
    // Bot rooms and topic channels show their root posts as cards with the latest comments.
    if (feedKind_ != FeedKind::None && !m.replyTo && m.contentType != ContentType::System) {
        QList<Message> comments;
        for (qsizetype i = list_.size() - 1; i >= 0; --i) {
            if (list_.at(i).replyTo == m.id)
                comments.append(list_.at(i));
        }
        return std::make_unique<BotPostCard>(m, flags, env, comments, feedKind_ == FeedKind::Topic, true);
    }
    if (const auto piece = bubble::dispatch(m, CardMetadata(m.metadata)).piece;
        piece == bubble::Piece::Card || piece == bubble::Piece::CallLog)
        return std::make_unique<CardRow>(m, flags, env, cardBars_);
    return std::make_unique<MessageBubble>(m, flags, env);
}

void ChatRoomHistory::apply(const MessageList& list)
{
    const QString previousNewest = newestId_;
    list_ = threadRoot_ ? threadList(list, *threadRoot_, threadFallback_) : list;
    const bool feed = feedKind_ != FeedKind::None;
    QList<HistoryEntry> entries = threadRoot_ ? buildThread(list_) : buildHistory(list_, userId_, feed);
    if (!threadRoot_)
        addReaders(entries, list_, userId_, placeReaders(list_, userId_, readers_, groupLike_));
    // A post's card shows its comments: it is rebuilt when one of them arrives, changes or goes.
    QHash<QString, quint64> comments;
    if (feed) {
        for (const MessageRow& row : list_.rows())
            if (row.message->replyTo) {
                quint64& h = comments[*row.message->replyTo];
                h = h * 1'000'003 ^ quint64(quintptr(row.message.get()));
            }
    } else if (threadRoot_) {
        // A comment quotes the comment it answers: it is rebuilt when that one changes or goes.
        for (const MessageRow& row : list_.rows())
            if (const auto target = row.message->topicReplyTo()) {
                const qsizetype at = list_.indexOf(*target);
                comments[row.message->id] = at >= 0 ? quint64(quintptr(list_.shared(at).get())) : 1;
            }
    }
    QStringList keys;
    keys.reserve(entries.size());
    for (const HistoryEntry& e : entries)
        keys.append(e.key(list_));

    // The rows between the common head and the common tail are replaced; the others stay, or
    // are rebuilt in place when their message or run flags changed.
    const int oldCount = int(keys_.size());
    const int newCount = int(keys.size());
    int head = 0;
    while (head < oldCount && head < newCount && keys_[head] == keys[head])
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head && keys_[oldCount - 1 - tail] == keys[newCount - 1 - tail])
        ++tail;

    const int removed = oldCount - head - tail;
    if (removed > 0) {
        rows_.erase(rows_.begin() + head, rows_.begin() + head + removed);
        rowMessages_.erase(rowMessages_.begin() + head, rowMessages_.begin() + head + removed);
        entries_.remove(head, removed);
        keys_.remove(head, removed);
        view_->rowsRemoved(head, removed);
    }
    const auto sharedOf = [this](const HistoryEntry& e) {
        return e.kind == HistoryEntry::Kind::Message ? list_.shared(e.messageIndex) : nullptr;
    };
    const int inserted = newCount - head - tail;
    if (inserted > 0) {
        // Built when the list first asks for them: only the rows it shows.
        std::vector<std::shared_ptr<const Message>> madeMessages;
        madeMessages.reserve(size_t(inserted));
        for (int i = head; i < head + inserted; ++i)
            madeMessages.push_back(sharedOf(entries[i]));
        std::vector<std::unique_ptr<list::ListRow>> unbuilt;
        unbuilt.resize(size_t(inserted));
        rows_.insert(
            rows_.begin() + head, std::make_move_iterator(unbuilt.begin()), std::make_move_iterator(unbuilt.end()));
        rowMessages_.insert(rowMessages_.begin() + head, madeMessages.begin(), madeMessages.end());
    }
    QList<int> changed;
    for (int i = 0; i < newCount; ++i) {
        if (i >= head && i < head + inserted)
            continue;
        const HistoryEntry& e = entries[i];
        const auto shared = sharedOf(e);
        // entries_ holds the old head and tail only: a tail row sits `inserted` places earlier there.
        const HistoryEntry& was = entries_[i < head ? i : i - inserted];
        const bool commentsSame
            = !(feed || threadRoot_) || !shared || comments.value(shared->id) == postComments_.value(shared->id);
        if (shared == rowMessages_[size_t(i)] && e.mine == was.mine && e.firstOfRun == was.firstOfRun
            && e.lastOfRun == was.lastOfRun && e.notYetSeen == was.notYetSeen && commentsSame)
            continue;
        rows_[size_t(i)].reset();
        rowMessages_[size_t(i)] = shared;
        changed.append(i);
    }
    entries_ = std::move(entries);
    keys_ = std::move(keys);
    // Told once the entries match the rows: the list builds the ones it shows from them.
    if (inserted > 0)
        view_->rowsInserted(head, inserted);
    for (const int i : changed)
        view_->rowsChanged(i, 1);
    postComments_ = std::move(comments);
    states_->keepOnly(list_);

    newestId_ = list_.isEmpty() ? QString() : list_.at(0).id;
    follow(list_, previousNewest);
    updateJumpButton();
    jumps_->listChanged();
    textSelection_->rowsRebuilt();
    emit messagesChanged();
    if (!painted_ && !list_.isEmpty()) {
        // The first page is painted by the next paint event of the viewport.
        view_->viewport()->update();
    }
}

void ChatRoomHistory::follow(const MessageList& list, const QString& previousNewest)
{
    if (previousNewest.isEmpty() || list.isEmpty() || newestId_ == previousNewest)
        return;
    const Message& newest = list.at(0);
    if (newest.contentType == ContentType::System)
        return;
    const bool mine = userId_ && newest.senderId == *userId_;
    // A thread opens at its root post and follows only the user's own comments.
    if (!mine && threadRoot_)
        return;
    if (!mine && view_->distanceToEdge(list::Edge::Bottom) >= kFollowDistance)
        return;
    view_->scrollToEdge(list::Edge::Bottom);
}

void ChatRoomHistory::rebuildAll()
{
    env_.reset();
    for (auto& r : rows_)
        r.reset();
    textSelection_->rowsRebuilt();
    if (!rows_.empty())
        view_->rowsChanged(0, int(rows_.size()));
}

void ChatRoomHistory::setUpWallpaper()
{
    view_->setBackgroundPainter([this](QPainter& p, const QRect& clip) {
        ChatWallpaper::paint(p, view_->viewport()->rect(), clip, AppTheme::of(this).isDark());
    });
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, view_->viewport(), qOverload<>(&QWidget::update));
    watcher->setFuture(ChatWallpaper::tile());
}

void ChatRoomHistory::connectBubbleStates()
{
    // Only the rows that changed: a playing clip or a spinner must not repaint the whole
    // viewport (and its wallpaper) several times a second.
    connect(states_, &RoomBubbleStates::repaint, this, [this](const QStringList& ids) {
        for (const QString& id : ids)
            view_->updateRow(rowOfMessage(id));
    });
    connect(states_, &RoomBubbleStates::rowsStale, this, [this](const QStringList& ids) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            const auto& m = rowMessages_[i];
            if (m && ids.contains(m->id) && rows_[i]) {
                rows_[i].reset();
                view_->rowsChanged(int(i), 1);
            }
        }
        textSelection_->rowsRebuilt();
    });
    const auto bodyAction = [this](int row, int action, bool press) {
        if (row < 0 || size_t(row) >= rows_.size() || bubbleActionKind(action) != BubbleAction::Content)
            return;
        const auto& m = rowMessages_[size_t(row)];
        const int own = bubbleActionIndex(action);
        if (const auto* card = dynamic_cast<const CardRow*>(this->row(row)); card && m) {
            if (!press)
                activateCard(*card, own);
            return;
        }
        if (const auto* card = dynamic_cast<const BotPostCard*>(this->row(row)); card && m) {
            if (press)
                return;
            if (own == BotPostCard::OpenFile) {
                if (const auto file = bubble::fileOf(*m))
                    openMessageLink(this, file->url);
            } else if (own == BotPostCard::OpenThread) {
                emit threadRequested(m->id);
            } else if (own == BotPostCard::Comment) {
                emit commentRequested(m->id);
            } else if (own >= BotPostCard::CommentAvatar && container_) {
                // A comment's author: the same popup as a bubble's avatar, at the face's centre.
                const int index = own - BotPostCard::CommentAvatar;
                const QRect face = card->commentAvatarRect(index, view_->viewport()->width());
                if (index < card->comments().size() && !face.isEmpty()) {
                    const QPoint global = view_->viewport()->mapToGlobal(view_->rowRect(row).topLeft() + face.center());
                    showUserActionsDialog(this, global, groupId_, card->comments()[index], *container_);
                }
            }
            return;
        }
        // A voice clip seeks on the press itself; every other body acts on the click.
        const bool seek = own >= VoiceClipContent::kSeek && m && m->contentType == ContentType::Audio;
        if (m && seek == press)
            states_->activate(*m, own);
    };
    connect(view_, &list::ListView::actionActivated, this,
        [bodyAction](int row, int action) { bodyAction(row, action, false); });
    // A tap elsewhere on a post's card opens its thread (a Ctrl+tap selects, as on any row).
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers modifiers) {
        if (row < 0 || size_t(row) >= rows_.size() || (modifiers & Qt::ControlModifier))
            return;
        const auto& m = rowMessages_[size_t(row)];
        if (m && dynamic_cast<const BotPostCard*>(rows_[size_t(row)].get()))
            emit threadRequested(m->id);
    });
    // The read faces of group-like rooms open who has read the message.
    connect(view_, &list::ListView::actionActivated, this, [this](int row, int action) {
        if (action != HistoryReadersRow::kSeenByAction || !groupLike_ || row < 0 || row >= entries_.size())
            return;
        const HistoryEntry& e = entries_[row];
        if (e.kind == HistoryEntry::Kind::Readers)
            showSeenBySheet(this, groupId_, list_.at(e.messageIndex));
    });
    connect(view_, &list::ListView::rowPressed, this,
        [bodyAction](int row, const list::RowHit& hit, Qt::MouseButton button) {
            if (button == Qt::LeftButton)
                bodyAction(row, hit.action, true);
        });
}

void ChatRoomHistory::activateCard(const CardRow& card, int action)
{
    if (action == CardRow::Open) {
        if (container_ && !card.view().route.isEmpty())
            container_->read(chatActionServicesProvider)->pushRoute(this, card.view().route);
        return;
    }
    if (action >= CardRow::DocRow) {
        const int item = action - CardRow::DocRow;
        if (item < card.view().body.size()) {
            // Only web links reach the system; anything else is ignored.
            const QUrl url(card.view().body[item].doc.url);
            if (url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https")
                && !openMessageLink(this, url.toString()))
                showAppError(this, QStringLiteral("Không mở được tài liệu"));
        }
        return;
    }
    if (action >= CardRow::BarButton) {
        QPointer<ChatRoomHistory> self(this);
        const QString id = card.message().id;
        QPointer<QWidget> viewport(view_->viewport());
        // The running button's ring turns while any card of the room is busy.
        if (!cardTimer_) {
            cardTimer_ = new QTimer(this);
            cardTimer_->setInterval(40);
            connect(cardTimer_, &QTimer::timeout, this, [this] {
                view_->viewport()->update();
                if (!cardBars_->anyBusy())
                    cardTimer_->stop();
            });
        }
        cardTimer_->start();
        runCardAction(
            this, container_, cardBars_, card.message(), card.view(), action - CardRow::BarButton,
            [self, id] { return self && self->rowOfMessage(id) >= 0; },
            [viewport] {
                if (viewport)
                    viewport->update();
            });
    }
}

void ChatRoomHistory::updateJumpButton()
{
    const bool wanted = !rows_.empty() && view_->distanceToEdge(list::Edge::Bottom) > kJumpButtonDistance;
    if (wanted != jumpButton_->isVisible()) {
        jumpButton_->setVisible(wanted);
        if (wanted) {
            placeJumpButton();
            jumpButton_->raise();
        }
    }
}

void ChatRoomHistory::placeJumpButton()
{
    jumpButton_->move(width() - kJumpButtonSize - kJumpButtonMargin, height() - kJumpButtonSize - kJumpButtonMargin);
}

void ChatRoomHistory::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeJumpButton();
}

void ChatRoomHistory::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && env_)
        rebuildAll();
}

bool ChatRoomHistory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Paint && !painted_ && !rows_.empty()) {
        painted_ = true;
        // After this paint event has run.
        QTimer::singleShot(0, this, &ChatRoomHistory::firstPainted);
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ChatRoomHistory::loadOlder()
{
    if (!container_ || threadRoot_)
        co_return;
    auto* notifier = container_->notifier(messagesProvider(groupId_));
    if (!notifier || !notifier->hasMore() || notifier->isLoadingMore())
        co_return;
    QPointer<ChatRoomHistory> self(this);
    bool failed = false;
    try {
        co_await notifier->loadMore();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] loadMore:" << e.what();
        failed = true;
    }
    if (!self)
        co_return;
    // Nothing older arrived: ask again when scrolled there. After a failure only a while later,
    // or a list resting near its oldest end would ask again at once, over and over.
    if (failed) {
        QTimer::singleShot(kRetryOlderMs, self, [self] {
            if (self)
                self->view_->rearmMore(list::Edge::Top);
        });
        co_return;
    }
    self->view_->rearmMore(list::Edge::Top);
}

} // namespace tl
