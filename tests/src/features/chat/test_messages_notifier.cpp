// The room's message state against a scripted backend: pages, live events, catch-up, jumps,
// unloaded stretches, the send hand-over and the undo of every optimistic action.
#include <QJsonArray>
#include <QTest>
#include <QTimer>

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "room_store.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_data_environment.h"
#include "src/features/chat/providers/message_queries.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "support/coro_wait.h"
#include "support/fake_realtime.h"

using namespace tl;
using namespace tl::test;

namespace {
// Offsets added to this base below are in microseconds too, so kBase + 10'000'000 puts a row ten
// seconds after it.
constexpr qint64 kBase = 1'781'000'000'000'000; // 2026, in microseconds
}

// Each test function gets a fresh scripted server, realtime fake, row store, client and provider
// container from init(), and cleanup() tears them down again.
class TestMessagesNotifier : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedServer> server;
    // Both the realtime fake and the row store are built on the scripted server, so they can only
    // exist while it does.
    std::unique_ptr<FakeRealtime> fake;
    std::unique_ptr<RoomStore> store;
    std::unique_ptr<supabase::SupabaseClient> client;
    std::unique_ptr<state::ProviderContainer> container;
    // Held in an optional so that open() can create the listener and cleanup() can drop it before
    // the container it came from is destroyed.
    std::optional<state::ProviderSubscription<state::AsyncValue<MessageList>>> watch;
    // Every value the listener has received, in order, so a test can check a state that existed
    // only briefly, such as the pending copy of a sent message.
    QList<MessageList> seen;

    // Registers the listener before it fetches the notifier, so the states produced by the first
    // load are recorded in seen as well.
    MessagesNotifier* open()
    {
        watch.emplace(container->listen(
            messagesProvider(QStringLiteral("g1")), [this](const auto&, const state::AsyncValue<MessageList>& next) {
                if (next.hasValue())
                    seen.append(next.value());
            }));
        return container->notifier(messagesProvider(QStringLiteral("g1")));
    }
    MessagesNotifier* notifier() { return container->notifier(messagesProvider(QStringLiteral("g1"))); }
    // Calls value() on the async state, so call it only once loaded() has turned true.
    MessageList list() { return container->read(messagesProvider(QStringLiteral("g1"))).value(); }
    QStringList ids()
    {
        QStringList out;
        for (const MessageRow& row : list().rows())
            out.append(row.message->id);
        return out;
    }
    // Builds ids from newest down to oldest, the order ids() returns; for example run(119, 70)
    // gives m119 to m70, which is 50 ids.
    static QStringList run(int newest, int oldest)
    {
        QStringList out;
        for (int i = newest; i >= oldest; --i)
            out.append(QStringLiteral("m%1").arg(i));
        return out;
    }
    bool loaded() { return container->read(messagesProvider(QStringLiteral("g1"))).hasValue(); }
    // FakeRealtime tracks joins and pushes under the full channel name, which is the notifier's
    // topic wrapped in the "realtime:" prefix and the ":0" suffix.
    QString topic() { return QStringLiteral("realtime:") + notifier()->channelTopic() + QStringLiteral(":0"); }
    void pushInsert(const QJsonObject& row) { fake->pushChange(topic(), "messages", "INSERT", row); }

