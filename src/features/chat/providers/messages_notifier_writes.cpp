// Sending and the message actions of the room's notifier.
#include "src/features/chat/providers/messages_notifier.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/timestamp.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/widgets/app_messenger.h"
#include "src/features/chat/providers/all_groups_notifier.h"

#include "src/features/chat/providers/chat_log.h"

using namespace Qt::StringLiterals;

namespace tl {

namespace {

QString utcNowText()
{
    return supabase::formatTimestampMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
}

// The group list, when this window has one; a room never starts it.
AllGroupsNotifier* groupList(state::Ref& ref)
{
    auto& container = ref.container();
    return container.exists(allGroupsProvider) ? container.notifier(allGroupsProvider) : nullptr;
}

} // namespace

// ---- optimistic copies ----

Message MessagesNotifier::makePending(const QString& content, const QString& contentType, const QJsonObject& metadata,
    const std::optional<QString>& replyTo)
{
    // Builds the local copy shown while the insert is in flight. Its id is "pending_" plus the
    // millisecond clock, and sendRow later removes exactly this copy by that id. pending is set so
    // that addOptimistic puts it at the head of the list.
    Message m;
    m.id = u"pending_"_s + QString::number(QDateTime::currentMSecsSinceEpoch());
    m.groupId = groupId_;
    m.senderId = userId().value_or(QString());
    m.content = content;
    m.contentType = Closed<ContentType>::fromText(contentType);
    m.metadata = metadata;
    m.replyTo = replyTo;
    m.createdAt = QDateTime::currentDateTime();
    // Sender fields come from the current profile when one is loaded. Otherwise the sender is an
    // empty MiniProfile with only a fixed display name, so the bubble still shows a label.
    if (const auto profile = ref().read(currentProfileProvider)) {
        m.sender.id = profile->id;
        m.sender.displayName = profile->displayName;
        m.sender.avatarUrl = profile->avatarUrl;
        m.sender.role = profile->role;
    } else {
        m.sender = MiniProfile {};
        m.sender.displayName = u"Bạn"_s;
    }
    // The reply preview is looked up only among messages already in the list, so a reply to a
    // message outside it gets no preview.
    m.replyInfo = replyInfoFromState(replyTo);
    m.pending = true;
    return m;
}

void MessagesNotifier::addOptimistic(std::shared_ptr<const Message> message)
{
    // Every list change reads current() and publishes a new list, and an unmounted notifier
    // ignores the call. An id already present is skipped, so adding the same message twice shows
    // it once.
    if (!mounted())
        return;
    const MessageList list = current();
    if (list.contains(message->id))
        return;
    const qint64 key = createdMicros(*message);
    // A pending copy takes the head; a stored row its place by time, which is the head but for
    // clock differences between this machine and the backend.
    publish(message->pending ? list.prepended(MessageRow {std::move(message), key})
                             : list.inserted(MessageRow {std::move(message), key}));
}

void MessagesNotifier::removeById(const QString& messageId)
{
    if (!mounted())
        return;
    const MessageList list = current();
    // An id that is not listed publishes nothing.
    const qsizetype i = list.indexOf(messageId);
    if (i >= 0)
        publish(list.removedAt(i));
}

void MessagesNotifier::restore(const std::shared_ptr<const Message>& before, quint64 mark)
{
    // Puts back a row's copy from before an optimistic change. It does nothing when there is no
    // earlier copy or no loaded list. It also does nothing when rowShown_ for this id is above
    // mark, the readTicket_ taken as the change began; a row shown again after that point is left
    // as it is.
    if (!before || !mounted() || !state().hasValue() || rowShown_.value(before->id) > mark)
        return;
    const MessageList list = current();
    const qsizetype i = list.indexOf(before->id);
    // A row still listed is swapped in place. One that was removed, as by delete or hide, goes
    // back at the place its sortKey gives.
    if (i >= 0)
        publish(list.replacedAt(i, before));
    else
        publish(list.inserted(MessageRow {before, sortKey(*before)}));
}

std::optional<ReplyInfo> MessagesNotifier::replyInfoFromState(const std::optional<QString>& replyTo) const
{
    if (!replyTo)
        return std::nullopt;
    const MessageList list = current();
    const qsizetype i = list.indexOf(*replyTo);
    if (i < 0)
        return std::nullopt;
    const Message& m = list.at(i);
    return ReplyInfo {m.id, m.content, m.contentType, m.sender.displayName};
}

bool MessagesNotifier::blocksBotRootPost(const std::optional<QString>& replyTo)
{
    // Only root posts are checked, so replies always pass. The group entry is read only when the
    // group list already exists, and without a list nothing is blocked.
    if (replyTo)
        return false;
    if (!ref().container().exists(allGroupsProvider))
        return false;
    const auto entry = ref().read(groupByIdProvider(groupId_));
    if (entry && entry->group.type == GroupType::Bot) {
        // In a Bot group only comments on existing posts are accepted. The user is told by a
        // snack, and sendRow returns false before any pending copy is added.
        showGlobalSnack(u"Kênh thông báo chỉ cho bình luận vào thông báo có sẵn"_s);
        return true;
    }
    return false;
}

// ---- sending ----

QCoro::Task<bool> MessagesNotifier::sendText(
    QString text, QString contentType, std::optional<QJsonObject> metadata, std::optional<QString> replyTo)
{
    // Text that is empty after trimming is refused, and the trimmed text is what is sent.
    // metadata.has_value() decides whether a metadata key is sent at all, so an explicit empty
    // object still goes out as metadata.
    const QString trimmed = text.trimmed();
    if (!mounted() || trimmed.isEmpty())
        co_return false;
    co_return co_await sendRow(trimmed, contentType, metadata.value_or(QJsonObject()), metadata.has_value(), replyTo);
}

QCoro::Task<bool> MessagesNotifier::sendFile(QString contentType, FileMetadata file, std::optional<QString> caption,
    std::optional<QJsonObject> extraMetadata, std::optional<QString> replyTo)
{
    if (!mounted())
        co_return false;
    QJsonObject metadata = file.toJson();
    // Extra keys are merged over the file's own JSON, so an extra key with the same name wins.
    if (extraMetadata) {
        for (auto it = extraMetadata->begin(); it != extraMetadata->end(); ++it)
            metadata.insert(it.key(), it.value());
    }
    // Content falls back to the file name when the caption is absent or empty. Metadata is always
    // sent for files.
    const QString content = caption && !caption->isEmpty() ? *caption : file.fileName;
    co_return co_await sendRow(content, contentType, metadata, true, replyTo);
}

QCoro::Task<bool> MessagesNotifier::sendFiles(std::optional<QString> caption, QList<FileMetadata> files,
    std::optional<QString> replyTo, std::optional<QJsonObject> extraMetadata)
{
    // An empty file list is refused. All files go into one "image" row whose metadata holds the
    // files array, then the caption when non-empty, then any extra keys, which can overwrite both.
    if (!mounted() || files.isEmpty())
        co_return false;
    QJsonArray list;
    for (const FileMetadata& f : files)
        list.append(f.toJson());
    QJsonObject metadata {{u"files"_s, list}};
    const bool hasCaption = caption && !caption->isEmpty();
    if (hasCaption)
        metadata.insert(u"caption"_s, *caption);
    if (extraMetadata) {
        for (auto it = extraMetadata->begin(); it != extraMetadata->end(); ++it)
            metadata.insert(it.key(), it.value());
    }
    // With no caption, the content is the file count plus a fixed word; for example, three files
    // give "3 ảnh".
    const QString content = hasCaption ? *caption : QString::number(files.size()) + u" ảnh"_s;
    co_return co_await sendRow(content, u"image"_s, metadata, true, replyTo);
}

QCoro::Task<bool> MessagesNotifier::sendRow(
    QString content, QString contentType, QJsonObject metadata, bool withMetadata, std::optional<QString> replyTo)
{
    // The order is: check the user and the bot rule, add the pending copy, insert, then swap the
    // pending copy for the stored row. lifetime() is taken before the await so that a notifier
    // gone during the insert is not touched.
    const auto me = userId();
    if (!me)
        co_return false;
    if (blocksBotRootPost(replyTo))
        co_return false;
    const auto life = lifetime();
    const auto pending = std::make_shared<const Message>(makePending(content, contentType, metadata, replyTo));
    addOptimistic(pending);

    // metadata and reply_to are added only when given, so absent values are left out of the row
    // rather than sent empty.
    QJsonObject row {
        {u"group_id"_s, groupId_}, {u"sender_id"_s, *me}, {u"content"_s, content}, {u"content_type"_s, contentType}};
    if (withMetadata)
        row.insert(u"metadata"_s, metadata);
    if (replyTo)
        row.insert(u"reply_to"_s, *replyTo);
    try {
        const QJsonValue stored
            = co_await backendClient(ref()).from(u"messages"_s).insert(row).select(kMessageSelect).single();
        // The notifier is gone but the row was stored, so success is still reported.
        if (!life)
            co_return true;
        // The pending copy is removed first so the stored one, under its real id, does not appear
        // beside it. The stored copy keeps the pending copy's reply preview, and the group list,
        // when there is one, is handed the stored row.
        removeById(pending->id);
        Message message = Message::fromJson(stored.toObject());
        message.replyInfo = pending->replyInfo;
        addOptimistic(std::make_shared<const Message>(std::move(message)));
        if (auto* groups = groupList(ref()))
            groups->applyIncomingMessage(stored.toObject());
        co_return true;
    } catch (const std::exception& e) {
        chatLog("gửi tin nhắn thất bại:", e.what());
        // On failure the pending copy is removed again when the notifier is alive, and false is
        // returned; nothing is retried.
        if (life)
            removeById(pending->id);
        co_return false;
    }
}

QCoro::Task<bool> MessagesNotifier::sendPoll(QString question, QStringList options, bool multipleChoice, bool anonymous,
    bool allowAddOptions, std::optional<QDateTime> expiresAt)
{
    const QString q = question.trimmed();
    // A poll needs a non-empty trimmed question and at least two options. Options are trimmed when
    // written but not filtered, so an option of only spaces is written as empty text. Polls show
    // no pending copy.
    if (!mounted() || q.isEmpty() || options.size() < 2)
        co_return false;
    const auto me = userId();
    if (!me || blocksBotRootPost(std::nullopt))
        co_return false;
    auto& client = backendClient(ref());
    QString messageId;
    try {
        const QJsonObject messageRow {
            {u"group_id"_s, groupId_}, {u"sender_id"_s, *me}, {u"content"_s, q}, {u"content_type"_s, u"poll"_s}};
        // There are two writes: the message row first, selecting only its id, then the polls row
        // that points at it through message_id. messageId stays empty until the first write
        // succeeds, and that decides below whether the message must be deleted again.
        const QJsonValue stored = co_await client.from(u"messages"_s).insert(messageRow).select(u"id"_s).single();
        messageId = stored.toObject().value("id"_L1).toString();
        QJsonArray optionList;
        for (const QString& o : options)
            optionList.append(QJsonObject {{u"text"_s, o.trimmed()}});
        QJsonObject pollRow {{u"message_id"_s, messageId}, {u"question"_s, q}, {u"options"_s, optionList},
            {u"multiple_choice"_s, multipleChoice}, {u"anonymous"_s, anonymous},
            {u"allow_add_options"_s, allowAddOptions}, {u"created_by"_s, *me}};
        // Expiry is written as a microsecond timestamp, the same way utcNowText is made.
        if (expiresAt)
            pollRow.insert(u"expires_at"_s, supabase::formatTimestampMicros(expiresAt->toMSecsSinceEpoch() * 1000));
        co_await client.from(u"polls"_s).insert(pollRow);
        co_return true;
    } catch (const std::exception& e) {
        chatLog("gửi bình chọn thất bại:", e.what());
    }
    // A poll message without its poll would show as a broken card: take it back.
    if (!messageId.isEmpty()) {
        try {
            // The cleanup delete also filters on sender_id. Its failure is only logged, and the
            // result is false either way.
            co_await client.from(u"messages"_s).delete_().eq(u"id"_s, messageId).eq(u"sender_id"_s, *me);
        } catch (const std::exception& e) {
            chatLog("xoá bình chọn dở thất bại:", e.what());
        }
    }
    co_return false;
}

// ---- actions on existing messages ----

QCoro::Task<> MessagesNotifier::changeOwnRow(QString messageId, QJsonObject changes, bool deleteRow)
{
    // Shared write for edit, recall, pin and delete: a delete or an update filtered by id, then
    // select("id") so that the answer lists the rows touched.
    auto& client = backendClient(ref());
    auto query = deleteRow ? client.from(u"messages"_s).delete_() : client.from(u"messages"_s).update(changes);
    query.eq(u"id"_s, messageId);
    // Pinning is anyone's; everything else only the sender's.
    if (deleteRow || !changes.contains("pinned"_L1))
        query.eq(u"sender_id"_s, userId().value_or(QString()));
    query.select(u"id"_s);
    const QJsonValue answer = co_await query;
    // Refused by the row filter or by row-level security, the backend answers with no row.
    if (!answer.isArray() || answer.toArray().isEmpty())
        throw MessageNotChangedError(messageId);
}

QCoro::Task<> MessagesNotifier::edit(QString messageId, QString content, std::optional<QString> contentType)
{
    // The mark and the list snapshot are taken before any await, so restore can tell whether the
    // row was shown again later.
    const auto life = lifetime();
    const quint64 mark = readTicket_;
    const QString editedAt = utcNowText();
    const MessageList list = current();
    const qsizetype i = list.indexOf(messageId);
    const std::shared_ptr<const Message> before = i >= 0 ? list.shared(i) : nullptr;
    // Passes the group list a change with the message's id, group_id, created_at and new content,
    // plus content_type when given. It does nothing when the message is not loaded or there is no
    // group list.
    auto syncSidebar = [&](const QString& text, const std::optional<QString>& type) {
        auto* groups = groupList(ref());
        if (!before || !groups)
            return;
        QJsonObject change {{u"id"_s, before->id}, {u"group_id"_s, before->groupId},
            {u"created_at"_s, before->createdAtCursor()}, {u"content"_s, text}};
        if (type)
            change.insert(u"content_type"_s, *type);
        groups->applyMessageUpdate(change);
    };
    if (before) {
        // The local copy stamps editedAt with local time, while the backend gets the utcNowText
        // value taken above.
        Message::Changes c {.content = content, .edited = true, .editedAt = QDateTime::currentDateTime()};
        if (contentType)
            c.contentType = Closed<ContentType>::fromText(*contentType);
        publish(list.replacedAt(i, std::make_shared<const Message>(before->copyWith(c))));
        syncSidebar(content, contentType);
    }
    QJsonObject changes {{u"content"_s, content}, {u"edited"_s, true}, {u"edited_at"_s, editedAt}};
    if (contentType)
        changes.insert(u"content_type"_s, *contentType);
    // A message not in the list is still changed on the backend; only the local and group-list
    // steps are skipped.
    try {
        co_await changeOwnRow(messageId, changes, false);
    } catch (...) {
        // On failure the old copy and the old group-list text come back when the notifier is
        // alive, and the error is rethrown to the caller.
        if (life && before) {
            restore(before, mark);
            syncSidebar(before->content, before->contentType.text());
        }
        throw;
    }
}

QCoro::Task<> MessagesNotifier::changeOptimistically(
    QString messageId, std::optional<Message::Changes> local, QJsonObject changes, bool deleteRow)
{
    const auto life = lifetime();
    const quint64 mark = readTicket_;
    const MessageList list = current();
    const qsizetype i = list.indexOf(messageId);
    const std::shared_ptr<const Message> before = i >= 0 ? list.shared(i) : nullptr;
    // With local changes the row is replaced by its changed copy; with none, as for delete, it is
    // removed. A message not in the list skips this, and restore then does nothing because before
    // is null.
    if (before) {
        publish(
            local ? list.replacedAt(i, std::make_shared<const Message>(before->copyWith(*local))) : list.removedAt(i));
    }
    try {
        co_await changeOwnRow(messageId, changes, deleteRow);
    } catch (...) {
        // restore is skipped when the notifier is gone, but the error always reaches the caller.
        if (life)
            restore(before, mark);
        throw;
    }
}

QCoro::Task<> MessagesNotifier::recall(QString messageId)
{
    QJsonObject changes;
    changes.insert(u"recalled"_s, true);
    co_await changeOptimistically(messageId, Message::Changes {.recalled = true}, changes, false);
}

QCoro::Task<> MessagesNotifier::deleteMessage(QString messageId)
{
    // Deletion has no local changes, so the row is removed from the list, and changeOwnRow sends a
    // delete filtered by id and sender.
    co_await changeOptimistically(messageId, std::nullopt, QJsonObject(), true);
}

QCoro::Task<> MessagesNotifier::setPinned(QString messageId, bool pinned)
{
    QJsonObject changes;
    changes.insert(u"pinned"_s, pinned);
    Message::Changes local;
    local.pinned = pinned;
    co_await changeOptimistically(messageId, local, changes, false);
}

QCoro::Task<bool> MessagesNotifier::hideForMe(QString messageId)
{
    // An unmounted notifier, or one with no user, returns false at once.
    const auto me = mounted() ? userId() : std::nullopt;
    if (!me)
        co_return false;
    const auto life = lifetime();
    const quint64 mark = readTicket_;
    const MessageList list = current();
    const qsizetype i = list.indexOf(messageId);
    const std::shared_ptr<const Message> before = i >= 0 ? list.shared(i) : nullptr;
    if (before)
        publish(list.removedAt(i));
    try {
        QJsonObject params;
        params.insert(u"p_message_id"_s, messageId);
        params.insert(u"p_user_id"_s, *me);
        // The row is removed from the list before the backend call, which gets the message and
        // user ids. On failure it is restored when the notifier is alive, and false is returned.
        co_await backendClient(ref()).rpc(u"hide_message_for_user"_s, params);
        co_return true;
    } catch (const std::exception& e) {
        chatLog("ẩn tin nhắn thất bại:", e.what());
    }
    if (life)
        restore(before, mark);
    co_return false;
}

QCoro::Task<> MessagesNotifier::addReaction(QString messageId, QString emoji)
{
    const auto me = mounted() ? userId() : std::nullopt;
    if (!me)
        co_return;
    // takeBack is true only when this user's first listed reaction on the message has the same
    // emoji. Tapping that emoji again deletes the reaction, while a different emoji upserts on
    // message_id,user_id and so replaces it.
    bool takeBack = false;
    const MessageList list = current();
    if (const qsizetype i = list.indexOf(messageId); i >= 0) {
        for (const MessageReaction& r : list.at(i).reactions) {
            if (r.userId == *me) {
                takeBack = r.emoji == emoji;
                break;
            }
        }
    }
    try {
        auto& client = backendClient(ref());
        if (takeBack) {
            co_await client.from(u"message_reactions"_s).delete_().eq(u"message_id"_s, messageId).eq(u"user_id"_s, *me);
        } else {
            const QJsonObject row {{u"message_id"_s, messageId}, {u"user_id"_s, *me}, {u"emoji"_s, emoji}};
            co_await client.from(u"message_reactions"_s)
                .upsert(row, supabase::UpsertOptions {.onConflict = u"message_id,user_id"_s});
        }
        // No optimistic change is made: after either write the reactions are read again. Failures
        // are logged and shown as a snack, never thrown.
        co_await refreshReactions(messageId);
    } catch (const std::exception& e) {
        qDebug().noquote() << u"Thả cảm xúc \"%1\" thất bại: %2"_s.arg(emoji, QString::fromUtf8(e.what()));
        showGlobalSnack(u"Không thả được cảm xúc, thử lại nhé."_s);
    }
}

void MessagesNotifier::applyLocalMetadata(
    const QString& messageId, const QJsonObject& patch, std::optional<quint64> readMark)
{
    // Merges the patch keys over the message's metadata one level deep, so a key in the patch
    // replaces that whole value. readMark, when given, acts like mark does in restore.
    if (!mounted() || !state().hasValue())
        return;
    if (readMark && rowShown_.value(messageId) > *readMark)
        return;
    const MessageList list = current();
    const qsizetype i = list.indexOf(messageId);
    if (i < 0)
        return;
    QJsonObject metadata = list.at(i).metadata;
    for (auto it = patch.begin(); it != patch.end(); ++it)
        metadata.insert(it.key(), it.value());
    publish(list.replacedAt(i, std::make_shared<const Message>(list.at(i).copyWith({.metadata = metadata}))));
}

} // namespace tl
