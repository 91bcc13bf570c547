// Deny-by-default rules of the local backend, each as attempts that must be refused with the
// database unchanged next to the allowed form that must still work: function privileges,
// NULL guards, call channels and tokens, cross-room replies, client-written content types,
// realtime rights after removal, lock and sign-out, and requests too heavy to serve.
#include "backend/gateway/config.h"
#include "backend/gateway/pg.h"
#include "backend/gateway/sign_in_throttle.h"
#include "backend_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace tl::backend::test;
using tl::backend::PgConnection;

namespace {
// The password shared by every account these tests create. signInRefusesAbuse reaches it as
// ::password because a local variable there shadows it.
const QString password = QStringLiteral("MatKhau-Thu@1");
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
// A waitFor predicate that matches any broadcast frame, whatever its topic.
bool isBroadcast(const QJsonObject& m)
{
    return m.value("event") == QLatin1String("broadcast");
}
} // namespace

// Each test builds on the administrator, the three accounts and the two groups made in
// initTestCase. Tests that remove rights or delete accounts make their own users and groups for
// that.
class BackendAccess : public QObject {
    Q_OBJECT

    Env env_;
    // Http keeps a reference to env_, so http_ is created only after env_ is loaded, and env_
    // outlives it as a sibling member.
    std::unique_ptr<Http> http_;
    PgConnection db_; // as the database owner, to look at the catalogue and the stored rows
    // owner_ created group_ with member_ in it. stranger_ created otherGroup_ alone and is not in
    // group_.
    Session admin_, owner_, member_, stranger_;
    QString group_, otherGroup_;

    // Every test account gets the shared password. The result is an empty session when the account
    // could not be made.
    Session makeUser(const QString& label, QString* username = nullptr)
    {
        return createTestUser(*http_, admin_, label, password, username);
    }

    // Passing env_.anonKey as the token makes the call anonymous.
    Reply rpc(const QByteArray& token, const QString& name, const QJsonObject& args)
    {
        return http_->send("POST", QStringLiteral("/rest/v1/rpc/") + name, compact(args), {}, token);
    }

    // create_group replies with the new id as a JSON string, so a refusal gives an empty string.
    // members lists the accounts besides the creator.
    QString newGroup(const Session& creator, const QJsonArray& members, const QString& type = QStringLiteral("normal"))
    {
        return rpc(creator.accessToken, QStringLiteral("create_group"),
            {{"p_name", "Nhóm kiểm tra"}, {"p_type", type}, {"p_member_ids", members}})
            .json()
            .toString();
    }

    // Runs as the database owner, outside the API's rules. NULL, no row or an error all give empty
    // bytes, and booleans come back as the text "t" or "f".
    QByteArray scalar(const QByteArray& sql, const tl::backend::PgParams& params = {})
    {
        return db_.exec(sql, params).scalar().value_or(QByteArray());
    }

    // The table and the condition are pasted into the SQL text while values go in as $n
    // parameters. A failed query reads as 0.
    int count(const QString& table, const QString& where, const tl::backend::PgParams& params = {})
    {
        return scalar(("SELECT count(*) FROM public." + table + " WHERE " + where).toUtf8(), params).toInt();
    }

    // A message stored directly, as a server function would post it.
    QString serverPost(const QString& group, const QString& sender, const QString& content)
    {
        // Returns the new message id, or an empty string when the insert failed.
        return QString::fromLatin1(
            scalar("INSERT INTO public.messages (group_id, sender_id, content) VALUES ($1, $2, $3) RETURNING id",
                {group.toUtf8(), sender.toUtf8(), content.toUtf8()}));
    }

    // group_id and sender_id are always overwritten and content gets a default.
    // return=representation makes a 201 carry the stored row in an array, which
    // anEditKeepsTheContentType reads.
    Reply postMessage(const Session& s, const QString& group, QJsonObject row)
    {
        row.insert("group_id", group);
        row.insert("sender_id", s.userId);
        if (!row.contains("content"))
            row.insert("content", "nội dung");
        return http_->send("POST", QStringLiteral("/rest/v1/messages?select=id"), compact(row),
            {{"Prefer", "return=representation"}}, s.accessToken);
    }

    // The object Accept header makes the reply a single object instead of an array, so id is read
    // directly. The channel name sent is only a request; the server names the channel itself, as
    // the "stolen" case checks, so channelOf reads the stored value.
    QString placeCall(const Session& caller, const QString& group)
    {
        const Reply r = http_->send("POST", QStringLiteral("/rest/v1/calls?select=id,channel_name"),
            compact({{"group_id", group}, {"caller_id", caller.userId}, {"channel_name", "call_1_1"},
                {"call_type", "voice"}, {"status", "ringing"}}),
            {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}}, caller.accessToken);
        return r.json().toObject().value("id").toString();
    }

    QString channelOf(const QString& call)
    {
        return QString::fromUtf8(scalar("SELECT channel_name FROM public.calls WHERE id = $1", {call.toUtf8()}));
    }

    // Returns only the HTTP status of the token function for that channel.
    int token(const Session& s, const QString& channel)
    {
        return http_
            ->send("POST", QStringLiteral("/functions/v1/agora-token"),
                compact({{"channel", channel}, {"device_id", "may-thu"}}), {}, s.accessToken)
            .status;
    }

