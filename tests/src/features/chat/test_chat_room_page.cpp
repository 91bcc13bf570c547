// The chat room page against a scripted backend: the history's rows as one pure pass, a room
// opening at its newest messages, read after its first paint, older pages arriving as the user
// scrolls up without moving what they read, jumps to loaded and unloaded messages with their
// flash, the pinned banner and the in-chat search.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <numeric>

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "room_store.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/presence.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/theme/theme_host.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/call/providers/call_state.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/providers/read_state.h"
#include "src/features/chat/views/chat_action_services.h"
#include "src/features/chat/views/chat_room_actions.h"
#include "src/features/chat/views/chat_room_header.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/chat_room_page.h"
#include "src/features/chat/views/composer/chat_composer.h"
#include "src/features/chat/views/composer/composer_input.h"
#include "src/features/chat/views/composer/send_button.h"
#include "src/features/chat/views/history_header_row.h"
#include "src/features/chat/views/history_jumps.h"
#include "src/features/chat/views/history_rows.h"
#include "src/features/chat/views/in_chat_search.h"
#include "src/features/chat/views/in_chat_search_bar.h"
#include "src/features/chat/views/message_action_menus.h"
#include "src/features/chat/views/message_action_rules.h"
#include "src/features/chat/views/pinned_banner.h"
#include "src/features/chat/views/room_drop_zone.h"
#include "src/features/chat/views/room_kind.h"
#include "src/features/chat/views/topic_detail_page.h"
#include "src/features/chat/views/topic_jump.h"
#include "src/features/chat/views/topic_root_card.h"
#include "src/features/chat/views/topic_thread_rules.h"
#include "src/features/chat/widgets/bubble_text_selection.h"
#include "src/features/chat/widgets/message_bubble.h"
#include "src/features/chat/widgets/row_tooltips.h"
#include "support/fake_realtime.h"

using namespace tl;
using namespace tl::test;
using Kind = HistoryEntry::Kind;

namespace {

constexpr qint64 kBase = 1'781'000'000'000'000; // 2026, in microseconds
constexpr qint64 kMinute = 60'000'000;

// "sender@yyyy-MM-ddTHH:mm" items, oldest first, into a newest-first list.
MessageList fixture(const QStringList& items)
{
    QList<MessageRow> rows;
    int n = 0;
    for (const QString& item : items) {
        auto m = std::make_shared<Message>();
        m->id = QStringLiteral("m%1").arg(n++);
        m->senderId = item.section(QLatin1Char('@'), 0, 0);
        m->createdAt = QDateTime::fromString(item.section(QLatin1Char('@'), 1), Qt::ISODate);
        rows.append({m, m->createdAt.toMSecsSinceEpoch() * 1000});
    }
    return MessageList::sorted(rows);
}

// One letter per row: D day, G gap, then per message m (mine) or o (other) with [ ( ) ] marks
// for first and last of run.
QString describe(const QList<HistoryEntry>& entries)
{
    QString out;
    for (const HistoryEntry& e : entries) {
        if (e.kind == Kind::Day)
            out += QLatin1Char('D');
        else if (e.kind == Kind::Gap)
            out += QLatin1Char('G');
        else if (e.kind == Kind::Readers)
            out += QLatin1Char('[')
                + std::accumulate(e.readers.cbegin(), e.readers.cend(), QStringList {},
                    [](QStringList ids, const MemberRead& r) {
                        ids.append(r.userId);
                        return ids;
                    }).join(QLatin1Char(','))
                + QLatin1Char(']');
        else
            out += QString(e.firstOfRun ? QStringLiteral("(") : QString())
                + (e.mine ? QLatin1Char('m') : QLatin1Char('o')) + (e.lastOfRun ? QStringLiteral(")") : QString())
                + (e.notYetSeen ? QStringLiteral("!") : QString());
    }
    return out;
}

// The room's members, me and the direct chat's peer, once the test lets them load (a coroutine of
// its own: a lambda's captures die before its coroutine resumes).
QCoro::Task<QList<Profile>> membersOnceReady(const bool* ready, QString myRole, QString peerStatus)
{
    while (!*ready)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    Profile me;
    me.id = QStringLiteral("u1");
    me.role = Closed<ProfileRole>::fromText(myRole);
    Profile peer;
    peer.id = QStringLiteral("u2");
    peer.status = Closed<AccountStatus>::fromText(peerStatus);
    co_return QList<Profile> {me, peer};
}

const bool membersReadyAlways = true;

// The presence the header sees, set by the test.
inline const state::StateProvider<bool> peerOnlineForTest {[](state::Ref&) { return false; }};
inline const state::StateProvider<std::optional<QDateTime>> peerLastSeenForTest {
    [](state::Ref&) { return std::optional<QDateTime> {}; }};

// A call already under way, as the call pages will hold it.
class CallUnderWay : public CallController {
public:
    explicit CallUnderWay(std::optional<CallState> call)
        : call_(std::move(call))
    {
    }

protected:
    std::optional<CallState> build() override { return call_; }

private:
    std::optional<CallState> call_;
};

} // namespace

