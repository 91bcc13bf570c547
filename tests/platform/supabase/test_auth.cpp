// Authentication: grants, the session store, automatic and on-demand refresh, sign-out and
// the event stream, against a scripted server on loopback.

#include "platform/supabase/supabase_client.h"
#include "support/coro_wait.h"
#include "support/scripted_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tl::supabase;
using tl::test::ScriptedRequest;
using tl::test::ScriptedResponse;
using tl::test::ScriptedServer;

namespace {

// Builds the token-endpoint body that every scripted grant answers with: a bearer access token, a
// refresh token, a lifetime in seconds and the fixed user u-1. expires_at is inserted only when
// non-zero, so a caller passing 0 gets a body with expires_in alone, and the client must work out
// the expiry itself.
QJsonObject sessionJson(const QString& access, const QString& refresh, qint64 expiresIn, qint64 expiresAt = 0)
{
    QJsonObject json {{"access_token", access}, {"token_type", "bearer"}, {"expires_in", expiresIn},
        {"refresh_token", refresh}, {"user", QJsonObject {{"id", "u-1"}, {"email", "an@example.com"}}}};
    if (expiresAt)
        json.insert("expires_at", expiresAt);
    return json;
}

// Returns the text a session store would hold for a session expiring at the given epoch second.
// Callers pass past times, such as now() - 10, to seed an already expired session, because the
// absolute expiry decides staleness and not the 3600-second lifetime.
QString storedSession(const QString& access, const QString& refresh, qint64 expiresAt)
{
    return Session::fromJson(sessionJson(access, refresh, 3600, expiresAt), 0)->serialize();
}

// Records every auth state change with the session it carried, in arrival order. Tests can then
// compare the whole sequence of events and still look at the session attached to any one of them.
struct Recorder {
    QList<QPair<AuthChangeEvent, std::optional<Session>>> events;
    AuthListener listener()
    {
        // The lambda captures this, so the Recorder must outlive the subscription. Every test
        // declares the recorder before its subscription, so the subscription is destroyed first.
        return [this](AuthChangeEvent event, const std::optional<Session>& session) {
            events.append({event, session});
        };
    }
    // Strips the sessions and keeps only the event kinds, in order, which is the form most
    // assertions compare against.
    QList<AuthChangeEvent> kinds() const
    {
        QList<AuthChangeEvent> out;
        for (const auto& e : events)
            out.append(e.first);
        return out;
    }
};

} // namespace

class AuthTest : public QObject {
    Q_OBJECT

private:
    // Recreated in init and destroyed in cleanup, so routes registered by one test function never
    // answer requests made by the next.
    std::unique_ptr<ScriptedServer> server;
    // Held on the fixture so a test can read back what the client persisted, or seed a session
    // before building a client by hand.
    std::shared_ptr<MemorySessionStore> store;
    // Counts token-endpoint hits from handlers that capture this. It is reset in init because
    // handlers from an earlier test function must not affect the count.
    int refreshCount = 0;

    // Each call replaces the fixture's store with a new one seeded with the given serialized
    // session, or empty. The store a test inspects is therefore the one its most recent client
    // reads and writes.
    std::unique_ptr<SupabaseClient> makeClient(std::optional<QString> stored = std::nullopt)
    {
        store = std::make_shared<MemorySessionStore>(stored);
        return std::make_unique<SupabaseClient>(
            ClientOptions {.url = server->url(), .anonKey = "anon", .sessionStore = store});
    }

    // Real wall-clock seconds; refreshesAheadOfExpiryByTheClock instead injects its own clock into
    // the client.
    static qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

private slots:
    // Runs before each test function and installs default routes. The token endpoint accepts only
    // the password grant with exactly " secret " and refuses everything else using the older error
    // shape. Any REST call gets an empty array. Tests that need other answers register the same
    // route again.
    void init()
    {
        refreshCount = 0;
        server = std::make_unique<ScriptedServer>();
        QVERIFY(server->listen());
        server->on("POST", "/auth/v1/token", [](const ScriptedRequest& r) {
            const auto body = r.json().toObject();
            // The password keeps its leading and trailing spaces, so a client that trimmed or
            // altered it would get the 400 instead.
            if (r.queryValue("grant_type") == "password" && body.value("password").toString() == " secret ")
                return ScriptedResponse::json(200, sessionJson("access-1", "refresh-1", 3600, now() + 3600));
            return ScriptedResponse::json(
                400, QJsonObject {{"error", "invalid_grant"}, {"error_description", "Invalid login credentials"}});
        });
        server->on(
            "*", "/rest/v1/*", [](const ScriptedRequest&) { return ScriptedResponse::json(200, QJsonArray {}); });
    }

