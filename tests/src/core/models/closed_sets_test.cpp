/*
 * Checks the Closed<E> wrapper that record readers use for fields taken from a fixed set of words:
 * each word reads as the enumerator at its own index in ClosedWords<E>::words and gives that word
 * back, while a word outside the set, or a known word in other letter case, is kept as an unknown
 * value holding its exact text. The fields() table maps each "Record.field" name to a lambda that
 * reads one row and reduces the field to a Seen, so the data-driven test can run every record
 * through the same checks; each of its row names must match a key of that table. Further cases
 * show unknown words written back unchanged, compared by their text, and matching none of the
 * records' derived flags.
 */
#include "json_rows.h"

#include "src/core/models/app_notification.h"
#include "src/core/models/calendar_event.h"
#include "src/core/models/call.h"
#include "src/core/models/deadline_ack.h"
#include "src/core/models/duty_roster.h"
#include "src/core/models/erp_records.h"
#include "src/core/models/group.h"
#include "src/core/models/leave_request.h"
#include "src/core/models/message.h"
#include "src/core/models/mini_profile.h"
#include "src/core/models/profile.h"
#include "src/core/models/task.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {

// What a record made of the word it read.
struct Seen {
    // True when the word matched none of the set's words.
    bool unknown;
    // What text() gives back: the known word, or the unknown word exactly as it was read.
    QString text;
};

template <typename E> Seen seen(const Closed<E>& value)
{
    return {value.isUnknown(), value.text()};
}

template <typename E> Seen seen(const std::optional<Closed<E>>& value)
{
    return value ? seen(*value) : Seen {false, u"<none>"_s};
}

// Every closed-set field of every record, by "Record.field": how to read it from a row.
const QHash<QString, std::function<Seen(const QJsonObject&)>>& fields()
{
    // Built once, on first use; every row name in unknownWordsAreKept_data must be a key here, or
    // that row fails with its no-reader message.
    static const QHash<QString, std::function<Seen(const QJsonObject&)>> all {
        {u"Message.contentType"_s, [](const QJsonObject& o) { return seen(Message::fromJson(o).contentType); }},
        {u"Group.type"_s, [](const QJsonObject& o) { return seen(Group::fromJson(o).type); }},
        {u"Profile.role"_s, [](const QJsonObject& o) { return seen(Profile::fromJson(o).role); }},
        {u"Profile.status"_s, [](const QJsonObject& o) { return seen(Profile::fromJson(o).status); }},
        {u"MiniProfile.role"_s, [](const QJsonObject& o) { return seen(MiniProfile::fromJson(o).role); }},
        {u"Call.callType"_s, [](const QJsonObject& o) { return seen(Call::fromJson(o).callType); }},
        {u"Call.status"_s, [](const QJsonObject& o) { return seen(Call::fromJson(o).status); }},
        {u"CallParticipant.status"_s, [](const QJsonObject& o) { return seen(CallParticipant::fromJson(o).status); }},
        {u"Task.priority"_s, [](const QJsonObject& o) { return seen(Task::fromJson(o).priority); }},
        {u"PendingAction.type"_s, [](const QJsonObject& o) { return seen(PendingAction::fromJson(o).type); }},
        {u"DeadlineAck.status"_s, [](const QJsonObject& o) { return seen(DeadlineAck::fromJson(o).status); }},
        {u"CalendarEvent.repeatFreq"_s,
            [](const QJsonObject& o) { return seen(CalendarEvent::fromJson(o).recurrence.repeatFreq); }},
        {u"CalendarEvent.status"_s, [](const QJsonObject& o) { return seen(CalendarEvent::fromJson(o).status); }},
        {u"DutyRoster.status"_s, [](const QJsonObject& o) { return seen(DutyRoster::fromJson(o).status); }},
        {u"DutyRosterLog.status"_s, [](const QJsonObject& o) { return seen(DutyRosterLog::fromJson(o).status); }},
        {u"LeaveRequest.type"_s, [](const QJsonObject& o) { return seen(LeaveRequest::fromJson(o).type); }},
        {u"LeaveRequest.status"_s, [](const QJsonObject& o) { return seen(LeaveRequest::fromJson(o).status); }},
        {u"AppNotification.type"_s, [](const QJsonObject& o) { return seen(AppNotification::fromMap(o).type); }},
        {u"ErpDocument.docType"_s, [](const QJsonObject& o) { return seen(ErpDocument::fromMap(o).docType); }},
        {u"ErpPermission.role"_s, [](const QJsonObject& o) { return seen(ErpPermission::fromMap(o).role); }},
        {u"PersonDocAccess.docType"_s, [](const QJsonObject& o) { return seen(PersonDocAccess::fromMap(o).docType); }},
        {u"PersonDocAccess.role"_s, [](const QJsonObject& o) { return seen(PersonDocAccess::fromMap(o).role); }},
        {u"GrantableDoc.docType"_s, [](const QJsonObject& o) { return seen(GrantableDoc::fromMap(o).docType); }},
        {u"SharedDocItem.docType"_s, [](const QJsonObject& o) { return seen(SharedDocItem::fromMap(o).docType); }},
        {u"SharedDocItem.role"_s, [](const QJsonObject& o) { return seen(SharedDocItem::fromMap(o).role); }},
        {u"PersonAccess.status"_s, [](const QJsonObject& o) { return seen(PersonAccess::fromMap(o).status); }},
    };
    return all;
}

