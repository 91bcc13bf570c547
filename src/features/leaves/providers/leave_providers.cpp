/*
 * Reads leave data from the backend. Each provider builds one query through `backendClient(ref)`
 * and turns the returned row array into models with `readLeaves` or `readApproverPool`.
 * `pendingApprovalQueryProvider` watches the current user id, so it runs again when the user
 * changes. `pendingApprovalCountProvider` watches that query and reduces its async value to a
 * plain int.
 */
#include "src/features/leaves/providers/leave_providers.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/features/leaves/providers/pending_approval_count.h"

#include <QJsonObject>

namespace tl {

using state::Ref;
using namespace Qt::StringLiterals;

// `leave_requests` refers to `profiles` through three columns (requester_id, approver_id,
// handover_to), so each embed names its foreign key; an embed by table name alone would be
// ambiguous to PostgREST. Each embed fetches only id, display_name and avatar_url.
const QString kLeaveSelect = u"*, requester:profiles!leave_requests_requester_id_fkey(id,display_name,avatar_url), "
                             u"approver:profiles!leave_requests_approver_id_fkey(id,display_name,avatar_url), "
                             u"handover:profiles!leave_requests_handover_to_fkey(id,display_name,avatar_url)"_s;

QList<LeaveRequest> readLeaves(const QJsonArray& rows)
{
    QList<LeaveRequest> out;
    out.reserve(rows.size());
    for (const QJsonValue& row : rows)
        out.append(LeaveRequest::fromJson(row.toObject()));
    return out;
}

QList<MiniProfile> readApproverPool(const QJsonArray& rows)
{
    QList<MiniProfile> out;
    out.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        // A pool row whose `profiles` embed is not an object still adds a placeholder. The result
        // therefore has exactly one entry per row, in the query's order.
        const QJsonValue person = row.toObject().value(u"profiles"_s);
        out.append(person.isObject() ? MiniProfile::fromJson(person.toObject()) : MiniProfile::placeholder());
    }
    return out;
}

const state::FutureProvider<QList<LeaveRequest>> myLeavesProvider {
    [](Ref& ref) -> QCoro::Task<QList<LeaveRequest>> {
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(u"leave_requests"_s)
                                    .select(kLeaveSelect)
                                    .order(u"created_at"_s, {.ascending = false, .nullsFirst = false});
        co_return readLeaves(rows.toArray());
    },
    state::ProviderOptions {.autoDispose = true, .name = "myLeavesProvider"}};

const state::FutureProviderFamily<std::optional<LeaveRequest>, QString> leaveDetailProvider {
    [](Ref& ref, const QString& id) -> QCoro::Task<std::optional<LeaveRequest>> {
        // Filtering on the id with a limit of 1 returns at most one row. An empty array becomes
        // nullopt below.
        const QJsonValue rows
            = co_await backendClient(ref).from(u"leave_requests"_s).select(kLeaveSelect).eq(u"id"_s, id).limit(1);
        const QList<LeaveRequest> found = readLeaves(rows.toArray());
        if (found.isEmpty())
            co_return std::nullopt;
        co_return found.first();
    },
    state::ProviderOptions {.autoDispose = true, .name = "leaveDetailProvider"}};

const state::FutureProvider<int> pendingApprovalQueryProvider {
    [](Ref& ref) -> QCoro::Task<int> {
        // Signed out means an empty id, and the count is then 0 with no request sent.
        const QString me = ref.watch(currentUserIdProvider).value_or(QString());
        if (me.isEmpty())
            co_return 0;
        // Only `id` is selected because only the number of rows is used. The count is the length
        // of the returned array.
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(u"leave_requests"_s)
                                    .select(u"id"_s)
                                    .eq(u"approver_id"_s, me)
                                    .eq(u"status"_s, u"pending"_s);
        co_return int(rows.toArray().size());
    },
    state::ProviderOptions {.autoDispose = true, .name = "pendingApprovalQueryProvider"}};

const state::Provider<int> pendingApprovalCountProvider {
    // An error or a reload keeps the previous count in the async value.
    [](Ref& ref) { return ref.watch(pendingApprovalQueryProvider).valueOr(0); },
    state::ProviderOptions {.autoDispose = true, .name = "pendingApprovalCountProvider"}};

const state::FutureProvider<QList<MiniProfile>> leaveApproverPoolProvider {
    [](Ref& ref) -> QCoro::Task<QList<MiniProfile>> {
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(u"leave_approver_pool"_s)
                                    .select(u"sort_order, profiles(id,display_name,avatar_url)"_s)
                                    .eq(u"active"_s, true)
                                    .order(u"sort_order"_s, {.ascending = false, .nullsFirst = false});
        co_return readApproverPool(rows.toArray());
    },
    state::ProviderOptions {.autoDispose = true, .name = "leaveApproverPoolProvider"}};

} // namespace tl
