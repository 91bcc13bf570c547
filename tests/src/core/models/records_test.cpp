/*
 * Tests the record types built from backend JSON rows. Required keys that are missing or of the
 * wrong JSON type throw RecordReadError naming the key; failingRows checks that through the
 * readers() table, whose names must match the reader column. Optional fields that are absent or
 * malformed fall back to defaults, and some timestamps fall back to the current time, which
 * readsWithin checks. Timestamps go through IsoDateTime into local time, and the expected values
 * only hold where local time is seven hours ahead of UTC. Further cases cover copyWith rules, list
 * ordering with mergeSort, display labels and the error texts of the backend's calls.
 */
#include "json_rows.h"

#include "src/core/models/app_notification.h"
#include "src/core/models/app_update_info.h"
#include "src/core/models/calendar_event.h"
#include "src/core/models/call.h"
#include "src/core/models/chat_tag.h"
#include "src/core/models/duty_roster.h"
#include "src/core/models/erp_records.h"
#include "src/core/models/group_with_preview.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/models/leave_request.h"
#include "src/core/models/merge_sort.h"
#include "src/core/models/message.h"
#include "src/core/models/poll.h"
#include "src/core/models/profile.h"
#include "src/core/models/record_read_error.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/models/status_sticker.h"
#include "src/core/models/task.h"
#include "src/core/models/deadline_ack.h"
#include "src/core/models/task_activity_log.h"
#include "src/core/models/task_attachment.h"
#include "src/core/models/task_checklist_item.h"
#include "src/core/models/task_comment.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {

// Every reader by name, for the table of rows that must fail.
const QHash<QString, std::function<void(const QJsonObject&)>>& readers()
{
    // Built once, on first use; each lambda drops the record it reads, since only whether it
    // throws matters.
    static const QHash<QString, std::function<void(const QJsonObject&)>> all{
        {u"Message"_s, [](const QJsonObject& o) { Message::fromJson(o); }},
        {u"MessageReaction"_s, [](const QJsonObject& o) { MessageReaction::fromJson(o); }},
        {u"FileMetadata"_s, [](const QJsonObject& o) { FileMetadata::fromJson(o); }},
        {u"Profile"_s, [](const QJsonObject& o) { Profile::fromJson(o); }},
        {u"Group"_s, [](const QJsonObject& o) { Group::fromJson(o); }},
        {u"Poll"_s, [](const QJsonObject& o) { Poll::fromJson(o); }},
        {u"PollVote"_s, [](const QJsonObject& o) { PollVote::fromJson(o); }},
        {u"ChatTag"_s, [](const QJsonObject& o) { ChatTag::fromJson(o); }},
        {u"Call"_s, [](const QJsonObject& o) { Call::fromJson(o); }},
        {u"CallParticipant"_s, [](const QJsonObject& o) { CallParticipant::fromJson(o); }},
        {u"AppNotification"_s, [](const QJsonObject& o) { AppNotification::fromMap(o); }},
        {u"AppUpdateInfo"_s, [](const QJsonObject& o) { AppUpdateInfo::fromJson(o); }},
        {u"ErpDocument"_s, [](const QJsonObject& o) { ErpDocument::fromMap(o); }},
        {u"ErpPermission"_s, [](const QJsonObject& o) { ErpPermission::fromMap(o); }},
        {u"ShareSummary"_s, [](const QJsonObject& o) { ShareSummary::fromMap(o); }},
        {u"Task"_s, [](const QJsonObject& o) { Task::fromJson(o); }},
        {u"TaskComment"_s, [](const QJsonObject& o) { TaskComment::fromJson(o); }},
        {u"TaskChecklistItem"_s, [](const QJsonObject& o) { TaskChecklistItem::fromJson(o); }},
        {u"CalendarEvent"_s, [](const QJsonObject& o) { CalendarEvent::fromJson(o); }},
        {u"DutyRoster"_s, [](const QJsonObject& o) { DutyRoster::fromJson(o); }},
        {u"DutyRosterLog"_s, [](const QJsonObject& o) { DutyRosterLog::fromJson(o); }},
        {u"LeaveRequest"_s, [](const QJsonObject& o) { LeaveRequest::fromJson(o); }},
    };
    return all;
}

// For timestamps that default to the current time: the value must lie within 5 s of now on either
// side.
bool readsWithin(const QDateTime& t, qint64 toleranceMs = 5000)
{
    return qAbs(t.msecsTo(QDateTime::currentDateTime())) < toleranceMs;
}

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    void isoDates_data();
    void isoDates();
    void failingRows_data();
    void failingRows();

    void messageDefaults();
    void messageFields();
    void messageFiles();
    void messageCopyAndCursor();
    void fileMetadataJson();

    void profileReadAndCopy();
    void profileEquality();
    void initials_data();
    void initials();

    void groupAndPreview();
    void chatListOrder();
    void chatListOrderWithoutStrictWeakOrder();
    void groupCopyClears();

    void pollAndVotes();
    void chatTagOrder();
    void stickers();

    void callRecords();
    void notifications();
    void updateManifest();
    void updateBullets();

    void erpRecords();

    void taskRecords();
    void taskParts();

    void dutyRoster();
    void leaveRequests();
    void errorTexts_data();
    void errorTexts();
};

void RecordsTest::isoDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Given in local time; under the UTC+7 zone the expectations assume, for example, 02:00Z reads
    // as 09:00.
    QTest::addColumn<QDateTime>("expected"); // local time
    // The microsecond part the parser keeps beyond the milliseconds a QDateTime holds: ".123456"
    // gives 123 ms in the time and 123456 here.
    QTest::addColumn<int>("micro");

    // A date without a time is midnight local time, not midnight UTC.
    QTest::newRow("date only is local midnight") << u"2026-01-05"_s << true << local(2026, 1, 5) << 0;
    QTest::newRow("date without hyphens") << u"20260105"_s << true << local(2026, 1, 5) << 0;
    QTest::newRow("minutes only") << u"2026-01-05T09:30"_s << true << local(2026, 1, 5, 9, 30) << 0;
    QTest::newRow("space separator") << u"2026-01-05 09:30:15"_s << true << local(2026, 1, 5, 9, 30, 15) << 0;
    // 02:00 UTC plus seven hours is 09:00 local; the six fraction digits give 123 ms and 123456
    // µs.
    QTest::newRow("utc with micros") << u"2026-01-05T02:00:00.123456Z"_s << true << local(2026, 1, 5, 9, 0, 0, 123) << 123456;
    QTest::newRow("offset with colon") << u"2026-01-05T01:30:00+00:00"_s << true << local(2026, 1, 5, 8, 30) << 0;
    // The two-digit "+00" offset is accepted, and ".5" is half a second: 500 ms and 500000 µs.
    QTest::newRow("postgres short offset") << u"2026-01-05 01:30:00.5+00"_s << true << local(2026, 1, 5, 8, 30, 0, 500) << 500000;
    // An offset without a colon is read too; +0700 equals the local zone, so 09:30 is unchanged.
    QTest::newRow("offset without colon") << u"2026-01-05T09:30:00+0700"_s << true << local(2026, 1, 5, 9, 30) << 0;
    // 19:30 at -05:00 is 00:30 UTC on the next day, which is 07:30 local.
    QTest::newRow("negative offset") << u"2026-01-04T19:30:00-05:00"_s << true << local(2026, 1, 5, 7, 30) << 0;
    // A comma works as the decimal sign: ",25" is 250 ms.
    QTest::newRow("comma fraction") << u"2026-01-05T09:30:00,25"_s << true << local(2026, 1, 5, 9, 30, 0, 250) << 250000;
    // The parts are checked against real ranges, not only their shape: month 13, 30 February and
    // hour 25 all fail.
    QTest::newRow("month 13") << u"2026-13-01"_s << false << QDateTime() << 0;
    QTest::newRow("30 February") << u"2026-02-30"_s << false << QDateTime() << 0;
    QTest::newRow("hour 25") << u"2026-01-05T25:00"_s << false << QDateTime() << 0;
    QTest::newRow("dangling T") << u"2026-01-05T"_s << false << QDateTime() << 0;
    QTest::newRow("word") << u"hôm qua"_s << false << QDateTime() << 0;
    // Text after the zone makes the whole string invalid instead of being ignored.
    QTest::newRow("trailing text") << u"2026-01-05T09:30:00Zabc"_s << false << QDateTime() << 0;
}

void RecordsTest::isoDates()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QDateTime, expected);
    QFETCH(int, micro);
    const auto parsed = IsoDateTime::parse(text);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    // QDateTime equality compares instants, so the time() check also pins the local wall-clock
    // time of the result.
    QCOMPARE(parsed->toLocal(), expected);
    QCOMPARE(parsed->toLocal().time(), expected.time());
    QCOMPARE(parsed->microsecond, micro);
}

