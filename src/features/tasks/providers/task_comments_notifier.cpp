/*
 * Keeps one task's comment list live. build sets the backend client, joins the task's realtime
 * channel and only then reads every comment in creation order. While that read runs, loading_ is
 * true and channel events are queued in pending_; build then merges them into the rows by id. Once
 * the channel reports Subscribed, addMissed reads again to pick up comments written in the gap.
 * Edits, deletes and likes change the shown list before writing, and put the earlier list back if
 * the write throws.
 */
#include "src/features/tasks/providers/task_comments_notifier.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/models/json_reader.h"
#include "src/core/providers/backend_access.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace tl {

namespace {
// Used by both loadAll and fetchOne, so a full read and a single refetch give rows of the same
// shape, each with the author's profile embedded through the user_id foreign key.
const QString commentSelect = QStringLiteral("*, profiles!task_comments_user_id_fkey(id, display_name, avatar_url)");
}

TaskCommentsNotifier::TaskCommentsNotifier(const QString& taskId)
    : taskId_(taskId)
{
}

TaskCommentsNotifier::~TaskCommentsNotifier()
{
    // client_ is set and the channel is created only in build, so a notifier that was never built
    // has nothing to remove.
    if (channel_ && client_)
        client_->removeChannel(channel_);
}

QList<TaskComment> TaskCommentsNotifier::current() const
{
    const auto& s = state();
    // Gives an empty list while loading or after an error, so callers can work on it without
    // checking the state first.
    return s.hasValue() ? s.value() : QList<TaskComment>();
}

QCoro::Task<QList<TaskComment>> TaskCommentsNotifier::build()
{
    // client_ must be set before subscribe, which uses it. Subscribing before the read means
    // events during the read are queued in pending_ rather than lost.
    client_ = &backendClient(ref());
    subscribe();
    auto life = lifetime();
    QList<TaskComment> list = co_await loadAll(client_);
    // If the notifier is gone, no member may be touched, so the rows are returned as read.
    if (!life)
        co_return list;
    // From here on, events change the list directly instead of being queued.
    loading_ = false;
    // Example: the read returns [A, B] and pending holds Delete B then Insert C, giving [A, C].
    QList<TaskComment> result = merged(std::move(list), pending_);
    pending_.clear();
    co_return result;
}

QCoro::Task<QList<TaskComment>> TaskCommentsNotifier::loadAll(supabase::SupabaseClient* client)
{
    const QString id = taskId_;
    const QJsonValue rows = co_await client->from(QStringLiteral("task_comments"))
                                .select(commentSelect)
                                .eq(QStringLiteral("task_id"), id)
                                .order(QStringLiteral("created_at"), {.ascending = true});
    // A reply that is not an array yields an empty list.
    QList<TaskComment> list;
    for (const QJsonValue& r : rows.toArray())
        list.append(TaskComment::fromJson(r.toObject()));
    co_return list;
}

// A comment written after the first read but before the channel joined reaches neither: once
// joined, the comments read again that the list does not hold yet are added in their place.
QCoro::Task<> TaskCommentsNotifier::addMissed()
{
    auto life = lifetime();
    QList<TaskComment> fresh;
    try {
        fresh = co_await loadAll(client_);
    } catch (const std::exception&) {
        co_return; // the next load shows them
    }
    if (!life)
        co_return;
    // Ids already queued count as known, so a comment waiting in pending_ is not added a second
    // time.
    QSet<QString> known;
    for (const TaskComment& c : current())
        known.insert(c.id);
    for (const Pending& p : pending_)
        known.insert(p.kind == Pending::Kind::Delete ? p.id : p.comment.id);
    QList<TaskComment> missed;
    // removed_ catches a comment deleted while this read was in flight, which the reply may still
    // contain.
    for (const TaskComment& c : fresh)
        if (!known.contains(c.id) && !removed_.contains(c.id))
            missed.append(c);
    if (missed.isEmpty())
        co_return;
    // During the first load, missed comments become queued inserts, and build merges them.
    if (loading_) {
        for (const TaskComment& c : missed)
            pending_.append({Pending::Kind::Insert, c, c.id});
        co_return;
    }
    QList<TaskComment> list = current() + missed;
    // The stable sort keeps entries with equal times in their current order. Example: [A 10:00, C
    // 10:02] plus missed B 10:01 gives [A, B, C].
    std::stable_sort(
        list.begin(), list.end(), [](const TaskComment& a, const TaskComment& b) { return a.createdAt < b.createdAt; });
    setData(std::move(list));
}

