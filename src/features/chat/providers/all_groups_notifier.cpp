#include "src/features/chat/providers/all_groups_notifier.h"

#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/utils/retry_backoff.h"
#include "src/features/chat/providers/group_entry_rules.h"
#include "src/features/chat/providers/read_state.h"

#include <QFuture>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPromise>

#include <QCoro/QCoroFuture>

namespace tl {

Q_LOGGING_CATEGORY(lcGroups, "chat")

using group_rules::readText;
using group_rules::readTime;

// One reload loop and whoever waits for it.
struct RefreshRun {
    QPromise<void> promise;
    QFuture<void> future;
    bool again = false;
};

namespace {

QCoro::Task<QJsonValue> previewRows(supabase::SupabaseClient* client)
{
    // A failed preview read still gives the list, without previews.
    try {
        co_return co_await client->rpc(QStringLiteral("get_groups_preview"));
    } catch (...) {
        co_return QJsonValue();
    }
}

QCoro::Task<QList<GroupWithPreview>> fetchGroups(
    supabase::SupabaseClient* client, QString userId, std::function<bool(const QString&)> isViewing)
{
    if (!client)
        throw std::logic_error("no backend client");
    auto previews = previewRows(client);
    const QJsonValue memberRows = co_await client->from(QStringLiteral("group_members"))
                                      .select(QStringLiteral("group_id, muted, muted_until, pinned, pinned_at, tag_id"))
                                      .eq(QStringLiteral("user_id"), userId);
    QHash<QString, QJsonObject> members;
    QStringList ids;
    for (const auto& v : memberRows.toArray()) {
        const auto row = v.toObject();
        const auto id = readText(row, QStringLiteral("group_id"));
        if (!id)
            continue;
        members.insert(*id, row);
        ids.append(*id);
    }
    if (ids.isEmpty())
        co_return QList<GroupWithPreview>();
    const supabase::OrderOptions newestFirst {.ascending = false};
    const QJsonValue groupRows = co_await client->from(QStringLiteral("groups"))
                                     .select(QStringLiteral("*"))
                                     .in(QStringLiteral("id"), ids)
                                     .order(QStringLiteral("created_at"), newestFirst);
    const QJsonValue previewValue = co_await previews;
    QHash<QString, QJsonObject> previewByGroup;
    for (const auto& v : previewValue.toArray()) {
        const auto row = v.toObject();
        if (const auto id = readText(row, QStringLiteral("group_id")))
            previewByGroup.insert(*id, row);
    }
    QStringList dmIds;
    for (const auto& v : groupRows.toArray()) {
        const auto row = v.toObject();
        if (row.value(QStringLiteral("type")).toString() == closedText(GroupType::Dm))
            dmIds.append(row.value(QStringLiteral("id")).toString());
    }
    QHash<QString, QJsonObject> peers;
    if (!dmIds.isEmpty()) {
        const QJsonValue peerRows
            = co_await client->from(QStringLiteral("group_members"))
                  .select(QStringLiteral("group_id, user_id, last_read_at, profiles(display_name, avatar_url)"))
                  .in(QStringLiteral("group_id"), dmIds)
                  .neq(QStringLiteral("user_id"), userId);
        for (const auto& v : peerRows.toArray()) {
            const auto row = v.toObject();
            if (const auto id = readText(row, QStringLiteral("group_id")))
                peers.insert(*id, row);
        }
    }
    QList<GroupWithPreview> entries;
    for (const auto& v : groupRows.toArray()) {
        const auto row = v.toObject();
        const QString id = row.value(QStringLiteral("id")).toString();
        try {
            entries.append(group_rules::entryFromRows(
                row, previewByGroup.value(id), members.value(id), peers.value(id), isViewing(id)));
        } catch (const std::exception& e) {
            qCDebug(lcGroups) << "AllGroupsNotifier: bỏ qua nhóm" << id << e.what();
        }
    }
    co_return entries;
}

QCoro::Task<bool> checkMember(supabase::SupabaseClient* client, QString groupId, QString userId)
{
    if (!client)
        throw std::logic_error("no backend client");
    const QJsonValue rows = co_await client->from(QStringLiteral("group_members"))
                                .select(QStringLiteral("group_id"))
                                .eq(QStringLiteral("group_id"), groupId)
                                .eq(QStringLiteral("user_id"), userId)
                                .limit(1);
    co_return !rows.toArray().isEmpty();
}

QCoro::Task<> updateOwnRow(supabase::SupabaseClient* client, QString groupId, QString userId, QJsonObject values)
{
    if (!client)
        throw std::logic_error("no backend client");
    co_await client->from(QStringLiteral("group_members"))
        .update(values)
        .eq(QStringLiteral("group_id"), groupId)
        .eq(QStringLiteral("user_id"), userId);
}

QCoro::Task<> callMarkRead(supabase::SupabaseClient* client, QString groupId)
{
    if (!client)
        throw std::logic_error("no backend client");
    // Named, not a temporary of the awaited call: GCC 12 destroys such a closure twice.
    const auto attempt = [client, groupId]() -> QCoro::Task<QJsonValue> {
        return client->rpc(QStringLiteral("mark_group_read"), QJsonObject {{QStringLiteral("p_group_id"), groupId}})
            .execute();
    };
    co_await retryBackoff(attempt);
}

} // namespace

const state::Provider<GroupListBackend> groupListBackendProvider {
    [](state::Ref& ref) {
        supabase::SupabaseClient* client = ref.watch(backendClientProvider);
        GroupListBackend b;
        b.fetch = [client](QString userId, std::function<bool(const QString&)> isViewing) {
            return fetchGroups(client, std::move(userId), std::move(isViewing));
        };
        b.isMember = [client](QString groupId, QString userId) {
            return checkMember(client, std::move(groupId), std::move(userId));
        };
        b.updateMemberRow = [client](QString groupId, QString userId, QJsonObject values) {
            return updateOwnRow(client, std::move(groupId), std::move(userId), std::move(values));
        };
        b.markGroupRead = [client](QString groupId) { return callMarkRead(client, std::move(groupId)); };
        b.realtime = client ? &client->realtime() : nullptr;
        return b;
    },
    state::ProviderOptions {.name = "groupListBackendProvider"}};

AllGroupsNotifier::~AllGroupsNotifier()
{
    dispose();
}

QCoro::Task<GroupList> AllGroupsNotifier::build()
{
    auto& r = ref();
    const auto uid = r.watch(currentUserIdProvider);
    env_ = r.read(chatDataEnvironmentProvider);
    backend_ = r.read(groupListBackendProvider);
    container_ = &r.container();
    QPointer<AllGroupsNotifier> self(this);
    r.onDispose([self] {
        if (self)
            self->dispose();
    });
    if (!uid)
        co_return GroupList();
    watchForeground();
    subscribe(*uid);
    co_return co_await fetch(*uid);
}

QCoro::Task<GroupList> AllGroupsNotifier::fetch(QString userId)
{
    QPointer<state::ProviderContainer> container = container_;
    auto viewing = [container](const QString& groupId) { return container && isViewingChat(*container, groupId); };
    auto fetcher = backend_.fetch;
    QList<GroupWithPreview> entries = co_await fetcher(userId, viewing);
    co_return GroupList::sorted(std::move(entries));
}

const GroupList* AllGroupsNotifier::list() const
{
    if (!mounted())
        return nullptr;
    return state().valueOrNull();
}

void AllGroupsNotifier::publish(GroupList list)
{
    setData(std::move(list));
}

std::optional<QString> AllGroupsNotifier::userId()
{
    if (!container_)
        return std::nullopt;
    return container_->read(currentUserIdProvider);
}

bool AllGroupsNotifier::isViewing(const QString& groupId)
{
    return container_ && isViewingChat(*container_, groupId);
}

void AllGroupsNotifier::dispose()
{
    reconcileTimer_.reset();
    rejoinTimer_.reset();
    trailingReadTimers_.clear();
    resumedWatch_.reset();
    if (previewGuard_)
        previewGuard_->dispose();
    previewGuard_.reset();
    if (readSyncGuard_)
        readSyncGuard_->dispose();
    readSyncGuard_.reset();
}

// ---- reloads ----

QCoro::Task<> AllGroupsNotifier::refresh()
{
    std::shared_ptr<RefreshRun> run = running_;
    if (run) {
        run->again = true;
    } else {
        run = std::make_shared<RefreshRun>();
        run->promise.start();
        run->future = run->promise.future();
        running_ = run;
        refreshLoop(run);
    }
    QFuture<void> done = run->future;
    co_await done;
}

QCoro::Task<> AllGroupsNotifier::refreshLoop(std::shared_ptr<RefreshRun> run)
{
    const auto alive = lifetime();
    reconcileTimer_.reset();
    firstReconcileRequest_.reset();
    do {
        run->again = false;
        const auto uid = userId();
        if (!uid)
            break;
        std::optional<GroupList> loaded;
        std::exception_ptr failure;
        try {
            loaded = co_await fetch(*uid);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            break;
        if (loaded)
            publish(std::move(*loaded));
        else if (!list()) // a list on screen stays as it is
            setState(state::AsyncValue<GroupList>::error(failure));
    } while (run->again);
    if (alive && running_ == run)
        running_.reset();
    run->promise.finish();
}

void AllGroupsNotifier::scheduleReconcile()
{
    const QDateTime now = env_.now();
    if (!firstReconcileRequest_)
        firstReconcileRequest_ = now;
    const qint64 elapsed = firstReconcileRequest_->msecsTo(now);
    reconcileTimer_.reset();
    if (elapsed < kReconcileMaxWait.count()) {
        const auto delay = std::min<qint64>(kReconcileDebounce.count(), kReconcileMaxWait.count() - elapsed);
        reconcileTimer_ = env_.startTimer(std::chrono::milliseconds(delay), false, [this] {
            firstReconcileRequest_.reset();
            refresh();
        });
        return;
    }
    firstReconcileRequest_.reset();
    refresh();
}

QCoro::Task<> AllGroupsNotifier::reconcileIfMember(QString groupId)
{
    if (notMine_.contains(groupId) || membershipChecks_.contains(groupId))
        co_return;
    const auto uid = userId();
    if (!uid)
        co_return;
    membershipChecks_.insert(groupId);
    const auto alive = lifetime();
    auto check = backend_.isMember;
    std::optional<bool> member;
    try {
        member = co_await check(groupId, *uid);
    } catch (...) {
    }
    if (!alive)
        co_return;
    membershipChecks_.remove(groupId);
    if (!member)
        co_return;
    if (*member)
        scheduleReconcile();
    else
        notMine_.insert(groupId);
}

void AllGroupsNotifier::onRejoined()
{
    const int pause = env_.random(kRejoinPauseBoundMs);
    rejoinTimer_ = env_.startTimer(std::chrono::milliseconds(pause), false, [this] { refresh(); });
}

void AllGroupsNotifier::watchForeground()
{
    resumed_ = env_.isResumed ? env_.isResumed() : true;
    if (!env_.watchResumed)
        return;
    resumedWatch_ = env_.watchResumed([this](bool resumed) {
        const QDateTime now = env_.now();
        if (!resumed && resumed_)
            leftForegroundAt_ = now;
        if (resumed && !resumed_ && leftForegroundAt_ && leftForegroundAt_->msecsTo(now) > kForegroundReloadAfterMs)
            refresh();
        resumed_ = resumed;
    });
}

// ---- channels ----

void AllGroupsNotifier::subscribe(const QString& userId)
{
    supabase::RealtimeClient* realtime = backend_.realtime;
    if (!realtime)
        return;
    QPointer<AllGroupsNotifier> self(this);
    previewGuard_ = std::make_unique<RealtimeGuard>(
        QStringLiteral("groups-preview"),
        [self, realtime](const QString& topic) {
            auto channel = realtime->channel(topic);
            channel->onPostgresChanges({.event = QStringLiteral("INSERT"), .table = QStringLiteral("messages")},
                [self](const supabase::PostgresChangePayload& p) {
                    if (self)
                        self->onMessageInsert(p);
                });
            channel->onPostgresChanges({.event = QStringLiteral("UPDATE"), .table = QStringLiteral("messages")},
                [self](const supabase::PostgresChangePayload& p) {
                    if (self)
                        self->onMessageUpdate(p);
                });
            channel->onPostgresChanges({.event = QStringLiteral("*"), .table = QStringLiteral("group_members")},
                [self](const supabase::PostgresChangePayload& p) {
                    if (self)
                        self->onMemberChange(p);
                });
            return channel;
        },
        [self] {
            if (self)
                self->onRejoined();
        },
        true, env_.guardEnvironment(realtime));
    previewGuard_->start();

    // One topic for all of the user's devices, joined as a private channel so that the backend
    // admits only this user.
    readSyncGuard_ = std::make_unique<RealtimeGuard>(
        QStringLiteral("read-sync:") + userId,
        [self, realtime](const QString& topic) {
            supabase::ChannelOptions options;
            options.isPrivate = true;
            options.broadcast.ack = true;
            auto channel = realtime->channel(topic, options);
            channel->onBroadcast(QStringLiteral("read_synced"), [self](const QJsonObject& message) {
                if (self)
                    self->onReadSynced(message);
            });
            return channel;
        },
        std::function<void()>(), false, env_.guardEnvironment(realtime));
    readSyncGuard_->start();
}

void AllGroupsNotifier::onMessageInsert(const supabase::PostgresChangePayload& change)
{
    if (applyIncomingMessage(change.newRecord))
        return;
    if (const auto groupId = readText(change.newRecord, QStringLiteral("group_id")))
        reconcileIfMember(*groupId);
}

void AllGroupsNotifier::onMessageUpdate(const supabase::PostgresChangePayload& change)
{
    applyMessageUpdate(change.newRecord);
}

// ---- patches ----

std::optional<QString> AllGroupsNotifier::senderNameFromCache(const std::optional<QString>& senderId, const QString& me)
{
    if (!senderId || *senderId == me || !container_ || !container_->exists(allProfilesProvider))
        return std::nullopt;
    // Only what is loaded already: a new message never starts a profile fetch.
    const auto profiles = container_->read(allProfilesProvider);
    if (const auto* list = profiles.valueOrNull()) {
        for (const auto& p : *list) {
            if (p.id == *senderId)
                return p.displayName;
        }
    }
    return std::nullopt;
}

bool AllGroupsNotifier::applyIncomingMessage(const QJsonObject& row)
{
    const GroupList* current = list();
    const auto groupId = readText(row, QStringLiteral("group_id"));
    if (!current || !groupId || current->indexOf(*groupId) < 0)
        return false;
    const QString me = userId().value_or(QString());
    const auto sender = readText(row, QStringLiteral("sender_id"));
    const bool viewing = isViewing(*groupId);
    if (viewing && sender && *sender != me)
        markRead(*groupId);
    current = list(); // markRead may have published the count drop
    if (!current)
        return false;
    const qsizetype index = current->indexOf(*groupId);
    auto entry = group_rules::withIncomingMessage(
        current->entries()[index], row, me, viewing, senderNameFromCache(sender, me));
    publish(current->withEntry(index, std::move(entry), true));
    return true;
}

void AllGroupsNotifier::applyMessageUpdate(const QJsonObject& row)
{
    const GroupList* current = list();
    const auto groupId = readText(row, QStringLiteral("group_id"));
    if (!current || !groupId)
        return;
    const qsizetype index = current->indexOf(*groupId);
    if (index < 0)
        return;
    auto outcome = group_rules::withMessageUpdate(current->entries()[index], row);
    if (outcome.entry)
        publish(current->withEntry(index, std::move(*outcome.entry), false));
    if (outcome.reconcile)
        scheduleReconcile();
}

void AllGroupsNotifier::clearTagLocally(const QString& tagId)
{
    const GroupList* current = list();
    if (!current)
        return;
    GroupList next = *current;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next.entries()[i].tagId == tagId)
            next = next.withEntry(i, next.entries()[i].copyWith({.tagId = std::optional<QString>()}), false);
    }
    if (!(next == *current))
        publish(std::move(next));
}

