// The web API and the object store against a scripted server: requests, signatures, progress,
// failures and their messages, settings.
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <mutex>

#include "platform/supabase/session.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/services/api_service.h"
#include "src/core/services/deployment_settings.h"
#include "src/core/services/http_transfer.h"
#include "src/core/services/s3_service.h"
#include "src/core/utils/object_store_signing.h"
#include "support/coro_wait.h"
#include "support/scripted_server.h"

using namespace tl;
using test::ScriptedRequest;
using test::ScriptedResponse;

namespace {

using Env = QHash<QString, QString>;
const QByteArray kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

ObjectStoreSettings storeAt(const QUrl& url)
{
    ObjectStoreSettings s;
    s.endpoint = url;
    s.publicBase = QStringLiteral("https://teamlume-files.example.com");
    s.region = QStringLiteral("ap-southeast-1");
    s.accessKeyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    s.signingSecret = "AWS4" + kSecret;
    return s;
}

// The signature the request should carry, computed again from what arrived.
QByteArray expectedAuthorization(const ScriptedRequest& r, const QUrl& endpoint)
{
    s3::SigningInput in;
    in.host = endpoint.host() + QStringLiteral(":") + QString::number(endpoint.port());
    in.region = QStringLiteral("ap-southeast-1");
    in.accessKeyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    in.signingSecret = "AWS4" + kSecret;
    in.requestPath = QString::fromUtf8(r.path);
    in.mimeType = QString::fromUtf8(r.header("content-type"));
    in.payloadHash = QCryptographicHash::hash(r.body, QCryptographicHash::Sha256).toHex();
    in.now = QDateTime::fromString(QString::fromLatin1(r.header("x-amz-date")), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    in.now.setTimeSpec(Qt::UTC);
    return s3::buildSigV4Headers(in).last().second;
}

QString sessionText(qint64 expiresAt)
{
    const QJsonObject json {{"access_token", "old-token"}, {"token_type", "bearer"}, {"expires_in", 3600},
        {"expires_at", expiresAt}, {"refresh_token", "r1"}, {"user", QJsonObject {{"id", "u-1"}}}};
    return supabase::Session::fromJson(json, 0)->serialize();
}

} // namespace

class TestWebServices : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScriptedServer> server_;

private slots:
    void init()
    {
        server_ = std::make_unique<test::ScriptedServer>();
        QVERIFY(server_->listen());
    }

    void uploadSignsAndNamesTheObject()
    {
        server_->on(
            "PUT", "/teamlume-files/*", [](const ScriptedRequest&) { return ScriptedResponse::text(200, "<ok/>"); });
        S3Service s3(storeAt(server_->url()));
        const QByteArray body(3 * 1024 * 1024, 'b');
        QList<double> progress;
        const FileMetadata meta = test::wait(s3.upload(body, QStringLiteral("Báo cáo Quý 1.xlsx"),
            QStringLiteral("chat/g1"), QStringLiteral("application/vnd.ms-excel"), [&](double v) { progress << v; }));

        QCOMPARE(server_->requests().size(), 1);
        const ScriptedRequest r = server_->requests().first();
        static const QRegularExpression path(
            QStringLiteral("^/teamlume-files/chat/g1/(\\d{13})_Bao_cao_Quy_1\\.xlsx$"));
        const auto m = path.match(QString::fromUtf8(r.path));
        QVERIFY2(m.hasMatch(), r.path.constData());
        QVERIFY(qAbs(m.captured(1).toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 60'000);
        QCOMPARE(r.body, body);
        QCOMPARE(r.header("content-length"), QByteArray::number(body.size()));
        QCOMPARE(r.header("x-amz-content-sha256"), QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
        QCOMPARE(r.header("authorization"), expectedAuthorization(r, server_->url()));

        QCOMPARE(meta.fileName, QStringLiteral("Báo cáo Quý 1.xlsx"));
        QCOMPARE(meta.fileSize, body.size());
        QCOMPARE(meta.mimeType, QStringLiteral("application/vnd.ms-excel"));
        QCOMPARE(meta.url, QStringLiteral("https://teamlume-files.example.com") + QString::fromUtf8(r.path).mid(15));
        QVERIFY(!meta.isFolder && !meta.width && !meta.durationMs);

        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i] >= progress[i - 1]);
    }

    void uploadStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("refused signature") << 403 << false;
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("any body with 200") << 200 << true;
        QTest::newRow("no content") << 204 << true;
    }

