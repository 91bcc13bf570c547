// The invitation text, its due label and its card metadata; sending on a scripted server: the
// procedure's code, or the direct-chat fallback when it gives none. The deadline calls' codes and
// the list refresh that follows some of them, and the comment list's and task detail's joins, on
// the same kind of server.
#include "src/features/tasks/task_invite_message.h"

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/providers/task_comments_notifier.h"
#include "src/features/tasks/providers/task_providers.h"
#include "support/coro_wait.h"
#include "support/fake_realtime.h"
#include "support/scripted_server.h"

#include <QTimer>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tl;
using tl::test::ScriptedRequest;
using tl::test::ScriptedResponse;

namespace {

// A server that signs anyone in as "me", answers every read with nothing and every procedure
// with `answer`.
struct DeadlineServer {
    // Records every request it receives, so tests can count reads after the fact with requestsTo
    // and clear the log with clearRequests.
    test::ScriptedServer server;
    // Read by value each time a procedure is called, so a test may replace it after start() and
    // before its call; the default makes every deadline call answer "ok".
    ScriptedResponse answer = ScriptedResponse::json(200, QJsonObject {{"code", "ok"}});
    // HTTP status for every REST read: 200 gives an empty array, anything else an empty object,
    // which lets a test make a list refresh fail (500) after the first load succeeded.
    int listStatus = 200;
    // Declared before the container, so the container is destroyed first and the raw client
    // pointer its override captures never outlives the client.
    std::unique_ptr<supabase::SupabaseClient> client;
    state::ProviderContainer container;

    // Routes are registered before the client initializes and signs in, so the sign-in already
    // reaches the token route; returns false only when the server cannot listen.
    bool start()
    {
        if (!server.listen())
            return false;
        // The user id "me" here matches currentUserIdProvider below and the sender_id the invite
        // test expects.
        server.on("POST", "/auth/v1/token", [](const ScriptedRequest&) {
            return ScriptedResponse::json(200,
                QJsonObject {{"access_token", "a"}, {"refresh_token", "r"}, {"token_type", "bearer"},
                    {"expires_in", 3600}, {"user", QJsonObject {{"id", "me"}}}});
        });
        // Captures this, so a started DeadlineServer must stay where it is; each answer uses
        // listStatus as it is at the time of the read.
        server.on("GET", "/rest/v1/*", [this](const ScriptedRequest&) {
            return ScriptedResponse::json(listStatus, listStatus == 200 ? QJsonValue(QJsonArray()) : QJsonObject());
        });
        // Every procedure name shares this one answer, so each deadline call sees whatever the
        // test put in answer.
        server.on("POST", "/rest/v1/rpc/*", [this](const ScriptedRequest&) { return answer; });
        supabase::ClientOptions o;
        o.url = server.url();
        o.anonKey = QStringLiteral("anon");
        client = std::make_unique<supabase::SupabaseClient>(o);
        // The sign-in waits for initialize() to finish first.
        tl::test::wait(client->initialize());
        tl::test::wait(client->auth().signInWithPassword(QStringLiteral("a@b.vn"), QStringLiteral("x")));
        // Providers in this container reach the scripted server through this client instead of
        // building their own.
        container.overrideWith(backendClientProvider, [c = client.get()](state::Ref&) { return c; });
        container.overrideWith(
            currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(QStringLiteral("me")); });
        return true;
    }
    // Counts only requests the server records for the tasks path; tests compare it before and
    // after a call to tell whether the call set off a list refresh.
    int listReads() const { return int(server.requestsTo("/rest/v1/tasks").size()); }
};

// Answers reads of `path` with no rows the first time and with `row` from then on: a row written
// between a list's first read and its channel's join. Gives the number of reads so far.
std::shared_ptr<int> rowAfterFirstRead(test::ScriptedServer& server, const QByteArray& path, QJsonObject row)
{
    // Shared between the route and the caller, so the test can poll the count while the route
    // keeps raising it.
    auto reads = std::make_shared<int>(0);
    server.on("GET", path, [reads, row](const ScriptedRequest&) {
        QJsonArray rows;
        // Pre-increment: the first read makes the count 1 and returns no rows, the second makes it
        // 2 and returns the row, and so does every read after it.
        if (++*reads > 1)
            rows.append(row);
        return ScriptedResponse::json(200, rows);
    });
    return reads;
}

} // namespace

