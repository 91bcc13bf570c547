/*
 * Keeps one room's messages as a MessageList state. build() opens the realtime subscription first,
 * then loads the newest page and merges it with anything published meanwhile. After that, live
 * inserts, updates, deletes and reaction changes patch the list, while loadMore, loadGap, catchUp
 * and jumpToMessage fetch further pages. Page results go through readPage (reply summaries, hidden
 * rows dropped) and merged (dedupe, poll-bump keys) and are published against the list current at
 * that moment. Most coroutines take a lifetime token before their first await and check it
 * afterwards, and read tickets keep an older read from overwriting a newer one.
 */
#include "src/features/chat/providers/messages_notifier.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/timestamp.h"
#include "src/core/models/record_read_error.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/features/chat/providers/chat_data_environment.h"

#include "src/features/chat/providers/chat_log.h"
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

QJsonArray rowsOf(const QJsonValue& value)
{
    // A non-array answer, such as a null one, reads as no rows.
    return value.isArray() ? value.toArray() : QJsonArray();
}

QString textOf(const QJsonObject& row, QLatin1StringView key)
{
    // Non-text values, including null and missing keys, give an empty string, which callers treat
    // as absent.
    const QJsonValue v = row.value(key);
    return v.isString() ? v.toString() : QString();
}

// Rows the record cannot read are left out with a log line rather than failing a whole page.
QList<Message> readMessages(const QJsonArray& rows)
{
    QList<Message> out;
    out.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        try {
            out.append(Message::fromJson(row.toObject()));
        } catch (const std::exception& e) {
            chatLog("bỏ qua tin nhắn không đọc được:", e.what());
        }
    }
    return out;
}

std::optional<qint64> micros(const QString& text)
{
    return supabase::parseTimestampMicros(text);
}

} // namespace

// The construction time goes into the channel topic, so notifiers opened for the same room at
// different milliseconds get different topics.
MessagesNotifier::MessagesNotifier(QString groupId)
    : groupId_(std::move(groupId))
    , channelStamp_(QDateTime::currentMSecsSinceEpoch())
{
}

MessagesNotifier::~MessagesNotifier() = default;

QString MessagesNotifier::channelTopic() const
{
    return u"messages:"_s + groupId_ + u':' + QString::number(channelStamp_);
}

std::optional<QString> MessagesNotifier::userId()
{
    return ref().read(currentUserIdProvider);
}

MessageList MessagesNotifier::current() const
{
    // An empty list both after unmount and while the state has no value yet.
    if (!mounted())
        return {};
    const auto* list = state().valueOrNull();
    return list ? *list : MessageList();
}

void MessagesNotifier::publish(MessageList list)
{
    // Results that arrive after unmount are dropped.
    if (mounted())
        setData(std::move(list));
}

QCoro::Task<MessageList> MessagesNotifier::build()
{
    // Subscribing before the first read means inserts during the load are already published;
    // current() below picks them up.
    subscribe();
    // Whenever the environment reports resumed, a catch-up runs for the time spent away.
    resumedWatch_ = ref().read(chatDataEnvironmentProvider).watchResumed([this](bool resumed) {
        if (resumed && mounted())
            catchUp();
    });
    // Disposal drops the resume watch and disposes the guard, so no new realtime callbacks or
    // catch-ups start.
    ref().onDispose([this] {
        resumedWatch_.reset();
        if (guard_)
            guard_->dispose();
        guard_.reset();
    });

    const auto life = lifetime();
    const QJsonValue answer = co_await roomPage(Order::NewestFirst, kPageSize);
    // Throwing DisposedError ends a build whose room closed during the read, so no list is
    // returned to a state nobody holds.
    if (!life)
        throw state::DisposedError("room closed");
    const QJsonArray rows = rowsOf(answer);
    // A full page means older rows may exist; a shorter one means the room's history ends here.
    hasMore_ = rows.size() == kPageSize;
    const QList<Message> page = co_await readPage(rows);
    if (!life)
        throw state::DisposedError("room closed");
    // Optimistic copies and live inserts that came while the page loaded stay, except those older
    // than a full page's oldest row: they belong to history not loaded yet and would stand beside
    // the page with the rows between them missing.
    MessageList kept = current();
    if (hasMore_ && !page.isEmpty()) {
        // The minimum is taken instead of trusting row order, so the edge is the page's oldest
        // creation time.
        qint64 edge = createdMicros(page.first());
        for (const Message& m : page)
            edge = std::min(edge, createdMicros(m));
        // Walking from the end keeps the remaining indices valid as rows are removed.
        for (qsizetype i = kept.size() - 1; i >= 0; --i) {
            if (createdMicros(kept.at(i)) < edge)
                kept = kept.removedAt(i);
        }
    }
    // merged skips ids already kept, so a live insert that is also in the page appears once.
    MessageList list = merged(kept, page, kept.gaps());
    co_return list;
}

