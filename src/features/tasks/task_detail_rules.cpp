/*
 * Pure rules behind the task detail screen, with no widgets. They decide who may do what on a task
 * and its subtasks, which status button to show, and how subtasks are ordered and hidden comments
 * counted. They also cover how comment attachments are stored, parsed and typed: parseAttachments
 * reads the object-array text that attachmentsValue writes. The rest maps file names, server codes
 * and activity keys to MIME types and user-facing text, with the lookup tables falling back to a
 * default for unknown input.
 */
#include "src/features/tasks/task_detail_rules.h"

#include "src/core/models/task.h"
#include "src/core/models/task_checklist_item.h"
#include "src/core/utils/mention_fragment.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace tl {

// Owner comes from the task even for an empty user id, but member needs a non-empty id and is
// granted to an owner, the creator or any assignee. An owner is therefore always a member once an
// id is given.
TaskRights taskRightsOf(const Task& task, const std::optional<QString>& userId)
{
    TaskRights r;
    r.owner = task.isOneOfOwners(userId);
    if (!userId || userId->isEmpty())
        return r;
    r.member = r.owner || task.createdBy == *userId;
    for (const MiniProfile& p : task.assigneeList())
        r.member = r.member || p.id == *userId;
    return r;
}

// At most one button results: the owner and non-owner branches exclude each other and both need an
// open task, while Reopen needs a done one. For example, an owner on an open task whose subtasks
// are all done gets ConfirmDone. With one subtask still open, no completion button appears at all.
// A task without subtasks is always completable.
QList<TaskStatusButton> taskStatusButtons(const StatusButtonInput& in)
{
    QList<TaskStatusButton> out;
    const bool completable = !in.hasSubtasks || in.allSubtasksDone;
    const bool allDoneAndOpen = in.hasSubtasks && in.allSubtasksDone && !in.done;
    if (in.rights.owner && completable && !in.done)
        out.append(in.someoneReported || allDoneAndOpen ? TaskStatusButton::ConfirmDone : TaskStatusButton::Complete);
    // The choice between Reported and ReportDone depends only on whether this user has already
    // reported.
    if (in.rights.member && !in.rights.owner && completable && !in.done)
        out.append(in.iReported ? TaskStatusButton::Reported : TaskStatusButton::ReportDone);
    if (in.rights.member && in.done)
        out.append(TaskStatusButton::Reopen);
    return out;
}

QString statusButtonLabel(TaskStatusButton button)
{
    switch (button) {
    case TaskStatusButton::ConfirmDone:
        return QStringLiteral("Xác nhận hoàn thành");
    case TaskStatusButton::Complete:
        return QStringLiteral("Hoàn thành");
    case TaskStatusButton::ReportDone:
        return QStringLiteral("Báo đã xong");
    case TaskStatusButton::Reported:
        return QStringLiteral("Đã báo xong");
    case TaskStatusButton::Reopen:
        return QStringLiteral("Mở lại");
    }
    // Reached only for a value outside the enum; the label is then empty.
    return {};
}

bool statusButtonFilled(TaskStatusButton button)
{
    // Reported and Reopen are drawn outlined; every other button is filled.
    return button != TaskStatusButton::Reported && button != TaskStatusButton::Reopen;
}

bool allSubtasksDone(const QList<TaskChecklistItem>& items)
{
    // An empty checklist counts as not all done, so false does not by itself mean some subtask is
    // open.
    if (items.isEmpty())
        return false;
    return std::all_of(items.begin(), items.end(), [](const TaskChecklistItem& i) {
        return normalizeTaskStatus(i.status.value_or(QString())) == TaskStatus::Done;
    });
}

QList<SubtaskStatusAction> subtaskStatusActions(const std::optional<QString>& status)
{
    // A done subtask offers reopening to "in_progress"; any other normalised status offers
    // completion to "done".
    if (normalizeTaskStatus(status) == TaskStatus::Done)
        return {{QStringLiteral("Mở lại"), false, QStringLiteral("in_progress")}};
    return {{QStringLiteral("Hoàn thành"), true, QStringLiteral("done")}};
}