private slots:
    void init()
    {
        // The server must be listening before the fake, the store and the client options take it
        // or its url.
        server = std::make_unique<ScriptedServer>();
        QVERIFY(server->listen());
        fake = std::make_unique<FakeRealtime>(*server);
        store = std::make_unique<RoomStore>(*server);
        supabase::ClientOptions options {.url = server->url(), .anonKey = "anon"};
        // Short reconnect and rejoin delays let a dropped socket come back well within the QTRY
        // timeouts.
        options.realtime.reconnectAfterMs = [](int) { return 30; };
        options.realtime.rejoinAfterMs = [](int) { return 30; };
        client = std::make_unique<supabase::SupabaseClient>(options);
        container = std::make_unique<state::ProviderContainer>();
        auto* c = client.get();
        // The client is handed out as a raw pointer, so the container must be destroyed before the
        // client is; cleanup() keeps that order.
        container->overrideWith(backendClientProvider, [c](state::Ref&) -> supabase::SupabaseClient* { return c; });
        container->overrideWith(
            currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(QStringLiteral("u1")); });
        // The signed-in user is "u1" with no profile, which matches the sender the tests pass to
        // store->add for their own messages.
        container->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        seen.clear();
    }
    // Releases everything in reverse order of dependence: first the subscription, then the
    // container, then the client it points to, and the server last because the fake and the store
    // refer to it.
    void cleanup()
    {
        watch.reset();
        container.reset();
        client.reset();
        store.reset();
        fake.reset();
        server.reset();
    }

    // Rows one microsecond apart: a cursor cut to milliseconds would skip or repeat them.
    void pagesKeepMicroseconds()
    {
        // The first page is 50 rows, m119 to m70. The two loadMore calls read m69 to m20 and then
        // m19 to m0. Only 20 rows come back the second time, fewer than a page, so hasMore turns
        // false.
        store->addRun(0, 120, kBase, 1);
        auto* n = open();
        QTRY_VERIFY(loaded());
        QCOMPARE(ids(), run(119, 70));
        QVERIFY(n->hasMore());
        wait(n->loadMore());
        wait(n->loadMore());
        QCOMPARE(ids(), run(119, 0));
        QVERIFY(!n->hasMore());
    }

    void exactlyOnePage()
    {
        // 50 rows fill the first page exactly, so hasMore cannot yet be false; only the loadMore
        // that finds nothing older clears it.
        store->addRun(0, 50, kBase);
        auto* n = open();
        QTRY_VERIFY(loaded());
        QVERIFY(n->hasMore());
        wait(n->loadMore());
        QVERIFY(!n->hasMore());
        QCOMPARE(ids(), run(49, 0));
    }

    // One pending copy, replaced once by the stored row, whichever of the answer and the live
    // insert comes first.
    void sendShowsOneCopy_data()
    {
        // "answer first" sends the insert response at once and the live insert 300 ms later; "live
        // first" pushes the live insert at once and delays the response by 300 ms.
        QTest::addColumn<bool>("liveFirst");
        QTest::newRow("answer first") << false;
        QTest::newRow("live first") << true;
    }
    void sendShowsOneCopy()
    {
        QFETCH(bool, liveFirst);
        store->addRun(0, 3, kBase);
        auto* n = open();
        QTRY_VERIFY(loaded());
        // Waits for the channel join so that the live insert pushed by the handler reaches the
        // notifier instead of being lost.
        QTRY_COMPARE(fake->activeJoins(topic()).size(), 1);
        store->onInsert = [&](const ScriptedRequest& r) {
            const QJsonObject sent = r.json().toObject();
            // The stored row takes whatever content was sent, so the trimmed text checked below
            // shows that sendText trims before it sends.
            const QJsonObject row = store->add("s1", kBase + 10'000'000, sent.value("content").toString(), "u1");
            if (liveFirst) {
                pushInsert(row);
                auto answer = ScriptedResponse::json(201, QJsonArray {row});
                answer.delayMs = 300;
                return answer;
            }
            QTimer::singleShot(300, fake.get(), [this, row] { pushInsert(row); });
            return ScriptedResponse::json(201, QJsonArray {row});
        };
        QVERIFY(wait(n->sendText("  xin chào  ")));
        // Lets the delayed half of the hand-over (response or live insert) arrive, so the check
        // sees the final state rather than a passing one.
        QTest::qWait(500);
        QCOMPARE(ids(), (QStringList {"s1", "m2", "m1", "m0"}));
        QCOMPARE(list().at(0).content, QStringLiteral("xin chào"));
        // The pending copy has already been replaced by now, so only the recorded states can show
        // it was ever at the top with a "pending_" id.
        bool pendingShown = false;
        for (const MessageList& l : seen)
            pendingShown = pendingShown || (!l.isEmpty() && l.at(0).pending && l.at(0).id.startsWith("pending_"));
        QVERIFY(pendingShown);
        // Whitespace-only text is refused with false, after the request check above.
        QVERIFY(!wait(n->sendText("   ")));
    }

    void liveInserts()
    {
        store->addRun(0, 3, kBase);
        // Reply summaries cannot be read; the unknown sender's profile can.
        server->on("GET", "/rest/v1/messages*", [this](const ScriptedRequest& r) {
            if (r.queryValue("id").startsWith("in."))
                return ScriptedResponse::json(500, QJsonObject {{"message", "boom"}});
            return ScriptedResponse::json(200, store->select(r));
        });
        server->on("GET", "/rest/v1/profiles*", [](const ScriptedRequest&) {
            return ScriptedResponse::json(200, QJsonArray {QJsonObject {{"display_name", "Bình"}, {"role", "member"}}});
        });
        open();
        QTRY_VERIFY(loaded());
        QTRY_COMPARE(fake->activeJoins(topic()).size(), 1);
        // Three live inserts follow: a row without an id, a row hidden for u1, and a reply from
        // the unknown sender u9. Only the reply is expected to appear.
        QJsonObject noId = store->row("m2");
        noId.remove("id");
        pushInsert(noId);
        QJsonObject hidden = store->add("h", kBase + 5'000'000);
        hidden.insert("hidden_for", QJsonArray {"u1"});
        pushInsert(hidden);
        QJsonObject reply = store->add("r", kBase + 6'000'000, "trả lời", "u9");
        reply.insert("reply_to", "m1");
        // With no embedded profile, the sender has to come from the profiles read scripted above.
        reply.remove("profiles");
        pushInsert(reply);
        QTRY_COMPARE(ids(), (QStringList {"r", "m2", "m1", "m0"}));
        // The reply is still shown even though its summary could not be read; it just has no
        // replyInfo.
        QVERIFY(!list().at(0).replyInfo);
        QTRY_COMPARE(list().at(0).sender.displayName, QStringLiteral("Bình"));
        // The same row again changes nothing.
        pushInsert(reply);
        // Gives a duplicate insert time to be handled before the size check; the size must stay at
        // four.
        QTest::qWait(100);
        QCOMPARE(list().size(), 4);
    }

    // The socket drops, more than a page is written meanwhile; the catch-up adds each once, in order.
    void catchUpAfterReconnection()
    {
        store->addRun(0, 10, kBase);
        auto* n = open();
        QTRY_VERIFY(loaded());
        QTRY_COMPARE(fake->activeJoins(topic()).size(), 1);
        // New rows are written only after the sockets drop, so nothing reaches the notifier live.
        // It must find them by catching up once the short rejoin delay has passed.
        server->dropSockets();
        // 120 rows, m10 to m129, more than one 50-row page, so a single page read could not cover
        // the catch-up.
        store->addRun(10, 130, kBase, 1);
        // The rows written after the drop are microseconds apart, all after m9.
        for (QJsonObject& r : store->rows) {
            // The numeric part of the id, for example "m12" gives 12. It sets created_at to the
            // base plus ten seconds plus i microseconds, placing every new row after m9 in id
            // order.
            const int i = r.value("id").toString().mid(1).toInt();
            if (i >= 10)
                r.insert("created_at", RoomStore::timeText(kBase + 10'000'000 + i));
        }
        QTRY_COMPARE(list().size(), 130);
        QCOMPARE(ids(), run(129, 0));
        Q_UNUSED(n);
    }

    // Coming back to the foreground reads what was written meanwhile.
    void catchUpOnResume()
    {
        // Captures the resume callback the notifier registers through its environment, so the test
        // can fire resume events itself.
        std::function<void(bool)> onResume;
        container->overrideWith(chatDataEnvironmentProvider, [&onResume](state::Ref&) {
            ChatDataEnvironment env = ChatDataEnvironment::system();
            env.watchResumed = [&onResume](std::function<void(bool)> f) {
                onResume = std::move(f);
                // An empty handle is returned, since nothing here has to be unregistered.
                return std::shared_ptr<void>();
            };
            return env;
        });
        store->addRun(0, 3, kBase);
        open();
        QTRY_VERIFY(loaded());
        QVERIFY(onResume);
        store->addRun(3, 5, kBase);
        // A resume reported as false must not read anything; the list stays at three rows until a
        // true resume triggers the catch-up.
        onResume(false);
        QTest::qWait(50);
        QCOMPARE(list().size(), 3);
        onResume(true);
        QTRY_COMPARE(ids(), run(4, 0));
    }

    // A catch-up that stops at its cap reads the newest page too, and keeps the stretch between;
    // loadGap fills it a page at a time.
    void cappedCatchUpKeepsTheStretch()
    {
        store->addRun(0, 10, kBase);
        auto* n = open();
        QTRY_VERIFY(loaded());
        // 700 rows, m10 to m709, are written without any live push, so only the explicit catchUp
        // call can find them.
        store->addRun(10, 710, kBase);
        wait(n->catchUp());
        QCOMPARE(list().gaps().size(), 1);
        // The newest page, m709 to m660, is at the top, and the single gap marks the stretch the
        // capped catch-up did not reach.
        QCOMPARE(ids().mid(0, 50), run(709, 660));
        int pages = 0;
        // The loop stops at 20 pages so a gap that never closes fails the comparison instead of
        // hanging the test.
        while (!list().gaps().isEmpty() && pages < 20) {
            wait(n->loadGap());
            ++pages;
        }
        QCOMPARE(ids(), run(709, 0));
        QVERIFY(pages >= 4);
    }

    // A jump 650 messages back: the target's page, the newest 500 of the gap, and a stretch for
    // the rest that loadGap fills.
    void jumpKeepsTheCutStretch()
    {
        store->addRun(0, 700, kBase);
        auto* n = open();
        QTRY_VERIFY(loaded());
        wait(n->jumpToMessage("m20"));
        // Trace: the first page is m699 to m650 (50 rows), the newest 500 of the gap are m649 to
        // m150, and the target's page is m20 to m0 (21 rows). That leaves m149 to m21, 129 rows,
        // as the one gap. hasMore is false because m0 is loaded.
        QCOMPARE(list().size(), 50 + 500 + 21);
        QCOMPARE(list().gaps().size(), 1);
        QVERIFY(!n->hasMore());
        // A jump to a message already in the list must not touch the store; an equal read count
        // shows that.
        const int readsBefore = store->reads;
        wait(n->jumpToMessage("m20")); // already loaded
        QCOMPARE(store->reads, readsBefore);
        while (!list().gaps().isEmpty())
            wait(n->loadGap());
        QCOMPARE(ids(), run(699, 0));
        // An unknown id leaves all 700 rows as they were.
        wait(n->jumpToMessage("gone"));
        QCOMPARE(list().size(), 700);
    }

    // Every optimistic action: only that message returns, and the caller hears of the failure.
    void undoOfEachAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("zeroRows");
        // This gives nine rows: each of the five actions refused with a 5xx, plus a "no row
        // changed" variant for every action except hide.
        for (const char* action : {"edit", "recall", "delete", "pin", "hide"}) {
            QTest::addRow("%s refused by 5xx", action) << action << false;
            if (QByteArray(action) != "hide")
                QTest::addRow("%s changing no row", action) << action << true;
        }
    }
    void undoOfEachAction()
    {
        QFETCH(QString, action);
        QFETCH(bool, zeroRows);
        store->addRun(0, 5, kBase);
        // A zero-row refusal is a 200 with an empty array, so the notifier has to treat an empty
        // result as a failure and not rely on the status alone.
        auto refuse = [zeroRows](const ScriptedRequest&) {
            return zeroRows ? ScriptedResponse::json(200, QJsonArray {})
                            : ScriptedResponse::json(503, QJsonObject {{"message", "down"}});
        };
        store->onPatch = refuse;
        store->onDelete = refuse;
        // Hiding goes through an RPC rather than a PATCH, so it needs its own refusal route.
        server->on("POST", "/rest/v1/rpc/hide_message_for_user", refuse);
        auto* n = open();
        QTRY_VERIFY(loaded());
        const QStringList before = ids();
        const Message original = list().at(list().indexOf("m2"));
        bool raised = false;
        try {
            if (action == "edit")
                wait(n->edit("m2", "mới"));
            else if (action == "recall")
                wait(n->recall("m2"));
            else if (action == "delete")
                wait(n->deleteMessage("m2"));
            else if (action == "pin")
                wait(n->setPinned("m2", true));
            else
                QVERIFY(!wait(n->hideForMe("m2")));
        } catch (const std::exception&) {
            raised = true;
        }
        // Every action except hide reports failure by throwing; hide reports it by returning
        // false, which is checked inside the try.
        QCOMPARE(raised, action != "hide");
        // After the undo, the order and this message's content and flags match how it was before
        // the action.
        QCOMPARE(ids(), before);
        const Message& back = list().at(list().indexOf("m2"));
        QCOMPARE(back.content, original.content);
        QCOMPARE(back.recalled, false);
        QCOMPARE(back.pinned, false);
        QCOMPARE(back.edited, false);
    }

    // Bad input returns at once, without a request.
    void badInputMakesNoRequest()
    {
        store->addRun(0, 2, kBase);
        auto* n = open();
        QTRY_VERIFY(loaded());
        // Clears the requests logged during the load, so the zero count below covers only the
        // calls in this test.
        server->clearRequests();
        QVERIFY(!wait(n->sendText(" \n ")));
        QVERIFY(!wait(n->sendFiles(std::nullopt, {})));
        QVERIFY(!wait(n->sendPoll("  ", {"a", "b"}, false, false, true)));
        QVERIFY(!wait(n->sendPoll("Hỏi?", {"a"}, false, false, true)));
        // A blank poll option comes back as an error message instead of throwing or sending
        // anything.
        QCOMPARE(wait(n->addPollOption("p", "   ")), std::optional<QString>("Lựa chọn không được để trống"));
        QVERIFY(wait(searchMessages(*client, " a ", QString("g1"), 200)).isEmpty());
        QCOMPARE(server->requestsTo("/rest/v1").size(), 0);
        QCOMPARE(ids(), (QStringList {"m1", "m0"}));
    }

    // In a notification channel only replies are posted; other rooms take every post.
    void botChannelTakesOnlyReplies_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("replying");
        QTest::addColumn<bool>("sent");
        QTest::newRow("bot channel, new post") << int(GroupType::Bot) << false << false;
        QTest::newRow("bot channel, reply") << int(GroupType::Bot) << true << true;
        QTest::newRow("normal room, new post") << int(GroupType::Normal) << false << true;
    }
    void botChannelTakesOnlyReplies()
    {
        QFETCH(int, type);
        QFETCH(bool, replying);
        QFETCH(bool, sent);
        // The group list backend reports g1 with the row's type. The notifier's send rule depends
        // on that type, so the list has to be loaded before the room is opened.
        container->overrideWith(groupListBackendProvider, [type](state::Ref&) {
            GroupListBackend backend;
            backend.fetch
                = [type](QString, std::function<bool(const QString&)>) -> QCoro::Task<QList<GroupWithPreview>> {
                GroupWithPreview entry;
                entry.group.id = QStringLiteral("g1");
                entry.group.type = GroupType(type);
                co_return QList<GroupWithPreview> {entry};
            };
            return backend;
        });
        // Held in a local so the group list keeps its listener until the test returns.
        auto groups = container->listen(allGroupsProvider, [](const auto&, const auto&) {});
        QTRY_VERIFY(container->read(allGroupsProvider).hasValue());
        store->addRun(0, 2, kBase);
        auto* n = open();
        QTRY_VERIFY(loaded());
        int inserts = 0;
        store->onInsert = [&](const ScriptedRequest& r) {
            ++inserts;
            const QJsonObject sentRow = r.json().toObject();
            return ScriptedResponse::json(
                201, QJsonArray {store->add("s", kBase + 9'000'000, sentRow.value("content").toString(), "u1")});
        };
        const bool ok = wait(
            n->sendText("Thông báo", "text", std::nullopt, replying ? std::optional<QString>("m1") : std::nullopt));
        QCOMPARE(ok, sent);
        QCOMPARE(inserts, sent ? 1 : 0);
    }

    // A poll whose poll row cannot be written takes its just-stored message back.
    void pollWithoutItsRowIsTakenBack()
    {
        // An empty room: only the send path matters here.
        auto* n = open();
        QTRY_VERIFY(loaded());
        store->onInsert = [](const ScriptedRequest&) {
            // The message insert succeeds with id "pm", and then the poll row's insert fails with
            // a 500.
            return ScriptedResponse::json(201, QJsonArray {QJsonObject {{"id", "pm"}}});
        };
        server->on("POST", "/rest/v1/polls*", [](const ScriptedRequest&) {
            return ScriptedResponse::json(500, QJsonObject {{"message", "down"}});
        });
        QByteArray deleted;
        store->onDelete = [&](const ScriptedRequest& r) {
            deleted = r.query;
            return ScriptedResponse::json(204, QJsonValue());
        };
        QVERIFY(!wait(n->sendPoll("Ăn gì?", {"Phở", "Bún"}, false, false, true)));
        // The message has to be deleted by the id the insert returned, so the query must name pm.
        QVERIFY(deleted.contains("id=eq.pm"));
    }

    // Two changes of one message in quick succession: the first read answers last and must not
    // put the older text back.
    void newestLiveReadWins()
    {
        store->add("m0", kBase, "cũ");
        int reads = 0;
        // Reads of m0 count up. The first returns "một" after a 400 ms delay; the second returns
        // "hai" at once, so the older answer arrives last.
        server->on("GET", "/rest/v1/messages*", [this, &reads](const ScriptedRequest& r) {
            if (r.queryValue("id") != QLatin1String("eq.m0"))
                return ScriptedResponse::json(200, store->select(r));
            QJsonObject row = store->row("m0");
            row.insert("content", ++reads == 1 ? "một" : "hai");
            ScriptedResponse answer = ScriptedResponse::json(200, QJsonArray {row});
            if (reads == 1)
                answer.delayMs = 400;
            return answer;
        });
        open();
        QTRY_VERIFY(loaded());
        QTRY_COMPARE(fake->activeJoins(topic()).size(), 1);
        fake->pushChange(topic(), "messages", "UPDATE", store->row("m0"));
        // The second update is pushed only once the first read has started, so the two reads
        // really overlap.
        QTRY_COMPARE(reads, 1);
        fake->pushChange(topic(), "messages", "UPDATE", store->row("m0"));
        QTRY_COMPARE(list().at(0).content, QStringLiteral("hai"));
        // Waits past the first read's delay; its late "một" must not replace "hai".
        QTest::qWait(600);
        QCOMPARE(reads, 2);
        QCOMPARE(list().at(0).content, QStringLiteral("hai"));
    }

    // A live change's read that started before the user's reaction answers after it: the message's
    // text comes from it, its reactions stay those of the newer reaction read.
    void olderRowReadKeepsNewerReactions()
    {
        store->add("m0", kBase, "cũ");
        bool reacted = false;
        server->on("GET", "/rest/v1/messages*", [this, &reacted](const ScriptedRequest& r) {
            if (r.queryValue("id") != QLatin1String("eq.m0"))
                return ScriptedResponse::json(200, store->select(r));
            QJsonObject row = store->row("m0");
            row.insert("content", "mới");
            row.insert("message_reactions", QJsonArray());
            ScriptedResponse answer = ScriptedResponse::json(200, QJsonArray {row});
            // The live read started before the reaction is delayed 500 ms and returns a row with
            // no reactions; reads made after the reaction answer at once.
            answer.delayMs = reacted ? 0 : 500;
            return answer;
        });
        server->on("POST", "/rest/v1/message_reactions*", [&reacted](const ScriptedRequest&) {
            reacted = true;
            return ScriptedResponse::json(201, QJsonArray());
        });
        server->on("GET", "/rest/v1/message_reactions*", [](const ScriptedRequest&) {
            return ScriptedResponse::json(
                200, QJsonArray {QJsonObject {{"message_id", "m0"}, {"emoji", "heart"}, {"user_id", "u1"}}});
        });
        auto* n = open();
        QTRY_VERIFY(loaded());
        QTRY_COMPARE(fake->activeJoins(topic()).size(), 1);
        fake->pushChange(topic(), "messages", "UPDATE", store->row("m0"));
        // A short pause so the delayed live read is already running when the reaction is added.
        QTest::qWait(50);
        wait(n->addReaction("m0", "heart"));
        // The reaction shows at once, and it must survive the older row read that lands next.
        QCOMPARE(list().at(0).reactions.size(), 1);
        QTRY_COMPARE(list().at(0).content, QStringLiteral("mới"));
        QCOMPARE(list().at(0).reactions.size(), 1);
    }

    // A card's call answers late: a live change of the card read since the call began is newer
    // than the call's patch, which is then left out.
    void latePatchYieldsToANewerLiveRead()
    {
        store->add("c", kBase, "thẻ", "u2", QJsonObject {{"metadata", QJsonObject {{"status", "pending"}}}});
        server->on("GET", "/rest/v1/messages*", [this](const ScriptedRequest& r) {
            if (r.queryValue("id") != QLatin1String("eq.c"))
                return ScriptedResponse::json(200, store->select(r));
            QJsonObject row = store->row("c");
            row.insert("metadata", QJsonObject {{"status", "approved"}});
            return ScriptedResponse::json(200, QJsonArray {row});
        });
        auto* n = open();
        QTRY_VERIFY(loaded());
        QTRY_COMPARE(fake->activeJoins(topic()).size(), 1);
        // The read mark is taken before the live update, so the patch applied with it counts as
        // older than the read of "approved".
        const quint64 mark = n->readMark();
        fake->pushChange(topic(), "messages", "UPDATE", store->row("c"));
        QTRY_COMPARE(list().at(0).metadata.value("status").toString(), QStringLiteral("approved"));
        n->applyLocalMetadata("c", QJsonObject {{"status", "extend_requested"}}, mark);
        QCOMPARE(list().at(0).metadata.value("status").toString(), QStringLiteral("approved"));
        // A patch begun after that read still shows at once.
        n->applyLocalMetadata("c", QJsonObject {{"status", "extend_requested"}}, n->readMark());
        QCOMPARE(list().at(0).metadata.value("status").toString(), QStringLiteral("extend_requested"));
    }

    // A pin that fails after someone else's edit has been read and shown: the message stays as
    // read (the server's state), not as it was before the pin.
    void failedWriteYieldsToANewerLiveRead()
    {
        store->add("m0", kBase, "cũ");
        server->on("GET", "/rest/v1/messages*", [this](const ScriptedRequest& r) {
            if (r.queryValue("id") != QLatin1String("eq.m0"))
                return ScriptedResponse::json(200, store->select(r));
            QJsonObject row = store->row("m0");
            row.insert("content", "đã sửa");
            row.insert("edited", true);
            return ScriptedResponse::json(200, QJsonArray {row});
        });
        store->onPatch = [](const ScriptedRequest&) {
            ScriptedResponse answer = ScriptedResponse::json(503, QJsonObject {{"message", "down"}});
            // The pin is refused only after 400 ms, leaving time for a live edit to be read and
            // shown in between.
            answer.delayMs = 400;
            return answer;
        };
        auto* n = open();
        QTRY_VERIFY(loaded());
        QTRY_COMPARE(fake->activeJoins(topic()).size(), 1);
        // The task is started but not awaited yet, so the optimistic pin shows while the request
        // is still pending.
        auto pin = n->setPinned("m0", true);
        QVERIFY(list().at(0).pinned);
        fake->pushChange(topic(), "messages", "UPDATE", store->row("m0"));
        QTRY_COMPARE(list().at(0).content, QStringLiteral("đã sửa"));
        QVERIFY_THROWS_EXCEPTION(std::exception, wait(std::move(pin)));
        QCOMPARE(list().at(0).content, QStringLiteral("đã sửa"));
        QVERIFY(list().at(0).edited);
        // The undo keeps the newer read's content and edited flag, and the pin is not shown.
        QVERIFY(!list().at(0).pinned);
    }

    // A card's patch shows at once and touches only that message's metadata.
    void localMetadataPatch()
    {
        store->add("c", kBase, "thẻ", "u2",
            QJsonObject {{"metadata", QJsonObject {{"kind", "task_invite"}, {"status", "open"}}}});
        auto* n = open();
        QTRY_VERIFY(loaded());
        // The patch merges into the existing metadata: kind stays, status is replaced, and by is
        // added.
        n->applyLocalMetadata("c", QJsonObject {{"status", "accepted"}, {"by", "u1"}});
        const QJsonObject metadata = list().at(0).metadata;
        QCOMPARE(metadata.value("kind").toString(), QStringLiteral("task_invite"));
        QCOMPARE(metadata.value("status").toString(), QStringLiteral("accepted"));
        QCOMPARE(metadata.value("by").toString(), QStringLiteral("u1"));
        // An unknown id changes nothing and adds no row.
        n->applyLocalMetadata("missing", QJsonObject {{"x", 1}});
        QCOMPARE(list().size(), 1);
    }

    // A poll moves to sit just before its newest notice; an earlier notice never moves it back.
    void pollBumps()
    {
        store->add("poll", kBase, "Ăn gì?", "u2", QJsonObject {{"content_type", "poll"}});
        store->addRun(1, 6, kBase);
        open();
        QTRY_VERIFY(loaded());
        QTRY_COMPARE(fake->activeJoins(topic()).size(), 1);
        // Each notice is a system message whose metadata points at the poll; pushing it live is
        // what moves the poll.
        auto notice = [&](const QString& id, qint64 at) {
            pushInsert(store->add(id, at, "Bình đã bình chọn \"Phở\"", "u2",
                QJsonObject {{"content_type", "system"}, {"metadata", QJsonObject {{"poll_message_id", "poll"}}}}));
        };
        // Trace: n2 at +30 s puts the poll just below n2, above m5.
        notice("n2", kBase + 30'000'000);
        QTRY_COMPARE(ids().mid(0, 3), (QStringList {"n2", "poll", "m5"}));
        // n1 at +20 s is older than n2, so the poll stays under n2 and n1 takes its own place by
        // time, below the poll.
        notice("n1", kBase + 20'000'000);
        QTRY_COMPARE(ids().mid(0, 4), (QStringList {"n2", "poll", "n1", "m5"}));
        // n3 at +40 s is newest, so the poll moves up to sit under n3.
        notice("n3", kBase + 40'000'000);
        QTRY_COMPARE(ids().mid(0, 3), (QStringList {"n3", "poll", "n2"}));
    }
};

// The class is declared in this .cpp file, so moc's output has to be included at the end for
// Q_OBJECT and the private slots to work.
QTEST_MAIN(TestMessagesNotifier)
#include "test_messages_notifier.moc"