void RecordsTest::failingRows_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("json");
    // Names the key the thrown error must report, which is not always the innermost bad value: a
    // bad assignee inside weekday_assignments is reported as weekday_assignments.
    QTest::addColumn<QString>("key"); // the key the failure names

    QTest::newRow("message without sender_id") << u"Message"_s << QByteArray(R"({"id":"m","group_id":"g"})") << u"sender_id"_s;
    QTest::newRow("message numeric id") << u"Message"_s << QByteArray(R"({"id":1,"group_id":"g","sender_id":"s"})") << u"id"_s;
    // hidden_for must be a list; a single text is not accepted as one id.
    QTest::newRow("message text hidden_for") << u"Message"_s << QByteArray(R"({"id":"m","group_id":"g","sender_id":"s","hidden_for":"u"})") << u"hidden_for"_s;
    // Flags must be JSON booleans; the text "true" fails.
    QTest::newRow("message flag as text") << u"Message"_s << QByteArray(R"({"id":"m","group_id":"g","sender_id":"s","pinned":"true"})") << u"pinned"_s;
    QTest::newRow("message profiles as text") << u"Message"_s << QByteArray(R"({"id":"m","group_id":"g","sender_id":"s","profiles":"x"})") << u"profiles"_s;
    QTest::newRow("message reaction not object") << u"Message"_s << QByteArray(R"({"id":"m","group_id":"g","sender_id":"s","message_reactions":[1]})") << u"message_reactions"_s;
    QTest::newRow("message numeric content") << u"Message"_s << QByteArray(R"({"id":"m","group_id":"g","sender_id":"s","content":5})") << u"content"_s;
    QTest::newRow("reaction alone without message_id") << u"MessageReaction"_s << QByteArray(R"({"user_id":"u","emoji":"heart"})") << u"message_id"_s;
    QTest::newRow("reaction profiles not object") << u"MessageReaction"_s << QByteArray(R"({"message_id":"m","user_id":"u","emoji":"x","profiles":[]})") << u"profiles"_s;
    QTest::newRow("file size as text") << u"FileMetadata"_s << QByteArray(R"({"file_size":"12"})") << u"file_size"_s;
    QTest::newRow("profile without id") << u"Profile"_s << QByteArray(R"({"display_name":"A"})") << u"id"_s;
    QTest::newRow("profile numeric id") << u"Profile"_s << QByteArray(R"({"id":7})") << u"id"_s;
    QTest::newRow("profile numeric role") << u"Profile"_s << QByteArray(R"({"id":"p","role":1})") << u"role"_s;
    QTest::newRow("group without id") << u"Group"_s << QByteArray(R"({"name":"x"})") << u"id"_s;
    // A bad expires_at fails the whole poll, whether it is unparsable text or a number.
    QTest::newRow("poll bad expires_at") << u"Poll"_s << QByteArray(R"({"id":"p","message_id":"m","expires_at":"soon"})") << u"expires_at"_s;
    QTest::newRow("poll numeric expires_at") << u"Poll"_s << QByteArray(R"({"id":"p","message_id":"m","expires_at":5})") << u"expires_at"_s;
    QTest::newRow("poll options not list") << u"Poll"_s << QByteArray(R"({"id":"p","message_id":"m","options":"a"})") << u"options"_s;
    QTest::newRow("poll question number") << u"Poll"_s << QByteArray(R"({"id":"p","message_id":"m","question":1})") << u"question"_s;
    QTest::newRow("poll without message_id") << u"Poll"_s << QByteArray(R"({"id":"p"})") << u"message_id"_s;
    QTest::newRow("vote without poll_id") << u"PollVote"_s << QByteArray(R"({"user_id":"u"})") << u"poll_id"_s;
    QTest::newRow("vote text index") << u"PollVote"_s << QByteArray(R"({"poll_id":"p","user_id":"u","option_index":"1"})") << u"option_index"_s;
    QTest::newRow("tag text sort order") << u"ChatTag"_s << QByteArray(R"({"id":"t","sort_order":"1"})") << u"sort_order"_s;
    QTest::newRow("call without caller") << u"Call"_s << QByteArray(R"({"id":"c","group_id":"g"})") << u"caller_id"_s;
    QTest::newRow("participant without call_id") << u"CallParticipant"_s << QByteArray(R"({"user_id":"u"})") << u"call_id"_s;
    // Unparsable notification timestamps fail, whereas a message's unparsable created_at falls
    // back to now and a notification's non-text timestamps fall back too.
    QTest::newRow("notification bad created_at") << u"AppNotification"_s << QByteArray(R"({"id":"n","created_at":"yesterday"})") << u"created_at"_s;
    QTest::newRow("notification bad read_at") << u"AppNotification"_s << QByteArray(R"({"id":"n","read_at":"later"})") << u"read_at"_s;
    QTest::newRow("manifest title number") << u"AppUpdateInfo"_s << QByteArray(R"({"versionCode":3,"title":5})") << u"title"_s;
    QTest::newRow("manifest mandatory text") << u"AppUpdateInfo"_s << QByteArray(R"({"versionCode":3,"mandatory":"yes"})") << u"mandatory"_s;
    QTest::newRow("erp document numeric name") << u"ErpDocument"_s << QByteArray(R"({"name":3})") << u"name"_s;
    QTest::newRow("erp document numeric created_at") << u"ErpDocument"_s << QByteArray(R"({"created_at":3})") << u"created_at"_s;
    QTest::newRow("erp document text share_count") << u"ErpDocument"_s << QByteArray(R"({"share_count":"3"})") << u"share_count"_s;
    QTest::newRow("erp permission numeric granted_at") << u"ErpPermission"_s << QByteArray(R"({"granted_at":12})") << u"granted_at"_s;
    QTest::newRow("share failures not list") << u"ShareSummary"_s << QByteArray(R"({"failures":{}})") << u"failures"_s;
    QTest::newRow("task numeric status") << u"Task"_s << QByteArray(R"({"id":"t","status":1})") << u"status"_s;
    QTest::newRow("task creator as text") << u"Task"_s << QByteArray(R"({"id":"t","creator":"x"})") << u"creator"_s;
    QTest::newRow("comment numeric like") << u"TaskComment"_s << QByteArray(R"({"id":"c","task_id":"t","user_id":"u","likes":["a",5]})") << u"likes"_s;
    QTest::newRow("checklist without task_id") << u"TaskChecklistItem"_s << QByteArray(R"({"id":"c"})") << u"task_id"_s;
    QTest::newRow("event without start") << u"CalendarEvent"_s << QByteArray(R"({"id":"e","end_at":"2026-01-05T10:00:00Z","created_by":"u"})") << u"start_at"_s;
    QTest::newRow("event start not a date") << u"CalendarEvent"_s << QByteArray(R"({"id":"e","start_at":"mai","end_at":"2026-01-05T10:00:00Z","created_by":"u"})") << u"start_at"_s;
    QTest::newRow("event without creator id") << u"CalendarEvent"_s << QByteArray(R"({"id":"e","start_at":"2026-01-05","end_at":"2026-01-05"})") << u"created_by"_s;
    QTest::newRow("event member_ids not list") << u"CalendarEvent"_s << QByteArray(R"({"id":"e","start_at":"2026-01-05","end_at":"2026-01-05","created_by":"u","member_ids":"a"})") << u"member_ids"_s;
    QTest::newRow("roster bad start date") << u"DutyRoster"_s << QByteArray(R"({"id":"r","created_by":"u","start_date":"x"})") << u"start_date"_s;
    // The error from the nested entry is reported under the outer key.
    QTest::newRow("roster numeric assignee") << u"DutyRoster"_s << QByteArray(R"({"id":"r","created_by":"u","start_date":"2026-01-05","weekday_assignments":[{"weekday":1,"assignee_id":3}]})") << u"weekday_assignments"_s;
    QTest::newRow("log without duty date") << u"DutyRosterLog"_s << QByteArray(R"({"id":"l","roster_id":"r","assignee_id":"a"})") << u"duty_date"_s;
    QTest::newRow("leave without approver") << u"LeaveRequest"_s << QByteArray(R"({"id":"l","requester_id":"r","start_at":"2026-03-05","end_at":"2026-03-05"})") << u"approver_id"_s;
    QTest::newRow("leave text total_days") << u"LeaveRequest"_s << QByteArray(R"({"id":"l","requester_id":"r","approver_id":"a","start_at":"2026-03-05","end_at":"2026-03-05","total_days":"1"})") << u"total_days"_s;
}

void RecordsTest::failingRows()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    // Checked first so a misspelt reader name fails here, instead of calling an empty
    // std::function, which would throw something other than RecordReadError.
    QVERIFY(readers().contains(reader));
    try {
        readers().value(reader)(row(json.constData()));
        // Reached only when the reader did not throw.
        QFAIL("the row was read");
    } catch (const tl::RecordReadError& error) {
        // Any other exception type escapes the catch and fails the test.
        QCOMPARE(error.key(), key);
    }
}

void RecordsTest::messageDefaults()
{
    // The smallest row a message accepts: id, group_id and sender_id; everything else takes its
    // default.
    const Message m = Message::fromJson(row(R"({"id":"m1","group_id":"g1","sender_id":"u1"})"));
    QCOMPARE(m.content, u""_s);
    QVERIFY(m.contentType == ContentType::Text);
    QVERIFY(m.metadata.isEmpty());
    QVERIFY(!m.recalled && !m.pinned && !m.edited && !m.pending);
    QVERIFY(!m.replyTo && !m.replyInfo && !m.editedAt);
    QVERIFY(m.reactions.isEmpty() && m.hiddenFor.isEmpty());
    // Without a nested profile the sender gets the placeholder display name and no id.
    QCOMPARE(m.sender.displayName, u"Người dùng"_s);
    QVERIFY(!m.sender.id);
    QVERIFY(readsWithin(m.createdAt));
    // The defaulted creation time is now, in local time.
    QCOMPARE(m.createdAt.timeSpec(), Qt::LocalTime);
}

