// The rules behind a chat room's requests: posting as oneself, sender-only changes that change no
// row for others, pins by any member, own reactions one per message, edit history, hiding only
// existing messages of one's rooms, votes only for existing options, polls only on poll messages,
// the message actions' writes by an allowed and a refused caller, and the demo room's long history.
#include "backend_client.h"

#include <QTest>

using namespace tl::backend::test;

namespace {
// Shared by the three users this file creates.
const QString password = QStringLiteral("MatKhau-Phong@1");
// Arrays are serialised as arrays and everything else through toObject, so a value that is neither
// becomes an empty object; callers pass only objects and arrays.
QByteArray compact(const QJsonValue& v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}
// Asks the REST layer to return the affected rows, so rows() can count what a write actually
// changed.
const Headers representation {{"Prefer", "return=representation"}};
} // namespace

// owner creates a room whose only other member is member; outsider belongs to no room. Each slot
// posts its own messages, so the slots do not depend on one another's rows; only
// demoRoomHasWeeksOfHistory reads seeded data.
class ChatRoomRules : public QObject {
    Q_OBJECT

    Env env_;
    std::unique_ptr<Http> http_;
    Session admin_, owner_, member_, outsider_;
    QString group_;

    // Returns an empty Session if creation or sign-in fails; initTestCase then fails on the empty
    // userId.
    Session makeUser(const QString& label)
    {
        const QString name = uniqueName(label);
        const QString email = name + QStringLiteral("@test.local");
        if (createUser(*http_, admin_, email, password, QStringLiteral("Người phòng ") + label, name).isEmpty())
            return {};
        return signIn(*http_, email, password).value_or(Session {});
    }
    // Prefixes the REST path and sends a null body as an empty payload, which GETs and DELETEs
    // rely on. Callers pass {} as headers when only the status matters or when reading.
    Reply send(const Session& s, const QByteArray& method, const QString& path, const QJsonValue& body = {},
        const Headers& headers = representation)
    {
        return http_->send(method, QStringLiteral("/rest/v1/") + path, body.isNull() ? QByteArray() : compact(body),
            headers, s.accessToken);
    }
    // Inserts a message as s into the test room and returns the id from the first returned row.
    QString post(const Session& s, const QString& content, const QString& type = QStringLiteral("text"))
    {
        const Reply r = send(s, "POST", QStringLiteral("messages?select=id"),
            QJsonObject {{"group_id", group_}, {"sender_id", s.userId}, {"content", content}, {"content_type", type}});
        return r.json().toArray().at(0).toObject().value("id").toString();
    }
    // Returns -1 when the reply is not an array, as with an error object, so an error never equals
    // an expected 0 or 1.
    static int rows(const Reply& r) { return r.json().isArray() ? int(r.json().toArray().size()) : -1; }
    // The "code" field of an error body, or an empty string when there is none.
    static QString code(const Reply& r) { return r.json().toObject().value("code").toString(); }

private slots:
    void initTestCase()
    {
        env_ = Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<Http>(env_);
        auto admin = signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
        owner_ = makeUser(QStringLiteral("owner"));
        member_ = makeUser(QStringLiteral("member"));
        outsider_ = makeUser(QStringLiteral("outsider"));
        QVERIFY(!owner_.userId.isEmpty() && !member_.userId.isEmpty() && !outsider_.userId.isEmpty());
        // Calls create_group over raw HTTP as owner, without the representation header; the JSON
        // reply is the room id as a string.
        const Reply g = http_->send("POST", QStringLiteral("/rest/v1/rpc/create_group"),
            compact(QJsonObject {
                {"p_name", "Phòng thử"}, {"p_type", "normal"}, {"p_member_ids", QJsonArray {member_.userId}}}),
            {}, owner_.accessToken);
        group_ = g.json().toString();
        QVERIFY(!group_.isEmpty());
    }