    void cleanup() { server.reset(); }

    // The store starts empty, so the first event carries no session. After the grant, the test
    // checks the query, body and apikey header sent, the SignedIn event, the persisted copy, and
    // that later REST calls use the new access token.
    void passwordSignIn()
    {
        auto client = makeClient();
        tl::test::wait(client->initialize());
        Recorder recorder;
        auto subscription = client->auth().onAuthStateChange(recorder.listener());
        // The initial event arrives asynchronously, so it is polled for while the event loop runs,
        // not read straight after subscribing.
        QTRY_COMPARE(recorder.kinds(), QList<AuthChangeEvent> {AuthChangeEvent::InitialSession});
        QVERIFY(!recorder.events.first().second);

        const Session session = tl::test::wait(client->auth().signInWithPassword("an@example.com", " secret "));
        QCOMPARE(session.accessToken, QString("access-1"));
        QCOMPARE(session.userId(), QString("u-1"));
        const auto request = server->requestsTo("/auth/v1/token").last();
        QCOMPARE(request.queryValue("grant_type"), QString("password"));
        QCOMPARE(request.json().toObject().value("password").toString(), QString(" secret "));
        QCOMPARE(request.header("apikey"), QByteArray("anon"));
        QCOMPARE(recorder.kinds().last(), AuthChangeEvent::SignedIn);
        QVERIFY(store->text().has_value());
        QCOMPARE(Session::deserialize(*store->text(), 0)->accessToken, QString("access-1"));

        // After sign-in, REST requests carry the user's access token as Bearer rather than the
        // anon key.
        tl::test::wait(client->from("profiles").select().execute());
        QCOMPARE(server->requestsTo("/rest/v1/").last().header("Authorization"), QByteArray("Bearer access-1"));
    }

