// The REST query builder, storage and functions against a scripted server on loopback.

#include "platform/supabase/supabase_client.h"
#include "support/coro_wait.h"
#include "support/scripted_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

using namespace tl::supabase;
using tl::test::ScriptedRequest;
using tl::test::ScriptedResponse;
using tl::test::ScriptedServer;

namespace {

// Written with spaces after the commas; the expected select item in queryStrings_data has none, so
// the builder must strip whitespace from a select list before it goes on the wire.
const QString kMessageSelect = QStringLiteral(
    "*, profiles!messages_sender_id_fkey(display_name, avatar_url, role), message_reactions(emoji, user_id, "
    "profiles(display_name, avatar_url))");

using QueryBuild = std::function<PostgrestQuery(SupabaseClient&)>;

} // namespace

// Registers the builder callable with the meta-type system so QTest::addColumn and QFETCH can
// carry it through each data row.
Q_DECLARE_METATYPE(QueryBuild)

class RestTest : public QObject {
    Q_OBJECT

private:
    // Made anew in init for every test function, so routes and the recorded request list never
    // carry over from one test to the next.
    std::unique_ptr<ScriptedServer> server;
    // Points at this test's server and is released before the server in cleanup.
    std::unique_ptr<SupabaseClient> client;

    // The most recent request the server recorded; calling it before any request has arrived would
    // read from an empty list.
    ScriptedRequest lastRequest() const { return server->requests().last(); }

private slots:
    // The server must be listening before the client is built, because the client's base URL is
    // taken from server->url().
    void init()
    {
        server = std::make_unique<ScriptedServer>();
        QVERIFY(server->listen());
        // Catch-all for every method under the REST path that answers an empty array, so a query
        // with no route of its own still succeeds; tests add narrower routes later and expect
        // those to answer instead.
        server->on(
            "*", "/rest/v1/*", [](const ScriptedRequest&) { return ScriptedResponse::json(200, QJsonArray {}); });
        // The anon key is the only credential, so with no session it goes out both as the apikey
        // header and as the bearer token, which queryStrings checks on every row.
        client = std::make_unique<SupabaseClient>(
            ClientOptions {.url = server->url(), .anonKey = QStringLiteral("anon-key")});
    }

    // The client goes first, while the server it was connected to still exists.
    void cleanup()
    {
        client.reset();
        server.reset();
    }

