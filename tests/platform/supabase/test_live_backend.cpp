// Against a running local backend (backend/start --demo), when TEAMLUME_LIVE_BACKEND_URL and
// TEAMLUME_LIVE_ANON_KEY name it: sign-in, reads, a write seen live, presence, broadcast,
// refresh and sign-out over the real wire. Skipped otherwise.

#include "platform/supabase/supabase_client.h"
#include "support/coro_wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tl::supabase;

namespace {
// The select embeds the sender's profile through the named foreign key and every reaction with its
// reactor's profile, so the returned row of the insert and the rows of the older page both come
// back with those joined objects in one response.
const QString kMessageSelect = QStringLiteral(
    "*, profiles!messages_sender_id_fkey(display_name, avatar_url, role), message_reactions(emoji, user_id, "
    "profiles(display_name, avatar_url))");
}

// One slot runs the whole flow in order, because every later step needs the session, the group and
// the channels set up by the steps before it.
class LiveBackendTest : public QObject {
    Q_OBJECT

private slots:
    void endToEnd()
    {
        // Both variables have to be non-empty; if either is missing the slot is skipped, not
        // failed, so a normal run without the backend still passes.
        const QString url = qEnvironmentVariable("TEAMLUME_LIVE_BACKEND_URL");
        const QString key = qEnvironmentVariable("TEAMLUME_LIVE_ANON_KEY");
        if (url.isEmpty() || key.isEmpty())
            QSKIP("TEAMLUME_LIVE_BACKEND_URL and TEAMLUME_LIVE_ANON_KEY are not set");

        // initialize is awaited before any request or channel is made on this client.
        SupabaseClient client(ClientOptions {.url = QUrl(url), .anonKey = key});
        tl::test::wait(client.initialize());

        // Sign-in takes an email, so the username is first resolved through an RPC; the result
        // only has to look like an address, which is checked by the '@'.
        const QString email
            = tl::test::wait(client.rpc("email_for_username", {{"p_username", "tranthibinh"}}).execute()).toString();
        QVERIFY(email.contains('@'));
        // The session's user id becomes the value used by every later filter, insert, delete and
        // presence key.
        const Session session = tl::test::wait(client.auth().signInWithPassword(email, "MatKhau@2026"));
        const QString me = session.userId();
        QVERIFY(!me.isEmpty());

        // single() asks for exactly one row; matching its id shows the signed-in read returns the
        // caller's own profile.
        const auto profile = tl::test::wait(client.from("profiles").select().eq("id", me).single().execute());
        QCOMPARE(profile.toObject().value("id").toString(), me);

        const auto memberships = tl::test::wait(client.from("group_members")
                                                    .select("group_id, muted, muted_until, pinned, pinned_at, tag_id")
                                                    .eq("user_id", me)
                                                    .execute());
        // The user has to belong to at least one group; the first membership supplies the group
        // used by the channel and message steps.
        QVERIFY(!memberships.toArray().isEmpty());
        const QString group = memberships.toArray().first().toObject().value("group_id").toString();
        // Only success matters here: wait returns without the result being checked.
        tl::test::wait(client.rpc("get_groups_preview").execute());

        // A live insert reaches the room's channel.
        QList<QJsonObject> inserted;
        QList<SubscribeStatus> statuses;
        auto channel = client.channel(QStringLiteral("messages:%1:1:0").arg(group));
        // The filter uses the "column=eq.value" form, so only inserts into this one group reach
        // the callback.
        channel->onPostgresChanges({.event = "INSERT", .table = "messages", .filter = "group_id=eq." + group},
            [&](const PostgresChangePayload& p) { inserted.append(p.newRecord); });
        channel->subscribe([&](SubscribeStatus s, const QString&) { statuses.append(s); });
        // The join has to be confirmed before the insert, or the change could happen before the
        // server holds the subscription; a list of exactly one Subscribed also rules out an error
        // before it.
        QTRY_COMPARE(statuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});

