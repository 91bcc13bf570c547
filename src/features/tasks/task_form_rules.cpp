/*
 * Turns the task form's inputs into decisions without touching widgets: the quick due chips, the
 * ordered checks before a save, the owner and assignee ids a save writes, the changed-field labels
 * for the edit log, the description image file rules, and the filtering and search of people. Each
 * function reads only its arguments and fixed lists. The result of taskOwnerIds feeds both the
 * check input and taskAssigneeIds, so it is worked out first.
 */
#include "src/features/tasks/task_form_rules.h"

#include "src/core/models/iso_date_time.h"
#include "src/core/utils/file_types.h"
#include "src/core/utils/vn_search.h"
#include "src/features/tasks/task_detail_rules.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace tl {

QList<QuickDueChip> quickDueChips(QDate today, const std::optional<QDateTime>& due)
{
    // Seconds are dropped so each chip lands on a whole minute; with no due time every chip sits
    // at 18:00.
    const QTime at = due ? due->toLocalTime().time() : QTime(18, 0);
    const QTime clock(at.hour(), at.minute());
    // Qt counts Monday as 1 and Sunday as 7. The offset is 3 on a Wednesday and 0 on a Saturday,
    // so the chip is today. On a Sunday, (6 − 7) % 7 is −1, adding 7 gives 6, and the chip is the
    // next Saturday. The extra +7 and % 7 keep the C++ remainder from staying negative.
    const int toSaturday = ((6 - today.dayOfWeek()) % 7 + 7) % 7;
    const QList<QPair<QString, QDate>> days {{QStringLiteral("Hôm nay"), today},
        {QStringLiteral("Ngày mai"), today.addDays(1)}, {QStringLiteral("Cuối tuần"), today.addDays(toSaturday)},
        {QStringLiteral("+1 tuần"), today.addDays(7)}};
    QList<QuickDueChip> chips;
    // A chip is selected when the due time's local date equals its day, so on a Saturday both "Hôm
    // nay" and "Cuối tuần" are selected at once.
    for (const auto& [label, day] : days)
        chips.append({label, QDateTime(day, clock), due && due->toLocalTime().date() == day});
    return chips;
}

std::optional<QString> taskFormCheck(const TaskFormCheckInput& in)
{
    // The checks run in this order and only the first failing message is returned; a signed-out
    // user gets the title message even when a title is typed.
    if (!in.signedIn || in.title.trimmed().isEmpty())
        return QStringLiteral("Vui lòng nhập tiêu đề");
    // Images alone satisfy the description, so blank text with one image passes.
    if (in.description.trimmed().isEmpty() && in.descriptionImages == 0)
        return QStringLiteral("Vui lòng nhập mô tả");
    // This message fires only when there are no assignees and the creator is among the owners.
    if (in.assigneeIds.isEmpty() && in.ownerIds.contains(in.creator))
        return QStringLiteral("Vui lòng chọn thành viên");
    if (!in.due)
        return QStringLiteral("Vui lòng chọn hạn chót");
    return std::nullopt;
}

QStringList taskOwnerIds(const QList<Profile>& owners, const QString& userId)
{
    QStringList ids;
    for (const Profile& p : owners)
        ids.append(p.id);
    return ids.isEmpty() ? QStringList {userId} : ids;
}

QStringList taskAssigneeIds(const QList<Profile>& assignees, const QList<SubtaskDraft>& drafts, const QString& creator,
    const QStringList& ownerIds)
{
    QStringList ids;
    for (const Profile& p : assignees)
        ids.append(p.id);
    // Subtask assignees are added in draft order, each only if not already in the list.
    for (const SubtaskDraft& d : drafts) {
        if (d.assignee && !ids.contains(d.assignee->id))
            ids.append(d.assignee->id);
    }
    // Example: owners [A], creator B, assignees [C] and draft assignees C and D give [C, D, B];
    // with B among the owners the result is [C, D].
    if (!ownerIds.contains(creator) && !ids.contains(creator))
        ids.append(creator);
    return ids;
}

