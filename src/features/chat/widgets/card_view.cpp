/*
 * Builds the drawable model of a chat card from its message and metadata. buildCardView dispatches
 * on CardKind to one builder per card family. Each builder fills the header (accent, icon, label,
 * subtitle), the route and subject id, then appends body items in display order; kinds handled by
 * no case here go to buildDutyCard. A builder shows an action bar only when the context's user id
 * equals an id in the metadata and the status is pending, and otherwise usually shows a status
 * pill. After dispatch, buildCardView adds the open button for task outcome kinds and a default
 * border, while buildCallLogView and deadlineErrText build the call line and error texts.
 */
#include "src/features/chat/widgets/card_view.h"

#include "src/features/chat/widgets/card_parts.h"
#include "src/features/chat/widgets/duty_cards.h"

#include "src/core/models/leave_request.h"
#include "src/core/theme/app_colors.h"
#include "src/core/utils/formatters.h"
#include "src/core/utils/task_description.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace tl::cards {

namespace {

using namespace parts;

// One static list shared by every card. Its order fixes the bar button indices that CardBarStates
// records as running.
const QList<CardButton>& commitList()
{
    static const QList<CardButton> l {
        {CardAction::Commit, u"Tôi sẽ hoàn thành đúng hạn"_s, u"check-circle"_s, BtnStyle::Primary},
        {CardAction::RequestExtend, u"Xin gia hạn"_s, u"clock-countdown"_s, BtnStyle::Outline}};
    return l;
}
// Same shape as the commit list, but with report-done in first place; the extension request stays
// second in both lists.
const QList<CardButton>& overdueList()
{
    static const QList<CardButton> l {
        {CardAction::ReportDone, u"Báo đã hoàn thành"_s, u"check-square-offset"_s, BtnStyle::Primary},
        {CardAction::RequestExtend, u"Xin gia hạn"_s, u"clock-countdown"_s, BtnStyle::Outline}};
    return l;
}

// Empty without a task id. The open buttons are then built disabled from the same optional.
QString taskRoute(const std::optional<QString>& id)
{
    return id ? u"/tasks/"_s + *id : QString();
}

// Serves both invitations and reminders; the added flag is ignored for reminders. Cards without a
// numeric v equal to 2 get the short layout: title, priority and due chips, then the open button.
// Version 2 cards add creator and description lines and a code chip, then either the commit bar or
// a status pill.
void taskInvite(CardView& v, const Keys& k, const Message& msg, const CardContext& c, bool reminder)
{
    const QColor accent = c.dark ? kGreenDark : AppColors::brandColor;
    v.accent = v.iconColor = accent;
    v.icon = reminder ? u"bell-ringing"_s : u"clipboard-text"_s;
    const bool added = !reminder && k.flag("added");
    const QString sender = msg.sender.displayName;
    if (reminder) {
        v.label = u"NHẮC NHIỆM VỤ"_s;
        v.subtitle = c.own ? u"Bạn đã nhắc nhiệm vụ này"_s : u"Nhắc bạn hoàn thành nhiệm vụ"_s;
    } else if (added) {
        v.label = u"THÊM VÀO NHIỆM VỤ"_s;
        // Three-way choice: the viewer's own message first, then the sender's name when the
        // context shows sender names, then a generic text.
        v.subtitle = c.own ? u"Bạn đã thêm vào nhiệm vụ"_s
            : c.senderName ? sender + u" đã thêm bạn vào nhiệm vụ"_s
                           : u"Bạn đã được thêm vào nhiệm vụ"_s;
    } else {
        v.label = u"GIAO NHIỆM VỤ"_s;
        v.subtitle = c.own ? u"Bạn đã giao nhiệm vụ"_s
            : c.senderName ? sender + u" giao cho bạn"_s
                           : u"Bạn được giao nhiệm vụ"_s;
    }
    const auto taskId = k.opt("task_id");
    v.route = taskRoute(taskId);
    v.subjectId = taskId.value_or(QString());
    v.body << title(k.text("task_title", u"Nhiệm vụ"_s));
    // A missing or unknown priority adds no chip.
    const QString priority = k.text("priority");
    std::optional<Badge> prio;
    if (priority == "high"_L1)
        prio = Badge {c.dark ? QColor(0xFFF87171) : AppColors::dangerColor, u"Ưu tiên Cao"_s, u"flag"_s};
    else if (priority == "medium"_L1)
        prio = Badge {c.dark ? QColor(0xFFFBBF24) : kAmber, u"Ưu tiên Vừa"_s, u"flag"_s};
    else if (priority == "low"_L1)
        prio = Badge {c.dark ? QColor(0xFF94A3B8) : QColor(0xFF475569), u"Ưu tiên Thấp"_s, u"flag"_s};
    const auto due = dueInfo(k.value("due_date"), c.dark, c.now);
    // Only a JSON number equal to 2 counts; a string "2" keeps the short layout.
    const bool v2 = k.value("v").isDouble() && k.value("v").toDouble() == 2;
    if (!v2) {
        QList<Badge> row;
        if (prio)
            row << *prio;
        if (due)
            row << *due;
        if (!row.isEmpty())
            v.body << chips(row);
        v.body << openButton(u"Mở nhiệm vụ"_s, AppColors::brandColor, taskId.has_value(), true);
        return;
    }
    const QString creator = k.text("creator_name");
    const QString preview = taskDescriptionPreview(k.opt("desc_preview"));
    if (!creator.isEmpty())
        v.body << CardItem {.type = Type::Text, .text = u"Người giao: "_s + creator, .maxLines = 1};
    if (!preview.isEmpty())
        v.body << CardItem {.type = Type::Text, .text = preview, .maxLines = 3};
    QList<Badge> row;
    const QString code = k.text("code");
    if (!code.isEmpty())
        row << Badge {accent, code, u"tag"_s};
    if (prio)
        row << *prio;
    if (due)
        row << *due;
    if (!row.isEmpty())
        v.body << chips(row);
    const QString status = k.text("status", u"pending"_s);
    v.due = k.date("due_date");
    // The bar needs the viewer to be the assignee, the status to be pending and a due date that
    // parses. An empty user id never shows the bar.
    const bool showBar = !c.userId.isEmpty() && c.userId == k.text("assignee_id") && status == "pending"_L1 && v.due;
    if (showBar) {
        v.body << bar(commitList());
        // With the bar shown, opening the task moves to a small button under the bar instead of
        // the full open button.
        v.body << CardItem {.type = Type::SmallOpen,
            .text = u"Mở nhiệm vụ"_s,
            .color = AppColors::brandColor,
            .enabled = taskId.has_value()};
        return;
    }
    // memberStatusBadge gives none for "pending", so a pending card seen by anyone other than the
    // assignee shows no pill.
    if (const auto b = memberStatusBadge(status, k.date("extend_new_due"), k.opt("note")))
        v.body << pill(b->label, b->color);
    v.body << openButton(u"Mở nhiệm vụ"_s, AppColors::brandColor, taskId.has_value(), true);
}

// Only the phase "overdue" switches the accent, icon, texts and bar to their overdue forms; any
// other or missing phase is treated as an upcoming reminder.
void taskDeadline(CardView& v, const Keys& k, const CardContext& c)
{
    const bool overdue = k.text("phase") == "overdue"_L1;
    v.accent = v.iconColor = overdue ? AppColors::dangerColor : AppColors::brandColor;
    v.border = alpha(v.accent, 0.5);
    v.icon = overdue ? u"warning"_s : u"alarm"_s;
    v.label = overdue ? u"NHIỆM VỤ QUÁ HẠN"_s : u"NHẮC HẠN NHIỆM VỤ"_s;
    v.subtitle = overdue ? u"Nhiệm vụ đã quá hạn"_s : u"Nhiệm vụ sắp tới hạn"_s;
    const auto taskId = k.opt("task_id");
    v.route = taskRoute(taskId);
    v.subjectId = taskId.value_or(QString());
    v.body << title(k.text("task_title", u"Nhiệm vụ"_s));
    v.due = k.date("due_at");
    if (v.due)
        v.body << chip(u"clock"_s, (overdue ? u"Quá hạn · "_s : u"Hạn "_s) + fmtDeadlineDue(*v.due), v.accent);
    const QString status = k.text("status", u"pending"_s);
    if (!c.userId.isEmpty() && c.userId == k.text("assignee_id") && status == "pending"_L1)
        v.body << bar(overdue ? overdueList() : commitList());
    else if (const auto b = memberStatusBadge(status, k.date("extend_new_due"), k.opt("note")))
        v.body << pill(b->label, b->color);
    v.body << openButton(u"Mở nhiệm vụ"_s, v.accent, taskId.has_value());
    // Settled cards are drawn at 0.7 opacity, as the other request cards are.
    if (status != "pending"_L1)
        v.opacity = 0.7;
}

// The task owner confirms here, so the bar goes to owner_id rather than the assignee. Both
// "done_reported" and "confirmed" show the confirmed pill. Pending cards seen by non-owners, and
// unknown statuses, fall through to the waiting pill.
void taskDoneRequest(CardView& v, const Keys& k, const CardContext& c)
{
    v.accent = v.iconColor = c.dark ? kGreenDark : AppColors::brandColor;
    v.border = alpha(v.accent, 0.5);
    v.icon = u"check-square-offset"_s;
    v.label = u"BÁO HOÀN THÀNH"_s;
    const QString reporter = k.text("reporter_name", u"Thành viên"_s);
    v.subtitle = c.own ? u"Bạn đã báo hoàn thành"_s : reporter + u" đã báo hoàn thành"_s;
    const auto taskId = k.opt("task_id");
    v.route = taskRoute(taskId);
    v.subjectId = taskId.value_or(QString());
    v.body << title(k.text("task_title", u"Nhiệm vụ"_s));
    v.due = k.date("due_date");
    if (v.due)
        v.body << chip(u"clock"_s, u"Hạn "_s + fmtDeadlineDue(*v.due), v.accent);
    const QString status = k.text("status", u"pending"_s);
    if (!c.userId.isEmpty() && c.userId == k.text("owner_id") && status == "pending"_L1) {
        v.body << bar({{CardAction::ReportDone, u"Xác nhận hoàn thành"_s, u"seal-check"_s, BtnStyle::Primary}});
    } else if (status == "done_reported"_L1 || status == "confirmed"_L1) {
        v.body << pill(u"✅ Đã xác nhận hoàn thành"_s, AppColors::brandColor);
    } else if (status == "superseded"_L1 || status == "expired"_L1) {
        v.body << pill(k.text("note", u"Hết hiệu lực"_s), kGrey);
    } else {
        v.body << pill(u"⏳ Chờ chủ nhiệm vụ xác nhận"_s, kAmber);
    }
    v.body << openButton(u"Mở nhiệm vụ"_s, v.accent, taskId.has_value());
    if (status != "pending"_L1)
        v.opacity = 0.7;
}

// Title and reason appear only when present. The chip shows old → new when both dues parse, the
// new due alone when only it parses, and nothing when the new due is missing.
void taskExtendRequest(CardView& v, const Keys& k, const CardContext& c)
{
    v.accent = v.iconColor = kAmber;
    v.border = alpha(v.accent, 0.5);
    v.icon = u"clock-countdown"_s;
    v.label = u"XIN GIA HẠN"_s;
    const QString requester = k.text("requester_name", u"Thành viên"_s);
    v.subtitle = c.own ? u"Bạn xin gia hạn"_s : requester + u" xin gia hạn"_s;
    const auto taskId = k.opt("task_id");
    v.route = taskRoute(taskId);
    v.subjectId = taskId.value_or(QString());
    if (const auto t = k.opt("task_title"))
        v.body << title(*t);
    if (const auto r = k.opt("reason"))
        v.body << quote(*r);
    const auto oldDue = k.date("old_due");
    v.due = k.date("new_due");
    if (v.due)
        v.body << chip(u"clock"_s,
            oldDue ? fmtDeadlineDue(*oldDue) + u" → "_s + fmtDeadlineDue(*v.due)
                   : u"Hạn mới "_s + fmtDeadlineDue(*v.due),
            v.accent);
    const QString status = k.text("status", u"pending"_s);
    // The owner gets approve and reject buttons; anyone else, or any settled status, gets a pill
    // chosen by addStatusPill from this table.
    if (!c.userId.isEmpty() && c.userId == k.text("owner_id") && status == "pending"_L1)
        v.body << bar({{CardAction::ApproveExtension, u"Đồng ý"_s, u"check"_s, BtnStyle::Primary},
            {CardAction::RejectExtension, u"Từ chối"_s, u"x"_s, BtnStyle::Danger}});
    else
        addStatusPill(v, status,
            {{"approved"_L1, u"✅ Đã đồng ý"_s, AppColors::brandColor},
                {"rejected"_L1, u"❌ Đã từ chối"_s, AppColors::dangerColor},
                {"superseded"_L1, k.text("note", u"Hết hiệu lực"_s), kGrey},
                {"expired"_L1, k.text("note", u"Hết hiệu lực"_s), kGrey}});
    v.body << openButton(u"Mở nhiệm vụ"_s, v.accent, taskId.has_value());
    if (status != "pending"_L1)
        v.opacity = 0.7;
}

// When the title key is missing, the title is taken from the text between the first two double
// quotes of the message content, so `Extension for "Report" approved` gives "Report". With fewer
// than two quotes, or nothing left after trimming, the fixed fallback is used.
void taskOutcome(CardView& v, const Keys& k, const Message& msg, const CardContext& c, bool cancelled)
{
    QString t = k.text("task_title");
    if (t.isEmpty()) {
        const qsizetype a = msg.content.indexOf(u'"');
        const qsizetype b = a >= 0 ? msg.content.indexOf(u'"', a + 1) : -1;
        if (b > a)
            t = msg.content.mid(a + 1, b - a - 1).trimmed();
    }
    if (t.isEmpty())
        t = u"Nhiệm vụ"_s;
    const bool approved = k.flag("approved");
    v.label = u"GIA HẠN"_s;
    // Cancellation wins over the approved flag. The label is the same for all three outcomes; only
    // the accent, icon and subtitle change.
    if (cancelled) {
        v.accent = QColor(0xFF6B7280);
        v.icon = u"arrow-counter-clockwise"_s;
        v.subtitle = u"Đã huỷ yêu cầu gia hạn"_s;
    } else if (approved) {
        v.accent = c.dark ? kGreenDark : AppColors::brandColor;
        v.icon = u"check-circle"_s;
        v.subtitle = u"Đã đồng ý gia hạn"_s;
    } else {
        v.accent = AppColors::dangerColor;
        v.icon = u"x-circle"_s;
        v.subtitle = u"Đã từ chối gia hạn"_s;
    }
    v.iconColor = v.accent;
    v.body << title(t);
    // A new due chip is shown only for an approval that was not cancelled, and only when new_due
    // parses.
    if (!cancelled && approved)
        if (const auto d = k.date("new_due"))
            v.body << chip(u"clock"_s, u"Hạn mới "_s + fmtDeadlineDue(*d), v.accent);
}

void taskDone(CardView& v, const Keys& k, const Message& msg, const CardContext& c)
{
    // by_owner switches the subtitle and chip from the done wording to the confirmation wording.
    const bool byOwner = k.flag("by_owner");
    v.accent = v.iconColor = c.dark ? kGreenDark : AppColors::brandColor;
    v.icon = u"check-square-offset"_s;
    v.label = u"NHIỆM VỤ HOÀN THÀNH"_s;
    const QString s = msg.sender.displayName;
    if (!byOwner)
        v.subtitle = c.own ? u"Bạn đã báo hoàn thành"_s
            : c.senderName ? s + u" đã hoàn thành"_s
                           : u"Đã hoàn thành nhiệm vụ"_s;
    else
        v.subtitle = c.own ? u"Bạn đã xác nhận hoàn thành"_s
            : c.senderName ? s + u" đã xác nhận hoàn thành"_s
                           : u"Đã xác nhận hoàn thành"_s;
    v.body << title(k.text("task_title", u"Nhiệm vụ"_s));
    v.body << chip(u"check-circle"_s, byOwner ? u"Đã xác nhận"_s : u"Đã hoàn thành"_s, v.accent);
}

void taskReopen(CardView& v, const Keys& k, const Message& msg, const CardContext& c)
{
    v.accent = v.iconColor = c.dark ? QColor(0xFFFBBF24) : kAmber;
    v.icon = u"arrow-clockwise"_s;
    v.label = u"NHIỆM VỤ MỞ LẠI"_s;
    v.subtitle = c.own ? u"Bạn đã mở lại nhiệm vụ"_s
        : c.senderName ? msg.sender.displayName + u" đã mở lại nhiệm vụ"_s
                       : u"Đã mở lại nhiệm vụ"_s;
    v.body << title(k.text("task_title", u"Nhiệm vụ"_s));
    v.body << chip(u"arrows-clockwise"_s, u"Đang làm lại"_s, v.accent);
}

void subtaskClaimed(CardView& v, const Keys& k, const Message& msg, const CardContext& c)
{
    v.accent = v.iconColor = c.dark ? QColor(0xFF60A5FA) : QColor(0xFF2563EB);
    v.icon = u"hand"_s;
    v.label = u"VIỆC CON ĐÃ CÓ NGƯỜI NHẬN"_s;
    v.subtitle = c.own ? u"Bạn đã nhận làm việc con"_s
        : c.senderName ? msg.sender.displayName + u" đã nhận làm việc con"_s
                       : u"Đã nhận làm việc con"_s;
    v.body << title(k.text("subtask_title", u"Việc con"_s));
    // The parent task's title, when present, becomes a chip under the subtask title rather than a
    // second title.
    if (const auto t = k.opt("task_title"))
        v.body << chip(u"folder-open"_s, *t, v.accent);
}

// The icon uses a different colour from the accent, unlike the other builders.
void docShare(CardView& v, const Keys& k, const Message& msg, const CardContext& c)
{
    v.accent = c.dark ? kGreenDark : AppColors::brandColor;
    v.iconColor = c.dark ? QColor(0xFF60A5FA) : QColor(0xFF2563EB);
    v.icon = u"folder-simple"_s;
    v.label = u"TÀI LIỆU ĐƯỢC CHIA SẺ"_s;
    v.subtitle = c.own ? u"Bạn đã chia sẻ tài liệu"_s
        : c.senderName ? msg.sender.displayName + u" chia sẻ với bạn"_s
                       : u"Bạn được chia sẻ tài liệu"_s;
    // Each object in docs becomes one Doc item and non-objects are skipped. A missing or empty
    // array leaves the body without documents.
    for (const QJsonValue& e : k.value("docs").toArray()) {
        if (!e.isObject())
            continue;
        const CardMetadata d(e.toObject());
        CardDoc doc;
        doc.name = d.text(u"name"_s, u"Tài liệu"_s);
        doc.emoji = d.text(u"doc_type"_s) == "sheet"_L1 ? u"📊"_s : u"📄"_s;
        doc.url = d.text(u"url"_s, QString());
        v.body << CardItem {.type = Type::Doc, .color = v.accent, .doc = doc};
    }
    if (const auto role = k.opt("role_label"))
        v.body << chip(
            role->toLower().contains(u"sửa"_s) ? u"pencil-simple"_s : u"eye"_s, u"Quyền "_s + *role, v.accent);
}

void leaveRequest(CardView& v, const Keys& k, const CardContext& c)
{
    v.accent = v.iconColor = c.dark ? QColor(0xFF60A5FA) : QColor(0xFF2563EB);
    v.border = alpha(v.accent, 0.5);
    v.icon = u"calendar-dots"_s;
    v.label = u"ĐƠN XIN PHÉP"_s;
    v.subtitle = c.own ? u"Bạn gửi đơn"_s : k.text("requester_name", u"Nhân sự"_s) + u" gửi đơn xin duyệt"_s;
    const auto requestId = k.opt("request_id");
    v.route = requestId ? u"/leaves/"_s + *requestId : QString();
    v.subjectId = requestId.value_or(QString());
    const auto type = Closed<LeaveType>::fromText(k.text("type", u"other"_s)).value();
    v.body << title(k.text("type_label", leaveTypeLabel(type)));
    // A missing or non-numeric total_days counts as 0 and is shown as such in the range text.
    const double days = k.value("total_days").isDouble() ? k.value("total_days").toDouble() : 0;
    const QString range = leaveRangeText(k.date("start_at"), k.date("end_at"), isHourlyLeave(type), days);
    if (!range.isEmpty())
        v.body << chip(u"clock"_s, range, v.accent);
    if (const auto r = k.opt("reason_preview"))
        v.body << quote(*r);
    const QString status = k.text("status", u"pending"_s);
    const QString note = k.text("note");
    // Appends the note after a middle dot only when it is non-empty; the pending pill never gets
    // it.
    const auto withNote = [&](const QString& s) { return note.isEmpty() ? s : s + u" · "_s + note; };
    if (!c.userId.isEmpty() && c.userId == k.text("approver_id") && status == "pending"_L1)
        v.body << bar({{CardAction::ApproveLeave, u"Đồng ý"_s, u"check"_s, BtnStyle::Primary},
            {CardAction::RejectLeave, u"Từ chối"_s, u"x"_s, BtnStyle::Danger}});
    else if (status == "approved"_L1)
        v.body << pill(withNote(u"✅ Đã duyệt"_s), AppColors::brandColor);
    else if (status == "rejected"_L1)
        v.body << pill(withNote(u"❌ Bị từ chối"_s), AppColors::dangerColor);
    else if (status == "cancelled"_L1)
        v.body << pill(withNote(u"↩️ Đã huỷ"_s), kGrey);
    else if (status == "pending"_L1 && c.own)
        v.body << pill(u"⏳ Đang chờ duyệt"_s, kAmber);
    v.body << openButton(u"Mở đơn"_s, v.accent, requestId.has_value());
    if (status != "pending"_L1)
        v.opacity = 0.7;
}

// There is no own-message wording, status pill, bar or subject id here: the card always addresses
// the colleague asked to help.
void leaveHandover(CardView& v, const Keys& k)
{
    v.accent = v.iconColor = kAmber;
    v.border = alpha(v.accent, 0.5);
    v.icon = u"handshake"_s;
    v.label = u"BÀN GIAO CÔNG VIỆC"_s;
    const QString requester = k.text("requester_name", u"Đồng nghiệp"_s);
    v.subtitle = requester + u" nhờ bạn hỗ trợ"_s;
    const auto requestId = k.opt("request_id");
    v.route = requestId ? u"/leaves/"_s + *requestId : QString();
    const auto type = Closed<LeaveType>::fromText(k.text("type", u"other"_s)).value();
    v.body << title(requester + u" xin "_s + k.text("type_label", leaveTypeLabel(type)));
    const auto start = k.date("start_at"), end = k.date("end_at");
    // No day count in the handover's keys: the calendar days from start to end, both included.
    const QString range
        = leaveRangeText(start, end, isHourlyLeave(type), start && end ? inclusiveDays(*start, *end) : 0);
    if (!range.isEmpty())
        v.body << chip(u"clock"_s, range, v.accent);
    v.body << openButton(u"Mở đơn"_s, v.accent, requestId.has_value());
}

// The occurrence count comes from occurrence_count when it is a whole number, and otherwise from
// the number of occurrence dates that parse. Unparsable dates are dropped, so the chip list can be
// shorter than the count.
void calendar(CardView& v, const Keys& k, const CardContext& c)
{
    const QString kind = k.text("kind", u"calendar_reminder"_s);
    QList<QDateTime> dates;
    for (const QJsonValue& e : k.value("occurrence_dates").toArray())
        if (const auto d = parseDeadlineDate(e))
            dates << *d;
    const auto count = k.m.wholeNumber(u"occurrence_count"_s);
    const int n = count ? int(*count) : int(dates.size());
    const CalendarStyle style = calendarStyle(kind, k.flag("late"), c.dark, n);
    v.accent = v.iconColor = style.color;
    v.border = alpha(v.accent, 0.5);
    v.icon = style.icon;
    v.label = style.label;
    v.subtitle = kind == "calendar_updated"_L1 ? calendarUpdatedSubtitle(k.value("changed")) : style.subtitle;
    const auto eventId = k.opt("event_id");
    v.route = eventId ? u"/calendar/"_s + *eventId : QString();
    v.body << title(k.text("event_title", u"Sự kiện"_s));
    const auto start = k.date("occurrence_start"), end = k.date("occurrence_end");
    const bool allDay = k.flag("all_day");
    QList<Badge> row;
    // A multi-occurrence event lists its dates instead of a single when-text. Nine dates give six
    // date chips and "+3"; a timed event also gets a time-only chip in front of them.
    if (n > 1 && !dates.isEmpty()) {
        if (!allDay && start)
            row << Badge {v.accent, calendarTimeOnly(*start, end), u"clock"_s};
        for (qsizetype i = 0; i < std::min<qsizetype>(6, dates.size()); ++i)
            row << Badge {v.accent, dates[i].toString(u"dd/MM"_s), u"calendar-blank"_s};
        if (dates.size() > 6)
            row << Badge {v.accent, u"+%1 buổi"_s.arg(dates.size() - 6), u"dots-three"_s};
    } else if (const QString when = calendarWhenText(start, end, allDay); !when.isEmpty()) {
        row << Badge {v.accent, when, u"clock"_s};
    }
    if (allDay)
        row << Badge {v.accent, u"Cả ngày"_s, u"calendar-star"_s};
    if (const auto loc = k.opt("location"))
        row << Badge {v.accent, *loc, u"map-pin"_s};
    // A member count of one or less adds no chip.
    if (const auto members = k.m.wholeNumber(u"member_count"_s); members && *members > 1)
        row << Badge {v.accent, u"%1 người"_s.arg(*members), u"users"_s};
    if (k.flag("recurring"))
        row << Badge {v.accent, u"Lặp lại"_s, u"repeat"_s};
    if (!row.isEmpty())
        v.body << chips(row);
    v.body << openButton(u"Mở sự kiện"_s, v.accent, eventId.has_value());
    // Both cancelled kinds are dimmed; restored and updated events keep full opacity.
    if (kind == "calendar_cancelled"_L1 || kind == "calendar_occurrence_cancelled"_L1)
        v.opacity = 0.7;
}

} // namespace