void RecordsTest::messageFields()
{
    // Numbers in hidden_for become text, the nested profile becomes the sender, and each reaction
    // takes its name and avatar from its own nested profile, a null avatar giving none.
    const Message m = Message::fromJson(row(R"({
        "id":"m1","group_id":"g1","sender_id":"u1","content":"chào","content_type":"html",
        "metadata":{"kind":"sticker","sticker":"ok"},"reply_to":"m0","recalled":false,"pinned":true,
        "edited":true,"edited_at":"2026-01-05T02:00:00Z","hidden_for":[5,"u2"],
        "created_at":"2026-01-05T01:30:00.123456+00:00",
        "profiles":{"id":"u1","display_name":"Lan","avatar_url":"a.png","role":"member"},
        "message_reactions":[{"user_id":"u2","emoji":"heart","profiles":{"display_name":"Minh","avatar_url":null}}]})"));
    QCOMPARE(m.metadata.value("sticker"_L1).toString(), u"ok"_s);
    QCOMPARE(m.replyTo, std::optional<QString>(u"m0"_s));
    QVERIFY(m.pinned && m.edited);
    // 02:00Z read as 09:00 local.
    QCOMPARE(*m.editedAt, local(2026, 1, 5, 9));
    QCOMPARE(m.hiddenFor, (QStringList{u"5"_s, u"u2"_s}));
    // 01:30 at +00:00 becomes 08:30 local; of ".123456" only the 123 ms survive in the QDateTime.
    QCOMPARE(m.createdAt, local(2026, 1, 5, 8, 30, 0, 123));
    QCOMPARE(m.sender.displayName, u"Lan"_s);
    QCOMPARE(m.reactions.size(), 1);
    QCOMPARE(m.reactions[0].emoji, u"heart"_s);
    QCOMPARE(m.reactions[0].displayName, std::optional<QString>(u"Minh"_s));
    QVERIFY(!m.reactions[0].avatarUrl);

    // Metadata that is text or a list reads as empty metadata, and none of the accessors that look
    // inside it find anything.
    for (const char* metadata : {R"("a text")", R"([1,2])"}) {
        const QByteArray json = QByteArray(R"({"id":"m","group_id":"g","sender_id":"s","content_type":"image","metadata":)") + metadata + "}";
        const Message odd = Message::fromJson(row(json.constData()));
        QVERIFY(odd.metadata.isEmpty());
        QVERIFY(!odd.file() && !odd.files() && !odd.isMultiImage() && !odd.topicReplyTo());
    }
    // An unparsable created_at falls back to now, while an unparsable edited_at leaves the edit
    // time absent.
    const Message unparsable = Message::fromJson(row(R"({"id":"m","group_id":"g","sender_id":"s","created_at":"never","edited_at":"never"})"));
    QVERIFY(readsWithin(unparsable.createdAt));
    QVERIFY(!unparsable.editedAt);
}

void RecordsTest::messageFiles()
{
    // A files list in the metadata makes a multi-image message: file() is empty, each entry reads
    // as file metadata with "file" as the default name, and reply_comment gives the topic reply
    // id.
    const Message set = Message::fromJson(row(R"({"id":"m","group_id":"g","sender_id":"s","content_type":"image",
        "metadata":{"files":[{"file_name":"a.png","width":10},{"url":"u"}],"reply_comment":"c1"}})"));
    QVERIFY(set.isMultiImage());
    QVERIFY(!set.file());
    QCOMPARE(set.files()->size(), 2);
    QCOMPARE(set.files()->at(0).width, std::optional<qint64>(10));
    QCOMPARE(set.files()->at(1).fileName, u"file"_s);
    QCOMPARE(set.topicReplyTo(), std::optional<QString>(u"c1"_s));

    const Message single = Message::fromJson(row(R"({"id":"m","group_id":"g","sender_id":"s","content_type":"image",
        "metadata":{"file_name":"a.png","file_size":1536.9,"is_folder":"true","reply_comment":""}})"));
    QVERIFY(!single.isMultiImage());
    QVERIFY(!single.files());
    QCOMPARE(single.file()->fileName, u"a.png"_s);
    QCOMPARE(single.file()->fileSize, 1536);
    QVERIFY(!single.file()->isFolder);
    QVERIFY(!single.topicReplyTo());

    // Poll and text messages never give a file, even when their metadata names one.
    for (const char* type : {"poll", "text"}) {
        const QByteArray json = QByteArray(R"({"id":"m","group_id":"g","sender_id":"s","metadata":{"file_name":"x"},"content_type":")") + type + "\"}";
        QVERIFY(!Message::fromJson(row(json.constData())).file());
    }
    // A file message without metadata gives no file.
    const Message empty = Message::fromJson(row(R"({"id":"m","group_id":"g","sender_id":"s","content_type":"file"})"));
    QVERIFY(!empty.file());

    // Entries of the files list are only read when files() is called, so the message reads fine
    // and the bad entry throws there.
    const Message badSet = Message::fromJson(row(R"({"id":"m","group_id":"g","sender_id":"s","content_type":"image","metadata":{"files":[1]}})"));
    QVERIFY_THROWS_EXCEPTION(tl::RecordReadError, badSet.files());
}

void RecordsTest::messageCopyAndCursor()
{
    // A locally made message still waiting to be sent; copyWith keeps the pending flag and id and
    // changes only the fields it is given.
    Message pending;
    pending.id = u"pending_1767225600000"_s;
    pending.content = u"a"_s;
    pending.pending = true;
    const Message copy = pending.copyWith({.content = u"b"_s, .pinned = true});
    QVERIFY(copy.pending);
    QCOMPARE(copy.id, pending.id);
    QCOMPARE(copy.content, u"b"_s);
    QVERIFY(copy.pinned);

    Message withReply = copy.copyWith({.replyInfo = ReplyInfo{u"m0"_s, u"x"_s, ContentType::Text, u"Lan"_s}});
    QCOMPARE(withReply.replyInfo->displayName, u"Lan"_s);
    // An empty copy keeps replyInfo: a field not given is kept, not cleared.
    QVERIFY(withReply.copyWith({}).replyInfo); // none keeps

    const Message read = Message::fromJson(row(R"({"id":"m","group_id":"g","sender_id":"s","created_at":"2026-01-05T01:30:00.123456+00:00"})"));
    // The cursor is the creation time in UTC with all six fraction digits kept from the row and a
    // "Z" suffix.
    QCOMPARE(read.createdAtCursor(), u"2026-01-05T01:30:00.123456Z"_s);
    const Message whole = Message::fromJson(row(R"({"id":"m","group_id":"g","sender_id":"s","created_at":"2026-01-05T08:30:00+07:00"})"));
    // Whole seconds still get ".000", and 08:30 at +07:00 becomes 01:30Z.
    QCOMPARE(whole.createdAtCursor(), u"2026-01-05T01:30:00.000Z"_s);
}

void RecordsTest::fileMetadataJson()
{
    // The empty caption and the false folder flag are left out, and the MIME type defaults to
    // application/octet-stream; the keys come out in the fixed order shown.
    FileMetadata f;
    f.fileName = u"a.png"_s;
    f.fileSize = 3;
    f.url = u"u"_s;
    f.caption = u""_s;
    QCOMPARE(f.toJsonBytes(), QByteArray(R"({"file_name":"a.png","file_size":3,"mime_type":"application/octet-stream","url":"u"})"));
    QVERIFY(!f.toJson().contains("caption"_L1));
    QVERIFY(!f.toJson().contains("is_folder"_L1));

    // Every optional field set: they follow the four base keys in the order shown, and the folder
    // count is written as folder_files.
    const FileMetadata folder = f.copyWith({.caption = u"ảnh"_s, .durationMs = 900, .folderFileCount = 4, .height = 2, .isFolder = true, .width = 1});
    QCOMPARE(folder.toJsonBytes(),
        QByteArray(R"({"file_name":"a.png","file_size":3,"mime_type":"application/octet-stream","url":"u","width":1,"height":2,"caption":"ảnh","duration_ms":900,"is_folder":true,"folder_files":4})"));
    // Reading the written object back gives the same optional values.
    const FileMetadata back = FileMetadata::fromJson(folder.toJson());
    QVERIFY(back.isFolder);
    QCOMPARE(back.folderFileCount, std::optional<qint64>(4));
    QCOMPARE(back.caption, std::optional<QString>(u"ảnh"_s));
}