QString taskEditDetail(const Task& stored, const TaskEditValues& next)
{
    const auto idSet = [](const QStringList& ids) { return QSet<QString>(ids.begin(), ids.end()); };
    QStringList storedAssignees;
    // A stored assignee without an id contributes an empty string to the comparison.
    for (const MiniProfile& p : stored.assigneeList())
        storedAssignees.append(p.id.value_or(QString()));
    // Due times are compared as UTC ISO text, so the same instant in two zones is no change, and
    // two absent dues are equal.
    const auto iso = [](const std::optional<QDateTime>& t) { return t ? toIsoUtc(*t) : QString(); };
    QStringList labels;
    if (stored.title != next.title)
        labels.append(QStringLiteral("tiêu đề"));
    if (stored.description.value_or(QString()) != next.description.value_or(QString()))
        labels.append(QStringLiteral("mô tả"));
    if (stored.priority.text() != next.priority)
        labels.append(QStringLiteral("độ ưu tiên"));
    if (iso(stored.dueDate) != iso(next.due))
        labels.append(QStringLiteral("hạn chót"));
    // Sets ignore order and repeats, so reordering members alone logs nothing.
    if (idSet(storedAssignees) != idSet(next.assigneeIds))
        labels.append(QStringLiteral("thành viên"));
    if (idSet(stored.ownerIds()) != idSet(next.ownerIds))
        labels.append(QStringLiteral("người giao việc"));
    if (labels.isEmpty())
        return {};
    QString detail = labels.join(QStringLiteral(", "));
    // Labels keep this fixed order and only the first character is upper-cased; a changed title
    // and due give "Tiêu đề, hạn chót".
    detail[0] = detail[0].toUpper();
    return detail;
}

DescFileName descFileName(const QString& path)
{
    DescFileName f;
    f.name = lastPathSegment(path);
    f.extension = fileExtension(f.name);
    static const QStringList accepted {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("jfif"), QStringLiteral("jpe"), QStringLiteral("gif"), QStringLiteral("webp"),
        QStringLiteral("bmp"), QStringLiteral("heic"), QStringLiteral("heif")};
    f.accepted = accepted.contains(f.extension);
    return f;
}

QString descImageMime(const QString& extension)
{
    // "JPG" maps like "jpg"; any unlisted or empty extension falls back to PNG.
    const QString e = extension.toLower();
    if (e == u"jpg" || e == u"jpeg" || e == u"jfif" || e == u"jpe")
        return QStringLiteral("image/jpeg");
    if (e == u"gif")
        return QStringLiteral("image/gif");
    if (e == u"webp")
        return QStringLiteral("image/webp");
    if (e == u"bmp")
        return QStringLiteral("image/bmp");
    if (e == u"heic" || e == u"heif")
        return QStringLiteral("image/heic");
    return QStringLiteral("image/png");
}

DescImageVerdict descImageVerdict(qint64 size)
{
    // A size of zero or less is skipped rather than reported too large; exactly 20 MiB is still
    // accepted, since only larger sizes fail.
    if (size <= 0)
        return DescImageVerdict::Skipped;
    return size > kDescImageMaxBytes ? DescImageVerdict::TooLarge : DescImageVerdict::Accepted;
}

QString chipName(const QString& displayName)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Whitespace runs count as one break, so a three-word name yields its third word and a blank
    // name yields an empty string.
    const QStringList words = displayName.trimmed().split(space, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.last();
}

QList<Profile> taskCandidates(const QList<Profile>& profiles)
{
    QList<Profile> out;
    for (const Profile& p : profiles) {
        if (!p.isBot() && !p.isDisabled())
            out.append(p);
    }
    return out;
}

QList<int> matchingPeople(const QStringList& keys, const QString& query)
{
    // Only the query is converted here; the keys must already be search keys. The indices are
    // returned in key order.
    const QString q = vnSearchKey(query.trimmed());
    QList<int> out;
    for (int i = 0; i < keys.size(); ++i) {
        if (q.isEmpty() || keys[i].contains(q))
            out.append(i);
    }
    return out;
}

} // namespace tl