// ---- settings ----

void AllGroupsNotifier::patchEntry(const QString& groupId, const GroupWithPreview::Changes& changes, bool reposition)
{
    const GroupList* current = list();
    const auto i = current ? current->indexOf(groupId) : -1;
    if (i >= 0)
        publish(current->withEntry(i, current->entries()[i].copyWith(changes), reposition));
}

QCoro::Task<> AllGroupsNotifier::writeSetting(QString groupId, QJsonObject values)
{
    const auto uid = userId();
    if (!uid)
        co_return;
    const auto alive = lifetime();
    auto write = backend_.updateMemberRow;
    bool failed = false;
    try {
        co_await write(groupId, *uid, values);
    } catch (...) {
        failed = true;
    }
    // The reload puts the stored state back in place of the optimistic one.
    if (failed && alive)
        co_await refresh();
}

QCoro::Task<> AllGroupsNotifier::setMute(QString groupId, bool muted, std::optional<QDateTime> until)
{
    if (!userId())
        co_return;
    const std::optional<QDateTime> end = muted ? until : std::nullopt;
    patchEntry(groupId, {.muted = muted, .mutedUntil = end}, false);
    QJsonObject values {{QStringLiteral("muted"), muted},
        {QStringLiteral("muted_until"), end ? QJsonValue(toIsoUtc(*end)) : QJsonValue(QJsonValue::Null)}};
    co_await writeSetting(groupId, values);
}

