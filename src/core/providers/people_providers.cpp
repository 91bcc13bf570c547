/*
 * Reads the organisation's people from the backend tables profiles, group_members and
 * employee_departments, and a user's e-mail from the web API, as future providers cached in the
 * window's container. backendClient throws when the window has no client, so most of these
 * providers end in an error then; the department map falls back to empty instead. The providers
 * hand the JSON rows of members and departments to free functions that parse them.
 */
#include "src/core/providers/people_providers.h"

#include <QJsonArray>
#include <QJsonObject>

#include "platform/supabase/supabase_client.h"
#include "src/core/models/record_read_error.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/api_service.h"

namespace tl {

using state::Ref;

const state::FutureProvider<QList<Profile>> allProfilesProvider {
    [](Ref& ref) -> QCoro::Task<QList<Profile>> {
        // Sorted ascending by display_name with nulls last, so profiles without a name end the
        // list.
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QString::fromUtf8("profiles"))
                                    .select(QString::fromUtf8("*"))
                                    .order(QString::fromUtf8("display_name"), {.ascending = true, .nullsFirst = false});
        QList<Profile> out;
        for (const QJsonValue& row : rows.toArray())
            out.append(Profile::fromJson(row.toObject()));
        co_return out;
    },
    state::ProviderOptions {.name = "allProfilesProvider"}};

QList<Profile> readGroupMembers(const QJsonArray& rows)
{
    QList<Profile> out;
    out.reserve(rows.size());
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QJsonValue embedded = row.value(QString::fromUtf8("profiles"));
        // A row without an embedded profile object fails the whole list rather than being skipped.
        if (!embedded.isObject())
            throw RecordReadError(QString::fromUtf8("GroupMember"), QString::fromUtf8("profiles"),
                QString::fromUtf8("no profile object"));
        QJsonObject copy = embedded.toObject();
        const QJsonValue ownRole = copy.value(QString::fromUtf8("role"));
        // A profile whose own role is Bot keeps it; any other profile takes the row's group role
        // text, or Member when the row has none, before Profile::fromJson reads it.
        if (!(ownRole.isString() && closedFromText<ProfileRole>(ownRole.toString()) == ProfileRole::Bot)) {
            const QJsonValue memberRole = row.value(QString::fromUtf8("role"));
            copy.insert(QString::fromUtf8("role"),
                memberRole.isString() ? memberRole.toString() : closedText(ProfileRole::Member));
        }
        out.append(Profile::fromJson(copy));
    }
    return out;
}

const state::FutureProviderFamily<QList<Profile>, QString> groupMembersProvider {
    [](Ref& ref, const QString& groupId) -> QCoro::Task<QList<Profile>> {
        // Copied into the coroutine frame, since the referenced key need not outlive the
        // suspension below.
        const QString id = groupId;
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QString::fromUtf8("group_members"))
                                    .select(QString::fromUtf8("role, profiles(*)"))
                                    .eq(QString::fromUtf8("group_id"), id);
        co_return readGroupMembers(rows.toArray());
    },
    state::ProviderOptions {.name = "groupMembersProvider"}};

const state::FutureProviderFamily<std::optional<Profile>, QString> profileByIdProvider {
    [](Ref& ref, const QString& userId) -> QCoro::Task<std::optional<Profile>> {
        if (userId.isEmpty())
            co_return std::nullopt;
        const QString id = userId;
        const QJsonValue row = co_await backendClient(ref)
                                   .from(QString::fromUtf8("profiles"))
                                   .select(QString::fromUtf8("*"))
                                   .eq(QString::fromUtf8("id"), id)
                                   .maybeSingle();
        // maybeSingle gives no object when no row has that id, and that becomes none rather than
        // an error.
        if (!row.isObject())
            co_return std::nullopt;
        co_return Profile::fromJson(row.toObject());
    },
    state::ProviderOptions {.autoDispose = true, .name = "profileByIdProvider"}};

const state::FutureProviderFamily<std::optional<QString>, QString> userEmailProvider {
    [](Ref& ref, const QString& userId) -> QCoro::Task<std::optional<QString>> {
        const std::shared_ptr<ApiService> api = readApiService(ref);
        co_return co_await api->getUserEmail(userId);
    },
    state::ProviderOptions {.name = "userEmailProvider"}};

QHash<QString, QString> readDepartments(const QJsonArray& rows)
{
    QHash<QString, QString> out;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QJsonValue user = row.value(QString::fromUtf8("user_id"));
        const QJsonValue department = row.value(QString::fromUtf8("department"));
        // Rows whose user_id or department is not a string are skipped; a repeated user id keeps
        // the later row's department.
        if (user.isString() && department.isString())
            out.insert(user.toString(), department.toString());
    }
    return out;
}

const state::FutureProvider<QHash<QString, QString>> userDepartmentsProvider {
    [](Ref& ref) -> QCoro::Task<QHash<QString, QString>> {
        try {
            const QJsonValue rows = co_await backendClient(ref)
                                        .from(QString::fromUtf8("employee_departments"))
                                        .select(QString::fromUtf8("user_id, department"));
            co_return readDepartments(rows.toArray());
        } catch (...) {
            // catch (...) turns every failure, including a missing backend client, into an empty
            // map, so screens get no departments instead of an error.
            co_return QHash<QString, QString>();
        }
    },
    state::ProviderOptions {.name = "userDepartmentsProvider"}};

const state::FutureProvider<bool> isBoardMemberProvider {
    [](Ref& ref) -> QCoro::Task<bool> {
        // Watching both ids recomputes the answer on sign-in, on sign-out or when the board
        // setting changes.
        const QString userId = ref.watch(currentUserIdProvider).value_or(QString());
        const QString board = ref.watch(boardGroupIdProvider);
        // Nobody signed in, or no board configured: nobody is on it, and the backend is not asked.
        if (userId.isEmpty() || board.isEmpty())
            co_return false;
        // Filtering on both group and user with a limit of 1 asks only whether a membership row
        // exists.
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QString::fromUtf8("group_members"))
                                    .select(QString::fromUtf8("user_id"))
                                    .eq(QString::fromUtf8("group_id"), board)
                                    .eq(QString::fromUtf8("user_id"), userId)
                                    .limit(1);
        co_return !rows.toArray().isEmpty();
    },
    state::ProviderOptions {.name = "isBoardMemberProvider"}};

} // namespace tl