void MessagesNotifier::subscribe()
{
    GuardEnvironment env = ref().read(chatDataEnvironmentProvider).guardEnvironment(&backendClient(ref()).realtime());
    const auto life = lifetime();
    // The guard gets the topic, a builder that makes a channel for a topic, and a catch-up
    // callback that does nothing once the lifetime has ended.
    guard_ = std::make_unique<RealtimeGuard>(
        channelTopic(), [this](const QString& topic) { return buildChannel(topic); },
        [this, life] {
            if (life)
                catchUp();
        },
        true, std::move(env));
    guard_->start();
}

std::shared_ptr<supabase::RealtimeChannel> MessagesNotifier::buildChannel(const QString& topic)
{
    auto channel = backendClient(ref()).channel(topic);
    const QString filter = u"group_id=eq."_s + groupId_;
    const auto life = lifetime();
    // Every handler is wrapped so events that reach a disposed notifier are ignored; all six share
    // the group_id filter.
    auto on = [&](const char* table, const char* event, std::function<void(const supabase::PostgresChangePayload&)> f) {
        channel->onPostgresChanges(
            supabase::PostgresChangesFilter {
                .event = QString::fromLatin1(event), .table = QString::fromLatin1(table), .filter = filter},
            [life, f](const supabase::PostgresChangePayload& p) {
                if (life)
                    f(p);
            });
    };
    on("messages", "INSERT", [this](const auto& p) { onInsert(p.newRecord); });
    // Only the id is used: the row is fetched again, so the embedded profile, reactions and reply
    // summary come back complete.
    on("messages", "UPDATE", [this](const auto& p) { onUpdate(textOf(p.newRecord, "id"_L1)); });
    // A delete event carries only the old record, so the id comes from there.
    on("messages", "DELETE", [this](const auto& p) { onDelete(textOf(p.oldRecord, "id"_L1)); });
    // Any reaction change reloads the whole reaction list of its message.
    on("message_reactions", "INSERT",
        [this](const auto& p) { onReactionChange(textOf(p.newRecord, "message_id"_L1)); });
    on("message_reactions", "UPDATE",
        [this](const auto& p) { onReactionChange(textOf(p.newRecord, "message_id"_L1)); });
    on("message_reactions", "DELETE",
        [this](const auto& p) { onReactionChange(textOf(p.oldRecord, "message_id"_L1)); });
    return channel;
}

// ---- reading pages ----

supabase::PostgrestQuery MessagesNotifier::roomPage(Order order, int limit)
{
    // Returned unawaited so callers can add cursor filters (lt, gt, gte, lte) first.
    auto query = backendClient(ref()).from(u"messages"_s).select(kMessageSelect);
    query.eq(u"group_id"_s, groupId_)
        .order(u"created_at"_s, supabase::OrderOptions {.ascending = order == Order::OldestFirst})
        .limit(limit);
    return query;
}

QCoro::Task<QList<Message>> MessagesNotifier::readPage(QJsonArray rows)
{
    const auto life = lifetime();
    // Reply summaries are fetched before hidden rows are dropped; a room closed during that read
    // yields an empty list.
    QList<Message> messages = co_await enrichReplies(readMessages(rows));
    if (!life)
        co_return QList<Message>();
    co_return filterHidden(std::move(messages));
}

QList<Message> MessagesNotifier::filterHidden(QList<Message> messages)
{
    // Without a signed-in user nothing is hidden.
    const auto me = userId();
    if (!me)
        return messages;
    messages.removeIf([&](const Message& m) { return m.hiddenFor.contains(*me); });
    return messages;
}