QCoro::Task<> AllGroupsNotifier::setPinned(QString groupId, bool pinned)
{
    if (!userId())
        co_return;
    const std::optional<QDateTime> at = pinned ? std::optional(env_.now()) : std::nullopt;
    patchEntry(groupId, {.pinned = pinned, .pinnedAt = at}, true);
    QJsonObject values {{QStringLiteral("pinned"), pinned},
        {QStringLiteral("pinned_at"), at ? QJsonValue(toIsoUtc(*at)) : QJsonValue(QJsonValue::Null)}};
    co_await writeSetting(groupId, values);
}

QCoro::Task<> AllGroupsNotifier::setTag(QString groupId, std::optional<QString> tagId)
{
    if (!userId())
        co_return;
    patchEntry(groupId, {.tagId = tagId}, false);
    QJsonObject values {{QStringLiteral("tag_id"), tagId ? QJsonValue(*tagId) : QJsonValue(QJsonValue::Null)}};
    co_await writeSetting(groupId, values);
}

// ---- read state ----

void AllGroupsNotifier::setLocalUnread(const QString& groupId)
{
    const GroupList* current = list();
    if (!current)
        return;
    const auto i = current->indexOf(groupId);
    if (i < 0 || current->entries()[i].unreadCount == 0)
        return;
    publish(current->withEntry(i, current->entries()[i].copyWith({.unreadCount = 0}), false));
}

