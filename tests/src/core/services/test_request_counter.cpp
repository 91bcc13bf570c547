// The request counter and the counting HTTP client in front of a scripted server.

#include "platform/supabase/errors.h"
#include "platform/supabase/http_client.h"
#include "src/core/services/counting_http_client.h"
#include "src/core/services/request_counter.h"
#include "support/coro_wait.h"
#include "support/scripted_server.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace tl;
using tl::test::ScriptedRequest;
using tl::test::ScriptedResponse;
using tl::test::ScriptedServer;

// Drives RequestCounter with a hand-set clock, and CountingHttpClient against servers on loopback.
class RequestCounterTest : public QObject {
    Q_OBJECT

private slots:
    // Each key is the upper-cased method plus the URL path alone: host, port, query and fragment
    // are dropped, and percent escapes in the path are kept as written.
    void endpointKeys_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::newRow("upper case method") << QByteArray("GET") << "https://x.supabase.co/rest/v1/messages?id=eq.2"
                                           << "GET /rest/v1/messages";
        QTest::newRow("table query") << QByteArray("get")
                                     << "https://x.supabase.co/rest/v1/messages?select=*&group_id=eq.1"
                                     << "GET /rest/v1/messages";
        QTest::newRow("rpc") << QByteArray("POST") << "https://x.supabase.co:443/rest/v1/rpc/mark_group_read#f"
                             << "POST /rest/v1/rpc/mark_group_read";
        QTest::newRow("object name stays in the path")
            << QByteArray("delete") << "http://127.0.0.1:8000/storage/v1/object/chat-files/a%20b.png"
            << "DELETE /storage/v1/object/chat-files/a%20b.png";
        QTest::newRow("auth grant") << QByteArray("POST") << "https://x/auth/v1/token?grant_type=refresh_token"
                                    << "POST /auth/v1/token";
    }

    void endpointKeys()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, url);
        // StrictMode parsing stops a mistyped row from being quietly fixed up before it is
        // normalized.
        QTEST(CountingHttpClient::normalizeEndpoint(method, QUrl(url, QUrl::StrictMode)), "key");
    }

    void countsAndHours()
    {
        // The counter reads the captured local each time, so moving now moves the counter's clock;
        // the start is two seconds before the hour.
        QDateTime now(QDate(2026, 12, 14), QTime(8, 59, 58));
        RequestCounter counter([&now] { return now; });
        const auto started = counter.appStartTime();
        counter.record("GET /rest/v1/messages");
        counter.record("GET /rest/v1/messages");
        counter.record("POST /rest/v1/rpc/mark_group_read");
        QCOMPARE(counter.currentHourCount(), 3);
        QCOMPARE(counter.total(), 3);

        now = now.addSecs(3); // 09:00:01, a new hour
        // The hourly count follows the clock's current hour: 08:59:58 plus 3 s is 09:00:01, so it
        // drops to zero while the total keeps all three.
        QCOMPARE(counter.currentHourCount(), 0);
        QCOMPARE(counter.total(), 3);
        counter.record("POST /rest/v1/rpc/mark_group_read");
        QCOMPARE(counter.currentHourCount(), 1);
        QCOMPARE(counter.total(), 4);
        counter.record("POST /rest/v1/rpc/mark_group_read");
        QCOMPARE(counter.currentHourCount(), 2);

        // A timeout recorded directly adds to timeouts only: the endpoint gets count 0 and no
        // lastTime.
        counter.recordTimeout("GET /auth/v1/user");
        const auto snapshot = counter.snapshot();
        QCOMPARE(snapshot.size(), 3);
        // The expected order puts the three-call endpoint first, the two-call one next and the
        // timeout-only one last.
        QCOMPARE(snapshot.at(0).endpoint, QString("POST /rest/v1/rpc/mark_group_read"));
        QCOMPARE(snapshot.at(0).count, 3);
        QCOMPARE(snapshot.at(0).lastTime, std::optional<QDateTime>(now));
        QCOMPARE(snapshot.at(1).endpoint, QString("GET /rest/v1/messages"));
        QCOMPARE(snapshot.at(2).endpoint, QString("GET /auth/v1/user"));
        QCOMPARE(snapshot.at(2).count, 0);
        QCOMPARE(snapshot.at(2).timeouts, 1);
        QVERIFY(!snapshot.at(2).lastTime);
        QCOMPARE(counter.totalTimeouts(), 1);

        now = now.addSecs(600);
        // Ten minutes on, reset empties counts, timeouts and per-endpoint stats but keeps the app
        // start time.
        counter.reset();
        QVERIFY(counter.snapshot().isEmpty());
        QCOMPARE(counter.total(), 0);
        QCOMPARE(counter.totalTimeouts(), 0);
        QCOMPARE(counter.currentHourCount(), 0);
        QCOMPARE(counter.appStartTime(), started);
    }

    void countingClientCountsAndTimesOut()
    {
        ScriptedServer server;
        QVERIFY(server.listen());
        server.on("GET", "/rest/v1/messages",
            [](const ScriptedRequest&) { return ScriptedResponse::json(200, QJsonArray {}); });
        server.on("GET", "/rest/v1/slow", [](const ScriptedRequest&) {
            ScriptedResponse response;
            // The server never answers this path, so only the client's time-out ends the request.
            response.hang = true;
            return response;
        });
        server.on("GET", "/rest/v1/bad", [](const ScriptedRequest&) { return ScriptedResponse::text(500, "no"); });
        RequestCounter counter;
        // The 200 passed here is the limit the slow path runs into.
        CountingHttpClient http(std::make_shared<supabase::PlainHttpClient>(), 200, &counter);

        auto get = [&](const QString& pathAndQuery) {
            supabase::HttpRequest request;
            request.url = QUrl(server.url().toString() + pathAndQuery);
            return http.send(request);
        };
        QCOMPARE(tl::test::wait(get("/rest/v1/messages?group_id=eq.1")).status, 200);
        QCOMPARE(tl::test::wait(get("/rest/v1/messages?group_id=eq.2")).status, 200);
        // A failure status is an answer, not a time-out.
        QCOMPARE(tl::test::wait(get("/rest/v1/bad")).status, 500);
        QVERIFY_THROWS_EXCEPTION(supabase::TimeoutError, tl::test::wait(get("/rest/v1/slow")));

        const auto snapshot = counter.snapshot();
        // Different query strings fold both messages calls into one key with count 2.
        QCOMPARE(snapshot.at(0).endpoint, QString("GET /rest/v1/messages"));
        QCOMPARE(snapshot.at(0).count, 2);
        // The timed-out request is counted too: two messages calls, the 500 and the slow call make
        // 4.
        QCOMPARE(counter.total(), 4);
        QCOMPARE(counter.totalTimeouts(), 1);
        for (const auto& stat : snapshot) {
            if (stat.endpoint == QLatin1String("GET /rest/v1/slow")) {
                QCOMPARE(stat.count, 1);
                QCOMPARE(stat.timeouts, 1);
            } else {
                QCOMPARE(stat.timeouts, 0);
            }
        }
    }

    void slowBodyIsNotATimeout()
    {
        // The head comes at once; only the head is under the time-out.
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
        connect(&raw, &QTcpServer::newConnection, this, [&raw] {
            QTcpSocket* socket = raw.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                // The head and two of the four declared body bytes go out at once; the last two
                // follow 400 ms later, twice the client's 200.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab");
                QTimer::singleShot(400, socket, [socket] { socket->write("cd"); });
            });
        });
        RequestCounter counter;
        CountingHttpClient http(std::make_shared<supabase::PlainHttpClient>(), 200, &counter);
        supabase::HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(raw.serverPort()));
        QCOMPARE(tl::test::wait(http.send(request)).body, QByteArray("abcd"));
        // The complete body arrives and the late bytes record no timeout.
        QCOMPARE(counter.totalTimeouts(), 0);
    }
};

QTEST_GUILESS_MAIN(RequestCounterTest)
#include "test_request_counter.moc"