// Returns the first item of that type, or null when there is none.
const CardItem* CardView::find(CardItem::Type type) const
{
    for (const CardItem& i : body)
        if (i.type == type)
            return &i;
    return nullptr;
}

// The buttons of the first bar item, or an empty list. A position in this list is the button index
// that CardBarStates stores.
QList<CardButton> CardView::barButtons() const
{
    const CardItem* b = find(CardItem::Type::Bar);
    return b ? b->buttons : QList<CardButton> {};
}

// Keys wraps the metadata once and is shared by the builder and the closing steps below.
CardView buildCardView(const Message& message, const CardMetadata& meta, CardKind kind, const CardContext& c)
{
    CardView v;
    const Keys k {meta};
    switch (kind) {
    case CardKind::TaskInvite:
    case CardKind::TaskReminder:
        taskInvite(v, k, message, c, kind == CardKind::TaskReminder);
        break;
    case CardKind::DocShare:
        docShare(v, k, message, c);
        break;
    case CardKind::TaskDone:
        taskDone(v, k, message, c);
        break;
    case CardKind::TaskReopen:
        taskReopen(v, k, message, c);
        break;
    case CardKind::SubtaskClaimed:
        subtaskClaimed(v, k, message, c);
        break;
    case CardKind::TaskDeadline:
        taskDeadline(v, k, c);
        break;
    case CardKind::TaskDoneRequest:
        taskDoneRequest(v, k, c);
        break;
    case CardKind::TaskExtendRequest:
        taskExtendRequest(v, k, c);
        break;
    case CardKind::TaskExtendResult:
    case CardKind::TaskExtendCancelled:
        taskOutcome(v, k, message, c, kind == CardKind::TaskExtendCancelled);
        break;
    case CardKind::LeaveRequest:
        leaveRequest(v, k, c);
        break;
    case CardKind::LeaveHandover:
        leaveHandover(v, k);
        break;
    case CardKind::CalendarInvite:
    case CardKind::CalendarReminder:
    case CardKind::CalendarUpdated:
    case CardKind::CalendarCancelled:
    case CardKind::CalendarOccurrenceCancelled:
    case CardKind::CalendarOccurrenceRestored:
        calendar(v, k, c);
        break;
    default:
        buildDutyCard(v, meta, kind, c);
        break;
    }
    // The task outcome cards all end with the outlined open button in their accent.
    if (kind == CardKind::TaskExtendResult || kind == CardKind::TaskExtendCancelled || kind == CardKind::TaskDone
        || kind == CardKind::TaskReopen || kind == CardKind::SubtaskClaimed) {
        // Sets the route from task_id for these kinds, whose builders leave it unset, so the open
        // button and the route agree.
        const auto taskId = k.opt("task_id");
        v.route = taskRoute(taskId);
        v.body << openButton(u"Mở nhiệm vụ"_s, v.accent, taskId.has_value());
    }
    // Builders that set no border get a faint theme border; an invalid colour marks "not set".
    if (!v.border.isValid())
        v.border = c.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15);
    return v;
}