QCoro::Task<> AllGroupsNotifier::markRead(QString groupId)
{
    if (!userId())
        co_return;
    setLocalUnread(groupId);
    const QDateTime now = env_.now();
    const QDateTime last = lastReadCall_.value(groupId);
    if (last.isValid() && last.msecsTo(now) < kMarkReadIntervalMs) {
        if (!trailingReadTimers_.contains(groupId)) {
            const auto delay = std::chrono::milliseconds(kMarkReadIntervalMs - last.msecsTo(now));
            trailingReadTimers_.insert(groupId, env_.startTimer(delay, false, [this, groupId] {
                trailingReadTimers_.remove(groupId);
                if (isViewing(groupId))
                    markRead(groupId);
            }));
        }
        co_return;
    }
    lastReadCall_.insert(groupId, now); // a failed call counts too
    const auto alive = lifetime();
    auto call = backend_.markGroupRead;
    try {
        co_await call(groupId);
    } catch (...) {
        co_return; // no broadcast after a failed RPC
    }
    if (!alive || !readSyncGuard_)
        co_return;
    std::shared_ptr<supabase::RealtimeChannel> channel = readSyncGuard_->channel();
    if (!channel)
        co_return;
    const QJsonObject payload {{QStringLiteral("group_id"), groupId}};
    try {
        co_await channel->sendBroadcast(QStringLiteral("read_synced"), payload);
    } catch (...) {
    }
}