SubtaskRowActions subtaskRowActions(
    const Task* task, const std::optional<QString>& userId, const TaskChecklistItem& item)
{
    SubtaskRowActions out;
    // Without a task or a non-empty user, every action stays at its default.
    if (!task || !userId || userId->isEmpty())
        return out;
    // Changing status and claiming are open to task members and the subtask's assignee. Editing
    // and deleting are open to task owners and the subtask's creator.
    const bool mayChange = taskRightsOf(*task, userId).member || item.assigneeId == *userId;
    const bool mayEdit = task->isOneOfOwners(userId) || item.createdBy == *userId;
    const bool open = normalizeTaskStatus(item.status) != TaskStatus::Done;
    // Status actions are offered on done subtasks too, so they can be reopened. Claim needs an
    // unassigned, open subtask, and edit or delete need an open one.
    if (mayChange)
        out.status = subtaskStatusActions(item.status);
    out.claim = mayChange && !item.assigneeId && open;
    out.editDelete = mayEdit && open;
    return out;
}

QList<TaskChecklistItem> orderedSubtasks(QList<TaskChecklistItem> items)
{
    // Undone items come first. Within each group, items with a due date come before those without,
    // earlier dates first, then by sortOrder. stable_sort keeps the input order for full ties. The
    // `done` flag decides the grouping here, not the status string.
    std::stable_sort(items.begin(), items.end(), [](const TaskChecklistItem& a, const TaskChecklistItem& b) {
        if (a.done != b.done)
            return !a.done;
        if (a.dueDate.has_value() != b.dueDate.has_value())
            return a.dueDate.has_value();
        if (a.dueDate)
            return *a.dueDate < *b.dueDate;
        return a.sortOrder < b.sortOrder;
    });
    return items;
}

int hiddenCommentCount(int total, int visible)
{
    // Examples: total 10 with visible 3 gives 7; visible 12 gives 0; visible -2 with total 5 gives
    // 7, clamped to 5; a negative total gives 0.
    return std::clamp(total - visible, 0, std::max(total, 0));
}

bool isSystemComment(const QString& content)
{
    // Any text that begins with '[' and has a ']' anywhere counts, so a user comment that happens
    // to start with a bracketed word is classed as a system comment too.
    return content.startsWith(u'[') && content.contains(u']');
}

QString commentFileType(const QString& mime)
{
    // Only the MIME prefix matters; anything that is not image, video or audio, including an empty
    // string, is "file".
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audio");
    return QStringLiteral("file");
}

namespace {

// Numbers use up to 17 significant digits, so an integer size like 1024 prints as "1024" and
// fractional values keep full precision. Null, arrays and objects give an empty string.
QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

CommentAttachment imageAt(const QString& url)
{
    // Makes an image attachment that has only a URL: the other text fields are empty and size is
    // unset.
    return CommentAttachment {url, QStringLiteral("image"), {}, {}, std::nullopt};
}

} // namespace