    // Each row builds one query from the test's client and names the method, the path, the decoded
    // query items in wire order and the Prefer header that the request must show; an empty prefer
    // means no Prefer value at all.
    void queryStrings_data()
    {
        QTest::addColumn<QueryBuild>("build");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("items"); // decoded "key=value" in order
        QTest::addColumn<QByteArray>("prefer");

        // The same list as kMessageSelect with its spaces removed.
        const QString select = QStringLiteral(
            "select=*,profiles!messages_sender_id_fkey(display_name,avatar_url,role),message_reactions(emoji,user_id,"
            "profiles(display_name,avatar_url))");
        // order with ascending false renders as "created_at.desc", and each filter becomes its own
        // key=value item after the select item.
        QTest::newRow("first page of a room")
            << QueryBuild([](SupabaseClient& c) {
                   return c.from("messages")
                       .select(kMessageSelect)
                       .eq("group_id", "g-1")
                       .order("created_at", {.ascending = false})
                       .limit(50);
               })
            << QByteArray("GET") << QByteArray("/rest/v1/messages")
            << QStringList {select, "group_id=eq.g-1", "order=created_at.desc", "limit=50"} << QByteArray();
        // The cursor text passes through untouched, all six fractional digits included.
        QTest::newRow("older page keeps the cursor's microseconds")
            << QueryBuild([](SupabaseClient& c) {
                   return c.from("messages")
                       .select(kMessageSelect)
                       .eq("group_id", "g-1")
                       .lt("created_at", "2026-12-14T08:00:00.123456+00:00")
                       .order("created_at", {.ascending = false})
                       .limit(50);
               })
            << QByteArray("GET") << QByteArray("/rest/v1/messages")
            << QStringList {select, "group_id=eq.g-1", "created_at=lt.2026-12-14T08:00:00.123456+00:00",
                   "order=created_at.desc", "limit=50"}
            << QByteArray();
        // Items holding a comma, parenthesis, dot or double quote are wrapped in double quotes and
        // inner quotes are backslash-escaped, so say "hi" becomes "say \"hi\"" inside quotes; a
        // plain item such as m1 stays bare.
        QTest::newRow("reply summaries with reserved characters in the list")
            << QueryBuild([](SupabaseClient& c) {
                   return c.from("messages")
                       .select("id, content, content_type, sender_id, profiles!messages_sender_id_fkey(display_name)")
                       .in("id", QStringList {"m1", "a,b", "c(d)", "e.f", "say \"hi\""});
               })
            << QByteArray("GET") << QByteArray("/rest/v1/messages")
            << QStringList {"select=id,content,content_type,sender_id,profiles!messages_sender_id_fkey(display_name)",
                   "id=in.(m1,\"a,b\",\"c(d)\",\"e.f\",\"say \\\"hi\\\"\")"}
            << QByteArray();
        // delete_ sends DELETE with return=minimal, and a one-item in() still gets its
        // parentheses.
        QTest::newRow("device tokens of this device kind") << QueryBuild([](SupabaseClient& c) {
            return c.from("device_tokens").delete_().eq("user_id", "u-1").in("device_name", QStringList {"Windows"});
        }) << QByteArray("DELETE") << QByteArray("/rest/v1/device_tokens")
                                                           << QStringList {"user_id=eq.u-1", "device_name=in.(Windows)"}
                                                           << QByteArray("return=minimal");
        // select() after update() turns the Prefer into return=representation and adds select=*,
        // which is listed before the filters although it was called last.
        QTest::newRow("answer a call only while it rings, rows returned")
            << QueryBuild([](SupabaseClient& c) {
                   return c.from("calls")
                       .update(QJsonObject {{"status", "active"}})
                       .eq("id", "c-1")
                       .eq("status", "ringing")
                       .select();
               })
            << QByteArray("PATCH") << QByteArray("/rest/v1/calls")
            << QStringList {"select=*", "id=eq.c-1", "status=eq.ringing"} << QByteArray("return=representation");
        // Without select() an update asks for return=minimal; is() with nullptr renders as
        // is.null.
        QTest::newRow("set the start time once") << QueryBuild([](SupabaseClient& c) {
            return c.from("calls")
                .update(QJsonObject {{"started_at", "2026-12-14T08:00:00.000Z"}})
                .eq("id", "c-1")
                .is("started_at", nullptr);
        }) << QByteArray("PATCH") << QByteArray("/rest/v1/calls")
                                                 << QStringList {"id=eq.c-1", "started_at=is.null"}
                                                 << QByteArray("return=minimal");
        // upsert posts with on_conflict in the query and merges duplicates, still returning
        // nothing.
        QTest::newRow("reaction upsert on its conflict target")
            << QueryBuild([](SupabaseClient& c) {
                   return c.from("message_reactions")
                       .upsert(QJsonObject {{"message_id", "m"}, {"user_id", "u"}, {"emoji", "heart"}},
                           {.onConflict = "message_id,user_id"});
               })
            << QByteArray("POST") << QByteArray("/rest/v1/message_reactions")
            << QStringList {"on_conflict=message_id,user_id"}
            << QByteArray("resolution=merge-duplicates,return=minimal");
        // With defaultToNull false the client names the columns of all rows in first-seen order
        // ("title" from the first row, "done" from the second) and asks the server to fill the
        // missing ones from column defaults.
        QTest::newRow("bulk insert names every column and takes defaults")
            << QueryBuild([](SupabaseClient& c) {
                   return c.from("task_checklist")
                       .insert(QJsonArray {QJsonObject {{"title", "a"}}, QJsonObject {{"title", "b"}, {"done", true}}},
                           {.defaultToNull = false})
                       .select("id");
               })
            << QByteArray("POST") << QByteArray("/rest/v1/task_checklist")
            << QStringList {"select=id", "columns=\"title\",\"done\""}
            << QByteArray("missing=default,return=representation");
        // or_ wraps its filter in parentheses, not_ puts not. before the operator, ilike keeps its
        // percent signs and non-ASCII letters in the decoded value, and contains renders a list as
        // cs.{...}, quoting the item that holds a space.
        QTest::newRow("or, not, ilike, contains") << QueryBuild([](SupabaseClient& c) {
            return c.from("profiles")
                .select("id")
                .or_("status.eq.active,status.is.null")
                .not_("role", "in", "(bot,admin)")
                .ilike("display_name", "%Nguyễn Văn%")
                .contains("member_ids", QStringList {"u1", "u 2"});
        }) << QByteArray("GET") << QByteArray("/rest/v1/profiles")
                                                  << QStringList {"select=id", "or=(status.eq.active,status.is.null)",
                                                         "role=not.in.(bot,admin)", "display_name=ilike.%Nguyễn Văn%",
                                                         "member_ids=cs.{u1,\"u 2\"}"}
                                                  << QByteArray();
        // Orders on the main table merge into one comma-separated order item (id defaults to
        // ascending, nullsFirst false adds nullslast), the embedded table's order gets its own
        // prefixed key, and range(50, 99) becomes offset 50 with limit 99 − 50 + 1 = 50.
        QTest::newRow("order with nulls and on an embedded table, range")
            << QueryBuild([](SupabaseClient& c) {
                   return c.from("tasks")
                       .select("*, task_comments(*)")
                       .order("due_at", {.ascending = true, .nullsFirst = false})
                       .order("id")
                       .order("created_at", {.ascending = false, .referencedTable = "task_comments"})
                       .range(50, 99);
               })
            << QByteArray("GET") << QByteArray("/rest/v1/tasks")
            << QStringList {"select=*,task_comments(*)", "order=due_at.asc.nullslast,id.asc",
                   "task_comments.order=created_at.desc", "offset=50", "limit=50"}
            << QByteArray();
        // Integers and booleans render as plain text after the operator.
        QTest::newRow("gte, lte, neq and numbers") << QueryBuild([](SupabaseClient& c) {
            return c.from("duty_roster_logs")
                .select("*")
                .gte("duty_date", "2026-12-01")
                .lte("duty_date", "2026-12-31")
                .neq("status", "pending")
                .eq("weekday", 3)
                .eq("active", true);
        }) << QByteArray("GET") << QByteArray("/rest/v1/duty_roster_logs")
                                                   << QStringList {"select=*", "duty_date=gte.2026-12-01",
                                                          "duty_date=lte.2026-12-31", "status=neq.pending",
                                                          "weekday=eq.3", "active=eq.true"}
                                                   << QByteArray();
        // Doubles use their shortest text: 0.1 stays 0.1, 3000000.0 loses its point, and 1e-7 is
        // written with a two-digit exponent as 1e-07.
        QTest::newRow("fractions in their shortest form, whole numbers without a point")
            << QueryBuild([](SupabaseClient& c) {
                   return c.from("tasks")
                       .select("id")
                       .eq("progress", 0.1)
                       .lt("weight", QJsonValue(2.5))
                       .gte("size", QJsonValue(3000000.0))
                       .lte("score", 1e-7);
               })
            << QByteArray("GET") << QByteArray("/rest/v1/tasks")
            << QStringList {"select=id", "progress=eq.0.1", "weight=lt.2.5", "size=gte.3000000", "score=lte.1e-07"}
            << QByteArray();
        // rpc posts to the function's path with the arguments in the body, so the only query item
        // is the select over its result rows.
        QTest::newRow("rpc with a select over its rows") << QueryBuild([](SupabaseClient& c) {
            return c
                .rpc("search_messages", QJsonObject {{"q", "chào"}, {"in_group", QJsonValue::Null}, {"limit_n", 40}})
                .select(kMessageSelect);
        }) << QByteArray("POST") << QByteArray("/rest/v1/rpc/search_messages")
                                                         << QStringList {select} << QByteArray();
    }