QCoro::Task<QList<Message>> MessagesNotifier::enrichReplies(QList<Message> messages)
{
    QStringList targets;
    // Each quoted id is asked for once, and one query covers the whole batch.
    for (const Message& m : messages) {
        if (m.replyTo && !targets.contains(*m.replyTo))
            targets.append(*m.replyTo);
    }
    if (targets.isEmpty())
        co_return messages;
    auto& client = backendClient(ref());
    const QJsonValue answer = co_await client.from(u"messages"_s)
                                  .select(u"id, content, content_type, sender_id, "
                                          u"profiles!messages_sender_id_fkey(display_name)"_s)
                                  .in(u"id"_s, targets);
    QHash<QString, ReplyInfo> byId;
    for (const QJsonValue& v : rowsOf(answer)) {
        const QJsonObject row = v.toObject();
        ReplyInfo info;
        info.id = textOf(row, "id"_L1);
        info.content = textOf(row, "content"_L1);
        const QString type = textOf(row, "content_type"_L1);
        // A missing content type reads as text, and a missing name gets a fixed fallback display
        // name.
        info.contentType = Closed<ContentType>::fromText(type.isEmpty() ? u"text"_s : type);
        const QString name = textOf(row.value("profiles"_L1).toObject(), "display_name"_L1);
        info.displayName = name.isEmpty() ? u"Người dùng"_s : name;
        byId.insert(info.id, info);
    }
    // Replies whose target did not come back, such as a deleted one, keep no summary.
    for (Message& m : messages) {
        if (m.replyTo) {
            const auto it = byId.constFind(*m.replyTo);
            if (it != byId.cend())
                m.replyInfo = *it;
        }
    }
    co_return messages;
}

qint64 MessagesNotifier::sortKey(const Message& message) const
{
    // A bumped poll sorts at its bump instead of its creation time.
    return pollBumps_.value(message.id, createdMicros(message));
}

bool MessagesNotifier::indexPollBumps(const QList<Message>& messages)
{
    bool changed = false;
    for (const Message& m : messages) {
        const QJsonValue poll = m.metadata.value("poll_message_id"_L1);
        if (!poll.isString())
            continue;
        // The poll's key is 1 ms (1,000 µs) below its newest notice, so in the newest-first list
        // it sits right after that notice: a notice at 5,000,000 µs gives the poll key 4,999,000.
        // Only a later notice raises the bump.
        const qint64 t = createdMicros(m) - 1000;
        const auto it = pollBumps_.find(poll.toString());
        if (it == pollBumps_.end() || *it < t) {
            pollBumps_.insert(poll.toString(), t);
            changed = true;
        }
    }
    return changed;
}

MessageList MessagesNotifier::merged(const MessageList& list, const QList<Message>& added, QList<UnloadedStretch> gaps)
{
    QList<MessageRow> fresh;
    QSet<QString> seen;
    for (const Message& m : added) {
        if (list.contains(m.id) || seen.contains(m.id))
            continue;
        seen.insert(m.id);
        fresh.append(MessageRow {std::make_shared<const Message>(m), 0});
    }
    // Bumps are indexed before the new rows get keys, so a poll that arrives in the same page as
    // its notice already takes the bumped key.
    const bool bumped = indexPollBumps(added);
    for (MessageRow& row : fresh)
        row.sortKey = sortKey(*row.message);
    const MessageList out = list.mergedWith(std::move(fresh), std::move(gaps));
    // A new notice may move an old poll: then the whole list is sorted again.
    return bumped ? out.rekeyed(pollBumps_) : out;
}

MessageList MessagesNotifier::resorted(const MessageList& list)
{
    // Applies every recorded bump, so rows whose poll was bumped after they were placed move to
    // their new key.
    return list.rekeyed(pollBumps_);
}

// ---- older pages, stretches, catch-up, jumps ----

QCoro::Task<> MessagesNotifier::loadMore()
{
    const MessageList list = current();
    // Returns at once when there is no more history, a read is already running, or the list is
    // empty and so has no cursor.
    if (!hasMore_ || loadingMore_ || list.isEmpty())
        co_return;
    loadingMore_ = true;
    const auto life = lifetime();
    try {
        // The oldest row's time is the cursor; lt leaves that row itself out.
        const QString cursor = list.at(list.size() - 1).createdAtCursor();
        const QJsonValue answer = co_await roomPage(Order::NewestFirst, kPageSize).lt(u"created_at"_s, cursor);
        if (!life)
            co_return;
        const QJsonArray rows = rowsOf(answer);
        hasMore_ = rows.size() == kPageSize;
        const QList<Message> page = co_await readPage(rows);
        if (!life)
            co_return;
        applyOlderPage(page);
    } catch (...) {
        // On failure the flag is cleared only while the notifier lives, and the error still
        // reaches the caller.
        if (life)
            loadingMore_ = false;
        throw;
    }
    loadingMore_ = false;
}