    void postingAndChanging()
    {
        // Only as oneself, only in one's rooms.
        QVERIFY(send(member_, "POST", QStringLiteral("messages"),
                    QJsonObject {{"group_id", group_}, {"sender_id", owner_.userId}, {"content", "giả danh"}})
                    .status
            >= 400);
        QVERIFY(send(outsider_, "POST", QStringLiteral("messages"),
                    QJsonObject {{"group_id", group_}, {"sender_id", outsider_.userId}, {"content", "lạc"}})
                    .status
            >= 400);
        // The first text, "Bản đầu", is what the edit history must show after the owner's edit
        // below.
        const QString mine = post(owner_, QStringLiteral("Bản đầu"));
        QVERIFY(!mine.isEmpty());
        // The client's row filter names the sender: another member's edit, recall or delete
        // changes no row, and the client hears that as a refusal.
        const QString own = QStringLiteral("messages?id=eq.%1&sender_id=eq.%2&select=id").arg(mine, member_.userId);
        QCOMPARE(rows(send(member_, "PATCH", own, QJsonObject {{"content", "sửa trộm"}, {"edited", true}})), 0);
        QCOMPARE(rows(send(member_, "PATCH", own, QJsonObject {{"recalled", true}})), 0);
        QCOMPARE(rows(send(member_, "DELETE", own)), 0);
        // Without that filter the backend refuses the change outright.
        QVERIFY(send(member_, "PATCH", QStringLiteral("messages?id=eq.") + mine, QJsonObject {{"content", "x"}}).status
            >= 400);
        // Any member pins.
        QCOMPARE(rows(send(member_, "PATCH", QStringLiteral("messages?id=eq.%1&select=id").arg(mine),
                     QJsonObject {{"pinned", true}})),
            1);
        // The sender edits; the earlier text lands in the history.
        QCOMPARE(rows(send(owner_, "PATCH",
                     QStringLiteral("messages?id=eq.%1&sender_id=eq.%2&select=id").arg(mine, owner_.userId),
                     QJsonObject {{"content", "Bản sau"}, {"edited", true}})),
            1);
        // Read by member, not owner, so the check also shows that room members can read edit
        // history.
        const Reply history = send(member_, "GET",
            QStringLiteral("message_edit_history?select=id,old_content,edited_at&message_id=eq.") + mine, {}, {});
        QCOMPARE(history.json().toArray().at(0).toObject().value("old_content").toString(), QStringLiteral("Bản đầu"));
        // The outsider's read of the message returns an empty array, not an error.
        QCOMPARE(rows(send(outsider_, "GET", QStringLiteral("messages?select=id&id=eq.") + mine, {}, {})), 0);
    }

    void reactionsAreOwnAndOnePerMessage()
    {
        const QString m = post(owner_, QStringLiteral("Thả tim đi"));
        // member may not react in owner's name; the empty headers mean only the status is checked.
        QVERIFY(send(member_, "POST", QStringLiteral("message_reactions"),
                    QJsonObject {{"message_id", m}, {"user_id", owner_.userId}, {"emoji", "heart"}}, {})
                    .status
            >= 400);
        // With merge-duplicates on (message_id, user_id), the second POST replaces the first:
        // heart is stored, then laugh overwrites it, leaving one row with emoji laugh.
        const Headers upsert {{"Prefer", "resolution=merge-duplicates,return=minimal"}};
        for (const char* emoji : {"heart", "laugh"}) {
            QVERIFY(send(member_, "POST", QStringLiteral("message_reactions?on_conflict=message_id,user_id"),
                        QJsonObject {{"message_id", m}, {"user_id", member_.userId}, {"emoji", emoji}}, upsert)
                        .status
                < 300);
        }
        const Reply all = send(owner_, "GET",
            QStringLiteral("message_reactions?select=emoji,user_id,group_id&message_id=eq.") + m, {}, {});
        QCOMPARE(all.json().toArray().size(), 1);
        QCOMPARE(all.json().toArray().at(0).toObject().value("emoji").toString(), QStringLiteral("laugh"));
        // group_id is never sent with the reaction, yet the stored row carries the room's id.
        QCOMPARE(all.json().toArray().at(0).toObject().value("group_id").toString(), group_);
    }

