/*
 * Holds the stateless rules behind the member information dialog: reading the backend's per-member
 * group rows, picking the viewer's groups shared with a member, filtering and ordering the
 * administrator tabs, choosing the role button and the empty-tab text. Shared groups and admin
 * rows go through one ordering helper, so both lists put bot groups first and then sort by the
 * folded name, keeping the input order for equal keys.
 */
#include "src/features/chat/views/member_info_rules.h"

#include "src/core/models/record_read_error.h"
#include "src/core/utils/vn_search.h"

#include <algorithm>

namespace tl {

AdminGroupRow AdminGroupRow::fromJson(const QJsonObject& row)
{
    // A missing or numeric group_id throws rather than producing a row with an empty id.
    const QJsonValue id = row.value(QLatin1String("group_id"));
    if (!id.isString())
        throw RecordReadError(QStringLiteral("AdminGroupRow"), QStringLiteral("group_id"), QStringLiteral("not text"));
    AdminGroupRow r;
    r.groupId = id.toString();
    const QString name = row.value(QLatin1String("group_name")).toString();
    // A name that is empty or only whitespace gets the placeholder; any other name is kept as
    // given, untrimmed.
    r.groupName = name.trimmed().isEmpty() ? QStringLiteral("Nhóm không tên") : name;
    // A missing or non-text type keeps the default "normal", so such a row never counts as a bot.
    if (const QJsonValue type = row.value(QLatin1String("group_type")); type.isString())
        r.groupType = type.toString();
    // A non-numeric count keeps 0; a fractional count is truncated by the int cast, so 12.7
    // becomes 12.
    if (const QJsonValue count = row.value(QLatin1String("member_count")); count.isDouble())
        r.memberCount = int(count.toDouble());
    // Anything but a JSON boolean reads as not joined.
    r.joined = row.value(QLatin1String("joined")).toBool(false);
    return r;
}

namespace {

// Bots first, then by the folded name compared code by code.
template <typename T, typename Bot, typename Name> void sortBotsFirst(QList<T>& list, Bot isBot, Name name)
{
    // Each item's folded key is computed once here instead of in every comparison.
    QList<std::pair<QString, T>> keyed;
    keyed.reserve(list.size());
    for (const T& item : list)
        keyed.append({normalizeVn(name(item)), item});
    // The comparator returns botA when exactly one side is a bot, which puts bots before non-bots;
    // stable_sort keeps equal names in input order.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const bool botA = isBot(a.second), botB = isBot(b.second);
        if (botA != botB)
            return botA;
        return a.first < b.first;
    });
    list.clear();
    for (auto& k : keyed)
        list.append(std::move(k.second));
}

} // namespace

QList<GroupWithPreview> sharedGroupsOf(const QList<GroupWithPreview>& viewerGroups, const QSet<QString>& memberGroupIds)
{
    QList<GroupWithPreview> shared;
    for (const GroupWithPreview& g : viewerGroups) {
        // Direct chats are dropped even when their id is among the member's groups.
        if (!g.isDm() && memberGroupIds.contains(g.group.id))
            shared.append(g);
    }
    sortBotsFirst(
        shared, [](const GroupWithPreview& g) { return g.group.type == GroupType::Bot; },
        [](const GroupWithPreview& g) { return g.displayName(); });
    return shared;
}

QList<AdminGroupRow> adminRowsShown(const QList<AdminGroupRow>& rows, int tab, const QString& query)
{
    const QString wanted = normalizeVn(query.trimmed());
    QList<AdminGroupRow> shown;
    for (const AdminGroupRow& r : rows) {
        // Tab 0 keeps joined rows; every other tab value keeps the rows not joined.
        if (r.joined != (tab == 0))
            continue;
        // A query that trims to nothing keeps every row of the tab.
        if (!wanted.isEmpty() && !normalizeVn(r.groupName).contains(wanted))
            continue;
        shown.append(r);
    }
    sortBotsFirst(
        shown, [](const AdminGroupRow& r) { return r.isBot(); }, [](const AdminGroupRow& r) { return r.groupName; });
    return shown;
}

MemberRoleButton memberRoleButton(const MemberInfoRights& rights, bool targetIsAdmin, const Profile& member)
{
    if (member.role == ProfileRole::Bot)
        return MemberRoleButton::None;
    // Promote is checked first, so a viewer who is both admin and creator gets Promote for a
    // non-admin; Demote needs an admin target. With no creatorId known, the optional compares
    // unequal to the member id, so Demote is still offered.
    if (rights.viewerIsAdmin && !targetIsAdmin)
        return MemberRoleButton::Promote;
    if (rights.viewerIsCreator && targetIsAdmin && rights.creatorId != member.id)
        return MemberRoleButton::Demote;
    return MemberRoleButton::None;
}

QString adminTabEmptyText(int tab, const QString& query)
{
    // A non-blank query takes precedence over the tab, whatever the tab is.
    if (!query.trimmed().isEmpty())
        return QStringLiteral("Không tìm thấy nhóm phù hợp");
    return tab == 0 ? QStringLiteral("Chưa tham gia nhóm nào") : QStringLiteral("Đã ở trong tất cả các nhóm");
}

} // namespace tl