    // Runs one built query against the catch-all route and checks the recorded request, whose
    // decoded items must match the row's list in order.
    void queryStrings()
    {
        QFETCH(QueryBuild, build);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QStringList, items);
        QFETCH(QByteArray, prefer);

        // The result is not needed; the catch-all's empty array lets execute() finish without an
        // error.
        tl::test::wait(build(*client).execute());
        const auto request = lastRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        // Each decoded pair is rebuilt as key=value so a whole row compares as one list.
        QStringList decoded;
        for (const auto& [key, value] : request.queryItems())
            decoded.append(key + QLatin1Char('=') + value);
        QCOMPARE(decoded, items);
        QCOMPARE(request.header("Prefer"), prefer);
        // Both credential headers come from the anon key given to the client in init.
        QCOMPARE(request.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer anon-key"));
        // Nothing but unreserved characters and escapes on the wire.
        for (const char c : request.query)
            QVERIFY2(QByteArrayView("%=&*-._~").contains(c) || QChar::fromLatin1(c).isLetterOrNumber(),
                request.query.constData());
    }

    // Function arguments and inserted rows travel as JSON bodies; non-ASCII text and embedded
    // quotes must survive the round trip unchanged.
    void bodiesAreJson()
    {
        tl::test::wait(client->rpc("mark_group_read", QJsonObject {{"p_group_id", "g-1"}}).execute());
        QCOMPARE(lastRequest().json().toObject(), (QJsonObject {{"p_group_id", "g-1"}}));
        QCOMPARE(lastRequest().header("Content-Type"), QByteArray("application/json"));
        QJsonObject row {{"content", "Xin chào \"bạn\""}, {"metadata", QJsonObject {{"files", QJsonArray {1, 2}}}}};
        // Echoes the posted row back with an id, as a one-element array with status 201.
        server->on("POST", "/rest/v1/messages", [](const ScriptedRequest& r) {
            QJsonObject stored = r.json().toObject();
            stored.insert("id", "m-1");
            return ScriptedResponse::json(201, QJsonArray {stored});
        });
        // insert followed by select asks for the stored row, and single() turns the one-element
        // array into that row.
        const auto stored
            = tl::test::wait(client->from("messages").insert(row).select(kMessageSelect).single().execute());
        QCOMPARE(stored.toObject().value("content").toString(), QString("Xin chào \"bạn\""));
        QCOMPARE(stored.toObject().value("id").toString(), QString("m-1"));
        // The body the server received compares equal to the row that was inserted.
        QCOMPARE(lastRequest().json().toObject(), row);
    }