void AllGroupsNotifier::onReadSynced(const QJsonObject& message)
{
    const auto payload = message.value(QStringLiteral("payload"));
    const QJsonObject body = payload.isObject() ? payload.toObject() : message;
    const auto groupId = body.value(QStringLiteral("group_id"));
    if (groupId.isString())
        setLocalUnread(groupId.toString());
}

void AllGroupsNotifier::onMemberChange(const supabase::PostgresChangePayload& change)
{
    const auto me = userId();
    if (!me || !container_)
        return;
    const auto groupId = readText(change.newRecord, QStringLiteral("group_id"))
                             .value_or(readText(change.oldRecord, QStringLiteral("group_id")).value_or(QString()));
    if (groupId.isEmpty())
        return;
    auto memberId = readText(change.newRecord, QStringLiteral("user_id"));
    if (!memberId)
        memberId = readText(change.oldRecord, QStringLiteral("user_id"));
    const bool mine = memberId && *memberId == *me;
    auto& container = *container_;

    if (change.eventType == QLatin1String("INSERT") || change.eventType == QLatin1String("DELETE")) {
        container.invalidate(groupMembersProvider(groupId));
        if (auto* reads = GroupReadStatesNotifier::live(container, groupId))
            reads->refetch();
        if (auto* mutes = GroupMemberMutesNotifier::live(container, groupId))
            mutes->refetch();
        if (mine)
            scheduleReconcile();
        return;
    }
    if (change.eventType != QLatin1String("UPDATE"))
        return;
    const QJsonObject& row = change.newRecord;
    if (memberId) {
        if (auto* mutes = GroupMemberMutesNotifier::live(container, groupId)) {
            const auto muted = row.value(QStringLiteral("muted"));
            mutes->applyMute(
                *memberId, muted.isBool() && muted.toBool(), readTime(row.value(QStringLiteral("muted_until"))));
        }
    }
    // A burst of read-time updates reloads the member list at most once a minute per group.
    const QDateTime now = env_.now();
    const QDateTime lastReload = lastMemberListReload_.value(groupId);
    if (!lastReload.isValid() || lastReload.msecsTo(now) > kMemberReloadIntervalMs) {
        lastMemberListReload_.insert(groupId, now);
        container.invalidate(groupMembersProvider(groupId));
    }
    if (mine)
        applyMyMemberUpdate(groupId, row);
    else
        applyPeerMemberUpdate(groupId, memberId, row);
}

