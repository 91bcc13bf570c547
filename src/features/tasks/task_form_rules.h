#pragma once

// The task form's decisions, apart from its widgets: the quick due chips, the checks before a
// save, the people a save writes, the edit log's changed fields and the description images.

#include "src/core/models/profile.h"
#include "src/core/models/task.h"
#include "src/features/tasks/subtask_draft.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

struct QuickDueChip {
    QString label;
    QDateTime at;
    bool selected = false;
};

// "Hôm nay", "Ngày mai", "Cuối tuần" (the coming Saturday), "+1 tuần", at the due time's clock
// time or 18:00; counted in calendar days, so a daylight-saving change never moves the hour.
QList<QuickDueChip> quickDueChips(QDate today, const std::optional<QDateTime>& due);

struct TaskFormCheckInput {
    QString title; // as typed
    QString description; // as typed
    int descriptionImages = 0;
    QStringList assigneeIds;
    QStringList ownerIds; // as they will be written (the user alone when the list is empty)
    QString creator;
    bool signedIn = true;
    std::optional<QDateTime> due;
};

// The first missing item's message, or nothing when the form may be saved.
std::optional<QString> taskFormCheck(const TaskFormCheckInput& input);

// The owner ids written: the list's ids, or the user alone when it is empty.
QStringList taskOwnerIds(const QList<Profile>& owners, const QString& userId);
// The assignee ids written: the list's, then the subtask assignees not yet there, then the
// creator when the creator is not an owner.
QStringList taskAssigneeIds(const QList<Profile>& assignees, const QList<SubtaskDraft>& drafts, const QString& creator,
    const QStringList& ownerIds);

struct TaskEditValues {
    QString title; // trimmed
    std::optional<QString> description;
    QString priority;
    std::optional<QDateTime> due;
    QStringList assigneeIds;
    QStringList ownerIds;
};
// The activity log's detail for an edit ("Tiêu đề, hạn chót"), empty when nothing changed.
QString taskEditDetail(const Task& stored, const TaskEditValues& next);

// A dropped or copied file: its name is the last path segment after "/" or "\" (never the
// whole local path), its extension the text after the last full stop, lower-cased.
struct DescFileName {
    QString name;
    QString extension;
    bool accepted = false; // an image extension
};
DescFileName descFileName(const QString& path);
QString descImageMime(const QString& extension);

inline constexpr qint64 kDescImageMaxBytes = 20 * 1024 * 1024;

// A description image: bytes for one added in the form, a URL for one already stored.
struct DescImage {
    QByteArray bytes;
    QString url;
    QString name;
    QString mimeType;

    static DescImage remote(const QString& url) { return DescImage {{}, url, {}, {}}; }
    bool isRemote() const { return !url.isEmpty(); }
};

enum class DescImageVerdict { Accepted, Skipped, TooLarge };
DescImageVerdict descImageVerdict(qint64 size);

// The last word of a display name, for chips.
QString chipName(const QString& displayName);

// The people a form offers: no bots, no disabled accounts, in the given order.
QList<Profile> taskCandidates(const QList<Profile>& profiles);
// Those whose search key contains the query's (trimmed); all for an empty query.
QList<int> matchingPeople(const QStringList& keys, const QString& query);

} // namespace tl