// Checks that every word of E reads as its own enumerator and gives its word back, and that
// the match is case-sensitive.
template <typename E> void checkWords()
{
    // The word at index i belongs to the enumerator with value i, so the words must stay in the
    // same order as the enum's values.
    constexpr auto& words = ClosedWords<E>::words;
    for (std::size_t i = 0; i < std::size(words); ++i) {
        const QString word(words[i]);
        const Closed<E> known = Closed<E>::fromText(word);
        // Both directions of the mapping: word to enumerator and enumerator to word.
        QVERIFY2(known == static_cast<E>(i) && !known.isUnknown(), qPrintable(word));
        QCOMPARE(known.text(), word);
        QCOMPARE(Closed<E>(static_cast<E>(i)).text(), word);
        // Matching is case-sensitive, so every word must contain a letter: a word without one
        // would be its own upper case and would read as known here.
        QVERIFY2(Closed<E>::fromText(word.toUpper()).isUnknown(), qPrintable(word));
    }
}

} // namespace

class ClosedSetsTest : public QObject {
    Q_OBJECT
private slots:
    void knownWords();
    void unknownWordsAreKept_data();
    void unknownWordsAreKept();
    void unknownWordsAreWrittenBack();
    void unknownValuesDecideNothing();
};

void ClosedSetsTest::knownWords()
{
    checkWords<ContentType>();
    checkWords<GroupType>();
    checkWords<ProfileRole>();
    checkWords<AccountStatus>();
    checkWords<CallType>();
    checkWords<CallStatus>();
    checkWords<ParticipantStatus>();
    checkWords<TaskPriority>();
    checkWords<PendingActionType>();
    checkWords<AckStatus>();
    checkWords<RecurFreq>();
    checkWords<RecordStatus>();
    checkWords<DutyLogStatus>();
    checkWords<LeaveType>();
    checkWords<LeaveStatus>();
    checkWords<NotificationType>();
    checkWords<DocType>();
    checkWords<DocRole>();
    checkWords<EmploymentStatus>();
    // Empty text is unknown, and the Unknown enumerator gives empty text back rather than a word
    // of its own.
    QVERIFY(Closed<ContentType>::fromText(QString()).isUnknown());
    QCOMPARE(Closed<ContentType>(ContentType::Unknown).text(), QString());
    // Sets that read every other word as a value of their own.
    QVERIFY(closedFromText<TaskStatus>(u"done"_s) == TaskStatus::Done);
    QVERIFY(closedFromText<EventCategory>(u"internal_event"_s) == EventCategory::InternalEvent);
    // An unlisted word gives nothing for this set.
    QVERIFY(!closedFromText<EventCategory>(u"party"_s));
}