    // A raw body, not one built from QJson values, checks that rows are passed on as the server
    // wrote them.
    void rowsKeepTheirTextAndShape()
    {
        const QByteArray page
            = R"([{"id":"m1","created_at":"2026-12-14T08:00:00.123456+00:00","profiles":{"display_name":"An"},"message_reactions":[]}])";
        // Only the body is set on the response; the same one-row page answers every GET on this
        // path whatever the filters.
        server->on("GET", "/rest/v1/messages", [page](const ScriptedRequest&) {
            ScriptedResponse response;
            response.body = page;
            return response;
        });
        const QJsonValue rows = tl::test::wait(client->from("messages").select("*").execute());
        QCOMPARE(rows.toArray().size(), 1);
        // The timestamp stays as text with its microseconds rather than being reparsed.
        QCOMPARE(rows.toArray().at(0).toObject().value("created_at").toString(),
            QString("2026-12-14T08:00:00.123456+00:00"));

        // single() succeeds here because the handler ignores the id filter and the page holds
        // exactly one row.
        const QJsonValue one = tl::test::wait(client->from("messages").select("*").eq("id", "m1").single().execute());
        QCOMPARE(one.toObject().value("id").toString(), QString("m1"));
        // co_await on the builder itself.
        auto viaAwait = [](SupabaseClient* c) -> QCoro::Task<QJsonValue> {
            // The builder is awaited directly, without execute(), and maybeSingle() yields the one
            // row's object.
            co_return co_await c->from("messages").select("*").maybeSingle();
        };
        QCOMPARE(tl::test::wait(viaAwait(client.get())).toObject().value("id").toString(), QString("m1"));
    }

