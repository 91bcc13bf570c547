// The application's backend client against the local backend: sign-in by user name and by
// e-mail, realtime delivery to members only, row access, forged senders and token refresh.
#include "backend_client.h"
#include "platform/supabase/supabase_client.h"
#include "support/coro_wait.h"

#include <QDateTime>
#include <QTest>

using namespace tl::backend::test;
namespace sb = tl::supabase;

namespace {
const QString messageSelect = QStringLiteral(
    "*, profiles!messages_sender_id_fkey(display_name, avatar_url, role), "
    "message_reactions(emoji, user_id, profiles(display_name, avatar_url))");
// Shared by all three created users; only the wrong-password row of the sign-in test uses anything
// else.
const QString password = QStringLiteral("MatKhau-Thu@1");

// One test user: a client holding that user's session, the id returned by createUser, the
// credentials used to sign in, and a clock shift read by the client's auth clock.
struct Person {
    std::unique_ptr<sb::SupabaseClient> client;
    QString id;
    QString email;
    QString username;
    // Seconds added to the wall clock by the client's nowSecs hook; refreshAfterExpiry sets it to
    // two hours so the held access token looks expired, then puts it back to 0.
    qint64 clockOffset = 0;
};
}  // namespace

// Users a, b and c share one backend; a creates a group whose other member is b alone, so c is the
// outsider in every membership check. The slots run in declaration order after initTestCase and
// reuse the same three clients and sessions, so nonMemberReadReturnsNothing can rely on the
// message inserted by insertReachesMembersChannelOnly.
class BackendWithClient : public QObject {
    Q_OBJECT

    Env env_;
    // Raw HTTP access to the backend, used to create users as admin and to send the refresh
    // request that must not go through a user's client.
    std::unique_ptr<Http> http_;
    // The demo admin's session; in this file it is used only to create the three users.
    Session admin_;
    Person a_, b_, c_;
    // The group id as returned by create_group; later slots filter messages and realtime events by
    // it.
    QString group_;

    // Builds a client for p, replacing any previous one, and blocks until initialize has finished
    // so the caller can sign in at once.
    void makeClient(Person& p)
    {
        sb::ClientOptions o;
        o.url = QUrl(env_.url);
        o.anonKey = QString::fromLatin1(env_.anonKey);
        // The clock lambda captures the Person's address rather than a copy of the offset, so a
        // later change to clockOffset reaches the client; the Person must therefore outlive its
        // client, which holds both for members and for the slot-local Person that owns its own
        // client.
        Person* self = &p;
        o.auth.nowSecs = [self] { return QDateTime::currentSecsSinceEpoch() + self->clockOffset; };
        p.client = std::make_unique<sb::SupabaseClient>(o);
        tl::test::wait(p.client->initialize());
    }

    void makePerson(Person& p, const QString& label)
    {
        // uniqueName keeps repeated runs against the same backend from colliding on user name or
        // e-mail; createUser returns the new id, and initTestCase treats an empty id as failure.
        p.username = uniqueName(label);
        p.email = p.username + QStringLiteral("@test.local");
        p.id = createUser(*http_, admin_, p.email, password, QStringLiteral("Người thử ") + label, p.username);
        makeClient(p);
    }

    // The sign-in of the app: a user name is first resolved to its e-mail.
    QCoro::Task<sb::Session> signIn(sb::SupabaseClient& c, QString identifier, QString secret)
    {
        // Trimming comes first, so an identifier like "  NAME " works on both the user-name path
        // and the e-mail path.
        QString email = identifier.trimmed();
        // An identifier without '@' is treated as a user name and looked up through the
        // email_for_username function; anything containing '@' goes straight to password sign-in.
        if (!email.contains(QLatin1Char('@'))) {
            QJsonObject params;
            params.insert(QStringLiteral("p_username"), email);
            const QJsonValue found = co_await c.rpc(QStringLiteral("email_for_username"), params);
            email = found.toString().trimmed();
        }
        // A refused sign-in surfaces as an sb::AuthError thrown from the awaited task, which
        // signInByUserNameAndByEmail catches.
        co_return co_await c.auth().signInWithPassword(email, secret);
    }