// Applies queued events in arrival order. A Delete removes the match. Any other kind replaces a
// comment with the same id. A new id is appended at the end only for Insert, so an Update of an
// unknown comment is dropped.
QList<TaskComment> TaskCommentsNotifier::merged(QList<TaskComment> list, const QList<Pending>& pending)
{
    for (const Pending& p : pending) {
        const auto at = std::find_if(list.begin(), list.end(),
            [&](const TaskComment& c) { return c.id == (p.kind == Pending::Kind::Delete ? p.id : p.comment.id); });
        if (p.kind == Pending::Kind::Delete) {
            if (at != list.end())
                list.erase(at);
        } else if (at != list.end()) {
            *at = p.comment;
        } else if (p.kind == Pending::Kind::Insert) {
            list.append(p.comment);
        }
    }
    return list;
}

void TaskCommentsNotifier::subscribe()
{
    channel_ = client_->channel(QStringLiteral("task_comments:") + taskId_);
    const QString filter = QStringLiteral("task_id=eq.") + taskId_;
    // The callbacks capture the lifetime token, so events arriving after the notifier is gone do
    // nothing.
    const auto self = lifetime();
    const auto handler = [this, self](const supabase::PostgresChangePayload& p) {
        if (self)
            onChange(p);
    };
    // All three event types share one handler and one task_id filter.
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
        channel_->onPostgresChanges(
            {.event = QLatin1String(event), .table = QStringLiteral("task_comments"), .filter = filter}, handler);
    channel_->subscribe([this, self](supabase::SubscribeStatus status, const QString&) {
        // This runs on every status that equals Subscribed, not just the first one.
        if (self && status == supabase::SubscribeStatus::Subscribed)
            addMissed();
    });
}

QCoro::Task<std::optional<TaskComment>> TaskCommentsNotifier::fetchOne(QString commentId)
{
    // client_ is copied before the suspension, so the request uses the client that was current
    // when it started.
    supabase::SupabaseClient* client = client_;
    const QJsonValue row = co_await client->from(QStringLiteral("task_comments"))
                               .select(commentSelect)
                               .eq(QStringLiteral("id"), commentId)
                               .maybeSingle();
    // No object back means the row is gone (for example, deleted since the event), and the caller
    // then ignores the event.
    if (!row.isObject())
        co_return std::nullopt;
    co_return TaskComment::fromJson(row.toObject());
}

QCoro::Task<> TaskCommentsNotifier::onChange(supabase::PostgresChangePayload event)
{
    auto life = lifetime();
    // A DELETE carries only the old record. Its id is enough, so no refetch is made.
    if (event.eventType == QLatin1String("DELETE")) {
        const QJsonValue id = event.oldRecord.value(QLatin1String("id"));
        if (id.isString())
            applyDelete(id.toString());
        co_return;
    }
    const QJsonValue id = event.newRecord.value(QLatin1String("id"));
    if (!id.isString())
        co_return;
    // Only INSERT may append. An UPDATE for a comment not in the list is ignored.
    const bool insert = event.eventType == QLatin1String("INSERT");
    std::optional<TaskComment> fetched;
    try {
        // The row is refetched rather than taken from the payload so that it carries the embedded
        // author profile.
        fetched = co_await fetchOne(id.toString());
    } catch (const std::exception&) {
        co_return; // this event changes nothing; the next load shows the row
    }
    // lifetime is checked after the await because the notifier may have gone while the fetch ran.
    if (life && fetched)
        applyUpsert(*fetched, insert);
}

// An insert whose id is already listed replaces that entry. A new one is appended at the end
// without sorting.
void TaskCommentsNotifier::applyUpsert(const TaskComment& comment, bool insert)
{
    if (loading_) {
        pending_.append({insert ? Pending::Kind::Insert : Pending::Kind::Update, comment, comment.id});
        return;
    }
    QList<TaskComment> list = current();
    bool found = false;
    for (TaskComment& c : list)
        if (c.id == comment.id) {
            c = comment;
            found = true;
        }
    if (!found && insert)
        list.append(comment);
    setData(std::move(list));
}

void TaskCommentsNotifier::applyDelete(const QString& commentId)
{
    // The id is recorded even while loading, so addMissed never re-adds it.
    removed_.insert(commentId);
    if (loading_) {
        pending_.append({Pending::Kind::Delete, TaskComment(), commentId});
        return;
    }
    QList<TaskComment> list = current();
    list.removeIf([&](const TaskComment& c) { return c.id == commentId; });
    setData(std::move(list));
}