        const auto stored = tl::test::wait(client.from("messages")
                                               .insert(QJsonObject {{"group_id", group}, {"sender_id", me},
                                                   {"content", "Kiểm tra kết nối"}, {"content_type", "text"}})
                                               .select(kMessageSelect)
                                               .single()
                                               .execute())
                                .toObject();
        // The joined profile in the returned row shows the foreign-key embed in kMessageSelect
        // resolved on the server.
        QCOMPARE(stored.value("profiles").toObject().value("display_name").toString(), QString("Trần Thị Bình"));
        // The pushed record must match the stored row on id and on the exact created_at text, so
        // the realtime timestamp is compared as the same string.
        QTRY_VERIFY(!inserted.isEmpty());
        QCOMPARE(inserted.last().value("id").toString(), stored.value("id").toString());
        QCOMPARE(inserted.last().value("created_at").toString(), stored.value("created_at").toString());
        // The stored timestamp has to parse to microseconds; the result only needs to test true.
        const auto cursor = parseTimestampMicros(stored.value("created_at").toString());
        QVERIFY(cursor);

        // The page before the cursor does not hold the message; the page up to it does.
        const auto older = tl::test::wait(client.from("messages")
                                              .select(kMessageSelect)
                                              .eq("group_id", group)
                                              .lt("created_at", stored.value("created_at").toString())
                                              .order("created_at", {.ascending = false})
                                              .limit(50)
                                              .execute())
                               .toArray();
        // lt is strict, so a page that ends before the message's own created_at must not hold it,
        // even among the 50 newest older rows.
        for (const auto& row : older)
            QVERIFY(row.toObject().value("id") != stored.value("id"));
        // The delete is bounded by both id and sender, so it can only remove the message this run
        // inserted.
        tl::test::wait(
            client.from("messages").delete_().eq("id", stored.value("id").toString()).eq("sender_id", me).execute());

        // Presence and broadcast.
        auto presence = client.channel("online-users", {.presence = {.key = me}});
        bool synced = false;
        // synced is recomputed on every sync, so it turns true only once the server's presence
        // state holds this user's key.
        presence->onPresenceSync([&] { synced = presence->presenceState().contains(me); });
        QList<SubscribeStatus> presenceStatuses;
        presence->subscribe([&](SubscribeStatus s, const QString&) { presenceStatuses.append(s); });
        QTRY_COMPARE(presenceStatuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});
        // Ok means the server acknowledged the tracked metadata.
        QCOMPARE(tl::test::wait(
                     presence->track(QJsonObject {{"user_id", me}, {"device_id", "live"}, {"platform", "windows"}})),
            SendResult::Ok);
        // The flag can only become true after the tracked entry came back through a presence sync
        // from the server.
        QTRY_VERIFY(synced);

        auto sync = client.channel("read-sync:" + me);
        QList<SubscribeStatus> syncStatuses;
        sync->subscribe([&](SubscribeStatus s, const QString&) { syncStatuses.append(s); });
        QTRY_COMPARE(syncStatuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});
        // The broadcast on the per-user channel has to report Ok.
        QCOMPARE(tl::test::wait(sync->sendBroadcast("read_synced", QJsonObject {{"group_id", group}})), SendResult::Ok);

        // A refresh keeps every channel joined and the reads working.
        const Session fresh = tl::test::wait(client.auth().refreshSession());
        QVERIFY(!fresh.accessToken.isEmpty());
        // The refreshed session carries a new, non-empty token for the same user.
        QCOMPARE(fresh.userId(), me);
        tl::test::wait(client.from("profiles").select("id").eq("id", me).single().execute());
        // The short pause gives the realtime side time to react to the new token; the first
        // channel's status list still being a single Subscribed shows it was neither dropped nor
        // rejoined.
        QTest::qWait(200);
        QCOMPARE(statuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});

        // The same user on a second device stays signed in when the first one signs out.
        SupabaseClient other(ClientOptions {.url = QUrl(url), .anonKey = key});
        tl::test::wait(other.initialize());
        // A second, independent client signs the same user in.
        tl::test::wait(other.auth().signInWithPassword(email, "MatKhau@2026"));

        // All channels are removed before sign-out, so the first client holds no joined channel
        // when its session ends.
        client.realtime().removeAllChannels();
        tl::test::wait(client.auth().signOut());
        // After sign-out the first client has no current session.
        QVERIFY(!client.auth().currentSession());
        // The second client's refresh still yields the same user, so the first client's sign-out
        // did not end the other session.
        QCOMPARE(tl::test::wait(other.auth().refreshSession()).userId(), me);
        tl::test::wait(other.auth().signOut());
    }
};

// A GUI-less main still runs an event loop, which the network calls and the QTRY macros need.
QTEST_GUILESS_MAIN(LiveBackendTest)
#include "test_live_backend.moc"