// Each test builds its own server and client, so no state carries over between slots.
class TestTaskInviteMessage : public QObject {
    Q_OBJECT

private slots:
    // The three rows cover the two opening phrases, a known priority with and without a due label,
    // and a priority with no label.
    void writesTheText_data()
    {
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<bool>("withDue");
        QTest::addColumn<QString>("expected");
        // The due label is written as "HH:mm dd/MM", so 23:30 on 31 December 2026 becomes "Hạn
        // 23:30 31/12", with no year.
        QTest::newRow("new, high, due") << false << "high" << true
                                        << "📋 Bạn được giao nhiệm vụ mới: \"Báo cáo\" · Ưu tiên Cao · Hạn 23:30 31/12";
        QTest::newRow("added, low") << true << "low" << false
                                    << "📋 Bạn đã được thêm vào nhiệm vụ: \"Báo cáo\" · Ưu tiên Thấp";
        // An unknown priority such as "urgent" drops the whole priority part, and with no due date
        // only the quoted title is left.
        QTest::newRow("unknown priority") << false << "urgent" << false << "📋 Bạn được giao nhiệm vụ mới: \"Báo cáo\"";
    }
    void writesTheText()
    {
        QFETCH(bool, added);
        QFETCH(QString, priority);
        QFETCH(bool, withDue);
        QFETCH(QString, expected);
        // Built in local time, the same zone the expected label is written in.
        const std::optional<QDateTime> due
            = withDue ? std::optional<QDateTime>(QDateTime(QDate(2026, 12, 31), QTime(23, 30))) : std::nullopt;
        QCOMPARE(buildTaskInviteMessage(added, due, priority, QStringLiteral("Báo cáo")), expected);
    }

    // Metadata is compared as raw bytes first, because a parsed QJsonObject would lose the key
    // order being checked.
    void writesTheMetadataInOrder()
    {
        const QDateTime due(QDate(2026, 12, 31), QTime(23, 30));
        const QByteArray md = buildTaskInviteMetadata(true, QStringLiteral("u2"), QStringLiteral("  CV-7 "),
            QStringLiteral("Mô tả"), due, QStringLiteral("urgent"), QStringLiteral("t1"), QStringLiteral("Việc"));
        // Fixes the exact key order up to due_date: kind, v 2, task_id, task_title, the priority
        // as given (even one the text leaves out), assignee_id, then status "pending".
        const QByteArray head = "{\"kind\":\"task_invite\",\"v\":2,\"task_id\":\"t1\",\"task_title\":"
                                "\"Việc\",\"priority\":\"urgent\",\"assignee_id\":\"u2\",\"status\":\"pending\","
                                "\"due_date\":\"";
        // On failure the message prints the whole metadata, so the wrong order can be read from
        // it.
        QVERIFY2(md.startsWith(head), md.constData());
        const QJsonObject o = QJsonDocument::fromJson(md).object();
        // due_date is the due time in UTC with milliseconds and "Z"; for example, at UTC+7 the
        // local 23:30 on 31/12 becomes "2026-12-31T16:30:00.000Z".
        QCOMPARE(o.value("due_date").toString(), due.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
        QCOMPARE(o.value("code").toString(), QStringLiteral("CV-7"));
        QCOMPARE(o.value("desc_preview").toString(), QStringLiteral("Mô tả"));
        QVERIFY(o.value("added").toBool());
        // A code of only spaces, no description, no due date and added false each leave their key
        // out entirely instead of writing an empty value.
        const QJsonObject plain = QJsonDocument::fromJson(
            buildTaskInviteMetadata(false, QStringLiteral("u2"), QStringLiteral(" "), std::nullopt, std::nullopt,
                QStringLiteral("low"), QStringLiteral("t1"), QStringLiteral("Việc")))
                                      .object();
        QVERIFY(!plain.contains("due_date") && !plain.contains("code") && !plain.contains("desc_preview")
            && !plain.contains("added"));
    }

    // Rows sit on both sides of the 120-point preview limit, plus one row where code points and
    // UTF-16 units differ.
    void cutsThePreviewByCodePoints_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("ellipsis");
        // Exactly 120 characters are kept whole, with no ellipsis.
        QTest::newRow("120") << QString(120, QLatin1Char('a')) << 120 << false;
        // 121 characters are cut to 120 and "…" is appended, so the preview is again 121 code
        // points long.
        QTest::newRow("121") << QString(121, QLatin1Char('a')) << 121 << true;
        // Each emoji takes two UTF-16 units but is one code point, so 121 emoji become 120 emoji
        // plus "…"; counting units instead would split a surrogate pair.
        QTest::newRow("emoji counts once") << QStringLiteral("😀").repeated(121) << 121 << true;
    }
    void cutsThePreviewByCodePoints()
    {
        QFETCH(QString, description);
        QFETCH(int, points);
        QFETCH(bool, ellipsis);
        const QString preview = QJsonDocument::fromJson(
            buildTaskInviteMetadata(false, "u", std::nullopt, description, std::nullopt, "low", "t", "x"))
                                    .object()
                                    .value("desc_preview")
                                    .toString();
        QCOMPARE(preview.endsWith(QStringLiteral("…")), ellipsis);
        // Measured with toUcs4 so that an emoji counts once, the same way the limit counts it.
        QCOMPARE(int(preview.toUcs4().size()), ellipsis ? 121 : points);
    }