// Each row: the record's field, a row holding %1 for the word, and one known word. The field
// must read the known word as known, and keep an unknown word as the backend wrote it.
void ClosedSetsTest::unknownWordsAreKept_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("known");
    // The data tag is the field's name, which the test uses to pick the reader from fields().
    const auto add = [](const char* field, const char* json, const char* known) {
        QTest::newRow(field) << QString::fromUtf8(json) << QString::fromUtf8(known);
    };
    // Each row also carries the record's required keys, so a reading failure can only come from
    // the closed-set field.
    add("Message.contentType", R"({"id":"m","group_id":"g","sender_id":"u","content_type":"%1"})", "task_action");
    add("Group.type", R"({"id":"g","type":"%1"})", "announcement");
    add("Profile.role", R"({"id":"u","role":"%1"})", "bot");
    add("Profile.status", R"({"id":"u","status":"%1"})", "disabled");
    add("MiniProfile.role", R"({"id":"u","role":"%1"})", "admin");
    add("Call.callType", R"({"id":"c","group_id":"g","caller_id":"u","call_type":"%1"})", "video");
    add("Call.status", R"({"id":"c","group_id":"g","caller_id":"u","status":"%1"})", "declined");
    add("CallParticipant.status", R"({"call_id":"c","user_id":"u","status":"%1"})", "left");
    add("Task.priority", R"({"id":"t","priority":"%1"})", "high");
    add("PendingAction.type", R"({"type":"%1"})", "transfer");
    add("DeadlineAck.status", R"({"user_id":"u","status":"%1"})", "done_reported");
    add("CalendarEvent.repeatFreq",
        R"({"id":"e","start_at":"2026-03-05","end_at":"2026-03-05","created_by":"u","repeat_freq":"%1"})", "yearly");
    add("CalendarEvent.status",
        R"({"id":"e","start_at":"2026-03-05","end_at":"2026-03-05","created_by":"u","status":"%1"})", "active");
    add("DutyRoster.status", R"({"id":"r","created_by":"u","start_date":"2026-01-05","status":"%1"})", "active");
    add("DutyRosterLog.status",
        R"({"id":"l","roster_id":"r","duty_date":"2026-01-05","assignee_id":"u","status":"%1"})", "confirmed_missed");
    add("LeaveRequest.type",
        R"({"id":"l","requester_id":"u","approver_id":"a","start_at":"2026-03-05T08:00:00Z","end_at":"2026-03-05T09:00:00Z","type":"%1"})",
        "early_leave");
    add("LeaveRequest.status",
        R"({"id":"l","requester_id":"u","approver_id":"a","start_at":"2026-03-05T08:00:00Z","end_at":"2026-03-05T09:00:00Z","status":"%1"})",
        "rejected");
    add("AppNotification.type", R"({"id":"n","type":"%1"})", "group_added");
    add("ErpDocument.docType", R"({"doc_type":"%1"})", "sheet");
    add("ErpPermission.role", R"({"role":"%1"})", "commenter");
    add("PersonDocAccess.docType", R"({"doc_type":"%1"})", "sheet");
    add("PersonDocAccess.role", R"({"role":"%1"})", "writer");
    add("GrantableDoc.docType", R"({"doc_type":"%1"})", "sheet");
    add("SharedDocItem.docType", R"({"doc_type":"%1"})", "sheet");
    add("SharedDocItem.role", R"({"role":"%1"})", "writer");
    add("PersonAccess.status", R"({"status":"%1"})", "former");
}