void AllGroupsNotifier::applyMyMemberUpdate(const QString& groupId, const QJsonObject& row)
{
    const GroupList* current = list();
    if (!current)
        return;
    const auto i = current->indexOf(groupId);
    if (i < 0)
        return;
    auto outcome = group_rules::withMyMemberUpdate(current->entries()[i], row);
    if (outcome.entry)
        publish(current->withEntry(i, std::move(*outcome.entry), outcome.reposition));
}

void AllGroupsNotifier::applyPeerMemberUpdate(
    const QString& groupId, const std::optional<QString>& userId, const QJsonObject& row)
{
    const QString me = this->userId().value_or(QString());
    if (const GroupList* current = list()) {
        const auto i = current->indexOf(groupId);
        if (i >= 0) {
            if (auto entry = group_rules::withPeerRead(current->entries()[i], userId, row, me))
                publish(current->withEntry(i, std::move(*entry), false));
        }
    }
    if (userId && container_) {
        if (auto* reads = GroupReadStatesNotifier::live(*container_, groupId))
            reads->applyReadState(*userId, readTime(row.value(QStringLiteral("last_read_at"))));
    }
}

// ---- derived providers ----

namespace {

template <typename T> state::AsyncValue<T> mapAsync(const state::AsyncValue<GroupList>& source, T data)
{
    if (!source.isLoading() && !source.hasError())
        return state::AsyncValue<T>::data(std::move(data));
    const bool hasData = source.hasValue();
    state::AsyncValue<T> out
        = source.isLoading() ? state::AsyncValue<T>::loading() : state::AsyncValue<T>::error(source.error());
    if (hasData)
        out = out.withPrevious(state::AsyncValue<T>::data(std::move(data)));
    if (source.isLoading() && source.hasError())
        out = out.withPrevious(state::AsyncValue<T>::error(source.error()));
    return source.isReloading() ? out.asReload() : out;
}

} // namespace

