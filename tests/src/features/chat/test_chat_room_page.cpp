// The chat room page against a scripted backend: the history's rows as one pure pass, a room
// opening at its newest messages, read after its first paint, and older pages arriving as the
// user scrolls up without moving what they read.
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "room_store.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/providers/read_state.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/chat_room_page.h"
#include "src/features/chat/views/history_rows.h"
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
        else
            out += QString(e.firstOfRun ? QStringLiteral("(") : QString())
                + (e.mine ? QLatin1Char('m') : QLatin1Char('o')) + (e.lastOfRun ? QStringLiteral(")") : QString());
    }
    return out;
}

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

    ChatRoomPage* open(const QString& groupId = QStringLiteral("g1"))
    {
        auto* page = new ChatRoomPage(*container, groupId, true, std::nullopt, std::nullopt, window.get());
        window->layout()->addWidget(page);
        window->show();
        return page;
    }
    int loadedMessages()
    {
        const auto value = container->read(messagesProvider(QStringLiteral("g1")));
        return value.hasValue() ? int(value.value().size()) : 0;
    }

private slots:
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
        container->overrideWith(groupListBackendProvider, [this](state::Ref&) {
            GroupListBackend b;
            b.fetch = [](QString, std::function<bool(const QString&)>) -> QCoro::Task<QList<GroupWithPreview>> {
                GroupWithPreview g;
                g.group.id = QStringLiteral("g1");
                g.group.name = QStringLiteral("<b>Dự án</b> Sen Vàng");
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
};

QTEST_MAIN(TestChatRoomPage)
#include "test_chat_room_page.moc"
