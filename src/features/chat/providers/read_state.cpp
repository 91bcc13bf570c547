/*
 * Keeps per-group read and mute state for a chat room. Two free helpers clear or test the open
 * chat id. GroupReadStatesNotifier and GroupMemberMutesNotifier each build from the group's
 * group_members rows. Single-member updates come in through applyReadState or applyMute, which
 * publish only when something changed, and refetch rebuilds from the backend. Their live() lookups
 * return an existing notifier or nullptr and never create one.
 */
#include "src/features/chat/providers/read_state.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/features/chat/providers/chat_data_environment.h"
#include "src/features/chat/providers/group_entry_rules.h"

#include <QJsonArray>

namespace tl {

using group_rules::readText;
using group_rules::readTime;

void leaveCurrentChat(state::ProviderContainer& container, const QString& groupId)
{
    auto* current = container.notifier(currentChatIdProvider);
    // The open chat is cleared only when it is this group, so leaving one chat never closes
    // another that was opened since.
    if (current->state() == groupId)
        current->setState(std::nullopt);
}

bool isViewingChat(state::ProviderContainer& container, const QString& groupId)
{
    if (container.read(currentChatIdProvider) != groupId)
        return false;
    const auto env = container.read(chatDataEnvironmentProvider);
    // An environment without an isResumed callback counts as resumed; otherwise the callback
    // decides.
    return !env.isResumed || env.isResumed();
}

namespace {

// The live notifier of a family member, without creating one.
template <typename N, typename Family>
N* liveNotifier(state::ProviderContainer& container, const Family& family, const QString& groupId)
{
    const auto member = family(groupId);
    // exists is checked first so a lookup never builds the provider. A throw from notifier also
    // yields nullptr.
    if (!container.exists(member))
        return nullptr;
    try {
        return container.notifier(member);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

// ---- read states ----

GroupReadStatesNotifier* GroupReadStatesNotifier::live(state::ProviderContainer& container, const QString& groupId)
{
    return liveNotifier<GroupReadStatesNotifier>(container, groupReadStatesProvider, groupId);
}

QCoro::Task<QList<MemberRead>> GroupReadStatesNotifier::build()
{
    auto& r = ref();
    // Watching the user id rebuilds the list when the user changes. me_ keeps the id so that
    // applyReadState can skip the user's own updates.
    me_ = r.watch(currentUserIdProvider).value_or(QString());
    const QString me = me_;
    supabase::SupabaseClient& client = backendClient(r);
    const QString groupId = groupId_;
    const QJsonValue rows = co_await client.from(QStringLiteral("group_members"))
                                .select(QStringLiteral("user_id, last_read_at, profiles(display_name, avatar_url)"))
                                .eq(QStringLiteral("group_id"), groupId);
    QList<MemberRead> reads;
    for (const auto& v : rows.toArray()) {
        const auto row = v.toObject();
        const auto userId = readText(row, QStringLiteral("user_id"));
        // Rows without user_id, and the user's own row, are left out, so the list holds only other
        // members.
        if (!userId || *userId == me)
            continue;
        MemberRead m;
        m.userId = *userId;
        const auto profile = row.value(QStringLiteral("profiles")).toObject();
        if (const auto name = readText(profile, QStringLiteral("display_name")))
            m.displayName = *name;
        m.avatarUrl = readText(profile, QStringLiteral("avatar_url"));
        m.lastReadAt = readTime(row.value(QStringLiteral("last_read_at")));
        reads.append(m);
    }
    co_return reads;
}

void GroupReadStatesNotifier::applyReadState(const QString& userId, const std::optional<QDateTime>& readAt)
{
    // Ignored before the first load, for the user themself, for a member not in the list, and when
    // the time is unchanged. Only a changed time publishes a new copy, and members are never added
    // here.
    const auto* reads = state().valueOrNull();
    if (!reads || userId == me_)
        return;
    for (qsizetype i = 0; i < reads->size(); ++i) {
        if ((*reads)[i].userId != userId)
            continue;
        if ((*reads)[i].lastReadAt == readAt)
            return;
        QList<MemberRead> next = *reads;
        next[i].lastReadAt = readAt;
        setData(std::move(next));
        return;
    }
}

void GroupReadStatesNotifier::refetch()
{
    // refetch drops the current value so that build runs again.
    ref().invalidateSelf();
}

// ---- member mutes ----

GroupMemberMutesNotifier* GroupMemberMutesNotifier::live(state::ProviderContainer& container, const QString& groupId)
{
    return liveNotifier<GroupMemberMutesNotifier>(container, groupMemberMutesProvider, groupId);
}

QCoro::Task<QHash<QString, MemberMute>> GroupMemberMutesNotifier::build()
{
    auto& r = ref();
    supabase::SupabaseClient& client = backendClient(r);
    const QString groupId = groupId_;
    const QJsonValue rows = co_await client.from(QStringLiteral("group_members"))
                                .select(QStringLiteral("user_id, muted, muted_until"))
                                .eq(QStringLiteral("group_id"), groupId);
    QHash<QString, MemberMute> mutes;
    for (const auto& v : rows.toArray()) {
        const auto row = v.toObject();
        const auto userId = readText(row, QStringLiteral("user_id"));
        if (!userId)
            continue;
        // Only a real boolean true counts as muted; a missing or non-boolean value reads as not
        // muted.
        const auto muted = row.value(QStringLiteral("muted"));
        mutes.insert(
            *userId, MemberMute {muted.isBool() && muted.toBool(), readTime(row.value(QStringLiteral("muted_until")))});
    }
    co_return mutes;
}

void GroupMemberMutesNotifier::applyMute(const QString& userId, bool muted, const std::optional<QDateTime>& until)
{
    const auto* mutes = state().valueOrNull();
    if (!mutes)
        return;
    // Unlike applyReadState, this adds a user not yet in the map. An equal entry publishes
    // nothing.
    const MemberMute next {muted, until};
    const auto it = mutes->constFind(userId);
    if (it != mutes->constEnd() && *it == next)
        return;
    auto copy = *mutes;
    copy.insert(userId, next);
    setData(std::move(copy));
}

void GroupMemberMutesNotifier::refetch()
{
    ref().invalidateSelf();
}

QCoro::Task<> GroupMemberMutesNotifier::setMemberMute(QString userId, bool muted)
{
    // The old map is kept so a refusal can be undone. The optimistic entry has no end time,
    // matching the null muted_until written below.
    const std::optional<QHash<QString, MemberMute>> before
        = state().hasValue() ? std::optional(state().value()) : std::nullopt;
    if (before) {
        auto copy = *before;
        copy.insert(userId, MemberMute {muted, std::nullopt});
        setData(std::move(copy));
    }
    const auto alive = lifetime();
    supabase::SupabaseClient& client = backendClient(ref());
    const QString groupId = groupId_;
    std::exception_ptr failure;
    const QJsonObject values {{QStringLiteral("muted"), muted}, {QStringLiteral("muted_until"), QJsonValue()}};
    try {
        const QJsonValue written = co_await client.from(QStringLiteral("group_members"))
                                       .update(values)
                                       .eq(QStringLiteral("group_id"), groupId)
                                       .eq(QStringLiteral("user_id"), userId)
                                       .select(QStringLiteral("user_id"));
        // Row security hides a row the user may not change: no row written is a refusal too.
        if (written.toArray().isEmpty())
            throw std::runtime_error("member mute refused");
    } catch (...) {
        // The error is stored and rethrown below, after the old map is put back when the notifier
        // is alive and a map had been loaded.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (alive && before)
        setData(*before);
    std::rethrow_exception(failure);
}

} // namespace tl