// An answered call uses the brand accent; a declined or missed call uses the danger accent. With
// sender names shown, the first line is the sender in the sender colour and the title moves to the
// second line. The second line joins title, duration and time with middle dots, so an answered 75
// s voice call without sender names gives "1:15 · " followed by the time.
CallLogView buildCallLogView(const Message& message, const CardMetadata& meta, bool senderName, const QDateTime& now)
{
    const CardMetadata::Call call = meta.call();
    CallLogView v;
    const bool answered = call.answered();
    v.accent = answered ? AppColors::brandColor : AppColors::dangerColor;
    const QString kindWord = call.video ? u"cuộc gọi video"_s : u"cuộc gọi thoại"_s;
    QString titleText;
    QString duration;
    if (answered) {
        v.icon = call.video ? u"video-camera"_s : u"phone"_s;
        // Without a length the answered title stands alone.
        titleText = call.video ? u"Cuộc gọi video"_s : u"Cuộc gọi thoại"_s;
        // Without a parsed length no duration is added, and the second line holds only the time.
        if (call.hasDuration)
            duration = fmtDuration(call.durationSeconds);
    } else if (call.status == CardMetadata::Call::Status::Declined) {
        v.icon = u"phone-x"_s;
        titleText = u"Đã từ chối "_s + kindWord;
    } else {
        v.icon = u"phone-incoming"_s;
        // Capitalises the first letter of the kind word, so the missed title starts with an
        // upper-case letter.
        titleText = kindWord.left(1).toUpper() + kindWord.mid(1) + u" nhỡ"_s;
    }
    const QString time = Formatters::messageTimestamp(message.createdAt, now);
    QStringList second;
    if (senderName) {
        v.first = message.sender.displayName;
        v.firstInSenderColor = true;
        second << titleText;
    } else {
        v.first = titleText;
    }
    if (!duration.isEmpty())
        second << duration;
    second << time;
    v.second = second.join(u" · "_s);
    return v;
}

