// Feeds arbitrary JSON to every record reader: each read either succeeds or throws
// RecordReadError; nothing else may escape, crash or hang.
#include "src/core/models/app_notification.h"
#include "src/core/models/app_update_info.h"
#include "src/core/models/calendar_event.h"
#include "src/core/models/call.h"
#include "src/core/models/chat_tag.h"
#include "src/core/models/duty_roster.h"
#include "src/core/models/erp_records.h"
#include "src/core/models/group.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/models/leave_request.h"
#include "src/core/models/message.h"
#include "src/core/models/poll.h"
#include "src/core/models/profile.h"
#include "src/core/models/record_read_error.h"
#include "src/core/models/task.h"
#include "src/core/models/deadline_ack.h"
#include "src/core/models/task_activity_log.h"
#include "src/core/models/task_attachment.h"
#include "src/core/models/task_checklist_item.h"
#include "src/core/models/task_comment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

using namespace tl;

namespace {

// Runs one reader and swallows only RecordReadError; any other exception leaves the fuzz target
// and is reported as a failure.
template <typename F>
void attempt(F&& read)
{
    try {
        read();
    } catch (const RecordReadError&) {
    }
}

// A fixed range, so that recurrence expansion and the roster lookup below work over a bounded
// span.
const InstantRange kMonth{QDateTime(QDate(2026, 2, 23), QTime(0, 0)), QDateTime(QDate(2026, 4, 5), QTime(23, 59))};

// Hands the same object to every reader, each in its own attempt, so one rejection does not skip
// the rest. After a successful read, accessors and copies run to exercise the code that works on
// parsed values.
void readAll(const QJsonObject& o)
{
    attempt([&] {
        const Message m = Message::fromJson(o);
        m.file();
        m.files();
        m.topicReplyTo();
        m.createdAtCursor();
        // Copying with one changed field runs the copy path over whatever fields the read
        // accepted.
        m.copyWith({.content = QStringLiteral("x")});
    });
    attempt([&] { MessageReaction::fromJson(o); });
    attempt([&] { FileMetadata::fromJson(o).toJsonBytes(); });
    attempt([&] {
        const Profile p = Profile::fromJson(o);
        p.toJsonBytes();
        (void)qHash(p);
    });
    attempt([&] { MiniProfile::fromJson(o).initials(); });
    attempt([&] { Group::fromJson(o); });
    attempt([&] { Poll::fromJson(o).isExpired(); });
    attempt([&] { PollVote::fromJson(o); });
    attempt([&] { ChatTag::fromJson(o); });
    attempt([&] { Call::fromJson(o).isOver(); });
    attempt([&] { CallParticipant::fromJson(o); });
    attempt([&] { AppNotification::fromMap(o); });
    attempt([&] {
        // The reader may return an empty result; the accessor runs only on one it produced.
        if (auto info = AppUpdateInfo::fromJson(o))
            info->bullets();
    });
    attempt([&] { ErpDocument::fromMap(o); });
    attempt([&] { ErpPermission::fromMap(o); });
    attempt([&] { PersonDocAccess::fromMap(o); });
    attempt([&] { GrantableDoc::fromMap(o); });
    attempt([&] { IntegrationStatus::fromMap(o); });
    attempt([&] { ErpActor::fromMap(o); });
    attempt([&] { SharedDocItem::fromMap(o); });
    attempt([&] { PersonAccess::fromMap(o); });
    attempt([&] { ShareSummary::fromMap(o); });
    attempt([&] { DirectoryEmployee::fromMap(o); });
    attempt([&] {
        const Task t = Task::fromJson(o);
        t.ownerIds();
        t.isOverdue();
    });
    attempt([&] { PendingAction::fromJson(o); });
    attempt([&] { TaskComment::fromJson(o); });
    attempt([&] { TaskAttachment::fromJson(o); });
    attempt([&] { TaskChecklistItem::fromJson(o); });
    attempt([&] { TaskActivityLog::fromJson(o); });
    attempt([&] { DeadlineAck::fromJson(o); });
    attempt([&] {
        const CalendarEvent e = CalendarEvent::fromJson(o);
        // Expands the event's occurrences within kMonth and formats the time text of each.
        for (const EventOccurrence& occurrence : e.occurrencesIn(kMonth, {e.startAt}))
            e.whenText(occurrence.start);
        recurrenceSummary(e.recurrence);
    });
    attempt([&] {
        const DutyRoster r = DutyRoster::fromJson(o);
        r.memberIds();
        // Looks up the assignee for the first instant of kMonth.
        r.assigneeForDate(kMonth.start);
    });
    attempt([&] { DutyRosterLog::fromJson(o); });
    attempt([&] { LeaveRequest::fromJson(o).rangeText(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Copies the input into a QByteArray so that the byte readers and the date parser see the same
    // data.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    attempt([&] { AppUpdateInfo::listFromJsonBytes(bytes); });
    attempt([&] { AppUpdateInfo::fromJsonBytes(bytes); });
    // Not wrapped in attempt: the date parser must not throw at all.
    IsoDateTime::parse(QString::fromUtf8(bytes));

    // Invalid JSON gives a null document, which is neither object nor array, so only the reads
    // above and the list read below run.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // For a non-array document the list reader gets its object, which is empty when the JSON did
    // not parse.
    attempt([&] { AppUpdateInfo::listFromJson(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object())); });
    if (doc.isObject()) {
        readAll(doc.object());
    } else if (doc.isArray()) {
        // Each object element of a top-level array is read as a record; other elements are
        // skipped.
        for (const QJsonValue& element : doc.array()) {
            if (element.isObject())
                readAll(element.toObject());
        }
    }
    // libFuzzer expects 0 for an input that ran to completion.
    return 0;
}
