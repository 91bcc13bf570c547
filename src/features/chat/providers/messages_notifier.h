#pragma once

#include "platform/state/providers.h"
#include "platform/supabase/postgrest.h"
#include "src/core/models/file_metadata.h"
#include "src/core/models/message.h"
#include "src/core/models/poll.h"
#include "src/core/services/realtime_guard.h"
#include "src/features/chat/providers/message_list.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tl {

// Every read of whole message rows: the row, its sender and its reactions with their users.
inline const QString kMessageSelect
    = QStringLiteral("*, profiles!messages_sender_id_fkey(display_name, avatar_url, role), "
                     "message_reactions(emoji, user_id, profiles(display_name, avatar_url))");

// An edit, recall or delete that the backend accepted but that changed no row: the message is not
// the caller's, or is gone.
class MessageNotChangedError : public std::runtime_error {
public:
    explicit MessageNotChangedError(const QString& messageId)
        : std::runtime_error("message not changed: " + messageId.toStdString())
    {
    }
};

// The messages of one chat room while a screen shows it, kept current against the backend:
// the newest page first, older pages on request, live changes over one guarded channel, a
// catch-up after each reconnection and when the application becomes active, and jumps to older
// messages. Every message write of the room goes through it. After each wait a step checks
// lifetime() and works on the list as it stands then.
class MessagesNotifier : public state::AsyncNotifier<MessageList> {
public:
    static constexpr int kPageSize = 50;
    static constexpr int kCatchUpPages = 10;
    static constexpr int kGapLimit = 500;

    explicit MessagesNotifier(QString groupId);
    ~MessagesNotifier() override;

    const QString& groupId() const { return groupId_; }
    bool hasMore() const { return hasMore_; }
    bool isLoadingMore() const { return loadingMore_; }
    // The topic the room's channel was opened with (a build number follows it).
    QString channelTopic() const;

    // The next older page; a failure reaches the caller with the flag cleared.
    QCoro::Task<> loadMore();
    // One page of the newest unloaded stretch (gaps()[index]), from its newer end.
    QCoro::Task<> loadGap(qsizetype index = 0);
    // Makes the message, and everything between it and the loaded messages (at most 500, the
    // rest kept as a stretch), part of the list.
    QCoro::Task<> jumpToMessage(QString messageId);
    // What arrived since the newest loaded message; run after reconnections and on activation.
    QCoro::Task<> catchUp();

    // Sending. Each reads the signed-in user once; false means nothing was stored.
    QCoro::Task<bool> sendText(QString text, QString contentType = QStringLiteral("text"),
        std::optional<QJsonObject> metadata = std::nullopt, std::optional<QString> replyTo = std::nullopt);
    QCoro::Task<bool> sendFile(QString contentType, FileMetadata file, std::optional<QString> caption = std::nullopt,
        std::optional<QJsonObject> extraMetadata = std::nullopt, std::optional<QString> replyTo = std::nullopt);
    QCoro::Task<bool> sendFiles(std::optional<QString> caption, QList<FileMetadata> files,
        std::optional<QString> replyTo = std::nullopt, std::optional<QJsonObject> extraMetadata = std::nullopt);
    QCoro::Task<bool> sendPoll(QString question, QStringList options, bool multipleChoice, bool anonymous,
        bool allowAddOptions, std::optional<QDateTime> expiresAt = std::nullopt);

    // Message actions: optimistic, undone for that one message when the backend refuses.
    QCoro::Task<> edit(QString messageId, QString content, std::optional<QString> contentType = std::nullopt);
    QCoro::Task<> recall(QString messageId);
    QCoro::Task<> deleteMessage(QString messageId);
    // Never raises; true when the backend accepted it.
    QCoro::Task<bool> hideForMe(QString messageId);
    QCoro::Task<> setPinned(QString messageId, bool pinned);
    // A failure is shown as a snack, not raised.
    QCoro::Task<> addReaction(QString messageId, QString emoji);
    // A local patch of a message's metadata, shown at once. With `readMark` (taken by `readMark()`
    // when the write began), it is left out once the message shows a read that started later:
    // that read already holds the server's state, possibly newer than the patch.
    void applyLocalMetadata(
        const QString& messageId, const QJsonObject& patch, std::optional<quint64> readMark = std::nullopt);
    quint64 readMark() const { return readTicket_; }