    void uploadStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, succeeds);
        server_->on("PUT", "/teamlume-files/*",
            [status](const ScriptedRequest&) { return ScriptedResponse::text(status, "<Error>nope</Error>"); });
        S3Service s3(storeAt(server_->url()));
        try {
            test::wait(s3.upload("x", QStringLiteral("a.txt"), QStringLiteral("p"), QStringLiteral("text/plain")));
            QVERIFY(succeeds);
        } catch (const HttpTransferError& e) {
            QVERIFY(!succeeds);
            QCOMPARE(e.kind(), HttpTransferError::Kind::Status);
            QCOMPARE(e.status(), status);
        }
    }

    void twoUploadsOfOneNameKeepTwoKeys()
    {
        server_->on("PUT", "/teamlume-files/*", [](const ScriptedRequest&) { return ScriptedResponse::text(200, ""); });
        S3Service s3(storeAt(server_->url()));
        auto first = s3.upload("1", QStringLiteral("same.txt"), QStringLiteral("p"), QStringLiteral("text/plain"));
        auto second = s3.upload("2", QStringLiteral("same.txt"), QStringLiteral("p"), QStringLiteral("text/plain"));
        const QString a = test::wait(std::move(first)).url;
        const QString b = test::wait(std::move(second)).url;
        QVERIFY(a != b);
        qint64 last = 0;
        for (int i = 0; i < 5000; ++i) {
            const qint64 next = S3Service::nextUploadStamp();
            QVERIFY(next > last);
            last = next;
        }
    }

    void silentServerTimesOut()
    {
        server_->on("PUT", "/teamlume-files/*", [](const ScriptedRequest&) {
            ScriptedResponse r;
            r.hang = true;
            return r;
        });
        S3Service s3(storeAt(server_->url()), TransferTimeouts {.connectMs = 2000, .sendMs = 2000, .receiveMs = 300});
        try {
            test::wait(s3.upload("x", QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("text/plain")));
            QFAIL("no time-out");
        } catch (const HttpTransferError& e) {
            QCOMPARE(e.kind(), HttpTransferError::Kind::Timeout);
        }
    }

    void unconfiguredStoreRefuses()
    {
        S3Service s3(ObjectStoreSettings {});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            test::wait(s3.upload("x", QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("text/plain"))));
    }

    void webApiMessages_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: success
        const QByteArray del = "/api/account/delete", create = "/api/admin/create-user";
        QTest::newRow("delete ok") << del << 200 << QByteArray(R"({"ok":true})") << QString();
        QTest::newRow("delete not ok without error")
            << del << 200 << QByteArray(R"({"ok":false})") << QStringLiteral("Xoá tài khoản thất bại");
        QTest::newRow("delete not ok with error")
            << del << 200 << QByteArray(R"({"ok":false,"error":"Bị khoá"})") << QStringLiteral("Bị khoá");
        QTest::newRow("delete 500 with error")
            << del << 500 << QByteArray(R"({"error":"Lỗi máy chủ"})") << QStringLiteral("Lỗi máy chủ");
        QTest::newRow("delete 500 without body")
            << del << 500 << QByteArray() << QStringLiteral("Không thể kết nối máy chủ");
        QTest::newRow("create ok") << create << 200 << QByteArray(R"({"ok":true,"user_id":"u-9"})") << QString();
        QTest::newRow("create not ok") << create << 200 << QByteArray(R"({"ok":"yes"})")
                                       << QStringLiteral("Tạo người dùng thất bại");
        QTest::newRow("create 409 with error") << create << 409 << QByteArray(R"({"error":"Email đã được sử dụng"})")
                                               << QStringLiteral("Email đã được sử dụng");
        QTest::newRow("create 502 with a foreign body") << create << 502 << QByteArray("<html>bad gateway</html>")
                                                        << QStringLiteral("Không thể kết nối máy chủ (502)");
    }

    void webApiMessages()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        server_->on("*", path, [&](const ScriptedRequest&) { return ScriptedResponse::text(status, body); });
        ApiService api(server_->url(), nullptr, nullptr);
        try {
            if (path.endsWith("delete")) {
                test::wait(api.deleteAccount());
            } else {
                QCOMPARE(test::wait(api.createUser(QStringLiteral("An"), QStringLiteral("an@x.vn"),
                             QStringLiteral("secret1"), ProfileRole::Member)),
                    QStringLiteral("u-9"));
                const QJsonObject sent = server_->requests().first().json().toObject();
                QCOMPARE(sent.value("display_name").toString(), QStringLiteral("An"));
                QCOMPARE(sent.value("role").toString(), QStringLiteral("member"));
            }
            QVERIFY2(message.isEmpty(), "succeeded");
        } catch (const ApiError& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(server_->requests().first().method, QByteArray("POST"));
    }

    void createUserWithoutAnyAnswer()
    {
        ApiService api(QUrl(QStringLiteral("http://127.0.0.1:1")), nullptr, nullptr);
        try {
            test::wait(api.createUser(
                QStringLiteral("An"), QStringLiteral("a@b.c"), QStringLiteral("x"), ProfileRole::Member));
            QFAIL("no failure");
        } catch (const ApiError& e) {
            QVERIFY(e.message().startsWith(QStringLiteral("Không thể kết nối máy chủ")));
        }
    }

    void userEmail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::newRow("found") << 200 << QByteArray(R"({"email":"an@x.vn"})")
                               << std::optional<QString>(QStringLiteral("an@x.vn"));
        QTest::newRow("absent") << 200 << QByteArray(R"({})") << std::optional<QString>();
        QTest::newRow("not a text") << 200 << QByteArray(R"({"email":5})") << std::optional<QString>();
        QTest::newRow("error status") << 403 << QByteArray(R"({"email":"x@y.z"})") << std::optional<QString>();
        QTest::newRow("not an object") << 200 << QByteArray(R"(["an@x.vn"])") << std::optional<QString>();
    }

    void userEmail()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, email);
        server_->on("GET", "/api/admin/get-user-email",
            [&](const ScriptedRequest&) { return ScriptedResponse::text(status, body); });
        ApiService api(server_->url(), nullptr, nullptr);
        QCOMPARE(test::wait(api.getUserEmail(QStringLiteral("u 1&x"))), email);
        QCOMPARE(server_->requests().first().queryValue(QStringLiteral("userId")), QStringLiteral("u 1&x"));
    }

    void expiredSessionWhoseRefreshFailsStillSendsItsToken()
    {
        server_->on("POST", "/auth/v1/token*", [](const ScriptedRequest&) {
            return ScriptedResponse::json(503, QJsonObject {{"error", "unavailable"}});
        });
        server_->on("POST", "/api/account/delete", [](const ScriptedRequest&) {
            return ScriptedResponse::json(200, QJsonObject {{"ok", true}});
        });
        supabase::ClientOptions options;
        options.url = server_->url();
        options.anonKey = QStringLiteral("anon");
        options.sessionStore
            = std::make_shared<supabase::MemorySessionStore>(sessionText(QDateTime::currentSecsSinceEpoch() - 100));
        supabase::SupabaseClient client(options);
        test::wait(client.initialize());
        ApiService api(server_->url(), &client, nullptr);
        test::wait(api.deleteAccount());
        const auto calls = server_->requestsTo("/api/");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().header("authorization"), QByteArray("Bearer old-token"));
        QVERIFY(!server_->requestsTo("/auth/v1/token").isEmpty());
    }

    void settingsFileReadableByOthersIsNoticed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("backend.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"s3_secret_access_key":"k"})");
        f.close();
        for (const bool open : {true, false}) {
            QVERIFY(f.setPermissions(
                open ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther : QFile::ReadOwner | QFile::WriteOwner));
            bool ownerOnly = open;
            const QJsonObject read = readDeploymentSettingsFile(path, &ownerOnly);
            QCOMPARE(read.value("s3_secret_access_key").toString(), QStringLiteral("k"));
            QCOMPARE(ownerOnly, !open);
        }
    }

    void settings_data()
    {
        QTest::addColumn<Env>("env");
        QTest::addColumn<QJsonObject>("file");
        QTest::addColumn<bool>("ownerOnly");
        QTest::addColumn<QString>("webApi");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("secret");
        const QJsonObject file {{"url", "https://b.example.com"}, {"s3_endpoint", "https://s3.example.com/"},
            {"s3_secret_access_key", "filesecret"}};
        QTest::newRow("file read by its owner only") << Env {} << file << true << "https://b.example.com"
                                                     << "https://s3.example.com" << QByteArray("AWS4filesecret");
        QTest::newRow("file readable by others: secret refused") << Env {} << file << false << "https://b.example.com"
                                                                 << "https://s3.example.com" << QByteArray();
        QTest::newRow("environment first")
            << Env {{"TEAMLUME_WEB_API_URL", "https://api.example.com"}, {"TEAMLUME_S3_SECRET_ACCESS_KEY", "envsecret"}}
            << file << false << "https://api.example.com"
            << "https://s3.example.com" << QByteArray("AWS4envsecret");
        QTest::newRow("plain http only on this computer") << Env {{"TEAMLUME_WEB_API_URL", "http://127.0.0.1:5000"},
            {"TEAMLUME_S3_ENDPOINT", "http://files.example.com"}}
                                                          << QJsonObject {} << true << "http://127.0.0.1:5000"
                                                          << "" << QByteArray();
    }

    void settings()
    {
        QFETCH(Env, env);
        QFETCH(QJsonObject, file);
        QFETCH(bool, ownerOnly);
        QFETCH(QString, webApi);
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, secret);
        const WebServiceSettings s = WebServiceSettings::fromSources(
            [&](const char* name) { return env.value(QString::fromLatin1(name)); }, file, ownerOnly);
        QCOMPARE(s.webApiBase.toString(), webApi);
        QCOMPARE(s.objectStore.endpoint.toString(), endpoint);
        QCOMPARE(s.objectStore.signingSecret, secret);
    }

    // A large answer read on a thread of its own: the sink sees every byte in order on that
    // thread, also when it reads into buffers it has handed back; progress reaches the main
    // thread only.
    void transferOnItsOwnThreadDeliversTheBody()
    {
        QByteArray body(3 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char((i * 131 + i / 977) & 0xff);
        server_->on("GET", "/big", [body](const ScriptedRequest&) {
            ScriptedResponse r = ScriptedResponse::text(200, body);
            r.pieceBytes = 256 << 10;
            r.pieceGapMs = 2;
            return r;
        });
        std::mutex mutex;
        QByteArray received;
        QList<QByteArray> spare;
        bool sinkOnMain = false;
        bool progressOffMain = false;
        qint64 lastDone = 0;
        HttpTransfer transfer;
        transfer.request = QNetworkRequest(server_->url().resolved(QUrl(QStringLiteral("/big"))));
        transfer.sink = [&](const QByteArray& piece) {
            std::lock_guard lock(mutex);
            sinkOnMain = sinkOnMain || QThread::currentThread() == qApp->thread();
            received += piece;
            QByteArray reused = piece;
            reused.detach();
            reused.fill('\xee'); // a buffer handed back may hold anything
            spare << reused;
            return true;
        };
        transfer.pieceBuffer = [&] {
            std::lock_guard lock(mutex);
            return spare.isEmpty() ? QByteArray() : spare.takeLast();
        };
        transfer.onDownload = [&](qint64 done, qint64) {
            progressOffMain = progressOffMain || QThread::currentThread() != qApp->thread();
            lastDone = done;
        };
        const HttpTransferResult result = test::wait(runHttpTransferOnThread(std::move(transfer)));
        QCOMPARE(result.status, 200);
        QVERIFY(!sinkOnMain);
        QVERIFY(!progressOffMain);
        QCOMPARE(received.size(), body.size());
        QVERIFY(received == body);
        QTRY_COMPARE(lastDone, body.size());
    }

    void transferOnItsOwnThreadFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("receiveMs");
        QTest::addColumn<bool>("cancelFromMain");
        QTest::addColumn<int>("kind");
        QTest::newRow("cancelled from the main thread")
            << QStringLiteral("/hang") << 0 << true << int(HttpTransferError::Kind::Cancelled);
        QTest::newRow("silent server past the limit")
            << QStringLiteral("/hang") << 300 << false << int(HttpTransferError::Kind::Timeout);
        QTest::newRow("nobody listening") << QString() << 0 << false << int(HttpTransferError::Kind::Network);
    }

    void transferOnItsOwnThreadFails()
    {
        QFETCH(QString, path);
        QFETCH(int, receiveMs);
        QFETCH(bool, cancelFromMain);
        QFETCH(int, kind);
        server_->on("GET", "/hang", [](const ScriptedRequest&) {
            ScriptedResponse r;
            r.hang = true;
            return r;
        });
        QUrl url = server_->url().resolved(QUrl(path));
        if (path.isEmpty()) {
            const quint16 port = server_->url().port();
            server_.reset(); // the port is free again
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/gone").arg(port));
        }
        HttpTransfer transfer;
        transfer.request = QNetworkRequest(url);
        transfer.timeouts.receiveMs = receiveMs;
        transfer.cancel = std::make_shared<TransferCancel>();
        transfer.sink = [](const QByteArray&) { return true; };
        if (cancelFromMain)
            QTimer::singleShot(200, [cancel = transfer.cancel] { cancel->cancel(); });
        try {
            test::wait(runHttpTransferOnThread(std::move(transfer)), 10000);
            QFAIL("the transfer did not fail");
        } catch (const HttpTransferError& error) {
            QCOMPARE(int(error.kind()), kind);
        }
    }
};

QTEST_GUILESS_MAIN(TestWebServices)
#include "test_web_services.moc"