QCoro::Task<> TaskCommentsNotifier::editComment(QString commentId, QString content)
{
    auto life = lifetime();
    // When there is no list yet, nothing is changed up front, and so nothing is rolled back.
    const bool had = state().hasValue();
    const QList<TaskComment> before = current();
    // One timestamp serves both the local copy and the written edited_at, so they match.
    const QDateTime at = QDateTime::currentDateTime();
    if (had) {
        QList<TaskComment> list = before;
        for (TaskComment& c : list)
            if (c.id == commentId)
                c = c.copyWith({.content = content, .edited = true, .editedAt = at});
        setData(std::move(list));
    }
    try {
        QJsonObject values;
        values.insert(QStringLiteral("content"), content);
        values.insert(QStringLiteral("edited"), true);
        values.insert(QStringLiteral("edited_at"), toIsoUtc(at));
        const QJsonValue ignored = co_await writer()
                                       .from(QStringLiteral("task_comments"))
                                       .update(values)
                                       .eq(QStringLiteral("id"), commentId);
        Q_UNUSED(ignored);
    } catch (...) {
        // The rollback replaces the whole list, including any events applied while the write ran.
        // The error is rethrown to the caller.
        if (had && life)
            setData(before);
        throw;
    }
}

supabase::SupabaseClient& TaskCommentsNotifier::writer()
{
    // This lets writes run even when build has not set client_.
    return client_ ? *client_ : backendClient(ref());
}

QCoro::Task<> TaskCommentsNotifier::deleteComment(QString commentId)
{
    auto life = lifetime();
    const bool had = state().hasValue();
    const QList<TaskComment> before = current();
    // applyDelete is used here, so while loading the delete is queued like a channel event.
    applyDelete(commentId);
    try {
        const QJsonValue ignored
            = co_await writer().from(QStringLiteral("task_comments")).delete_().eq(QStringLiteral("id"), commentId);
        Q_UNUSED(ignored);
    } catch (...) {
        if (had && life)
            setData(before);
        throw;
    }
}

QCoro::Task<> TaskCommentsNotifier::toggleLike(QString commentId, QString userId)
{
    auto life = lifetime();
    const QList<TaskComment> before = current();
    const auto it
        = std::find_if(before.cbegin(), before.cend(), [&](const TaskComment& c) { return c.id == commentId; });
    // An unknown comment leaves both the list and the backend untouched.
    if (it == before.cend())
        co_return;
    QStringList likes = it->likes;
    // This toggles the user's like. Example: [u1, u2] toggled by u1 gives [u2]; toggled by u3
    // gives [u1, u2, u3].
    if (likes.contains(userId))
        likes.removeAll(userId);
    else
        likes.append(userId);
    QList<TaskComment> list = before;
    for (TaskComment& c : list)
        if (c.id == commentId)
            c = c.copyWith({.likes = likes});
    setData(std::move(list));
    try {
        // The backend applies only this user's own change, so likes written at once all count.
        QJsonObject values;
        // The full new likes array is sent as the comment's likes value.
        values.insert(QStringLiteral("likes"), QJsonArray::fromStringList(likes));
        const QJsonValue ignored = co_await writer()
                                       .from(QStringLiteral("task_comments"))
                                       .update(values)
                                       .eq(QStringLiteral("id"), commentId);
        Q_UNUSED(ignored);
    } catch (...) {
        // No has-value check is needed: finding the comment above shows the list was loaded.
        if (life)
            setData(before);
        throw;
    }
}

// This provider is disposed automatically when no longer watched. Each comment id gets its own
// newest-first history read.
const state::FutureProviderFamily<QList<CommentEditHistoryEntry>, QString> commentEditHistoryProvider {
    [](state::Ref& ref, const QString& commentId) -> QCoro::Task<QList<CommentEditHistoryEntry>> {
        const QString id = commentId;
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QStringLiteral("task_comment_edit_history"))
                                    .select(QStringLiteral("id, old_content, edited_at"))
                                    .eq(QStringLiteral("comment_id"), id)
                                    .order(QStringLiteral("edited_at"), {.ascending = false});
        QList<CommentEditHistoryEntry> out;
        for (const QJsonValue& r : rows.toArray()) {
            const QJsonObject fields = r.toObject(); // the reader keeps a reference
            const JsonReader row(fields, "CommentEditHistoryEntry");
            out.append({row.requiredText("id"), row.requiredText("old_content"), row.requiredDate("edited_at")});
        }
        co_return out;
    },
    state::ProviderOptions {.autoDispose = true, .name = "commentEditHistoryProvider"}};

} // namespace tl