    // The server replies with two error shapes: error/error_description, and error_code/msg with a
    // numeric code. Each row pairs a raw body with the message and code the client must extract
    // from it.
    void authErrors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("older shape") << QByteArray(
            R"({"error":"invalid_grant","error_description":"Invalid login credentials"})")
                                     << QString("Invalid login credentials") << QString("invalid_grant");
        QTest::newRow("newer shape") << QByteArray(
            R"({"code":400,"error_code":"email_not_confirmed","msg":"Email not confirmed"})")
                                     << QString("Email not confirmed") << QString("email_not_confirmed");
        QTest::newRow("banned") << QByteArray(R"({"code":400,"error_code":"user_banned","msg":"User is banned"})")
                                << QString("User is banned") << QString("user_banned");
    }

    void authErrors()
    {
        QFETCH(QByteArray, body);
        // The body is sent as raw text with status 400, so the client has to parse the error
        // itself. The client is never initialized before the grant here.
        server->on(
            "POST", "/auth/v1/token", [body](const ScriptedRequest&) { return ScriptedResponse::text(400, body); });
        auto client = makeClient();
        try {
            tl::test::wait(client->auth().signInWithPassword("an@example.com", "x"));
            QFAIL("expected a failure");
        } catch (const AuthError& error) {
            QTEST(error.message(), "message");
            QTEST(error.code(), "code");
            QCOMPARE(error.status(), 400);
        }
        // A refused grant must leave no current session behind.
        QVERIFY(!client->auth().currentSession());
    }

    // A stored session with an hour left is restored by initialize without any token request. A
    // listener that subscribes afterwards still receives exactly one InitialSession carrying the
    // restored session.
    void restoresStoredSession()
    {
        auto client = makeClient(storedSession("stored", "r", now() + 3600));
        tl::test::wait(client->initialize());
        QCOMPARE(client->auth().currentSession()->accessToken, QString("stored"));
        Recorder recorder;
        auto subscription = client->auth().onAuthStateChange(recorder.listener());
        QVERIFY(recorder.events.isEmpty()); // delivered on the next turn, not inside the call
        QTRY_COMPARE(recorder.events.size(), 1);
        QCOMPARE(recorder.events.first().first, AuthChangeEvent::InitialSession);
        QCOMPARE(recorder.events.first().second->accessToken, QString("stored"));
        // The 50 ms wait gives time for a duplicate event or a stray refresh to show up; neither
        // may appear.
        QTest::qWait(50);
        QCOMPARE(recorder.events.size(), 1);
        QVERIFY(server->requestsTo("/auth/v1/token").isEmpty());
    }

    // The stored session expired 10 seconds ago, so initialize reports it and then refreshes it in
    // the background. The handler refuses any refresh token other than r-old, so sending the wrong
    // token would produce a sign-out instead of TokenRefreshed.
    void expiredStoredSessionIsRefreshedInTheBackground()
    {
        server->on("POST", "/auth/v1/token", [this](const ScriptedRequest& r) {
            ++refreshCount;
            if (r.json().toObject().value("refresh_token").toString() != "r-old")
                return ScriptedResponse::json(400, QJsonObject {{"msg", "Invalid Refresh Token"}});
            return ScriptedResponse::json(200, sessionJson("fresh", "r-new", 3600));
        });
        auto client = makeClient(storedSession("stale", "r-old", now() - 10));
        Recorder recorder;
        auto subscription = client->auth().onAuthStateChange(recorder.listener());
        tl::test::wait(client->initialize());
        QTRY_COMPARE(recorder.kinds(),
            (QList<AuthChangeEvent> {AuthChangeEvent::InitialSession, AuthChangeEvent::TokenRefreshed}));
        QCOMPARE(refreshCount, 1);
        QCOMPARE(server->requestsTo("/auth/v1/token").last().queryValue("grant_type"), QString("refresh_token"));
        QCOMPARE(Session::deserialize(*store->text(), 0)->accessToken, QString("fresh"));
        // The refresh reply has no expires_at, so the stored expiry must come from expires_in. For
        // example, 3600 seconds from roughly now gives at least now() + 3590, with 10 seconds of
        // slack.
        QVERIFY(Session::deserialize(*store->text(), 0)->expiresAt >= now() + 3590);
    }

    // A refresh refused with refresh_token_not_found must end the session. The client emits
    // SignedOut, clears the store and drops the current session.
    void rejectedRefreshSignsOut()
    {
        server->on("POST", "/auth/v1/token", [](const ScriptedRequest&) {
            return ScriptedResponse::json(400,
                QJsonObject {{"error_code", "refresh_token_not_found"},
                    {"msg", "Invalid Refresh Token: Refresh Token Not Found"}});
        });
        auto client = makeClient(storedSession("stale", "gone", now() - 10));
        Recorder recorder;
        auto subscription = client->auth().onAuthStateChange(recorder.listener());
        tl::test::wait(client->initialize());
        QTRY_COMPARE(
            recorder.kinds(), (QList<AuthChangeEvent> {AuthChangeEvent::InitialSession, AuthChangeEvent::SignedOut}));
        QVERIFY(!store->text());
        QVERIFY(!client->auth().currentSession());
    }

    // The backend forgot a session that is unexpired here (its database was rebuilt, or the
    // session was revoked): the refused token is refreshed once and the request sent again;
    // a refused refresh signs out instead of leaving every page failing.
    void refusedTokenIsRefreshedOrSignsOut_data()
    {
        // Each row traces a REST request refused with 401. With refresh status 200, the retry
        // carries "renewed" and succeeds, giving two REST calls. With 400, the 401 surfaces and
        // the client signs out. With 503, the 401 surfaces but the session stays. Every row makes
        // exactly one token request.
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<int>("restCalls");
        QTest::newRow("refresh works, request retried") << 200 << 200 << false << 2;
        QTest::newRow("refresh refused, signed out") << 400 << 401 << true << 1;
        QTest::newRow("auth service down, session kept") << 503 << 401 << false << 1;
    }

    void refusedTokenIsRefreshedOrSignsOut()
    {
        QFETCH(int, refreshStatus);
        QFETCH(int, expectedStatus);
        QFETCH(bool, signedOut);
        QFETCH(int, restCalls);
        server->on("POST", "/auth/v1/token", [refreshStatus](const ScriptedRequest&) {
            if (refreshStatus == 200)
                return ScriptedResponse::json(200, sessionJson("renewed", "refresh-2", 3600, now() + 3600));
            return ScriptedResponse::json(refreshStatus,
                QJsonObject {
                    {"error_code", refreshStatus == 400 ? "refresh_token_not_found" : "unavailable"}, {"msg", "no"}});
        });
        // Only the renewed token is accepted; the restored "forgotten" token gets a 401 with a
        // REST error body.
        server->on("*", "/rest/v1/*", [](const ScriptedRequest& r) {
            if (r.header("Authorization") == "Bearer renewed")
                return ScriptedResponse::json(200, QJsonArray {});
            return ScriptedResponse::json(
                401, QJsonObject {{"code", "PGRST301"}, {"message", "Session not found or user banned"}});
        });
        // The session has an hour left, so nothing is refreshed at start-up. The only token
        // request is the one caused by the 401.
        auto client = makeClient(storedSession("forgotten", "r", now() + 3600));
        Recorder recorder;
        auto subscription = client->auth().onAuthStateChange(recorder.listener());
        tl::test::wait(client->initialize());

        // status stays 200 unless execute throws, so the success row compares 200 with 200.
        int status = 200;
        try {
            tl::test::wait(client->from("profiles").select().execute());
        } catch (const PostgrestError& error) {
            status = error.status();
        }
        QCOMPARE(status, expectedStatus);
        QCOMPARE(server->requestsTo("/rest/v1/").size(), restCalls);
        QCOMPARE(server->requestsTo("/auth/v1/token").size(), 1);
        // Polled, because the sign-out event is delivered asynchronously after the request has
        // already failed.
        QTRY_COMPARE(recorder.kinds().contains(AuthChangeEvent::SignedOut), signedOut);
        QCOMPARE(!client->auth().currentSession(), signedOut);

        // Without a session the public key is sent, and a refusal of it is final.
        if (signedOut) {
            QVERIFY_THROWS_EXCEPTION(PostgrestError, tl::test::wait(client->from("profiles").select().execute()));
            QCOMPARE(server->requestsTo("/rest/v1/").last().header("Authorization"), QByteArray("Bearer anon"));
            // The token count is still one after the anon-key request, so that refusal started no
            // further refresh.
            QCOMPARE(server->requestsTo("/auth/v1/token").size(), 1);
        }
    }

    // Statuses for which an unreachable or overloaded auth service must not cost the user their
    // session.
    void unreachableRefreshKeepsTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("service unavailable") << 503;
        QTest::newRow("bad gateway") << 502;
        QTest::newRow("rate limited") << 429;
        QTest::newRow("request time-out") << 408;
    }

    // An explicit refresh fails with AuthError for each status, yet the stale session stays
    // current and the store keeps its copy.
    void unreachableRefreshKeepsTheSession()
    {
        QFETCH(int, status);
        server->on("POST", "/auth/v1/token", [status](const ScriptedRequest&) {
            return ScriptedResponse::json(status, QJsonObject {{"code", status}, {"msg", "try again later"}});
        });
        auto client = makeClient(storedSession("stale", "r", now() - 10));
        tl::test::wait(client->initialize());
        QVERIFY_THROWS_EXCEPTION(AuthError, tl::test::wait(client->auth().refreshSession()));
        QCOMPARE(client->auth().currentSession()->accessToken, QString("stale"));
        QVERIFY(store->text().has_value());
    }

    // Each row gives a token lifetime and how far the injected clock jumps while no timer runs.
    // With 3600 seconds, a jump of 3545 leaves 55 seconds and must refresh, while a jump of 0 must
    // not. With 60 seconds, a jump of 20 leaves 40 and must not refresh; a jump of 31 leaves 29
    // and must.
    void refreshesAheadOfExpiryByTheClock_data()
    {
        QTest::addColumn<qint64>("lifetime");
        QTest::addColumn<qint64>("clockJump");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("an hour left") << qint64(3600) << qint64(0) << false;
        QTest::newRow("a minute left after the computer slept") << qint64(3600) << qint64(3545) << true;
        QTest::newRow("slept past the expiry") << qint64(3600) << qint64(7200) << true;
        QTest::newRow("short-lived token before half-way") << qint64(60) << qint64(20) << false;
        QTest::newRow("short-lived token past half-way") << qint64(60) << qint64(31) << true;
    }

    // The client reads time through nowSecs, which captures jump by reference, so moving jump
    // moves the client's clock. client is declared after jump and so is destroyed before it.
    void refreshesAheadOfExpiryByTheClock()
    {
        QFETCH(qint64, lifetime);
        QFETCH(qint64, clockJump);
        QFETCH(bool, refreshed);
        server->on("POST", "/auth/v1/token", [this](const ScriptedRequest&) {
            ++refreshCount;
            return ScriptedResponse::json(200, sessionJson("access-2", "refresh-2", 3600));
        });
        const qint64 start = now();
        qint64 jump = 0;
        store = std::make_shared<MemorySessionStore>(
            Session::fromJson(sessionJson("access-1", "refresh-1", lifetime, start + lifetime), 0)->serialize());
        ClientOptions options {.url = server->url(), .anonKey = "anon", .sessionStore = store};
        // A 20 ms tick means each 100 ms wait spans several checks by the client.
        options.auth.refreshTickMs = 20;
        options.auth.nowSecs = [&jump, start] { return start + jump; };
        auto client = std::make_unique<SupabaseClient>(options);
        tl::test::wait(client->initialize());
        // With the clock not yet moved, even the 60-second token still has its full lifetime, so
        // no row may refresh here.
        QTest::qWait(100);
        QCOMPARE(refreshCount, 0);

        // The wall clock moves on while no timer ran (a sleeping computer).
        jump = clockJump;
        if (refreshed) {
            // Polled, because the refresh is started by a later tick after the clock has moved,
            // not by the assignment itself.
            QTRY_COMPARE(client->auth().currentSession()->accessToken, QString("access-2"));
            QCOMPARE(refreshCount, 1);
        } else {
            QTest::qWait(100);
            QCOMPARE(refreshCount, 0);
        }
    }

    // The first refresh attempt gets 503 and the session is kept; the next attempt succeeds.
    // Exactly two calls show that the client retries after a transient failure without flooding
    // the server.
    void unreachableRefreshIsTriedAgain()
    {
        int calls = 0;
        server->on("POST", "/auth/v1/token", [&calls](const ScriptedRequest&) {
            if (++calls == 1)
                return ScriptedResponse::text(503, "down");
            return ScriptedResponse::json(200, sessionJson("access-2", "refresh-2", 3600));
        });
        store = std::make_shared<MemorySessionStore>(storedSession("stale", "r", now() - 10));
        ClientOptions options {.url = server->url(), .anonKey = "anon", .sessionStore = store};
        options.auth.refreshTickMs = 50;
        auto client = std::make_unique<SupabaseClient>(options);
        tl::test::wait(client->initialize());
        QTRY_COMPARE(client->auth().currentSession()->accessToken, QString("access-2"));
        QCOMPARE(calls, 2);
    }

    void refreshRacingRequests()
    {
        // The token is about to expire: every request needs a fresh one, and they share one refresh.
        server->on("POST", "/auth/v1/token", [this](const ScriptedRequest&) {
            ++refreshCount;
            auto response = ScriptedResponse::json(200, sessionJson("access-2", "refresh-2", 3600));
            // The 200 ms delay keeps the refresh in flight while other work starts. That work has
            // to wait for this one refresh instead of starting its own.
            response.delayMs = 200;
            return response;
        });
        // makeClient only seeds the store here. Its client is replaced at once by one with
        // automatic refresh switched off, so the refresh that follows comes from initialize
        // recovering a session with five seconds left.
        auto client = makeClient(storedSession("access-1", "refresh-1", now() + 5));
        ClientOptions options {.url = server->url(), .anonKey = "anon", .sessionStore = store};
        options.autoRefreshToken = false;
        client = std::make_unique<SupabaseClient>(options);
        tl::test::wait(client->initialize());
        QTRY_COMPARE(refreshCount, 1); // the background recovery of an expiring session
        QTRY_COMPARE(client->auth().currentSession()->accessToken, QString("access-2"));

        // Again, now with requests racing an explicit refresh.
        tl::test::wait(store->persistSession(storedSession("access-3", "refresh-3", now() + 5)));
        client = std::make_unique<SupabaseClient>(options);
        refreshCount = 0;
        server->on("POST", "/auth/v1/token", [this](const ScriptedRequest&) {
            ++refreshCount;
            auto response = ScriptedResponse::json(200, sessionJson("access-4", "refresh-4", 3600));
            response.delayMs = 200;
            return response;
        });
        tl::test::wait(client->initialize());
        // Both queries and an explicit refresh are created before any of them is awaited, so they
        // overlap with the delayed refresh.
        auto both = [](SupabaseClient* c) -> QCoro::Task<int> {
            auto a = c->from("messages").select().execute();
            auto b = c->from("groups").select().execute();
            auto r = c->auth().refreshSession();
            co_await a;
            co_await b;
            co_await r;
            co_return 0;
        };
        // Clears earlier traffic so that only this round's REST requests are counted.
        server->clearRequests();
        tl::test::wait(both(client.get()));
        // One refresh serves all three. Both queries go out with access-4, never with the expiring
        // access-3.
        QCOMPARE(refreshCount, 1);
        const auto rest = server->requestsTo("/rest/v1/");
        QCOMPARE(rest.size(), 2);
        for (const auto& request : rest)
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer access-4"));
    }

    // The logout endpoint answers 500, yet sign-out still completes locally. It emits SignedOut
    // with no session, empties the store, and later requests fall back to the anon key.
    void signOutClearsLocallyEvenOffline()
    {
        server->on(
            "POST", "/auth/v1/logout", [](const ScriptedRequest&) { return ScriptedResponse::text(500, "boom"); });
        auto client = makeClient(storedSession("access-1", "refresh-1", now() + 3600));
        tl::test::wait(client->initialize());
        Recorder recorder;
        auto subscription = client->auth().onAuthStateChange(recorder.listener());
        // Waits for the InitialSession event so that the last recorded event afterwards can only
        // be the sign-out.
        QTRY_COMPARE(recorder.events.size(), 1);
        tl::test::wait(client->auth().signOut());
        QCOMPARE(recorder.kinds().last(), AuthChangeEvent::SignedOut);
        QVERIFY(!recorder.events.last().second);
        QVERIFY(!store->text());
        const auto logout = server->requestsTo("/auth/v1/logout").last();
        // The logout call still carries the old access token and asks for local scope.
        QCOMPARE(logout.header("Authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(logout.queryValue("scope"), QString("local"));

        tl::test::wait(client->from("profiles").select().execute());
        QCOMPARE(server->requestsTo("/rest/v1/").last().header("Authorization"), QByteArray("Bearer anon"));
    }

    // The PUT handler echoes the submitted email back as the user. The update must emit
    // UserUpdated and refresh the cached current user. A plain getUser afterwards must add no
    // further event.
    void userUpdate()
    {
        server->on("PUT", "/auth/v1/user", [](const ScriptedRequest& r) {
            QJsonObject user {{"id", "u-1"}, {"email", r.json().toObject().value("email")}};
            return ScriptedResponse::json(200, user);
        });
        server->on("GET", "/auth/v1/user", [](const ScriptedRequest&) {
            return ScriptedResponse::json(200, QJsonObject {{"id", "u-1"}});
        });
        auto client = makeClient(storedSession("access-1", "refresh-1", now() + 3600));
        tl::test::wait(client->initialize());
        Recorder recorder;
        auto subscription = client->auth().onAuthStateChange(recorder.listener());
        const auto user = tl::test::wait(client->auth().updateUser(QJsonObject {{"email", "new@example.com"}}));
        QCOMPARE(user.value("email").toString(), QString("new@example.com"));
        QCOMPARE(recorder.kinds().last(), AuthChangeEvent::UserUpdated);
        QCOMPARE(client->auth().currentUser()->value("email").toString(), QString("new@example.com"));
        QCOMPARE(tl::test::wait(client->auth().getUser()).value("id").toString(), QString("u-1"));
        QCOMPARE(server->requestsTo("/auth/v1/user").last().header("Authorization"), QByteArray("Bearer access-1"));
        // The wait lets any event from getUser arrive before the full sequence is compared.
        QTest::qWait(20);
        QCOMPARE(
            recorder.kinds(), (QList<AuthChangeEvent> {AuthChangeEvent::InitialSession, AuthChangeEvent::UserUpdated}));
    }

    // The subscription is destroyed at the end of the inner scope, before the event loop runs. The
    // listener therefore hears neither the deferred InitialSession nor the later SignedIn.
    void unsubscribedListenerHearsNothing()
    {
        auto client = makeClient();
        tl::test::wait(client->initialize());
        Recorder recorder;
        {
            auto subscription = client->auth().onAuthStateChange(recorder.listener());
        }
        tl::test::wait(client->auth().signInWithPassword("an@example.com", " secret "));
        QTest::qWait(20);
        QVERIFY(recorder.events.isEmpty());
    }
};

// Qt Test's non-GUI entry point: it creates a core application and runs every private slot of
// AuthTest, calling init and cleanup around each one.
QTEST_GUILESS_MAIN(AuthTest)
#include "test_auth.moc"