void RecordsTest::profileReadAndCopy()
{
    // Null role and status read as member and active; last_seen_at at 01:30Z becomes 08:30 local.
    const Profile p = Profile::fromJson(row(R"({"id":"u1","role":null,"status":null,"last_seen_at":"2026-01-05T01:30:00+00:00"})"));
    QCOMPARE(p.displayName, u"Người dùng"_s);
    QVERIFY(p.role == ProfileRole::Member);
    QVERIFY(p.status == AccountStatus::Active);
    QVERIFY(!p.isAdmin() && !p.isBot() && !p.isDisabled());
    QCOMPARE(*p.lastSeenAt, local(2026, 1, 5, 8, 30));
    QCOMPARE(p.lastSeenAt->time(), QTime(8, 30));

    // "Admin" differs in case and is no admin; unparsable last_seen_at gives none instead of
    // throwing.
    const Profile word = Profile::fromJson(row(R"({"id":"u1","last_seen_at":"không rõ","role":"Admin","status":"disabled"})"));
    QVERIFY(!word.lastSeenAt);
    QVERIFY(!word.isAdmin());
    QVERIFY(word.isDisabled());

    // Only these keys are written, absent avatar and token as null, and the email is never
    // written.
    QCOMPARE(p.toJsonBytes(), QByteArray(R"({"id":"u1","display_name":"Người dùng","avatar_url":null,"role":"member","status":"active","fcm_token":null})"));
    QVERIFY(!p.toJson().contains("email"_L1));

    const Profile avatar = p.copyWith({.avatarUrl = u"a.png"_s});
    QCOMPARE(avatar.avatarUrl, std::optional<QString>(u"a.png"_s));
    // clearAvatarUrl wins over a new avatarUrl given in the same call.
    QVERIFY(!avatar.copyWith({.avatarUrl = u"b.png"_s, .clearAvatarUrl = true}).avatarUrl);
    QCOMPARE(avatar.copyWith({}), avatar);
    QCOMPARE(avatar.copyWith({.username = u"lan"_s}).username, std::optional<QString>(u"lan"_s));
}

void RecordsTest::profileEquality()
{
    // a and b differ in last_seen_at and updated_at and write created_at with different offsets
    // for the same instant, yet must be equal and hash alike; c differs only by its token and is
    // not equal.
    const Profile a = Profile::fromJson(row(R"({"id":"u","fcm_token":"t","last_seen_at":"2026-01-05T01:00:00Z","updated_at":"2026-01-05T01:00:00Z","created_at":"2025-01-01T00:00:00Z"})"));
    const Profile b = Profile::fromJson(row(R"({"id":"u","fcm_token":"t","last_seen_at":"2026-02-05T01:00:00Z","created_at":"2025-01-01T07:00:00+07:00"})"));
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    const Profile c = Profile::fromJson(row(R"({"id":"u","fcm_token":"other","created_at":"2025-01-01T00:00:00Z"})"));
    QVERIFY(!(a == c));
}

void RecordsTest::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The first letters of the first and last words, upper-cased: "nguyễn văn an" gives "NA"; a
    // single word gives one letter, and an empty or blank name gives "?".
    QTest::newRow("first and last") << u"nguyễn văn an"_s << u"NA"_s;
    QTest::newRow("one word with spaces") << u"  an  "_s << u"A"_s;
    QTest::newRow("empty") << u""_s << u"?"_s;
    QTest::newRow("blank") << u"   "_s << u"?"_s;
    QTest::newRow("marks kept") << u"đặng ăn"_s << u"ĐĂ"_s;
    QTest::newRow("placeholder") << u"Người dùng"_s << u"ND"_s;
    // No-break, em and ideographic spaces split words like ordinary spaces.
    QTest::newRow("no-break space") << u"nguyễn\u00A0an"_s << u"NA"_s;
    QTest::newRow("em space and ideographic space") << u"trần\u2003văn\u3000bình"_s << u"TB"_s;
}

void RecordsTest::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    MiniProfile p;
    p.displayName = name;
    QCOMPARE(p.initials(), expected);
}

void RecordsTest::groupAndPreview()
{
    // With only an id the group takes the default name, the normal type, an empty creator and no
    // creation time.
    const Group g = Group::fromJson(row(R"({"id":"g"})"));
    QCOMPARE(g.name, u"Nhóm"_s);
    QVERIFY(g.type == GroupType::Normal);
    QCOMPARE(g.createdBy, u""_s);
    QVERIFY(!g.createdAt);
    // No profile at all still gives the placeholder display name.
    QVERIFY(MiniProfile::fromJson(std::nullopt).displayName == u"Người dùng"_s);
    const MiniProfile onlyId = MiniProfile::fromJson(row(R"({"id":"u9"})"));
    QCOMPARE(onlyId.id, std::optional<QString>(u"u9"_s));
    QCOMPARE(onlyId.displayName, u"Người dùng"_s);

    GroupWithPreview dm;
    // A direct chat ignores the group's own name and avatar; until a peer name is set it shows the
    // fixed direct-chat label and counts as an empty direct chat.
    dm.group = Group::fromJson(row(R"({"id":"g","type":"dm","name":"Tên nhóm","avatar_url":"group.png"})"));
    QCOMPARE(dm.displayName(), u"Tin nhắn riêng"_s);
    QVERIFY(!dm.displayAvatar());
    QVERIFY(dm.isEmptyDm());
    dm.dmPeerDisplayName = u"Minh"_s;
    QCOMPARE(dm.displayName(), u"Minh"_s);

    const QDateTime now = local(2026, 1, 5, 12);
    // Muting needs the flag: with the flag and a past end it is over, with the flag and no end it
    // lasts indefinitely, and without the flag a future end mutes nothing.
    GroupWithPreview muted;
    muted.muted = true;
    muted.mutedUntil = now.addSecs(-60);
    QVERIFY(!muted.isMuted(now));
    muted.mutedUntil.reset();
    QVERIFY(muted.isMuted(now));
    muted.muted = false;
    muted.mutedUntil = now.addSecs(600);
    QVERIFY(!muted.isMuted(now));

    // For a topic group the topic post, once set, is the preview source in place of the last
    // message.
    GroupWithPreview topic;
    topic.group.type = GroupType::Topic;
    topic.lastMessageContent = u"newer"_s;
    topic.lastMessageAt = now;
    QCOMPARE(topic.previewSource().content, std::optional<QString>(u"newer"_s));
    topic.topicPost = MessagePreview{u"p"_s, u"post"_s, ContentType::Text, u"Lan"_s, u"u"_s, false, std::nullopt};
    QCOMPARE(topic.previewSource().content, std::optional<QString>(u"post"_s));

    // An entry with no times sorts at the epoch.
    QCOMPARE(GroupWithPreview().sortTime().toMSecsSinceEpoch(), 0);
}

namespace {

// Builds a chat-list entry with only the fields the ordering reads.
GroupWithPreview entry(const QString& name, bool pinned, std::optional<QDateTime> pinnedAt,
    std::optional<QDateTime> lastAt, std::optional<QDateTime> createdAt = std::nullopt)
{
    GroupWithPreview g;
    g.group.name = name;
    g.group.createdAt = createdAt;
    g.pinned = pinned;
    g.pinnedAt = pinnedAt;
    g.lastMessageAt = lastAt;
    return g;
}

QStringList names(const QList<GroupWithPreview>& list)
{
    QStringList out;
    for (const auto& g : list)
        out.append(g.group.name);
    return out;
}

} // namespace

void RecordsTest::chatListOrder()
{
    // Pinned entries come first, the later pin time ahead (09:30 before 09:00); the rest go by
    // their latest time, the creation time counting when there is no message, so 11:00 created
    // beats 10:00; an entry with no times sorts last at the epoch.
    QList<GroupWithPreview> list{
        entry(u"message 10:00"_s, false, {}, local(2026, 1, 5, 10)),
        entry(u"pinned 09:00"_s, true, local(2026, 1, 5, 9), local(2026, 1, 5, 8)),
        entry(u"pinned 09:30"_s, true, local(2026, 1, 5, 9, 30), local(2026, 1, 5, 7)),
        entry(u"created 11:00"_s, false, {}, {}, local(2026, 1, 5, 11)),
        entry(u"1970"_s, false, {}, {}),
    };
    mergeSort(list, &GroupWithPreview::compareForList);
    QCOMPARE(names(list), (QStringList{u"pinned 09:30"_s, u"pinned 09:00"_s, u"created 11:00"_s, u"message 10:00"_s, u"1970"_s}));

    // When one pinned entry has no pin time, the two are ordered by activity instead: 10:00 beats
    // 08:00.
    QList<GroupWithPreview> twoPinned{
        entry(u"pin without time, older"_s, true, {}, local(2026, 1, 5, 8)),
        entry(u"pin at 09:00, newer"_s, true, local(2026, 1, 5, 9), local(2026, 1, 5, 10)),
    };
    mergeSort(twoPinned, &GroupWithPreview::compareForList);
    QCOMPARE(names(twoPinned), (QStringList{u"pin at 09:00, newer"_s, u"pin without time, older"_s}));
}