void ClosedSetsTest::unknownWordsAreKept()
{
    QFETCH(QString, json);
    QFETCH(QString, known);
    // The current row's tag selects the reader, so the same body runs for every field.
    const auto read = fields().value(QString::fromUtf8(QTest::currentDataTag()));
    // value() gives an empty std::function for a missing key, which this check turns into a clear
    // failure instead of a call on an empty function.
    QVERIFY2(read, "no reader for this field");
    // %1 in the row text is replaced by the word under test.
    const auto rowWith = [&](const QString& word) { return row(json.arg(word).toUtf8().constData()); };

    // A known word must read as known and give back the same spelling.
    const Seen k = read(rowWith(known));
    QVERIFY(!k.unknown);
    QCOMPARE(k.text, known);

    // Neither a new word nor another spelling of a known one is taken for a known value.
    for (const QString& word : {u"zz_new_word"_s, known.toUpper()}) {
        const Seen u = read(rowWith(word));
        QVERIFY2(u.unknown, qPrintable(word));
        QCOMPARE(u.text, word);
    }
}

void ClosedSetsTest::unknownWordsAreWrittenBack()
{
    // Both words are outside their sets, so none of the role or status flags may be set.
    const Profile p = Profile::fromJson(row(R"({"id":"u","role":"owner","status":"suspended"})"));
    QVERIFY(!p.isAdmin() && !p.isBot() && !p.isDisabled());
    // Written back through both the object and the byte serialisers, each must carry the unknown
    // words unchanged.
    const QJsonObject written = p.toJson();
    QCOMPARE(written.value("role"_L1).toString(), u"owner"_s);
    QCOMPARE(written.value("status"_L1).toString(), u"suspended"_s);
    const QJsonObject bytes = QJsonDocument::fromJson(p.toJsonBytes()).object();
    QCOMPARE(bytes.value("role"_L1).toString(), u"owner"_s);
    QCOMPARE(bytes.value("status"_L1).toString(), u"suspended"_s);
    // Two unknown words are two values.
    QVERIFY(!(p == Profile::fromJson(row(R"({"id":"u","role":"guest","status":"suspended"})"))));
    QVERIFY(p == Profile::fromJson(row(R"({"id":"u","role":"owner","status":"suspended"})")));
}

// An unknown word matches no derived flag and shows as itself or the fallback label.
void ClosedSetsTest::unknownValuesDecideNothing()
{
    // "Image" differs from the known word only in case, so even with files and a url in the
    // metadata the message gives neither a multi-image set nor a file.
    const Message m = Message::fromJson(
        row(R"({"id":"m","group_id":"g","sender_id":"u","content_type":"Image","metadata":{"files":[],"url":"x"}})"));
    QVERIFY(!m.isMultiImage() && !m.file());
    // Neither the upper-case type nor the unlisted status matches, so the call is neither video
    // nor over.
    const Call c
        = Call::fromJson(row(R"({"id":"c","group_id":"g","caller_id":"u","call_type":"VIDEO","status":"gone"})"));
    QVERIFY(!c.isVideo() && !c.isOver());
    const LeaveRequest l = LeaveRequest::fromJson(row(
        R"({"id":"l","requester_id":"u","approver_id":"a","start_at":"2026-03-05T08:00:00Z","end_at":"2026-03-05T09:00:00Z","type":"LATE","status":"on_hold"})"));
    QVERIFY(!l.isHourly() && !l.isPending() && !l.isApproved() && !l.isFinal());
    // An unknown type shows the fixed fallback label, while an unknown status shows its own word.
    QCOMPARE(l.typeLabel(), u"Xin phép"_s);
    QCOMPARE(l.statusLabel(), u"on_hold"_s);
    const CalendarEvent e = CalendarEvent::fromJson(
        row(R"({"id":"e","start_at":"2026-03-05","end_at":"2026-03-05","created_by":"u","status":"Active"})"));
    // An unknown status in other letter case matches no flag here either.
    QVERIFY(!e.isActive());
    QVERIFY(!PersonAccess::fromMap(row(R"({"status":"Former"})")).isFormer());
}

// The test builds no widgets, so it runs without a GUI application.
QTEST_GUILESS_MAIN(ClosedSetsTest)
#include "closed_sets_test.moc"