const state::Provider<state::AsyncValue<QList<GroupWithPreview>>> chatGroupsProvider {
    [](state::Ref& ref) {
        const auto source = ref.watch(allGroupsProvider);
        QList<GroupWithPreview> chats;
        if (const auto* l = source.valueOrNull()) {
            chats.reserve(l->size());
            for (const auto& g : l->entries()) {
                if (GroupList::countsAsChat(g))
                    chats.append(g);
            }
        }
        return mapAsync(source, std::move(chats));
    },
    state::ProviderOptions {.name = "chatGroupsProvider"}};

const state::Provider<qint64> chatUnreadCountProvider {[](state::Ref& ref) {
                                                           const auto source = ref.watch(allGroupsProvider);
                                                           const auto* l = source.valueOrNull();
                                                           return l ? l->chatUnreadCount() : qint64(0);
                                                       },
    state::ProviderOptions {.name = "chatUnreadCountProvider"}};

const state::Provider<qint64> notifUnreadCountProvider {[](state::Ref& ref) {
                                                            const auto source = ref.watch(allGroupsProvider);
                                                            const auto* l = source.valueOrNull();
                                                            return l ? l->notifUnreadCount() : qint64(0);
                                                        },
    state::ProviderOptions {.name = "notifUnreadCountProvider"}};

const state::ProviderFamily<std::optional<GroupWithPreview>, QString> groupByIdProvider {
    [](state::Ref& ref, const QString& groupId) -> std::optional<GroupWithPreview> {
        const auto source = ref.watch(allGroupsProvider);
        const auto* l = source.valueOrNull();
        const auto* entry = l ? l->find(groupId) : nullptr;
        return entry ? std::optional(*entry) : std::nullopt;
    },
    state::ProviderOptions {.name = "groupByIdProvider"}};

const state::ProviderFamily<std::optional<QDateTime>, QString> dmPeerLastReadProvider {
    [](state::Ref& ref, const QString& groupId) -> std::optional<QDateTime> {
        const auto source = ref.watch(allGroupsProvider);
        const auto* l = source.valueOrNull();
        const auto* entry = l ? l->find(groupId) : nullptr;
        return entry ? entry->dmPeerLastReadAt : std::nullopt;
    },
    state::ProviderOptions {.autoDispose = true, .name = "dmPeerLastReadProvider"}};

} // namespace tl