void MessagesNotifier::applyOlderPage(const QList<Message>& page)
{
    // Read again after the awaits, so events applied in the meantime are kept.
    const MessageList now = current();
    publish(merged(now, page, now.gaps()));
}

QCoro::Task<> MessagesNotifier::loadGap(qsizetype index)
{
    // One stretch read runs at a time; an index outside the current stretches does nothing.
    if (loadingGap_ || index < 0 || index >= current().gaps().size())
        co_return;
    loadingGap_ = true;
    const auto life = lifetime();
    // Copied by value because the stretch list may change during the read. Afterwards the stretch
    // is found again by equality; if it is gone, the page is still merged and the stretches stay
    // as they are.
    const UnloadedStretch gap = current().gaps().at(index);
    try {
        const QJsonValue answer = co_await roomPage(Order::NewestFirst, kPageSize)
                                      .gt(u"created_at"_s, gap.after)
                                      .lt(u"created_at"_s, gap.before);
        if (!life)
            co_return;
        const QJsonArray rows = rowsOf(answer);
        const QList<Message> page = co_await readPage(rows);
        if (!life)
            co_return;
        const MessageList now = current();
        QList<UnloadedStretch> gaps = now.gaps();
        const qsizetype at = gaps.indexOf(gap);
        if (at >= 0) {
            // A full page leaves the older part of the stretch, from the oldest row read.
            const QString oldest = rows.isEmpty() ? QString() : textOf(rows.last().toObject(), "created_at"_L1);
            if (rows.size() == kPageSize && !oldest.isEmpty())
                gaps[at] = UnloadedStretch {gap.after, oldest, micros(oldest).value_or(0)};
            else
                gaps.removeAt(at);
        }
        publish(merged(now, page, gaps));
    } catch (...) {
        if (life)
            loadingGap_ = false;
        throw;
    }
    loadingGap_ = false;
}