    // Both table routes answer 200; the one-row rules are enforced by the client on the array it
    // gets back.
    void singleAndMaybeSingle()
    {
        server->on(
            "GET", "/rest/v1/none", [](const ScriptedRequest&) { return ScriptedResponse::json(200, QJsonArray {}); });
        server->on("GET", "/rest/v1/two", [](const ScriptedRequest&) {
            return ScriptedResponse::json(200, QJsonArray {QJsonObject {}, QJsonObject {}});
        });
        // No rows is allowed for maybeSingle() and gives a null value.
        QVERIFY(tl::test::wait(client->from("none").select().maybeSingle().execute()).isNull());
        try {
            // single() on an empty array throws instead of returning null.
            tl::test::wait(client->from("none").select().single().execute());
            QFAIL("no row for single()");
        } catch (const PostgrestError& error) {
            QCOMPARE(error.code(), QString("PGRST116"));
        }
        try {
            // More than one row fails for maybeSingle() too, and the client reports status 406
            // even though the server sent 200.
            tl::test::wait(client->from("two").select().maybeSingle().execute());
            QFAIL("two rows for maybeSingle()");
        } catch (const PostgrestError& error) {
            QCOMPARE(error.code(), QString("PGRST116"));
            QCOMPARE(error.status(), 406);
        }
    }

    // A function result that is not an array comes back as the bare JSON value, and an empty 204
    // body as null.
    void scalarRpcResults()
    {
        server->on("POST", "/rest/v1/rpc/email_for_username",
            [](const ScriptedRequest&) { return ScriptedResponse::json(200, QJsonValue("an@example.com")); });
        server->on(
            "POST", "/rest/v1/rpc/nothing", [](const ScriptedRequest&) { return ScriptedResponse::text(204, {}); });
        // The brace list builds the argument object with p_username set to "an".
        QCOMPARE(tl::test::wait(client->rpc("email_for_username", {{"p_username", "an"}}).execute()).toString(),
            QString("an@example.com"));
        QVERIFY(tl::test::wait(client->rpc("nothing").execute()).isNull());
    }