    // Hiding names an existing message of one of the caller's rooms; anything else is an error.
    void hidingNeedsARealMessage()
    {
        const QString m = post(owner_, QStringLiteral("Ẩn tôi đi"));
        // Calls hide_message_for_user directly; errors come back as a JSON body whose code is read
        // by code().
        auto hide = [&](const Session& s, const QString& message, const QString& user) {
            return http_->send("POST", QStringLiteral("/rest/v1/rpc/hide_message_for_user"),
                compact(QJsonObject {{"p_message_id", message}, {"p_user_id", user}}), {}, s.accessToken);
        };
        QVERIFY(hide(member_, m, member_.userId).status < 300);
        QVERIFY(hide(member_, m, member_.userId).status < 300); // twice is fine
        QCOMPARE(code(hide(member_, QStringLiteral("00000000-0000-0000-0000-000000000001"), member_.userId)),
            QStringLiteral("P0002"));
        // An outsider hiding a real message gets the same code as the unknown id above.
        QCOMPARE(code(hide(outsider_, m, outsider_.userId)), QStringLiteral("P0002"));
        // Hiding a message on someone else's behalf is refused with a different code.
        QCOMPARE(code(hide(member_, m, owner_.userId)), QStringLiteral("42501"));
        const QJsonObject row = send(owner_, "GET", QStringLiteral("messages?select=hidden_for&id=eq.") + m, {}, {})
                                    .json()
                                    .toArray()
                                    .at(0)
                                    .toObject();
        // After two successful calls hidden_for holds member once, so repeating the call adds no
        // duplicate; owner's read is unaffected.
        QCOMPARE(row.value("hidden_for").toArray(), QJsonArray {member_.userId});
    }

    void pollsNeedPollMessagesAndVotesNeedOptions()
    {
        const QString text = post(owner_, QStringLiteral("Không phải bình chọn"));
        // A poll attached to an ordinary text message is refused.
        QVERIFY(send(owner_, "POST", QStringLiteral("polls"),
                    QJsonObject {{"message_id", text}, {"question", "x"}, {"created_by", owner_.userId}}, {})
                    .status
            >= 400);
        // The poll message gets two options, so the valid option indices are 0 and 1.
        const QString message = post(owner_, QStringLiteral("Mấy giờ họp?"), QStringLiteral("poll"));
        const Reply created = send(owner_, "POST", QStringLiteral("polls?select=id"),
            QJsonObject {{"message_id", message}, {"question", "Mấy giờ họp?"},
                {"options", QJsonArray {QJsonObject {{"text", "9h"}}, QJsonObject {{"text", "10h"}}}},
                {"created_by", owner_.userId}});
        const QString poll = created.json().toArray().at(0).toObject().value("id").toString();
        QVERIFY(!poll.isEmpty());
        // The empty headers mean the votes return only a status: 201 on success.
        auto vote = [&](int index) {
            return send(member_, "POST", QStringLiteral("poll_votes"),
                QJsonObject {{"poll_id", poll}, {"user_id", member_.userId}, {"option_index", index}}, {});
        };
        // Index 2 is past the last option and is refused; index 1 is accepted.
        QVERIFY(vote(2).status >= 400);
        QCOMPARE(vote(1).status, 201);
        // A notice names a poll of the same room.
        QCOMPARE(send(member_, "POST", QStringLiteral("messages"),
                     QJsonObject {{"group_id", group_}, {"sender_id", member_.userId}, {"content_type", "system"},
                         {"content", "Người phòng đã bình chọn \"10h\""},
                         {"metadata", QJsonObject {{"poll_message_id", message}}}},
                     {})
                     .status,
            201);
        // Deleting the poll's message takes its poll and votes with it.
        QCOMPARE(rows(send(owner_, "DELETE",
                     QStringLiteral("messages?id=eq.%1&sender_id=eq.%2&select=id").arg(message, owner_.userId))),
            1);
        // The poll row is gone after its message is deleted, along with the votes that depend on
        // it.
        QCOMPARE(rows(send(owner_, "GET", QStringLiteral("polls?select=id&id=eq.") + poll, {}, {})), 0);
    }