void RecordsTest::chatListOrderWithoutStrictWeakOrder()
{
    // A (pin 09:00, activity 12:00) after C (pin 09:30); B (pin, no time, 10:00) after A by
    // activity; C (activity 07:00) after B by activity: a cycle. Every entry must survive the
    // sort, pinned ones ahead of the unpinned, and equal entries keep their order.
    QList<GroupWithPreview> list{
        entry(u"u1"_s, false, {}, local(2026, 1, 5, 6)),
        entry(u"A"_s, true, local(2026, 1, 5, 9), local(2026, 1, 5, 12)),
        entry(u"B"_s, true, {}, local(2026, 1, 5, 10)),
        entry(u"u2"_s, false, {}, local(2026, 1, 5, 6)),
        entry(u"C"_s, true, local(2026, 1, 5, 9, 30), local(2026, 1, 5, 7)),
    };
    // Three rounds, rotating the input each time, so the result must hold for different starting
    // orders.
    for (int round = 0; round < 3; ++round) {
        QList<GroupWithPreview> copy = list;
        mergeSort(copy, &GroupWithPreview::compareForList);
        QCOMPARE(copy.size(), 5);
        QStringList order = names(copy);
        QStringList unpinnedInInput;
        for (const auto& g : list) {
            if (!g.pinned)
                unpinnedInInput.append(g.group.name);
        }
        // u1 and u2 have equal times, so they must keep their input order: the sort is stable.
        QCOMPARE(order.mid(3), unpinnedInInput);
        QStringList pinned = order.mid(0, 3);
        pinned.sort();
        // The cycle leaves the order among A, B and C open; only that all three are there, once
        // each, is checked.
        QCOMPARE(pinned, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
        // Deterministic: the same input gives the same output.
        QList<GroupWithPreview> again = list;
        mergeSort(again, &GroupWithPreview::compareForList);
        // The same input must give the same output each time.
        QCOMPARE(names(again), order);
        std::rotate(list.begin(), list.begin() + 1, list.end());
    }
}

void RecordsTest::groupCopyClears()
{
    GroupWithPreview g;
    g.tagId = u"t1"_s;
    g.unreadCount = 4;
    g.pinnedAt = local(2026, 1, 5);
    g.lastMessageMetadata = QJsonObject{{u"k"_s, 1}};
    // An empty copy keeps every field.
    const GroupWithPreview same = g.copyWith({});
    QCOMPARE(same.tagId, g.tagId);
    QCOMPARE(same.unreadCount, 4);
    QCOMPARE(same.pinnedAt, g.pinnedAt);
    // For clearable fields, an explicitly given empty optional clears the value, while
    // std::nullopt for unreadCount means keep, so the count stays 4.
    const GroupWithPreview cleared = g.copyWith({.pinnedAt = std::optional<QDateTime>(), .tagId = std::optional<QString>(), .unreadCount = std::nullopt});
    QVERIFY(!cleared.tagId);
    QVERIFY(!cleared.pinnedAt);
    QCOMPARE(cleared.unreadCount, 4);
    QCOMPARE(g.copyWith({.unreadCount = 0}).unreadCount, 0);

    MessagePreview p{u"id"_s, u"c"_s, ContentType::Text, u"Lan"_s, u"u"_s, false, QJsonObject{{u"a"_s, 1}}};
    // The same rule on the preview: an empty optional given clears the metadata, while nullopt for
    // content keeps it.
    QVERIFY(!p.copyWith({.metadata = std::optional<QJsonObject>()}).metadata);
    QVERIFY(p.copyWith({.content = std::nullopt}).content);
    QVERIFY(p.copyWith({.recalled = true}).recalled);
}

void RecordsTest::pollAndVotes()
{
    // Options may be plain texts or objects with text and an optional author; entries of other
    // types, or with a non-text text, are kept with empty text, so the indexes of later options do
    // not shift.
    const Poll p = Poll::fromJson(row(R"({"id":"p","message_id":"m","options":["Có",{"text":"Không"},{"text":"Để sau","by":"u2"},3,{"text":7}]})"));
    // Defaults: adding options allowed, single choice, not anonymous.
    QVERIFY(p.allowAddOptions && !p.multipleChoice && !p.anonymous);
    QCOMPARE(p.options.size(), 5);
    QCOMPARE(p.options[0].text, u"Có"_s);
    QVERIFY(!p.options[1].by);
    QCOMPARE(p.options[2].by, std::optional<QString>(u"u2"_s));
    QCOMPARE(p.options[3].text, u""_s);
    QCOMPARE(p.options[4].text, u""_s);
    // An option writes its author only when it has one.
    QCOMPARE(p.options[2].toJson(), (QJsonObject{{u"text"_s, u"Để sau"_s}, {u"by"_s, u"u2"_s}}));
    QCOMPARE(p.options[1].toJson(), (QJsonObject{{u"text"_s, u"Không"_s}}));
    // Without expires_at the poll never expires.
    QVERIFY(!p.isExpired());

    const QDateTime now = QDateTime::currentDateTime();
    // Expired a second ago, checked against the default current time.
    const QByteArray past = R"({"id":"p","message_id":"m","expires_at":")" + toIsoUtc(now.addSecs(-1)).toUtf8() + "\"}";
    QVERIFY(Poll::fromJson(row(past.constData())).isExpired());
    const Poll future = Poll::fromJson(row(R"({"id":"p","message_id":"m","expires_at":"2026-01-05T02:00:00Z"})"));
    // Expiry is at 02:00Z, 09:00 local: at that exact time the poll is still open, and it expires
    // 1 ms later.
    QVERIFY(!future.isExpired(local(2026, 1, 5, 9)));
    QVERIFY(future.isExpired(local(2026, 1, 5, 9, 0, 0, 1)));

    // Fractional indexes are truncated: 2.9 gives 2; a missing index is 0.
    QCOMPARE(PollVote::fromJson(row(R"({"poll_id":"p","user_id":"u","option_index":2.0})")).optionIndex, 2);
    QCOMPARE(PollVote::fromJson(row(R"({"poll_id":"p","user_id":"u","option_index":2.9})")).optionIndex, 2);
    const PollVote v = PollVote::fromJson(row(R"({"poll_id":"p","user_id":"u","profiles":{"display_name":"Lan"}})"));
    QCOMPARE(v.optionIndex, 0);
    QCOMPARE(v.displayName, std::optional<QString>(u"Lan"_s));
}

void RecordsTest::chatTagOrder()
{
    auto tag = [](const char* name, qint64 order, std::optional<QDateTime> created) {
        ChatTag t;
        t.id = QString::fromUtf8(name);
        t.name = QString::fromUtf8(name);
        t.sortOrder = order;
        t.createdAt = created;
        return t;
    };
    // Ordered by sort order, then by creation time, earlier first.
    QList<ChatTag> tags{tag("two", 2, {}), tag("one late", 1, local(2026, 1, 5, 10)), tag("one early", 1, local(2026, 1, 5, 9))};
    mergeSort(tags, &ChatTag::compare);
    QCOMPARE(tags[0].name, u"one early"_s);
    QCOMPARE(tags[1].name, u"one late"_s);
    QCOMPARE(tags[2].name, u"two"_s);

    // With equal sort orders and a time on only one tag, the names decide; they are compared by
    // code point, so "Zed" comes before "b".
    QList<ChatTag> byName{tag("b", 0, local(2026, 1, 5)), tag("Zed", 0, {})};
    mergeSort(byName, &ChatTag::compare);
    QCOMPARE(byName[0].name, u"Zed"_s);

    // Times on some tags and not on others make a cycle (A before C by time, B before A and
    // C before B by name): the sort still keeps every tag exactly once, the same way each time.
    const QList<ChatTag> cycle{tag("z", 0, local(2026, 1, 5, 9)), tag("a", 0, local(2026, 1, 5, 10)), tag("m", 0, {})};
    // These three checks confirm the comparator really forms a cycle for these tags.
    QVERIFY(ChatTag::compare(cycle[0], cycle[1]) < 0);
    QVERIFY(ChatTag::compare(cycle[2], cycle[0]) < 0);
    QVERIFY(ChatTag::compare(cycle[1], cycle[2]) < 0);
    QList<ChatTag> sorted = cycle;
    mergeSort(sorted, &ChatTag::compare);
    QStringList got;
    for (const ChatTag& t : sorted)
        got.append(t.name);
    QList<ChatTag> again = cycle;
    mergeSort(again, &ChatTag::compare);
    QStringList gotAgain;
    for (const ChatTag& t : again)
        gotAgain.append(t.name);
    QCOMPARE(gotAgain, got);
    got.sort();
    // Whatever order the cycle leaves, each tag appears exactly once.
    QCOMPARE(got, (QStringList{u"a"_s, u"m"_s, u"z"_s}));

    // A comparator that always answers "first" loses nothing either.
    QList<int> numbers{5, 3, 9, 1, 7, 2, 8};
    // A comparator that always answers "first" must still leave every element in the list.
    mergeSort(numbers, [](int, int) { return -1; });
    QList<int> check = numbers;
    std::sort(check.begin(), check.end());
    QCOMPARE(check, (QList<int>{1, 2, 3, 5, 7, 8, 9}));

    // sort_order 3.7 is truncated to 3, and unparsable created_at gives none rather than failing.
    const ChatTag read = ChatTag::fromJson(row(R"({"id":"t","sort_order":3.7,"created_at":"no"})"));
    QCOMPARE(read.sortOrder, 3);
    QVERIFY(!read.createdAt && !read.collapsed);
    const ChatTag renamed = read.copyWith({.collapsed = true, .name = u"Việc"_s});
    QCOMPARE(renamed.name, u"Việc"_s);
    QVERIFY(renamed.collapsed);
    QCOMPARE(renamed.id, u"t"_s);
}