    // Polls.
    QCoro::Task<> setMyPollVotes(QSet<int> chosen, QString pollId);
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> addPollOption(QString pollId, QString text);
    QCoro::Task<bool> updatePoll(Poll poll, QString question, QStringList options, bool multipleChoice, bool anonymous,
        bool allowAddOptions, std::optional<QDateTime> expiresAt = std::nullopt);
    QCoro::Task<bool> deletePoll(Poll poll);

    // Live events, as the channel delivers them (public for the tests that feed them).
    void onInsert(const QJsonObject& row);
    void onUpdate(const QString& messageId);
    void onDelete(const QString& messageId);
    void onReactionChange(const QString& messageId);
    // The list steps of a live update (the row read anew, none when gone; `ticket` orders it among
    // the message's reads, 0 for one read now) and of an older page.
    void applyLiveUpdate(const QString& messageId, const std::optional<Message>& fresh, quint64 ticket = 0);
    void applyOlderPage(const QList<Message>& page);

protected:
    QCoro::Task<MessageList> build() override;

private:
    std::optional<QString> userId();
    MessageList current() const;
    void publish(MessageList list);
    enum class Order { NewestFirst, OldestFirst };
    // Whole rows of this room in creation order, at most `limit`; callers add the time filters.
    supabase::PostgrestQuery roomPage(Order order, int limit);
    std::shared_ptr<supabase::RealtimeChannel> buildChannel(const QString& topic);
    void subscribe();
    QCoro::Task<> insertLive(QJsonObject row);
    QCoro::Task<> updateLive(QString messageId);
    QCoro::Task<> patchSenderProfile(QString messageId, QString senderId);
    QCoro::Task<> refreshReactions(QString messageId);
    QCoro::Task<std::optional<Message>> fetchOne(QString messageId);
    QCoro::Task<QList<Message>> readPage(QJsonArray rows);
    QList<Message> filterHidden(QList<Message> messages);
    QCoro::Task<QList<Message>> enrichReplies(QList<Message> messages);
    bool indexPollBumps(const QList<Message>& messages);
    qint64 sortKey(const Message& message) const;
    // The current list plus the new messages whose id it lacks, sorted with the poll bumps.
    MessageList merged(const MessageList& list, const QList<Message>& added, QList<UnloadedStretch> gaps);
    MessageList resorted(const MessageList& list);

    // Writes.
    Message makePending(const QString& content, const QString& contentType, const QJsonObject& metadata,
        const std::optional<QString>& replyTo);
    void addOptimistic(std::shared_ptr<const Message> message);
    void removeById(const QString& messageId);
    // Puts a message back as it was before a write that failed, unless a read of it begun after
    // `mark` (readMark() when the write began) has been shown since: that is the server's state.
    void restore(const std::shared_ptr<const Message>& before, quint64 mark);
    std::optional<ReplyInfo> replyInfoFromState(const std::optional<QString>& replyTo) const;
    bool blocksBotRootPost(const std::optional<QString>& replyTo);
    QCoro::Task<bool> sendRow(
        QString content, QString contentType, QJsonObject metadata, bool withMetadata, std::optional<QString> replyTo);
    QCoro::Task<> changeOwnRow(QString messageId, QJsonObject changes, bool deleteRow);
    // The list changes first (a copy with `local`, or the message removed), then the row; a
    // refusal puts that one message back and is raised.
    QCoro::Task<> changeOptimistically(
        QString messageId, std::optional<Message::Changes> local, QJsonObject changes, bool deleteRow);
    QCoro::Task<> insertPollNotice(QString pollMessageId, QString content);
    QCoro::Task<QString> actorName(QString userId);

    QString groupId_;
    std::unique_ptr<RealtimeGuard> guard_;
    bool hasMore_ = true;
    bool loadingMore_ = false;
    bool loadingGap_ = false;
    QHash<QString, qint64> pollBumps_;
    // Reads of one message can answer out of order: each read takes a ticket when it starts, and
    // an answer older than what the message already shows is dropped (its row, or its reactions,
    // which both a live change's read and a reaction read bring).
    QHash<QString, quint64> rowShown_;
    QHash<QString, quint64> reactionsShown_;
    quint64 readTicket_ = 0;
    qint64 channelStamp_;
    std::shared_ptr<void> resumedWatch_;
};

// The room's notifier: created by the first watcher, disposed with the last.
inline const state::AsyncNotifierProviderFamily<MessagesNotifier, QString> messagesProvider {
    state::ProviderOptions {.autoDispose = true, .name = "messagesProvider"}};

} // namespace tl