private slots:
    // Order matters: env_, then the gateway config that names the database socket, then http_, the
    // administrator, the accounts and the groups. Any failed check ends the whole test case.
    void initTestCase()
    {
        env_ = Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        tl::backend::Config config;
        QString error;
        QVERIFY2(tl::backend::Config::load(env_.dataDir, &config, &error), qPrintable(error));
        // host is the socket directory, so the connection goes over the Unix socket as the
        // configured owner.
        QVERIFY2(db_.open(QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                              .arg(config.pgSocketDir)
                              .arg(config.pgPort)
                              .arg(config.dbName, config.dbUser),
                     &error),
            qPrintable(error));
        http_ = std::make_unique<Http>(env_);
        auto admin = signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
        owner_ = makeUser(QStringLiteral("owner"));
        member_ = makeUser(QStringLiteral("member"));
        stranger_ = makeUser(QStringLiteral("stranger"));
        QVERIFY(!owner_.userId.isEmpty() && !member_.userId.isEmpty() && !stranger_.userId.isEmpty());
        // newGroup returns an empty string on refusal, which the check below catches for both
        // groups.
        group_ = newGroup(owner_, {member_.userId});
        otherGroup_ = newGroup(stranger_, {});
        QVERIFY(!group_.isEmpty() && !otherGroup_.isEmpty());
    }

    // Every function's privileges, as the catalogue holds them, equal the checked-in decisions.
    void functionPrivilegesFollowTheAllowList()
    {
        // One expected entry per line. Blank lines and lines starting with '#' are skipped, and
        // whitespace around each entry is trimmed.
        QFile f(qEnvironmentVariable("TEAMLUME_SOURCE_DIR") + QStringLiteral("/backend/function_grants.txt"));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        QStringList expected;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty() && !line.startsWith('#'))
                expected << QString::fromUtf8(line.trimmed());
        // Each row reads "schema.name(argument types) grantees", where grantees are the roles
        // other than the owner holding EXECUTE, sorted and comma-joined. Grantee 0 is written as
        // PUBLIC, and a function no one else may run gets "-". A NULL ACL is expanded to the
        // default one. Functions that belong to an extension (dependency type 'e') are left out. A
        // function public.f taking one uuid that only its owner may run reads "public.f(uuid) -".
        const tl::backend::PgResult r = db_.exec(R"SQL(
            SELECT n.nspname || '.' || p.proname || '(' || oidvectortypes(p.proargtypes) || ') ' ||
                   COALESCE((SELECT string_agg(CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END, ','
                                               ORDER BY 1)
                             FROM aclexplode(COALESCE(p.proacl, acldefault('f', p.proowner))) a
                             WHERE a.grantee <> p.proowner AND a.privilege_type = 'EXECUTE'), '-')
            FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
            WHERE n.nspname IN ('public', 'private', 'auth', 'storage')
              AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid
                              AND d.deptype = 'e')
            ORDER BY 1)SQL");
        QVERIFY2(r.ok, qPrintable(r.message));
        QStringList actual;
        for (const auto& row : r.rows)
            actual << QString::fromUtf8(row[0].value_or(QByteArray()));
        // Each list is checked against the other in both directions, and both kinds of difference
        // are reported in one failure message. Duplicate lines are not counted.
        expected.sort();
        actual.sort();
        QStringList missing, unexpected;
        for (const QString& e : std::as_const(expected))
            if (!actual.contains(e))
                missing << e;
        for (const QString& a : std::as_const(actual))
            if (!expected.contains(a))
                unexpected << a;
        QVERIFY2(missing.isEmpty() && unexpected.isEmpty(),
            qPrintable(QStringLiteral("listed but not so in the database: %1\nin the database but not listed: %2")
                           .arg(missing.join(QStringLiteral("; ")), unexpected.join(QStringLiteral("; ")))));
    }

    // Of these functions, only the lookup from user name to e-mail may be called with the
    // anonymous key.
    void anonymousKeyCallsOnlySignIn_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("delete a group") << "delete_group_by_member" << false;
        QTest::newRow("create a group") << "create_group" << false;
        QTest::newRow("add a member") << "add_member_to_group" << false;
        QTest::newRow("lock an account") << "admin_set_user_locked" << false;
        QTest::newRow("previews") << "get_groups_preview" << false;
        QTest::newRow("user name to e-mail") << "email_for_username" << true;
    }

    // Arguments are chosen per row and aim at the shared groups and accounts, so a call wrongly
    // allowed would change rows counted below.
    void anonymousKeyCallsOnlySignIn()
    {
        QFETCH(QString, function);
        QFETCH(bool, allowed);
        const QJsonObject args = function == QLatin1String("delete_group_by_member")
            ? QJsonObject {{"p_group_id", group_}}
            : function == QLatin1String("create_group") ? QJsonObject {{"p_name", "Nhóm lạ"}, {"p_type", "normal"}}
            : function == QLatin1String("add_member_to_group")
            ? QJsonObject {{"p_group_id", group_}, {"p_user_id", stranger_.userId}}
            : function == QLatin1String("admin_set_user_locked")
            ? QJsonObject {{"p_user_id", member_.userId}, {"p_locked", true}}
            : function == QLatin1String("email_for_username") ? QJsonObject {{"p_username", "quantri"}}
                                                              : QJsonObject {};
        // Only rows these calls could touch: parallel tests add groups and members of their own.
        const QString groupsWhere = QStringLiteral("name = 'Nhóm lạ' OR id = $1");
        // These conditions count only rows the calls could touch, so rows added by parallel tests
        // do not disturb the comparison.
        const QString membersWhere = QStringLiteral("group_id = $1 OR user_id = $2");
        const tl::backend::PgParams groupParams {group_.toUtf8()};
        const tl::backend::PgParams memberParams {group_.toUtf8(), stranger_.userId.toUtf8()};
        const int groups = count(QStringLiteral("groups"), groupsWhere, groupParams);
        const int members = count(QStringLiteral("group_members"), membersWhere, memberParams);
        // The anonymous key is sent both as apikey and as bearer.
        const Reply r = rpc(env_.anonKey, function, args);
        // A refusal must be exactly 401. The counts and member_'s status are then checked
        // unchanged, so a call that answered with an error after writing still fails the test.
        QVERIFY2((r.status == 200) == allowed, r.body.constData());
        if (!allowed)
            QCOMPARE(r.status, 401);
        QCOMPARE(count(QStringLiteral("groups"), groupsWhere, groupParams), groups);
        QCOMPARE(count(QStringLiteral("group_members"), membersWhere, memberParams), members);
        // member_ is the lock attempt's target; "active" shows the anonymous lock did nothing.
        QCOMPARE(scalar("SELECT status FROM public.profiles WHERE id = $1", {member_.userId.toUtf8()}),
            QByteArray("active"));
    }

    // Rows with creatorRemoved delete the creator so groups.created_by becomes NULL. A delete
    // guard that compares created_by with the caller must not let that NULL through, including for
    // an anonymous caller who has no id.
    void noNullPassesAGuard_data()
    {
        QTest::addColumn<QString>("actor"); // anonymous, stranger, member, creator
        QTest::addColumn<bool>("creatorRemoved");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("anonymous, creator removed") << "anonymous" << true << false;
        QTest::newRow("non-member, creator removed") << "stranger" << true << false;
        QTest::newRow("plain member, creator removed") << "member" << true << false;
        QTest::newRow("non-member, creator present") << "stranger" << false << false;
        QTest::newRow("creator") << "creator" << false << true;
    }

    void noNullPassesAGuard()
    {
        QFETCH(QString, actor);
        QFETCH(bool, creatorRemoved);
        QFETCH(bool, deleted);
        // A fresh creator per row lets the row delete it without touching the shared accounts.
        const Session creator = makeUser(QStringLiteral("creator"));
        QVERIFY(!creator.userId.isEmpty());
        const QString group = newGroup(creator, {member_.userId});
        QVERIFY(!group.isEmpty());
        // The NULL is confirmed before the attempt, so these rows really test a group without a
        // creator.
        if (creatorRemoved) {
            QCOMPARE(
                rpc(admin_.accessToken, QStringLiteral("admin_delete_user"), {{"p_user_id", creator.userId}}).status,
                200);
            QCOMPARE(scalar("SELECT created_by IS NULL FROM public.groups WHERE id = $1", {group.toUtf8()}),
                QByteArray("t"));
        }
        const QByteArray token = actor == QLatin1String("anonymous") ? env_.anonKey
            : actor == QLatin1String("stranger")                     ? stranger_.accessToken
            : actor == QLatin1String("member")                       ? member_.accessToken
                                                                     : creator.accessToken;
        const Reply r = rpc(token, QStringLiteral("delete_group_by_member"), {{"p_group_id", group}});
        QVERIFY2((r.status == 200) == deleted, r.body.constData());
        // Only the creator row may remove the group; every other row must leave exactly one.
        QCOMPARE(count(QStringLiteral("groups"), QStringLiteral("id = $1"), {group.toUtf8()}), deleted ? 0 : 1);
    }

    // Only a participant of the call gets a token (200). Every other attempt must get 403.
    void callChannelsAndTokens_data()
    {
        QTest::addColumn<QString>("attempt");
        QTest::addColumn<int>("status");
        QTest::newRow("participant of the call") << "participant" << 200;
        QTest::newRow("channel name of another group's call") << "stolen" << 403;
        QTest::newRow("member who joined after the call began") << "late" << 403;
        QTest::newRow("participant removed from the group") << "removed" << 403;
        QTest::newRow("channel that no call has") << "unknown" << 403;
    }

    void callChannelsAndTokens()
    {
        QFETCH(QString, attempt);
        QFETCH(int, status);
        // guest is made for every row but joins the group only in "late".
        const Session guest = makeUser(QStringLiteral("guest"));
        const QString group = newGroup(owner_, {member_.userId});
        // Each row also places a call by stranger_ in otherGroup_, so the "stolen" row has a real
        // foreign channel to name.
        const QString theirs = placeCall(stranger_, otherGroup_);
        QVERIFY(!theirs.isEmpty());
        const QString theirChannel = channelOf(theirs);
        if (attempt == QLatin1String("stolen")) {
            // The caller names the channel of another group's call: the server names it anew.
            const Reply r = http_->send("POST", QStringLiteral("/rest/v1/calls?select=id,channel_name"),
                compact({{"group_id", group}, {"caller_id", member_.userId}, {"channel_name", theirChannel},
                    {"call_type", "video"}, {"status", "ringing"}}),
                {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}},
                member_.accessToken);
            // The insert itself is accepted (201). However, the stored channel differs from the
            // one asked for, only one call holds theirChannel, and member_ still gets 403 for it.
            QCOMPARE(r.status, 201);
            QVERIFY(r.json().toObject().value("channel_name").toString() != theirChannel);
            QCOMPARE(count(QStringLiteral("calls"), QStringLiteral("channel_name = $1"), {theirChannel.toUtf8()}), 1);
            QCOMPARE(token(member_, theirChannel), status);
            return;
        }
        const QString call = placeCall(owner_, group);
        QVERIFY(!call.isEmpty());
        const QString channel = channelOf(call);
        const Session* who = &member_;
        // The guest is added only after the call was placed, so membership alone must not grant
        // the token.
        if (attempt == QLatin1String("late")) {
            QCOMPARE(rpc(owner_.accessToken, QStringLiteral("add_member_to_group"),
                         {{"p_group_id", group}, {"p_user_id", guest.userId}})
                         .status,
                200);
            who = &guest;
        } else if (attempt == QLatin1String("removed")) {
            // The owner removes member_ from the group while the call is still in the calls table.
            QCOMPARE(http_
                         ->send("DELETE",
                             QStringLiteral("/rest/v1/group_members?group_id=eq.%1&user_id=eq.%2")
                                 .arg(group, member_.userId),
                             {}, {}, owner_.accessToken)
                         .status,
                204);
        }
        // "unknown" appends "0" to a real channel name so that no call has it.
        QCOMPARE(token(*who, attempt == QLatin1String("unknown") ? channel + QStringLiteral("0") : channel), status);
    }

    // room "normal" uses group_, and "bot" makes a bot group by the administrator with member_.
    // The target is a message in that room ("same"), in a group member_ created alone
    // ("readable"), in otherGroup_ ("unreadable"), or none.
    void repliesStayInTheirRoom_data()
    {
        QTest::addColumn<QString>("room"); // normal, bot
        QTest::addColumn<QString>("target"); // same, readable, unreadable, none
        QTest::addColumn<QString>("via"); // reply_to, reply_comment
        QTest::addColumn<int>("status");
        QTest::newRow("reply in the same room") << "normal"
                                                << "same"
                                                << "reply_to" << 201;
        QTest::newRow("reply to a room one reads") << "normal"
                                                   << "readable"
                                                   << "reply_to" << 403;
        QTest::newRow("reply to a room one cannot read") << "normal"
                                                         << "unreadable"
                                                         << "reply_to" << 403;
        QTest::newRow("comment on a post of the bot channel") << "bot"
                                                              << "same"
                                                              << "reply_to" << 201;
        QTest::newRow("bot channel comment on a foreign message") << "bot"
                                                                  << "unreadable"
                                                                  << "reply_to" << 403;
        QTest::newRow("bot channel post without a post") << "bot"
                                                         << "none"
                                                         << "reply_to" << 403;
        QTest::newRow("thread answer in the same room") << "normal"
                                                        << "same"
                                                        << "reply_comment" << 201;
        QTest::newRow("thread answer naming a foreign comment") << "normal"
                                                                << "unreadable"
                                                                << "reply_comment" << 403;
    }

    void repliesStayInTheirRoom()
    {
        QFETCH(QString, room);
        QFETCH(QString, target);
        QFETCH(QString, via);
        QFETCH(int, status);
        const QString group
            = room == QLatin1String("bot") ? newGroup(admin_, {member_.userId}, QStringLiteral("bot")) : group_;
        QVERIFY(!group.isEmpty());
        const QString readable = newGroup(member_, {});
        // Targets are stored directly with serverPost, so the target rows exist whatever the API
        // allows member_ to write.
        const QString id = target == QLatin1String("same") ? serverPost(group, admin_.userId, QStringLiteral("bài gốc"))
            : target == QLatin1String("readable") ? serverPost(readable, member_.userId, QStringLiteral("ở phòng khác"))
            : target == QLatin1String("unreadable")
            ? serverPost(otherGroup_, stranger_.userId, QStringLiteral("bí mật"))
            : QString();
        QJsonObject row {{"content", "bình luận"}};
        // With reply_to, the link is set only when a target exists. The "none" row therefore posts
        // in the bot channel without a parent and must be refused.
        if (via == QLatin1String("reply_to")) {
            if (!id.isEmpty())
                row.insert("reply_to", id);
        } else {
            // For a thread answer, reply_to is a fresh post in the same room, and
            // metadata.reply_comment names the target, so only the comment's room can decide the
            // outcome.
            row.insert("reply_to", serverPost(group, admin_.userId, QStringLiteral("bài có luồng")));
            row.insert("metadata", QJsonObject {{"reply_comment", id}});
        }
        // A refused post must add no row and an accepted one exactly one, checked by counting the
        // room's messages before and after.
        const int before = count(QStringLiteral("messages"), QStringLiteral("group_id = $1"), {group.toUtf8()});
        const Reply r = postMessage(member_, group, row);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(count(QStringLiteral("messages"), QStringLiteral("group_id = $1"), {group.toUtf8()}),
            before + (status == 201 ? 1 : 0));
    }

    // POLL and FOREIGN_POLL are placeholders, replaced in the test by the ids of polls made in
    // group_ and otherGroup_.
    void clientsWriteOnlyTheirOwnContent_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QByteArray>("metadata"); // POLL: a poll of this room, FOREIGN_POLL: of another room
        QTest::addColumn<int>("status");
        QTest::newRow("text") << "text" << QByteArray("{}") << 201;
        QTest::newRow("html") << "html" << QByteArray("{}") << 201;
        QTest::newRow("file") << "file" << QByteArray("{\"file_name\":\"a.pdf\",\"file_size\":10}") << 201;
        QTest::newRow("sticker") << "text" << QByteArray(R"({"kind":"sticker","sticker":"ok"})") << 201;
        QTest::newRow("buzz") << "text" << QByteArray(R"({"kind":"buzz"})") << 201;
        QTest::newRow("subtask claim card") << "text" << QByteArray(R"({"kind":"subtask_claimed"})") << 201;
        QTest::newRow("document share card") << "text" << QByteArray(R"({"kind":"doc_share"})") << 201;
        QTest::newRow("poll notice") << "system" << QByteArray(R"({"poll_message_id":"POLL"})") << 201;
        QTest::newRow("forged call log") << "system" << QByteArray(R"({"kind":"call","status":"ended","duration":60})")
                                         << 403;
        QTest::newRow("call log outside a system line") << "text" << QByteArray(R"({"kind":"call"})") << 403;
        QTest::newRow("forged deadline card") << "text" << QByteArray(R"({"kind":"task_deadline"})") << 403;
        QTest::newRow("forged leave card") << "html" << QByteArray(R"({"kind":"leave_request"})") << 403;
        QTest::newRow("bare system line") << "system" << QByteArray("{}") << 403;
        QTest::newRow("poll notice of another room")
            << "system" << QByteArray(R"({"poll_message_id":"FOREIGN_POLL"})") << 403;
        QTest::newRow("poll notice with more keys")
            << "system" << QByteArray(R"({"poll_message_id":"POLL","kind":"call"})") << 403;
        QTest::newRow("unknown content type") << "card" << QByteArray("{}") << 403;
    }

    void clientsWriteOnlyTheirOwnContent()
    {
        QFETCH(QString, contentType);
        QFETCH(QByteArray, metadata);
        QFETCH(int, status);
        // Makes a poll the way the server keeps one: a message switched to content type poll plus
        // a polls row pointing at it. Returns the message id.
        auto pollIn = [&](const QString& group, const QString& sender) {
            const QString message = serverPost(group, sender, QStringLiteral("Bình chọn"));
            // A poll belongs to a poll message.
            db_.exec("UPDATE public.messages SET content_type = 'poll' WHERE id = $1", {message.toUtf8()});
            db_.exec("INSERT INTO public.polls (message_id, question, created_by) VALUES ($1, 'Hỏi', $2)",
                {message.toUtf8(), sender.toUtf8()});
            return message;
        };
        // FOREIGN_POLL is replaced first because "POLL" is part of it; in the other order
        // "FOREIGN_POLL" would become "FOREIGN_" followed by an id. Both polls are made for every
        // row, including rows that name neither.
        metadata.replace("FOREIGN_POLL", pollIn(otherGroup_, stranger_.userId).toUtf8());
        metadata.replace("POLL", pollIn(group_, owner_.userId).toUtf8());
        const int before = count(QStringLiteral("messages"), QStringLiteral("group_id = $1"), {group_.toUtf8()});
        // The metadata bytes are parsed into an object. postMessage adds the group, the sender and
        // the default content.
        const Reply r = postMessage(
            member_, group_, {{"content_type", contentType}, {"metadata", QJsonDocument::fromJson(metadata).object()}});
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(count(QStringLiteral("messages"), QStringLiteral("group_id = $1"), {group_.toUtf8()}),
            before + (status == 201 ? 1 : 0));
    }

    void anEditKeepsTheContentType_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("status");
        QTest::newRow("text to html") << "html" << 204;
        QTest::newRow("text to system line") << "system" << 403;
        QTest::newRow("text to poll") << "poll" << 403;
    }

    // A text sticker message by member_ has its content_type patched. Refused edits answer 403 and
    // must leave the stored type as "text".
    void anEditKeepsTheContentType()
    {
        QFETCH(QString, to);
        QFETCH(int, status);
        const Reply posted
            = postMessage(member_, group_, {{"content_type", "text"}, {"metadata", QJsonObject {{"kind", "sticker"}}}});
        QCOMPARE(posted.status, 201);
        // The 201 reply is an array holding the stored row, because postMessage asks for the
        // representation.
        const QString id = posted.json().toArray().at(0).toObject().value("id").toString();
        // Without a Prefer header, an accepted PATCH answers 204 with no body.
        const Reply r = http_->send("PATCH", QStringLiteral("/rest/v1/messages?id=eq.") + id,
            compact({{"content_type", to}}), {}, member_.accessToken);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(scalar("SELECT content_type FROM public.messages WHERE id = $1", {id.toUtf8()}),
            status == 204 ? to.toUtf8() : QByteArray("text"));
    }

    void realtimeEndsWhenRightsEnd_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("removed from the group") << "removed";
        QTest::newRow("account locked") << "locked";
        QTest::newRow("signed out") << "signed-out";
    }

    // victim and member_ join a new group that has a ringing call. All three clients join the
    // call's topic, while owner_ and victim also join a separately named presence topic, where
    // victim tracks itself.
    void realtimeEndsWhenRightsEnd()
    {
        QFETCH(QString, change);
        const Session victim = makeUser(QStringLiteral("victim"));
        QVERIFY(!victim.userId.isEmpty());
        const QString group = newGroup(owner_, {victim.userId, member_.userId});
        const QString call = placeCall(owner_, group);
        QVERIFY(!call.isEmpty());
        const QString topic = QStringLiteral("call-") + call;
        const QString online = uniqueName(QStringLiteral("online-"));
        const QJsonObject config {{"broadcast", QJsonObject {{"ack", false}, {"self", false}}}, {"private", false}};
        RealtimeClient rtOwner(env_), rtMember(env_), rtVictim(env_);
        QVERIFY(rtOwner.open() && rtMember.open() && rtVictim.open());
        // Every join must report "ok", so the later closing can only come from the change made
        // afterwards.
        for (auto [rt, s] : {std::pair<RealtimeClient*, const Session*> {&rtOwner, &owner_}, {&rtMember, &member_},
                 {&rtVictim, &victim}})
            QCOMPARE(rt->join(topic, config, s->accessToken).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(rtOwner.join(online, config, owner_.accessToken).value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(rtVictim.join(online, config, victim.accessToken).value("status").toString(), QStringLiteral("ok"));
        rtVictim.push(QStringLiteral("realtime:") + online, QStringLiteral("presence"),
            QJsonObject {
                {"type", "presence"}, {"event", "track"}, {"payload", QJsonObject {{"user_id", victim.userId}}}});
        // presence(side) builds a predicate matching a presence_diff that lists the victim under
        // "joins" or "leaves". side is copied into the inner lambda, which outlives the outer
        // call.
        const auto presence = [&](const char* side) {
            return [&, side](const QJsonObject& m) {
                return m.value("event") == QLatin1String("presence_diff")
                    && m.value("payload").toObject().value(QLatin1String(side)).toObject().contains(victim.userId);
            };
        };
        // The observed join gives a baseline for the "leaves" check below.
        QVERIFY(rtOwner.waitFor(presence("joins"), 3000));

        // Removal ends only the group right. Locking and signing out end the account's rights as a
        // whole.
        if (change == QLatin1String("removed"))
            QCOMPARE(
                http_
                    ->send("DELETE",
                        QStringLiteral("/rest/v1/group_members?group_id=eq.%1&user_id=eq.%2").arg(group, victim.userId),
                        {}, {}, owner_.accessToken)
                    .status,
                204);
        else if (change == QLatin1String("locked"))
            QCOMPARE(rpc(admin_.accessToken, QStringLiteral("admin_set_user_locked"),
                         {{"p_user_id", victim.userId}, {"p_locked", true}})
                         .json()
                         .toObject()
                         .value("code")
                         .toString(),
                QStringLiteral("ok"));
        else
            QCOMPARE(http_->send("POST", QStringLiteral("/auth/v1/logout"), {}, {}, victim.accessToken).status, 204);

        const auto closed = [&](const QString& t) {
            return [t](const QJsonObject& m) {
                return m.value("event") == QLatin1String("phx_close")
                    && m.value("topic") == QStringLiteral("realtime:") + t;
            };
        };
        // In every case the victim's call topic must be closed.
        QVERIFY(rtVictim.waitFor(closed(topic), 3000));
        // The account itself lost its rights: its presence is gone as well.
        if (change != QLatin1String("removed")) {
            QVERIFY(rtVictim.waitFor(closed(online), 3000));
            QVERIFY(rtOwner.waitFor(presence("leaves"), 3000));
        }
        // The broadcast payload is arbitrary; only its delivery is checked.
        const QJsonObject screen {
            {"type", "broadcast"}, {"event", "screen"}, {"payload", QJsonObject {{"uid", 7}, {"on", true}}}};
        rtOwner.push(QStringLiteral("realtime:") + topic, QStringLiteral("broadcast"), screen);
        // member_ must still receive owner_'s broadcast, which shows the topic works. waitFor
        // scans every stored frame from the start, so the checks on the victim and the owner fail
        // on any broadcast ever received, not only on new ones.
        QVERIFY(rtMember.waitFor(isBroadcast, 3000));
        QVERIFY(!rtVictim.waitFor(isBroadcast, 300));
        rtVictim.push(QStringLiteral("realtime:") + topic, QStringLiteral("broadcast"), screen);
        QVERIFY(!rtOwner.waitFor(isBroadcast, 300));
        // The lock is undone at the end of the row; the result is not checked.
        if (change == QLatin1String("locked"))
            rpc(admin_.accessToken, QStringLiteral("admin_set_user_locked"),
                {{"p_user_id", victim.userId}, {"p_locked", false}});
    }

    // More than 20 embeds, five nesting levels, or 51 filter terms must be refused with 400, while
    // 20 embeds and four levels pass.
    void heavyRequestsAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        // Builds the id column plus n aliased embeds of messages: embeds(2) gives
        // "groups?select=id,m0:messages(*),m1:messages(*)".
        auto embeds = [](int n) {
            QStringList items {QStringLiteral("id")};
            for (int i = 0; i < n; ++i)
                items << QStringLiteral("m%1:messages(*)").arg(i);
            return QStringLiteral("groups?select=") + items.join(QLatin1Char(','));
        };
        QStringList filters;
        // 51 distinct id filters, each number padded to 12 digits, so i = 7 ends in
        // "000000000007".
        for (int i = 0; i < 51; ++i)
            filters << QStringLiteral("id=neq.00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0'));
        QTest::newRow("200 embeds") << embeds(200) << 400;
        QTest::newRow("21 embeds") << embeds(21) << 400;
        QTest::newRow("20 embeds") << embeds(20) << 200;
        QTest::newRow("five levels of embedding") << "groups?select=id,group_members(user_id,profiles(id,group_members("
                                                     "group_id,groups(id,group_members(user_id)))))"
                                                  << 400;
        QTest::newRow("four levels of embedding")
            << "groups?select=id,group_members(user_id,profiles(id,group_members(group_id,groups(id))))" << 200;
        QTest::newRow("51 filter terms") << QStringLiteral("groups?select=id&") + filters.join(QLatin1Char('&')) << 400;
    }

    void heavyRequestsAreRefusedAtOnce()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QElapsedTimer t;
        t.start();
        const Reply r = http_->send("GET", QStringLiteral("/rest/v1/") + query, {}, {}, member_.accessToken);
        QVERIFY2(r.status == status, r.body.constData());
        // Answers and refusals alike must come within 3 s, so the limits are applied before the
        // work is done.
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        // A refusal must also carry the parser error code, not just status 400.
        if (status == 400)
            QCOMPARE(r.json().toObject().value("code").toString(), QStringLiteral("PGRST100"));
    }

    // A request stuck in the database holds up neither the health check nor other requests.
    void aSlowRequestBlocksNothing()
    {
        // db_'s open transaction holds an exclusive lock on chat_tags, so any read of that table
        // waits inside the database.
        QVERIFY(db_.exec("BEGIN").ok);
        QVERIFY(db_.exec("LOCK TABLE public.chat_tags IN ACCESS EXCLUSIVE MODE").ok);
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(env_.url + QStringLiteral("/rest/v1/chat_tags?select=id")));
        req.setRawHeader("apikey", env_.anonKey);
        req.setRawHeader("Authorization", "Bearer " + member_.accessToken);
        // The slow request runs on its own manager, so Http's blocking send stays free. The
        // unique_ptr deletes the reply at the end of the test.
        std::unique_ptr<QNetworkReply> slow(nam.get(req));
        bool waiting = false;
        // Up to 20 s: on a loaded machine the gateway may take seconds to pass the request on.
        QElapsedTimer reach;
        reach.start();
        // Polls every 20 ms until a backend waits on a lock with a query mentioning chat_tags. The
        // polling query also mentions chat_tags but does not wait on a lock, so it never counts.
        while (!waiting && reach.elapsed() < 20000) {
            QTest::qWait(20);
            waiting = scalar("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE "
                             "'%chat_tags%'")
                          .toInt()
                > 0;
        }
        QVERIFY2(waiting, "the slow request never reached the database");
        QElapsedTimer t;
        t.start();
        // /health is called without apikey or token.
        const Reply health = http_->send("GET", QStringLiteral("/health"), {}, {}, {}, false);
        const qint64 healthMs = t.restart();
        const Reply other
            = http_->send("GET", QStringLiteral("/rest/v1/profiles?select=id&limit=1"), {}, {}, owner_.accessToken);
        const qint64 otherMs = t.elapsed();
        qInfo("while a request waits on a lock: /health %lld ms, another request %lld ms", healthMs, otherMs);
        QCOMPARE(health.status, 200);
        QCOMPARE(other.status, 200);
        // The slow request must still be pending, which proves the other two were served while it
        // waited.
        QVERIFY(!slow->isFinished());
        // The rollback releases the lock before the timing bounds are checked, so a failed bound
        // does not leave the table locked. The slow request must then finish with 200 within 10 s.
        QVERIFY(db_.exec("ROLLBACK").ok);
        // Generous bounds: the figures above are what matters; these catch a serialised gateway.
        QVERIFY2(healthMs < 1000 && otherMs < 1000, "a request waited for the slow one");
        QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished(), 10000);
        QCOMPARE(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }

    // failuresBefore -1 and -2 are resolved against the throttle's per-account limit. "ACCOUNT"
    // and "RIGHT" are replaced by the row's fresh account and the real password.
    void signInRefusesAbuse_data()
    {
        QTest::addColumn<QByteArray>("email"); // ACCOUNT: a fresh account of this row
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("failuresBefore"); // -1: one short of the account limit, -2: at it
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("NUL in the e-mail")
            << QByteArray("a\\u0000b@test.local") << "x" << 0 << 400 << "validation_failed";
        QTest::newRow("malformed e-mail") << QByteArray("khong-phai-email") << "x" << 0 << 400 << "validation_failed";
        QTest::newRow("NUL in the password")
            << QByteArray("ACCOUNT") << "a\\u0000b" << 0 << 400 << "invalid_credentials";
        QTest::newRow("last wrong password under the limit")
            << QByteArray("ACCOUNT") << "sai" << -1 << 400 << "invalid_credentials";
        QTest::newRow("wrong password at the limit")
            << QByteArray("ACCOUNT") << "sai" << -2 << 429 << "over_request_rate_limit";
        QTest::newRow("right password at the limit")
            << QByteArray("ACCOUNT") << "RIGHT" << -2 << 429 << "over_request_rate_limit";
        QTest::newRow("right password under the limit") << QByteArray("ACCOUNT") << "RIGHT" << -1 << 200 << "";
    }

    void signInRefusesAbuse()
    {
        QFETCH(QByteArray, email);
        QFETCH(QString, password);
        QFETCH(int, failuresBefore);
        QFETCH(int, status);
        QFETCH(QString, code);
        // A fresh account per row starts its failure count at zero.
        const QString name = uniqueName(QStringLiteral("signin"));
        const QString account = name + QStringLiteral("@test.local");
        QVERIFY(!createUser(*http_, admin_, account, ::password, QStringLiteral("Người thử"), name).isEmpty());
        email.replace("ACCOUNT", account.toUtf8());
        if (password == QLatin1String("RIGHT"))
            password = ::password;
        auto attempt = [&](const QByteArray& e, const QString& p) {
            const QByteArray body = "{\"email\":\"" + e + "\",\"password\":\"" + p.toUtf8() + "\"}";
            return http_->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"), body);
        };
        // With a per-account limit of 5, -1 makes 4 failures first, so the tried attempt is the
        // fifth; -2 makes 5 first, so the tried attempt is the sixth.
        const int limit = tl::backend::SignInThrottle::Limits {}.perAccount;
        if (failuresBefore < 0)
            failuresBefore = failuresBefore == -1 ? limit - 1 : limit;
        // Each priming attempt must itself be an ordinary 400, so the limit is not reached too
        // early.
        for (int i = 0; i < failuresBefore; ++i)
            QCOMPARE(attempt(account.toUtf8(), QStringLiteral("sai")).status, 400);
        const Reply r = attempt(email, password);
        QVERIFY2(r.status == status, r.body.constData());
        if (!code.isEmpty())
            QCOMPARE(r.json().toObject().value("error_code").toString(), code);
        if (status == 429)
            QCOMPARE(r.json().toObject().value("msg").toString(), QStringLiteral("Request rate limit reached"));
        // Another account from the same address still signs in.
        QVERIFY(signIn(*http_, owner_.email, ::password));
    }

    // A new password containing a NUL must be refused with 400, and the old password must still
    // sign in afterwards.
    void aPasswordThatCannotBeStoredIsRefused()
    {
        const Reply r = http_->send(
            "PUT", QStringLiteral("/auth/v1/user"), "{\"password\":\"mat\\u0000khau-moi\"}", {}, stranger_.accessToken);
        QCOMPARE(r.status, 400);
        QVERIFY(signIn(*http_, stranger_.email, password));
    }

    // Chain first, second, third. Reusing first's refresh token must be refused, and that reuse
    // must also revoke third, while a separate sign-in of the same account keeps refreshing.
    void aReusedRefreshTokenRevokesItsSuccessors()
    {
        auto first = signIn(*http_, member_.email, password);
        QVERIFY(first);
        auto refresh = [&](const QByteArray& t) {
            return http_->send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                compact({{"refresh_token", QString::fromLatin1(t)}}));
        };
        const Reply second = refresh(first->refreshToken);
        QCOMPARE(second.status, 200);
        const QByteArray secondToken = second.json().toObject().value("refresh_token").toString().toLatin1();
        const Reply third = refresh(secondToken);
        QCOMPARE(third.status, 200);
        const QByteArray thirdToken = third.json().toObject().value("refresh_token").toString().toLatin1();
        // Reusing a token that was already spent is refused and, per the check after it, also
        // invalidates the latest token in its chain.
        QCOMPARE(refresh(first->refreshToken).status, 400);
        const Reply after = refresh(thirdToken);
        QCOMPARE(after.status, 400);
        QCOMPARE(after.json().toObject().value("error_code").toString(), QStringLiteral("refresh_token_already_used"));
        // Other sessions of the account are untouched.
        auto other = signIn(*http_, member_.email, password);
        QVERIFY(other);
        QCOMPARE(refresh(other->refreshToken).status, 200);
    }

    // Sends a request head without its closing blank line. The server must drop the connection
    // within 8 s; up to 10 s are waited for the check.
    void aRequestHeadMustArriveInTime()
    {
        QTcpSocket s;
        const QUrl u(env_.url);
        s.connectToHost(u.host(), quint16(u.port()));
        QVERIFY(s.waitForConnected(3000));
        s.write("GET /health HTTP/1.1\r\nHost: x\r\n");
        QElapsedTimer t;
        t.start();
        QTRY_VERIFY_WITH_TIMEOUT(s.state() == QAbstractSocket::UnconnectedState, 10000);
        QVERIFY(t.elapsed() < 8000);
        // A complete request on a fresh connection is still served.
        QCOMPARE(http_->send("GET", QStringLiteral("/health"), {}, {}, {}, false).status, 200);
    }

    // raw lets the head announce 50 MB without sending a body. The unsigned upload must get 403
    // within 3 s; raw's reading stops as soon as the head and its announced body are in, or after
    // 3 s without data.
    void anUnsignedUploadIsRefusedBeforeItsBody()
    {
        // The head announces 50 MB that never come: the refusal must not wait for them.
        QElapsedTimer t;
        t.start();
        const Reply r = http_->raw("PUT /teamlume-files/chat/x.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Authorization: AWS4-HMAC-SHA256 Credential=nobody/20260101/local/s3/aws4_request, "
                                   "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature=00\r\n"
                                   "x-amz-date: 20260101T000000Z\r\nContent-Length: 52428800\r\n\r\n");
        QCOMPARE(r.status, 403);
        QVERIFY(t.elapsed() < 3000);
    }
};

// Runs with a core application without a GUI, which is enough for the network and websocket event
// loops used here.
QTEST_GUILESS_MAIN(BackendAccess)
#include "test_backend_access.moc"
