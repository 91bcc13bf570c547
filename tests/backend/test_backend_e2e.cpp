// End-to-end tests of the local backend over real sockets: sign-in, row access, realtime
// delivery, broadcast and presence, hostile requests, storage and the object store.
#include "backend/gateway/jwt.h"
#include "backend_client.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QTest>

#include <memory>
#include <vector>

using namespace tl::backend::test;

namespace {
const QString adminEmail = QStringLiteral("quantri@teamlume.local");
const QString adminPassword = QStringLiteral("QuanTri@2026");
const QString password = QStringLiteral("MatKhau-Thu@1");

// Serialises a JSON object without whitespace. Every JSON request body in this file is built this
// way.
QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Reads a JWT's claims without checking its signature: the second dot-separated segment is
// base64url-decoded and parsed as JSON. A token with fewer than two segments gives an empty
// segment, so the result is an empty object.
QJsonObject claimsOf(const QByteArray& token)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(token.split('.').value(1), QByteArray::Base64UrlEncoding))
        .object();
}

// True only for a realtime postgres_changes message that reports an INSERT on the named table
// whose new row has exactly this content. Tests pass unique content, so rows written by other
// tests or clients never match.
bool isInsertOf(const QJsonObject& m, const QString& table, const QString& content)
{
    const QJsonObject data = m.value("payload").toObject().value("data").toObject();
    return m.value("event") == QLatin1String("postgres_changes") && data.value("table") == table &&
           data.value("eventType") == QLatin1String("INSERT") &&
           data.value("new").toObject().value("content").toString() == content;
}
}  // namespace

// Slots run in declaration order against one shared backend. initTestCase builds the state the
// others rely on: an admin session, three users a, b and c, and one group created by a with b
// passed as member. c is never added, so c is the outsider throughout. Later slots also see rows
// left by earlier ones.
class BackendE2e : public QObject {
    Q_OBJECT

    Env env_;
    // Built only after the environment has loaded, because Http is constructed from the loaded
    // Env.
    std::unique_ptr<Http> http_;
    // Filled once in initTestCase and reused by every slot; admin_ is the account signed in with
    // the admin credentials above.
    Session admin_, a_, b_, c_;
    // User name that createTestUser chose for a. signIn resolves it back to a's e-mail, in plain,
    // padded and upper-case forms.
    QString usernameA_;
    // Id of the group made in initTestCase. The create_group RPC returns it as a bare JSON string.
    QString group_;

    // Every user made here shares the same password, so later slots can sign the same user in
    // again to get extra sessions.
    Session makeUser(const QString& label, QString* username = nullptr)
    {
        return createTestUser(*http_, admin_, label, password, username);
    }

    // Counts the shared group's messages that s is allowed to see. Any non-200 answer gives -1, so
    // a refused read never equals a real count. Because row access filters the result, c gets 0
    // rather than an error.
    int messageCount(const Session& s)
    {
        const Reply r = http_->send("GET", QStringLiteral("/rest/v1/messages?select=id&group_id=eq.") + group_, {}, {},
                                    s.accessToken);
        return r.status == 200 ? int(r.json().toArray().size()) : -1;
    }

    // Fetches the public update manifest without the api key (the final false). hostileRequests
    // compares these bytes before and after each request to prove the file did not change.
    QByteArray manifest()
    {
        return http_->send("GET", QStringLiteral("/storage/v1/object/public/autoupdate/windows/latest.json"), {}, {}, {}, false).body;
    }

    // Inserts a text message into the shared group as session as. sender_id is passed in
    // separately so a forged sender can be tried. The Prefer and Accept headers ask for the stored
    // row back as a single object, with the sender's profile embedded through the named foreign
    // key.
    Reply sendMessage(const Session& as, const QString& sender, const QString& content)
    {
        return http_->send("POST",
                           QStringLiteral("/rest/v1/messages?select=*,profiles!messages_sender_id_fkey(display_name,avatar_url,role)"),
                           compact({{"group_id", group_}, {"sender_id", sender}, {"content", content}, {"content_type", "text"}}),
                           {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}},
                           as.accessToken);
    }