    // The writes behind the message actions, as the room sends them (the row filter naming the
    // sender where only the sender may act), each by someone allowed and by someone refused.
    // A refusal is either an error or no row changed: the client hears both as a failure.
    void messageActionWrites_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // %1 the message, %2 the actor
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("allowed");
        // byId lets any member act on a message; own also filters on the sender, so a non-sender's
        // write matches no row.
        const QString byId = QStringLiteral("messages?id=eq.%1&select=id");
        const QString own = QStringLiteral("messages?id=eq.%1&sender_id=eq.%2&select=id");
        const QJsonObject pin {{"pinned", true}}, unpin {{"pinned", false}};
        const QJsonObject recall {{"recalled", true}};
        // edited_at is sent with the edit but skipped in the comparison after the write.
        const QJsonObject edit {{"content", "Đã sửa"}, {"edited", true}, {"edited_at", "2026-01-01T00:00:00Z"}};
        QTest::newRow("pin: member") << "member" << QByteArray("PATCH") << byId << pin << true;
        QTest::newRow("pin: outsider") << "outsider" << QByteArray("PATCH") << byId << pin << false;
        QTest::newRow("unpin: member") << "member" << QByteArray("PATCH") << byId << unpin << true;
        QTest::newRow("unpin: outsider") << "outsider" << QByteArray("PATCH") << byId << unpin << false;
        QTest::newRow("recall: sender") << "owner" << QByteArray("PATCH") << own << recall << true;
        QTest::newRow("recall: member") << "member" << QByteArray("PATCH") << own << recall << false;
        QTest::newRow("edit: sender") << "owner" << QByteArray("PATCH") << own << edit << true;
        QTest::newRow("edit: member") << "member" << QByteArray("PATCH") << own << edit << false;
        QTest::newRow("edit: outsider") << "outsider" << QByteArray("PATCH") << own << edit << false;
        QTest::newRow("delete: sender") << "owner" << QByteArray("DELETE") << own << QJsonObject() << true;
        QTest::newRow("delete: member") << "member" << QByteArray("DELETE") << own << QJsonObject() << false;
    }

    void messageActionWrites()
    {
        QFETCH(QString, actor);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(bool, allowed);
        // Any actor other than owner or member falls through to outsider.
        const Session& who = actor == QLatin1String("owner") ? owner_
            : actor == QLatin1String("member")               ? member_
                                                             : outsider_;
        // A fresh message per row keeps each row's write from seeing the effects of another's.
        const QString m = post(owner_, QStringLiteral("Tin để thử thao tác"));
        QVERIFY(!m.isEmpty());
        if (body.contains("pinned") && !body.value("pinned").toBool()) // unpinning needs a pinned message
            QCOMPARE(rows(send(owner_, "PATCH", QStringLiteral("messages?id=eq.%1&select=id").arg(m),
                         QJsonObject {{"pinned", true}})),
                1);
        const Reply r = send(who, method, path.arg(m, who.userId), body);
        // A write counts as done only if the status is below 300 and exactly one row comes back;
        // an empty 2xx array and an error (rows() of -1) both count as refusals.
        const bool changed = r.status < 300 && rows(r) == 1;
        QVERIFY2(changed == allowed, r.body.constData());
        // What the owner sees afterwards agrees with the answer.
        const QJsonArray after
            = send(owner_, "GET", QStringLiteral("messages?select=content,edited,pinned,recalled&id=eq.") + m, {}, {})
                  .json()
                  .toArray();
        // For DELETE, the owner's read is empty exactly when the delete was allowed.
        if (method == "DELETE") {
            QCOMPARE(after.isEmpty(), allowed);
            return;
        }
        QCOMPARE(after.size(), 1);
        const QJsonObject row = after.at(0).toObject();
        // Each sent field must equal the stored value exactly when the write was allowed. For
        // "unpin: outsider" the message was pinned first, the refused write leaves pinned true,
        // true differs from the sent false, and so the comparison gives false, matching allowed.
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (it.key() == QLatin1String("edited_at"))
                continue;
            QCOMPARE(row.value(it.key()) == it.value(), allowed);
        }
    }

    // A reaction is taken back by its own author only; a stranger's delete removes nothing.
    void reactionsAreTakenBackByTheirAuthor()
    {
        const QString m = post(owner_, QStringLiteral("Thả rồi gỡ"));
        // Adds member's reaction through the same upsert used by reactionsAreOwnAndOnePerMessage.
        const Headers upsert {{"Prefer", "resolution=merge-duplicates,return=minimal"}};
        QVERIFY(send(member_, "POST", QStringLiteral("message_reactions?on_conflict=message_id,user_id"),
                    QJsonObject {{"message_id", m}, {"user_id", member_.userId}, {"emoji", "like"}}, upsert)
                    .status
            < 300);
        // outsider belongs to no room, so even a reaction in their own name is refused.
        QVERIFY(send(outsider_, "POST", QStringLiteral("message_reactions"),
                    QJsonObject {{"message_id", m}, {"user_id", outsider_.userId}, {"emoji", "like"}}, {})
                    .status
            >= 400);
        const QString mine = QStringLiteral("message_reactions?message_id=eq.%1&user_id=eq.%2&select=emoji");
        // The message's sender and a stranger both delete nothing from member's reaction; member's
        // own read then still finds it.
        QCOMPARE(rows(send(owner_, "DELETE", mine.arg(m, member_.userId))), 0);
        QCOMPARE(rows(send(outsider_, "DELETE", mine.arg(m, member_.userId))), 0);
        QCOMPARE(rows(send(member_, "GET", mine.arg(m, member_.userId), {}, {})), 1);
        QCOMPARE(rows(send(member_, "DELETE", mine.arg(m, member_.userId))), 1);
        QCOMPARE(rows(send(member_, "GET", mine.arg(m, member_.userId), {}, {})), 0);
    }

    // The demo room reaches back weeks.
    void demoRoomHasWeeksOfHistory()
    {
        // The admin looks the seeded room up by its URL-encoded name and takes the first match.
        const Reply g
            = send(admin_, "GET", QStringLiteral("groups?select=id&name=eq.C%E1%BA%A3%20c%C3%B4ng%20ty"), {}, {});
        const QString room = g.json().toArray().at(0).toObject().value("id").toString();
        QVERIFY(!room.isEmpty());
        const Reply all = send(admin_, "GET",
            QStringLiteral("messages?select=id,created_at,reply_to,pinned,edited,content_type&group_id=eq.") + room, {},
            {});
        const QJsonArray list = all.json().toArray();
        // On failure the message shows how many messages were found.
        QVERIFY2(list.size() >= 400, qPrintable(QString::number(list.size())));
        int replies = 0, pinned = 0, edited = 0, notices = 0;
        for (const QJsonValue& v : list) {
            const QJsonObject m = v.toObject();
            // Each boolean adds 1 when true, so the loop counts replies, pinned, edited and system
            // messages in a single pass.
            replies += !m.value("reply_to").isNull();
            pinned += m.value("pinned").toBool();
            edited += m.value("edited").toBool();
            notices += m.value("content_type").toString() == QLatin1String("system");
        }
        // The seeded history must include more than ten replies, at least two pins, at least one
        // edit and at least three system notices.
        QVERIFY(replies > 10);
        QVERIFY(pinned >= 2);
        QVERIFY(edited >= 1);
        QVERIFY(notices >= 3);
    }
};

// Supplies main, which creates the application object and runs every slot of ChatRoomRules in
// declaration order.
QTEST_MAIN(ChatRoomRules)
#include "test_chat_room_rules.moc"