    // Polls every 10 ms; qWait spins the event loop, so socket and realtime callbacks get to run
    // in between. The last call to done() also catches a condition that became true right at the
    // deadline.
    static bool waitUntil(const std::function<bool()>& done, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QTest::qWait(10);
        return done();
    }

private slots:
    // The order matters: the admin session is needed to create users, users must exist before
    // signing in, and create_group runs as a, who must already be signed in.
    void initTestCase()
    {
        env_ = Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<Http>(env_);
        auto admin = tl::backend::test::signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
        makePerson(a_, QStringLiteral("ca"));
        makePerson(b_, QStringLiteral("cb"));
        makePerson(c_, QStringLiteral("cc"));
        QVERIFY(!a_.id.isEmpty() && !b_.id.isEmpty() && !c_.id.isEmpty());
        // a and c sign in by user name and b by e-mail, so both branches of signIn run before any
        // test slot.
        tl::test::wait(signIn(*a_.client, a_.username, password));
        tl::test::wait(signIn(*b_.client, b_.email, password));
        tl::test::wait(signIn(*c_.client, c_.username, password));
        // Runs as a with b as the only listed member; p_description is sent as JSON null, and the
        // reply is the new group's id as a string.
        const QJsonValue g = tl::test::wait(a_.client->rpc(QStringLiteral("create_group"),
                                                            {{"p_name", "Nhóm thử thư viện"}, {"p_type", "normal"},
                                                             {"p_description", QJsonValue()},
                                                             {"p_member_ids", QJsonArray{b_.id}}}).execute());
        group_ = g.toString();
        QVERIFY(!group_.isEmpty());
    }

    void signInByUserNameAndByEmail_data()
    {
        // Rows refer to a's credentials by the placeholders NAME and EMAIL, which the test body
        // replaces. An empty error means sign-in must succeed; otherwise it is the exact AuthError
        // message expected.
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("error");
        QTest::newRow("user name") << "NAME" << password << QString();
        QTest::newRow("user name with blanks") << "  NAME " << password << QString();
        QTest::newRow("e-mail") << "EMAIL" << password << QString();
        QTest::newRow("wrong password") << "NAME" << "sai-mat-khau" << "Invalid login credentials";
    }