QString deadlineErrText(const QString& code)
{
    static const QHash<QString, QString> texts {
        {u"already_pending"_s, u"Đã có người xin gia hạn, đang chờ duyệt"_s},
        {u"task_done"_s, u"Nhiệm vụ đã hoàn thành"_s},
        {u"stale_card"_s, u"Yêu cầu này không còn hiệu lực"_s},
        {u"no_pending"_s, u"Yêu cầu này không còn hiệu lực"_s},
        {u"has_subtasks"_s, u"Còn việc con chưa xong"_s},
        {u"not_member"_s, u"Bạn không còn trong nhiệm vụ này"_s},
        {u"no_due"_s, u"Nhiệm vụ chưa có hạn"_s},
        {u"is_creator"_s, u"Bạn là chủ nhiệm vụ, không cần xác nhận"_s},
        {u"not_creator"_s, u"Chỉ chủ nhiệm vụ mới duyệt được"_s},
        {u"reason_required"_s, u"Vui lòng nhập lý do"_s},
        {u"bad_due"_s, u"Hạn mới không hợp lệ"_s},
    };
    // Unknown codes, the empty code among them, get the generic retry text. "stale_card" and
    // "no_pending" share one text.
    return texts.value(code, u"Có lỗi, thử lại"_s);
}

} // namespace tl::cards