void RecordsTest::stickers()
{
    // Eighteen stickers in a fixed order; keys are case-sensitive, so "OK" finds nothing.
    QCOMPARE(StatusSticker::all().size(), 18);
    QCOMPARE(StatusSticker::all().first().key, u"got_it"_s);
    QCOMPARE(StatusSticker::all().last().key, u"dont_do"_s);
    QVERIFY(!stickerByKey(u"OK"_s));
    QVERIFY(!stickerByKey(std::nullopt));
    QCOMPARE(stickerByKey(u"ok"_s)->label, u"OK"_s);
    QCOMPARE(stickerByKey(u"confirm"_s)->previewText(), u"\u2714\uFE0F Xác nhận"_s);
    QCOMPARE(stickerByKey(u"got_it"_s)->previewText(), u"\U0001F44C Đã hiểu"_s);

    // The label colours are the sticker colour mixed with black or white: 0x0E, 0x9F, 0x5D at 80%
    // give 0x0b, 0x7f, 0x4a.
    const StatusSticker green = *stickerByKey(u"ok"_s); // 0E9F5D
    QCOMPARE(green.labelOnLight(), QColor(0x0b, 0x7f, 0x4a)); // black at 0x33 over it
    // White at 0x57, about 34%: 0x0E plus 34% of the distance to 0xFF gives 0x60.
    QCOMPARE(green.labelOnDark(), QColor(0x60, 0xbf, 0x94)); // white at 0x57 over it
    QCOMPARE(green.labelColor(true), green.labelOnDark());
    // Tinting at 0 leaves the background and at 1 gives the sticker's colour.
    QCOMPARE(green.tintOn(QColor(Qt::white), 0.0), QColor(Qt::white));
    QCOMPARE(green.tintOn(QColor(Qt::white), 1.0), green.color);
    QCOMPARE(green.labelOnLight().alpha(), 255);
}

void RecordsTest::callRecords()
{
    // Defaults: voice, ringing, empty channel name, creation time now.
    const Call c = Call::fromJson(row(R"({"id":"c","group_id":"g","caller_id":"u"})"));
    QVERIFY(c.callType == CallType::Voice);
    QVERIFY(c.status == CallStatus::Ringing);
    QCOMPARE(c.channelName, u""_s);
    QVERIFY(readsWithin(c.createdAt));
    QVERIFY(!c.isOver() && !c.isVideo());
    // The lower-case word ends the call; "Cancelled" is unknown and does not.
    QVERIFY(c.copyWith({.status = Closed<CallStatus>::fromText(u"cancelled"_s)}).isOver());
    QVERIFY(!c.copyWith({.status = Closed<CallStatus>::fromText(u"Cancelled"_s)}).isOver());
    // Exactly these four statuses end a call; ringing, active and unknown do not.
    for (const CallStatus s : {CallStatus::Ended, CallStatus::Missed, CallStatus::Declined, CallStatus::Cancelled})
        QVERIFY(isCallOver(s));
    for (const CallStatus s : {CallStatus::Ringing, CallStatus::Active, CallStatus::Unknown})
        QVERIFY(!isCallOver(s));
    const Call started = c.copyWith({.startedAt = local(2026, 1, 5, 9)});
    QCOMPARE(*started.startedAt, local(2026, 1, 5, 9));
    QCOMPARE(started.copyWith({}).startedAt, started.startedAt);

    // The uid may come as a float and is kept as an integer; an unparsable joined_at is tolerated,
    // and the status defaults to ringing.
    const CallParticipant p = CallParticipant::fromJson(row(R"({"call_id":"c","user_id":"u","agora_uid":12345.0,"joined_at":"whenever"})"));
    QCOMPARE(p.agoraUid, std::optional<qint64>(12345));
    QVERIFY(p.status == ParticipantStatus::Ringing);
}

void RecordsTest::notifications()
{
    // A row with only an id is unread, created now, and of the task type.
    const AppNotification unread = AppNotification::fromMap(row(R"({"id":"n"})"));
    QVERIFY(!unread.isRead());
    QVERIFY(readsWithin(unread.createdAt));
    QVERIFY(unread.type == NotificationType::Task);
    // 02:00Z and 01:00Z become 09:00 and 08:00 local.
    const AppNotification read = AppNotification::fromMap(row(R"({"id":"n","read_at":"2026-01-05T02:00:00Z","created_at":"2026-01-05T01:00:00Z","task_id":"t"})"));
    QCOMPARE(*read.readAt, local(2026, 1, 5, 9));
    QCOMPARE(read.createdAt, local(2026, 1, 5, 8));
    QCOMPARE(read.taskId, std::optional<QString>(u"t"_s));
    // Non-text timestamps fall back to now, which makes the notification read.
    const AppNotification odd = AppNotification::fromMap(row(R"({"id":"n","read_at":5,"created_at":true})"));
    QVERIFY(odd.isRead());
    QVERIFY(readsWithin(*odd.readAt));
    QVERIFY(readsWithin(odd.createdAt));
    // markedRead returns a copy whose read time is the given time.
    QCOMPARE(unread.markedRead(local(2026, 1, 5)).readAt, std::optional<QDateTime>(local(2026, 1, 5)));
}

void RecordsTest::updateManifest()
{
    // Entries without an integer versionCode are dropped: the text "16", the float 17.0 and the
    // bare number; the rest come out highest first, 15, 14, 12.
    const QList<AppUpdateInfo> list = AppUpdateInfo::listFromJsonBytes(R"({"versions":[
        {"versionCode":12},{"versionCode":15,"versionName":" 1.5 "},{"versionCode":"16"},{"versionCode":17.0},5,
        {"versionCode":14,"sha256":"  ABCDEF01  ","size":"12","url":"   ","title":" Bản mới ","notes":" giữ nguyên ","size":1024}]})");
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].versionCode, 15);
    QCOMPARE(list[0].versionName, u" 1.5 "_s);
    QCOMPARE(list[1].versionCode, 14);
    // The checksum is trimmed and lower-cased, a blank url gives none, the title is trimmed, and
    // the notes keep their spaces.
    QCOMPARE(list[1].sha256, std::optional<QString>(u"abcdef01"_s));
    QVERIFY(!list[1].url);
    QCOMPARE(list[1].title, std::optional<QString>(u"Bản mới"_s));
    QCOMPARE(list[1].notes, u" giữ nguyên "_s);
    QCOMPARE(list[2].versionCode, 12);
    // Without versionName the version code is used as text.
    QCOMPARE(list[2].versionName, u"12"_s);

    // A single object is read as a one-entry list, an object without a version code or a
    // non-object top level gives an empty list, and a bare array is sorted highest first too.
    QCOMPARE(AppUpdateInfo::listFromJsonBytes(R"({"versionCode":3})").size(), 1);
    QCOMPARE(AppUpdateInfo::listFromJsonBytes(R"({"name":"x"})").size(), 0);
    QCOMPARE(AppUpdateInfo::listFromJsonBytes(R"("text")").size(), 0);
    QCOMPARE(AppUpdateInfo::listFromJsonBytes(R"([{"versionCode":1},{"versionCode":2}])")[0].versionCode, 2);
    // 15.0 is not an integer, so there is no entry; a fractional size is ignored rather than
    // truncated.
    QVERIFY(!AppUpdateInfo::fromJsonBytes(R"({"versionCode":15.0})"));
    QVERIFY(AppUpdateInfo::fromJsonBytes(R"({"versionCode":15})"));
    QVERIFY(!AppUpdateInfo::fromJsonBytes(R"({"versionCode":15,"size":10.5})")->size);
    QCOMPARE(AppUpdateInfo::fromJsonBytes(R"({"versionCode":15,"size":10})")->size, std::optional<qint64>(10));
    // A date of the wrong type and text that is not JSON both throw instead of giving an empty
    // list.
    QVERIFY_THROWS_EXCEPTION(tl::RecordReadError, AppUpdateInfo::listFromJsonBytes(R"([{"versionCode":1,"date":3}])"));
    QVERIFY_THROWS_EXCEPTION(tl::RecordReadError, AppUpdateInfo::listFromJsonBytes("{not json"));
    // The items keep only trimmed, non-blank texts.
    const auto items = AppUpdateInfo::fromJsonBytes(R"({"versionCode":1,"items":[" a ",2,"  ","b"]})");
    QCOMPARE(items->items, (QStringList{u"a"_s, u"b"_s}));
    QVERIFY(AppUpdateInfo::fromJsonBytes(R"({"versionCode":1,"items":"a"})")->items.isEmpty());
}

void RecordsTest::updateBullets()
{
    AppUpdateInfo info;
    // The notes are split into lines on both line-ending styles; leading "-", "•" or "*" with
    // their spaces are removed and blank lines dropped.
    info.notes = u"- Sửa lỗi gửi tin\r\n\r\n• Thêm lịch trực\n*   Nhanh hơn\n   \n"_s;
    QCOMPARE(info.bullets(), (QStringList{u"Sửa lỗi gửi tin"_s, u"Thêm lịch trực"_s, u"Nhanh hơn"_s}));
    info.items = {u"Điểm một"_s};
    // Non-empty items are used as they are, ahead of the notes.
    QCOMPARE(info.bullets(), info.items);
}