    // Error bodies map field by field onto PostgrestError, a JSON null becoming an empty string; a
    // body that is not JSON gives the HTTP status as the code and the whole body as the message.
    void errorMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("hint");
        QTest::newRow("unique violation")
            << 409
            << QByteArray("{\"code\":\"23505\",\"message\":\"duplicate key value violates unique constraint\","
                          "\"details\":\"Key (username)=(an) already exists.\",\"hint\":null}")
            << QString("23505") << QString("duplicate key value violates unique constraint")
            << QString("Key (username)=(an) already exists.") << QString();
        QTest::newRow("check violation")
            << 400
            << QByteArray("{\"code\":\"23514\",\"message\":\"new row violates check constraint\",\"details\":null,"
                          "\"hint\":\"Use letters\"}")
            << QString("23514") << QString("new row violates check constraint") << QString() << QString("Use letters");
        QTest::newRow("not json") << 502 << QByteArray("Bad gateway") << QString("502") << QString("Bad gateway")
                                  << QString() << QString();
    }

    // Each row's status and body answer a PATCH; QTEST compares each error field against the data
    // column of the same name.
    void errorMapping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        server->on("PATCH", "/rest/v1/profiles",
            [status, body](const ScriptedRequest&) { return ScriptedResponse::text(status, body); });
        try {
            tl::test::wait(client->from("profiles").update(QJsonObject {{"username", "an"}}).eq("id", "u").execute());
            QFAIL("expected a failure");
        } catch (const PostgrestError& error) {
            QTEST(error.code(), "code");
            QTEST(error.message(), "message");
            QTEST(error.details(), "details");
            QTEST(error.hint(), "hint");
            QCOMPARE(error.status(), status);
        }
    }

    // Three failures: a connection nobody accepts, a stalled response on the plain HTTP client,
    // and a stalled rpc with a per-query limit.
    void transportFailures()
    {
        // A port nobody listens on.
        QTcpServer probe;
        // Port 0 lets the system pick a free port; closing the probe right after leaves that port
        // with no listener.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const auto port = probe.serverPort();
        probe.close();
        SupabaseClient offline(
            ClientOptions {.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), .anonKey = "k"});
        // Nothing accepts the connection, so the call fails with NetworkError rather than with a
        // server error.
        QVERIFY_THROWS_EXCEPTION(NetworkError, tl::test::wait(offline.from("x").select().execute()));

        server->on("GET", "/rest/v1/slow", [](const ScriptedRequest&) {
            ScriptedResponse response;
            // hang makes the server keep the request open without ever answering.
            response.hang = true;
            return response;
        });
        HttpRequest request;
        request.url = server->url().resolved(QUrl("/rest/v1/slow"));
        // headTimeoutMs bounds the wait for the response to start; 150 ms against a server that
        // never answers throws TimeoutError.
        request.headTimeoutMs = 150;
        PlainHttpClient http;
        QVERIFY_THROWS_EXCEPTION(TimeoutError, tl::test::wait(http.send(request)));

        // A query's own limit reaches the request.
        server->on("POST", "/rest/v1/rpc/slow_rpc", [](const ScriptedRequest&) {
            ScriptedResponse response;
            response.hang = true;
            return response;
        });
        // timeout(150) on the rpc builder must reach the request, or the hanging route would never
        // let the call finish.
        QVERIFY_THROWS_EXCEPTION(TimeoutError, tl::test::wait(client->rpc("slow_rpc").timeout(150).execute()));
    }

    // Storage goes through the object routes: upload and download by bucket and path, removal by a
    // list of prefixes, and public URLs built without any request.
    void storage()
    {
        server->on("POST", "/storage/v1/object/*", [](const ScriptedRequest& r) {
            // Strips the 19 characters of "/storage/v1/object/", so the Key is "<bucket>/<path>",
            // which upload returns as its result.
            return ScriptedResponse::json(200, QJsonObject {{"Key", QString::fromUtf8(r.path.mid(19))}});
        });
        server->on(
            "GET", "/storage/v1/object/*", [](const ScriptedRequest&) { return ScriptedResponse::text(200, "bytes"); });
        server->on("DELETE", "/storage/v1/object/*", [](const ScriptedRequest& r) {
            QJsonArray removed;
            // Echoes each prefix from the DELETE body as an object with a name, so the count of
            // removed entries equals the count of paths sent.
            for (const auto& p : r.json().toObject().value("prefixes").toArray())
                removed.append(QJsonObject {{"name", p}});
            return ScriptedResponse::json(200, removed);
        });
        const auto bucket = client->storage().from("chat-files");
        // getPublicUrl puts public/<bucket> before the path and percent-encodes each segment, a
        // space as %20 and each UTF-8 byte of a non-ASCII letter, while keeping the slashes.
        QCOMPARE(bucket.getPublicUrl("chat/a b/ảnh.png"),
            server->url().toString() + "/storage/v1/object/public/chat-files/chat/a%20b/%E1%BA%A3nh.png");
        // contentType becomes the Content-Type header and upsert true the x-upsert header, and the
        // bytes go out as the body unchanged.
        QCOMPARE(tl::test::wait(bucket.upload("chat/x.png", "PNG", {.contentType = "image/png", .upsert = true})),
            QString("chat-files/chat/x.png"));
        QCOMPARE(lastRequest().header("x-upsert"), QByteArray("true"));
        QCOMPARE(lastRequest().header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(lastRequest().body, QByteArray("PNG"));
        QCOMPARE(tl::test::wait(bucket.download("chat/x.png")), QByteArray("bytes"));
        // Downloads read from /storage/v1/object/<bucket>/<path>.
        QCOMPARE(lastRequest().path, QByteArray("/storage/v1/object/chat-files/chat/x.png"));
        // Both paths go in one DELETE, and the two echoed entries come back as the result.
        QCOMPARE(tl::test::wait(bucket.remove({"chat/x.png", "chat/y.png"})).size(), 2);
        QCOMPARE(lastRequest().method, QByteArray("DELETE"));

        // A route for one exact path, added after the wildcard, answers this download.
        server->on("GET", "/storage/v1/object/chat-files/missing", [](const ScriptedRequest&) {
            // The body's statusCode says 404 while the HTTP status is 400.
            return ScriptedResponse::json(
                400, QJsonObject {{"statusCode", "404"}, {"error", "not_found"}, {"message", "Object not found"}});
        });
        try {
            tl::test::wait(bucket.download("missing"));
            QFAIL("expected a failure");
        } catch (const StorageError& error) {
            QCOMPARE(error.message(), QString("Object not found"));
            // StorageError takes its status from the HTTP response, not from the body, and its
            // text from the body's message field.
            QCOMPARE(error.status(), 400);
        }
    }

    // Each row pairs an input with its value formatted back in UTC with six fractional digits and
    // Z.
    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // formatted back; empty: does not parse
        QTest::newRow("backend text") << "2026-12-14T08:00:00.123456+00:00"
                                      << "2026-12-14T08:00:00.123456Z";
        QTest::newRow("one microsecond apart") << "2026-12-14T08:00:00.123457+00:00"
                                               << "2026-12-14T08:00:00.123457Z";
        // Offsets are applied: 15:00 at +07 is 08:00 UTC, and a single fractional digit 5 means
        // 500000 microseconds.
        QTest::newRow("offset") << "2026-12-14 15:00:00.5+07"
                                << "2026-12-14T08:00:00.500000Z";
        // 13:30 at −05:30 gives 13:30 + 5:30 = 19:00 UTC.
        QTest::newRow("offset with minutes") << "2026-12-14T13:30:00-05:30"
                                             << "2026-12-14T19:00:00.000000Z";
        // The basic form without separators parses as well.
        QTest::newRow("compact") << "20261214T080000.000001Z"
                                 << "2026-12-14T08:00:00.000001Z";
        // A seventh fractional digit is dropped, not rounded: .1234569 gives .123456.
        QTest::newRow("nanoseconds are cut") << "2026-12-14T08:00:00.1234569Z"
                                             << "2026-12-14T08:00:00.123456Z";
        // Times before the epoch give negative values and still format back exactly.
        QTest::newRow("before the epoch") << "1969-12-31T23:59:59.999999Z"
                                          << "1969-12-31T23:59:59.999999Z";
        // Missing seconds read as zero.
        QTest::newRow("minutes only") << "2026-12-14T08:00Z"
                                      << "2026-12-14T08:00:00.000000Z";
        // An out-of-range field or leftover text makes the whole parse fail.
        QTest::newRow("bad month") << "2026-13-01T00:00:00Z"
                                   << "";
        QTest::newRow("trailing text") << "2026-12-14T08:00:00Zjunk"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    // Besides matching the expected text, parsing the formatted text again must return the same
    // microsecond count.
    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto micros = parseTimestampMicros(text);
        QCOMPARE(micros.has_value(), !utc.isEmpty());
        if (micros) {
            QCOMPARE(formatTimestampMicros(*micros), utc);
            QCOMPARE(parseTimestampMicros(utc), micros);
        }
    }

    // A time with no zone is read in the machine's local zone; dividing by 1000 compares it at
    // millisecond precision with a local QDateTime, and a bare date equals midnight of that day.
    void zonelessTimesAreLocal()
    {
        const auto local = parseTimestampMicros(u"2026-06-01T12:00:00");
        QVERIFY(local);
        QCOMPARE(*local / 1000, QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
        QCOMPARE(parseTimestampMicros(u"2026-06-01"), parseTimestampMicros(u"2026-06-01T00:00"));
    }

    // Functions are posted to /functions/v1/<name>; a 2xx reply is returned with its JSON, and the
    // 400 reply throws FunctionsError carrying the status and the parsed body.
    void functions()
    {
        server->on("POST", "/functions/v1/agora-token", [](const ScriptedRequest& r) {
            // The reply echoes the request body so the test can see what was sent.
            return ScriptedResponse::json(200, QJsonObject {{"token", "t"}, {"uid", 7}, {"echo", r.json()}});
        });
        server->on("POST", "/functions/v1/provision-agent-tunnel", [](const ScriptedRequest&) {
            return ScriptedResponse::json(400, QJsonObject {{"error", "bad_email_format"}});
        });
        const auto response
            = tl::test::wait(client->functions().invoke("agora-token", {.body = QJsonObject {{"channel", "call_1"}}}));
        QCOMPARE(response.json().toObject().value("uid").toInt(), 7);
        QCOMPARE(response.json().toObject().value("echo").toObject().value("channel").toString(), QString("call_1"));
        // Without a session the anon key is the bearer token here too.
        QCOMPARE(lastRequest().header("Authorization"), QByteArray("Bearer anon-key"));
        try {
            tl::test::wait(
                client->functions().invoke("provision-agent-tunnel", {.body = QJsonObject {{"reset", true}}}));
            QFAIL("expected a failure");
        } catch (const FunctionsError& error) {
            QCOMPARE(error.status(), 400);
            QCOMPARE(error.json().toObject().value("error").toString(), QString("bad_email_format"));
        }
    }
};

// A test main without a GUI application, enough for networking and the event loop that the
// coroutines wait on.
QTEST_GUILESS_MAIN(RestTest)
#include "test_rest.moc"