    // Each member in turn: "ok" counts, another code skips, no code (an answer that is not a map
    // with a text "code", or a failed call) writes the card into the direct chat.
    void fallsBackToTheDirectChatWithoutACode()
    {
        test::ScriptedServer server;
        QVERIFY(server.listen());
        server.on("POST", "/auth/v1/token", [](const ScriptedRequest&) {
            return ScriptedResponse::json(200,
                QJsonObject {{"access_token", "a"}, {"refresh_token", "r"}, {"token_type", "bearer"},
                    {"expires_in", 3600}, {"user", QJsonObject {{"id", "me"}}}});
        });
        // The reply depends on p_member_id, so one call to sendTaskInviteMessages can exercise
        // every kind of answer.
        server.on("POST", "/rest/v1/rpc/send_task_invite", [](const ScriptedRequest& r) {
            const QString member = r.json().toObject().value("p_member_id").toString();
            if (member == QLatin1String("no-code"))
                return ScriptedResponse::json(200, QJsonObject {{"done", true}});
            if (member == QLatin1String("refused"))
                return ScriptedResponse::json(200, QJsonObject {{"code", "not_member"}});
            if (member == QLatin1String("failed"))
                return ScriptedResponse::json(500, QJsonObject {{"message", "lỗi"}});
            // A bare JSON string: a 200 answer that is not a map counts as no code.
            if (member == QLatin1String("not-a-map"))
                return ScriptedResponse::json(200, QJsonValue("ok"));
            return ScriptedResponse::json(200, QJsonObject {{"code", "ok"}});
        });
        // The group id is "g-" plus the target user, so each message written afterwards shows
        // whose direct chat it went to.
        server.on("POST", "/rest/v1/rpc/create_dm_group", [](const ScriptedRequest& r) {
            return ScriptedResponse::json(
                200, QJsonValue(QStringLiteral("g-") + r.json().toObject().value("target_user_id").toString()));
        });
        // The message insert only needs a success status; its body is ignored.
        server.on("POST", "/rest/v1/messages", [](const ScriptedRequest&) { return ScriptedResponse::text(201, {}); });
        supabase::ClientOptions o;
        o.url = server.url();
        o.anonKey = QStringLiteral("anon");
        supabase::SupabaseClient client(o);
        tl::test::wait(client.initialize());
        tl::test::wait(client.auth().signInWithPassword(QStringLiteral("a@b.vn"), QStringLiteral("x")));

        // "me" is the sender, and "no-code" appears twice, to show that the sender is skipped and
        // a repeated member is handled once.
        const int told = tl::test::wait(sendTaskInviteMessages(&client, std::nullopt, QStringLiteral("high"),
            {"no-code", "refused", "me", "failed", "backend", "no-code", "not-a-map"}, QStringLiteral("t1"),
            QStringLiteral("Báo cáo"), {.added = true, .code = QStringLiteral("CV-1")}));
        // Four recipients count: "backend" answered "ok" and three were reached by fallback;
        // "refused", "me" and the repeated "no-code" do not count.
        QCOMPARE(told, 4);
        QStringList asked;
        for (const ScriptedRequest& r : server.requestsTo("/rest/v1/rpc/send_task_invite")) {
            asked.append(r.json().toObject().value("p_member_id").toString());
            // Options with added set send p_added true on every call.
            QCOMPARE(r.json().toObject().value("p_added"), QJsonValue(true));
        }
        // Members are asked in the order given; the sender and the second "no-code" are never
        // asked.
        QCOMPARE(asked, QStringList({"no-code", "refused", "failed", "backend", "not-a-map"}));
        QStringList groups;
        for (const ScriptedRequest& r : server.requestsTo("/rest/v1/messages")) {
            // The insert body may be a single row or an array holding one row, and either form is
            // accepted.
            const QJsonObject row = r.json().isArray() ? r.json().toArray().at(0).toObject() : r.json().toObject();
            groups.append(row.value("group_id").toString());
            QCOMPARE(row.value("sender_id").toString(), QStringLiteral("me"));
            QCOMPARE(row.value("content_type").toString(), QStringLiteral("text"));
            // The fallback card uses the "added" wording and the High label, and it has no due
            // part because no due date was passed.
            QCOMPARE(row.value("content").toString(),
                QStringLiteral("📋 Bạn đã được thêm vào nhiệm vụ: \"Báo cáo\" · Ưu tiên Cao"));
            const QJsonObject md = row.value("metadata").toObject();
            QCOMPARE(md.value("kind").toString(), QStringLiteral("task_invite"));
            // Strips the "g-" prefix, so each card's assignee must be the member whose direct chat
            // received it.
            QCOMPARE(md.value("assignee_id").toString(), row.value("group_id").toString().mid(2));
            QCOMPARE(md.value("code").toString(), QStringLiteral("CV-1"));
            QCOMPARE(md.value("added"), QJsonValue(true));
        }
        // Only members with no code get a direct message, once each and in member order;
        // "not_member" is a code and is skipped.
        QCOMPARE(groups, QStringList({"g-no-code", "g-failed", "g-not-a-map"}));

        // A new task's invitation carries no "p_added".
        server.clearRequests();
        // Called without options, so this uses the defaults for a new task.
        QCOMPARE(tl::test::wait(sendTaskInviteMessages(&client, std::nullopt, QStringLiteral("low"), {"backend"},
                     QStringLiteral("t1"), QStringLiteral("X"))),
            1);
        QVERIFY(!server.requestsTo("/rest/v1/rpc/send_task_invite").at(0).json().toObject().contains("p_added"));
    }