    void signInByUserNameAndByEmail()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, secret);
        QFETCH(QString, error);
        // replace leaves surrounding blanks in place, so the "  NAME " row really sends a padded
        // user name and exercises the trim in signIn.
        identifier.replace(QLatin1String("NAME"), a_.username).replace(QLatin1String("EMAIL"), a_.email);
        // A fresh client per row leaves a's own session in a_.client untouched; p lives until the
        // function returns, as its client's clock lambda requires.
        Person p;
        makeClient(p);
        // A success must come with an empty expected error, and an AuthError must match the
        // expected message; a thrown error on a row expecting success fails the comparison against
        // the empty string.
        try {
            const sb::Session s = tl::test::wait(signIn(*p.client, identifier, secret));
            QVERIFY(error.isEmpty());
            QCOMPARE(s.userId(), a_.id);
            // Reads a's profile through the new session to show the token actually grants row
            // access, not merely that sign-in returned.
            const QJsonValue me = tl::test::wait(p.client->from(QStringLiteral("profiles")).select().eq(QStringLiteral("id"), a_.id).single().execute());
            QCOMPARE(me.toObject().value("username").toString(), a_.username);
        } catch (const sb::AuthError& e) {
            QCOMPARE(e.message(), error);
        }
    }

    // b (a member) and c (not a member) subscribe to the same topic with a group filter, and c
    // also listens on an unfiltered channel; a's insert must reach b and nothing may reach c.
    void insertReachesMembersChannelOnly()
    {
        QList<sb::PostgresChangePayload> atB, atC;
        bool bReady = false, cReady = false, cPreviewReady = false;
        // The server-side filter restricts events to rows whose group_id equals this group.
        const sb::PostgresChangesFilter filtered{QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("messages"),
                                                 QStringLiteral("group_id=eq.") + group_};
        // The current millisecond in the topic gives each run its own channel name.
        const QString topic = QStringLiteral("messages:%1:%2:0").arg(group_).arg(QDateTime::currentMSecsSinceEpoch());
        auto chB = b_.client->channel(topic);
        chB->onPostgresChanges(filtered, [&](const sb::PostgresChangePayload& p) { atB << p; });
        chB->subscribe([&](sb::SubscribeStatus s, const QString&) { bReady = s == sb::SubscribeStatus::Subscribed; });
        auto chC = c_.client->channel(topic);
        chC->onPostgresChanges(filtered, [&](const sb::PostgresChangePayload& p) { atC << p; });
        chC->subscribe([&](sb::SubscribeStatus s, const QString&) { cReady = s == sb::SubscribeStatus::Subscribed; });
        // The preview subscription names no group at all and feeds the same list as c's filtered
        // channel, so the final check also covers c asking for every message insert.
        auto preview = c_.client->channel(QStringLiteral("groups-preview:0"));
        preview->onPostgresChanges({QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("messages"), {}},
                                   [&](const sb::PostgresChangePayload& p) { atC << p; });
        preview->subscribe([&](sb::SubscribeStatus s, const QString&) { cPreviewReady = s == sb::SubscribeStatus::Subscribed; });
        // All three subscriptions must be confirmed before the insert; otherwise an event lost to
        // late subscription would pass as correct filtering.
        QVERIFY(waitUntil([&] { return bReady && cReady && cPreviewReady; }, 5000));

        const QString text = uniqueName(QStringLiteral("qua thư viện "));
        // Insert plus select(messageSelect).single returns the stored row with its nested sender
        // profile and reactions in one request.
        const QJsonValue row = tl::test::wait(a_.client->from(QStringLiteral("messages"))
                                                  .insert(QJsonObject{{"group_id", group_}, {"sender_id", a_.id},
                                                                      {"content", text}, {"content_type", "text"}})
                                                  .select(messageSelect)
                                                  .single()
                                                  .execute());
        // The expected display name is the one makePerson built for a from the label "ca".
        QCOMPARE(row.toObject().value("profiles").toObject().value("display_name").toString(), QStringLiteral("Người thử ca"));
        QVERIFY(row.toObject().value("message_reactions").isArray());
        QVERIFY(waitUntil([&] { return !atB.isEmpty(); }, 5000));
        QCOMPARE(atB.first().newRecord.value("content").toString(), text);
        QCOMPARE(atB.first().eventType, QStringLiteral("INSERT"));
        // After b has its event, a further 300 ms gives any stray delivery to c time to arrive
        // before atC is checked.
        QTest::qWait(300);
        QVERIFY(atC.isEmpty());
        // The handlers capture locals by reference, so the channels are removed before those
        // locals go out of scope.
        b_.client->removeChannel(chB);
        c_.client->removeChannel(chC);
        c_.client->removeChannel(preview);
    }

    void nonMemberReadReturnsNothing()
    {
        // a is a member and sees at least the message inserted in the earlier slot.
        const QJsonValue mine = tl::test::wait(a_.client->from(QStringLiteral("messages")).select(messageSelect)
                                                   .eq(QStringLiteral("group_id"), group_).order(QStringLiteral("created_at"), {false}).limit(50).execute());
        QVERIFY(!mine.toArray().isEmpty());
        // For c the same query succeeds but yields an empty array rather than an error.
        const QJsonValue theirs = tl::test::wait(c_.client->from(QStringLiteral("messages")).select(messageSelect)
                                                     .eq(QStringLiteral("group_id"), group_).execute());
        QCOMPARE(theirs.toArray().size(), 0);
        // maybeSingle yields null for zero rows, so this shows c cannot see even the group row.
        const QJsonValue group = tl::test::wait(c_.client->from(QStringLiteral("groups")).select().eq(QStringLiteral("id"), group_).maybeSingle().execute());
        QVERIFY(group.isNull());
    }

    void forgedSenderIsRefused()
    {
        try {
            // a inserts a row claiming b as sender; the insert must throw a PostgrestError
            // carrying the backend's code 42501.
            tl::test::wait(a_.client->from(QStringLiteral("messages"))
                               .insert(QJsonObject{{"group_id", group_}, {"sender_id", b_.id}, {"content", "giả mạo"}})
                               .execute());
            QFAIL("a message with someone else's sender id was stored");
        } catch (const sb::PostgrestError& e) {
            QCOMPARE(e.code(), QStringLiteral("42501"));
        }
        // a, as a member, can read the group, and b never posts in this file, so any row here
        // would be the forged one.
        const QJsonValue forged = tl::test::wait(a_.client->from(QStringLiteral("messages")).select(QStringLiteral("id"))
                                                     .eq(QStringLiteral("group_id"), group_).eq(QStringLiteral("sender_id"), b_.id).execute());
        QCOMPARE(forged.toArray().size(), 0);
    }

    void refreshAfterExpiry()
    {
        const auto before = a_.client->auth().currentSession();
        QVERIFY(before);
        // Two hours later by the client's clock: the access token has expired, so the next
        // request refreshes first.
        a_.clockOffset = 2 * 3600;
        const QJsonValue rows = tl::test::wait(a_.client->from(QStringLiteral("profiles")).select(QStringLiteral("id"))
                                                   .eq(QStringLiteral("id"), a_.id).execute());
        QCOMPARE(rows.toArray().size(), 1);
        const auto after = a_.client->auth().currentSession();
        QVERIFY(after);
        // Refreshing rotates the refresh token, so a changed token shows a refresh took place
        // before the request.
        QVERIFY(after->refreshToken != before->refreshToken);
        // Reset before the following steps so a's client goes back to real time for the later
        // slots.
        a_.clockOffset = 0;
        // The rotated-out refresh token is spent.
        const Reply reuse = http_->send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                        QJsonDocument(QJsonObject{{"refresh_token", before->refreshToken}}).toJson(QJsonDocument::Compact));
        QCOMPARE(reuse.status, 400);
    }

    void storageObjectsAreRemovedByTheirOwnerOnly()
    {
        // The file name contains a space and a non-ASCII letter, so upload, download and remove
        // must agree on how the path is encoded; the timestamp keeps runs apart.
        const QString path = QStringLiteral("tasks/%1/ghi chú.txt").arg(QDateTime::currentMSecsSinceEpoch());
        const QByteArray data = "nội dung đính kèm";
        sb::FileOptions opts;
        opts.contentType = QStringLiteral("text/plain; charset=utf-8");
        const QString key = tl::test::wait(a_.client->storage().from(QStringLiteral("chat-files")).upload(path, data, opts));
        // upload returns the object's key with the bucket name prefixed.
        QCOMPARE(key, QStringLiteral("chat-files/") + path);
        // Reading is not limited to the uploader: b here and c below both download the object.
        QCOMPARE(tl::test::wait(b_.client->storage().from(QStringLiteral("chat-files")).download(path)), data);
        // Someone else's removal takes nothing away.
        QCOMPARE(tl::test::wait(b_.client->storage().from(QStringLiteral("chat-files")).remove({path})).size(), 0);
        QCOMPARE(tl::test::wait(c_.client->storage().from(QStringLiteral("chat-files")).download(path)), data);
        // The owner's removal reports exactly one removed object.
        QCOMPARE(tl::test::wait(a_.client->storage().from(QStringLiteral("chat-files")).remove({path})).size(), 1);
        // Once removed, any download must throw an sb::SupabaseError.
        try {
            tl::test::wait(b_.client->storage().from(QStringLiteral("chat-files")).download(path));
            QFAIL("a removed object was still served");
        } catch (const sb::SupabaseError&) {
        }
    }

    void readSyncReachesOtherDevicesOfTheSameUser()
    {
        // A second client signed in as b by e-mail plays b's other device.
        Person second;
        makeClient(second);
        tl::test::wait(signIn(*second.client, b_.email, password));
        const QString topic = QStringLiteral("read-sync:") + b_.id;
        QList<QJsonObject> heard;
        bool r1 = false, r2 = false;
        sb::ChannelOptions opts;
        // With ack set, sendBroadcast waits for the server's acknowledgement, which yields
        // SendResult::Ok.
        opts.broadcast.ack = true;
        auto one = b_.client->channel(topic, opts);
        one->onBroadcast(QStringLiteral("read_synced"), [&](const QJsonObject& m) { heard << m; });
        one->subscribe([&](sb::SubscribeStatus s, const QString&) { r1 = s == sb::SubscribeStatus::Subscribed; });
        auto two = second.client->channel(topic, opts);
        two->onBroadcast(QStringLiteral("read_synced"), [&](const QJsonObject& m) { heard << m; });
        two->subscribe([&](sb::SubscribeStatus s, const QString&) { r2 = s == sb::SubscribeStatus::Subscribed; });
        QVERIFY(waitUntil([&] { return r1 && r2; }, 5000));
        // Both handlers append to the same list, so a size of exactly 1 means the broadcast
        // reached the other device and was not echoed back to the sender.
        QCOMPARE(tl::test::wait(one->sendBroadcast(QStringLiteral("read_synced"), {{"group_id", group_}})), sb::SendResult::Ok);
        QVERIFY(waitUntil([&] { return !heard.isEmpty(); }, 3000));
        // A short extra wait lets a late duplicate arrive before the count is checked.
        QTest::qWait(200);
        QCOMPARE(heard.size(), 1);
        // The handler receives an envelope whose "payload" holds the object that was sent.
        QCOMPARE(heard.first().value("payload").toObject().value("group_id").toString(), group_);

        bool refused = false;
        auto stranger = c_.client->channel(topic, opts);
        // The flag latches, so a later status change after the refusal cannot clear it.
        stranger->subscribe([&](sb::SubscribeStatus s, const QString&) { refused = refused || s == sb::SubscribeStatus::ChannelError; });
        QVERIFY(waitUntil([&] { return refused; }, 5000));
        c_.client->removeChannel(stranger);
    }
};

int main(int argc, char** argv)
{
    // The application object provides the event loop that qWait, networking and the coroutines run
    // on.
    QCoreApplication app(argc, argv);
    BackendWithClient test;
    // A SupabaseError escaping a slot, such as one thrown from tl::test::wait in initTestCase, is
    // logged with its message and turns into exit code 1 instead of ending the process uncaught.
    try {
        return QTest::qExec(&test, argc, argv);
    } catch (const sb::SupabaseError& e) {
        qCritical().noquote() << "backend client error:" << e.message();
        return 1;
    }
}
#include "test_backend_with_client.moc"
