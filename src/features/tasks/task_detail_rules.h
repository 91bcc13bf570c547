#pragma once

// The task detail screen's decisions as pure functions: which status buttons a user sees, the
// order of subtasks, the comment attachment value, mentions in comment text, the texts of result
// codes and activity actions.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "src/core/utils/mention_fragment.h"

namespace tl {

struct Task;
struct TaskChecklistItem;

// The buttons of the page header, in the order they stand.
enum class TaskStatusButton { ConfirmDone, Complete, ReportDone, Reported, Reopen };

struct TaskRights {
    bool member = false; // creator, owner or assignee
    bool owner = false;
};
TaskRights taskRightsOf(const Task& task, const std::optional<QString>& userId);

struct StatusButtonInput {
    TaskRights rights;
    bool hasSubtasks = false;
    bool allSubtasksDone = false;
    bool done = false;
    bool someoneReported = false;
    bool iReported = false;
};
QList<TaskStatusButton> taskStatusButtons(const StatusButtonInput& in);
QString statusButtonLabel(TaskStatusButton button);
bool statusButtonFilled(TaskStatusButton button);
// Every subtask's status counts as done ("in_progress" when absent or empty); false for none.
bool allSubtasksDone(const QList<TaskChecklistItem>& items);

// The one status action of a subtask row: reopen a done one, complete any other.
struct SubtaskStatusAction {
    QString label;
    bool primary = false;
    QString target;
    bool operator==(const SubtaskStatusAction&) const = default;
};
QList<SubtaskStatusAction> subtaskStatusActions(const std::optional<QString>& status);

// What the user may do on one subtask row; nothing when the task is not in the user's list.
struct SubtaskRowActions {
    QList<SubtaskStatusAction> status;
    bool claim = false;
    bool editDelete = false;
    bool operator==(const SubtaskRowActions&) const = default;
};
SubtaskRowActions subtaskRowActions(
    const Task* task, const std::optional<QString>& userId, const TaskChecklistItem& item);

// Open before done; with a due time before without (earliest first); the rest by sort order.
QList<TaskChecklistItem> orderedSubtasks(QList<TaskChecklistItem> items);
constexpr int kSubtasksFolded = 7;

// How many of `total` comments stay above the "Xem thêm" button with `visible` shown.
int hiddenCommentCount(int total, int visible);
constexpr int kCommentPage = 10;
// A comment written by the system: its text starts with "[" and holds a "]".
bool isSystemComment(const QString& content);

// One file of a comment's "image_url" value.
struct CommentAttachment {
    QString url;
    QString type; // "image", "video", "audio" or "file"
    QString name;
    QString mime;
    std::optional<QString> size;
    bool operator==(const CommentAttachment&) const = default;
};
// Reads every stored form: the JSON array of objects, an array of URL texts, or one URL.
QList<CommentAttachment> parseAttachments(const std::optional<QString>& value);
// The compact JSON the composer writes (keys url, type, name, mime, size; every value a text).
QString attachmentsValue(const QList<CommentAttachment>& files);
QString commentFileType(const QString& mime);
// The MIME type guessed from a lower-cased extension without its dot.
QString commentMimeFromExt(const QString& extension);
// The last segment of a path, split on "/" and "\" (a Windows path keeps no folder either).
QString lastPathSegment(const QString& path);
// An http(s) address with a host: the only kind a row of the task detail reads or opens.
bool isWebAddress(const QString& url);
constexpr qint64 kMaxCommentFileBytes = 104857600;

// How an attachment shows and opens.
enum class AttachmentKind { Image, Video, Html, Link, File };
AttachmentKind attachmentKindOf(const QString& mimeType, const QString& fileName);
// The MIME type of an uploaded task attachment, by the end of its lower-cased name.
QString attachmentMimeFromName(const QString& fileName);
// A pasted link with "https://" put in front when it names no http(s) scheme; none when it does
// not parse or has no host.
std::optional<QString> normalizeAttachmentLink(const QString& text);
QString linkHost(const QString& url);

// Mentions in comment text: "@", one or more characters that are neither U+200B nor a line
// feed, then at most one U+200B. A linear scan with the matches of that expression.
using TextSpan = TextRange;
QList<TextSpan> taskMentionSpans(const QString& text);

// The open "@" query and the ranges of inserted mentions: `detectMentionQuery` and
// `updateMentionRanges` (core/utils), shared with the chat composer.

// The toast after reminding members one by one: each member's name with the code it got.
enum class ToastKind { Success, Info, Error };
struct RemindOutcome {
    ToastKind kind = ToastKind::Error;
    QString text;
    bool operator==(const RemindOutcome&) const = default;
};
RemindOutcome remindOutcome(const QList<QPair<QString, QString>>& nameAndCode);

// The texts of the deadline calls' result codes and of the activity log's action codes.
QString deadlineErrorText(const QString& code);
QString activityActionLabel(const QString& action);

} // namespace tl