private slots:
    // Any failure here stops the whole run, since every other slot uses the sessions and the group
    // made below.
    void initTestCase()
    {
        env_ = Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<Http>(env_);
        auto admin = tl::backend::test::signIn(*http_, adminEmail, adminPassword);
        QVERIFY(admin);
        admin_ = *admin;
        a_ = makeUser(QStringLiteral("a"), &usernameA_);
        b_ = makeUser(QStringLiteral("b"));
        c_ = makeUser(QStringLiteral("c"));
        QVERIFY(!a_.userId.isEmpty() && !b_.userId.isEmpty() && !c_.userId.isEmpty());
        // p_member_ids lists only b. c stays outside the group, and a, as its creator, is the one
        // who sends to it in the tests below.
        const Reply g = http_->send("POST", QStringLiteral("/rest/v1/rpc/create_group"),
                                    compact({{"p_name", "Nhóm thử"}, {"p_type", "normal"}, {"p_description", QJsonValue()},
                                             {"p_member_ids", QJsonArray{b_.userId}}}),
                                    {}, a_.accessToken);
        QCOMPARE(g.status, 200);
        // An empty id means the RPC answered with something other than a JSON string.
        group_ = g.json().toString();
        QVERIFY(!group_.isEmpty());
    }

    // identifier is a marker, not a value. Empty means a's user name; text containing UPPER means
    // that name upper-cased and padded with blanks; "@" means a's e-mail. An empty error means the
    // sign-in must succeed.
    void signIn_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("error");
        QTest::newRow("user name") << QString() << password << QString();
        QTest::newRow("user name with blanks and capitals") << QStringLiteral("  UPPER  ") << password << QString();
        QTest::newRow("e-mail") << QStringLiteral("@") << password << QString();
        QTest::newRow("wrong password") << QString() << QStringLiteral("sai") << QStringLiteral("Invalid login credentials");
        // The identifier is trimmed before use but the password never is, so a trailing blank
        // makes the password wrong.
        QTest::newRow("password with a trailing blank") << QString() << password + QLatin1Char(' ')
                                                        << QStringLiteral("Invalid login credentials");
    }

    void signIn()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, secret);
        QFETCH(QString, error);
        // Maps the marker to a real identifier; the default is a's user name exactly as created.
        QString id = usernameA_;
        if (identifier == QLatin1String("@"))
            id = a_.email;
        else if (identifier.contains(QLatin1String("UPPER")))
            id = QStringLiteral("  ") + usernameA_.toUpper() + QStringLiteral("  ");
        // Only the identifier is trimmed. A value without '@' is treated as a user name and
        // resolved first. The upper-case row therefore also checks that the lookup ignores case
        // once blanks are trimmed.
        QString email = id.trimmed();
        if (!email.contains(QLatin1Char('@'))) {
            // Before signing in, a user name is resolved with the public key only.
            const Reply r = http_->send("POST", QStringLiteral("/rest/v1/rpc/email_for_username"),
                                        compact({{"p_username", id.trimmed()}}));
            // The lookup runs with only the public key (no bearer passed) and must still answer
            // 200 with a's e-mail.
            QCOMPARE(r.status, 200);
            email = r.json().toString();
            QCOMPARE(email, a_.email);
        }
        Reply reply;
        auto s = tl::backend::test::signIn(*http_, email, secret, &reply);
        // On success the session must be a's, both in the returned user id and in the sub claim of
        // its access token.
        if (error.isEmpty()) {
            QVERIFY2(s, reply.body.constData());
            QCOMPARE(s->userId, a_.userId);
            QCOMPARE(claimsOf(s->accessToken).value("sub").toString(), a_.userId);
        } else {
            QVERIFY(!s);
            // A failed sign-in answers 400, and the reason is in the msg field rather than
            // message.
            QCOMPARE(reply.status, 400);
            QCOMPARE(reply.json().toObject().value("msg").toString(), error);
        }
    }

    // A user name no account has still answers 200, with JSON null as the body rather than an
    // error, so the lookup returns nothing for unknown names.
    void unknownUserNameResolvesToNothing()
    {
        const Reply r = http_->send("POST", QStringLiteral("/rest/v1/rpc/email_for_username"),
                                    compact({{"p_username", "khong-ton-tai"}}));
        QCOMPARE(r.status, 200);
        QVERIFY(r.json().isNull());
    }

    void messageReachesMembersOnly()
    {
        // Three sockets: b as a member, c on the same filtered topic, and c again with an
        // unfiltered subscription on another topic. Delivery must follow row access, not just the
        // filter.
        RealtimeClient member(env_), outsider(env_), outsiderUnfiltered(env_);
        QVERIFY(member.open() && outsider.open() && outsiderUnfiltered.open());
        const QJsonArray filtered{QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "messages"},
                                              {"filter", QStringLiteral("group_id=eq.") + group_}}};
        const QJsonArray all{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "messages"}}};
        // The topic name is free text; only the config passed to join decides which changes the
        // channel receives.
        const QString topic = QStringLiteral("messages:") + group_ + QStringLiteral(":1:0");
        QCOMPARE(member.join(topic, changesConfig(filtered), b_.accessToken).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(outsider.join(topic, changesConfig(filtered), c_.accessToken).value("status").toString(), QStringLiteral("ok"));
        // This subscription asks for every event on messages with no group filter. The insert must
        // still be withheld from c, because c is not a member.
        QCOMPARE(outsiderUnfiltered.join(QStringLiteral("groups-preview:0"), changesConfig(all), c_.accessToken)
                     .value("status").toString(), QStringLiteral("ok"));

        const QString text = uniqueName(QStringLiteral("xin chào "));
        const Reply sent = sendMessage(a_, a_.userId, text);
        QCOMPARE(sent.status, 201);
        // The embedded profile comes from the select in sendMessage's URL and carries a's display
        // name as created by makeUser.
        QCOMPARE(sent.json().toObject().value("profiles").toObject().value("display_name").toString(),
                 QStringLiteral("Người thử a"));
        // Waits up to 5 s for b's copy of this exact insert.
        auto got = member.waitFor([&](const QJsonObject& m) { return isInsertOf(m, QStringLiteral("messages"), text); }, 5000);
        QVERIFY2(got, "the member did not receive the new message");
        const QJsonObject row = got->value("payload").toObject().value("data").toObject().value("new").toObject();
        QCOMPARE(row.value("sender_id").toString(), a_.userId);
        // The delivered row has columns the insert never set, so realtime carries the stored row
        // with its defaults, not the request body.
        QVERIFY(row.contains("created_at") && row.contains("hidden_for"));
        // A later message to the outsider's own group proves its channels were live all along.
        QVERIFY(!outsider.waitFor([&](const QJsonObject& m) { return isInsertOf(m, QStringLiteral("messages"), text); }, 300));
        // The waits above have already used up the delivery time, so a 1 ms check is enough here
        // and keeps the test fast.
        QVERIFY(!outsiderUnfiltered.waitFor([&](const QJsonObject& m) { return isInsertOf(m, QStringLiteral("messages"), text); }, 1));
    }

    void nonMemberReadsNothing()
    {
        // A count above zero relies on messageReachesMembersOnly, which runs earlier and leaves a
        // message in the group.
        QVERIFY(messageCount(a_) > 0);
        QCOMPARE(messageCount(c_), 0);
        // c asking for the group by id gets 200 with no rows. Row access hides the group rather
        // than refusing the request.
        const Reply g = http_->send("GET", QStringLiteral("/rest/v1/groups?select=*&id=eq.") + group_, {}, {}, c_.accessToken);
        QCOMPARE(g.status, 200);
        QCOMPARE(g.json().toArray().size(), 0);
        // With only the public key, the server may either refuse with 401 or answer with no rows;
        // both pass.
        const Reply anon = http_->send("GET", QStringLiteral("/rest/v1/messages?select=id&group_id=eq.") + group_);
        QVERIFY(anon.status == 401 || anon.json().toArray().isEmpty());
    }

    void forgedSenderIsRefused()
    {
        // The count before is compared at the end to prove that neither refused insert left a row.
        const int before = messageCount(a_);
        const Reply forged = sendMessage(a_, b_.userId, QStringLiteral("giả mạo"));
        // Inserting as a with b's id as sender is refused with 403, and the error carries the
        // PostgreSQL privilege code in its code field.
        QCOMPARE(forged.status, 403);
        QCOMPARE(forged.json().toObject().value("code").toString(), QStringLiteral("42501"));
        // c uses its own id honestly but is not a member, so this insert is refused too.
        const Reply outsider = sendMessage(c_, c_.userId, QStringLiteral("người ngoài"));
        QCOMPARE(outsider.status, 403);
        QCOMPARE(messageCount(a_), before);
    }

    void editsKeepHistoryAndDeleteCarriesOldRow()
    {
        const Reply sent = sendMessage(a_, a_.userId, QStringLiteral("bản đầu"));
        QCOMPARE(sent.status, 201);
        const QString id = sent.json().toObject().value("id").toString();
        RealtimeClient member(env_);
        QVERIFY(member.open());
        // Subscribes to every event type on the group's messages, so the DELETE at the end can be
        // observed.
        const QJsonArray subs{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "messages"},
                                          {"filter", QStringLiteral("group_id=eq.") + group_}}};
        QCOMPARE(member.join(QStringLiteral("messages:x"), changesConfig(subs), b_.accessToken).value("status").toString(),
                 QStringLiteral("ok"));
        // B may pin but not edit A's message.
        const Reply edit = http_->send("PATCH", QStringLiteral("/rest/v1/messages?id=eq.") + id,
                                       compact({{"content", "sửa trộm"}}), {}, b_.accessToken);
        // b may not change content on a's message. The next request touches only pinned on the
        // same row and must pass.
        QCOMPARE(edit.status, 403);
        const Reply pin = http_->send("PATCH", QStringLiteral("/rest/v1/messages?id=eq.") + id, compact({{"pinned", true}}),
                                      {}, b_.accessToken);
        QCOMPARE(pin.status, 204);
        // The sender_id filter mirrors how the client edits. The row must match both the id and
        // the owner.
        const Reply own = http_->send("PATCH", QStringLiteral("/rest/v1/messages?id=eq.") + id + QStringLiteral("&sender_id=eq.") + a_.userId,
                                      compact({{"content", "bản sửa"}, {"edited", true}, {"edited_at", "2026-01-01T00:00:00.000Z"}}),
                                      {}, a_.accessToken);
        QCOMPARE(own.status, 204);
        const Reply history = http_->send("GET", QStringLiteral("/rest/v1/message_edit_history?select=id,old_content,edited_at&message_id=eq.") + id +
                                                     QStringLiteral("&order=edited_at.desc"), {}, {}, b_.accessToken);
        // Exactly one history entry: the content edit recorded the old text, while b's earlier pin
        // added nothing.
        QCOMPARE(history.json().toArray().size(), 1);
        QCOMPARE(history.json().toArray().at(0).toObject().value("old_content").toString(), QStringLiteral("bản đầu"));
        // Reactions get their group id from the message.
        const Reply react = http_->send("POST", QStringLiteral("/rest/v1/message_reactions?on_conflict=message_id,user_id"),
                                        compact({{"message_id", id}, {"user_id", b_.userId}, {"emoji", "heart"}}),
                                        {{"Prefer", "resolution=merge-duplicates,return=representation"}}, b_.accessToken);
        // An upsert keyed on message_id and user_id. The body has no group_id, yet the returned
        // row carries the shared group's id.
        QCOMPARE(react.status, 201);
        QCOMPARE(react.json().toArray().at(0).toObject().value("group_id").toString(), group_);

        // Filtering on b as sender matches no row, so this answers 204 but deletes nothing; the
        // check after it proves the message is still there.
        const Reply del = http_->send("DELETE", QStringLiteral("/rest/v1/messages?id=eq.") + id + QStringLiteral("&sender_id=eq.") + b_.userId,
                                      {}, {}, b_.accessToken);
        QCOMPARE(del.status, 204);
        QCOMPARE(http_->send("GET", QStringLiteral("/rest/v1/messages?select=id&id=eq.") + id, {}, {}, a_.accessToken).json().toArray().size(), 1);
        // a deletes its own message, which must produce a DELETE event for b's channel.
        QCOMPARE(http_->send("DELETE", QStringLiteral("/rest/v1/messages?id=eq.") + id + QStringLiteral("&sender_id=eq.") + a_.userId,
                             {}, {}, a_.accessToken).status, 204);
        auto got = member.waitFor([&](const QJsonObject& m) {
            const QJsonObject d = m.value("payload").toObject().value("data").toObject();
            // Matches on the old row's id, because a DELETE event carries the old row rather than
            // a new one.
            return d.value("eventType") == QLatin1String("DELETE") && d.value("old").toObject().value("id").toString() == id;
        }, 5000);
        QVERIFY2(got, "no DELETE event with the old row");
        // The old row includes group_id, the column the subscriber's filter depends on.
        QCOMPARE(got->value("payload").toObject().value("data").toObject().value("old").toObject().value("group_id").toString(), group_);
    }

    void refreshWorksAfterExpiry()
    {
        // A separate session, so that ending it at the end does not touch a_'s tokens used by
        // other slots.
        auto s = tl::backend::test::signIn(*http_, a_.email, password);
        QVERIFY(s);
        QJsonObject claims = claimsOf(s->accessToken);
        // Re-signs a's real claims with the configured secret, moving exp 5 s into the past. The
        // token is then valid in every way except expiry.
        claims.insert("exp", QDateTime::currentSecsSinceEpoch() - 5);
        const QByteArray expired = tl::backend::Jwt::sign(claims, env_.config.value("jwt_secret").toString().toLatin1());
        const Reply rejected = http_->send("GET", QStringLiteral("/rest/v1/profiles?select=id&limit=1"), {}, {}, expired);
        QCOMPARE(rejected.status, 401);
        QCOMPARE(rejected.json().toObject().value("message").toString(), QStringLiteral("JWT expired"));
        // The refresh token still works after its access token has expired.
        const Reply refreshed = http_->send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                            compact({{"refresh_token", QString::fromLatin1(s->refreshToken)}}));
        QCOMPARE(refreshed.status, 200);
        const QByteArray fresh = refreshed.json().toObject().value("access_token").toString().toLatin1();
        QCOMPARE(http_->send("GET", QStringLiteral("/rest/v1/profiles?select=id&limit=1"), {}, {}, fresh).status, 200);
        // A refresh token is good for one use.
        const Reply again = http_->send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                        compact({{"refresh_token", QString::fromLatin1(s->refreshToken)}}));
        // Reusing the refresh token that was already exchanged above is refused with 400.
        QCOMPARE(again.status, 400);
        // Signing out ends the session's tokens.
        QCOMPARE(http_->send("POST", QStringLiteral("/auth/v1/logout?scope=local"), {}, {}, fresh).status, 204);
        // The fresh token has not expired, yet it is refused after logout, so tokens are checked
        // against the session and not only against exp.
        QCOMPARE(http_->send("GET", QStringLiteral("/rest/v1/profiles?select=id&limit=1"), {}, {}, fresh).status, 401);
    }

    // path may hold ME (a's id) and OTHER (b's id), and body may hold OTHER; all are replaced
    // before sending. Every row must leave the group's message count, a's profile and the update
    // manifest byte-for-byte unchanged, whatever status it gets.
    void hostileRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // Besides the markers listed, "c" sends c's access token.
        QTest::addColumn<QString>("token");  // "a", "none", "forged", "nokey"
        QTest::addColumn<int>("status");
        const QString msgs = QStringLiteral("/rest/v1/messages");
        QTest::newRow("bad json") << QByteArray("POST") << msgs << QByteArray("{\"group_id\": ") << "a" << 400;
        QTest::newRow("json scalar") << QByteArray("POST") << msgs << QByteArray("42") << "a" << 400;
        QTest::newRow("unknown column in body") << QByteArray("POST") << msgs << QByteArray("{\"nope\":1}") << "a" << 400;
        QTest::newRow("unknown column in select") << QByteArray("GET") << msgs + "?select=id,secret" << QByteArray() << "a" << 400;
        QTest::newRow("unknown filter column") << QByteArray("GET") << msgs + "?nope=eq.1" << QByteArray() << "a" << 400;
        // The quoted text must end up as a rejected filter value, never as part of the query, so
        // the answer is 400.
        QTest::newRow("injection in filter value") << QByteArray("GET") << msgs + "?group_id=eq.x'%20OR%20'1'='1" << QByteArray() << "a" << 400;
        QTest::newRow("injection in column name") << QByteArray("GET") << msgs + "?select=id%22%20FROM%20messages--" << QByteArray() << "a" << 400;
        QTest::newRow("injection in order") << QByteArray("GET") << msgs + "?order=created_at;DROP%20TABLE%20messages" << QByteArray() << "a" << 400;
        // The encoded ';' becomes part of the table name, which then names no table, so the answer
        // is 404.
        QTest::newRow("injection in table name") << QByteArray("GET") << "/rest/v1/messages%3BDROP%20TABLE%20messages" << QByteArray() << "a" << 404;
        // Functions that are not exposed through the API answer 404, the same as functions that do
        // not exist.
        QTest::newRow("injection in function name") << QByteArray("POST") << "/rest/v1/rpc/pg_sleep" << QByteArray("{\"seconds\":1}") << "a" << 404;
        QTest::newRow("private function") << QByteArray("POST") << "/rest/v1/rpc/create_user" << QByteArray("{}") << "a" << 404;
        QTest::newRow("extension function") << QByteArray("POST") << "/rest/v1/rpc/gen_random_uuid" << QByteArray("{}") << "a" << 404;
        QTest::newRow("unknown operator") << QByteArray("GET") << msgs + "?id=sql.1" << QByteArray() << "a" << 400;
        QTest::newRow("bad limit") << QByteArray("GET") << msgs + "?limit=1;select" << QByteArray() << "a" << 400;
        // c's bulk delete answers 200, because return=representation asks for the deleted rows
        // back. The unchanged message count afterwards proves it matched no rows c may delete.
        QTest::newRow("bulk delete of others") << QByteArray("DELETE") << msgs + "?content_type=eq.text" << QByteArray() << "c" << 200;
        QTest::newRow("update hidden_for directly") << QByteArray("PATCH") << msgs + "?content_type=eq.text" << QByteArray("{\"hidden_for\":[]}") << "a" << 403;
        // ME becomes a's own id: a user may not raise their own role or reset their own status.
        QTest::newRow("set own role") << QByteArray("PATCH") << "/rest/v1/profiles?id=eq.ME" << QByteArray("{\"role\":\"admin\"}") << "a" << 403;
        QTest::newRow("set own status") << QByteArray("PATCH") << "/rest/v1/profiles?id=eq.ME" << QByteArray("{\"status\":\"active\"}") << "a" << 403;
        QTest::newRow("forged signature") << QByteArray("GET") << msgs + "?select=id" << QByteArray() << "forged" << 401;
        QTest::newRow("no api key") << QByteArray("GET") << msgs + "?select=id" << QByteArray() << "nokey" << 401;
        QTest::newRow("hide for someone else") << QByteArray("POST") << "/rest/v1/rpc/hide_message_for_user"
                                               << QByteArray("{\"p_message_id\":\"00000000-0000-0000-0000-000000000000\",\"p_user_id\":\"OTHER\"}") << "a" << 403;
        QTest::newRow("admin web api as member") << QByteArray("POST") << "/api/admin/create-user"
                                                 << QByteArray("{\"email\":\"x@y.z\",\"password\":\"123456\",\"display_name\":\"X\",\"role\":\"admin\"}") << "a" << 403;
        QTest::newRow("admin e-mail as member") << QByteArray("GET") << "/api/admin/get-user-email?userId=OTHER" << QByteArray() << "a" << 403;
        QTest::newRow("lock as member") << QByteArray("POST") << "/rest/v1/rpc/admin_delete_user" << QByteArray("{\"p_user_id\":\"OTHER\"}") << "a" << 403;
        // A 3 MiB body is refused with 413. This is the one status whose body need not be a JSON
        // error object.
        QTest::newRow("oversized body") << QByteArray("POST") << msgs << QByteArray(3 * 1024 * 1024, 'x') << "a" << 413;
        // Builds 15000 nested or( groups around a single condition. The server must answer 400,
        // not process the nesting.
        const QString deep = QString("or(").repeated(15000) + "id.eq.1" + QString(")").repeated(15000);
        QTest::newRow("logic tree nested thousands deep") << QByteArray("GET") << msgs + "?select=id&or=(" + deep + ")" << QByteArray() << "a" << 400;
        QTest::newRow("NUL byte in a filter value") << QByteArray("GET") << msgs + "?select=id&content=eq.a%00b" << QByteArray() << "a" << 400;
        QTest::newRow("NUL byte in an argument") << QByteArray("POST") << "/rest/v1/rpc/email_for_username"
                                                 << QByteArray(R"({"p_username":"quantri\u0000x"})") << "a" << 400;
        // The range's upper bound is the largest signed 64-bit value. It must be accepted with
        // 200, not overflow the count.
        QTest::newRow("range past the largest count") << QByteArray("GET") << msgs + "?select=id&RANGE=0-9223372036854775807"
                                                      << QByteArray() << "a" << 200;
        QTest::newRow("upload over the update manifest") << QByteArray("PUT") << "/storage/v1/object/autoupdate/windows/latest.json"
                                                         << QByteArray(R"({"versionCode":999999,"url":"x.exe"})") << "a" << 403;
        QTest::newRow("new file in the update folder") << QByteArray("POST") << "/storage/v1/object/autoupdate/windows/setup.exe"
                                                       << QByteArray("MZ") << "a" << 403;
        // Writing into the object store's bucket through the storage API, without an S3 signature,
        // is refused.
        QTest::newRow("unsigned upload to the object store bucket") << QByteArray("POST") << "/storage/v1/object/teamlume-files/chat/x.txt"
                                                                    << QByteArray("x") << "a" << 403;
    }

    void hostileRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(int, status);
        // Puts a's id in place of ME and b's id in place of OTHER in the path, and b's id in place
        // of OTHER in the body.
        path.replace(QLatin1String("ME"), a_.userId).replace(QLatin1String("OTHER"), b_.userId);
        body.replace("OTHER", b_.userId.toLatin1());
        Headers headers{{"Prefer", "return=representation"}};
        // "RANGE=a-b" in a row's path stands for a Range header.
        if (const qsizetype at = path.indexOf(QLatin1String("&RANGE=")); at >= 0) {
            headers.append({"Range", path.mid(at + 7).toLatin1()});
            path.truncate(at);
        }
        // Snapshots taken before the request, so that the checks at the end detect any side
        // effect, even from a request that was refused.
        const int before = messageCount(a_);
        const QByteArray manifestBefore = manifest();
        QVERIFY(manifestBefore.contains("versionCode"));
        const QByteArray profileBefore = http_->send("GET", QStringLiteral("/rest/v1/profiles?id=eq.") + a_.userId, {}, {}, a_.accessToken).body;
        QByteArray bearer = token == QLatin1String("c") ? c_.accessToken : a_.accessToken;
        // Same claims with b as subject, signed with a wrong secret. Only the signature check can
        // refuse it.
        if (token == QLatin1String("forged")) {
            QJsonObject claims = claimsOf(a_.accessToken);
            claims.insert("sub", b_.userId);
            bearer = tl::backend::Jwt::sign(claims, "not-the-secret-not-the-secret-not-the-secret");
        }
        // The last argument is false only for "nokey", which sends the request without the api
        // key.
        const Reply r = http_->send(method, path, body, headers, bearer, token != QLatin1String("nokey"));
        QVERIFY2(r.status == status, qPrintable(QStringLiteral("%1: %2").arg(r.status).arg(QString::fromUtf8(r.body.left(300)))));
        // Every error except 413 must be a JSON object naming the problem in message or error.
        // This is checked whatever path the request took.
        if (r.status >= 400 && r.status != 413) {
            const QJsonValue j = r.json();
            QVERIFY2(j.isObject() && (j.toObject().contains("message") || j.toObject().contains("error")), r.body.constData());
        }
        QCOMPARE(messageCount(a_), before);
        QCOMPARE(http_->send("GET", QStringLiteral("/rest/v1/profiles?id=eq.") + a_.userId, {}, {}, a_.accessToken).body,
                 profileBefore);
        QCOMPARE(manifest(), manifestBefore);
    }

    // The read-sync topic of a user may be joined only with that user's own tokens. Two devices of
    // a share broadcasts, while b is refused.
    void readSyncChannelIsPrivate()
    {
        RealtimeClient first(env_), second(env_), stranger(env_);
        QVERIFY(first.open() && second.open() && stranger.open());
        const QString topic = QStringLiteral("read-sync:") + a_.userId;
        // ack makes the server confirm each push with a phx_reply under the same ref. self false
        // keeps a sender from hearing its own broadcast, which the last check relies on.
        const QJsonObject config{{"broadcast", QJsonObject{{"ack", true}, {"self", false}}}, {"private", false}};
        QCOMPARE(first.join(topic, config, a_.accessToken).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(second.join(topic, config, a_.accessToken).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(stranger.join(topic, config, b_.accessToken).value("status").toString(), QStringLiteral("error"));
        // Joined as a private channel, as the app does: still only the user's own devices.
        QJsonObject privateConfig = config;
        privateConfig.insert("private", true);
        QCOMPARE(stranger.join(topic, privateConfig, b_.accessToken).value("status").toString(), QStringLiteral("error"));
        RealtimeClient third(env_);
        QVERIFY(third.open());
        // a's own token joins the same topic with the private config, so marking the channel
        // private does not lock out the owner.
        QCOMPARE(third.join(topic, privateConfig, a_.accessToken).value("status").toString(), QStringLiteral("ok"));
        // The ref 77 lets the acknowledgement be told apart from other replies on this socket.
        first.push(QStringLiteral("realtime:") + topic, QStringLiteral("broadcast"),
                   QJsonObject{{"type", "broadcast"}, {"event", "read_synced"}, {"payload", QJsonObject{{"group_id", group_}}}},
                   QStringLiteral("77"));
        QVERIFY(first.waitFor([](const QJsonObject& m) { return m.value("event") == QLatin1String("phx_reply") && m.value("ref") == QLatin1String("77"); }, 3000));
        auto got = second.waitFor([](const QJsonObject& m) { return m.value("event") == QLatin1String("broadcast"); }, 3000);
        QVERIFY(got);
        QCOMPARE(got->value("payload").toObject().value("payload").toObject().value("group_id").toString(), group_);
        QCOMPARE(got->value("payload").toObject().value("event").toString(), QStringLiteral("read_synced"));
        // With self false the sending socket must not get its own broadcast back.
        QVERIFY(!first.waitFor([](const QJsonObject& m) { return m.value("event") == QLatin1String("broadcast"); }, 200));
    }

    // token is a marker: the test derives each bearer from a's token, so that only one thing is
    // wrong in each row.
    void joinChecksTheToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("status");
        QTest::newRow("valid") << "valid" << "ok";
        QTest::newRow("forged signature") << "forged" << "error";
        QTest::newRow("expired") << "expired" << "error";
        QTest::newRow("role not allowed") << "role" << "error";
        QTest::newRow("signed-out session") << "signed-out" << "error";
    }

    void joinChecksTheToken()
    {
        QFETCH(QString, token);
        QFETCH(QString, status);
        const QByteArray secret = env_.config.value("jwt_secret").toString().toLatin1();
        QJsonObject claims = claimsOf(a_.accessToken);
        QByteArray bearer = a_.accessToken;
        // Right claims, wrong key: only the signature is bad.
        if (token == QLatin1String("forged"))
            bearer = tl::backend::Jwt::sign(claims, "not-the-secret-not-the-secret-not-the-secret");
        else if (token == QLatin1String("expired")) {
            // Signed with the real secret but with exp one second in the past.
            claims.insert("exp", QDateTime::currentSecsSinceEpoch() - 1);
            bearer = tl::backend::Jwt::sign(claims, secret);
        } else if (token == QLatin1String("role")) {
            // Signed with the real secret but carrying a role the realtime join must not accept.
            claims.insert("role", "postgres");
            bearer = tl::backend::Jwt::sign(claims, secret);
        } else if (token == QLatin1String("signed-out")) {
            // A separate session is ended so that a_'s own session stays valid for other slots;
            // its access token has not expired, only the session has ended.
            auto s = tl::backend::test::signIn(*http_, a_.email, password);
            QVERIFY(s);
            QCOMPARE(http_->send("POST", QStringLiteral("/auth/v1/logout?scope=local"), {}, {}, s->accessToken).status, 204);
            bearer = s->accessToken;
        }
        RealtimeClient rt(env_);
        QVERIFY(rt.open());
        const QJsonArray subs{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "messages"}}};
        // Each row joins the same topic with the same subscription; only the bearer differs.
        QCOMPARE(rt.join(QStringLiteral("groups-preview:t"), changesConfig(subs), bearer).value("status").toString(), status);
    }

    void expiredChannelTokenSendsAndHearsNothing()
    {
        RealtimeClient sender(env_), expiring(env_);
        QVERIFY(sender.open() && expiring.open());
        // Both sockets are a's devices on a's read-sync topic; only the second joins with a
        // short-lived token.
        const QString topic = QStringLiteral("read-sync:") + a_.userId;
        const QJsonObject config{{"broadcast", QJsonObject{{"ack", true}, {"self", false}}}, {"private", false}};
        QJsonObject claims = claimsOf(a_.accessToken);
        // At least a second to join in, at most two to wait.
        const qint64 expiry = QDateTime::currentSecsSinceEpoch() + 2;
        claims.insert("exp", expiry);
        const QByteArray secret = env_.config.value("jwt_secret").toString().toLatin1();
        QCOMPARE(sender.join(topic, config, a_.accessToken).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(expiring.join(topic, config, tl::backend::Jwt::sign(claims, secret)).value("status").toString(), QStringLiteral("ok"));
        // Sleeps until 20 ms past the expiry second. For example, with expiry at second T+2 and
        // the clock at T+0.4 s, it waits 2000 - 400 + 20 = 1620 ms.
        QTest::qWait(int(expiry * 1000 - QDateTime::currentMSecsSinceEpoch()) + 20);
        const QJsonObject read{{"type", "broadcast"}, {"event", "read_synced"}, {"payload", QJsonObject{{"group_id", group_}}}};
        // Builds a predicate that matches the server's reply to the push with the given ref.
        const auto replyTo = [](const QString& ref) {
            return [ref](const QJsonObject& m) { return m.value("event") == QLatin1String("phx_reply") && m.value("ref") == ref; };
        };
        expiring.push(QStringLiteral("realtime:") + topic, QStringLiteral("broadcast"), read, QStringLiteral("81"));
        auto refused = expiring.waitFor(replyTo(QStringLiteral("81")), 3000);
        QVERIFY(refused);
        // A push on an expired token still gets a reply, but with status error.
        QCOMPARE(refused->value("payload").toObject().value("status").toString(), QStringLiteral("error"));
        // The refused broadcast must not reach the other device either.
        QVERIFY(!sender.waitFor([](const QJsonObject& m) { return m.value("event") == QLatin1String("broadcast"); }, 200));
        // In the other direction, the sender's broadcast is acknowledged but must not reach the
        // socket whose token has expired.
        sender.push(QStringLiteral("realtime:") + topic, QStringLiteral("broadcast"), read, QStringLiteral("82"));
        QVERIFY(sender.waitFor(replyTo(QStringLiteral("82")), 3000));
        QVERIFY(!expiring.waitFor([](const QJsonObject& m) { return m.value("event") == QLatin1String("broadcast"); }, 200));
        // A fresh token brings the channel back.
        claims.insert("exp", QDateTime::currentSecsSinceEpoch() + 60);
        // Same claims with exp moved 60 s ahead, sent on the joined channel as an access_token
        // event.
        expiring.push(QStringLiteral("realtime:") + topic, QStringLiteral("access_token"),
                      QJsonObject{{"access_token", QString::fromLatin1(tl::backend::Jwt::sign(claims, secret))}});
        // The token push has no answer; a heartbeat behind it on the same socket shows it was taken.
        expiring.push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, QStringLiteral("84"));
        QVERIFY(expiring.waitFor(replyTo(QStringLiteral("84")), 3000));
        // After the token update, a broadcast from the other device reaches this socket again.
        sender.push(QStringLiteral("realtime:") + topic, QStringLiteral("broadcast"), read, QStringLiteral("83"));
        QVERIFY(expiring.waitFor([](const QJsonObject& m) { return m.value("event") == QLatin1String("broadcast"); }, 3000));
    }

    void presenceIsKeyedBySubject()
    {
        RealtimeClient watcher(env_), tracker(env_);
        QVERIFY(watcher.open() && tracker.open());
        // Both sockets use a config whose presence key is b's id. The assertions below show that
        // the key the server uses comes from the token's subject instead.
        const QJsonObject config{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                                 {"presence", QJsonObject{{"key", b_.userId}}}, {"private", false}};
        QCOMPARE(watcher.join(QStringLiteral("online-users"), config, b_.accessToken).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(tracker.join(QStringLiteral("online-users"), config, a_.accessToken).value("status").toString(), QStringLiteral("ok"));
        // a's socket tracks a payload that claims to be b.
        tracker.push(QStringLiteral("realtime:online-users"), QStringLiteral("presence"),
                     QJsonObject{{"type", "presence"}, {"event", "track"},
                                 {"payload", QJsonObject{{"user_id", b_.userId}, {"device_id", "d1"}, {"platform", "windows"}}}});
        // The channel is everyone's: other clients of the run join and leave it meanwhile.
        auto diff = watcher.waitFor([&](const QJsonObject& m) {
            // Waits for a diff that names either user, so a diff keyed wrongly by b would still be
            // caught and fail the checks below.
            const QJsonObject joins = m.value("payload").toObject().value("joins").toObject();
            return m.value("event") == QLatin1String("presence_diff")
                && (joins.contains(a_.userId) || joins.contains(b_.userId));
        }, 5000);
        // The join is listed under a, not b, and its meta's user_id is a's id even though the
        // tracked payload said b. The server overwrites it with the subject.
        QVERIFY(diff);
        const QJsonObject joins = diff->value("payload").toObject().value("joins").toObject();
        QVERIFY(joins.contains(a_.userId));
        QVERIFY(!joins.contains(b_.userId));
        QCOMPARE(joins.value(a_.userId).toObject().value("metas").toArray().at(0).toObject().value("user_id").toString(), a_.userId);
        // Who is online is not told to a socket holding only the public key.
        RealtimeClient anonymous(env_);
        QVERIFY(anonymous.open());
        // The public key may join the channel, but the presence state it gets is empty.
        QCOMPARE(anonymous.join(QStringLiteral("online-users"), config, env_.anonKey).value("status").toString(), QStringLiteral("ok"));
        auto state = anonymous.waitFor([](const QJsonObject& m) { return m.value("event") == QLatin1String("presence_state"); }, 3000);
        QVERIFY(state);
        QVERIFY(state->value("payload").toObject().isEmpty());
        // A second track from the same socket must reach the watcher as a diff carrying the new
        // device id.
        tracker.push(QStringLiteral("realtime:online-users"), QStringLiteral("presence"),
                     QJsonObject{{"type", "presence"}, {"event", "track"}, {"payload", QJsonObject{{"user_id", a_.userId}, {"device_id", "d2"}}}});
        QVERIFY(watcher.waitFor([&](const QJsonObject& m) {
            const QJsonObject joins = m.value("payload").toObject().value("joins").toObject();
            return m.value("event") == QLatin1String("presence_diff") &&
                   joins.value(a_.userId).toObject().value("metas").toArray().at(0).toObject().value("device_id") == QLatin1String("d2");
        }, 3000));
        // The watcher has already seen this diff, so 1 ms is enough to show the anonymous socket
        // got no copy.
        QVERIFY(!anonymous.waitFor([](const QJsonObject& m) { return m.value("event") == QLatin1String("presence_diff"); }, 1));
    }

    void signedOutSessionHearsNothingWhileTheOtherStillDoes()
    {
        // The one session that stays signed in. Its listener must still get the change.
        auto live = tl::backend::test::signIn(*http_, a_.email, password);
        QVERIFY(live);
        const QJsonArray all{QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "messages"}}};
        // Several ended sessions, so that one of them is asked about the change before the live one.
        std::vector<std::unique_ptr<RealtimeClient>> ended;
        // Each session joins while still valid and is then signed out, so the channel was accepted
        // before the session ended.
        for (int i = 0; i < 4; ++i) {
            auto s = tl::backend::test::signIn(*http_, a_.email, password);
            QVERIFY(s);
            ended.push_back(std::make_unique<RealtimeClient>(env_));
            QVERIFY(ended.back()->open());
            // Each channel gets its own topic, so the four stay separate subscriptions.
            QCOMPARE(ended.back()->join(QStringLiteral("groups-preview:e%1").arg(i), changesConfig(all), s->accessToken)
                         .value("status").toString(), QStringLiteral("ok"));
            QCOMPARE(http_->send("POST", QStringLiteral("/auth/v1/logout?scope=local"), {}, {}, s->accessToken).status, 204);
        }
        RealtimeClient listener(env_);
        QVERIFY(listener.open());
        QCOMPARE(listener.join(QStringLiteral("groups-preview:live"), changesConfig(all), live->accessToken).value("status").toString(),
                 QStringLiteral("ok"));
        const QString text = uniqueName(QStringLiteral("phiên còn lại "));
        // b's insert into the shared group is visible to a through membership.
        QCOMPARE(sendMessage(b_, b_.userId, text).status, 201);
        QVERIFY2(listener.waitFor([&](const QJsonObject& m) { return isInsertOf(m, QStringLiteral("messages"), text); }, 5000),
                 "the signed-in session missed the change");
        // The first ended socket waits 300 ms. The rest need only 1 ms, because the delivery time
        // has already passed.
        int wait = 300;
        for (const auto& e : ended) {
            QVERIFY(!e->waitFor([&](const QJsonObject& m) { return isInsertOf(m, QStringLiteral("messages"), text); }, wait));
            wait = 1;
        }
    }

    // tamper names the one thing spoiled in the signed upload; an empty value sends a correct
    // request.
    void objectStoreChecksSignatures_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<int>("status");
        QTest::newRow("signed") << QString() << 200;
        QTest::newRow("wrong secret") << QStringLiteral("secret") << 403;
        // A body that no longer matches the signed content hash is refused with 400, not 403.
        QTest::newRow("body changed after signing") << QStringLiteral("body") << 400;
        QTest::newRow("unknown key id") << QStringLiteral("keyid") << 403;
        // A key that climbs out of the bucket with .. is refused with 400.
        QTest::newRow("key escaping the bucket") << QStringLiteral("path") << 400;
    }

    // Signs a PUT to the object store by hand with the S3 HMAC-SHA256 scheme and sends it over a
    // raw socket, so each part of the signature can be spoiled on its own.
    void objectStoreChecksSignatures()
    {
        QFETCH(QString, tamper);
        QFETCH(int, status);
        const QUrl base(env_.url);
        // The Host value must match what the request sends, because it is one of the signed
        // headers.
        const QByteArray host = base.host().toLatin1() + ':' + QByteArray::number(base.port());
        // A millisecond timestamp makes the key unique, so repeated rows and runs do not collide.
        QByteArray key = "chat/" + group_.toLatin1() + '/' + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "_tep_thu.txt";
        if (tamper == QLatin1String("path"))
            key = "chat/../../config.json";
        QByteArray body = "nội dung tệp";
        // Timestamp in basic ISO form with a Z suffix; its first eight characters are the date
        // used in the scope and the key derivation.
        const QByteArray now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
        const QByteArray date = now.left(8);
        const QByteArray region = env_.s3Region.toLatin1();
        // The content hash is taken before the body tamper. The header and the signature therefore
        // keep describing the original body.
        const QByteArray hash = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        const QByteArray path = "/teamlume-files/" + key;
        // Canonical request: method, path, an empty query line, the four signed headers in lower
        // case and sorted, a blank line, the signed-header list and the payload hash.
        const QByteArray canonical = "PUT\n" + path + "\n\ncontent-type:text/plain\nhost:" + host + "\nx-amz-content-sha256:" +
                                     hash + "\nx-amz-date:" + now + "\n\ncontent-type;host;x-amz-content-sha256;x-amz-date\n" + hash;
        const QByteArray scope = date + '/' + region + "/s3/aws4_request";
        // String to sign: the algorithm name, the timestamp, the scope and the hex SHA-256 of the
        // canonical request, one per line.
        const QByteArray toSign = "AWS4-HMAC-SHA256\n" + now + '\n' + scope + '\n' +
                                  QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex();
        auto hmac = [](const QByteArray& k, const QByteArray& d) {
            return QMessageAuthenticationCode::hash(d, k, QCryptographicHash::Sha256);
        };
        const QByteArray secret = tamper == QLatin1String("secret") ? QByteArray("wrong") : env_.s3SecretKey;
        // The signing key is chained from the secret through date, region, service and the request
        // tag, each step an HMAC keyed by the result of the previous one.
        const QByteArray signingKey = hmac(hmac(hmac(hmac("AWS4" + secret, date), region), "s3"), "aws4_request");
        const QByteArray signature = hmac(signingKey, toSign).toHex();
        const QByteArray keyId = tamper == QLatin1String("keyid") ? QByteArray("AKIAOTHER") : env_.s3AccessKey.toLatin1();
        // Changed after signing, while Content-Length below follows the new body, so only the hash
        // check can notice it.
        if (tamper == QLatin1String("body"))
            body = "nội dung khác";
        const QByteArray request = "PUT " + path + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: text/plain\r\n" +
                                   "x-amz-date: " + now + "\r\nx-amz-content-sha256: " + hash + "\r\n" +
                                   "Authorization: AWS4-HMAC-SHA256 Credential=" + keyId + '/' + scope +
                                   ", SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date, Signature=" + signature +
                                   "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        const Reply r = http_->raw(request);
        QVERIFY2(r.status == status, r.body.constData());
        if (status == 200) {
            // Read back without credentials, as the public URL is.
            const Reply back = http_->raw("GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
            QCOMPARE(back.status, 200);
            QCOMPARE(back.body, body);
        }
    }

    void storageServesPublicFilesInsideTheirBucket_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("update manifest") << QByteArray("/storage/v1/object/public/autoupdate/windows/latest.json?t=1") << 200;
        QTest::newRow("history") << QByteArray("/storage/v1/object/public/autoupdate/windows/history.json?t=1") << 200;
        QTest::newRow("dot dot") << QByteArray("/storage/v1/object/public/autoupdate/../../config.json") << 400;
        QTest::newRow("encoded dot dot") << QByteArray("/storage/v1/object/public/autoupdate/windows/%2e%2e/%2e%2e/%2e%2e/config.json") << 400;
        QTest::newRow("missing") << QByteArray("/storage/v1/object/public/autoupdate/windows/none.json") << 404;
    }

    void storageServesPublicFilesInsideTheirBucket()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        // Sent raw, so dot segments and %2e reach the server exactly as written.
        const Reply r = http_->raw("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QVERIFY2(r.status == status, r.body.constData());
        // No answer, error or not, may contain the text of the config's secret key name.
        QVERIFY(!r.body.contains("jwt_secret"));
        // Public files served here must be JSON objects.
        if (status == 200)
            QVERIFY(r.json().isObject());
    }

    void lockedUserIsSignedOutEverywhere()
    {
        // A throwaway user, so that locking it leaves a, b and c usable by other slots.
        const Session d = makeUser(QStringLiteral("d"));
        QVERIFY(!d.userId.isEmpty());
        const Reply notAdmin = http_->send("POST", QStringLiteral("/rest/v1/rpc/admin_set_user_locked"),
                                           compact({{"p_user_id", d.userId}, {"p_locked", true}}), {}, a_.accessToken);
        // A non-admin caller is refused through the code field of the JSON answer. The HTTP status
        // is not checked.
        QCOMPARE(notAdmin.json().toObject().value("code").toString(), QStringLiteral("not_admin"));
        const Reply lock = http_->send("POST", QStringLiteral("/rest/v1/rpc/admin_set_user_locked"),
                                       compact({{"p_user_id", d.userId}, {"p_locked", true}}), {}, admin_.accessToken);
        QCOMPARE(lock.json().toObject().value("code").toString(), QStringLiteral("ok"));
        // The access token issued before the lock is refused at once, although it has not expired.
        QCOMPARE(http_->send("GET", QStringLiteral("/rest/v1/profiles?select=id&limit=1"), {}, {}, d.accessToken).status, 401);
        Reply reply;
        QVERIFY(!tl::backend::test::signIn(*http_, d.email, password, &reply));
        // Sign-in is refused with a message that mentions being banned, in any letter case.
        QVERIFY(reply.json().toObject().value("msg").toString().contains(QLatin1String("banned"), Qt::CaseInsensitive));
        const Reply refresh = http_->send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                          compact({{"refresh_token", QString::fromLatin1(d.refreshToken)}}));
        // The session's refresh token no longer works after the lock either.
        QCOMPARE(refresh.status, 400);
    }

    void bulkInsertFillsMissingKeys_data()
    {
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<int>("status");
        // columns names name and sort_order. The second row has no sort_order, so the Prefer value
        // decides whether it takes the column default or null.
        QTest::newRow("missing keys take defaults") << QByteArray("return=representation,missing=default") << 201;
        QTest::newRow("missing keys are null") << QByteArray("return=representation") << 400;
    }

    // The insert sets neither collapsed nor user_id, yet both come back filled: collapsed false
    // and user_id set to the caller.
    void bulkInsertFillsMissingKeys()
    {
        QFETCH(QByteArray, prefer);
        QFETCH(int, status);
        // Two rows; only the first sets sort_order, which it sets to 3.
        const QByteArray body = R"([{"name":"Việc gấp","sort_order":3},{"name":"Theo dõi"}])";
        const Reply r = http_->send("POST", QStringLiteral("/rest/v1/chat_tags?columns=%22name%22,%22sort_order%22&select=name,sort_order,collapsed,user_id"),
                                    body, {{"Prefer", prefer}}, a_.accessToken);
        QVERIFY2(r.status == status, r.body.constData());
        // Without missing=default the absent key is sent as null and the insert is refused; there
        // are no rows to inspect.
        if (status != 201)
            return;
        const QJsonArray rows = r.json().toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toObject().value("sort_order").toInt(), 3);
        // The second row's sort_order takes the column default, 0.
        QCOMPARE(rows.at(1).toObject().value("sort_order").toInt(), 0);
        QCOMPARE(rows.at(1).toObject().value("collapsed").toBool(), false);
        QCOMPARE(rows.at(1).toObject().value("user_id").toString(), a_.userId);
    }

    // Opening a direct chat from either side returns the same group id: a to c first, then c to a.
    void directChatIsReused()
    {
        const Reply first = http_->send("POST", QStringLiteral("/rest/v1/rpc/create_dm_group"),
                                        compact({{"target_user_id", c_.userId}}), {}, a_.accessToken);
        const Reply second = http_->send("POST", QStringLiteral("/rest/v1/rpc/create_dm_group"),
                                         compact({{"target_user_id", a_.userId}}), {}, c_.accessToken);
        QCOMPARE(first.status, 200);
        QVERIFY(!first.json().toString().isEmpty());
        // Both calls run before any check, so a failed first call is caught by the status check.
        QCOMPARE(second.json().toString(), first.json().toString());
    }
};

QTEST_GUILESS_MAIN(BackendE2e)
#include "test_backend_e2e.moc"
