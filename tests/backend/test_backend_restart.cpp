// Killing the gateway loses nothing committed: after a restart on the same address the data is
// there and realtime clients can connect again.
#include "backend_client.h"
#include "platform/supabase/supabase_client.h"
#include "support/coro_wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace tl::backend::test;

// Runs three independent restart scenarios as QtTest private slots, in declaration order; each
// slot calls Env::load() itself and fails at once when env.ok is false.
class BackendRestart : public QObject {
    Q_OBJECT
private slots:
    void killAndRestartKeepsCommittedRows()
    {
        Env env = Env::load();
        QVERIFY2(env.ok, "the tlb_backend fixture did not start a backend");
        Http http(env);
        // signIn yields an optional session; its accessToken authorizes every REST call and
        // realtime join below, both before and after the gateway dies.
        auto admin = signIn(http, QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        QVERIFY(admin);
        const Reply groups = http.send("GET", QStringLiteral("/rest/v1/groups?select=id&type=eq.normal&limit=1"), {}, {},
                                       admin->accessToken);
        // If no normal group exists, at(0) on the empty array yields an undefined value, so group
        // ends up empty and the next check fails instead of crashing.
        const QString group = groups.json().toArray().at(0).toObject().value("id").toString();
        QVERIFY(!group.isEmpty());
        // The later lookup by this exact content expects one row, so the text must not collide
        // with rows left by earlier runs.
        const QString text = uniqueName(QStringLiteral("trước khi tắt "));
        const Reply sent = http.send("POST", QStringLiteral("/rest/v1/messages"),
                                     QJsonDocument(QJsonObject{{"group_id", group}, {"sender_id", admin->userId}, {"content", text}})
                                         .toJson(QJsonDocument::Compact),
                                     {}, admin->accessToken);
        // 201 means the insert is committed before the gateway is killed, which is the row the
        // post-restart read must find.
        QCOMPARE(sent.status, 201);

        // The application's client, subscribed before the gateway goes away.
        tl::supabase::ClientOptions options;
        options.url = QUrl(env.url);
        options.anonKey = QString::fromLatin1(env.anonKey);
        // Both callbacks ignore the attempt number and return a flat 200 ms, so reconnects keep
        // retrying quickly while the gateway is down and the channel can recover well within the
        // 15 s wait further on.
        options.realtime.reconnectAfterMs = [](int) { return 200; };
        options.realtime.rejoinAfterMs = [](int) { return 200; };
        tl::supabase::SupabaseClient client(options);
        tl::test::wait(client.initialize());
        tl::test::wait(client.auth().signInWithPassword(QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026")));
        // Incremented on every Subscribed status: the first join brings it to 1, and any rejoin
        // after the restart raises it to 2 or more.
        int subscribed = 0;
        QStringList heard;
        auto channel = client.channel(QStringLiteral("messages:restart"));
        channel->onPostgresChanges({QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("messages"),
                                    QStringLiteral("group_id=eq.") + group},
                                   [&](const tl::supabase::PostgresChangePayload& p) {
                                       // Collects the content of each insert event this channel
                                       // receives, letting the test later prove the library's own
                                       // channel hears post-restart rows.
                                       heard << p.newRecord.value("content").toString();
                                   });
        channel->subscribe([&](tl::supabase::SubscribeStatus st, const QString&) {
            if (st == tl::supabase::SubscribeStatus::Subscribed)
                ++subscribed;
        });
        QTRY_COMPARE_WITH_TIMEOUT(subscribed, 1, 5000);

        // The gateway writes its process id under the fixture's data directory; reading it lets
        // the test kill exactly that process.
        QFile pidFile(env.dataDir + QStringLiteral("/run/gateway.pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        // SIGKILL cannot be caught, so the gateway gets no chance to flush or shut down cleanly;
        // anything that survives was durable at commit.
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        // Signal 0 only checks whether the process exists; kill starts returning nonzero once the
        // pid is gone.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 5000);

        QProcess start;
        // The start script gets the same data directory, so it reuses the existing database and
        // configuration rather than creating fresh ones.
        start.start(qEnvironmentVariable("TEAMLUME_SOURCE_DIR") + QStringLiteral("/backend/start"),
                    {QStringLiteral("--data"), env.dataDir});
        QVERIFY(start.waitForFinished(60000));
        QCOMPARE(start.exitCode(), 0);
        const QByteArray out = start.readAllStandardOutput();
        // The restarted gateway must report the same URL, since the library client and the saved
        // token still target the old address; on failure the script's output is printed.
        QVERIFY2(out.contains("url=" + env.url.toLatin1()), out.constData());

        // The old session still stands and the row is there.
        const Reply back = http.send("GET", QStringLiteral("/rest/v1/messages?select=content&content=eq.") + QString::fromUtf8(QUrl::toPercentEncoding(text)),
                                     {}, {}, admin->accessToken);
        QCOMPARE(back.status, 200);
        QCOMPARE(back.json().toArray().size(), 1);
        // A raw realtime connection proves the restarted server accepts brand-new joins,
        // independently of the library client's reconnect logic.
        RealtimeClient rt(env);
        QVERIFY(rt.open());
        const QJsonArray subs{QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "messages"},
                                          {"filter", QStringLiteral("group_id=eq.") + group}}};
        QCOMPARE(rt.join(QStringLiteral("messages:after"), changesConfig(subs), admin->accessToken).value("status").toString(),
                 QStringLiteral("ok"));
        // The client's channel comes back by itself.
        QTRY_VERIFY_WITH_TIMEOUT(subscribed >= 2, 15000);
        const QString after = uniqueName(QStringLiteral("sau khi bật "));
        QCOMPARE(http.send("POST", QStringLiteral("/rest/v1/messages"),
                           QJsonDocument(QJsonObject{{"group_id", group}, {"sender_id", admin->userId}, {"content", after}})
                               .toJson(QJsonDocument::Compact),
                           {}, admin->accessToken).status, 201);
        // Matches an incoming frame whose payload.data.new.content equals the post-restart text,
        // i.e. the change event for the second insert.
        QVERIFY(rt.waitFor([&](const QJsonObject& m) {
            return m.value("payload").toObject().value("data").toObject().value("new").toObject().value("content").toString() == after;
        }, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(after), 5000);
        // The session made before the restart still reads.
        const QJsonValue rows = tl::test::wait(client.from(QStringLiteral("messages")).select(QStringLiteral("content"))
                                                   .eq(QStringLiteral("content"), text).execute());
        QCOMPARE(rows.toArray().size(), 1);
    }

    // Restarts only PostgreSQL, leaving the gateway running, and checks that REST, sign-in and
    // change delivery all resume.
    void databaseRestartKeepsServing()
    {
        Env env = Env::load();
        QVERIFY(env.ok);
        QProcess pg;
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Sorting by integer value picks the newest installed server: for directories "9" and
        // "16", a name sort would end on "9", the numeric sort ends on "16".
        std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QVERIFY(!versions.isEmpty());
        const QString pgCtl = QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(versions.last());
        // Fast mode rolls back open sessions instead of waiting for clients to leave, and -w makes
        // pg_ctl return only after the restart completes, so the exit code reflects success.
        QStringList args{QStringLiteral("-D"), env.dataDir + QStringLiteral("/pgdata"), QStringLiteral("-m"),
                         QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("restart")};
        // pg_ctl refuses to run as root, so under root it is started as the postgres user through
        // runuser.
        if (::geteuid() == 0)
            pg.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pgCtl} + args);
        else
            pg.start(pgCtl, args);
        QVERIFY(pg.waitForFinished(60000));
        QCOMPARE(pg.exitCode(), 0);

        Http http(env);
        // The gateway's connection notices the restart on its next statement and reconnects.
        const std::optional<Session> admin = signIn(http, QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        QVERIFY(admin);
        const QString group = http.send("GET", QStringLiteral("/rest/v1/groups?select=id&type=eq.normal&limit=1"), {}, {},
                                        admin->accessToken).json().toArray().at(0).toObject().value("id").toString();
        QVERIFY(!group.isEmpty());
        RealtimeClient rt(env);
        QVERIFY(rt.open());
        const QJsonArray subs{QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "messages"},
                                          {"filter", QStringLiteral("group_id=eq.") + group}}};
        QCOMPARE(rt.join(QStringLiteral("messages:db"), changesConfig(subs), admin->accessToken).value("status").toString(),
                 QStringLiteral("ok"));
        const QString text = uniqueName(QStringLiteral("sau khi khởi động lại cơ sở dữ liệu "));
        // The change listener reconnects within a second or two; until then changes wait in the log.
        QCOMPARE(http.send("POST", QStringLiteral("/rest/v1/messages"),
                           QJsonDocument(QJsonObject{{"group_id", group}, {"sender_id", admin->userId}, {"content", text}})
                               .toJson(QJsonDocument::Compact),
                           {}, admin->accessToken).status, 201);
        // The longer 8 s timeout allows for the change listener's reconnect delay before the
        // buffered insert is forwarded.
        QVERIFY(rt.waitFor([&](const QJsonObject& m) {
            return m.value("payload").toObject().value("data").toObject().value("new").toObject().value("content").toString() == text;
        }, 8000));
    }

    // Checks that a change committed later but ordered earlier is still delivered, not skipped by
    // a listener tracking only the latest position.
    void changesCommittedOutOfOrderAreDelivered()
    {
        Env env = Env::load();
        QVERIFY(env.ok);
        Http http(env);
        const auto admin = signIn(http, QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        QVERIFY(admin);
        const QString group = http.send("GET", QStringLiteral("/rest/v1/groups?select=id&type=eq.normal&limit=1"), {}, {},
                                        admin->accessToken).json().toArray().at(0).toObject().value("id").toString();
        RealtimeClient rt(env);
        QVERIFY(rt.open());
        const QJsonArray subs{QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "messages"},
                                          {"filter", QStringLiteral("group_id=eq.") + group}}};
        QCOMPARE(rt.join(QStringLiteral("messages:order"), changesConfig(subs), admin->accessToken).value("status").toString(),
                 QStringLiteral("ok"));
        // A writer outside the gateway takes the smaller change id but commits last.
        auto psql = [&](const QString& sql) {
            auto* p = new QProcess(this);
            // Passing the run directory to -h connects over the Unix socket there; -X skips any
            // psqlrc and -q suppresses notices.
            QStringList args{QStringLiteral("-h"), env.dataDir + QStringLiteral("/run"), QStringLiteral("-U"),
                             QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("teamlume"), QStringLiteral("-X"),
                             QStringLiteral("-q"), QStringLiteral("-c"), sql};
            if (::geteuid() == 0)
                p->start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                                                QStringLiteral("psql")} + args);
            else
                p->start(QStringLiteral("psql"), args);
            return p;
        };
        // arg(group, userId) fills %1 and %2 and leaves %3 in place, so each later arg call only
        // supplies the message content.
        const QString insert = QStringLiteral("INSERT INTO public.messages (group_id, sender_id, content) VALUES ('%1', '%2', '%3');")
                                   .arg(group, admin->userId);
        // This transaction inserts, then holds its commit for one second, while the second insert
        // below starts about 400 ms in and commits before it.
        QProcess* slow = psql(QStringLiteral("BEGIN; ") + insert.arg(QStringLiteral("chậm")) + QStringLiteral(" SELECT pg_sleep(1); COMMIT;"));
        QTest::qWait(400);
        QProcess* fast = psql(insert.arg(QStringLiteral("nhanh")));
        QVERIFY(fast->waitForFinished(10000) && slow->waitForFinished(10000));
        QCOMPARE(slow->exitCode(), 0);
        auto contentIs = [](const QString& text) {
            return [text](const QJsonObject& m) {
                return m.value("payload").toObject().value("data").toObject().value("new").toObject().value("content").toString() == text;
            };
        };
        // Both inserts must arrive within 5 s each: the fast one committed first, and the slow one
        // must not be lost despite committing after it.
        QVERIFY(rt.waitFor(contentIs(QStringLiteral("nhanh")), 5000));
        QVERIFY(rt.waitFor(contentIs(QStringLiteral("chậm")), 5000));
    }
};

// Builds a main with a QCoreApplication only; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(BackendRestart)
#include "test_backend_restart.moc"