void RecordsTest::erpRecords()
{
    // An empty map gives the defaults: empty id, the doc type, zero shares, no creator email.
    const ErpDocument d = ErpDocument::fromMap(QJsonObject());
    QCOMPARE(d.id, u""_s);
    QVERIFY(d.docType == DocType::Doc);
    QCOMPARE(d.shareCount, 0);
    QVERIFY(!d.createdByEmail);
    // The share count 4.8 is truncated to 4, and unparsable created_at text is tolerated, unlike a
    // numeric one.
    QCOMPARE(ErpDocument::fromMap(row(R"({"share_count":4.8,"created_at":"bad date"})")).shareCount, 4);

    // These flags are set only by a JSON true; the text "true" leaves them false.
    QVERIFY(!GrantableDoc::fromMap(row(R"({"has_access":"true"})")).hasAccess);
    QVERIFY(!PersonDocAccess::fromMap(row(R"({"trashed":"true"})")).trashed);
    QVERIFY(!IntegrationStatus::fromMap(row(R"({"connected":"true"})")).connected);
    QVERIFY(IntegrationStatus::fromMap(row(R"({"connected":true})")).connected);
    QVERIFY(!ErpActor::fromMap(row(R"({"can_manage_all":"true"})")).canManageAll);

    // Unlike the other records, the grant time stays in UTC rather than being turned into local
    // time.
    const ErpPermission utc = ErpPermission::fromMap(row(R"({"granted_at":"2026-01-05T02:00:00Z"})"));
    QCOMPARE(utc.grantedAt->timeSpec(), Qt::UTC);
    QCOMPARE(utc.grantedAt->time(), QTime(2, 0));
    QVERIFY(!ErpPermission::fromMap(row(R"({"granted_at":"không"})")).grantedAt);
    QVERIFY(ErpPermission::fromMap(QJsonObject()).role == DocRole::Reader);

    // granted falls back to shared when it is absent.
    QCOMPARE(ShareSummary::fromMap(row(R"({"shared":3})")).granted, 3);
    QCOMPARE(ShareSummary::fromMap(row(R"({"granted":2,"shared":3})")).granted, 2);
    // Entries that are not objects are dropped, and a failure without a message gets the fallback
    // text.
    const ShareSummary failures = ShareSummary::fromMap(row(R"({"failures":["x",{"name":"Lan"}]})"));
    QCOMPARE(failures.failures.size(), 1);
    QCOMPARE(failures.failures[0].name, u"Lan"_s);
    QCOMPARE(failures.failures[0].message, u"Lỗi không rõ"_s);

    // The employee id is read only from an object.
    QVERIFY(!ErpActor::fromMap(row(R"({"employee":"x"})")).employeeId);
    QCOMPARE(ErpActor::fromMap(row(R"({"employee":{"id":"e1"}})")).employeeId, std::optional<QString>(u"e1"_s));

    // An empty map gives the active status, which is not former.
    QVERIFY(!PersonAccess::fromMap(QJsonObject()).isFormer());
    QVERIFY(PersonAccess::fromMap(QJsonObject()).status == EmploymentStatus::Active);
    QVERIFY(PersonAccess::fromMap(row(R"({"status":"former"})")).isFormer());
    QVERIFY(DirectoryEmployee::fromMap(row(R"({"has_work_email":true})")).hasWorkEmail);
}

void RecordsTest::taskRecords()
{
    for (const char* status : {R"("todo")", R"("")", "null"}) {
        const QByteArray json = QByteArray(R"({"id":"t","status":)") + status + "}";
        QVERIFY(Task::fromJson(row(json.constData())).status == TaskStatus::InProgress);
    }
    QVERIFY(normalizeTaskStatus(std::nullopt) == TaskStatus::InProgress);
    QVERIFY(normalizeTaskStatus(u"done"_s) == TaskStatus::Done);
    QVERIFY(Task::fromJson(row(R"({"id":"t","status":"done"})")).status == TaskStatus::Done);

    // With an empty assigned_by and no ids the creator is the only owner; an empty id is never an
    // owner, even on a row without a creator.
    const Task plain = Task::fromJson(row(R"({"id":"t","created_by":"c","assigned_by":"","assigned_by_ids":[]})"));
    QCOMPARE(plain.ownerId(), u"c"_s);
    QCOMPARE(plain.ownerIds(), QStringList{u"c"_s});
    QVERIFY(!plain.isOneOfOwners(u""_s));
    QVERIFY(!Task::fromJson(row(R"({"id":"t"})")).isOneOfOwners(u""_s));
    QVERIFY(plain.isOneOfOwners(u"c"_s));
    QVERIFY(!plain.creator);
    QVERIFY(!plain.createdAt);

    // Non-text ids are dropped; the non-object assignee becomes a placeholder profile, so both
    // entries stay; a non-list assigners and a text pending_action give nothing.
    const Task owners = Task::fromJson(row(R"({"id":"t","assigned_by_ids":["a",5,"b"],"assignees":[{"id":"x","display_name":"X"},4],"assigners":"nope","pending_action":"text"})"));
    QCOMPARE(owners.ownerIds(), (QStringList{u"a"_s, u"b"_s}));
    QCOMPARE(owners.assignees.size(), 2);
    QCOMPARE(owners.assignees[1].displayName, u"Người dùng"_s);
    QVERIFY(owners.assigners.isEmpty());
    QVERIFY(!owners.pendingAction);

    // A single assignee object gives a one-entry list; a pending action without a type is an
    // extension request with an empty requester.
    const Task withAssignee = Task::fromJson(row(R"({"id":"t","assignee":{"id":"a"},"pending_action":{"reason":"bận"}})"));
    QCOMPARE(withAssignee.assigneeList().size(), 1);
    QVERIFY(withAssignee.pendingAction->type == PendingActionType::Extend);
    QCOMPARE(withAssignee.pendingAction->requestedBy, u""_s);
    QVERIFY(withAssignee.ownerList().isEmpty());

    // checklist_total 3.9 is truncated to 3; nullopt in copyWith keeps the last comment.
    const Task counted = Task::fromJson(row(R"({"id":"t","last_comment_content":"x","checklist_total":3.9})"));
    QCOMPARE(counted.checklistTotal, 3);
    const Task kept = counted.copyWith({.checklistDone = 2, .lastCommentContent = std::nullopt});
    QCOMPARE(kept.lastCommentContent, std::optional<QString>(u"x"_s));
    QCOMPARE(kept.checklistDone, 2);

    const QDateTime now = local(2026, 1, 5, 12);
    Task due = plain;
    // Overdue only strictly after the due time; a done task is never overdue, even nine days
    // later.
    due.dueDate = now;
    QVERIFY(!due.isOverdue(now));
    QVERIFY(due.isOverdue(now.addMSecs(1)));
    due.status = TaskStatus::Done;
    QVERIFY(!due.isOverdue(now.addDays(9)));
    QVERIFY(!due.isOpen());
}

void RecordsTest::taskParts()
{
    // A comment without a time is dated now and without a profile gets the placeholder author.
    const TaskComment c = TaskComment::fromJson(row(R"({"id":"c","task_id":"t","user_id":"u","likes":["a"]})"));
    QVERIFY(readsWithin(c.createdAt));
    QCOMPARE(c.author.displayName, u"Người dùng"_s);
    // An explicitly given empty list clears the likes; the id is kept.
    const TaskComment edited = c.copyWith({.content = u"mới"_s, .edited = true, .likes = QStringList()});
    QCOMPARE(edited.content, u"mới"_s);
    QVERIFY(edited.edited && edited.likes.isEmpty());
    QCOMPARE(edited.id, u"c"_s);

    // An attachment defaults its file name to "file" and has no creation time.
    const TaskAttachment a = TaskAttachment::fromJson(row(R"({"id":"a","task_id":"t"})"));
    QVERIFY(!a.createdAt);
    QCOMPARE(a.fileName, u"file"_s);

    const QDateTime now = local(2026, 1, 5, 12);
    // The item is not done although its status text says "done", and its due time of 03:00Z, 10:00
    // local, is before 12:00, so it is overdue.
    const TaskChecklistItem item = TaskChecklistItem::fromJson(row(R"({"id":"i","task_id":"t","done":false,"status":"done","due_date":"2026-01-05T03:00:00Z"})"));
    QCOMPARE(item.status, std::optional<QString>(u"done"_s));
    QVERIFY(item.isOverdue(now));
    QVERIFY(!item.assignee);

    const TaskActivityLog log = TaskActivityLog::fromJson(row(R"({"id":"l","task_id":"t","action":"status_change"})"));
    QCOMPARE(log.actor.displayName, u"Người dùng"_s);
    QVERIFY(readsWithin(log.createdAt));

    // An unparsable due date gives none, and the status defaults to pending.
    const DeadlineAck ack = DeadlineAck::fromJson(row(R"({"due_date":"x"})"));
    QVERIFY(ack.status == AckStatus::Pending);
    QVERIFY(!ack.dueDate);
}