QList<CommentAttachment> parseAttachments(const std::optional<QString>& value)
{
    // Three forms are accepted: a bare string, read as one image URL; a JSON array of objects; or
    // a JSON array of URL strings. Anything malformed, such as bad JSON, a non-array or a mixed
    // array, falls back to treating the whole value as one image URL instead of failing. An empty
    // value or an empty array gives no attachments.
    if (!value || value->isEmpty())
        return {};
    if (!value->startsWith(u'['))
        return {imageAt(*value)};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(value->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {imageAt(*value)};
    const QJsonArray array = doc.array();
    QList<CommentAttachment> out;
    // The first element decides the form. A later non-object in an object array throws away
    // everything parsed so far.
    if (!array.isEmpty() && array.first().isObject()) {
        for (const QJsonValue& v : array) {
            if (!v.isObject())
                return {imageAt(*value)};
            const QJsonObject o = v.toObject();
            CommentAttachment a;
            a.url = textOf(o.value(QLatin1String("url")));
            // A missing type defaults to "image", but a type that is present and null becomes an
            // empty string.
            a.type
                = o.contains(QLatin1String("type")) ? textOf(o.value(QLatin1String("type"))) : QStringLiteral("image");
            a.name = textOf(o.value(QLatin1String("name")));
            a.mime = textOf(o.value(QLatin1String("mime")));
            const QJsonValue size = o.value(QLatin1String("size"));
            // Size stays unset when absent or null, so an unknown size stays distinct from a
            // stored "0".
            if (!size.isUndefined() && !size.isNull())
                a.size = textOf(size);
            out.append(a);
        }
        return out;
    }
    for (const QJsonValue& v : array) {
        if (!v.isString())
            return {imageAt(*value)};
        out.append(imageAt(v.toString()));
    }
    return out;
}

QString attachmentsValue(const QList<CommentAttachment>& files)
{
    // Key order is part of the stored format, which QJsonObject would sort: written by hand.
    const auto quoted = [](const QString& s) {
        // Serialises a one-element JSON array and strips the brackets, which yields a properly
        // escaped JSON string literal: a"b becomes "a\"b".
        const QByteArray one = QJsonDocument(QJsonArray {s}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(one.mid(1, one.size() - 2));
    };
    QStringList parts;
    for (const CommentAttachment& f : files) {
        // Every field, size included, is written as a JSON string, and a missing size is stored as
        // "0". An empty list gives "[]", which parseAttachments reads back as no attachments.
        parts.append(QStringLiteral("{\"url\":%1,\"type\":%2,\"name\":%3,\"mime\":%4,\"size\":%5}")
                         .arg(quoted(f.url), quoted(f.type), quoted(f.name), quoted(f.mime),
                             quoted(f.size.value_or(QStringLiteral("0")))));
    }
    return u'[' + parts.join(u',') + u']';
}

QString commentMimeFromExt(const QString& extension)
{
    // Expects the extension without its dot, in any letter case. The table is built once, on the
    // first call, and anything unlisted maps to application/octet-stream.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const auto add = [&t](std::initializer_list<const char*> exts, const char* mime) {
            for (const char* e : exts)
                t.insert(QString::fromLatin1(e), QString::fromLatin1(mime));
        };
        add({"jpg", "jpeg", "jfif", "jpe"}, "image/jpeg");
        add({"png"}, "image/png");
        add({"gif"}, "image/gif");
        add({"webp"}, "image/webp");
        add({"heic", "heif"}, "image/heic");
        add({"bmp"}, "image/bmp");
        add({"wbmp"}, "image/vnd.wap.wbmp");
        add({"mp4"}, "video/mp4");
        add({"mov"}, "video/quicktime");
        add({"avi"}, "video/x-msvideo");
        add({"mkv"}, "video/x-matroska");
        add({"webm"}, "video/webm");
        add({"m4v"}, "video/x-m4v");
        add({"3gp"}, "video/3gpp");
        add({"wmv"}, "video/x-ms-wmv");
        add({"asf"}, "video/x-ms-asf");
        add({"flv"}, "video/x-flv");
        add({"mpg", "mpeg"}, "video/mpeg");
        add({"ts", "mts", "m2ts"}, "video/mp2t");
        add({"ogv"}, "video/ogg");
        add({"mp3"}, "audio/mpeg");
        add({"wav"}, "audio/wav");
        add({"aac"}, "audio/aac");
        add({"m4a"}, "audio/m4a");
        add({"pdf"}, "application/pdf");
        add({"doc"}, "application/msword");
        add({"docx"}, "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
        add({"xls"}, "application/vnd.ms-excel");
        add({"xlsx"}, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        add({"txt"}, "text/plain");
        add({"csv"}, "text/csv");
        add({"zip"}, "application/zip");
        return t;
    }();
    return table.value(extension.toLower(), QStringLiteral("application/octet-stream"));
}

QString lastPathSegment(const QString& path)
{
    // Cuts at whichever separator, '/' or '\\', comes last. For "a/b\\c.txt" that gives "c.txt".
    // With no separator, lastIndexOf gives -1 and the whole string is returned; a trailing
    // separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

AttachmentKind attachmentKindOf(const QString& mimeType, const QString& fileName)
{
    const QString name = fileName.toLower();
    // Order matters: a URI list is a link, and HTML (by MIME, or by an .html or .htm name) is
    // checked before the image and video prefixes. The file name is consulted only for HTML.
    if (mimeType == QLatin1String("text/uri-list"))
        return AttachmentKind::Link;
    if (mimeType == QLatin1String("text/html") || name.endsWith(QLatin1String(".html"))
        || name.endsWith(QLatin1String(".htm")))
        return AttachmentKind::Html;
    if (mimeType.startsWith(QLatin1String("image/")))
        return AttachmentKind::Image;
    if (mimeType.startsWith(QLatin1String("video/")))
        return AttachmentKind::Video;
    return AttachmentKind::File;
}

QString attachmentMimeFromName(const QString& fileName)
{
    static const QList<QPair<QStringList, QString>> table = {
        {{".jpg", ".jpeg", ".jfif", ".jpe"}, "image/jpeg"},
        {{".wbmp"}, "image/vnd.wap.wbmp"},
        {{".png"}, "image/png"},
        {{".gif"}, "image/gif"},
        {{".webp"}, "image/webp"},
        {{".svg"}, "image/svg+xml"},
        {{".bmp"}, "image/bmp"},
        {{".mp4"}, "video/mp4"},
        {{".webm"}, "video/webm"},
        {{".mov"}, "video/quicktime"},
        {{".mkv"}, "video/x-matroska"},
        {{".m4v"}, "video/x-m4v"},
        {{".avi"}, "video/x-msvideo"},
        {{".3gp"}, "video/3gpp"},
        {{".wmv"}, "video/x-ms-wmv"},
        {{".asf"}, "video/x-ms-asf"},
        {{".flv"}, "video/x-flv"},
        {{".mpg", ".mpeg"}, "video/mpeg"},
        {{".ts", ".mts", ".m2ts"}, "video/mp2t"},
        {{".ogv"}, "video/ogg"},
        {{".mp3"}, "audio/mpeg"},
        {{".wav"}, "audio/wav"},
        {{".ogg"}, "audio/ogg"},
        {{".pdf"}, "application/pdf"},
        {{".txt"}, "text/plain; charset=utf-8"},
        {{".json"}, "application/json"},
        {{".zip"}, "application/zip"},
        {{".csv"}, "text/csv; charset=utf-8"},
        {{".doc"}, "application/msword"},
        {{".docx"}, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {{".xls"}, "application/vnd.ms-excel"},
        {{".xlsx"}, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    // Suffixes include the dot and are matched against the lowercased name; the first match in
    // table order wins. Unlike commentMimeFromExt, the text types carry a charset, svg, json and
    // ogg are known, and heic, aac and m4a are not.
    const QString name = fileName.toLower();
    for (const auto& [suffixes, mime] : table)
        for (const QString& s : suffixes)
            if (name.endsWith(s))
                return mime;
    return QStringLiteral("application/octet-stream");
}

std::optional<QString> normalizeAttachmentLink(const QString& text)
{
    QString url = text.trimmed();
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        url.prepend(QLatin1String("https://"));
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    return url;
}

QString linkHost(const QString& url)
{
    // Empty when the text has no host that QUrl can parse.
    return QUrl(url).host();
}

// Each mention runs from '@' up to the next zero-width space, newline or end of text. Each pair
// holds the index of the '@' and the index just past the span, and spans never overlap because
// scanning resumes after each one. For "hi @An", then a zero-width space, then " ok", the span is
// 3 to 7.
QList<TextSpan> taskMentionSpans(const QString& text)
{
    constexpr char16_t zwsp = 0x200B;
    QList<TextSpan> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != u'@') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && text[j] != zwsp && text[j] != u'\n')
            ++j;
        if (j == i + 1) { // "@" alone: the expression needs one character
            ++i;
            continue;
        }
        // The terminating zero-width space belongs to the span; a terminating newline does not.
        if (j < n && text[j] == zwsp)
            ++j;
        out.append({int(i), int(j)});
        i = j;
    }
    return out;
}

RemindOutcome remindOutcome(const QList<QPair<QString, QString>>& nameAndCode)
{
    int ok = 0;
    QString failure;
    // Each failing entry overwrites the message, so only the last failure is reported.
    for (const auto& [name, code] : nameAndCode) {
        if (code == QStringLiteral("ok"))
            ++ok;
        else if (code == QStringLiteral("not_member"))
            failure = name + QStringLiteral(" không còn trong nhiệm vụ");
        else if (code == QStringLiteral("task_done"))
            failure = QStringLiteral("Nhiệm vụ đã hoàn thành");
        else
            failure = QStringLiteral("Nhắc ") + name + QStringLiteral(" thất bại");
    }
    const int n = int(nameAndCode.size());
    // If every entry succeeded, the result is success, naming the one person or counting them. If
    // only some did, it is info with ok/n plus the last failure: [(A, ok), (B, not_member)] gives
    // 1/2 with B's message. If none did, or the list is empty, it is an error with the last
    // failure or a generic retry text.
    if (n > 0 && ok == n)
        return {ToastKind::Success,
            n == 1 ? QStringLiteral("Đã nhắc ") + nameAndCode.first().first
                   : QStringLiteral("Đã nhắc %1 người").arg(n)};
    if (ok > 0)
        return {ToastKind::Info, QStringLiteral("Đã nhắc %1/%2 người — ").arg(ok).arg(n) + failure};
    return {ToastKind::Error, failure.isEmpty() ? QStringLiteral("Nhắc thất bại, thử lại") : failure};
}

QString deadlineErrorText(const QString& code)
{
    static const QHash<QString, QString> texts {
        {QStringLiteral("task_done"), QStringLiteral("Nhiệm vụ đã hoàn thành")},
        {QStringLiteral("bad_due"), QStringLiteral("Hạn mới phải muộn hơn hạn hiện tại")},
        {QStringLiteral("no_due"), QStringLiteral("Nhiệm vụ chưa đặt hạn chót")},
        {QStringLiteral("not_member"), QStringLiteral("Bạn không thuộc nhiệm vụ này")},
        {QStringLiteral("reason_required"), QStringLiteral("Vui lòng nhập lý do xin gia hạn")},
        {QStringLiteral("has_subtasks"), QStringLiteral("Nhiệm vụ có việc con — theo dõi theo từng việc con")},
    };
    // Unknown codes get a generic retry message.
    return texts.value(code, QStringLiteral("Có lỗi, thử lại"));
}

QString activityActionLabel(const QString& action)
{
    static const QHash<QString, QString> labels {
        {QStringLiteral("status_change"), QStringLiteral("Đổi trạng thái")},
        {QStringLiteral("status_changed"), QStringLiteral("Đổi trạng thái")},
        {QStringLiteral("assignee_change"), QStringLiteral("Đổi thành viên")},
        {QStringLiteral("subtask_added"), QStringLiteral("Thêm task con")},
        {QStringLiteral("subtask_updated"), QStringLiteral("Sửa task con")},
        {QStringLiteral("subtask_deleted"), QStringLiteral("Xoá task con")},
        {QStringLiteral("subtask_claimed"), QStringLiteral("Nhận task con")},
        {QStringLiteral("subtask_status_change"), QStringLiteral("Đổi trạng thái task con")},
        {QStringLiteral("await_confirm"), QStringLiteral("Chờ xác nhận hoàn thành")},
        {QStringLiteral("task_edited"), QStringLiteral("Sửa nhiệm vụ")},
        {QStringLiteral("created"), QStringLiteral("Tạo nhiệm vụ")},
        {QStringLiteral("assigned"), QStringLiteral("Giao việc")},
    };
    // An unknown action comes back unchanged as its own label; both spellings of the status-change
    // key share one label.
    return labels.value(action, action);
}

bool isWebAddress(const QString& url)
{
    // Unlike normalizeAttachmentLink, this parses in QUrl's default tolerant mode and adds no
    // scheme: only http or https with a non-empty host passes.
    const QUrl u(url);
    return u.isValid() && !u.host().isEmpty()
        && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"));
}

} // namespace tl
