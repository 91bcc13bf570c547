// Killing the gateway loses nothing committed: after a restart on the same address the data is
// there and realtime clients can connect again.
#include "backend_client.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace tl::backend::test;

class BackendRestart : public QObject {
    Q_OBJECT
private slots:
    void killAndRestartKeepsCommittedRows()
    {
        Env env = Env::load();
        QVERIFY2(env.ok, "the tlb_backend fixture did not start a backend");
        Http http(env);
        auto admin = signIn(http, QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        QVERIFY(admin);
        const Reply groups = http.send("GET", QStringLiteral("/rest/v1/groups?select=id&type=eq.normal&limit=1"), {}, {},
                                       admin->accessToken);
        const QString group = groups.json().toArray().at(0).toObject().value("id").toString();
        QVERIFY(!group.isEmpty());
        const QString text = uniqueName(QStringLiteral("trước khi tắt "));
        const Reply sent = http.send("POST", QStringLiteral("/rest/v1/messages"),
                                     QJsonDocument(QJsonObject{{"group_id", group}, {"sender_id", admin->userId}, {"content", text}})
                                         .toJson(QJsonDocument::Compact),
                                     {}, admin->accessToken);
        QCOMPARE(sent.status, 201);

        QFile pidFile(env.dataDir + QStringLiteral("/run/gateway.pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 5000);

        QProcess start;
        start.start(qEnvironmentVariable("TEAMLUME_SOURCE_DIR") + QStringLiteral("/backend/start"),
                    {QStringLiteral("--data"), env.dataDir});
        QVERIFY(start.waitForFinished(60000));
        QCOMPARE(start.exitCode(), 0);
        const QByteArray out = start.readAllStandardOutput();
        QVERIFY2(out.contains("url=" + env.url.toLatin1()), out.constData());

        // The old session still stands and the row is there.
        const Reply back = http.send("GET", QStringLiteral("/rest/v1/messages?select=content&content=eq.") + QString::fromUtf8(QUrl::toPercentEncoding(text)),
                                     {}, {}, admin->accessToken);
        QCOMPARE(back.status, 200);
        QCOMPARE(back.json().toArray().size(), 1);
        RealtimeClient rt(env);
        QVERIFY(rt.open());
        const QJsonArray subs{QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "messages"},
                                          {"filter", QStringLiteral("group_id=eq.") + group}}};
        QCOMPARE(rt.join(QStringLiteral("messages:after"), changesConfig(subs), admin->accessToken).value("status").toString(),
                 QStringLiteral("ok"));
        const QString after = uniqueName(QStringLiteral("sau khi bật "));
        QCOMPARE(http.send("POST", QStringLiteral("/rest/v1/messages"),
                           QJsonDocument(QJsonObject{{"group_id", group}, {"sender_id", admin->userId}, {"content", after}})
                               .toJson(QJsonDocument::Compact),
                           {}, admin->accessToken).status, 201);
        QVERIFY(rt.waitFor([&](const QJsonObject& m) {
            return m.value("payload").toObject().value("data").toObject().value("new").toObject().value("content").toString() == after;
        }, 5000));
    }
};

QTEST_GUILESS_MAIN(BackendRestart)
#include "test_backend_restart.moc"