class TestChatRoomPage : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<FakeRealtime> fake;
    std::unique_ptr<RoomStore> store;
    std::unique_ptr<supabase::SupabaseClient> client;
    std::unique_ptr<state::ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    QStringList markedRead;

    // What the "search_messages" function was asked, and how it answers: the rows whose content
    // holds the query in any letter case, newest first; a query in `slow` answers late, one in
    // `failing` fails.
    QStringList searched;
    QString groupType = QStringLiteral("normal");
    std::optional<QString> peerName; // a direct chat's peer, when known
    bool membersReady = true; // a member of the test: a waiting member list may outlive a failed case
    QStringList slow;
    QStringList failing;

    ChatRoomPage* open(const QString& groupId = QStringLiteral("g1"), std::optional<QString> jumpTo = std::nullopt,
        std::optional<QString> search = std::nullopt)
    {
        auto* page = new ChatRoomPage(*container, groupId, true, std::move(jumpTo), std::move(search), window.get());
        window->layout()->addWidget(page);
        window->show();
        return page;
    }
    int loadedMessages()
    {
        const auto value = container->read(messagesProvider(QStringLiteral("g1")));
        return value.hasValue() ? int(value.value().size()) : 0;
    }
    MessageList messages() { return container->read(messagesProvider(QStringLiteral("g1"))).value(); }
    static bool shown(list::ListView* view, int row)
    {
        return row >= 0 && row >= view->firstShownRow() && row <= view->lastShownRow();
    }
    // The row's top where a jump leaves it: 0.3 of the room the viewport has around it.
    static int alignedTop(list::ListView* view, int row)
    {
        return int(std::lround(HistoryJumps::kAlignment * (view->viewport()->height() - view->rowRect(row).height())));
    }
    // Types like a user, one key per character (QTest's own helper takes only ASCII).
    static void type(QWidget* field, const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void answerSearches()
    {
        server->on("POST", "/rest/v1/rpc/search_messages*", [this](const ScriptedRequest& r) {
            const QString q = r.json().toObject().value("q").toString();
            searched.append(q);
            if (failing.contains(q))
                return ScriptedResponse::json(500, QJsonObject {{"message", "boom"}});
            QList<QJsonObject> hits;
            for (const QJsonObject& row : store->rows) {
                if (row.value("content").toString().contains(q, Qt::CaseInsensitive))
                    hits.prepend(row);
            }
            QJsonArray out;
            for (const QJsonObject& row : hits)
                out.append(row);
            ScriptedResponse answer = ScriptedResponse::json(200, out);
            if (slow.contains(q))
                answer.delayMs = 700;
            return answer;
        });
    }

private slots:
    void initTestCase() { Formatters::install(); } // the Vietnamese relative times
    void buildsRowsInOnePass_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("rows");
        QTest::newRow("one run") << QStringList {"u2@2026-12-14T09:00", "u2@2026-12-14T09:01", "u2@2026-12-14T09:02"}
                                 << "D(ooo)";
        QTest::newRow("sender change") << QStringList {"u2@2026-12-14T09:00", "u1@2026-12-14T09:01",
            "u1@2026-12-14T09:02", "u2@2026-12-14T09:03"}
                                       << "D(o)(mm)(o)";
        QTest::newRow("1 h 59 keeps the run") << QStringList {"u2@2026-12-14T09:00", "u2@2026-12-14T10:59"} << "D(oo)";
        QTest::newRow("2 h splits with a gap header")
            << QStringList {"u2@2026-12-14T09:00", "u2@2026-12-14T11:00"} << "D(o)G(o)";
        QTest::newRow("next day") << QStringList {"u2@2026-12-14T23:59", "u2@2026-12-15T00:01"} << "D(o)D(o)";
        QTest::newRow("same date, next year")
            << QStringList {"u2@2025-12-14T09:00", "u2@2026-12-14T09:00"} << "D(o)D(o)";
    }
    void buildsRowsInOnePass()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, rows);
        const MessageList list = fixture(items);
        QCOMPARE(describe(buildHistory(list, QStringLiteral("u1"))), rows);
    }

    // Read faces and the not-yet-seen flag: "(m[u2]" is u2's face under my message, "!" my newest
    // message that nobody has read. Readers are "user@time"; u1 is me.
    void placesReaders_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("readers");
        QTest::addColumn<bool>("groupLike");
        QTest::addColumn<QString>("rows");
        QTest::newRow("group, my newest read") << QStringList {"u1@2026-12-14T09:00", "u1@2026-12-14T09:01"}
                                               << QStringList {"u2@2026-12-14T09:01:00"} << true << "D(mm)[u2]";
        QTest::newRow("group, newest unread") << QStringList {"u1@2026-12-14T09:00", "u1@2026-12-14T09:05"}
                                              << QStringList {"u2@2026-12-14T09:02"} << true << "D(m[u2]m)!";
        QTest::newRow("group, under the reader's own message")
            << QStringList {"u2@2026-12-14T09:00", "u1@2026-12-14T09:01"} << QStringList {"u2@2026-12-14T09:00:30"}
            << true << "D(o)[u2](m)!";
        QTest::newRow("group, two readers, me and one without a time skipped")
            << QStringList {"u1@2026-12-14T09:00", "u3@2026-12-14T09:01"}
            << QStringList {"u2@2026-12-14T09:03", "u1@2026-12-14T09:03", "u4@", "u3@2026-12-14T09:03"} << true
            << "D(m)(o)[u2,u3]";
        QTest::newRow("dm, the peer's message is the newest")
            << QStringList {"u1@2026-12-14T09:00", "u2@2026-12-14T09:01"} << QStringList {"u2@2026-12-14T09:01"}
            << false << "D(m)(o)";
        QTest::newRow("dm, never under the peer's own")
            << QStringList {"u2@2026-12-14T09:00", "u1@2026-12-14T09:01"} << QStringList {"u2@2026-12-14T09:02"}
            << false << "D(o)(m)[u2]";
        QTest::newRow("dm, read before my message")
            << QStringList {"u1@2026-12-14T09:00"} << QStringList {"u2@2026-12-14T08:00"} << false << "D(m)!";
        // The second of grace reaches the message's time: seen, but a face needs a message before it.
        QTest::newRow("one second of grace")
            << QStringList {"u1@2026-12-14T09:00"} << QStringList {"u2@2026-12-14T08:59:59"} << false << "D(m)";
        QTest::newRow("one second of grace, a face")
            << QStringList {"u1@2026-12-14T09:00"} << QStringList {"u2@2026-12-14T09:00:00"} << false << "D(m)[u2]";
    }
    void placesReaders()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, readers);
        QFETCH(bool, groupLike);
        const MessageList list = fixture(items);
        QList<MemberRead> reads;
        for (const QString& r : readers) {
            MemberRead read {.userId = r.section(QLatin1Char('@'), 0, 0)};
            const QString at = r.section(QLatin1Char('@'), 1);
            if (!at.isEmpty())
                read.lastReadAt = QDateTime::fromString(at, Qt::ISODate);
            reads.append(read);
        }
        const std::optional<QString> me = QStringLiteral("u1");
        QList<HistoryEntry> entries = buildHistory(list, me);
        addReaders(entries, list, me, placeReaders(list, me, reads, groupLike));
        QTEST(describe(entries), "rows");
    }

    void init()
    {
        server = std::make_unique<ScriptedServer>();
        QVERIFY(server->listen());
        fake = std::make_unique<FakeRealtime>(*server);
        store = std::make_unique<RoomStore>(*server);
        supabase::ClientOptions options {.url = server->url(), .anonKey = "anon"};
        client = std::make_unique<supabase::SupabaseClient>(options);
        container = std::make_unique<state::ProviderContainer>();
        auto* c = client.get();
        container->overrideWith(backendClientProvider, [c](state::Ref&) -> supabase::SupabaseClient* { return c; });
        container->overrideWith(
            currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(QStringLiteral("u1")); });
        container->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        markedRead.clear();
        groupType = QStringLiteral("normal");
        peerName.reset();
        searched.clear();
        slow.clear();
        failing.clear();
        container->overrideWith(groupListBackendProvider, [this](state::Ref&) {
            GroupListBackend b;
            b.fetch = [this](QString, std::function<bool(const QString&)>) -> QCoro::Task<QList<GroupWithPreview>> {
                GroupWithPreview g;
                g.group.id = QStringLiteral("g1");
                g.group.name = QStringLiteral("<b>Dự án</b> Sen Vàng");
                g.group.type = Closed<GroupType>::fromText(groupType);
                if (g.group.type == GroupType::Dm) {
                    g.dmPeerUserId = QStringLiteral("u2");
                    g.dmPeerDisplayName = peerName;
                }
                co_return QList<GroupWithPreview> {g};
            };
            b.isMember = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
            b.updateMemberRow = [](QString, QString, QJsonObject) -> QCoro::Task<> { co_return; };
            b.markGroupRead = [this](QString groupId) -> QCoro::Task<> {
                markedRead.append(groupId);
                co_return;
            };
            return b;
        });
        window = std::make_unique<QWidget>();
        window->setLayout(new QVBoxLayout);
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->resize(800, 600);
        state::attachContainer(window.get(), container.get());
        ThemeHost::install(window.get(), ThemeMode::Light);
    }
    void cleanup()
    {
        window.reset();
        container.reset();
        client.reset();
        store.reset();
        fake.reset();
        server.reset();
    }

    void opensAtTheNewestAndMarksRead()
    {
        store->addRun(0, 30, kBase, kMinute);
        auto* page = open();
        auto* view = page->history()->view();
        QTRY_COMPARE(loadedMessages(), 30);
        QTRY_VERIFY(view->lastShownRow() >= 0);
        // One day header, then the run; the newest message sits at the bottom of the viewport.
        QCOMPARE(view->source()->rowCount(), 31);
        QCOMPARE(view->lastShownRow(), 30);
        QCOMPARE(view->distanceToEdge(list::Edge::Bottom), 0);
        QVERIFY(!page->history()->jumpToLatestButton()->isVisible());
        QTRY_COMPARE(page->titleLabel()->text(), QStringLiteral("<b>Dự án</b> Sen Vàng"));
        QCOMPARE(page->titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(container->read(currentChatIdProvider), std::optional<QString>(QStringLiteral("g1")));
        QTRY_COMPARE(markedRead, QStringList {QStringLiteral("g1")});
        // Far from the newest end the jump button shows and brings the list back.
        view->scrollBy(-1200);
        QTRY_VERIFY(page->history()->jumpToLatestButton()->isVisible());
        QTest::mouseClick(page->history()->jumpToLatestButton(), Qt::LeftButton);
        QTRY_COMPARE(view->distanceToEdge(list::Edge::Bottom), 0);
        QTRY_VERIFY(!page->history()->jumpToLatestButton()->isVisible());
        delete page;
        QCOMPARE(container->read(currentChatIdProvider), std::nullopt);
    }

    // A new message follows to the newest end when it is the user's own, or when the user reads
    // within 400 px of the end; otherwise the list stays where it is.
    void followsNewMessagesByDistance_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("away");
        QTest::addColumn<bool>("follows");
        QTest::newRow("own, far") << "u1" << 1500 << true;
        QTest::newRow("other, near") << "u2" << 200 << true;
        QTest::newRow("other, far") << "u2" << 1500 << false;
    }
    void followsNewMessagesByDistance()
    {
        QFETCH(QString, sender);
        QFETCH(int, away);
        QFETCH(bool, follows);
        store->addRun(0, 60, kBase, kMinute);
        auto* page = open();
        auto* view = page->history()->view();
        QTRY_VERIFY(loadedMessages() >= 50);
        auto* notifier = container->notifier(messagesProvider(QStringLiteral("g1")));
        const QString topic = QStringLiteral("realtime:") + notifier->channelTopic() + QStringLiteral(":0");
        QTRY_COMPARE(fake->activeJoins(topic).size(), 1);
        QTRY_VERIFY(!notifier->isLoadingMore());
        view->scrollBy(-away);
        QCoreApplication::processEvents();
        const qint64 distance = view->distanceToEdge(list::Edge::Bottom);
        // Rows measured on the way may differ from their estimate: the side of 400 px is what counts.
        QCOMPARE(distance >= ChatRoomHistory::kFollowDistance, away >= ChatRoomHistory::kFollowDistance);
        fake->pushChange(topic, "messages", "INSERT", store->add("new", kBase + 100 * kMinute, "Mới", sender));
        // An older page may land meanwhile (the scroll came near the oldest end); it is above.
        QTRY_VERIFY(container->read(messagesProvider(QStringLiteral("g1"))).value().contains(QStringLiteral("new")));
        QCoreApplication::processEvents();
        if (follows)
            QTRY_COMPARE(view->distanceToEdge(list::Edge::Bottom), 0);
        else
            QVERIFY(view->distanceToEdge(list::Edge::Bottom) > distance);
    }

    // Older pages arrive while the user scrolls up; the message at the top of the viewport
    // stays where it was to the pixel.
    void olderPagesKeepTheReadMessageInPlace()
    {
        store->addRun(0, 400, kBase, kMinute);
        auto* page = open();
        auto* view = page->history()->view();
        QTRY_VERIFY(loadedMessages() >= 50);
        QTRY_VERIFY(!container->notifier(messagesProvider(QStringLiteral("g1")))->isLoadingMore());
        QTest::qWait(50);
        for (int step = 0; step < 8 && loadedMessages() < 400; ++step) {
            const int before = loadedMessages();
            // To one screen from the oldest loaded message: well within the three screens.
            view->scrollBy(-int(view->distanceToEdge(list::Edge::Top)) + view->viewport()->height());
            const int row = view->firstShownRow();
            QVERIFY(row >= 0);
            const QString key
                = page->history()->entries()[row].key(container->read(messagesProvider(QStringLiteral("g1"))).value());
            const int y = view->rowRect(row).top();
            QTRY_VERIFY(loadedMessages() > before);
            const MessageList now = container->read(messagesProvider(QStringLiteral("g1"))).value();
            int found = -1;
            for (int i = 0; i < page->history()->entries().size(); ++i) {
                if (page->history()->entries()[i].key(now) == key)
                    found = i;
            }
            QVERIFY(found >= 0);
            QCOMPARE(view->rowRect(found).top(), y);
        }
        QCOMPARE(loadedMessages(), 400);
        // The oldest end: one more (empty) page tells the room nothing older exists.
        view->scrollToEdge(list::Edge::Top);
        QTRY_VERIFY(!container->notifier(messagesProvider(QStringLiteral("g1")))->hasMore());
        QCOMPARE(loadedMessages(), 400);
        QCOMPARE(view->firstShownRow(), 0);
    }

    // A failed page of older messages is asked again only after a pause, not at once and over
    // and over while the list rests near its oldest end.
    void aFailedOlderPageWaitsBeforeAskingAgain()
    {
        store->addRun(0, 120, kBase, kMinute);
        auto* page = open();
        auto* view = page->history()->view();
        QTRY_VERIFY(loadedMessages() >= 50);
        QTRY_VERIFY(!container->notifier(messagesProvider(QStringLiteral("g1")))->isLoadingMore());
        const int firstPage = loadedMessages();
        int failures = 0;
        bool failing = true;
        server->on("GET", "/rest/v1/messages*", [&](const ScriptedRequest& r) {
            if (!failing)
                return ScriptedResponse::json(200, store->select(r));
            ++failures;
            return ScriptedResponse::json(500, QJsonObject {{"message", "boom"}});
        });
        view->scrollToEdge(list::Edge::Top);
        QTRY_VERIFY(failures >= 1);
        QTest::qWait(500);
        QCOMPARE(failures, 1);
        failing = false;
        QTRY_VERIFY_WITH_TIMEOUT(loadedMessages() > firstPage, ChatRoomHistory::kRetryOlderMs + 3000);
        delete page;
    }

    // A page opened at a message: straight to a loaded row, or the room loads the message and
    // the stretch before it first; either way the row lands at 0.3 of the viewport and flashes,
    // fading after 1.8 s and gone after 2.5 s.
    void opensAtAJumpTarget_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("target");
        QTest::newRow("loaded") << 200 << "m170";
        QTest::newRow("older than the first page") << 400 << "m5";
    }
    void opensAtAJumpTarget()
    {
        QFETCH(int, total);
        QFETCH(QString, target);
        store->addRun(0, total, kBase, kMinute);
        auto* page = open(QStringLiteral("g1"), target);
        auto* history = page->history();
        auto* view = history->view();
        QTRY_COMPARE(history->jumps()->highlightedId(), target);
        QVERIFY(history->jumps()->pendingId().isEmpty());
        QVERIFY(history->rowOfMessage(target) >= 0);
        // The row is looked up each time: an older page may arrive meanwhile and move its index.
        QTRY_COMPARE(
            view->rowRect(history->rowOfMessage(target)).top(), alignedTop(view, history->rowOfMessage(target)));
        QVERIFY(history->tintOf(target).alpha() > 0);
        // Full strength until the fade starts (a loaded machine may reach it late: then fading).
        if (!history->jumps()->isFading())
            QCOMPARE(history->tintOf(target), AppTokens::searchHighlight(false));
        QTRY_VERIFY_WITH_TIMEOUT(history->jumps()->isFading(), 2500);
        QTRY_VERIFY_WITH_TIMEOUT(history->jumps()->highlightedId().isEmpty(), 1500);
        QVERIFY(!history->tintOf(target).isValid());
    }

    // A message that is not in the room stays pending and shows nothing.
    void aJumpToAMessageElsewhereStaysPending()
    {
        store->addRun(0, 30, kBase, kMinute);
        auto* page = open(QStringLiteral("g1"), QStringLiteral("elsewhere"));
        QTRY_COMPARE(page->history()->jumps()->pendingId(), QStringLiteral("elsewhere"));
        QTest::qWait(100);
        QVERIFY(page->history()->jumps()->highlightedId().isEmpty());
        QCOMPARE(page->history()->view()->distanceToEdge(list::Edge::Bottom), 0);
    }

    // A reply's quote far above the loaded pages: the stretch loads, then the original flashes.
    void aReplyQuoteJumpsToTheOriginal()
    {
        store->addRun(0, 399, kBase, kMinute);
        store->add(QStringLiteral("reply"), kBase + 400 * kMinute, QStringLiteral("Trả lời"), QStringLiteral("u2"),
            QJsonObject {{"reply_to", "m3"}});
        auto* page = open();
        auto* history = page->history();
        auto* view = history->view();
        QTRY_VERIFY(loadedMessages() >= 50);
        QVERIFY(!messages().contains(QStringLiteral("m3")));
        const int replyRow = history->rowOfMessage(QStringLiteral("reply"));
        QVERIFY(replyRow >= 0);
        emit view->actionActivated(replyRow, int(BubbleAction::Quote));
        QCOMPARE(history->jumps()->pendingId(), QStringLiteral("m3"));
        QTRY_COMPARE(history->jumps()->highlightedId(), QStringLiteral("m3"));
        const int row = history->rowOfMessage(QStringLiteral("m3"));
        QTRY_VERIFY(shown(view, row));
        QTRY_COMPARE(view->rowRect(row).top(), alignedTop(view, row));
        // A quote of a loaded message flashes it at once.
        emit view->actionActivated(history->rowOfMessage(QStringLiteral("reply")), int(BubbleAction::Quote));
        QCOMPARE(history->jumps()->highlightedId(), QStringLiteral("m3"));
        QVERIFY(history->jumps()->pendingId().isEmpty());
    }

    // A jump leaves a stretch it did not load (more than 500 messages between); scrolled near,
    // the stretch loads page by page while the message read stays where it is.
    void loadsARememberedStretchAsItComesNear()
    {
        store->addRun(0, 800, kBase, kMinute);
        auto* page = open(QStringLiteral("g1"), QStringLiteral("m5"));
        auto* history = page->history();
        auto* view = history->view();
        QTRY_COMPARE(history->jumps()->highlightedId(), QStringLiteral("m5"));
        const int row = history->rowOfMessage(QStringLiteral("m5"));
        QTRY_COMPARE(view->rowRect(row).top(), alignedTop(view, row));
        const int y = view->rowRect(row).top();
        QTRY_COMPARE_WITH_TIMEOUT(loadedMessages(), 800, 10000);
        QVERIFY(messages().gaps().isEmpty());
        QCOMPARE(view->rowRect(history->rowOfMessage(QStringLiteral("m5"))).top(), y);
    }

    void pinnedPreviewTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        QTest::newRow("image") << "image"
                               << "x.png"
                               << "Hình ảnh";
        QTest::newRow("video") << "video"
                               << ""
                               << "Video";
        QTest::newRow("file") << "file"
                              << ""
                              << "Tệp đính kèm";
        QTest::newRow("audio") << "audio"
                               << ""
                               << "Tin nhắn thoại";
        QTest::newRow("poll") << "poll"
                              << "Ăn gì?"
                              << "Bình chọn";
        QTest::newRow("html as stored") << "html"
                                        << "<b>Họp</b> lúc 9h"
                                        << "<b>Họp</b> lúc 9h";
        QTest::newRow("empty text") << "text"
                                    << ""
                                    << "(Tin nhắn trống)";
    }
    void pinnedPreviewTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, preview);
        Message m;
        m.contentType = Closed<ContentType>::fromText(type);
        m.content = content;
        QCOMPARE(pinnedPreview(m), preview);
    }

    // The banner: the newest pinned message of the loaded history and the count; a tap jumps to
    // it, the chip opens the room's dialog with unpinning for organisation administrators only.
    void pinnedBannerJumpsAndOpensTheDialog_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("canUnpin");
        QTest::newRow("administrator") << "admin" << true;
        QTest::newRow("member") << "member" << false;
    }
    void pinnedBannerJumpsAndOpensTheDialog()
    {
        QFETCH(QString, role);
        QFETCH(bool, canUnpin);
        store->addRun(0, 100, kBase, kMinute);
        store->rows[5].insert("pinned", true);
        store->rows[5].insert("content", "<b>Họp</b> lúc 9h");
        store->rows[60].insert("pinned", true);
        store->rows[70].insert("pinned", true);
        store->rows[70].insert("recalled", true);
        container->overrideWith(currentProfileProvider, [role](state::Ref&) {
            Profile p;
            p.id = QStringLiteral("u1");
            p.role = Closed<ProfileRole>::fromText(role);
            return std::optional<Profile>(p);
        });
        QList<PinnedDialogRequest> requests;
        container->overrideWith(pinnedDialogOpenerProvider, [&requests](state::Ref&) {
            return PinnedDialogOpener([&requests](const PinnedDialogRequest& r) { requests.append(r); });
        });
        auto* page = open();
        auto* banner = page->pinnedBanner();
        QTRY_VERIFY(banner->isVisible());
        // The first page holds m50…m99: one pinned message (the recalled one is not counted).
        QCOMPARE(banner->chipText(), QStringLiteral("1 ghim"));
        QCOMPARE(banner->previewText(), QStringLiteral("m60"));
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(40, banner->height() / 2));
        QCOMPARE(page->history()->jumps()->highlightedId(), QStringLiteral("m60"));
        QTest::mouseClick(banner, Qt::LeftButton, {}, banner->chipRect().center());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].groupId, QStringLiteral("g1"));
        QCOMPARE(requests[0].canUnpin, canUnpin);
        // An entry chosen in the dialog that is not loaded: loaded, then it flashes.
        requests[0].jump(QStringLiteral("m5"));
        QTRY_COMPARE(page->history()->jumps()->highlightedId(), QStringLiteral("m5"));
        // The older pinned message now counts, and the newest one still leads.
        QTRY_COMPARE(banner->chipText(), QStringLiteral("2 ghim"));
        QCOMPARE(banner->previewText(), QStringLiteral("m60"));
        page->history()->view()->scrollToEdge(list::Edge::Bottom);
        // Unpinned live: the banner goes with its last message.
        auto* notifier = container->notifier(messagesProvider(QStringLiteral("g1")));
        for (const QString& id : {QStringLiteral("m5"), QStringLiteral("m60")}) {
            const qsizetype i = messages().indexOf(id);
            Message m = messages().at(i);
            m.pinned = false;
            notifier->applyLiveUpdate(id, m);
        }
        QTRY_VERIFY(!banner->isVisible());
    }

    void searchCounterTexts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("no query") << "" << false << false << 0 << 0 << "";
        QTest::newRow("first search") << "ab" << true << false << 0 << 0 << "";
        QTest::newRow("searching keeps old hits") << "abc" << true << false << 1 << 4 << "2 / 4";
        QTest::newRow("failed") << "ab" << false << true << 0 << 0 << "Lỗi";
        QTest::newRow("none") << "ab" << false << false << 0 << 0 << "Không có";
        QTest::newRow("199") << "ab" << false << false << 0 << 199 << "1 / 199";
        QTest::newRow("200 and more") << "ab" << false << false << 199 << 200 << "200 / 200+";
    }
    void searchCounterTexts()
    {
        QFETCH(QString, query);
        QFETCH(bool, searching);
        QFETCH(bool, error);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(searchCounterText(query, searching, error, index, count), text);
    }

    // Typing searches 300 ms after the last keystroke, once for the final text; the hits are
    // marked in the list, the current one strongly; stepping moves between them; a late answer
    // to an older text is dropped; failures and empty answers show in the counter.
    void searchesStepsAndMarks()
    {
        store->addRun(0, 60, kBase, kMinute);
        store->rows[20].insert("content", "Kế hoạch quý I");
        store->rows[40].insert("content", "kế HOẠCH quý II");
        store->rows[45].insert("content", "Kế hoạch đã thu hồi");
        store->rows[45].insert("recalled", true);
        answerSearches();
        window->resize(1000, 600);
        auto* page = open();
        auto* history = page->history();
        QTRY_VERIFY(loadedMessages() >= 50);
        QVERIFY(page->searchButton()->isVisible());
        QTest::mouseClick(page->searchButton(), Qt::LeftButton);
        auto* bar = page->searchBar();
        auto* search = page->inChatSearch();
        QVERIFY(bar->isVisible());
        QVERIFY(!page->titleLabel()->isVisible());
        QTRY_VERIFY(bar->field()->hasFocus());

        // One character: nothing searched, no counter.
        QTest::keyClicks(bar->field(), QStringLiteral("h"));
        QTest::qWait(400);
        QVERIFY(searched.isEmpty());
        QVERIFY(!bar->counter()->isVisible());
        type(bar->field(), QStringLiteral("oạch"));
        QCOMPARE(search->query(), QStringLiteral("hoạch"));
        QVERIFY(bar->ring()->isVisible());
        QTRY_COMPARE(search->results(), (QStringList {"m45", "m40", "m20"}));
        QCOMPARE(searched, QStringList {QStringLiteral("hoạch")});
        QCOMPARE(bar->counter()->text(), QStringLiteral("1 / 3"));
        QVERIFY(!bar->ring()->isVisible());
        const bool dark = false;
        // The recalled hit is not marked; the current hit is it, so no row is marked strongly.
        QVERIFY(!history->tintOf(QStringLiteral("m45")).isValid());
        QCOMPARE(history->tintOf(QStringLiteral("m40")), AppTokens::searchHighlightFaint(dark));
        QVERIFY(!history->tintOf(QStringLiteral("m30")).isValid());
        QVERIFY(bar->upButton()->isEnabled());
        QVERIFY(!bar->downButton()->isEnabled());

        QTest::mouseClick(bar->upButton(), Qt::LeftButton);
        QCOMPARE(bar->counter()->text(), QStringLiteral("2 / 3"));
        QCOMPARE(history->tintOf(QStringLiteral("m40")), AppTokens::searchHighlight(dark));
        QTRY_VERIFY(shown(history->view(), history->rowOfMessage(QStringLiteral("m40"))));
        QTest::mouseClick(bar->upButton(), Qt::LeftButton);
        QCOMPARE(bar->counter()->text(), QStringLiteral("3 / 3"));
        QVERIFY(!bar->upButton()->isEnabled());
        QVERIFY(bar->downButton()->isEnabled());
        // m20 is older than the first page: stepping to it loads it, then brings it into view.
        QTRY_VERIFY(messages().contains(QStringLiteral("m20")));
        QTRY_VERIFY(shown(history->view(), history->rowOfMessage(QStringLiteral("m20"))));
        QCOMPARE(history->tintOf(QStringLiteral("m20")), AppTokens::searchHighlight(dark));
        QCOMPARE(history->tintOf(QStringLiteral("m40")), AppTokens::searchHighlightFaint(dark));
        QTest::mouseClick(bar->downButton(), Qt::LeftButton);
        QCOMPARE(bar->counter()->text(), QStringLiteral("2 / 3"));

        // A slow answer to an older text arrives after the answer to the newer one: dropped.
        slow.append(QStringLiteral("hoạch quý i"));
        type(bar->field(), QStringLiteral(" quý i"));
        QTRY_COMPARE(searched.size(), 2);
        QTest::keyClick(bar->field(), Qt::Key_I);
        QTRY_COMPARE(searched.size(), 3);
        QTRY_COMPARE(search->results(), QStringList {QStringLiteral("m40")});
        QTest::qWait(900);
        QCOMPARE(search->results(), QStringList {QStringLiteral("m40")});
        QCOMPARE(bar->counter()->text(), QStringLiteral("1 / 1"));

        // Typing quickly: one request, for the final text.
        bar->field()->selectAll();
        QTest::keyClicks(bar->field(), QStringLiteral("zzz"));
        QTRY_COMPARE(searched.size(), 4);
        QCOMPARE(searched.last(), QStringLiteral("zzz"));
        QTRY_COMPARE(bar->counter()->text(), QStringLiteral("Không có"));
        failing.append(QStringLiteral("zzzz"));
        QTest::keyClick(bar->field(), Qt::Key_Z);
        QTRY_COMPARE(bar->counter()->text(), QStringLiteral("Lỗi"));
        QVERIFY(!search->isSearching());

        // Ctrl+V in the focused bar pastes text into it, and searches it.
        bar->field()->clear();
        QApplication::clipboard()->setText(QStringLiteral("quý II"));
        QTest::keySequence(bar->field(), QKeySequence::Paste);
        QCOMPARE(bar->field()->text(), QStringLiteral("quý II"));
        QTRY_COMPARE(searched.last(), QStringLiteral("quý II"));

        // Closing forgets the search; a request in flight is ignored.
        slow.append(QStringLiteral("hoạch"));
        bar->field()->setText(QStringLiteral("hoạch"));
        emit bar->field()->textEdited(bar->field()->text());
        QTRY_COMPARE(searched.last(), QStringLiteral("hoạch"));
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        QVERIFY(page->titleLabel()->isVisible());
        QTest::qWait(900);
        QVERIFY(search->results().isEmpty());
        QVERIFY(!history->tintOf(QStringLiteral("m40")).isValid());
        QTest::mouseClick(page->searchButton(), Qt::LeftButton);
        QVERIFY(bar->field()->text().isEmpty());
    }

    // A room opened from the search screen: the bar shows the text as given, the search runs
    // at once for the trimmed text and starts on the chosen message (the first hit otherwise).
    void opensAtASearchHit_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("index");
        QTest::newRow("a hit") << "m20" << 1;
        QTest::newRow("not a hit") << "m30" << 0;
    }
    void opensAtASearchHit()
    {
        QFETCH(QString, target);
        QFETCH(int, index);
        store->addRun(0, 60, kBase, kMinute);
        store->rows[20].insert("content", "Kế hoạch quý I");
        store->rows[40].insert("content", "kế HOẠCH quý II");
        answerSearches();
        auto* page = open(QStringLiteral("g1"), target, QStringLiteral("  hoạch "));
        auto* search = page->inChatSearch();
        QVERIFY(page->searchBar()->isVisible());
        QCOMPARE(page->searchBar()->field()->text(), QStringLiteral("  hoạch "));
        QTRY_COMPARE(search->results().size(), 2);
        QCOMPARE(searched, QStringList {QStringLiteral("hoạch")});
        QCOMPARE(search->index(), index);
        const QString current = search->currentId();
        QTRY_VERIFY(shown(page->history()->view(), page->history()->rowOfMessage(current)));
        // A search hit gets its mark, not a flash.
        QVERIFY(page->history()->jumps()->highlightedId().isEmpty());
    }

    // The room-kind table: which bar stands in for the composer, whether the pinned banner
    // shows, whether "Chủ đề mới" is offered; an administrator of an announcement room counts as
    // one only once the member list has loaded.
    void roomKindRules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<QString>("peerStatus");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<bool>("newTopic");
        const QString adminsOnly = QStringLiteral("Chỉ quản trị viên được gửi tin nhắn");
        const QString locked = QStringLiteral("Tài khoản này đã bị khoá — không thể nhắn tin nữa");
        QTest::newRow("group") << "normal"
                               << "member"
                               << "active"
                               << "" << true << false;
        QTest::newRow("announcement, member") << "announcement"
                                              << "member"
                                              << "active" << adminsOnly << false << false;
        QTest::newRow("announcement, administrator") << "announcement"
                                                     << "admin"
                                                     << "active"
                                                     << "" << true << false;
        QTest::newRow("bot channel") << "bot"
                                     << "member"
                                     << "active"
                                     << "" << false << false;
        QTest::newRow("topic room") << "topic"
                                    << "member"
                                    << "active"
                                    << "" << true << true;
        QTest::newRow("direct chat") << "dm"
                                     << "member"
                                     << "active"
                                     << "" << true << false;
        QTest::newRow("direct chat, peer locked") << "dm"
                                                  << "member"
                                                  << "disabled" << locked << false << false;
    }
    void roomKindRules()
    {
        QFETCH(QString, type);
        QFETCH(QString, myRole);
        QFETCH(QString, peerStatus);
        QFETCH(QString, bar);
        QFETCH(bool, banner);
        QFETCH(bool, newTopic);
        groupType = type;
        membersReady = false;
        const bool* ready = &membersReady;
        container->overrideWith(groupMembersProvider, [ready, myRole, peerStatus](state::Ref&, const QString&) {
            return membersOnceReady(ready, myRole, peerStatus);
        });
        store->addRun(0, 20, kBase, kMinute);
        store->rows[15].insert("pinned", true);
        auto* page = open();
        QTRY_COMPARE(loadedMessages(), 20);
        QTRY_VERIFY(page->roomKind().type.has_value());
        // Until the members load nobody is an administrator and no peer is locked.
        QCOMPARE(page->readOnlyBar()->isVisible(), type == QLatin1String("announcement"));
        membersReady = true;
        QTRY_COMPARE(page->readOnlyBar()->isVisible(), !bar.isEmpty());
        QCOMPARE(page->readOnlyBar()->text(), bar);
        QCOMPARE(page->pinnedBanner()->isVisible(), banner);
        QCOMPARE(page->newTopicButton()->isVisible(), newTopic);
        // A read-only room's rows get no flash.
        page->history()->jumps()->highlightAndScroll(QStringLiteral("m15"));
        QCOMPARE(page->history()->tintOf(QStringLiteral("m15")).isValid(), !page->roomKind().readOnly());
        if (type == QLatin1String("bot")) {
            // Commenting on a post shows the composer with the post as its target, until cleared.
            QVERIFY(!page->composer()->isVisible());
            emit page->history()->commentRequested(QStringLiteral("m4"));
            QVERIFY(page->composer()->isVisible());
            QCOMPARE(page->composer()->replyTo()->id, QStringLiteral("m4"));
            page->actions()->menus()->clearReply();
            QVERIFY(!page->composer()->isVisible());
            // The post's opaque card takes the flash its row cannot show (fading in over 300 ms); a
            // tap on it opens its thread.
            QTRY_VERIFY_WITH_TIMEOUT(page->history()->cardTintOf(QStringLiteral("m15")).isValid(), 300);
            QSignalSpy threads(page->history(), &ChatRoomHistory::threadRequested);
            page->history()->jumps()->highlightAndScroll(QStringLiteral("m4"));
            QTest::qWait(500);
            const QRect card = page->history()->view()->rowRect(page->history()->rowOfMessage(QStringLiteral("m4")));
            QVERIFY(page->history()->view()->viewport()->rect().contains(QPoint(card.center().x(), card.top() + 30)));
            QTest::mouseClick(
                page->history()->view()->viewport(), Qt::LeftButton, {}, QPoint(card.center().x(), card.top() + 30));
            QTRY_COMPARE(threads.size(), 1);
            QCOMPARE(threads.first().first().toString(), QStringLiteral("m4"));
            // A drag over the post's text selects it with the room's text selection (no thread
            // opens), and Ctrl+C in the list copies it.
            auto* view = page->history()->view();
            const int postRow = page->history()->rowOfMessage(QStringLiteral("m4"));
            const QRect rect = view->rowRect(postRow);
            const auto* post = dynamic_cast<const MessageBubble*>(&view->source()->rowAt(postRow));
            QVERIFY(post);
            std::optional<QPoint> from;
            for (int y = 0; y < rect.height() && !from; y += 2)
                for (int x = 0; x < rect.width() && !from; x += 2)
                    if (post->textCursorAt(QPoint(x, y), rect.width(), false) == 0)
                        from = rect.topLeft() + QPoint(x, y);
            QVERIFY(from);
            from->ry() += 6; // inside the line, not on its top edge
            const QPoint to = *from + QPoint(60, 0);
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, *from);
            QMouseEvent move(
                QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(view->viewport(), &move);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
            const QString chosen = page->history()->textSelection()->selectedText();
            QVERIFY2(!chosen.isEmpty() && post->message().content.startsWith(chosen), qPrintable(chosen));
            QTest::qWait(50);
            QCOMPARE(threads.size(), 1);
            QApplication::clipboard()->clear();
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), chosen);
        }
        if (newTopic) {
            QSignalSpy composing(page, &ChatRoomPage::composingTopicChanged);
            QTest::mouseClick(page->newTopicButton(), Qt::LeftButton);
            QCOMPARE(composing.size(), 1);
            QVERIFY(page->isComposingTopic());
            QVERIFY(!page->newTopicButton()->isVisible());
            QVERIFY(page->composer()->isVisible());
            // The sent topic closes the composer again.
            emit page->composer()->composingTopicEnded();
            QVERIFY(!page->isComposingTopic());
            QVERIFY(page->newTopicButton()->isVisible());
            QVERIFY(!page->composer()->isVisible());
            // A reply from a menu opens the post's thread beside the room instead.
            const Message post = messages().at(messages().indexOf(QStringLiteral("m4")));
            page->actions()->menus()->handleMsgAction(MsgAction::Reply, post);
            QCOMPARE(container->read(topicDetailProvider)->id, QStringLiteral("m4"));
            QVERIFY(!page->composer()->replyTo());
        }
    }

    // An edit ended in the composer (closed or sent) leaves the menus' replies working again.
    void aReplyFollowsAnEndedEdit()
    {
        store->addRun(0, 5, kBase, kMinute);
        auto* page = open();
        QTRY_COMPARE(loadedMessages(), 5);
        MessageActionMenus* menus = page->actions()->menus();
        const MessageList list = messages();
        page->actions()->menus()->handleMsgAction(MsgAction::Edit, list.at(list.indexOf(QStringLiteral("m1"))), true);
        QCOMPARE(page->composer()->editing()->id, QStringLiteral("m1"));
        auto* close
            = page->composer()->findChild<QWidget*>(QStringLiteral("composerEditPreview"))->findChild<QToolButton*>();
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!page->composer()->editing());
        menus->handleMsgAction(MsgAction::Reply, list.at(list.indexOf(QStringLiteral("m2"))));
        QVERIFY(page->composer()->replyTo());
        QCOMPARE(page->composer()->replyTo()->id, QStringLiteral("m2"));
    }

    // A thread out of its room: the root (the room's copy, else the one passed in) first, the
    // count line only with comments, the comments by creation time whatever their list order.
    void buildsAThread_data()
    {
        QTest::addColumn<QStringList>("room"); // "id>replyTo@minute", any order; ids "p…" are polls
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QString>("rows");
        QTest::newRow("no comments") << QStringList {"t@0", "x@1"} << false << "t";
        QTest::newRow("comments by time") << QStringList {"t@0", "b>t@5", "x@1", "a>t@2", "c>x@3"} << false << "t#2ab";
        QTest::newRow("a bumped poll keeps its place") << QStringList {"t@0", "p>t@1", "a>t@2"} << false << "t#2pa";
        QTest::newRow("root not loaded") << QStringList {"a>t@2"} << true << "t#1a";
        QTest::newRow("nothing at all") << QStringList {} << false << "";
    }
    void buildsAThread()
    {
        QFETCH(QStringList, room);
        QFETCH(bool, fallback);
        QFETCH(QString, rows);
        QList<MessageRow> list;
        for (const QString& item : room) {
            auto m = std::make_shared<Message>();
            const QString head = item.section(QLatin1Char('@'), 0, 0);
            m->id = head.section(QLatin1Char('>'), 0, 0);
            if (head.contains(QLatin1Char('>')))
                m->replyTo = head.section(QLatin1Char('>'), 1);
            m->createdAt
                = QDateTime::fromMSecsSinceEpoch(kBase / 1000 + item.section(QLatin1Char('@'), 1).toInt() * 60'000);
            // A poll ("p…") bumped by its votes sorts later in the room; the thread keeps creation order.
            const bool poll = m->id.startsWith(QLatin1Char('p'));
            if (poll)
                m->contentType = ContentType::Poll;
            list.append({m, createdMicros(*m) + (poll ? 3600 * 1'000'000LL : 0)});
        }
        Message root;
        root.id = QStringLiteral("t");
        root.createdAt = QDateTime::fromMSecsSinceEpoch(kBase / 1000);
        const MessageList thread = threadList(
            MessageList::sorted(list), QStringLiteral("t"), fallback ? std::optional<Message>(root) : std::nullopt);
        QString out;
        for (const HistoryEntry& e : buildThread(thread))
            out += e.kind == Kind::Count ? QStringLiteral("#%1").arg(e.count) : thread.at(e.messageIndex).id;
        QCOMPARE(out, rows);
    }

    // The thread page in the pane: root, count line, comments oldest first; a comment's quote
    // shows and jumps to the comment it answers, or reads as deleted when that one is not loaded.
    void showsATopicThread()
    {
        groupType = QStringLiteral("topic");
        const QJsonObject toRoot {{"reply_to", "t0"}};
        store->add(QStringLiteral("t0"), kBase, QStringLiteral("Chủ đề gốc"), QStringLiteral("u2"));
        store->add(QStringLiteral("x"), kBase + kMinute, QStringLiteral("khác"), QStringLiteral("u2"));
        store->add(QStringLiteral("c1"), kBase + 2 * kMinute, QStringLiteral("một"), QStringLiteral("u2"), toRoot);
        QJsonObject answer = toRoot;
        answer.insert("metadata", QJsonObject {{"reply_comment", "c1"}});
        store->add(QStringLiteral("c2"), kBase + 4 * kMinute, QStringLiteral("hai"), QStringLiteral("u1"), answer);
        QJsonObject lost = toRoot;
        lost.insert("metadata", QJsonObject {{"reply_comment", "gone"}});
        store->add(QStringLiteral("c3"), kBase + 3 * kMinute, QStringLiteral("ba"), QStringLiteral("u1"), lost);
        // The post's author sends three pictures, each a small tile in the thread.
        QJsonObject pictures = toRoot;
        pictures.insert("content_type", "image");
        QJsonArray files;
        for (int i = 0; i < 3; ++i)
            files.append(QJsonObject {{"url", QStringLiteral("https://example.invalid/p%1.png").arg(i)},
                {"file_name", QStringLiteral("p%1.png").arg(i)}, {"mime_type", "image/png"}});
        pictures.insert("metadata", QJsonObject {{"files", files}});
        store->add(QStringLiteral("c4"), kBase + 5 * kMinute, QStringLiteral("3 ảnh"), QStringLiteral("u2"), pictures);
        // The room knows its kind from the group list when it opens, as it does from the chat list.
        container->read(allGroupsProvider);
        QTRY_VERIFY(container->read(allGroupsProvider).hasValue());
        auto* room = open();
        QTRY_COMPARE(loadedMessages(), 6);
        // The room's feed shows posts only: the comments stand on their post's card.
        QVERIFY(room->history()->rowOfMessage(QStringLiteral("t0")) >= 0);
        QVERIFY(room->history()->rowOfMessage(QStringLiteral("x")) >= 0);
        for (const QString id : {"c1", "c2", "c3", "c4"})
            QCOMPARE(room->history()->rowOfMessage(id), -1);
        // A jump to a comment (a pinned one, a notification) opens its post's thread at it.
        room->history()->jumps()->jumpTo(QStringLiteral("c3"));
        QTRY_VERIFY(container->read(topicDetailProvider));
        QCOMPARE(container->read(topicDetailProvider)->id, QStringLiteral("t0"));
        QCOMPARE(container->read(topicJumpProvider), (TopicJump {"t0", "c3"}));
        QVERIFY(room->history()->jumps()->highlightedId().isEmpty());
        Message root;
        root.id = QStringLiteral("t0");
        container->notifier(topicDetailProvider)->open(root);
        auto* page = new TopicDetailPage(*container, QStringLiteral("g1"), QStringLiteral("t0"), root, true, {});
        window->layout()->addWidget(page);
        room->hide();
        ChatRoomHistory* history = page->history();
        QTRY_COMPARE(history->jumps()->highlightedId(), QStringLiteral("c3"));
        QVERIFY(!container->read(topicJumpProvider)); // taken once
        QTRY_VERIFY(history->jumps()->highlightedId().isEmpty()); // the thread's short flash
        QTRY_COMPARE(page->titleLabel()->text(), QStringLiteral("Chủ đề"));
        QStringList ids;
        for (const HistoryEntry& e : history->entries())
            ids.append(
                e.kind == Kind::Count ? QStringLiteral("#%1").arg(e.count) : history->messages().at(e.messageIndex).id);
        QCOMPARE(ids, (QStringList {"t0", "#4", "c1", "c3", "c2", "c4"}));
        const auto& count = dynamic_cast<const HistoryHeaderRow&>(history->view()->source()->rowAt(1));
        QCOMPARE(count.text(), QStringLiteral("Bình luận (4)"));
        const auto bubble = [&](const QString& id) -> const MessageBubble& {
            return dynamic_cast<const MessageBubble&>(history->view()->source()->rowAt(history->rowOfMessage(id)));
        };
        QCOMPARE(bubble(QStringLiteral("c2")).message().replyInfo->displayName,
            bubble(QStringLiteral("c1")).message().sender.displayName);
        QCOMPARE(bubble(QStringLiteral("c2")).message().replyInfo->content, QStringLiteral("một"));
        QCOMPARE(bubble(QStringLiteral("c3")).message().replyInfo->content, QStringLiteral("Bình luận gốc đã bị xoá"));
        QVERIFY(!bubble(QStringLiteral("c1")).message().replyInfo); // the root is no quote
        // The post's author wears the badge on each comment; pictures are 96 px tiles.
        QVERIFY(bubble(QStringLiteral("c1")).flags().authorBadge);
        QVERIFY(bubble(QStringLiteral("c4")).flags().authorBadge);
        QVERIFY(!bubble(QStringLiteral("c2")).flags().authorBadge);
        QVERIFY(bubble(QStringLiteral("c4")).flags().thumbTiles);
        {
            const MessageBubble& tiles = bubble(QStringLiteral("c4"));
            const int w = history->view()->viewport()->width();
            const QRect piece = tiles.pieceRect(w);
            const QList<QRectF> expected
                = bubble::thumbTiles(3, bubble::chatMediaMaxWidth(tiles.environment()->windowWidth, true));
            QCOMPARE(expected.size(), 3);
            QCOMPARE(expected[1].size(), QSizeF(96, 96));
            qreal right = 0;
            for (const QRectF& r : expected)
                right = std::max(right, r.right());
            QCOMPARE(piece.width(), int(right) + 2);
            QCOMPARE(tiles.actionAt(piece.topLeft() + QPoint(1, 1) + expected[1].center().toPoint(), w),
                encodeBubbleAction(BubbleAction::Image, 1));
        }
        QCOMPARE(history->quoteTargetOf(bubble(QStringLiteral("c3")).message()), std::nullopt);
        emit history->view()->actionActivated(history->rowOfMessage(QStringLiteral("c2")), int(BubbleAction::Quote));
        QCOMPARE(history->jumps()->highlightedId(), QStringLiteral("c1"));
        if (const QByteArray dir = qgetenv("TEAMLUME_SCREENSHOTS"); !dir.isEmpty()) {
            window->resize(460, 640);
            for (const auto mode : {ThemeMode::Light, ThemeMode::Dark}) {
                ThemeHost::install(window.get(), mode);
                QTest::qWait(100);
                const QString name = mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
                QVERIFY(
                    page->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/topic_thread_%1.png").arg(name)));
            }
        }
        // Closing the pane's thread empties the pane's state.
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QVERIFY(!container->read(topicDetailProvider));
        delete page;
    }

    // An in-chat search hit that is a comment has no row in the room: choosing it opens its
    // post's thread, which reaches the comment and flashes it; a post hit stays in the room. A
    // thread opened while typing leaves the keys in the search bar.
    void aSearchHitOnACommentOpensItsThread_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("topic room") << "topic";
        QTest::newRow("bot room") << "bot";
    }
    void aSearchHitOnACommentOpensItsThread()
    {
        QFETCH(QString, kind);
        groupType = kind;
        store->add(QStringLiteral("t0"), kBase, QStringLiteral("Chủ đề gốc"), QStringLiteral("u2"));
        store->add(QStringLiteral("c1"), kBase + kMinute, QStringLiteral("hẹn mai họp"), QStringLiteral("u2"),
            QJsonObject {{"reply_to", "t0"}});
        store->add(QStringLiteral("x"), kBase + 2 * kMinute, QStringLiteral("Lịch hẹn tuần"), QStringLiteral("u2"));
        answerSearches();
        container->read(allGroupsProvider);
        QTRY_VERIFY(container->read(allGroupsProvider).hasValue());
        // The wide shell's pane: the thread beside the room, built as soon as the room opens it.
        QPointer<TopicDetailPage> pane;
        QObject paneScope;
        state::watch(&paneScope, *container, topicDetailProvider, [&](const std::optional<Message>& root) {
            if (!root || pane)
                return;
            pane = new TopicDetailPage(*container, QStringLiteral("g1"), root->id, *root, true, {});
            window->layout()->addWidget(pane);
        });
        auto* room = open();
        QTRY_COMPARE(loadedMessages(), 3);
        QCOMPARE(room->history()->rowOfMessage(QStringLiteral("c1")), -1);
        auto* search = room->inChatSearch();
        auto* field = room->searchBar()->field();
        search->open();
        QTRY_VERIFY(field->hasFocus());
        type(field, QStringLiteral("hẹn"));
        QTRY_COMPARE(search->results(), (QStringList {"x", "c1"}));
        QTest::qWait(50);
        QVERIFY(!container->read(topicDetailProvider));
        QTest::mouseClick(room->searchBar()->upButton(), Qt::LeftButton);
        QCOMPARE(search->currentId(), QStringLiteral("c1"));
        QVERIFY(pane);
        QCOMPARE(pane->rootId(), QStringLiteral("t0"));
        QTRY_COMPARE(pane->history()->jumps()->highlightedId(), QStringLiteral("c1"));
        QVERIFY(!container->read(topicJumpProvider)); // taken once
        QVERIFY(pane->history()->rowOfMessage(QStringLiteral("c1")) >= 0);
        QVERIFY(room->history()->jumps()->highlightedId().isEmpty());

        // Closed, then found again as the first hit while typing.
        container->notifier(topicDetailProvider)->close();
        delete pane;
        field->setFocus();
        field->selectAll();
        type(field, QStringLiteral("mai"));
        QTRY_COMPARE(search->results(), QStringList {QStringLiteral("c1")});
        QTRY_VERIFY(pane);
        QTRY_COMPARE(pane->history()->jumps()->highlightedId(), QStringLiteral("c1"));
        QTest::qWait(50);
        QVERIFY(field->hasFocus());
        delete pane;
    }

    // The root post's sheet: who may edit, recall or copy it; nobody deletes a root.
    void topicRootSheetEntries_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("recalled");
        QTest::addColumn<bool>("comment");
        QTest::addColumn<QStringList>("labels");
        const QString reply = QStringLiteral("Phản hồi chủ đề");
        const QString hide = QStringLiteral("Gỡ ở phía tôi");
        QTest::newRow("own text") << "text" << true << false << false
                                  << QStringList {reply, "Sao chép", "Chỉnh sửa", "Thu hồi", hide};
        QTest::newRow("own html") << "html" << true << false << false
                                  << QStringList {reply, "Sao chép", "Chỉnh sửa", "Thu hồi", hide};
        QTest::newRow("own picture") << "image" << true << false << false << QStringList {reply, "Thu hồi", hide};
        QTest::newRow("another's text") << "text" << false << false << false << QStringList {reply, "Sao chép", hide};
        QTest::newRow("another's file") << "file" << false << false << false << QStringList {reply, hide};
        QTest::newRow("recalled own") << "text" << true << true << false << QStringList {hide};
        QTest::newRow("a comment as root")
            << "text" << false << false << true << QStringList {"Phản hồi bình luận", "Sao chép", hide};
    }
    void topicRootSheetEntries()
    {
        QFETCH(QString, type);
        QFETCH(bool, mine);
        QFETCH(bool, recalled);
        QFETCH(bool, comment);
        QFETCH(QStringList, labels);
        Message root;
        root.id = QStringLiteral("t");
        root.contentType = *closedFromText<ContentType>(type);
        root.recalled = recalled;
        if (comment)
            root.replyTo = QStringLiteral("p");
        QStringList got;
        for (const MsgMenuItem& item : topicRootSheetItems(root, mine)) {
            got.append(item.label);
            QCOMPARE(item.danger, item.action == MsgAction::Recall);
        }
        QCOMPARE(got, labels);
    }

    // The thread's root is its card with the badge; a tap on it opens the root sheet, whose
    // answer goes to the post (no reply banner) and focuses the composer.
    void topicRootCardOpensItsSheet()
    {
        groupType = QStringLiteral("topic");
        store->add(QStringLiteral("t0"), kBase, QStringLiteral("Chủ đề gốc"), QStringLiteral("u2"));
        store->add(QStringLiteral("c1"), kBase + kMinute, QStringLiteral("một"), QStringLiteral("u1"),
            QJsonObject {{"reply_to", "t0"}});
        container->read(allGroupsProvider);
        QTRY_VERIFY(container->read(allGroupsProvider).hasValue());
        Message root;
        root.id = QStringLiteral("t0");
        auto* page = new TopicDetailPage(*container, QStringLiteral("g1"), QStringLiteral("t0"), root, true, {});
        window->layout()->addWidget(page);
        window->show();
        ChatRoomHistory* history = page->history();
        QTRY_COMPARE(history->entries().size(), 3);
        const auto* card = dynamic_cast<const TopicRootCard*>(&history->view()->source()->rowAt(0));
        QVERIFY(card);
        QCOMPARE(card->message().content, QStringLiteral("Chủ đề gốc"));
        QVERIFY(dynamic_cast<const TopicRootCard*>(&history->view()->source()->rowAt(2)) == nullptr);
        // A tap on the card's text: the sheet of another user's post.
        QTRY_VERIFY(history->view()->viewport()->width() > 200);
        const int width = history->view()->viewport()->width();
        const QRect rowRect = history->view()->rowRect(0);
        const QPoint inCard = rowRect.topLeft() + card->cardRect(width).center().toPoint();
        QCOMPARE(history->view()->rowAt(inCard), 0);
        QTest::mouseClick(history->view()->viewport(), Qt::LeftButton, {}, inCard);
        ModalRoute* sheet = nullptr;
        QTRY_VERIFY((sheet = page->actions()->menus()->openSheet()));
        QStringList labels;
        for (auto* b : sheet->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("sheet_")))
                labels.append(b->text());
        QCOMPARE(labels, (QStringList {"Phản hồi chủ đề", "Sao chép", "Gỡ ở phía tôi"}));
        // A long press asks for the same sheet (and its release opens no second one).
        sheet->pop();
        QTRY_VERIFY(!page->actions()->menus()->openSheet());
        QTest::mousePress(history->view()->viewport(), Qt::LeftButton, {}, inCard);
        QTRY_VERIFY((sheet = page->actions()->menus()->openSheet()));
        QTest::mouseRelease(history->view()->viewport(), Qt::LeftButton, {}, inCard);
        QTest::qWait(50);
        QCOMPARE(page->actions()->menus()->openSheet(), sheet);
        QCOMPARE(window->findChildren<ModalRoute*>().size(), 1);
        QVERIFY(sheet->findChild<QPushButton*>(QStringLiteral("sheet_hide")));
        QVERIFY(!sheet->findChild<QPushButton*>(QStringLiteral("sheet_pin"))); // the room's sheet has it
        sheet->findChild<QPushButton*>(QStringLiteral("sheet_reply"))->click();
        QTRY_VERIFY(!page->actions()->menus()->openSheet());
        QTRY_VERIFY(page->composer()->input()->hasFocus());
        QVERIFY(!page->composer()->replyTo());
        // Typing in the composer never rebuilds the thread's rows.
        QSignalSpy rebuilt(history, &ChatRoomHistory::messagesChanged);
        QTest::keyClicks(page->composer()->input(), QStringLiteral("abc "));
        QCoreApplication::processEvents();
        QCOMPARE(rebuilt.count(), 0);
        page->composer()->input()->clear();
        // A mention in a thread is written as in the room: the closing U+200B before the space.
        QTest::keyClicks(page->composer()->input(), QStringLiteral("@"));
        Profile an;
        an.id = QStringLiteral("u2");
        an.displayName = QStringLiteral("An");
        page->composer()->insertMention(an);
        QCOMPARE(page->composer()->input()->text(), QStringLiteral("@An") + QChar(0x200B) + QLatin1Char(' '));
        delete page;
    }

    // The line that stands for a comment in an answer's quote and in the replying banner.
    void topicQuotePreviews_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<bool>("recalled");
        QTest::addColumn<QString>("expected");
        const QJsonObject one {{"url", "https://example.invalid/a.png"}, {"file_name", "a.png"}};
        QTest::newRow("recalled") << "text"
                                  << "x" << QJsonObject {} << true << "Bình luận đã thu hồi";
        QTest::newRow("three pictures") << "image"
                                        << "3 ảnh" << QJsonObject {{"files", QJsonArray {one, one, one}}} << false
                                        << "📷 3 ảnh";
        QTest::newRow("one picture") << "image"
                                     << "" << one << false << "📷 Hình ảnh";
        QTest::newRow("video") << "video"
                               << "" << QJsonObject {} << false << "🎬 Video";
        QTest::newRow("audio") << "audio"
                               << "" << QJsonObject {} << false << "🎧 Âm thanh";
        QTest::newRow("file") << "file"
                              << "" << QJsonObject {{"file_name", "báo cáo.pdf"}, {"url", "u"}} << false
                              << "📎 báo cáo.pdf";
        QTest::newRow("file without entry") << "file"
                                            << "" << QJsonObject {} << false << "📎 Tệp";
        QTest::newRow("html") << "html"
                              << "<b>đậm</b> chữ" << QJsonObject {} << false << "**đậm** chữ";
        QTest::newRow("text") << "text"
                              << "**như gõ**" << QJsonObject {} << false << "**như gõ**";
    }
    void topicQuotePreviews()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QJsonObject, metadata);
        QFETCH(bool, recalled);
        QFETCH(QString, expected);
        Message m;
        m.contentType = *closedFromText<ContentType>(type);
        m.content = content;
        m.metadata = metadata;
        m.recalled = recalled;
        QCOMPARE(topicQuotePreview(m), expected);
    }

    // The root card: no empty strip under a post that lists no comments, and a recalled root
    // says so of a message.
    void topicRootCardShape()
    {
        auto env = std::make_shared<BubbleEnvironment>();
        env->theme = AppTheme::of(window.get());
        Message post;
        post.id = QStringLiteral("t");
        post.content = QStringLiteral("Chủ đề");
        post.sender.displayName = QStringLiteral("An");
        const TopicRootCard root(post, {}, env);
        const BotPostCard feed(post, {}, env, {}, true, true);
        // The feed's card ends with its comment link; the root's ends after its content.
        QVERIFY(root.cardRect(600).height() + 20 < feed.cardRect(600).height());
        QCOMPARE(root.recalledText(), QStringLiteral("Tin nhắn đã được thu hồi"));
        QCOMPARE(feed.recalledText(), QStringLiteral("Thông báo đã được thu hồi"));
    }

    // The thread composer's banners: an edit (markdown in the field, its own hint; Escape, the
    // close button or a blank save leaves it and writes nothing) and an answer (name and quote
    // line; Escape drops it); editing wins over answering.
    void threadComposerBanners()
    {
        groupType = QStringLiteral("topic");
        store->add(QStringLiteral("t0"), kBase, QStringLiteral("Chủ đề gốc"), QStringLiteral("u2"));
        store->add(QStringLiteral("c1"), kBase + kMinute, QStringLiteral("<b>một</b>"), QStringLiteral("u1"),
            QJsonObject {{"reply_to", "t0"}, {"content_type", "html"}});
        store->add(QStringLiteral("c2"), kBase + 2 * kMinute, QStringLiteral("hai"), QStringLiteral("u2"),
            QJsonObject {{"reply_to", "t0"}, {"content_type", "file"},
                {"metadata", QJsonObject {{"file_name", "kế hoạch.xlsx"}, {"url", "https://example.invalid/k"}}}});
        Message root;
        root.id = QStringLiteral("t0");
        auto* page = new TopicDetailPage(*container, QStringLiteral("g1"), QStringLiteral("t0"), root, true, {});
        window->layout()->addWidget(page);
        window->show();
        ChatRoomHistory* history = page->history();
        QTRY_COMPARE(history->entries().size(), 4);
        const auto messageOf
            = [&](const QString& id) { return history->messages().at(history->messages().indexOf(id)); };
        ChatComposer* composer = page->composer();
        auto* edit = composer->findChild<QFrame*>(QStringLiteral("composerEditPreview"));
        auto* reply = composer->findChild<QFrame*>(QStringLiteral("composerReplyPreview"));
        QVERIFY(edit && reply);
        const auto texts = [](QFrame* banner) {
            QStringList out;
            for (auto* l : banner->findChildren<QLabel*>())
                if (!l->text().isEmpty() && l->isVisibleTo(banner))
                    out.append(l->text());
            return out;
        };
        // Answering a comment: who and what, with its own close tip.
        page->actions()->menus()->handleMsgAction(MsgAction::Reply, messageOf(QStringLiteral("c2")));
        QTRY_VERIFY(reply->isVisible());
        QCOMPARE(texts(reply), (QStringList {"Đang trả lời Người u2", "📎 kế hoạch.xlsx"}));
        const auto shoot = [&](const QString& name) {
            if (const QByteArray dir = qgetenv("TEAMLUME_SCREENSHOTS"); !dir.isEmpty()) {
                QCoreApplication::processEvents();
                QVERIFY(composer->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/%1.png").arg(name)));
            }
        };
        shoot(QStringLiteral("thread_reply_banner"));
        QCOMPARE(composer->findChild<QToolButton*>(QStringLiteral("composerReplyClose"))->toolTip(),
            QStringLiteral("Bỏ trả lời"));
        QTest::keyClick(composer->input(), Qt::Key_Escape);
        QVERIFY(!composer->replyTo());
        QVERIFY(!reply->isVisible());
        QVERIFY(!page->actions()->menus()->replyTo());
        // Editing an own comment: its markdown in the field, the banner's line, the hint.
        page->actions()->menus()->handleMsgAction(MsgAction::Reply, messageOf(QStringLiteral("c2")));
        QTRY_VERIFY(reply->isVisible());
        page->actions()->menus()->handleMsgAction(MsgAction::Edit, messageOf(QStringLiteral("c1")));
        QTRY_VERIFY(edit->isVisible());
        QVERIFY(!reply->isVisible()); // one banner at a time
        QCOMPARE(composer->input()->text(), QStringLiteral("**một**"));
        QCOMPARE(texts(edit), (QStringList {"Đang sửa bình luận", "**một**"}));
        QCOMPARE(composer->input()->placeholderText(), QStringLiteral("Sửa bình luận…"));
        QVERIFY(composer->findChild<SendButton*>()->isSaving()); // a check mark, not the plane
        shoot(QStringLiteral("thread_edit_banner"));
        QCOMPARE(composer->findChild<QToolButton*>(QStringLiteral("composerEditClose"))->toolTip(),
            QStringLiteral("Huỷ sửa"));
        QTest::keyClick(composer->input(), Qt::Key_Escape);
        QVERIFY(!composer->editing());
        QVERIFY(composer->input()->text().isEmpty());
        QCOMPARE(composer->input()->placeholderText(), QStringLiteral("Phản hồi chủ đề này..."));
        QVERIFY(!composer->findChild<SendButton*>()->isSaving());
        // A blank save leaves the edit and writes nothing.
        int writes = 0;
        store->onPatch = [&writes](const ScriptedRequest&) {
            ++writes;
            return ScriptedResponse {404};
        };
        page->actions()->menus()->handleMsgAction(MsgAction::Edit, messageOf(QStringLiteral("c1")));
        QTRY_VERIFY(composer->editing());
        composer->input()->setPlainText(QStringLiteral("   "));
        QTest::keyClick(composer->input(), Qt::Key_Return);
        QTRY_VERIFY(!composer->editing());
        QCoreApplication::processEvents();
        QCOMPARE(writes, 0);
        // The close button leaves it too.
        page->actions()->menus()->handleMsgAction(MsgAction::Edit, messageOf(QStringLiteral("c1")));
        QTRY_VERIFY(edit->isVisible());
        composer->findChild<QToolButton*>(QStringLiteral("composerEditClose"))->click();
        QVERIFY(!composer->editing() && !edit->isVisible());
        // A refused save keeps the edit and its text for another try.
        page->actions()->menus()->handleMsgAction(MsgAction::Edit, messageOf(QStringLiteral("c1")));
        QTRY_VERIFY(composer->editing());
        composer->input()->setPlainText(QStringLiteral("một sửa"));
        QTest::keyClick(composer->input(), Qt::Key_Return);
        QTRY_COMPARE(writes, 1);
        QTRY_VERIFY(composer->editing());
        QCOMPARE(composer->input()->text(), QStringLiteral("một sửa"));
        QVERIFY(edit->isVisible());
        store->onPatch = {};
        delete page;
    }

    // Back in the foreground the room is read again.
    void readsAgainOnReturn()
    {
        AppLifecycle lifecycle;
        lifecycle.setState(AppLifecycleState::Resumed);
        auto* source = &lifecycle;
        container->overrideWith(appLifecycleProvider, [source](state::Ref&) -> AppLifecycle* { return source; });
        store->addRun(0, 10, kBase, kMinute);
        auto* page = open();
        QTRY_COMPARE(markedRead.size(), 1);
        lifecycle.setState(AppLifecycleState::Hidden);
        lifecycle.setState(AppLifecycleState::Resumed);
        QTRY_COMPARE(markedRead.size(), 2);
        delete page;
    }

    // The header's subtitle and ring by room type, presence and a call of this room or another.
    void headerLook_data()
    {
        QTest::addColumn<QString>("type"); // "" for an entry not yet loaded
        QTest::addColumn<int>("members"); // -1 while loading
        QTest::addColumn<QString>(
            "call"); // "", "voice in room", "video in room", "video other room", "ringing in room"
        QTest::addColumn<int>("presence"); // 0 offline, 1 online, 2 offline seen 5 minutes ago
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("ring");
        QTest::addColumn<bool>("callButtons");
        const int none = int(RoomHeaderLook::Ring::None), online = int(RoomHeaderLook::Ring::Online),
                  call = int(RoomHeaderLook::Ring::Call);
        QTest::newRow("loading") << "" << -1 << "" << 0 << "Đang tải…"
                                 << "" << none << true;
        QTest::newRow("group, members loading") << "normal" << -1 << "" << 0 << "Nhóm"
                                                << "" << none << true;
        QTest::newRow("group") << "normal" << 12 << "" << 0 << "Nhóm"
                               << "12 thành viên" << none << true;
        QTest::newRow("bot") << "bot" << 3 << "" << 0 << "Nhóm"
                             << "Kênh thông báo" << none << false;
        QTest::newRow("announcement") << "announcement" << 3 << "" << 0 << "Nhóm"
                                      << "Kênh thông báo nội bộ" << none << false;
        QTest::newRow("topic") << "topic" << 3 << "" << 0 << "Nhóm"
                               << "Kênh chủ đề" << none << false;
        QTest::newRow("dm online") << "dm" << 2 << "" << 1 << "Lan"
                                   << "Đang hoạt động" << online << true;
        QTest::newRow("dm offline, never seen") << "dm" << 2 << "" << 0 << "Lan"
                                                << "" << none << true;
        QTest::newRow("dm seen") << "dm" << 2 << "" << 2 << "Lan"
                                 << "Hoạt động 5 phút trước" << none << true;
        QTest::newRow("voice call here") << "dm" << 2 << "voice in room" << 1 << "Lan"
                                         << "Cuộc gọi thoại đang diễn ra" << call << true;
        QTest::newRow("video call here") << "normal" << 4 << "video in room" << 0 << "Nhóm"
                                         << "Cuộc gọi video đang diễn ra" << call << true;
        QTest::newRow("call elsewhere") << "normal" << 4 << "video other room" << 0 << "Nhóm"
                                        << "4 thành viên" << none << true;
        QTest::newRow("still ringing") << "normal" << 4 << "ringing in room" << 0 << "Nhóm"
                                       << "4 thành viên" << none << true;
    }
    void headerLook()
    {
        QFETCH(QString, type);
        QFETCH(int, members);
        QFETCH(QString, call);
        QFETCH(int, presence);
        std::optional<GroupWithPreview> entry;
        if (!type.isEmpty()) {
            GroupWithPreview g;
            g.group.id = QStringLiteral("g1");
            g.group.name = QStringLiteral("Nhóm");
            g.group.type = Closed<GroupType>::fromText(type);
            if (type == QLatin1String("dm")) {
                g.dmPeerUserId = QStringLiteral("u2");
                g.dmPeerDisplayName = QStringLiteral("Lan");
            }
            entry = g;
        }
        std::optional<CallState> active;
        if (!call.isEmpty()) {
            active = CallState {.callId = QStringLiteral("c1"),
                .groupId = call.endsWith(QLatin1String("in room")) ? QStringLiteral("g1") : QStringLiteral("g9"),
                .video = call.startsWith(QLatin1String("video")),
                .phase = call.startsWith(QLatin1String("ringing")) ? CallPhase::Ringing : CallPhase::Active};
        }
        const QDateTime now = QDateTime::currentDateTime();
        const std::optional<QDateTime> seen
            = presence == 2 ? std::optional<QDateTime>(now.addSecs(-300)) : std::nullopt;
        const RoomHeaderLook look
            = roomHeaderLook(entry, members < 0 ? std::nullopt : std::optional<qsizetype>(members),
                active ? &*active : nullptr, presence == 1, seen, now);
        QTEST(look.title, "title");
        QTEST(look.subtitle, "subtitle");
        QTEST(int(look.ring), "ring");
        QTEST(look.callButtons, "callButtons");
    }

    // The header on the page: a direct chat follows its peer's presence (green ring, then the
    // last-seen line), a call of the room turns it red, a call button while any call runs only
    // says so, and the information button toggles the pane's panel.
    void headerFollowsPresenceAndCalls()
    {
        groupType = QStringLiteral("dm");
        container->overrideWith(
            isUserOnlineProvider, [](state::Ref& ref, const QString&) { return ref.watch(peerOnlineForTest); });
        container->overrideWith(
            userLastSeenProvider, [](state::Ref& ref, const QString&) { return ref.watch(peerLastSeenForTest); });
        container->overrideWith(groupMembersProvider, [](state::Ref&, const QString&) {
            return membersOnceReady(&membersReadyAlways, QStringLiteral("member"), QStringLiteral("active"));
        });
        store->addRun(0, 5, kBase, kMinute);
        auto* page = open();
        ChatRoomHeader* header = page->header();
        QTRY_COMPARE(page->titleLabel()->text(), QStringLiteral("Tin nhắn riêng")); // no peer name known
        QVERIFY(!header->backButton()); // embedded
        QVERIFY(header->voiceCallButton()->isVisible());
        QVERIFY(!header->subtitleLabel()->isVisible());
        container->notifier(peerOnlineForTest)->setState(true);
        QCOMPARE(header->subtitleLabel()->text(), QStringLiteral("Đang hoạt động"));
        QVERIFY(header->subtitleLabel()->isVisible());
        QTRY_COMPARE(header->ringWidth(), 2.0);
        QCOMPARE(header->avatar()->fields().radius, 18.0); // the outer size stays
        container->notifier(peerOnlineForTest)->setState(false);
        container->notifier(peerLastSeenForTest)->setState(QDateTime::currentDateTime().addSecs(-300));
        QCOMPARE(header->subtitleLabel()->text(), QStringLiteral("Hoạt động 5 phút trước"));
        QTRY_COMPARE(header->ringWidth(), 0.0);

        // The info button toggles the pane's panel; the search mode hides the title and actions.
        QTest::mouseClick(header->infoButton(), Qt::LeftButton);
        QVERIFY(container->read(chatInfoOpenProvider));
        QTest::mouseClick(header->titleRow(), Qt::LeftButton);
        QVERIFY(!container->read(chatInfoOpenProvider));
        page->inChatSearch()->open();
        QVERIFY(!header->titleRow()->isVisible());
        QVERIFY(!header->voiceCallButton()->isVisible());
        QVERIFY(page->searchBar()->isVisible());
        delete page;

        // A call under way in this room: red ring and line; the buttons only tell the user.
        const CallState call {
            .callId = QStringLiteral("c1"), .groupId = QStringLiteral("g1"), .video = true, .phase = CallPhase::Active};
        container->overrideWith(activeCallProvider, [call] { return std::make_unique<CallUnderWay>(call); });
        page = open();
        header = page->header();
        QTRY_COMPARE(header->subtitleLabel()->text(), QStringLiteral("Cuộc gọi video đang diễn ra"));
        QTRY_COMPARE(header->ringWidth(), 2.0);
        QTest::mouseClick(header->voiceCallButton(), Qt::LeftButton);
        QTRY_VERIFY(AppToastBanner::current(window.get()));
        QCOMPARE(AppToastBanner::current(window.get())->message(), QStringLiteral("Bạn đang trong một cuộc gọi khác."));
        delete page;
    }

    // Rows far from the screen are let go with their pictures and built again when the user
    // returns: scrolling through a room of pictures holds only the screens around it.
    void farRowsAreLetGo()
    {
        // A closed port: every picture fails fast and draws its error tile.
        const QJsonObject picture {{"url", "http://127.0.0.1:9/anh.jpg"}, {"file_name", "anh.jpg"}, {"file_size", 1000},
            {"mime_type", "image/jpeg"}, {"width", 800}, {"height", 600}};
        for (int i = 0; i < 30; ++i)
            store->add(QStringLiteral("p%1").arg(i), kBase + i * kMinute, QStringLiteral(" "), QStringLiteral("u2"),
                {{"content_type", "image"}, {"metadata", picture}});
        auto* page = open();
        ChatRoomHistory* history = page->history();
        auto* view = history->view();
        QTRY_COMPARE(loadedMessages(), 30);
        const auto holds = [view](int row) {
            const auto* b = dynamic_cast<const MessageBubble*>(&view->source()->rowAt(row));
            return b && b->holdsCaches();
        };
        const int newest = view->source()->rowCount() - 1;
        QTRY_VERIFY(view->lastShownRow() == newest);
        view->viewport()->repaint();
        QVERIFY(holds(newest));
        for (int step = 0; step < 200 && view->distanceToEdge(list::Edge::Top) > 0; ++step) {
            view->scrollBy(-200);
            view->viewport()->repaint();
        }
        const auto shownHolds = [&] {
            for (int row = view->firstShownRow(); row <= view->lastShownRow(); ++row)
                if (holds(row))
                    return true;
            return false;
        };
        QVERIFY(shownHolds());
        // Only the rows around the screen exist now; the newest, far below, was let go.
        const int built = history->messageRowsBuilt();
        QVERIFY2(built > 0 && built < 30, qPrintable(QString::number(built)));
        view->scrollToEdge(list::Edge::Bottom);
        view->viewport()->repaint();
        QVERIFY(holds(newest));
        delete page;
    }

    // A long name is cut with an ellipsis and named whole in its tooltip; a direct chat's
    // last-seen line ages while the page stays open, its timer running only while it shows.
    void headerCutsLongNamesAndAgesTheLastSeenLine()
    {
        groupType = QStringLiteral("dm");
        peerName = QStringLiteral("Nguyễn Thị Thanh Hương, phòng kế hoạch vận tải miền Trung và Tây Nguyên");
        container->overrideWith(
            isUserOnlineProvider, [](state::Ref& ref, const QString&) { return ref.watch(peerOnlineForTest); });
        container->overrideWith(
            userLastSeenProvider, [](state::Ref& ref, const QString&) { return ref.watch(peerLastSeenForTest); });
        const QDateTime seen = QDateTime::currentDateTime().addSecs(-300);
        container->notifier(peerLastSeenForTest)->setState(seen);
        store->addRun(0, 3, kBase, kMinute);
        window->resize(420, 600);
        auto* page = open();
        ChatRoomHeader* header = page->header();
        QDateTime now = seen.addSecs(300);
        header->setClock([&now] { return now; });
        QTRY_COMPARE(header->fullTitle(), *peerName);
        QTRY_VERIFY(page->titleLabel()->text().endsWith(QChar(0x2026)));
        QVERIFY(page->titleLabel()->text().size() < peerName->size());
        QCOMPARE(page->titleLabel()->toolTip(), *peerName);

        QTRY_COMPARE(header->subtitleLabel()->text(), QStringLiteral("Hoạt động 5 phút trước"));
        QVERIFY(header->lastSeenTick()->isActive());
        QCOMPARE(header->lastSeenTick()->interval(), 60'000);
        now = seen.addSecs(360);
        header->lastSeenTick()->setInterval(5);
        QTRY_COMPARE(header->subtitleLabel()->text(), QStringLiteral("Hoạt động 6 phút trước"));
        container->notifier(peerOnlineForTest)->setState(true);
        QCOMPARE(header->subtitleLabel()->text(), QStringLiteral("Đang hoạt động"));
        QVERIFY(!header->lastSeenTick()->isActive()); // nothing ages there

        window->resize(1400, 600);
        QTRY_COMPARE(page->titleLabel()->text(), *peerName);
        QVERIFY(page->titleLabel()->toolTip().isEmpty());
        delete page;
    }

    // A routed page has a back button that runs the page's back action; the title pushes the
    // room's information page.
    void routedHeaderGoesBackAndToInfo()
    {
        QStringList pushed;
        auto* list = &pushed;
        container->overrideWith(chatRoutePushProvider, [list](state::Ref&) {
            return std::make_shared<const std::function<void(const QString&)>>(
                [list](const QString& location) { list->append(location); });
        });
        store->addRun(0, 5, kBase, kMinute);
        auto* page
            = new ChatRoomPage(*container, QStringLiteral("g1"), false, std::nullopt, std::nullopt, window.get());
        window->layout()->addWidget(page);
        window->show();
        int backs = 0;
        page->setBackAction([&backs] { ++backs; });
        ChatRoomHeader* header = page->header();
        QVERIFY(header->backButton() && header->backButton()->isVisible());
        QTest::mouseClick(header->backButton(), Qt::LeftButton);
        QCOMPARE(backs, 1);
        QTest::mouseClick(header->infoButton(), Qt::LeftButton);
        QCOMPARE(pushed, QStringList {QStringLiteral("/group-info/g1")});
        QVERIFY(!container->read(chatInfoOpenProvider));
        delete page;
    }

    // Files dragged over the message area show the overlay and go to the composer when dropped;
    // a read-only room's area refuses them. Ctrl+V with the focus outside any text field moves
    // the focus to the composer, whose paste takes the key; the search bar keeps its own paste.
    void dropsAndPasteGoToTheComposer()
    {
        groupType = QStringLiteral("announcement");
        membersReady = false;
        const bool* ready = &membersReady;
        container->overrideWith(groupMembersProvider, [ready](state::Ref&, const QString&) {
            return membersOnceReady(ready, QStringLiteral("member"), QStringLiteral("active"));
        });
        store->addRun(0, 5, kBase, kMinute);
        auto* page = open();
        QTRY_VERIFY(page->roomKind().type.has_value());
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/bao-cao.pdf"))});
        const auto dragEnter = [&files](QWidget* target) {
            QDragEnterEvent e(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
            return e.isAccepted();
        };
        QSignalSpy dropped(page->listDropZone(), &RoomDropZone::filesDropped);
        // An announcement room for a member: the message area takes no files.
        QVERIFY(!dragEnter(page->history()));
        QVERIFY(!page->listDropZone()->indicator()->isVisible());
        membersReady = true; // ...and for an administrator it does once the members load
        container->overrideWith(groupMembersProvider, [ready](state::Ref&, const QString&) {
            return membersOnceReady(ready, QStringLiteral("admin"), QStringLiteral("active"));
        });
        QTRY_VERIFY(!page->roomKind().readOnly());
        QVERIFY(dragEnter(page->history()));
        QVERIFY(page->listDropZone()->isDragOver());
        QVERIFY(page->listDropZone()->indicator()->isVisible());
        QCOMPARE(page->listDropZone()->indicator()->geometry(), page->history()->rect());
        QDragLeaveEvent leave;
        QApplication::sendEvent(page->history(), &leave);
        QVERIFY(!page->listDropZone()->indicator()->isVisible());
        QVERIFY(dragEnter(page->history()));
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page->history(), &drop);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.at(0).at(0).toStringList(), QStringList {QStringLiteral("/tmp/bao-cao.pdf")});
        QVERIFY(!page->listDropZone()->isDragOver());
        // The composer's zone: its top border while files hover.
        QVERIFY(dragEnter(page->composer()));
        QVERIFY(page->composerDropZone()->isDragOver());
        QVERIFY(page->composerDropZone()->indicator()->isVisible());
        QCOMPARE(page->composerDropZone()->indicator()->height(), 2);

        // Ctrl+V on the message list: the composer takes the focus and the key.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        page->history()->view()->setFocus();
        QTRY_VERIFY(page->history()->view()->hasFocus());
        page->composer()->input()->clear(); // a draft of an earlier run
        QApplication::clipboard()->setText(QStringLiteral("chào cả nhóm"));
        QTest::keyClick(window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(page->composer()->input()->hasFocus());
        QTRY_COMPARE(page->composer()->input()->toPlainText(), QStringLiteral("chào cả nhóm"));
        // In the search bar the paste stays there.
        page->inChatSearch()->open();
        page->searchBar()->field()->setFocus();
        QTRY_VERIFY(page->searchBar()->field()->hasFocus());
        QTest::keyClick(window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(page->searchBar()->field()->text(), QStringLiteral("chào cả nhóm"));
        QVERIFY(page->searchBar()->field()->hasFocus());
        QCOMPARE(page->composer()->input()->toPlainText(), QStringLiteral("chào cả nhóm"));
        page->composer()->input()->clear(); // leaves no draft behind
        delete page;
    }

    // A direct chat: the peer's face stands under my newest message they have read, and my newer
    // message carries the not-yet-seen mark until their read time reaches it.
    void showsThePeersReadFace()
    {
        groupType = QStringLiteral("dm");
        peerName = QStringLiteral("Bình An");
        container->overrideWith(
            dmPeerLastReadProvider, [](state::Ref& ref, const QString&) { return ref.watch(peerLastSeenForTest); });
        store->addRun(0, 3, kBase, kMinute); // the peer's
        store->add(QStringLiteral("mine1"), kBase + 5 * kMinute, QStringLiteral("một"), QStringLiteral("u1"));
        store->add(QStringLiteral("mine2"), kBase + 6 * kMinute, QStringLiteral("hai"), QStringLiteral("u1"));
        auto* page = open();
        QTRY_COMPARE(loadedMessages(), 5);
        ChatRoomHistory* history = page->history();
        const auto readersRow = [history]() -> int {
            for (int i = 0; i < history->entries().size(); ++i)
                if (history->entries()[i].kind == Kind::Readers)
                    return i;
            return -1;
        };
        const auto notYetSeen = [history]() {
            QStringList ids;
            for (const HistoryEntry& e : history->entries())
                if (e.notYetSeen)
                    ids.append(history->messages().at(e.messageIndex).id);
            return ids;
        };
        QCOMPARE(readersRow(), -1);
        QCOMPARE(notYetSeen(), QStringList {QStringLiteral("mine2")});
        const QDateTime firstRead = QDateTime::fromMSecsSinceEpoch((kBase + 5 * kMinute) / 1000 + 30'000);
        container->notifier(peerLastSeenForTest)->setState(firstRead);
        QTRY_VERIFY(readersRow() >= 0);
        QCOMPARE(readersRow(), history->rowOfMessage(QStringLiteral("mine1")) + 1);
        QCOMPARE(notYetSeen(), QStringList {QStringLiteral("mine2")});
        container->notifier(peerLastSeenForTest)->setState(firstRead.addSecs(60));
        QTRY_COMPARE(readersRow(), history->rowOfMessage(QStringLiteral("mine2")) + 1);
        QVERIFY(notYetSeen().isEmpty());

        // The face names its reader once the pointer rests on it.
        auto* view = history->view();
        const QRect faces = view->rowRect(readersRow());
        std::optional<QPoint> face;
        for (int x = faces.width() - 1; x >= 0 && !face; --x)
            if (view->source()->rowAt(readersRow()).actionAt(QPoint(x, faces.height() / 2), faces.width()))
                face = faces.topLeft() + QPoint(x - 3, faces.height() / 2);
        QVERIFY(face);
        QTest::mouseMove(view->viewport(), *face);
        QTRY_COMPARE(history->tooltips()->shownText(), QStringLiteral("Bình An"));
        QTest::mouseMove(view->viewport(), QPoint(5, 5));
        QVERIFY(history->tooltips()->shownText().isEmpty());

        // On touch, a press held still names the reader too; its release taps nothing and the
        // name stays a moment. A short press taps and names nobody.
        QSignalSpy taps(view, &list::ListView::actionActivated);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, *face);
        QTRY_COMPARE(history->tooltips()->shownText(), QStringLiteral("Bình An"));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, *face);
        QCOMPARE(history->tooltips()->shownText(), QStringLiteral("Bình An"));
        QCOMPARE(taps.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(history->tooltips()->shownText().isEmpty(), RowTooltips::kLingerMs + 1000);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, *face);
        QCOMPARE(taps.size(), 1);
        QTest::qWait(RowTooltips::kHoldMs + 100);
        QVERIFY(history->tooltips()->shownText().isEmpty());
        delete page;
    }
};

QTEST_MAIN(TestChatRoomPage)
#include "test_chat_room_page.moc"