    // Each row sets which call is made, the raw answer and its status, the code expected back and
    // whether the task list is read again.
    void deadlineCallsRefreshOnTheirCodes_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("refreshed");
        // Both "ok" and "already_pending" from a request refresh the list.
        QTest::newRow("request ok") << "request" << QByteArray(R"({"code":"ok"})") << 200 << "ok" << true;
        QTest::newRow("request already pending")
            << "request" << QByteArray(R"({"code":"already_pending"})") << 200 << "already_pending" << true;
        QTest::newRow("request refused") << "request" << QByteArray(R"({"code":"not_member"})") << 200 << "not_member"
                                         << false;
        QTest::newRow("confirm ok") << "confirm" << QByteArray(R"({"code":"ok"})") << 200 << "ok" << true;
        // "await_confirm" comes back as is but changes nothing in the list, so there is no
        // refresh.
        QTest::newRow("confirm awaits the owner")
            << "confirm" << QByteArray(R"({"code":"await_confirm"})") << 200 << "await_confirm" << false;
        QTest::newRow("decide ok") << "decide" << QByteArray(R"({"code":"ok"})") << 200 << "ok" << true;
        QTest::newRow("cancel nothing pending")
            << "cancel" << QByteArray(R"({"code":"no_pending"})") << 200 << "no_pending" << false;
        // A reminder returns its code but never reloads the list, even on "ok".
        QTest::newRow("remind ok never refreshes")
            << "remind" << QByteArray(R"({"code":"ok"})") << 200 << "ok" << false;
        // A missing code, a code that is not text, an answer that is not a map and an HTTP failure
        // all come back as "error" without a refresh.
        QTest::newRow("no code") << "decide" << QByteArray(R"({"ok":true})") << 200 << "error" << false;
        QTest::newRow("code not text") << "decide" << QByteArray(R"({"code":1})") << 200 << "error" << false;
        QTest::newRow("not a map") << "decide" << QByteArray(R"("ok")") << 200 << "error" << false;
        QTest::newRow("call failed") << "decide" << QByteArray(R"({"message":"lỗi"})") << 500 << "error" << false;
    }
    void deadlineCallsRefreshOnTheirCodes()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, refreshed);
        DeadlineServer s;
        QVERIFY(s.start());
        // Sent as raw text with a JSON content type, so bodies such as "ok" or {"code":1} reach
        // the client exactly as written.
        s.answer = ScriptedResponse::text(status, answer);
        s.answer.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        // The list has loaded once before the call.
        QVERIFY(tl::test::wait(s.container.future(tasksProvider)).entries().isEmpty());
        const int before = s.listReads();
        auto actions = s.container.read(taskActionsProvider);
        QString got;
        if (call == QLatin1String("request"))
            got = tl::test::wait(actions->requestExtension(QStringLiteral("t1"), QDateTime::currentDateTime(), "Bận"));
        else if (call == QLatin1String("confirm"))
            got = tl::test::wait(actions->confirmDeadline(QStringLiteral("t1")));
        else if (call == QLatin1String("decide"))
            got = tl::test::wait(actions->decideExtension(QStringLiteral("t1"), true));
        else if (call == QLatin1String("cancel"))
            got = tl::test::wait(actions->cancelExtension(QStringLiteral("t1")));
        else
            got = tl::test::wait(actions->remindMember(QStringLiteral("t1"), QStringLiteral("u2")));
        QCOMPARE(got, code);
        // Checked right after the call resolves, so a refresh counts only if its read reached the
        // server by then.
        QCOMPARE(s.listReads() > before, refreshed);
    }

    // A refresh that fails after an accepted call does not change the answer.
    void deadlineCodeSurvivesAFailedRefresh()
    {
        DeadlineServer s;
        QVERIFY(s.start());
        QVERIFY(tl::test::wait(s.container.future(tasksProvider)).entries().isEmpty());
        // Set after the first load succeeded, so only the refresh fails.
        s.listStatus = 500;
        const int before = s.listReads();
        // Rejecting (false) still returns the procedure's "ok" even though the reload it starts
        // fails.
        QCOMPARE(tl::test::wait(s.container.read(taskActionsProvider)->decideExtension(QStringLiteral("t1"), false)),
            QStringLiteral("ok"));
        // Shows that the refresh was attempted and failed, not skipped.
        QVERIFY(s.listReads() > before);
    }

    // The window closes while the call is on the wire: the answer still comes back, and the
    // refresh it would start is skipped instead of reaching into the closed window's container.
    void deadlineCallOutlivesItsWindow()
    {
        DeadlineServer s;
        QVERIFY(s.start());
        // The answer is held back for 300 ms, long after the window closes at 50 ms.
        s.answer.delayMs = 300;
        // A separate container stands for the window; the fixture's own container is not used by
        // this call.
        auto window = std::make_unique<state::ProviderContainer>();
        window->overrideWith(backendClientProvider, [c = s.client.get()](state::Ref&) { return c; });
        window->overrideWith(
            currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(QStringLiteral("me")); });
        // The shared_ptr keeps the actions object alive after its container is gone.
        std::shared_ptr<TaskActions> actions = window->read(taskActionsProvider);
        auto call = actions->confirmDeadline(QStringLiteral("t1"));
        // The wait below runs the event loop, so this timer fires while the call is still pending.
        QTimer::singleShot(50, [&window] { window.reset(); });
        const int before = s.listReads();
        QCOMPARE(tl::test::wait(std::move(call)), QStringLiteral("ok"));
        // Confirms the window really closed before the answer came back.
        QVERIFY(!window);
        // No list read at all: the refresh was skipped, not merely failed.
        QCOMPARE(s.listReads(), before);
    }

    // A comment written after the list's first read but before its channel joined raises no
    // event: the list reads again once joined and shows it.
    void commentWrittenBeforeTheJoinShows()
    {
        DeadlineServer s;
        // Created before start(), so it is in place on the server when the client initializes.
        test::FakeRealtime realtime(s.server);
        QVERIFY(s.start());
        // The trailing "*" matches the query string of the list reads.
        const auto reads = rowAfterFirstRead(s.server, "/rest/v1/task_comments*",
            QJsonObject {{"id", "c1"}, {"task_id", "t1"}, {"user_id", "u2"}, {"content", "Xong rồi"},
                {"created_at", "2026-12-14T02:00:00Z"}});
        // Listening keeps the provider alive; the callback does nothing because the test reads the
        // value directly.
        auto watch = s.container.listen(taskCommentsProvider(QStringLiteral("t1")), [](const auto&, const auto&) {});
        // Two reads: the first load and the reload once the channel has joined.
        QTRY_COMPARE(*reads, 2);
        // valueOr({}) gives an empty list while loading or on error, so the polling checks below
        // never throw.
        const auto shown = [&] { return s.container.read(taskCommentsProvider(QStringLiteral("t1"))).valueOr({}); };
        // QTRY polls while running the event loop, giving the second read's answer time to replace
        // the first.
        QTRY_COMPARE(shown().size(), 1);
        QCOMPARE(shown().first().content, QStringLiteral("Xong rồi"));
    }

    // The same gap on the task detail's channel: a subtask added after the checklist's first
    // read but before the channel joined shows once it has joined.
    void subtaskWrittenBeforeTheDetailJoinShows()
    {
        DeadlineServer s;
        test::FakeRealtime realtime(s.server);
        QVERIFY(s.start());
        const auto reads = rowAfterFirstRead(s.server, "/rest/v1/task_checklist*",
            QJsonObject {{"id", "k1"}, {"task_id", "t1"}, {"title", "Gửi báo giá"}, {"is_done", false},
                {"position", 0}, {"created_at", "2026-12-14T02:00:00Z"}});
        auto list = s.container.listen(taskChecklistProvider(QStringLiteral("t1")), [](const auto&, const auto&) {});
        // The checklist reloads only when the detail's realtime channel joins, so both providers
        // have to be listened to.
        auto live = s.container.listen(taskDetailRealtimeProvider(QStringLiteral("t1")), [](const auto&, const auto&) {});
        QTRY_COMPARE(*reads, 2);
        // The join may come before the first answer, which is then replaced: no data until then.
        const auto shown = [&] { return s.container.read(taskChecklistProvider(QStringLiteral("t1"))).valueOr({}); };
        // Polled until the second answer has replaced the empty first one.
        QTRY_COMPARE(shown().size(), 1);
        QCOMPARE(shown().first().title, QStringLiteral("Gửi báo giá"));
    }
};

// Runs the tests with a non-GUI application whose event loop drives the network replies and
// timers.
QTEST_GUILESS_MAIN(TestTaskInviteMessage)
#include "test_task_invite_message.moc"