QCoro::Task<> MessagesNotifier::catchUp()
{
    const auto life = lifetime();
    // A catch-up needs a loaded list to compare against, so it does nothing before the first build
    // completes.
    if (!life || !state().hasValue())
        co_return;
    try {
        // The newest stored creation time: a bumped poll or a pending copy at the head says nothing.
        const MessageList list = current();
        QString start;
        qint64 newest = std::numeric_limits<qint64>::min();
        for (const MessageRow& row : list.rows()) {
            if (row.message->pending)
                continue;
            const qint64 t = createdMicros(*row.message);
            if (t > newest) {
                newest = t;
                // The backend's own text keeps microseconds; the cursor form is used only for rows
                // made here.
                start = row.message->createdAtText.isEmpty() ? row.message->createdAtCursor()
                                                             : row.message->createdAtText;
            }
        }
        if (start.isEmpty())
            start = supabase::formatTimestampMicros((QDateTime::currentMSecsSinceEpoch() - 300'000) * 1000);

        QJsonArray collected;
        bool capped = false;
        for (int page = 0; page < kCatchUpPages; ++page) {
            // gte includes the start row itself, so the boundary row is read again; merged drops
            // it as a duplicate.
            const QJsonValue answer = co_await roomPage(Order::OldestFirst, kPageSize).gte(u"created_at"_s, start);
            if (!life)
                co_return;
            const QJsonArray rows = rowsOf(answer);
            if (rows.isEmpty())
                break;
            for (const QJsonValue& r : rows)
                collected.append(r);
            // The row's own text keeps its microseconds.
            start = textOf(rows.last().toObject(), "created_at"_L1);
            if (rows.size() < kPageSize || start.isEmpty())
                break;
            // capped becomes true only when the final allowed page came back full, so more rows
            // may follow.
            capped = page == kCatchUpPages - 1;
        }
        if (collected.isEmpty())
            co_return;

        // Stopped at the cap: read the newest page too, and keep what lies between as a stretch.
        std::optional<UnloadedStretch> hole;
        if (capped) {
            const QJsonValue answer = co_await roomPage(Order::NewestFirst, kPageSize);
            if (!life)
                co_return;
            const QJsonArray newestRows = rowsOf(answer);
            if (!newestRows.isEmpty()) {
                const QString oldestNew = textOf(newestRows.last().toObject(), "created_at"_L1);
                const auto a = micros(start);
                const auto b = micros(oldestNew);
                // The stretch is kept only when both times parse and the newest page starts after
                // the last row read; otherwise the two reads meet or overlap and nothing is
                // missing.
                if (a && b && *b > *a)
                    hole = UnloadedStretch {start, oldestNew, *b};
            }
            for (const QJsonValue& r : newestRows)
                collected.append(r);
        }

        const QList<Message> page = co_await readPage(collected);
        if (!life)
            co_return;
        const MessageList now = current();
        QList<Message> fresh;
        // Rows already in the list are dropped. If nothing is new and no stretch appeared, nothing
        // is published.
        for (const Message& m : page) {
            if (!now.contains(m.id))
                fresh.append(m);
        }
        if (fresh.isEmpty() && !hole)
            co_return;
        QList<UnloadedStretch> gaps = now.gaps();
        if (hole) {
            gaps.append(*hole);
            // Stretches stay newest first by their upper bound, matching the order of the rows.
            std::sort(gaps.begin(), gaps.end(), [](const auto& x, const auto& y) { return x.beforeKey > y.beforeKey; });
        }
        publish(merged(now, fresh, gaps));
    } catch (const std::exception& e) {
        // A failed catch-up is only logged, not rethrown; the callbacks in this file start it
        // without awaiting it.
        chatLog("bắt kịp tin nhắn thất bại:", e.what());
    }
}

QCoro::Task<> MessagesNotifier::jumpToMessage(QString messageId)
{
    // A message that is already loaded needs no read.
    if (current().contains(messageId))
        co_return;
    const auto life = lifetime();
    auto& client = backendClient(ref());
    const QJsonValue target
        = co_await client.from(u"messages"_s).select(u"created_at"_s).eq(u"id"_s, messageId).maybeSingle();
    // A missing or invisible target, or a closed room, ends the jump without change.
    if (!life || !target.isObject())
        co_return;
    const QString targetTime = textOf(target.toObject(), "created_at"_L1);
    const auto targetMicros = micros(targetTime);
    if (!targetMicros)
        co_return;

    // lte includes the target, so this page holds the target and up to a page of rows before it;
    // hasMore_ then follows this page.
    const QJsonValue pageAnswer = co_await roomPage(Order::NewestFirst, kPageSize).lte(u"created_at"_s, targetTime);
    if (!life)
        co_return;
    const QJsonArray pageRows = rowsOf(pageAnswer);
    hasMore_ = pageRows.size() == kPageSize;
    const QList<Message> page = co_await readPage(pageRows);
    if (!life)
        co_return;

    QList<Message> gapMessages;
    std::optional<UnloadedStretch> skipped;
    const MessageList before = current();
    // An empty list has no edge, so only the target page is merged.
    if (!before.isEmpty()) {
        const Message& oldest = before.at(before.size() - 1);
        const QString edge = oldest.createdAtCursor();
        // Instants, not texts: "Z" and "+00:00" name the same time.
        if (createdMicros(oldest) > *targetMicros) {
            // When the loaded list ends after the target, the rows between the target and the
            // oldest loaded row are read newest first, up to kGapLimit. A full read leaves the
            // part from the target up to the oldest row read as a stretch.
            const QJsonValue gapAnswer = co_await roomPage(Order::NewestFirst, kGapLimit)
                                             .gt(u"created_at"_s, targetTime)
                                             .lt(u"created_at"_s, edge);
            if (!life)
                co_return;
            const QJsonArray gapRows = rowsOf(gapAnswer);
            if (gapRows.size() == kGapLimit) {
                const QString cut = textOf(gapRows.last().toObject(), "created_at"_L1);
                if (const auto cutMicros = micros(cut))
                    skipped = UnloadedStretch {targetTime, cut, *cutMicros};
            }
            gapMessages = co_await readPage(gapRows);
            if (!life)
                co_return;
        }
    }
    const MessageList now = current();
    QList<UnloadedStretch> gaps = now.gaps();
    if (skipped) {
        gaps.append(*skipped);
        std::sort(gaps.begin(), gaps.end(), [](const auto& x, const auto& y) { return x.beforeKey > y.beforeKey; });
    }
    // Stretch rows and the target page go through one merge, so duplicates between them are
    // dropped.
    publish(merged(now, gapMessages + page, gaps));
}

// ---- live changes ----

void MessagesNotifier::onInsert(const QJsonObject& row)
{
    // Started without awaiting; the coroutine's own checks handle failures and a closed room.
    insertLive(row);
}

QCoro::Task<> MessagesNotifier::insertLive(QJsonObject row)
{
    const QString id = textOf(row, "id"_L1);
    const auto life = lifetime();
    if (id.isEmpty()) {
        chatLog("bỏ qua tin nhắn realtime không có id");
        co_return;
    }
    // A row that is already in the list is ignored.
    if (!life || current().contains(id))
        co_return;

    const QString senderId = textOf(row, "sender_id"_L1);
    // Realtime rows carry no embedded sender or reactions, so defaults are filled in: an empty
    // name, no avatar and the member role. The cached profile replaces them when one is found.
    QJsonObject embedded {{u"display_name"_s, u""_s}, {u"avatar_url"_s, QJsonValue()}, {u"role"_s, u"member"_s}};
    bool known = false;
    auto& container = ref().container();
    // The profile cache is read only when its provider already exists in the container.
    if (!senderId.isEmpty() && container.exists(allProfilesProvider)) {
        if (const auto* profiles = container.read(allProfilesProvider).valueOrNull()) {
            for (const Profile& p : *profiles) {
                if (p.id == senderId) {
                    embedded = QJsonObject {{u"display_name"_s, p.displayName},
                        {u"avatar_url"_s, p.avatarUrl ? QJsonValue(*p.avatarUrl) : QJsonValue()},
                        {u"role"_s, p.role.text()}};
                    known = true;
                    break;
                }
            }
        }
    }
    row.insert(u"profiles"_s, embedded);
    row.insert(u"message_reactions"_s, QJsonArray());
    Message message;
    try {
        // A row that cannot be read drops the event with a log line.
        message = Message::fromJson(row);
    } catch (const std::exception& e) {
        chatLog("bỏ qua tin nhắn realtime không đọc được:", e.what());
        co_return;
    }
    if (message.replyTo) {
        // Without its summary the message still belongs in the room; it shows without the quote.
        try {
            QList<Message> single;
            single.append(message);
            QList<Message> one = co_await enrichReplies(std::move(single));
            if (!one.isEmpty())
                message = one.first();
        } catch (const std::exception& e) {
            chatLog("không đọc được tin được trả lời:", e.what());
        }
        if (!life)
            co_return;
    }
    if (const auto me = userId(); me && message.hiddenFor.contains(*me))
        co_return;
    // Read again after the reply await, because a page or another event may have added the id
    // meanwhile.
    MessageList list = current();
    if (list.contains(id))
        co_return;
    // A poll notice may move its poll, and then the whole list is re-keyed; otherwise the new row
    // is only inserted.
    const bool bumped = indexPollBumps(QList<Message> {message});
    auto shared = std::make_shared<const Message>(message);
    list = list.inserted(MessageRow {shared, sortKey(message)});
    publish(bumped ? resorted(list) : list);
    // A sender missing from the cache is fetched after publishing, so the message shows at once
    // with the default name.
    if (!known && !senderId.isEmpty())
        patchSenderProfile(id, senderId);
}

QCoro::Task<> MessagesNotifier::patchSenderProfile(QString messageId, QString senderId)
{
    const auto life = lifetime();
    try {
        const QJsonValue answer = co_await backendClient(ref())
                                      .from(u"profiles"_s)
                                      .select(u"display_name, avatar_url, role"_s)
                                      .eq(u"id"_s, senderId)
                                      .maybeSingle();
        if (!life || !answer.isObject())
            co_return;
        QJsonObject profile = answer.toObject();
        // The select does not return the id, so it is added before the profile is read.
        profile.insert(u"id"_s, senderId);
        const MiniProfile sender = MiniProfile::fromJson(profile);
        const MessageList list = current();
        // The index is taken after the await; a message removed meanwhile is left alone.
        const qsizetype i = list.indexOf(messageId);
        if (i < 0)
            co_return;
        publish(list.replacedAt(i, std::make_shared<const Message>(list.at(i).copyWith({.sender = sender}))));
    } catch (const std::exception& e) {
        chatLog("không đọc được người gửi:", e.what());
    }
}

void MessagesNotifier::onUpdate(const QString& messageId)
{
    if (!messageId.isEmpty())
        updateLive(messageId);
}

QCoro::Task<std::optional<Message>> MessagesNotifier::fetchOne(QString messageId)
{
    const auto life = lifetime();
    // Gives none when the row no longer exists or is not returned, when it cannot be read, or when
    // the room has closed.
    const QJsonValue answer
        = co_await backendClient(ref()).from(u"messages"_s).select(kMessageSelect).eq(u"id"_s, messageId).maybeSingle();
    if (!life || !answer.isObject())
        co_return std::nullopt;
    QJsonArray rows;
    rows.append(answer);
    QList<Message> one = co_await enrichReplies(readMessages(rows));
    if (one.isEmpty())
        co_return std::nullopt;
    co_return one.first();
}

void MessagesNotifier::applyLiveUpdate(const QString& messageId, const std::optional<Message>& fresh, quint64 ticket)
{
    if (!mounted())
        return;
    const auto me = userId();
    const MessageList list = current();
    const qsizetype i = list.indexOf(messageId);
    // A vanished row, or one now hidden for this user, is removed. If it is absent and the state
    // has no value yet, the current empty list is published.
    if (!fresh || (me && fresh->hiddenFor.contains(*me))) {
        if (i >= 0)
            publish(list.removedAt(i));
        else if (!state().hasValue())
            publish(list);
        return;
    }
    if (i < 0)
        return;
    // Ticket 0 means the caller holds no read ticket, so this update takes a new one.
    if (ticket == 0)
        ticket = ++readTicket_;
    auto message = std::make_shared<Message>(*fresh);
    // A reaction read that started after this one already shows newer reactions.
    if (ticket < reactionsShown_.value(messageId))
        message->reactions = list.at(i).reactions;
    else
        reactionsShown_.insert(messageId, ticket);
    publish(list.replacedAt(i, std::move(message)));
}

QCoro::Task<> MessagesNotifier::updateLive(QString messageId)
{
    const auto life = lifetime();
    // The ticket is taken before the read, and the result is dropped if a later-started read of
    // the same row was already applied. Example: reads 5 and 7 start, 7 finishes first and records
    // 7, then 5 is dropped.
    const quint64 ticket = ++readTicket_;
    try {
        const std::optional<Message> fresh = co_await fetchOne(messageId);
        if (!life || ticket < rowShown_.value(messageId))
            co_return;
        rowShown_.insert(messageId, ticket);
        applyLiveUpdate(messageId, fresh, ticket);
    } catch (const std::exception& e) {
        chatLog("cập nhật tin nhắn thất bại:", e.what());
    }
}

void MessagesNotifier::onDelete(const QString& messageId)
{
    if (!mounted())
        return;
    MessageList list = current();
    // Deleting a row that is not loaded changes nothing, except that a state still without a value
    // gets the empty list.
    const qsizetype i = list.indexOf(messageId);
    if (i >= 0)
        publish(list.removedAt(i));
    else if (!state().hasValue())
        publish(list);
}

void MessagesNotifier::onReactionChange(const QString& messageId)
{
    if (!messageId.isEmpty())
        refreshReactions(messageId);
}

QCoro::Task<> MessagesNotifier::refreshReactions(QString messageId)
{
    const auto life = lifetime();
    // Only loaded messages are refreshed.
    if (!life || !current().contains(messageId))
        co_return;
    const quint64 ticket = ++readTicket_;
    try {
        // "message_id" comes along because the reaction record requires it.
        const QJsonValue answer = co_await backendClient(ref())
                                      .from(u"message_reactions"_s)
                                      .select(u"message_id, emoji, user_id, profiles(display_name, avatar_url)"_s)
                                      .eq(u"message_id"_s, messageId);
        // Row updates and reaction reads share reactionsShown_, so whichever read started later
        // decides the shown reactions.
        if (!life || ticket < reactionsShown_.value(messageId))
            co_return;
        reactionsShown_.insert(messageId, ticket);
        QList<MessageReaction> reactions;
        for (const QJsonValue& row : rowsOf(answer))
            reactions.append(MessageReaction::fromJson(row.toObject()));
        const MessageList list = current();
        const qsizetype i = list.indexOf(messageId);
        if (i >= 0)
            publish(list.replacedAt(i, std::make_shared<const Message>(list.at(i).copyWith({.reactions = reactions}))));
    } catch (const std::exception& e) {
        chatLog("đọc cảm xúc thất bại:", e.what());
    }
}

} // namespace tl