void RecordsTest::dutyRoster()
{
    // Weekday 2.7 becomes 2; the text entry and the entry without an assignee are dropped, and for
    // weekday 5 the later F replaces E.
    const DutyRoster r = DutyRoster::fromJson(row(R"({"id":"r","created_by":"m","start_date":"2026-01-07",
        "weekday_assignments":[{"weekday":1,"assignee_id":"A"},{"weekday":2.7,"assignee_id":"B"},{"weekday":3,"assignee_id":"A"},
        {"weekday":7,"assignee_id":"S"},"junk",{"weekday":4},{"weekday":5,"assignee_id":"E"},{"weekday":5,"assignee_id":"F"}],
        "notify_time":"07:30:00","creator":"not an object"})"));
    QCOMPARE(r.title, u"Trực nhật"_s);
    // "07:30:00" is cut to hours and minutes, and the title takes its default.
    QCOMPARE(r.notifyTime, u"07:30"_s);
    // Members are the distinct assignees in sorted order, Sunday's included.
    QCOMPARE(r.memberIds(), (QStringList{u"A"_s, u"B"_s, u"F"_s, u"S"_s}));
    QCOMPARE(r.weekdayAssignees.value(2), u"B"_s);
    QVERIFY(!r.creator);
    // Days before the start have nobody; the start day, a Wednesday, gives weekday 3's A.
    QVERIFY(!r.assigneeForDate(local(2026, 1, 5, 9))); // Monday before the start
    QCOMPARE(r.assigneeForDate(local(2026, 1, 7, 9)), std::optional<QString>(u"A"_s));
    // Sunday gives nobody even with an entry for weekday 7; the next Monday at 23:59 still gives
    // weekday 1's A.
    QVERIFY(!r.assigneeForDate(local(2026, 1, 11, 9))); // Sunday, even with an entry
    QCOMPARE(r.assigneeForDate(local(2026, 1, 12, 23, 59)), std::optional<QString>(u"A"_s));

    // An override of nullopt removes that day's assignee, an override with a value replaces it
    // even on a Sunday, and a day without an override falls back to the roster, Tuesday giving B.
    QHash<QDate, std::optional<QString>> overrides;
    overrides.insert(QDate(2026, 1, 12), std::nullopt);
    overrides.insert(QDate(2026, 1, 11), u"Z"_s);
    QVERIFY(!r.resolveAssignee(local(2026, 1, 12, 8), overrides));
    QCOMPARE(r.resolveAssignee(local(2026, 1, 11, 8), overrides), std::optional<QString>(u"Z"_s));
    QCOMPARE(r.resolveAssignee(local(2026, 1, 13, 8), overrides), std::optional<QString>(u"B"_s));

    // "9:30" lacks the two-digit hour, so like a missing time it gives the default 08:00.
    QCOMPARE(DutyRoster::fromJson(row(R"({"id":"r","created_by":"m","start_date":"2026-01-07","notify_time":"9:30"})")).notifyTime, u"08:00"_s);
    QCOMPARE(DutyRoster::fromJson(row(R"({"id":"r","created_by":"m","start_date":"2026-01-07"})")).notifyTime, u"08:00"_s);
    // Assignments that are not a list give no assignees.
    QVERIFY(DutyRoster::fromJson(row(R"({"id":"r","created_by":"m","start_date":"2026-01-07","weekday_assignments":"x"})")).weekdayAssignees.isEmpty());
    // A date with its zone keeps it: only the calendar date of the text counts.
    QCOMPARE(DutyRoster::fromJson(row(R"({"id":"r","created_by":"m","start_date":"2026-01-07T00:00:00Z"})")).startDate.date(), QDate(2026, 1, 7));

    // A log defaults to pending and not excused; the duty date keeps its calendar day.
    const DutyRosterLog log = DutyRosterLog::fromJson(row(R"({"id":"l","roster_id":"r","duty_date":"2026-01-05","assignee_id":"A"})"));
    QVERIFY(log.status == DutyLogStatus::Pending);
    QVERIFY(!log.excused);
    QCOMPARE(log.dutyDate.date(), QDate(2026, 1, 5));
}

void RecordsTest::leaveRequests()
{
    // Without a type the request is "other"; a requester that is not an object gives none, and the
    // range shows both days with the total taken from total_days.
    const LeaveRequest l = LeaveRequest::fromJson(row(R"({"id":"l","requester_id":"r","approver_id":"a",
        "start_at":"2026-03-05T01:00:00Z","end_at":"2026-03-07T10:00:00Z","total_days":1,"requester":"x"})"));
    QVERIFY(l.type == LeaveType::Other);
    QCOMPARE(l.typeLabel(), u"Khác"_s);
    QCOMPARE(l.totalDays, 1.0);
    QVERIFY(!l.requester);
    QCOMPARE(l.rangeText(), u"05/03 – 07/03 (1 ngày)"_s);
    QVERIFY(l.isPending() && !l.isFinal());

    // When start and end fall on the same day, one date is shown; the total is printed as stored,
    // not worked out from the hours.
    LeaveRequest half = l;
    half.endAt = half.startAt.addSecs(4 * 3600);
    half.totalDays = 0.5;
    QCOMPARE(half.rangeText(), u"05/03 (0.5 ngày)"_s);
    half.totalDays = 1.5;
    QCOMPARE(half.rangeText(), u"05/03 (1.5 ngày)"_s);

    // Hourly types show times instead of a total: 01:00Z and 10:00Z become 08:00 and 17:00 local.
    LeaveRequest late = l;
    late.type = LeaveType::Late;
    QCOMPARE(late.rangeText(), u"08:00 05/03 – 17:00 07/03"_s);
    late.startAt = local(2026, 3, 5, 8);
    late.endAt = local(2026, 3, 5, 9, 30);
    // On one day the two times share the date.
    QCOMPARE(late.rangeText(), u"08:00–09:30 05/03"_s);

    // An unknown type shows the fallback label and an unknown status its own word, neither
    // pending, approved nor final.
    LeaveRequest odd = l;
    odd.type = Closed<LeaveType>::fromText(u"holiday"_s);
    odd.status = Closed<LeaveStatus>::fromText(u"archived"_s);
    QCOMPARE(odd.typeLabel(), u"Xin phép"_s);
    QCOMPARE(odd.statusLabel(), u"archived"_s);
    QVERIFY(!odd.isPending() && !odd.isApproved() && !odd.isFinal());
    odd.status = LeaveStatus::Approved;
    // Approved is not final; cancelled is.
    QVERIFY(odd.isApproved() && !odd.isFinal());
    odd.status = LeaveStatus::Cancelled;
    QVERIFY(odd.isFinal());
    QCOMPARE(odd.statusLabel(), u"Đã huỷ"_s);

    // Empty text reads as unknown, which also gets the fallback label.
    QCOMPARE(leaveTypeLabel(Closed<LeaveType>::fromText(u""_s).value()), u"Xin phép"_s);
    QCOMPARE(leaveTypeLabel(LeaveType::Remote), u"Làm từ xa (WFH)"_s);
    // "Out" is counted by the hour, annual leave is not.
    QVERIFY(isHourlyLeave(LeaveType::Out) && !isHourlyLeave(LeaveType::Annual));
}

void RecordsTest::errorTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<QString>("roster");
    QTest::addColumn<QString>("swap");
    QTest::addColumn<QString>("leave");
    // Each table maps only exact codes: a different case or a trailing space gets the default, and
    // the leave table has a default of its own.
    const QString d = u"Có lỗi xảy ra, vui lòng thử lại."_s;
    const QString ld = u"Có lỗi xảy ra, thử lại sau."_s;
    QTest::newRow("failed call") << u"error"_s << d << d << d << ld;
    QTest::newRow("ok is not mapped") << u"ok"_s << d << d << d << ld;
    QTest::newRow("not_found differs per table") << u"not_found"_s << u"Không tìm thấy sự kiện."_s << u"Không tìm thấy lịch trực."_s
                                                 << u"Không tìm thấy lịch trực hoặc yêu cầu đổi ca."_s << u"Không tìm thấy đơn."_s;
    QTest::newRow("stale_card") << u"stale_card"_s << d << u"Yêu cầu này không còn hiệu lực."_s << d
                                << u"Thẻ đã cũ — hãy mở đơn để xem trạng thái mới nhất."_s;
    QTest::newRow("other case") << u"NOT_FOUND"_s << d << d << d << ld;
    QTest::newRow("trailing space") << u"not_found "_s << d << d << d << ld;
    // The em and en dashes are compared character for character, so a hyphen in their place would
    // fail.
    QTest::newRow("em dash") << u"not_recurring"_s << u"Sự kiện không lặp lại — hãy huỷ cả sự kiện."_s << d << d << ld;
    QTest::newRow("en dash") << u"not_same_week"_s << d << d << u"Chỉ đổi được ca trong cùng một tuần (Thứ 2 – Chủ nhật)."_s << ld;
    QTest::newRow("too_late") << u"too_late"_s << d << d << u"Ca này đã được nhắc, không thể đổi nữa."_s << u"Đã tới ngày nghỉ, không rút được nữa."_s;
}

void RecordsTest::errorTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, calendar);
    QFETCH(QString, roster);
    QFETCH(QString, swap);
    QFETCH(QString, leave);
    QCOMPARE(calendarErrorText(code), calendar);
    QCOMPARE(dutyRosterErrorText(code), roster);
    QCOMPARE(dutySwapErrorText(code), swap);
    QCOMPARE(leaveErrorText(code), leave);
}

// No widgets are built, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(RecordsTest)
#include "records_test.moc"
