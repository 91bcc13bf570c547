/*
 * Holds the task detail's providers and the TaskActions writer. The lookup providers read one task
 * out of tasksProvider, or load its activity, attachments and checklist.
 * taskDetailRealtimeProvider opens one channel per task and invalidates those providers when
 * matching rows change. TaskActions writes through the container it was built with, records
 * activity rows with log, recomputes the parent's status after checklist changes, invalidates the
 * affected detail providers and refreshes the task list. The deadline calls go to server functions
 * and return their result code, refreshing only on the codes each caller lists.
 */
#include "src/features/tasks/providers/task_actions.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/models/ordered_json.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/features/tasks/providers/deadline_ack_providers.h"
#include "src/features/tasks/providers/task_events.h"
#include "src/features/tasks/providers/task_providers.h"

#include <QJsonArray>
#include <QPointer>

#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

namespace tl {

using state::Ref;

namespace {

QString nowUtc()
{
    // The local current time is stored through toIsoUtc, so timestamps written here are UTC text.
    return toIsoUtc(QDateTime::currentDateTime());
}

QString statusLabel(const QString& status)
{
    // Any status that does not normalise to Done gets the in-progress label, so the log shows only
    // two labels.
    return normalizeTaskStatus(status) == TaskStatus::Done ? QStringLiteral("Đã xong") : QStringLiteral("Đang làm");
}

QString arrayLiteral(const QStringList& ids)
{
    // The ids are joined unquoted inside braces, e.g. ["a","b"] becomes {a,b}, for an equality
    // filter on an array column.
    return QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}');
}

QJsonValue nullable(const std::optional<QString>& v)
{
    // An absent value is sent as JSON null, which sets the column to null instead of leaving it
    // out.
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

const state::ProviderFamily<TaskList::Entry, QString> taskByIdProvider {
    [](Ref& ref, const QString& id) -> TaskList::Entry {
        const auto value = ref.watch(tasksProvider);
        // A list that is loading or has failed gives nullptr, the same as an unknown id.
        if (!value.hasValue())
            return nullptr;
        const auto i = value.value().indexOf(id);
        // indexOf returns an optional position. An id that is not in the list gives nullptr.
        return i ? value.value().entries().at(*i) : nullptr;
    },
    state::ProviderOptions {.name = "taskByIdProvider"}};

const state::FutureProviderFamily<QList<TaskActivityLog>, QString> taskActivityProvider {
    [](Ref& ref, const QString& taskId) -> QCoro::Task<QList<TaskActivityLog>> {
        const QString id = taskId;
        // The author's display name and avatar come in the same request, joined through the
        // user-id foreign key.
        const QJsonValue rows
            = co_await backendClient(ref)
                  .from(QStringLiteral("task_activity_log"))
                  .select(QStringLiteral("*, profiles!task_activity_log_user_id_fkey(display_name, avatar_url)"))
                  .eq(QStringLiteral("task_id"), id)
                  .order(QStringLiteral("created_at"), {.ascending = false});
        QList<TaskActivityLog> out;
        for (const QJsonValue& r : rows.toArray())
            out.append(TaskActivityLog::fromJson(r.toObject()));
        co_return out;
    },
    state::ProviderOptions {.name = "taskActivityProvider"}};

const state::FutureProviderFamily<QList<TaskAttachment>, QString> taskAttachmentsProvider {
    [](Ref& ref, const QString& taskId) -> QCoro::Task<QList<TaskAttachment>> {
        const QString id = taskId;
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QStringLiteral("task_attachments"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("task_id"), id)
                                    .order(QStringLiteral("created_at"), {.ascending = true});
        QList<TaskAttachment> out;
        for (const QJsonValue& r : rows.toArray())
            out.append(TaskAttachment::fromJson(r.toObject()));
        co_return out;
    },
    state::ProviderOptions {.name = "taskAttachmentsProvider"}};

const state::FutureProviderFamily<QList<TaskChecklistItem>, QString> taskChecklistProvider {
    [](Ref& ref, const QString& taskId) -> QCoro::Task<QList<TaskChecklistItem>> {
        const QString id = taskId;
        supabase::SupabaseClient* client = &backendClient(ref);
        const QJsonValue rows = co_await client->from(QStringLiteral("task_checklist"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("task_id"), id)
                                    .order(QStringLiteral("sort_order"), {.ascending = true});
        // The distinct assignee ids, in row order, are collected so their profiles can be fetched.
        QStringList people;
        for (const QJsonValue& r : rows.toArray()) {
            const QJsonValue a = r.toObject().value(QLatin1String("assignee_id"));
            if (a.isString() && !people.contains(a.toString()))
                people.append(a.toString());
        }
        QHash<QString, QJsonObject> profiles;
        // Profiles are fetched in the batches chunkIds returns, one request per batch.
        for (const QStringList& chunk : chunkIds(people)) {
            const QJsonValue got = co_await client->from(QStringLiteral("profiles"))
                                       .select(QStringLiteral("id, display_name, avatar_url"))
                                       .in(QStringLiteral("id"), chunk);
            for (const QJsonValue& p : got.toArray())
                profiles.insert(p.toObject().value(QLatin1String("id")).toString(), p.toObject());
        }
        QList<TaskChecklistItem> out;
        for (const QJsonValue& r : rows.toArray()) {
            QJsonObject row = r.toObject();
            const QJsonValue a = row.value(QLatin1String("assignee_id"));
            // Each row gets an "assignee" object before fromJson. It is null when the item is
            // unassigned or its profile did not come back.
            row.insert(QStringLiteral("assignee"),
                a.isString() && profiles.contains(a.toString()) ? QJsonValue(profiles.value(a.toString()))
                                                                : QJsonValue(QJsonValue::Null));
            out.append(TaskChecklistItem::fromJson(row));
        }
        co_return out;
    },
    state::ProviderOptions {.name = "taskChecklistProvider"}};

namespace {

// One detail-channel event for one of the task's lists: a delete reloads the list when it holds
// that id (the event carries only the old row's id); an insert or update when the row is this
// task's. The channel has no server filter, so other tasks' rows arrive too and are dropped.
template <typename T>
void applyDetailChange(state::ProviderContainer& container,
    const state::FutureProviderFamily<QList<T>, QString>& family, const QString& taskId,
    const supabase::PostgresChangePayload& p)
{
    if (p.eventType == QLatin1String("DELETE")) {
        const QJsonValue id = p.oldRecord.value(QLatin1String("id"));
        if (!id.isString())
            return;
        const auto current = container.read(family(taskId));
        // A list that is not loaded, or is in error, is left alone.
        if (!current.hasValue() || current.hasError())
            return;
        const QString removed = id.toString();
        const QList<T>& items = current.value();
        if (std::any_of(items.begin(), items.end(), [&](const T& item) { return item.id == removed; }))
            container.invalidate(family(taskId));
    } else if (p.newRecord.value(QLatin1String("task_id")).toString() == taskId) {
        // Inserts and updates reload the list when the new row names this task.
        container.invalidate(family(taskId));
    }
}

} // namespace

const state::ProviderFamily<bool, QString> taskDetailRealtimeProvider {
    [](Ref& ref, const QString& taskId) -> bool {
        // Without a client no channel opens, and false tells the watcher that nothing is
        // subscribed.
        supabase::SupabaseClient* client = ref.read(backendClientProvider);
        if (!client)
            return false;
        const auto channel = client->channel(QStringLiteral("task_detail:") + taskId);
        // Events that arrive after the container is gone are dropped through this QPointer.
        QPointer<state::ProviderContainer> container(&ref.container());
        // Registers one handler per event type for a table, three in all. The inner handler copies
        // container, taskId and apply, so it outlives this build.
        const auto on = [&](const QString& table, auto apply) {
            for (const char* event : {"INSERT", "UPDATE", "DELETE"})
                channel->onPostgresChanges({.event = QLatin1String(event), .table = table},
                    [container, taskId, apply](const supabase::PostgresChangePayload& p) {
                        if (container)
                            apply(*container, taskId, p);
                    });
        };
        on(QStringLiteral("task_checklist"), [](state::ProviderContainer& c, const QString& id, const auto& p) {
            applyDetailChange(c, taskChecklistProvider, id, p);
        });
        on(QStringLiteral("task_attachments"), [](state::ProviderContainer& c, const QString& id, const auto& p) {
            applyDetailChange(c, taskAttachmentsProvider, id, p);
        });
        on(QStringLiteral("task_activity_log"), [](state::ProviderContainer& c, const QString& id, const auto& p) {
            applyDetailChange(c, taskActivityProvider, id, p);
        });
        // A member's commitment or report shows on everyone's deadline area; acknowledgements
        // carry no id of their own, so the task id of either side decides.
        on(QStringLiteral("task_deadline_acks"), [](state::ProviderContainer& c, const QString& id, const auto& p) {
            if (p.newRecord.value(QLatin1String("task_id")).toString() == id
                || p.oldRecord.value(QLatin1String("task_id")).toString() == id)
                c.invalidate(taskDeadlineAcksProvider(id));
        });
        // A change written after the detail's first reads but before the join raises no event:
        // read them again once joined (and after every rejoin, which may have missed events too).
        channel->subscribe([container, taskId](supabase::SubscribeStatus status, const QString&) {
            // Statuses other than Subscribed are ignored, as are events that arrive after the
            // container is gone.
            if (status != supabase::SubscribeStatus::Subscribed || !container)
                return;
            container->invalidate(taskChecklistProvider(taskId));
            container->invalidate(taskAttachmentsProvider(taskId));
            container->invalidate(taskActivityProvider(taskId));
            container->invalidate(taskDeadlineAcksProvider(taskId));
        });
        // With autoDispose the channel is removed once nothing watches this task's realtime
        // provider any more.
        ref.onDispose([client, channel] { client->removeChannel(channel); });
        return true;
    },
    state::ProviderOptions {.autoDispose = true, .name = "taskDetailRealtimeProvider"}};

const state::Provider<std::shared_ptr<TaskActions>> taskActionsProvider {
    [](Ref& ref) { return std::make_shared<TaskActions>(&ref.container()); },
    state::ProviderOptions {.name = "taskActionsProvider"}};

std::optional<QString> attachmentStoragePath(const QString& url, const QUrl& backend, const QString& mimeType)
{
    // Returns the object path inside the chat-files bucket for a public URL on this backend, or
    // nothing. A URL ending in the marker followed by a/b%20c.png?x=1 gives "a/b c.png". Link
    // attachments, other origins, other buckets, empty paths and any ".." segment give nothing, so
    // the caller only removes files that sit in that bucket.
    static const QString marker = QStringLiteral("/storage/v1/object/public/chat-files/");
    if (url.isEmpty() || mimeType == QLatin1String("text/uri-list"))
        return std::nullopt;
    const QUrl u(url);
    // A missing port counts as the scheme's default, so an explicit 443 matches an https backend
    // given without a port.
    if (!u.isValid() || u.scheme() != backend.scheme() || u.host() != backend.host()
        || u.port(u.scheme() == QLatin1String("https") ? 443 : 80)
            != backend.port(backend.scheme() == QLatin1String("https") ? 443 : 80))
        return std::nullopt;
    const qsizetype at = url.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    QString path = url.mid(at + marker.size());
    // The query and fragment are cut before decoding, so an encoded "?" stays part of the file
    // name.
    const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        path.truncate(cut);
    path = QUrl::fromPercentEncoding(path.toUtf8());
    // Checked after decoding, so an encoded ".." is caught too.
    if (path.isEmpty() || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return std::nullopt;
    return path;
}

TaskActions::TaskActions(state::ProviderContainer* container)
    : container_(container)
{
}

state::ProviderContainer& TaskActions::container() const
{
    // Once the container is gone, every call that reaches the backend through client() throws
    // here.
    if (!container_)
        throw std::runtime_error("task window closed");
    return *container_;
}

supabase::SupabaseClient& TaskActions::client() const
{
    return backendClient(&container());
}

std::optional<QString> TaskActions::userId() const
{
    // userId returns nothing instead of throwing, so the steps that use it simply skip.
    if (!container_)
        return std::nullopt;
    return container().read(currentUserIdProvider);
}

QCoro::Task<> TaskActions::refreshList()
{
    // Quietly does nothing once the container is gone, and waits on the refresh only when the
    // list's notifier exists.
    if (!container_)
        co_return;
    TasksNotifier* n = container().notifier(tasksProvider);
    if (n)
        co_await n->refresh();
}

QCoro::Task<> TaskActions::log(QString taskId, QString action, QString detail, std::optional<QJsonObject> metadata)
{
    const auto user = userId();
    if (!user)
        co_return;
    // The log row names the signed-in user, not whoever the change was about.
    QJsonObject row {{"task_id", taskId}, {"user_id", *user}, {"action", action}, {"detail", detail}};
    if (metadata)
        row.insert(QStringLiteral("metadata"), *metadata);
    try {
        const QJsonValue ignored = co_await client().from(QStringLiteral("task_activity_log")).insert(row);
        Q_UNUSED(ignored);
    } catch (const std::exception&) {
        // a missing log row never fails the change it records
    }
}

QCoro::Task<> TaskActions::logStatusChange(QString taskId, std::optional<QString> from, QString to, bool cascaded)
{
    // Nothing is logged when the status did not change or nobody is signed in. The detail is the
    // old label, an arrow and the new one, or just the new label when the old one is unknown.
    if (from == std::optional<QString>(to) || !userId())
        co_return;
    const QString detail = from ? statusLabel(*from) + QStringLiteral(" → ") + statusLabel(to) : statusLabel(to);
    QJsonObject md {{"from", nullable(from)}, {"to", to}};
    if (cascaded)
        md.insert(QStringLiteral("cascaded"), true);
    co_await log(taskId, QStringLiteral("status_change"), detail, md);
}

QCoro::Task<> TaskActions::changeStatus(QString taskId, QString status)
{
    // The old status comes from the cached list, read before the write. A task that is not in the
    // list is logged with a null "from".
    const TaskList::Entry task = container().read(taskByIdProvider(taskId));
    const std::optional<QString> old = task ? std::optional<QString>(closedText(task->status)) : std::nullopt;
    QJsonObject values {{"status", status}, {"updated_at", nowUtc()}};
    // completed_at is set only on moving to done. Moving away from done leaves it as it was here.
    if (status == QLatin1String("done"))
        values.insert(QStringLiteral("completed_at"), nowUtc());
    const QJsonValue ignored
        = co_await client().from(QStringLiteral("tasks")).update(values).eq(QStringLiteral("id"), taskId);
    Q_UNUSED(ignored);
    // The log follows the update, and the refresh comes last, so the list shows the new status.
    co_await logStatusChange(taskId, old, status, false);
    co_await refreshList();
}

QCoro::Task<> TaskActions::deleteTask(QString taskId)
{
    const QJsonValue ignored
        = co_await client().from(QStringLiteral("tasks")).delete_().eq(QStringLiteral("id"), taskId);
    Q_UNUSED(ignored);
    co_await refreshList();
}

QCoro::Task<> TaskActions::addComment(
    QString taskId, QString userId, QString content, std::optional<QString> attachment, std::optional<QString> parentId)
{
    QJsonObject row {{"task_id", taskId}, {"user_id", userId}, {"content", content}};
    // An empty attachment string is treated the same as none.
    if (attachment && !attachment->isEmpty())
        row.insert(QStringLiteral("image_url"), *attachment);
    if (parentId)
        row.insert(QStringLiteral("parent_id"), *parentId);
    const QJsonValue ignored = co_await client().from(QStringLiteral("task_comments")).insert(row);
    Q_UNUSED(ignored);
}

QCoro::Task<> TaskActions::addAttachment(
    QString taskId, QString userId, QString fileName, qint64 size, QString mimeType, QString url)
{
    const QJsonObject row {{"task_id", taskId}, {"user_id", userId}, {"file_name", fileName}, {"file_size", size},
        {"mime_type", mimeType}, {"url", url}};
    const QJsonValue ignored = co_await client().from(QStringLiteral("task_attachments")).insert(row);
    Q_UNUSED(ignored);
    // Only the attachments list is reloaded. The task list and the activity are left as they are.
    invalidate(taskAttachmentsProvider(taskId));
}

QCoro::Task<> TaskActions::deleteAttachment(QString taskId, QString attachmentId)
{
    supabase::SupabaseClient* c = &client();
    // The url and type are read before the delete, because the row is gone afterwards.
    const QJsonValue found = co_await c->from(QStringLiteral("task_attachments"))
                                 .select(QStringLiteral("url, mime_type"))
                                 .eq(QStringLiteral("id"), attachmentId)
                                 .maybeSingle();
    const QJsonValue ignored
        = co_await c->from(QStringLiteral("task_attachments")).delete_().eq(QStringLiteral("id"), attachmentId);
    Q_UNUSED(ignored);
    invalidate(taskAttachmentsProvider(taskId));
    // When no row was found, the url is empty, attachmentStoragePath returns nothing, and no
    // storage removal follows.
    const QJsonObject row = found.toObject();
    const auto path = attachmentStoragePath(
        row.value(QLatin1String("url")).toString(), c->options().url, row.value(QLatin1String("mime_type")).toString());
    if (!path)
        co_return;
    try {
        QStringList paths {*path};
        const QJsonArray removed = co_await c->storage().from(QStringLiteral("chat-files")).remove(paths);
        Q_UNUSED(removed);
    } catch (const std::exception&) {
        // the row is gone; a stray object costs only space
    }
}

QCoro::Task<> TaskActions::updateOwners(QString taskId, QStringList ownerIds, std::optional<QString> summary)
{
    // An empty owner list changes nothing, because assigned_by takes the first id.
    if (ownerIds.isEmpty())
        co_return;
    // The first owner is mirrored into the single assigned_by column next to the full array.
    const QJsonObject values {{"assigned_by", ownerIds.first()},
        {"assigned_by_ids", QJsonArray::fromStringList(ownerIds)}, {"updated_at", nowUtc()}};
    const QJsonValue ignored
        = co_await client().from(QStringLiteral("tasks")).update(values).eq(QStringLiteral("id"), taskId);
    Q_UNUSED(ignored);
    if (summary)
        co_await log(taskId, QStringLiteral("owner_change"), *summary, std::nullopt);
    co_await refreshList();
}

QCoro::Task<> TaskActions::updateAssignees(QString taskId, QStringList assigneeIds, std::optional<QString> summary)
{
    // With no assignees both columns become null rather than an empty array or an empty string.
    const QJsonObject values {
        {"assigned_to", assigneeIds.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(assigneeIds.first())},
        {"assigned_to_ids",
            assigneeIds.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QJsonArray::fromStringList(assigneeIds))},
        {"updated_at", nowUtc()}};
    const QJsonValue ignored
        = co_await client().from(QStringLiteral("tasks")).update(values).eq(QStringLiteral("id"), taskId);
    Q_UNUSED(ignored);
    if (summary)
        co_await log(taskId, QStringLiteral("assignee_change"), *summary, std::nullopt);
    co_await refreshList();
}

QCoro::Task<> TaskActions::updateDueDate(QString taskId, std::optional<QDateTime> due, QString summary)
{
    const QJsonObject values {
        {"due_date", due ? QJsonValue(toIsoUtc(*due)) : QJsonValue(QJsonValue::Null)}, {"updated_at", nowUtc()}};
    const QJsonValue ignored
        = co_await client().from(QStringLiteral("tasks")).update(values).eq(QStringLiteral("id"), taskId);
    Q_UNUSED(ignored);
    // Every due-date change is logged with the summary the caller gives, including clearing the
    // date.
    co_await log(taskId, QStringLiteral("task_edited"), summary, std::nullopt);
    co_await refreshList();
}

QCoro::Task<> TaskActions::ensureTaskAssignee(QString taskId, QString userId)
{
    supabase::SupabaseClient* c = &client();
    // Written on condition of the array read, so a concurrent change is re-read, never lost.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QJsonValue got = co_await c->from(QStringLiteral("tasks"))
                                   .select(QStringLiteral("assigned_to, assigned_to_ids"))
                                   .eq(QStringLiteral("id"), taskId)
                                   .single();
        const QJsonObject row = got.toObject();
        const QJsonValue storedIds = row.value(QLatin1String("assigned_to_ids"));
        QStringList ids;
        for (const QJsonValue& v : storedIds.toArray())
            if (v.isString())
                ids.append(v.toString());
        const QJsonValue single = row.value(QLatin1String("assigned_to"));
        QStringList list = ids;
        // The single assigned_to column is used only when the array is empty or missing.
        if (list.isEmpty() && single.isString())
            list.append(single.toString());
        if (list.contains(userId))
            co_return;
        list.append(userId);
        // assigned_to keeps an existing value, and takes the new user only when it was not a
        // string.
        const QJsonObject values {{"assigned_to", single.isString() ? single : QJsonValue(userId)},
            {"assigned_to_ids", QJsonArray::fromStringList(list)}, {"updated_at", nowUtc()}};
        auto query = c->from(QStringLiteral("tasks")).update(values).eq(QStringLiteral("id"), taskId);
        // The write applies only while the column still holds what was read. If [a,b] was read,
        // [a,b,c] is written only where the column is still {a,b}; a missing array must still be
        // null.
        if (storedIds.isArray())
            query.eq(QStringLiteral("assigned_to_ids"), arrayLiteral(ids));
        else
            query.filter(QStringLiteral("assigned_to_ids"), QStringLiteral("is"), QStringLiteral("null"));
        // Asking for the ids of the changed rows makes an empty reply mean another write came
        // first, so the loop reads again.
        query.select(QStringLiteral("id"));
        const QJsonValue changed = co_await query;
        if (!changed.toArray().isEmpty())
            co_return;
    }
}

QCoro::Task<> TaskActions::syncParentStatus(QString taskId, bool cascaded, bool subtaskCompleted)
{
    supabase::SupabaseClient* c = &client();
    const QJsonValue rows = co_await c->from(QStringLiteral("task_checklist"))
                                .select(QStringLiteral("status"))
                                .eq(QStringLiteral("task_id"), taskId);
    const QJsonArray subs = rows.toArray();
    // A task with no checklist items keeps its own status.
    if (subs.isEmpty())
        co_return;
    bool allDone = true;
    for (const QJsonValue& s : subs) {
        const QString st = s.toObject().value(QLatin1String("status")).toString();
        // An item with no status counts as in progress.
        if (normalizeTaskStatus(st.isEmpty() ? QStringLiteral("in_progress") : st) != TaskStatus::Done)
            allDone = false;
    }
    const TaskList::Entry task = container().read(taskByIdProvider(taskId));
    const std::optional<QString> parent = task ? std::optional<QString>(closedText(task->status)) : std::nullopt;
    // Any unfinished item moves the parent back to in_progress and clears completed_at, unless it
    // already is in progress.
    if (!allDone && parent != std::optional<QString>(QStringLiteral("in_progress"))) {
        const QJsonObject values {
            {"status", "in_progress"}, {"updated_at", nowUtc()}, {"completed_at", QJsonValue::Null}};
        const QJsonValue ignored
            = co_await c->from(QStringLiteral("tasks")).update(values).eq(QStringLiteral("id"), taskId);
        Q_UNUSED(ignored);
        co_await logStatusChange(taskId, parent, QStringLiteral("in_progress"), cascaded);
    } else if (allDone && subtaskCompleted && parent != std::optional<QString>(QStringLiteral("done"))) {
        // When every item is done because one was just completed, the parent is not marked done.
        // An await_confirm log entry is written instead.
        QJsonObject md;
        md.insert(QStringLiteral("await_confirm"), true);
        co_await log(taskId, QStringLiteral("await_confirm"),
            QStringLiteral("Tất cả việc con đã xong — chờ người tạo xác nhận hoàn thành"), md);
    }
}

void TaskActions::afterSubtaskWrite(const QString& taskId)
{
    // Item writes change both the checklist and the activity, so both are reloaded.
    invalidate(taskChecklistProvider(taskId));
    invalidate(taskActivityProvider(taskId));
}

QCoro::Task<> TaskActions::addChecklistItem(QString taskId, QString title, std::optional<QString> description,
    std::optional<QString> assigneeId, std::optional<QDateTime> due)
{
    QJsonObject row {
        {"task_id", taskId}, {"title", title}, {"status", "in_progress"}, {"created_by", nullable(userId())}};
    if (description && !description->trimmed().isEmpty())
        row.insert(QStringLiteral("description"), description->trimmed());
    if (assigneeId)
        row.insert(QStringLiteral("assignee_id"), *assigneeId);
    if (due)
        row.insert(QStringLiteral("due_date"), toIsoUtc(*due));
    const QJsonValue ignored = co_await client().from(QStringLiteral("task_checklist")).insert(row);
    Q_UNUSED(ignored);
    // An item's assignee is also added to the task's own assignees.
    if (assigneeId)
        co_await ensureTaskAssignee(taskId, *assigneeId);
    co_await log(taskId, QStringLiteral("subtask_added"), title, std::nullopt);
    // A new unfinished item reopens a finished parent. No await_confirm entry is written, since
    // nothing was completed.
    co_await syncParentStatus(taskId, false, false);
    afterSubtaskWrite(taskId);
    co_await refreshList();
}

QCoro::Task<> TaskActions::updateChecklistItem(QString taskId, QString subtaskId, QString title,
    std::optional<QString> description, std::optional<QString> assigneeId, std::optional<QDateTime> due)
{
    const QJsonObject values {{"title", title},
        {"description",
            description && !description->trimmed().isEmpty() ? QJsonValue(description->trimmed())
                                                             : QJsonValue(QJsonValue::Null)},
        {"assignee_id", nullable(assigneeId)},
        {"due_date", due ? QJsonValue(toIsoUtc(*due)) : QJsonValue(QJsonValue::Null)}};
    const QJsonValue ignored
        = co_await client().from(QStringLiteral("task_checklist")).update(values).eq(QStringLiteral("id"), subtaskId);
    Q_UNUSED(ignored);
    if (assigneeId)
        co_await ensureTaskAssignee(taskId, *assigneeId);
    co_await log(taskId, QStringLiteral("subtask_updated"), title, std::nullopt);
    afterSubtaskWrite(taskId);
    co_await refreshList();
}

QCoro::Task<> TaskActions::deleteChecklistItem(QString taskId, QString subtaskId, QString title)
{
    const QJsonValue ignored
        = co_await client().from(QStringLiteral("task_checklist")).delete_().eq(QStringLiteral("id"), subtaskId);
    Q_UNUSED(ignored);
    // An empty or blank title skips the log entry but not the rest.
    if (!title.trimmed().isEmpty())
        co_await log(taskId, QStringLiteral("subtask_deleted"), title.trimmed(), std::nullopt);
    co_await syncParentStatus(taskId, false, false);
    afterSubtaskWrite(taskId);
    co_await refreshList();
}

QCoro::Task<> TaskActions::changeChecklistStatus(QString taskId, QString subtaskId, QString status)
{
    // While a status change for this item is running, another one is dropped. inFlight_ holds the
    // ids being changed.
    if (inFlight_.contains(subtaskId))
        co_return;
    inFlight_.insert(subtaskId);
    // The mark goes whatever happens below.
    struct Clear {
        QSet<QString>& set;
        QString id;
        ~Clear() { set.remove(id); }
    } clear {inFlight_, subtaskId};
    supabase::SupabaseClient* c = &client();
    // The old row is read before the update so the log can show the change from the old status to
    // the new one.
    const QJsonValue found = co_await c->from(QStringLiteral("task_checklist"))
                                 .select(QStringLiteral("title, status, assignee_id"))
                                 .eq(QStringLiteral("id"), subtaskId)
                                 .maybeSingle();
    // The done flag follows the status, true only for "done".
    const QJsonObject values {{"status", status}, {"done", status == QLatin1String("done")}};
    const QJsonValue ignored
        = co_await c->from(QStringLiteral("task_checklist")).update(values).eq(QStringLiteral("id"), subtaskId);
    Q_UNUSED(ignored);
    if (found.isObject()) {
        const QJsonObject row = found.toObject();
        const QString stored = row.value(QLatin1String("status")).toString();
        const QString old = stored.isEmpty() ? QStringLiteral("in_progress") : stored;
        const QString title = row.value(QLatin1String("title")).toString().trimmed();
        // A title "Draft" gives "Draft: " followed by the two labels. With no title only the
        // labels remain.
        if (old != status) {
            QString detail = statusLabel(old) + QStringLiteral(" → ") + statusLabel(status);
            if (!title.isEmpty())
                detail = title + QStringLiteral(": ") + detail;
            QJsonObject md {{"title", title}, {"from", old}, {"to", status}};
            if (row.value(QLatin1String("assignee_id")).isString())
                md.insert(QStringLiteral("assignee_id"), row.value(QLatin1String("assignee_id")));
            co_await log(taskId, QStringLiteral("subtask_status_change"), detail, md);
        }
    }
    // cascaded marks any parent status log as caused by an item. subtaskCompleted is set only when
    // the new status normalises to Done.
    co_await syncParentStatus(taskId, true, normalizeTaskStatus(status) == TaskStatus::Done);
    afterSubtaskWrite(taskId);
    co_await refreshList();
}

QCoro::Task<> TaskActions::claimChecklistItem(QString taskId, QString subtaskId, QString title)
{
    const auto me = userId();
    if (!me)
        co_return;
    const QJsonObject values {{"assignee_id", *me}};
    // The update matches only while assignee_id is null, so when two people claim at once only one
    // row update lands. The returned ids tell whether this one did.
    const QJsonValue changed = co_await client()
                                   .from(QStringLiteral("task_checklist"))
                                   .update(values)
                                   .eq(QStringLiteral("id"), subtaskId)
                                   .filter(QStringLiteral("assignee_id"), QStringLiteral("is"), QStringLiteral("null"))
                                   .select(QStringLiteral("id"));
    // The claim was lost. The checklist is reloaded to show who took it, and nothing else happens.
    if (changed.toArray().isEmpty()) {
        invalidate(taskChecklistProvider(taskId));
        co_return;
    }
    co_await ensureTaskAssignee(taskId, *me);
    co_await log(taskId, QStringLiteral("subtask_claimed"), title, std::nullopt);
    co_await notifySubtaskClaimed(taskId, *me, title);
    afterSubtaskWrite(taskId);
    co_await refreshList();
}

QCoro::Task<> TaskActions::notifySubtaskClaimed(QString taskId, QString claimer, QString subtaskTitle)
{
    supabase::SupabaseClient* c = &client();
    try {
        const QJsonValue found = co_await c->from(QStringLiteral("tasks"))
                                     .select(QStringLiteral("title, created_by, assigned_by, assigned_by_ids"))
                                     .eq(QStringLiteral("id"), taskId)
                                     .maybeSingle();
        if (!found.isObject())
            co_return;
        const QJsonObject t = found.toObject();
        const QJsonValue rawTitle = t.value(QLatin1String("title"));
        // A missing title falls back to a generic word for "task".
        const QString taskTitle = rawTitle.isString() ? rawTitle.toString().trimmed() : QStringLiteral("Nhiệm vụ");
        QStringList to;
        const auto add = [&](const QJsonValue& v) {
            if (v.isString() && !v.toString().isEmpty() && !to.contains(v.toString()))
                to.append(v.toString());
        };
        add(t.value(QLatin1String("created_by")));
        add(t.value(QLatin1String("assigned_by")));
        for (const QJsonValue& v : t.value(QLatin1String("assigned_by_ids")).toArray())
            add(v);
        // The creator and owners are deduplicated, and the claimer is removed so they don't
        // message themselves.
        to.removeAll(claimer);
        const QString content = QStringLiteral("🙋 Đã nhận làm việc con: \"") + subtaskTitle
            + QStringLiteral("\" (nhiệm vụ \"") + taskTitle + QStringLiteral("\")");
        // The metadata is built with orderedObject and parsed back into the object the insert
        // takes.
        const QByteArray md = json::orderedObject({{QLatin1StringView("kind"), QStringLiteral("subtask_claimed")},
            {QLatin1StringView("v"), 1}, {QLatin1StringView("task_id"), taskId},
            {QLatin1StringView("task_title"), taskTitle}, {QLatin1StringView("subtask_title"), subtaskTitle}});
        const QJsonObject metadata = QJsonDocument::fromJson(md).object();
        for (const QString& person : to) {
            try {
                QJsonObject args;
                args.insert(QStringLiteral("target_user_id"), person);
                // The server function returns the group id of the direct chat with this person,
                // and the message is sent there as the claimer.
                const QJsonValue group = co_await c->rpc(QStringLiteral("create_dm_group"), args);
                QJsonObject row;
                row.insert(QStringLiteral("group_id"), group.toString());
                row.insert(QStringLiteral("sender_id"), claimer);
                row.insert(QStringLiteral("content"), content);
                row.insert(QStringLiteral("content_type"), QStringLiteral("text"));
                row.insert(QStringLiteral("metadata"), metadata);
                const QJsonValue ignored = co_await c->from(QStringLiteral("messages")).insert(row);
                Q_UNUSED(ignored);
            } catch (const std::exception&) {
                // one person's message failing leaves the others
            }
        }
    } catch (const std::exception&) {
    }
}

QCoro::Task<QString> TaskActions::deadlineRpc(QString taskId, QString name, QJsonObject params, QSet<QString> refreshOn)
{
    QString code;
    try {
        const QJsonValue reply = co_await client().rpc(name, params);
        // A call that throws becomes the code "error", so callers get a code in every case.
        code = rpcCode(reply);
    } catch (const std::exception&) {
        code = QStringLiteral("error");
    }
    // The list and activity refresh only on the codes listed. Refresh failures are swallowed, so
    // the code is still returned.
    if (refreshOn.contains(code)) {
        try {
            co_await refreshList();
            invalidate(taskActivityProvider(taskId));
        } catch (const std::exception&) {
        }
    }
    co_return code;
}

QCoro::Task<QString> TaskActions::requestExtension(
    QString taskId, QDateTime newDue, QString reason, std::optional<QString> messageId)
{
    QJsonObject p;
    p.insert(QStringLiteral("p_task_id"), taskId);
    p.insert(QStringLiteral("p_new_due"), toIsoUtc(newDue));
    p.insert(QStringLiteral("p_reason"), reason);
    p.insert(QStringLiteral("p_message_id"), nullable(messageId));
    QSet<QString> refreshOn;
    // already_pending also refreshes, since a request exists on the server either way.
    refreshOn << QStringLiteral("ok") << QStringLiteral("already_pending");
    const QString code = co_await deadlineRpc(taskId, QStringLiteral("request_task_extension"), p, refreshOn);
    co_return code;
}

QCoro::Task<QString> TaskActions::confirmDeadline(QString taskId, std::optional<QString> messageId, bool reportDone)
{
    QJsonObject p;
    p.insert(QStringLiteral("p_task_id"), taskId);
    p.insert(QStringLiteral("p_message_id"), nullable(messageId));
    p.insert(QStringLiteral("p_report_done"), reportDone);
    QSet<QString> refreshOn;
    refreshOn << QStringLiteral("ok");
    const QString code = co_await deadlineRpc(taskId, QStringLiteral("confirm_task_deadline"), p, refreshOn);
    co_return code;
}

QCoro::Task<QString> TaskActions::decideExtension(QString taskId, bool approve, std::optional<QString> messageId)
{
    QJsonObject p;
    p.insert(QStringLiteral("p_task_id"), taskId);
    p.insert(QStringLiteral("p_approve"), approve);
    p.insert(QStringLiteral("p_message_id"), nullable(messageId));
    QSet<QString> refreshOn;
    refreshOn << QStringLiteral("ok");
    const QString code = co_await deadlineRpc(taskId, QStringLiteral("decide_task_extension"), p, refreshOn);
    co_return code;
}

QCoro::Task<QString> TaskActions::cancelExtension(QString taskId)
{
    QJsonObject p;
    p.insert(QStringLiteral("p_task_id"), taskId);
    QSet<QString> refreshOn;
    refreshOn << QStringLiteral("ok");
    const QString code = co_await deadlineRpc(taskId, QStringLiteral("cancel_task_extension"), p, refreshOn);
    co_return code;
}

QCoro::Task<QString> TaskActions::remindMember(QString taskId, QString memberId)
{
    QJsonObject p;
    p.insert(QStringLiteral("p_task_id"), taskId);
    p.insert(QStringLiteral("p_member_id"), memberId);
    // An empty set, so reminding a member never refreshes anything.
    const QSet<QString> never;
    const QString code = co_await deadlineRpc(taskId, QStringLiteral("remind_task_member"), p, never);
    co_return code;
}

} // namespace tl
