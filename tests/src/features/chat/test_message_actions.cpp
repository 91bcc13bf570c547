// The room's message actions: the item lists of every entry point, the dispatcher's truthful
// toasts, copying pictures, the edit history, multi-select and its transcript, the link hit test
// and link menu, the user popup's placement and outline, and direct chats (one created on the
// local backend).
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "backend/backend_client.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/timestamp.h"
#include "src/core/models/record_read_error.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/utils/formatters.h"
#include "src/core/utils/text_format_utils.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_data_environment.h"
#include "src/features/chat/providers/message_queries.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/sheets/reaction_list_sheet.h"
#include "src/features/chat/sheets/sheet_list.h"
#include "src/features/chat/views/chat_action_services.h"
#include "src/features/chat/views/chat_room_actions.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/chat_room_page.h"
#include "src/features/chat/views/composer/chat_composer.h"
#include "src/features/chat/views/composer/composer_input.h"
#include "src/features/chat/views/edit_history_dialog.h"
#include "src/features/chat/views/in_chat_search.h"
#include "src/features/chat/views/in_chat_search_bar.h"
#include "src/features/chat/views/link_menu.h"
#include "src/features/chat/views/member_info_dialog.h"
#include "src/features/chat/views/member_info_rules.h"
#include "src/features/chat/views/message_action_menus.h"
#include "src/features/chat/views/message_action_rules.h"
#include "src/features/chat/views/message_hover_bar.h"
#include "src/features/chat/views/message_selection.h"
#include "src/features/chat/views/selection_bar.h"
#include "src/features/chat/views/user_actions_popup.h"
#include "src/features/chat/widgets/bubble_text_selection.h"
#include "src/features/chat/widgets/message_bubble.h"
#include "src/features/chat/widgets/row_tooltips.h"
#include "src/features/chat/widgets/swipe_to_reply.h"
#include "support/coro_wait.h"
#include "support/scripted_server.h"

#include <QCoro/QCoroTimer>

using namespace tl;
using namespace std::chrono_literals;
namespace bt = tl::backend::test;

namespace {

// A message in room g1 created `minute` minutes after a fixed morning time. Sender u1 gets the
// viewer's own display name and any other sender the peer's, which is the name the transcripts
// show.
Message msg(const QString& id, const QString& sender, const QString& content, ContentType type = ContentType::Text,
    qint64 minute = 0)
{
    Message m;
    m.id = id;
    m.groupId = QStringLiteral("g1");
    m.senderId = sender;
    m.content = content;
    m.contentType = type;
    m.createdAt = QDateTime(QDate(2026, 12, 14), QTime(9, 0)).addSecs(minute * 60);
    m.sender.displayName = sender == QLatin1String("u1") ? QStringLiteral("Tôi") : QStringLiteral("Lan");
    return m;
}

// The room's list as a fixed value: no backend.
class FixedMessages : public MessagesNotifier {
public:
    FixedMessages(QString groupId, QList<Message> messages)
        : MessagesNotifier(std::move(groupId))
        , messages_(std::move(messages))
    {
    }

protected:
    // Wraps each message in a shared row keyed by its creation time in microseconds (milliseconds
    // × 1000) and lets MessageList::sorted order them, so the list is ready without any request.
    QCoro::Task<MessageList> build() override
    {
        QList<MessageRow> rows;
        for (const Message& m : messages_)
            rows.append({std::make_shared<Message>(m), m.createdAt.toMSecsSinceEpoch() * 1000});
        co_return MessageList::sorted(rows);
    }

private:
    QList<Message> messages_;
};

// Records every outside call; each write succeeds or fails as told.
class FakeServices : public ChatActionServices {
public:
    // When set, setPinned and recall throw after their pause, which the dispatcher has to turn
    // into an error toast.
    bool fail = false;
    // hideForMe reports a refusal by returning this value rather than by throwing.
    bool hideAccepted = true;
    // Each outside call appends "action:id", with any extra argument after another colon, so a
    // case can compare the whole sequence at once.
    QStringList calls;
    QString copied;
    // The bytes copyImage receives are logged as Latin-1, so the default result shows up as
    // "copyImage:png".
    QByteArray imageBytesResult = QByteArray("png");
    bool imageDownloadFails = false;
    bool clipboardTakesImage = true;
    // A non-empty message makes createDmGroup throw it before the real creation runs.
    QString dmError;
    // Counts every creation attempt, failing ones included, so a case can tell a local find from a
    // request.
    int dmCreates = 0;
    // Routes pushed for a narrow window, in order.
    QStringList pushed;
    // Profile ids the member dialog was opened for.
    QStringList memberInfo;

    // The flag goes through QString::arg as a number, giving "pin:m1:1" for a pin and "pin:m1:0"
    // for an unpin.
    QCoro::Task<> setPinned(state::ProviderContainer&, QString, QString id, bool pinned) override
    {
        calls << QStringLiteral("pin:%1:%2").arg(id).arg(pinned);
        // The pause keeps the write asynchronous, so the caller's toast can only follow once it
        // has awaited the outcome.
        co_await QCoro::sleepFor(5ms);
        if (fail)
            throw std::runtime_error("refused");
    }
    QCoro::Task<> recall(state::ProviderContainer&, QString, QString id) override
    {
        calls << QStringLiteral("recall:") + id;
        co_await QCoro::sleepFor(5ms);
        if (fail)
            throw std::runtime_error("refused");
    }
    QCoro::Task<bool> hideForMe(state::ProviderContainer&, QString, QString id) override
    {
        calls << QStringLiteral("hide:") + id;
        co_await QCoro::sleepFor(5ms);
        co_return hideAccepted;
    }
    QCoro::Task<> addReaction(state::ProviderContainer&, QString, QString id, QString key) override
    {
        calls << QStringLiteral("react:%1:%2").arg(id, key);
        co_return;
    }
    void copyText(const QString& text) override { copied = text; }
    // Returns clipboardTakesImage so a case can make the clipboard refuse the picture.
    bool copyImage(const QByteArray& bytes) override
    {
        calls << QStringLiteral("copyImage:") + QString::fromLatin1(bytes);
        return clipboardTakesImage;
    }
    // Logs the address before anything can fail, so a failed download still shows which picture
    // was asked for.
    QCoro::Task<QByteArray> imageBytes(QWidget*, QString url) override
    {
        calls << QStringLiteral("bytes:") + url;
        co_await QCoro::sleepFor(5ms);
        if (imageDownloadFails)
            throw std::runtime_error("404");
        co_return imageBytesResult;
    }
    QCoro::Task<> openForwardDialog(QWidget*, Message m, QString groupId) override
    {
        calls << QStringLiteral("forward:%1:%2").arg(m.id, groupId);
        co_return;
    }
    QCoro::Task<> openMemberInfo(QWidget*, QString, Profile p) override
    {
        memberInfo << p.id;
        co_return;
    }
    QCoro::Task<> openTextPage(QWidget*, QString text) override
    {
        calls << QStringLiteral("text:") + text;
        co_return;
    }
    void pushRoute(QWidget*, const QString& location) override { pushed << location; }
    // Unless told to fail, hands over to the base class, which the backend case relies on to
    // create the chat for real.
    QCoro::Task<QString> createDmGroup(state::ProviderContainer& c, QString userId, int timeoutMs) override
    {
        ++dmCreates;
        if (!dmError.isEmpty())
            throw std::runtime_error(dmError.toStdString());
        QString id = co_await ChatActionServices::createDmGroup(c, userId, timeoutMs);
        co_return id;
    }
};

// Renders an item list as one string: labels joined by "|", a "!" before a dangerous item and a
// separate "—" after an item with a divider. A reply item followed by a dangerous recall with a
// divider reads "Reply|!Recall|—".
QString describe(const QList<MsgMenuItem>& items)
{
    QStringList out;
    for (const MsgMenuItem& i : items) {
        out << (i.danger ? QStringLiteral("!") : QString()) + i.label;
        if (i.dividerAfter)
            out << QStringLiteral("—");
    }
    return out.join(u'|');
}

// A profile with the Admin or Member role and a Disabled or Active account.
Profile profile(const QString& id, const QString& name, bool admin = false, bool disabled = false)
{
    Profile p;
    p.id = id;
    p.displayName = name;
    p.role = admin ? ProfileRole::Admin : ProfileRole::Member;
    p.status = disabled ? AccountStatus::Disabled : AccountStatus::Active;
    return p;
}

AppToastBanner* shownToast(QWidget* w)
{
    return AppToastBanner::current(w);
}
// Gives an empty string when no toast is shown, so the text can be compared in either case.
QString toastText(QWidget* w)
{
    AppToastBanner* t = AppToastBanner::current(w);
    return t ? t->message() : QString();
}

} // namespace

// Stands in for the system's URL launcher.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the recorder, in arrival order.
    QList<QUrl> urls;
public slots:
    // The slot name passed to QDesktopServices::setUrlHandler is "open", so the launcher calls
    // this instead of the system.
    void open(const QUrl& url) { urls.append(url); }
};

// Each case starts from init: one message, two members, a normal room, a new container with fakes
// and a 1000 × 700 window. A case that changes messages or groups rebuilds the container and
// window, because those providers take their data when they are built; members and membersFail are
// read each time the member provider runs.
class TestMessageActions : public QObject {
    Q_OBJECT

    // Older pages of the fixed room: none.
    std::unique_ptr<test::ScriptedServer> server;
    // Points at the scripted server, whose REST reads all answer with empty arrays.
    std::unique_ptr<supabase::SupabaseClient> emptyBackend;
    // The signed-in client of the backend case; its requests may outlive the case's page.
    std::unique_ptr<supabase::SupabaseClient> liveClient;
    std::unique_ptr<state::ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    // Shared with the container's override, so a case reads what the page's actions asked for.
    std::shared_ptr<FakeServices> services;
    QList<Message> messages;
    QList<GroupWithPreview> groups;
    QList<Profile> members;
    bool membersFail = false;

    // Builds a new container whose backend, user, group list, messages, members and action
    // services are all fakes. The current user is always u1 and no profile is signed in.
    void setUpContainer()
    {
        container = std::make_unique<state::ProviderContainer>();
        supabase::SupabaseClient* backend = emptyBackend.get();
        container->overrideWith(backendClientProvider, [backend](state::Ref&) { return backend; });
        container->overrideWith(
            currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(QStringLiteral("u1")); });
        container->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        // The group list is copied when the provider builds, so later changes to `groups` need a
        // fresh container.
        container->overrideWith(groupListBackendProvider, [this](state::Ref&) {
            GroupListBackend b;
            const QList<GroupWithPreview> list = groups;
            // Ignores its arguments and returns the same snapshot for every fetch; membership
            // checks, member-row writes and read marks succeed without doing anything.
            b.fetch = [list](QString, std::function<bool(const QString&)>) -> QCoro::Task<QList<GroupWithPreview>> {
                co_return list;
            };
            b.isMember = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
            b.updateMemberRow = [](QString, QString, QJsonObject) -> QCoro::Task<> { co_return; };
            b.markGroupRead = [](QString) -> QCoro::Task<> { co_return; };
            return b;
        });
        // Any room id gets a FixedMessages list of the current `messages`.
        container->overrideWith(
            messagesProvider, [this](const QString& id) { return std::make_unique<FixedMessages>(id, messages); });
        container->overrideWith(
            groupMembersProvider, [this](state::Ref&, const QString&) -> QCoro::Task<QList<Profile>> {
                if (membersFail)
                    throw std::runtime_error("offline");
                co_return members;
            });
        // New fakes for each container, so calls recorded in one case never show up in the next.
        services = std::make_shared<FakeServices>();
        auto s = services;
        container->overrideWith(
            chatActionServicesProvider, [s](state::Ref&) -> std::shared_ptr<ChatActionServices> { return s; });
    }
    // Zero margins let the page fill the window; attaching the container lets the page's widgets
    // reach the providers, and the theme host gives them colours in the chosen mode.
    void makeWindow(int width = 1000, int height = 700, ThemeMode mode = ThemeMode::Light)
    {
        window = std::make_unique<QWidget>();
        window->setLayout(new QVBoxLayout);
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->resize(width, height);
        state::attachContainer(window.get(), container.get());
        ThemeHost::install(window.get(), mode);
    }
    // Opens room g1 in the window and waits until it is on screen, so row rectangles have real
    // sizes. The last two arguments are a message to start on and a search text, as the backend
    // search case passes them.
    ChatRoomPage* openPage()
    {
        auto* page = new ChatRoomPage(*container, QStringLiteral("g1"), true, std::nullopt, std::nullopt, window.get());
        window->layout()->addWidget(page);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        return page;
    }
    // Replaces the list with one room g1 of the given type; the direct-chat peer is set only when
    // one is given.
    static void setGroup(QList<GroupWithPreview>& list, GroupType type, const QString& peer = {})
    {
        GroupWithPreview g;
        g.group.id = QStringLiteral("g1");
        g.group.name = QStringLiteral("Phòng");
        g.group.type = type;
        if (!peer.isEmpty())
            g.dmPeerUserId = peer;
        list = {g};
    }
    // The row of a message in the page's history, and a point on its bubble.
    static int rowOf(ChatRoomPage* page, const QString& id)
    {
        auto* view = page->history()->view();
        for (int i = 0; i < view->source()->rowCount(); ++i)
            if (auto* b = dynamic_cast<const MessageBubble*>(&view->source()->rowAt(i)); b && b->message().id == id)
                return i;
        return -1;
    }
    // The bubble's piece rectangle is in row coordinates, so it is moved by the row's top-left
    // corner into viewport coordinates.
    static QPoint pieceCentre(ChatRoomPage* page, int row)
    {
        auto* view = page->history()->view();
        const QRect r = view->rowRect(row);
        auto* b = dynamic_cast<const MessageBubble*>(&view->source()->rowAt(row));
        return b->pieceRect(r.width()).translated(r.topLeft()).center();
    }
    // The first point of a row whose span is `wanted` (scanning the bubble), or none.
    static std::optional<QPoint> pointOnLink(ChatRoomPage* page, int row, bool rightmost = false)
    {
        auto* view = page->history()->view();
        const QRect r = view->rowRect(row);
        auto* b = dynamic_cast<const MessageBubble*>(&view->source()->rowAt(row));
        const QRect piece = b->pieceRect(r.width());
        std::optional<QPoint> found;
        for (int y = piece.top(); y < piece.bottom(); y += 2)
            for (int x = piece.left(); x < piece.right(); ++x)
                if (!b->linkAt(QPoint(x, y), r.width()).isEmpty()) {
                    if (!rightmost)
                        return QPoint(x, y) + r.topLeft();
                    if (!found || x > found->x() - r.left() || (x == found->x() - r.left()))
                        found = QPoint(x, y) + r.topLeft();
                }
        return found;
    }
    // Sends the context-menu event straight to the viewport with both local and global positions,
    // so the menu opens at that point without going through the event queue.
    void rightClick(QWidget* viewport, QPoint at)
    {
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &e);
    }
    // The last visible top-level menu with that object name, or null when none is open.
    QMenu* shownMenu(const QString& name)
    {
        QMenu* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() && m->objectName() == name)
                found = m;
        return found;
    }
    // Separators become "—", the same mark describe uses for dividers, so menus and item lists
    // read alike.
    static QStringList labels(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return out;
    }
    // A client of the local backend signed in as `user`, and a container of its own using it.
    supabase::SupabaseClient& signInLive(const bt::Env& env, const bt::Session& user, const QString& password)
    {
        supabase::ClientOptions o;
        o.url = QUrl(env.url);
        o.anonKey = QString::fromLatin1(env.anonKey);
        liveClient = std::make_unique<supabase::SupabaseClient>(o);
        tl::test::wait(liveClient->initialize());
        tl::test::wait(liveClient->auth().signInWithPassword(user.email, password));
        container = std::make_unique<state::ProviderContainer>();
        supabase::SupabaseClient* c = liveClient.get();
        const QString me = user.userId;
        container->overrideWith(backendClientProvider, [c](state::Ref&) { return c; });
        container->overrideWith(currentUserIdProvider, [me](state::Ref&) { return std::optional<QString>(me); });
        container->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        container->overrideWith(chatDataEnvironmentProvider, [](state::Ref&) {
            auto env = ChatDataEnvironment::system();
            env.isResumed = [] { return true; }; // the offscreen platform has no active window
            return env;
        });
        return *liveClient;
    }
private slots:
    // Modal animations are turned off for the whole run, so opening and closing a route doesn't
    // animate.
    void initTestCase()
    {
        ModalRoute::setAnimationsEnabled(false);
        server = std::make_unique<test::ScriptedServer>();
        QVERIFY(server->listen());
        // Every REST read answers with an empty array, so older pages and lookups come back empty.
        server->on("GET", "/rest/v1/*",
            [](const test::ScriptedRequest&) { return test::ScriptedResponse::json(200, QJsonArray()); });
        // Nine groups of a member, for a system administrator's dialog.
        server->on("POST", "/rest/v1/rpc/admin_groups_for_user", [](const test::ScriptedRequest&) {
            // Names run backwards from "Nhóm Z" at i = 0 to "Nhóm R" at i = 8, with "Nhóm W" at i
            // = 3. Row 4 is a bot, and joined is false for i = 0, 3 and 6, so six rows are joined
            // and three are not, the counts the member dialog shows.
            QJsonArray rows;
            for (int i = 0; i < 9; ++i)
                rows.append(QJsonObject {{"group_id", QStringLiteral("a%1").arg(i)},
                    {"group_name", QStringLiteral("Nhóm %1").arg(QChar(u'Z' - i))},
                    {"group_type", i == 4 ? "bot" : "normal"}, {"member_count", i + 1}, {"joined", i % 3 != 0}});
            return test::ScriptedResponse::json(200, rows);
        });
        supabase::ClientOptions options {.url = server->url(), .anonKey = "anon"};
        emptyBackend = std::make_unique<supabase::SupabaseClient>(options);
    }
    // The pause lets requests still in flight finish before the clients go, and the clients are
    // destroyed before the server they talk to.
    void cleanupTestCase()
    {
        QTest::qWait(200);
        liveClient.reset();
        emptyBackend.reset();
        server.reset();
    }
    void init()
    {
        messages = {msg(QStringLiteral("m1"), QStringLiteral("u2"), QStringLiteral("Chào buổi sáng"))};
        members = {
            profile(QStringLiteral("u1"), QStringLiteral("Tôi")), profile(QStringLiteral("u2"), QStringLiteral("Lan"))};
        membersFail = false;
        setGroup(groups, GroupType::Normal);
        setUpContainer();
        makeWindow();
    }
    // The window goes first because its widgets use the container.
    void cleanup()
    {
        window.reset();
        container.reset();
        services.reset();
    }

    // ---- item lists ----

    void itemLists_data()
    {
        QTest::addColumn<QString>("state"); // r recalled, o own, p pinned, e edited
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("room"); // b reply blocked, c comment wording, s text selected
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("items");
        const int text = int(ContentType::Text), html = int(ContentType::Html), image = int(ContentType::Image),
                  poll = int(ContentType::Poll), system = int(ContentType::System), task = int(ContentType::TaskAction);
        const int hover = int(MsgMenuKind::HoverMore), context = int(MsgMenuKind::Context),
                  sheet = int(MsgMenuKind::Sheet);
        // In these rows: own messages add edit and recall; the hover menu has no reply and no
        // dividers; an edited message adds the history entry, worded shorter in hover; HTML can't
        // be edited and hover offers no copy; an image copies the picture; a poll is not
        // forwarded; system lines and recalled messages keep only pin and hide; a blocked room
        // drops reply; comment wording replaces reply.
        QTest::newRow("own text, context")
            << "o" << text << "" << context << "Trả lời|Chỉnh sửa|Sao chép|Chuyển tiếp|Ghim|—|!Thu hồi|!Gỡ ở phía tôi";
        QTest::newRow("other text, context")
            << "" << text << "" << context << "Trả lời|Sao chép|Chuyển tiếp|Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("own edited pinned, hover")
            << "ope" << text << "" << hover
            << "Chỉnh sửa|Lịch sử sửa|Sao chép|Chuyển tiếp|Bỏ ghim|!Thu hồi|!Gỡ ở phía tôi";
        QTest::newRow("own edited, context wording")
            << "oe" << text << "" << context
            << "Trả lời|Chỉnh sửa|Lịch sử chỉnh sửa|Sao chép|Chuyển tiếp|Ghim|—|!Thu hồi|!Gỡ ở phía tôi";
        QTest::newRow("own html: no edit; copy not in hover")
            << "o" << html << "" << hover << "Chuyển tiếp|Ghim|!Thu hồi|!Gỡ ở phía tôi";
        QTest::newRow("html, context copies")
            << "" << html << "" << context << "Trả lời|Sao chép|Chuyển tiếp|Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("image, context only copies the image")
            << "" << image << "" << context << "Trả lời|Sao chép ảnh|Chuyển tiếp|Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("image, hover") << "" << image << "" << hover << "Chuyển tiếp|Ghim|!Gỡ ở phía tôi";
        QTest::newRow("poll not forwarded") << "" << poll << "" << context << "Trả lời|Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("system line") << "" << system << "" << hover << "Ghim|!Gỡ ở phía tôi";
        QTest::newRow("task line") << "" << task << "" << sheet << "Trả lời|Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("recalled own, context") << "ro" << text << "" << context << "Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("recalled own edited, hover") << "roe" << text << "" << hover << "Ghim|!Gỡ ở phía tôi";
        QTest::newRow("recalled, sheet") << "r" << text << "" << sheet << "Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("reply blocked") << "" << text << "b" << context << "Sao chép|Chuyển tiếp|Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("topic or bot room")
            << "" << text << "c" << sheet << "Bình luận|Sao chép|Chọn văn bản|Chuyển tiếp|Ghim|—|!Gỡ ở phía tôi";
        // A text selection puts the copy-selected-part item first with its own divider in the
        // context menu only; it is left out when the message is recalled and never appears in
        // hover.
        QTest::newRow("selected text, context copies it first")
            << "" << html << "s" << context
            << "Sao chép đoạn đã chọn|—|Trả lời|Sao chép|Chuyển tiếp|Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("selected text, recalled meanwhile") << "r" << text << "s" << context << "Ghim|—|!Gỡ ở phía tôi";
        QTest::newRow("selected text, not in the hover menu")
            << "" << text << "s" << hover << "Sao chép|Chuyển tiếp|Ghim|!Gỡ ở phía tôi";
        QTest::newRow("own edited text, sheet")
            << "oe" << text << "" << sheet
            << "Trả lời|Chỉnh sửa|Lịch sử chỉnh sửa|Sao chép|Chọn văn bản|Chuyển tiếp|Ghim|—|!Thu hồi|!Gỡ ở phía tôi";
    }
    void itemLists()
    {
        QFETCH(QString, state);
        QFETCH(int, type);
        QFETCH(QString, room);
        QFETCH(int, kind);
        QFETCH(QString, items);
        Message m = msg(QStringLiteral("m"), QStringLiteral("u2"), QStringLiteral("x"), ContentType(type));
        m.recalled = state.contains(u'r');
        m.pinned = state.contains(u'p');
        m.edited = state.contains(u'e');
        // The message always comes from u2, so ownership here comes only from the facts' own flag,
        // not from the sender.
        const MsgRoomFacts facts {.own = state.contains(u'o'),
            .replyBlocked = room.contains(u'b'),
            .commentWording = room.contains(u'c'),
            .textSelected = room.contains(u's')};
        QCOMPARE(describe(msgMenuItems(MsgMenuKind(kind), m, facts)), items);
    }

    void replyBlocked_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("members"); // "-" not loaded; ids with A admin, D disabled
        QTest::addColumn<bool>("blocked");
        const int ann = int(GroupType::Announcement), dm = int(GroupType::Dm), normal = int(GroupType::Normal);
        // An announcement room blocks replies unless u1 is an admin, and also while members are
        // still loading; a direct chat blocks only when the peer u2 is disabled, not while loading
        // or when the peer is missing; a normal room never blocks.
        QTest::newRow("announcement, members loading") << ann << "-" << true;
        QTest::newRow("announcement, plain member") << ann << "u1,u2A" << true;
        QTest::newRow("announcement, admin member") << ann << "u1A,u2" << false;
        QTest::newRow("dm, peer locked") << dm << "u1,u2D" << true;
        QTest::newRow("dm, peer active") << dm << "u1,u2" << false;
        QTest::newRow("dm, members loading") << dm << "-" << false;
        QTest::newRow("dm, peer absent") << dm << "u1" << false;
        QTest::newRow("normal room") << normal << "-" << false;
    }
    void replyBlocked()
    {
        QFETCH(int, type);
        QFETCH(QString, members);
        QFETCH(bool, blocked);
        std::optional<QList<Profile>> list;
        if (members != QLatin1String("-")) {
            list.emplace();
            for (const QString& item : members.split(u',')) {
                // The first two characters are the id; A or D after it mark an admin or a disabled
                // account.
                const QString id = item.left(2);
                list->append(profile(id, id, item.contains(u'A'), item.contains(u'D')));
            }
        }
        // The arguments are the room type, the current user's id, the member list or none, and the
        // peer's id.
        QCOMPARE(isReplyBlocked(GroupType(type), QStringLiteral("u1"), list, QStringLiteral("u2")), blocked);
        // The page reads the same facts from its providers once the list is there.
        if (members == QLatin1String("-"))
            return;
        // `members` here names the column, so the field is reached through this->.
        this->members = *list;
        setGroup(groups, GroupType(type), QStringLiteral("u2"));
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        (void)tl::test::wait(container->future(groupMembersProvider(QStringLiteral("g1"))));
        // The page also needs the group itself before it knows the room type.
        QTRY_VERIFY(container->read(groupByIdProvider(QStringLiteral("g1"))).has_value());
        QCOMPARE(page->actions()->menus()->roomFacts(messages.first()).replyBlocked, blocked);
    }

    // ---- the hover bar ----

    void hoverBarFollowsThePointer()
    {
        // A recalled message one minute after m1.
        Message recalled = msg(QStringLiteral("m2"), QStringLiteral("u2"), QStringLiteral("x"), ContentType::Text, 1);
        recalled.recalled = true;
        messages.append(recalled);
        // Changed messages need a new container and window.
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        auto* view = page->history()->view();
        QTRY_VERIFY(rowOf(page, QStringLiteral("m2")) >= 0);
        QTest::mouseMove(view->viewport(), pieceCentre(page, rowOf(page, QStringLiteral("m1"))));
        auto* bar = page->actions()->hoverBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->messageId(), QStringLiteral("m1"));
        QVERIFY(bar->reactionButton()->isVisibleTo(bar) && bar->replyButton()->isVisibleTo(bar));
        QTest::mouseMove(view->viewport(), pieceCentre(page, rowOf(page, QStringLiteral("m2"))));
        QTRY_COMPARE(bar->messageId(), QStringLiteral("m2"));
        // Over the recalled message the bar keeps only the more button.
        QVERIFY(!bar->reactionButton()->isVisibleTo(bar) && !bar->replyButton()->isVisibleTo(bar));
        QVERIFY(bar->moreButton()->isVisibleTo(bar));
        // The pure rule agrees: a recalled message shows neither the reaction nor the reply
        // button.
        QCOMPARE(hoverButtons(recalled, false), (HoverButtons {.reaction = false, .reply = false, .more = true}));
        // Back on m1: a quick reaction is stored by key and the bar goes.
        QTest::mouseMove(view->viewport(), pieceCentre(page, rowOf(page, QStringLiteral("m1"))));
        QTRY_COMPARE(bar->messageId(), QStringLiteral("m1"));
        QTest::mouseClick(bar->reactionButton(), Qt::LeftButton);
        QMenu* popup = nullptr;
        // The reaction button opens the quick-reaction popup, whose buttons are named by the key
        // that gets stored.
        QTRY_VERIFY((popup = shownMenu(QStringLiteral("quickReactions"))));
        auto* heart = popup->findChild<QToolButton*>(QStringLiteral("heart"));
        QVERIFY(heart);
        heart->click();
        QTRY_COMPARE(services->calls, QStringList {QStringLiteral("react:m1:heart")});
        // Once the reaction is sent the bar hides.
        QTRY_VERIFY(!bar->isVisible());
    }

    // ---- the dispatcher ----

    void dispatcherToasts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("toastType");
        QTest::addColumn<QString>("text");
        // A toast type of -1 means no toast at all is expected.
        const int ok = int(AppToastType::Success), err = int(AppToastType::Error);
        QTest::newRow("pin") << "pin" << false << false << "pin:m1:1" << ok << "Đã ghim tin nhắn";
        QTest::newRow("unpin") << "pin" << true << false << "pin:m1:0" << ok << "Đã bỏ ghim";
        QTest::newRow("pin refused") << "pin" << false << true << "pin:m1:1" << err
                                     << "Không thể thực hiện thao tác này";
        QTest::newRow("recall") << "recall" << false << false << "recall:m1" << ok << "Đã thu hồi tin nhắn";
        QTest::newRow("recall refused") << "recall" << false << true << "recall:m1" << err << "Thu hồi thất bại";
        QTest::newRow("hide") << "hide" << false << false << "hide:m1" << ok << "Đã gỡ tin nhắn ở phía bạn";
        // A refused hide comes back as false rather than as an exception, and must still give the
        // error toast.
        QTest::newRow("hide refused: no false success")
            << "hide" << false << true << "hide:m1" << err << "Không thể thực hiện thao tác này";
        // Forwarding opens the dialog with the message and the current room and shows no toast; an
        // unknown key does nothing.
        QTest::newRow("forward") << "forward" << false << false << "forward:m1:g1" << -1 << "";
        QTest::newRow("unknown key") << "dance" << false << false << "" << -1 << "";
    }
    void dispatcherToasts()
    {
        QFETCH(QString, key);
        QFETCH(bool, pinned);
        QFETCH(bool, fails);
        QFETCH(QString, call);
        QFETCH(int, toastType);
        QFETCH(QString, text);
        auto* page = openPage();
        // One case flag drives both kinds of failure: thrown errors for pin and recall, a false
        // result for hide.
        services->fail = fails;
        services->hideAccepted = !fails;
        Message m = messages.first();
        m.pinned = pinned;
        // The action is given as a string key here; other cases pass MsgAction values.
        tl::test::wait(page->actions()->menus()->handleMsgAction(key, m));
        // Exactly one call for a known key, none for an unknown one.
        QCOMPARE(services->calls, call.isEmpty() ? QStringList() : QStringList {call});
        AppToastBanner* shown = shownToast(page);
        if (toastType < 0) {
            QVERIFY(!shown);
            return;
        }
        QVERIFY(shown);
        QCOMPARE(int(shown->type()), toastType);
        QCOMPARE(shown->message(), text);
    }

    // Reply sets only the target; edit takes the message, drops the reply and fills the composer:
    // the markdown form from a menu, the stored text from the sheet.
    void replyAndEdit()
    {
        auto* page = openPage();
        MessageActionMenus* menus = page->actions()->menus();
        // Stored content with outer spaces, an escaped ampersand, bold tags and a run of blank
        // lines, so its markdown form certainly differs from the stored text.
        const Message stored
            = msg(QStringLiteral("m9"), QStringLiteral("u1"), QStringLiteral("  a &amp; <b>b</b>\n\n\n\nc  "));
        QStringList texts;
        int focus = 0;
        connect(menus, &MessageActionMenus::inputTextRequested, this, [&](const QString& t) { texts << t; });
        connect(menus, &MessageActionMenus::inputFocusRequested, this, [&] { ++focus; });
        // Reply sets the target and asks once for focus.
        tl::test::wait(menus->handleMsgAction(MsgAction::Reply, messages.first()));
        QCOMPARE(menus->replyTo()->id, QStringLiteral("m1"));
        QCOMPARE(focus, 1);
        // Starting an edit clears the reply. With false the composer gets the markdown form, with
        // true the stored text, and `texts` records them in that order.
        tl::test::wait(menus->handleMsgAction(MsgAction::Edit, stored, false));
        QVERIFY(!menus->replyTo());
        QCOMPARE(menus->editing()->id, QStringLiteral("m9"));
        tl::test::wait(menus->handleMsgAction(MsgAction::Edit, stored, true));
        QCOMPARE(texts, (QStringList {TextFormatUtils::htmlToMarkdown(stored.content), stored.content}));
        QVERIFY(texts[0] != texts[1]);
        // Copy puts the markdown form on the clipboard.
        tl::test::wait(menus->handleMsgAction(MsgAction::Copy, stored));
        // Copy uses the markdown form, then shows the success toast.
        QCOMPARE(services->copied, TextFormatUtils::htmlToMarkdown(stored.content));
        QCOMPARE(toastText(page), QStringLiteral("Đã sao chép"));
    }

    void copyImage_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("downloadFails");
        QTest::addColumn<bool>("clipboardTakes");
        QTest::addColumn<QString>("text");
        // A failed download and a refused clipboard give the same error toast; a message with
        // several pictures does nothing at all.
        QTest::newRow("copied") << false << false << true << "Đã sao chép ảnh";
        QTest::newRow("download fails") << false << true << true << "Không sao chép được ảnh";
        QTest::newRow("clipboard refuses") << false << false << false << "Không sao chép được ảnh";
        QTest::newRow("several pictures: nothing") << true << false << true << "";
    }
    void copyImage()
    {
        QFETCH(bool, multi);
        QFETCH(bool, downloadFails);
        QFETCH(bool, clipboardTakes);
        QFETCH(QString, text);
        auto* page = openPage();
        services->imageDownloadFails = downloadFails;
        services->clipboardTakesImage = clipboardTakes;
        Message m = msg(QStringLiteral("p1"), QStringLiteral("u2"), QString(), ContentType::Image);
        // A single picture's metadata is the file object itself; several go in a "files" array.
        const QJsonObject file {{"url", "https://files.test/a.png"}, {"name", "a.png"}, {"size", 10}};
        if (multi)
            m.metadata.insert(QStringLiteral("files"), QJsonArray {file, file});
        else
            m.metadata = file;
        tl::test::wait(page->actions()->menus()->copyMessageImage(m));
        // For several pictures nothing is downloaded and no toast is shown.
        if (text.isEmpty()) {
            QVERIFY(services->calls.isEmpty());
            QVERIFY(!shownToast(page));
            return;
        }
        // The download is asked for before anything reaches the clipboard.
        QCOMPARE(services->calls.first(), QStringLiteral("bytes:https://files.test/a.png"));
        QCOMPARE(toastText(page), text);
    }

    // The picture to copy comes from the loader's disk cache, fetched once when missing.
    void imageBytesFromTheDiskCache()
    {
        // Counts how often the server hands out the picture.
        int served = 0;
        server->on("GET", "/pic.png", [&served](const test::ScriptedRequest&) {
            ++served;
            return test::ScriptedResponse::text(200, QByteArray("\x89PNG-bytes"));
        });
        QTemporaryDir dir;
        ImageLoader loader;
        // An empty temporary cache, so the first fetch has to download.
        loader.setCacheDirectory(dir.path());
        const QString url = server->url().toString() + QStringLiteral("/pic.png");
        QCOMPARE(tl::test::wait(loader.fileBytes(url)), QByteArray("\x89PNG-bytes"));
        // The second fetch is served from the disk cache: the server saw one request and the
        // loader started one download.
        QCOMPARE(tl::test::wait(loader.fileBytes(url)), QByteArray("\x89PNG-bytes"));
        QCOMPARE(served, 1);
        QCOMPARE(loader.downloadsStarted(), 1);
        // Fetching /missing.png from the server throws, and so does a file: address.
        QVERIFY_THROWS_EXCEPTION(std::exception,
            tl::test::wait(loader.fileBytes(server->url().toString() + QStringLiteral("/missing.png"))));
        QVERIFY_THROWS_EXCEPTION(
            std::exception, tl::test::wait(loader.fileBytes(QStringLiteral("file:///etc/hostname"))));
    }

    // ---- menus on the page ----

    void contextMenuMarksItsRowAndDispatches()
    {
        auto* page = openPage();
        auto* view = page->history()->view();
        QTRY_VERIFY(rowOf(page, QStringLiteral("m1")) >= 0);
        const int row = rowOf(page, QStringLiteral("m1"));
        // The right click on m1's bubble opens the message menu, records m1 as the row with an
        // open menu and highlights it.
        rightClick(view->viewport(), pieceCentre(page, row));
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = shownMenu(QStringLiteral("messageMenu"))));
        QCOMPARE(labels(menu).join(u'|'), QStringLiteral("Trả lời|Sao chép|Chuyển tiếp|Ghim|—|Gỡ ở phía tôi"));
        QCOMPARE(page->actions()->menus()->menuOpenId(), QStringLiteral("m1"));
        QVERIFY(page->actions()->rowFlags(messages.first()).highlighted);
        // Items carry their action key as data, so the pin item is found and triggered without
        // clicking.
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String("pin"))
                a->trigger();
        menu->close();
        // The pin runs after the menu closes; then the mark goes and the success toast appears.
        QTRY_COMPARE(services->calls, QStringList {QStringLiteral("pin:m1:1")});
        QTRY_VERIFY(page->actions()->menus()->menuOpenId().isEmpty());
        QTRY_COMPARE(toastText(page), QStringLiteral("Đã ghim tin nhắn"));
        // Dismissed: clears the mark, runs nothing.
        services->calls.clear();
        // Closing the menu without a choice clears the mark; the pause gives any stray action time
        // to reach the call log.
        rightClick(view->viewport(), pieceCentre(page, row));
        QTRY_VERIFY((menu = shownMenu(QStringLiteral("messageMenu"))));
        menu->close();
        QTRY_VERIFY(page->actions()->menus()->menuOpenId().isEmpty());
        QTest::qWait(30);
        QVERIFY(services->calls.isEmpty());
    }

    // Right clicks: the composer's field keeps its own editing menu, a history row gets the
    // message menu, and the hover bar still follows the pointer afterwards.
    void rightClickMenusByPlace()
    {
        auto* page = openPage();
        auto* view = page->history()->view();
        QTRY_VERIFY(rowOf(page, QStringLiteral("m1")) >= 0);
        // Something on the clipboard, so the field's own menu offers paste.
        QApplication::clipboard()->setText(QStringLiteral("dán vào"));
        QWidget* field = page->composer()->input()->viewport();
        rightClick(field, QPoint(10, 10));
        QMenu* fieldMenu = nullptr;
        // The field's menu has no known object name, so the first visible menu is taken.
        QTRY_VERIFY(fieldMenu = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                    return m;
            return static_cast<QMenu*>(nullptr);
        }());
        QVERIFY(fieldMenu->objectName() != QLatin1String("messageMenu"));
        QVERIFY(labels(fieldMenu).contains(QStringLiteral("Dán")));
        // The field's menu must not mark any message.
        QVERIFY(page->actions()->menus()->menuOpenId().isEmpty());
        fieldMenu->close();
        QTest::qWait(20);

        rightClick(view->viewport(), pieceCentre(page, rowOf(page, QStringLiteral("m1"))));
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = shownMenu(QStringLiteral("messageMenu"))));
        menu->close();
        QTRY_VERIFY(page->actions()->menus()->menuOpenId().isEmpty());
        // One pixel off the point used before, so this is a fresh move after the menu closed and
        // the hover bar comes back.
        QTest::mouseMove(view->viewport(), pieceCentre(page, rowOf(page, QStringLiteral("m1"))) + QPoint(1, 0));
        QTRY_VERIFY(page->actions()->hoverBar()->isVisible());
        QCOMPARE(page->actions()->hoverBar()->messageId(), QStringLiteral("m1"));
    }

    void sheetRunsItsRows()
    {
        auto* page = openPage();
        MessageActionMenus* menus = page->actions()->menus();
        // On this page showMessageMenu opens the sheet form of the menu.
        menus->showMessageMenu(messages.first());
        QTRY_VERIFY(menus->openSheet());
        QWidget* content = menus->openSheet()->content();
        QVERIFY(content->findChild<QPushButton*>(QStringLiteral("sheet_selectText")));
        // Sheet rows are named "sheet_" plus their action key.
        auto* hide = content->findChild<QPushButton*>(QStringLiteral("sheet_hide"));
        QVERIFY(hide);
        QCOMPARE(hide->palette().color(QPalette::ButtonText).isValid(), true);
        hide->click();
        // The hide row runs the hide, followed by its success toast.
        QTRY_COMPARE(services->calls, QStringList {QStringLiteral("hide:m1")});
        QTRY_COMPARE(toastText(page), QStringLiteral("Đã gỡ tin nhắn ở phía bạn"));
        // The reaction row stores a key.
        services->calls.clear();
        menus->showMessageMenu(messages.first());
        // The earlier sheet may still be closing, so the case waits for a fresh one before
        // pressing its reaction row.
        QTRY_VERIFY(menus->openSheet() && !menus->openSheet()->isClosing());
        menus->openSheet()->content()->findChild<QToolButton*>(QStringLiteral("react_wow"))->click();
        QTRY_COMPARE(services->calls, QStringList {QStringLiteral("react:m1:wow")});
    }

    void editHistoryDialog_data()
    {
        QTest::addColumn<int>("outcome"); // 0 entries, 1 empty, 2 error
        QTest::addColumn<QString>("state");
        QTest::newRow("entries") << 0 << "list";
        QTest::newRow("none") << 1 << "empty";
        QTest::newRow("failed") << 2 << "error";
    }
    void editHistoryDialog()
    {
        QFETCH(int, outcome);
        QFETCH(QString, state);
        // Overridden on the case's container before the page opens: outcome 0 gives two entries, 1
        // none and 2 an error.
        container->overrideWith(
            editHistoryProvider, [outcome](state::Ref&, const QString&) -> QCoro::Task<QList<EditHistoryEntry>> {
                if (outcome == 2)
                    throw std::runtime_error("offline");
                QList<EditHistoryEntry> out;
                if (outcome == 0) {
                    // The newest entry comes first and holds markup; the dialog must show both
                    // texts as given and in this order.
                    out.append({QStringLiteral("h2"), QStringLiteral("<b>bản hai</b>"), QDateTime::currentDateTime()});
                    out.append(
                        {QStringLiteral("h1"), QStringLiteral("bản một"), QDateTime::currentDateTime().addDays(-1)});
                }
                co_return out;
            });
        auto* page = openPage();
        ModalRoute* route = EditHistoryDialog::open(page, *container, QStringLiteral("m1"));
        auto* dialog = qobject_cast<EditHistoryDialog*>(route->content());
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->bodyState(), state);
        if (outcome == 0)
            QCOMPARE(dialog->shownTexts(), (QStringList {QStringLiteral("<b>bản hai</b>"), QStringLiteral("bản một")}));
        // The dialog surface stays at most 440 wide even in a 1000-wide window.
        QVERIFY(route->surface()->width() <= 440);
        route->content()->findChild<QPushButton*>(QStringLiteral("editHistoryClose"))->click();
        // After the close button the route may still be closing or already gone.
        QTRY_VERIFY(route->isClosing() || !ModalRoute::topmost(page));
    }

    // ---- multi-select ----

    void transcript_data()
    {
        QTest::addColumn<QString>("items"); // minute offset from now:content:flags (r recalled)
        QTest::addColumn<QString>("expected");
        // Each item is "HHMM:content" or "-NdHHMM:content", with ":r" for a recalled one. A
        // same-day time shows only the clock, the day before a word for yesterday, an earlier day
        // of the same year day and month, another year the full date. Trailing blanks go, line
        // breaks and markup stay, and a recalled message shows a placeholder.
        QTest::newRow("two today") << "0905:một;0907:hai"
                                   << "[09:05] Lan: một\n[09:07] Lan: hai";
        QTest::newRow("recalled, html, lines")
            << "0901:x:r;0902:<b>đậm</b>;0903:dòng 1\ndòng 2   "
            << "[09:01] Lan: [Tin nhắn đã thu hồi]\n[09:02] Lan: <b>đậm</b>\n[09:03] Lan: dòng 1\ndòng 2";
        QTest::newRow("yesterday") << "-1d0800:hôm qua"
                                   << "[Hôm qua, 08:00] Lan: hôm qua";
        QTest::newRow("earlier this year") << "-30d0800:cũ"
                                           << "[14/11, 08:00] Lan: cũ";
        QTest::newRow("last year") << "-400d0800:rất cũ"
                                   << "[09/11/2025, 08:00] Lan: rất cũ";
    }
    void transcript()
    {
        QFETCH(QString, items);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
        QList<Message> list;
        int n = 0;
        // Fields are split on ':', so no content in these rows holds a colon.
        for (const QString& item : items.split(u';')) {
            QString when = item.section(u':', 0, 0);
            int days = 0;
            if (when.startsWith(u'-')) {
                // "-400d0800" gives 400 days and leaves "0800" as the time.
                days = when.mid(1, when.indexOf(u'd') - 1).toInt();
                when = when.mid(when.indexOf(u'd') + 1);
            }
            Message m = msg(QString::number(n++), QStringLiteral("u2"), item.section(u':', 1, 1));
            // The first two digits are the hour, the rest the minute.
            m.createdAt = QDateTime(now.date().addDays(-days), QTime(when.left(2).toInt(), when.mid(2).toInt()));
            m.recalled = item.section(u':', 2, 2) == QLatin1String("r");
            list.append(m);
        }
        // The transcript is built against `now`, which decides the date prefixes.
        QCOMPARE(selectionTranscript(list, now), expected);
    }

    void ctrlClickSelectsAndCopies()
    {
        // Three messages at 09:05, 09:07 and 09:09 from the peer, the user and the peer.
        messages = {msg(QStringLiteral("m1"), QStringLiteral("u2"), QStringLiteral("một"), ContentType::Text, 5),
            msg(QStringLiteral("m2"), QStringLiteral("u1"), QStringLiteral("hai"), ContentType::Text, 7),
            msg(QStringLiteral("m3"), QStringLiteral("u2"), QStringLiteral("ba"), ContentType::Text, 9)};
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        auto* view = page->history()->view();
        QTRY_VERIFY(rowOf(page, QStringLiteral("m3")) >= 0);
        MessageSelection* selection = page->actions()->selection();
        // A fixed clock on the messages' own day makes the transcript use bare times.
        selection->setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0)); });
        // Picked newest first, copied oldest first; a plain click selects nothing.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pieceCentre(page, rowOf(page, QStringLiteral("m2"))));
        // A plain click selects nothing.
        QVERIFY(selection->isEmpty());
        // Picked newest first: m3, then m1, then m2.
        for (const char* id : {"m3", "m1", "m2"})
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                pieceCentre(page, rowOf(page, QString::fromLatin1(id))));
        QCOMPARE(selection->count(), 3);
        // A selected message's row carries the selected flag.
        QVERIFY(page->actions()->rowFlags(messages[0]).selected);
        // Ctrl+click again deselects.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
            pieceCentre(page, rowOf(page, QStringLiteral("m2"))));
        // A second Ctrl+click on m2 drops it, leaving m1 and m3.
        QCOMPARE(selection->count(), 2);
        SelectionBar* bar = page->actions()->selectionBar();
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("Đã chọn 2 tin"));
        // The selection bar grows to its full height; it animates, hence the wait.
        QTRY_COMPARE(bar->height(), SelectionBar::kHeight);
        // Ctrl+C through the composer's entry copies and clears.
        QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        // The composer offers its keys here first; true means the selection took Ctrl+C, copying
        // m1 and m3 oldest first and clearing the selection.
        QVERIFY(page->actions()->handleComposerKey(&ctrlC));
        QTRY_COMPARE(services->copied, QStringLiteral("[09:05] Lan: một\n[09:09] Lan: ba"));
        QCOMPARE(toastText(page), QStringLiteral("Đã copy 2 tin nhắn"));
        QVERIFY(selection->isEmpty());
        QTRY_COMPARE(bar->height(), 0);
        // With nothing selected Escape and Ctrl+C stay the composer's.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // With nothing selected both keys are refused and stay the composer's.
        QVERIFY(!page->actions()->handleComposerKey(&esc));
        QVERIFY(!page->actions()->handleComposerKey(&ctrlC));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
            pieceCentre(page, rowOf(page, QStringLiteral("m1"))));
        // Once something is selected again, Escape is taken and clears it.
        QVERIFY(page->actions()->handleComposerKey(&esc));
        QVERIFY(selection->isEmpty());
    }

    // ---- bubble text and reactions in the room ----

    // Text dragged over inside a bubble goes to the clipboard with Ctrl+C in the list; while
    // messages are multi-selected, Ctrl+C copies their transcript instead.
    void bubbleTextSelectionBesideTheMultiSelection()
    {
        messages = {
            msg(QStringLiteral("m1"), QStringLiteral("u2"), QStringLiteral("một hai ba bốn năm"), ContentType::Text, 5),
            msg(QStringLiteral("m2"), QStringLiteral("u1"), QStringLiteral("sáu"), ContentType::Text, 7)};
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        auto* view = page->history()->view();
        QTRY_VERIFY(rowOf(page, QStringLiteral("m2")) >= 0);
        const int row = rowOf(page, QStringLiteral("m1"));
        const QRect r = view->rowRect(row);
        auto* b = dynamic_cast<const MessageBubble*>(&view->source()->rowAt(row));
        std::optional<QPoint> start, end;
        // Finds the points over text positions 0 and 5, so the drag covers the first five
        // characters of m1.
        for (int y = 0; y < r.height() && !end; ++y)
            for (int x = 0; x < r.width(); ++x) {
                const int pos = b->textPositionAt(QPoint(x, y), r.width());
                if (pos == 0 && !start)
                    start = r.topLeft() + QPoint(x, y);
                if (pos == 5 && !end)
                    end = r.topLeft() + QPoint(x, y);
            }
        QVERIFY(start && end);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, *start);
        // A move with the left button held, sent directly so it extends the selection between
        // press and release.
        QMouseEvent move(
            QEvent::MouseMove, *end, view->viewport()->mapToGlobal(*end), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, *end);
        BubbleTextSelection* text = page->history()->textSelection();
        QVERIFY(text->selectedText().startsWith(QStringLiteral("một h")));
        QVERIFY(page->actions()->selection()->isEmpty()); // no message was picked
        QApplication::clipboard()->clear();
        // Ctrl+C on the list copies the selected text straight to the system clipboard.
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), text->selectedText());

        // A right click on it offers to copy just that part, first.
        rightClick(view->viewport(), *start);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = shownMenu(QStringLiteral("messageMenu"))));
        QCOMPARE(labels(menu).first(), QStringLiteral("Sao chép đoạn đã chọn"));
        // The copy-selection item goes through the action services and ends with the copy toast.
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String("copySelection"))
                a->trigger();
        menu->close();
        QTRY_COMPARE(services->copied, text->selectedText());
        QCOMPARE(toastText(page), QStringLiteral("Đã sao chép"));
        // The other message has nothing selected: no such entry.
        rightClick(view->viewport(), pieceCentre(page, rowOf(page, QStringLiteral("m2"))));
        QTRY_VERIFY((menu = shownMenu(QStringLiteral("messageMenu"))));
        QVERIFY(!labels(menu).contains(QStringLiteral("Sao chép đoạn đã chọn")));
        menu->close();
        QTRY_VERIFY(page->actions()->menus()->menuOpenId().isEmpty());

        // Ctrl+click picks the message and clears the text; Ctrl+C is then the transcript's.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, *start);
        // The Ctrl+click on the selected text picks the message and drops the text selection, so
        // Ctrl+C now copies a transcript with m1's full content.
        QVERIFY(!text->hasSelection());
        QCOMPARE(page->actions()->selection()->count(), 1);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(services->copied.contains(QStringLiteral("một hai ba bốn năm")));
    }

    // A reaction chip opens who reacted with what on that reaction; the viewer's own row takes
    // it back through the room's reaction toggle.
    void chipOpensTheReactionList()
    {
        Message m = msg(QStringLiteral("m1"), QStringLiteral("u2"), QStringLiteral("một"), ContentType::Text, 5);
        // Two reactions: the peer's laugh and the viewer's heart.
        m.reactions = {{QStringLiteral("u2"), QStringLiteral("laugh"), QStringLiteral("Lan"), std::nullopt},
            {QStringLiteral("u1"), QStringLiteral("heart"), QStringLiteral("Tôi"), std::nullopt}};
        messages = {m};
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        auto* view = page->history()->view();
        QTRY_VERIFY(rowOf(page, QStringLiteral("m1")) >= 0);
        const int row = rowOf(page, QStringLiteral("m1"));
        auto* b = dynamic_cast<const MessageBubble*>(&view->source()->rowAt(row));
        const QRect r = view->rowRect(row);
        // The chip at index 1; the tooltip check below confirms it is the heart.
        const QPoint heart = b->chipRect(r.width(), 1).center().toPoint() + r.topLeft();
        // On a wide window the chip names who reacted once the pointer rests on it.
        QTest::mouseMove(view->viewport(), heart);
        QTRY_COMPARE(page->history()->tooltips()->shownText(), QStringLiteral("❤️  Tôi"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, heart);
        ModalRoute* route = nullptr;
        QTRY_VERIFY((route = ModalRoute::topmost(page)));
        auto* sheet = route->findChild<ReactionListSheet*>();
        QVERIFY(sheet);
        // The sheet opens filtered to the clicked reaction, with the viewer's row only, which may
        // be removed.
        QCOMPARE(sheet->selection(), std::optional<QString>(QStringLiteral("heart")));
        QCOMPARE(sheet->list()->rowCount(), 1);
        QVERIFY(sheet->isRemovable(0));
        auto* list = sheet->list()->view();
        QTRY_VERIFY(list->rowRect(0).height() > 0);
        // Clicking the viewer's own row goes through the room's reaction toggle, which the fake
        // records as a reaction call.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
        QTRY_VERIFY(services->calls.contains(QStringLiteral("react:m1:heart")));
    }

    // Dragging a message sideways answers it, as the menus' reply would; a drag that starts on
    // the text selects instead, and a room where replies are blocked does not move.
    void swipeRepliesInTheRoom()
    {
        messages = {msg(QStringLiteral("m1"), QStringLiteral("u2"), QStringLiteral("một hai ba"), ContentType::Text, 5),
            msg(QStringLiteral("m2"), QStringLiteral("u1"), QStringLiteral("bốn"), ContentType::Text, 7)};
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        auto* view = page->history()->view();
        QTRY_VERIFY(rowOf(page, QStringLiteral("m2")) >= 0);
        // Drags a message sideways by dx: the start is either over text position 0 or a point of
        // the piece with no text cursor, and moves go out in 6-pixel steps until |dx| is passed,
        // so 66 gives moves at 0, 6, …, 66. After the release the bubble must slide back to 0.
        const auto drag = [&](const QString& id, int dx, bool onText) {
            const int row = rowOf(page, id);
            const QRect r = view->rowRect(row);
            auto* b = dynamic_cast<const MessageBubble*>(&view->source()->rowAt(row));
            const QRect piece = b->pieceRect(r.width());
            std::optional<QPoint> start;
            for (int y = piece.top() + 2; y < piece.bottom() && !start; ++y)
                for (int x = piece.left() + 2; x < piece.right() && !start; ++x)
                    if (onText ? b->textPositionAt(QPoint(x, y), r.width()) == 0
                               : b->textCursorAt(QPoint(x, y), r.width(), false) < 0)
                        start = r.topLeft() + QPoint(x, y);
            QVERIFY(start);
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, *start);
            for (int x = 0; std::abs(x) <= std::abs(dx); x += dx > 0 ? 6 : -6) {
                QMouseEvent move(QEvent::MouseMove, *start + QPoint(x, 0),
                    view->viewport()->mapToGlobal(*start + QPoint(x, 0)), Qt::NoButton, Qt::LeftButton, {});
                QApplication::sendEvent(view->viewport(), &move);
            }
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, *start + QPoint(dx, 0));
            QTRY_COMPARE(b->swipeOffset(), 0.0); // slid back
        };
        MessageActionMenus* menus = page->actions()->menus();
        // Dragging the peer's m1 66 pixels right arms the swipe once and sets the reply target.
        drag(QStringLiteral("m1"), 66, false);
        QTRY_VERIFY(menus->replyTo());
        QCOMPARE(menus->replyTo()->id, QStringLiteral("m1"));
        QCOMPARE(page->history()->swipe()->armings(), 1);
        drag(QStringLiteral("m2"), -66, false); // my own, to the left
        QTRY_COMPARE(menus->replyTo()->id, QStringLiteral("m2"));
        menus->clearReply();
        QTest::qWait(50); // the composer's reply bar goes, the list takes its room
        // Starting on the text makes the drag a selection, with no reply.
        drag(QStringLiteral("m1"), 66, true); // on the text: a selection
        QVERIFY(!menus->replyTo());
        QVERIFY(page->history()->textSelection()->hasSelection());
        // The page is deleted first; makeWindow then replaces the window for the direct-chat
        // round.
        delete page;

        // A direct chat with a disabled peer takes no answers.
        setGroup(groups, GroupType::Dm, QStringLiteral("u2"));
        // The peer's account is disabled, which blocks replies in a direct chat.
        members = {profile(QStringLiteral("u1"), QStringLiteral("Tôi")),
            profile(QStringLiteral("u2"), QStringLiteral("Lan"), false, true)};
        setUpContainer();
        makeWindow();
        page = openPage();
        view = page->history()->view();
        QTRY_VERIFY(rowOf(page, QStringLiteral("m2")) >= 0);
        // The swipe is tried only once the page knows replies are blocked; it then neither arms
        // nor sets a reply.
        QTRY_VERIFY(page->actions()->menus()->roomFacts(messages.first()).replyBlocked);
        drag(QStringLiteral("m1"), 66, false);
        QTest::qWait(30);
        QVERIFY(!page->actions()->menus()->replyTo());
        QCOMPARE(page->history()->swipe()->armings(), 0);
    }

    // ---- links ----

    void urlScanner_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        // Only http and https are found, in any letter case, and the first one wins. A URL ends at
        // any blank, the wide unicode space too, keeps its trailing punctuation, and a scheme with
        // nothing after it gives nothing.
        QTest::newRow("plain") << "https://a.vn/x"
                               << "https://a.vn/x";
        QTest::newRow("punctuation kept") << "(xem https://a.vn/x)."
                                          << "https://a.vn/x).";
        QTest::newRow("any case") << "HTTP://A.VN y"
                                  << "HTTP://A.VN";
        QTest::newRow("first of two") << "http://a b https://c"
                                      << "http://a";
        QTest::newRow("nothing after the scheme") << "https:// x"
                                                  << "";
        QTest::newRow("mention") << "@Lan"
                                 << "";
        QTest::newRow("other scheme") << "ftp://a.vn"
                                      << "";
        QTest::newRow("unicode blank ends it") << QString::fromUtf8("https://a.vn\u3000b") << "https://a.vn";
    }
    void urlScanner()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QCOMPARE(matchMessageUrl(text).value_or(QString()), url);
    }

    void linkHitTestOnADrawnRow()
    {
        // m1 puts a link alone on its first line with a longer line under it, so the bubble has
        // room to the right of the link; m2 holds a mention ended by a zero-width space.
        messages
            = {msg(QStringLiteral("m1"), QStringLiteral("u2"),
                   QStringLiteral(
                       "https://vi.wikipedia.org/wiki/Hà_Nội\nmột dòng dài hơn hẳn dòng liên kết ở trên nhiều lắm")),
                msg(QStringLiteral("m2"), QStringLiteral("u2"), QStringLiteral("chào @Lan\u200B nhé"),
                    ContentType::Text, 1)};
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        auto* view = page->history()->view();
        QTRY_VERIFY(rowOf(page, QStringLiteral("m2")) >= 0);
        const int row = rowOf(page, QStringLiteral("m1"));
        // pointOnLink finds the link through the bubble's own link test, and linkUrlAt must map
        // that point back to the address.
        const auto on = pointOnLink(page, row);
        QVERIFY(on);
        QCOMPARE(linkUrlAt(view, *on).value_or(QString()), QStringLiteral("https://vi.wikipedia.org/wiki/Hà_Nội"));
        // Just past the end of the link's line, still inside the bubble (the next line is longer).
        const auto last = pointOnLink(page, row, true);
        // Twelve pixels right of the link's rightmost point, still inside the bubble, as the next
        // check confirms.
        const QPoint past = *last + QPoint(12, 0);
        QVERIFY(dynamic_cast<const MessageBubble*>(&view->source()->rowAt(row))
                    ->pieceRect(view->rowRect(row).width())
                    .translated(view->rowRect(row).topLeft())
                    .contains(past));
        QVERIFY(!linkUrlAt(view, past));
        // There a right click opens the message menu, on the link the link menu.
        rightClick(view->viewport(), past);
        // Away from the link the message menu opens; on it the link menu with copy and visit.
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = shownMenu(QStringLiteral("messageMenu"))));
        menu->close();
        QTRY_VERIFY(page->actions()->menus()->menuOpenId().isEmpty());
        rightClick(view->viewport(), *on);
        QTRY_VERIFY((menu = shownMenu(QStringLiteral("linkMenu"))));
        QCOMPARE(
            labels(menu), (QStringList {QStringLiteral("Sao chép liên kết"), QStringLiteral("Truy cập liên kết")}));
        // The first action copies the address, with its own toast.
        menu->actions().first()->trigger();
        menu->close();
        QTRY_COMPARE(services->copied, QStringLiteral("https://vi.wikipedia.org/wiki/Hà_Nội"));
        QTRY_COMPARE(toastText(page), QStringLiteral("Đã sao chép liên kết"));
        // A mention has a tap but no address.
        const auto mention = pointOnLink(page, rowOf(page, QStringLiteral("m2")));
        // The mention is tappable, so pointOnLink finds it, but it carries no address.
        QVERIFY(mention);
        QVERIFY(!linkUrlAt(view, *mention));
    }

    void visitOpensOnlyWebAndMail_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://a.vn/x)." << true;
        QTest::newRow("http") << "http://a.vn" << true;
        QTest::newRow("mailto") << "mailto:lan@a.vn" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom handler") << "teamlume-x://run" << false;
        QTest::newRow("does not parse") << "http://[::1" << false;
    }
    void visitOpensOnlyWebAndMail()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        UrlRecorder recorder;
        // The recorder takes every scheme that could reach the system launcher, so nothing opens
        // for real and a refused address would still show up in urls.
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "teamlume-x"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
        auto* page = openPage();
        // visitLink reports whether it opened; only web and mail addresses go through, and one
        // that doesn't parse doesn't.
        QCOMPARE(visitLink(page, url), opened);
        QCOMPARE(recorder.urls.size(), opened ? 1 : 0);
        // The opened address begins like the given one; the decoded form is compared so escaping
        // makes no difference.
        if (opened)
            QCOMPARE(recorder.urls.first().toString(QUrl::FullyDecoded).left(8), url.left(8));
        // The handlers are removed so later cases reach the system's launcher again.
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "teamlume-x"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // ---- the user popup ----

    void popupPlacement_data()
    {
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("above");
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("tail");
        // With three rows the popup goes above once the anchor is 166 below the top, with two rows
        // from 119. The tail sits at anchor x minus the left edge: 100 − 84 = 16, 900 − 752 = 148,
        // 200 − 10 = 190, 100 − 0 = 100; at x 980 it stops at 224, and near the left edge it stays
        // 16.
        QTest::newRow("165 below the top: below")
            << QPointF(100, 165) << QSizeF(1000, 700) << 3 << false << 84.0 << 16.0;
        QTest::newRow("166: above") << QPointF(100, 166) << QSizeF(1000, 700) << 3 << true << 84.0 << 16.0;
        QTest::newRow("two rows open above sooner")
            << QPointF(100, 119) << QSizeF(1000, 700) << 2 << true << 84.0 << 16.0;
        QTest::newRow("near the left edge") << QPointF(10, 400) << QSizeF(1000, 700) << 3 << true << 8.0 << 16.0;
        QTest::newRow("near the right edge") << QPointF(980, 400) << QSizeF(1000, 700) << 3 << true << 752.0 << 224.0;
        QTest::newRow("right, tail over anchor")
            << QPointF(900, 400) << QSizeF(1000, 700) << 3 << true << 752.0 << 148.0;
        QTest::newRow("window narrower than 256")
            << QPointF(200, 400) << QSizeF(250, 500) << 3 << true << 10.0 << 190.0;
        QTest::newRow("window narrower than the popup")
            << QPointF(100, 400) << QSizeF(200, 500) << 3 << true << 0.0 << 100.0;
    }
    void popupPlacement()
    {
        QFETCH(QPointF, anchor);
        QFETCH(QSizeF, window);
        QFETCH(int, actions);
        QFETCH(bool, above);
        QFETCH(qreal, left);
        QFETCH(qreal, tail);
        // The third argument is 0 in every row.
        const UserPopupPlacement p = placeUserPopup(anchor, window, 0, actions);
        QCOMPARE(p.above, above);
        QCOMPARE(p.rect.left(), left);
        QCOMPARE(p.tailPosition, tail);
        // In every row the popup stays inside the window, and its tip lies 6 from the anchor.
        QVERIFY(p.rect.left() >= 0 && p.rect.right() <= window.width());
        // The tip lies 6 from the anchor.
        if (above)
            QCOMPARE(p.rect.bottom(), anchor.y() - 6);
        else
            QCOMPARE(p.rect.top(), anchor.y() + 6);
    }

    void speechBubbleOutline()
    {
        // The outline includes the tail inside r, so its bounds equal r exactly.
        SpeechBubbleBorder b;
        b.tailAtBottom = true;
        b.tailPosition = 300; // clamped to L + 212
        const QRectF r(10, 20, 240, 160);
        const QPainterPath path = b.outline(r);
        QCOMPARE(path.boundingRect(), r);
        QCOMPARE(b.tailCentreX(r), 10.0 + 212);
        QVERIFY(path.contains(QPointF(222, 178))); // inside the tail near its tip
        QVERIFY(!path.contains(QPointF(200, 178))); // beside the tail, below the body
        QVERIFY(!path.contains(QPointF(11, 21))); // the top-left corner is rounded (18)
        QVERIFY(path.contains(QPointF(12, 168))); // the bottom-left corner on the tail's side is 6
        b.tailPosition = 0; // clamped to L + 16
        QCOMPARE(b.tailCentreX(r), 26.0);
        b.tailAtBottom = false;
        const QPainterPath up = b.outline(r);
        QVERIFY(up.contains(QPointF(26, 22)));
        QVERIFY(!up.contains(QPointF(60, 22)));
        // Scaling by 2 doubles the corner radius 18 to 36, the tail height 10 to 20 and the
        // tail-side corner 6 to 12, and keeps the tail on its side.
        const SpeechBubbleBorder twice = b.scaled(2);
        QCOMPARE(twice.cornerRadius, 36.0);
        QCOMPARE(twice.tailHeight, 20.0);
        QCOMPARE(twice.tailSideCornerRadius, 12.0);
        QCOMPARE(twice.tailAtBottom, false);
    }

    void popupOpensOnlyForOthers_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("room");
        QTest::addColumn<QStringList>("rows");
        // No popup for the user's own avatar or a missing sender; in a group the rows are message,
        // voice and video, in a direct chat only voice and video.
        QTest::newRow("own avatar") << "u1" << int(GroupType::Normal) << QStringList();
        QTest::newRow("no sender") << "" << int(GroupType::Normal) << QStringList();
        QTest::newRow("group") << "u2" << int(GroupType::Normal) << QStringList {"Nhắn tin", "Gọi thoại", "Chat video"};
        QTest::newRow("direct chat") << "u2" << int(GroupType::Dm) << QStringList {"Gọi thoại", "Chat video"};
    }
    void popupOpensOnlyForOthers()
    {
        QFETCH(QString, sender);
        QFETCH(int, room);
        QFETCH(QStringList, rows);
        setGroup(groups, GroupType(room), QStringLiteral("u2"));
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        QTRY_VERIFY(container->read(groupByIdProvider(QStringLiteral("g1"))).has_value());
        Message m = msg(QStringLiteral("m5"), sender, QStringLiteral("x"));
        // Anchored at y 400 in a 700-high window, so the popup opens above.
        auto task
            = showUserActionsDialog(page, page->mapToGlobal(QPoint(60, 400)), QStringLiteral("g1"), m, *container);
        // Long enough for a popup to appear if one were going to.
        QTest::qWait(20);
        auto* popup = window->findChild<UserActionsPopup*>();
        if (rows.isEmpty()) {
            QVERIFY(!popup);
            return;
        }
        QVERIFY(popup);
        QStringList shown;
        for (auto* b : popup->bubble()->findChildren<QPushButton*>())
            shown << b->text();
        QCOMPARE(shown, rows);
        QVERIFY(popup->placement().above);
        // Voice only shows an info toast and ends the task.
        popup->bubble()->findChild<QPushButton*>(QStringLiteral("userAction_voice"))->click();
        tl::test::wait(std::move(task));
        QCOMPARE(toastText(page), QStringLiteral("Gọi thoại — sắp ra mắt"));
        QCOMPARE(int(shownToast(page)->type()), int(AppToastType::Info));
        // A click outside dismisses without effect.
        auto again
            = showUserActionsDialog(page, page->mapToGlobal(QPoint(60, 400)), QStringLiteral("g1"), m, *container);
        QTRY_VERIFY((popup = window->findChild<UserActionsPopup*>()) && !popup->isFinished());
        // A click far from the bubble closes it without a choice, so the toast is still the
        // earlier one.
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(700, 100));
        tl::test::wait(std::move(again));
        QCOMPARE(toastText(page), QStringLiteral("Gọi thoại — sắp ra mắt"));
    }

    void directChatFoundOrFailing()
    {
        // An existing direct chat dm7 with u2, beside room g1.
        GroupWithPreview dm;
        dm.group.id = QStringLiteral("dm7");
        dm.group.type = GroupType::Dm;
        dm.dmPeerUserId = QStringLiteral("u2");
        setGroup(groups, GroupType::Normal);
        groups.append(dm);
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        QTRY_VERIFY(container->read(groupByIdProvider(QStringLiteral("dm7"))).has_value());
        // The local chat is found, so nothing is created and dm7 becomes the selected chat.
        tl::test::wait(openDirectChatWith(page, *container, QStringLiteral("u2")));
        QCOMPARE(services->dmCreates, 0);
        QCOMPARE(container->read(selectedChatProvider), std::optional<QString>(QStringLiteral("dm7")));
        // Narrow: pushed; a failing call says why.
        window->resize(600, 700);
        // In a narrow window a chat is pushed as a route; u3 has no local chat, so creation is
        // tried and fails with the reason in the toast.
        services->dmError = QStringLiteral("hết giờ");
        tl::test::wait(openDirectChatWith(page, *container, QStringLiteral("u3")));
        QCOMPARE(services->dmCreates, 1);
        QCOMPARE(toastText(page), QStringLiteral("Không thể kết nối chat: hết giờ"));
        services->dmError.clear();
        // u2's chat is found again and pushed by its route.
        tl::test::wait(openDirectChatWith(page, *container, QStringLiteral("u2")));
        QCOMPARE(services->pushed, QStringList {QStringLiteral("/chat/dm7")});
    }

    void mentionOpensTheMember()
    {
        // u3 has the same display name as u2 and comes after it.
        members.append(profile(QStringLiteral("u3"), QStringLiteral("Lan")));
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        // Blanks around the mention and letter case are ignored, and the earlier member u2 is the
        // one opened.
        tl::test::wait(openMentionedUser(page, *container, QStringLiteral("g1"), QStringLiteral("  lAN ")));
        QCOMPARE(services->memberInfo, QStringList {QStringLiteral("u2")});
        // An unknown name gives the not-found toast.
        tl::test::wait(openMentionedUser(page, *container, QStringLiteral("g1"), QStringLiteral("Hùng")));
        QCOMPARE(toastText(page), QStringLiteral("Không tìm thấy thông tin người này"));
        // When the member list fails, a known name gives the same toast.
        membersFail = true;
        setUpContainer();
        makeWindow();
        page = openPage();
        tl::test::wait(openMentionedUser(page, *container, QStringLiteral("g1"), QStringLiteral("Lan")));
        QCOMPARE(toastText(page), QStringLiteral("Không tìm thấy thông tin người này"));
    }

    // The member dialog's pure parts: which shared groups and admin rows show, in which order.
    void memberInfoRules_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        // Tab 0 lists joined groups, tab 1 the rest. Bots come first, then names compared without
        // accents or case: "an toàn" before "Ăn trưa" before "Kế toán". The query is trimmed and
        // matched without accents, and a blank one shows everything.
        QTest::newRow("joined, bots first then by folded name")
            << 0 << QString() << QStringList {"Thông báo", "an toàn", "Ăn trưa", "Kế toán"};
        QTest::newRow("not joined") << 1 << QString() << QStringList {"Bảo vệ"};
        QTest::newRow("query without accents") << 0 << QStringLiteral("  ke ") << QStringList {"Kế toán"};
        QTest::newRow("blank query shows all") << 1 << QStringLiteral("   ") << QStringList {"Bảo vệ"};
        QTest::newRow("nothing matches") << 1 << QStringLiteral("zz") << QStringList();
    }
    void memberInfoRules()
    {
        QFETCH(int, tab);
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        auto row = [](const char* id, const QString& name, const char* type, bool joined) {
            return AdminGroupRow::fromJson(
                QJsonObject {{"group_id", id}, {"group_name", name}, {"group_type", type}, {"joined", joined}});
        };
        const QList<AdminGroupRow> rows {row("1", QStringLiteral("Kế toán"), "normal", true),
            row("2", QStringLiteral("Ăn trưa"), "normal", true), row("3", QStringLiteral("Bảo vệ"), "normal", false),
            row("4", QStringLiteral("Thông báo"), "bot", true), row("5", QStringLiteral("an toàn"), "normal", true)};
        QStringList names;
        for (const AdminGroupRow& r : adminRowsShown(rows, tab, query))
            names << r.groupName;
        QCOMPARE(names, shown);
        // With nothing shown the tab shows the no-match text.
        if (shown.isEmpty())
            QCOMPARE(adminTabEmptyText(tab, query), QStringLiteral("Không tìm thấy nhóm phù hợp"));

        // The same order for shared groups, direct chats and groups the member lacks left out.
        QList<GroupWithPreview> mine;
        // Local groups: 6 is a direct chat and 7 is not among the member's groups.
        for (const auto& [id, name, type] : std::initializer_list<std::tuple<const char*, const char*, GroupType>> {
                 {"1", "Kế toán", GroupType::Normal}, {"2", "Ăn trưa", GroupType::Normal},
                 {"4", "Thông báo", GroupType::Bot}, {"6", "Lan", GroupType::Dm}, {"7", "Khác", GroupType::Normal}}) {
            GroupWithPreview g;
            g.group.id = QLatin1String(id);
            g.group.name = QString::fromUtf8(name);
            g.group.type = type;
            mine << g;
        }
        QStringList shared;
        for (const GroupWithPreview& g : sharedGroupsOf(mine, {"1", "2", "4", "6"}))
            shared << g.group.id;
        // The direct chat and the unshared group are left out; the bot comes first, then the same
        // folded name order.
        QCOMPARE(shared, (QStringList {"4", "2", "1"}));
    }

    // The role button by the opener's rights (the group information page's case).
    void memberRoleButtons_data()
    {
        QTest::addColumn<bool>("viewerIsAdmin");
        QTest::addColumn<bool>("viewerIsCreator");
        QTest::addColumn<QString>("creatorId");
        QTest::addColumn<int>("role"); // 0 admin, 1 member, 2 bot
        QTest::addColumn<int>("button"); // MemberRoleButton
        // Only an admin viewer gets a button: promote for a member; demote for an admin only when
        // the viewer is the creator and that admin is not; nothing for a bot or for an admin seen
        // by a non-creator.
        QTest::newRow("chat room: nothing") << false << false << QString() << 1 << int(MemberRoleButton::None);
        QTest::newRow("admin, member") << true << false << QString() << 1 << int(MemberRoleButton::Promote);
        QTest::newRow("admin, admin, not creator") << true << false << QString() << 0 << int(MemberRoleButton::None);
        QTest::newRow("creator, admin") << true << true << "c1" << 0 << int(MemberRoleButton::Demote);
        QTest::newRow("creator, the creator") << true << true << "u2" << 0 << int(MemberRoleButton::None);
        QTest::newRow("admin, bot") << true << true << QString() << 2 << int(MemberRoleButton::None);
    }
    void memberRoleButtons()
    {
        QFETCH(bool, viewerIsAdmin);
        QFETCH(bool, viewerIsCreator);
        QFETCH(QString, creatorId);
        QFETCH(int, role);
        QFETCH(int, button);
        Profile p = profile(QStringLiteral("u2"), QStringLiteral("Lan"));
        // 0, 1 and 2 pick admin, member and bot.
        p.role = std::array {ProfileRole::Admin, ProfileRole::Member, ProfileRole::Bot}[role];
        MemberInfoRights rights {.viewerIsAdmin = viewerIsAdmin, .viewerIsCreator = viewerIsCreator};
        // Without a creator id the rights carry none.
        if (!creatorId.isEmpty())
            rights.creatorId = creatorId;
        // The pure rule gets the rights, whether the member is an admin, and the profile.
        QCOMPARE(int(memberRoleButton(rights, p.role == ProfileRole::Admin, p)), button);
        if (role == 2)
            return;
        // The dialog shows it, with the mute card when the opener may mute.
        rights.canMute = true;
        // With muting allowed the dialog must show the same button as the rule and a mute card.
        auto* anchor = new QWidget(window.get());
        window->layout()->addWidget(anchor);
        window->show();
        auto task = showMemberInfoDialog(anchor, QStringLiteral("g1"), p, rights);
        MemberInfoDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = window->findChild<MemberInfoDialog*>()));
        QCOMPARE(int(dialog->roleButton()), button);
        // The button widget exists only when a button is due.
        QCOMPARE(bool(dialog->findChild<QPushButton*>(QStringLiteral("memberInfoRoleButton"))),
            button != int(MemberRoleButton::None));
        QTRY_VERIFY(dialog->muteCard());
        QTRY_VERIFY(dialog->bodyTexts().contains(QStringLiteral("Đang bật")));
        dialog->findChild<QToolButton*>(QStringLiteral("memberInfoClose"))->click();
        tl::test::wait(std::move(task));
    }

    void adminGroupRowReading()
    {
        // A blank name gets a default, a missing type reads "normal", 3.9 members reads 3, and a
        // missing joined flag reads false.
        const AdminGroupRow r
            = AdminGroupRow::fromJson(QJsonObject {{"group_id", "x"}, {"group_name", "  "}, {"member_count", 3.9}});
        QCOMPARE(r.groupName, QStringLiteral("Nhóm không tên"));
        QCOMPARE(r.groupType, QStringLiteral("normal"));
        QCOMPARE(r.memberCount, 3);
        QVERIFY(!r.joined && !r.isBot());
        // A group id that is not a string throws RecordReadError.
        QVERIFY_THROWS_EXCEPTION(RecordReadError, AdminGroupRow::fromJson(QJsonObject {{"group_id", 5}}));
    }

    // Who sees the quick actions, the role chip, and what the loaded body shows.
    void memberInfoDialog_data()
    {
        QTest::addColumn<QString>("memberId");
        QTest::addColumn<int>("role"); // 0 admin, 1 member, 2 bot
        QTest::addColumn<bool>("viewerIsSystemAdmin");
        QTest::addColumn<bool>("quickActions");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("bodyText");
        // Quick actions show for others but not for oneself or a bot; the chip follows the role,
        // with a bot shown as a member. A system administrator sees the server's nine rows, six of
        // them joined.
        QTest::newRow("another member") << "u2" << 1 << false << true << "Thành viên"
                                        << "Không có nhóm chung";
        QTest::newRow("a group admin") << "u2" << 0 << false << true << "Quản trị viên"
                                       << "Nhóm chung (0)";
        QTest::newRow("oneself") << "u1" << 1 << false << false << "Thành viên"
                                 << "Nhóm chung (0)";
        QTest::newRow("a bot") << "b1" << 2 << false << false << "Thành viên"
                               << "Không có nhóm chung";
        QTest::newRow("system admin sees the backend's groups") << "u2" << 1 << true << true << "Thành viên"
                                                                << "Đã tham gia (6)";
    }
    void memberInfoDialog()
    {
        QFETCH(QString, memberId);
        QFETCH(int, role);
        QFETCH(bool, viewerIsSystemAdmin);
        QFETCH(bool, quickActions);
        QFETCH(QString, chip);
        QFETCH(QString, bodyText);
        if (viewerIsSystemAdmin) {
            // A system administrator profile for u1.
            container->overrideWith(currentProfileProvider,
                [](state::Ref&) { return std::optional<Profile>(profile(QStringLiteral("u1"), "Tôi", true)); });
        }
        // The name holds markup, so the plain-text check below means something.
        Profile p = profile(memberId, QStringLiteral("Lan <b>"));
        p.role = std::array {ProfileRole::Admin, ProfileRole::Member, ProfileRole::Bot}[role];
        auto* anchor = new QWidget(window.get());
        window->layout()->addWidget(anchor);
        window->show();
        auto task = showMemberInfoDialog(anchor, QStringLiteral("g1"), p);
        MemberInfoDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = window->findChild<MemberInfoDialog*>()));
        QCOMPARE(dialog->showsQuickActions(), quickActions);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("memberInfoRole"))->text(), chip);
        // Names are plain text, never markup.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("memberInfoName"))->textFormat(), Qt::PlainText);
        QTRY_VERIFY(!dialog->isLoading());
        QTRY_VERIFY2(dialog->bodyTexts().contains(bodyText), qPrintable(dialog->bodyTexts().join('|')));
        if (viewerIsSystemAdmin) {
            // Nine rows give the search field; a query narrows the tab, the other tab keeps it.
            QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("memberInfoGroupSearch")));
            // Nine rows bring a search field, and the other tab counts the three not joined.
            QVERIFY(dialog->bodyTexts().contains(QStringLiteral("Chưa tham gia (3)")));
            dialog->selectAdminTab(1);
            // "Nhóm Z" (i = 0) is not joined, so it shows in tab 1.
            QTRY_VERIFY(dialog->bodyTexts().contains(QStringLiteral("Nhóm Z")));
            dialog->setGroupQuery(QStringLiteral("nhom w"));
            // The accentless, lower-case query matches "Nhóm W" (i = 3) and hides the rest.
            QTRY_VERIFY(dialog->bodyTexts().contains(QStringLiteral("Nhóm W")));
            QVERIFY(!dialog->bodyTexts().contains(QStringLiteral("Nhóm Z")));
        }
        dialog->findChild<QToolButton*>(QStringLiteral("memberInfoClose"))->click();
        tl::test::wait(std::move(task));
    }

    // The avatar opens the picture alone only when there is one; a tap on it closes it.
    void memberInfoFullAvatar()
    {
        for (const bool withPicture : {false, true}) {
            Profile p = profile(QStringLiteral("u2"), QStringLiteral("Lan"));
            // Only the second round gives the profile a picture address.
            if (withPicture)
                p.avatarUrl = server->url().toString() + QStringLiteral("/storage/v1/object/public/a/lan.png");
            auto task = showMemberInfoDialog(window.get(), QStringLiteral("g1"), p);
            MemberInfoDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = window->findChild<MemberInfoDialog*>()));
            // Counts the modal routes under the window.
            const auto routes = [&] { return window->findChildren<ModalRoute*>().size(); };
            const qsizetype before = routes();
            auto* avatar = dialog->findChild<UserAvatar*>();
            QVERIFY(avatar);
            QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
            QTest::qWait(50);
            // Clicking the avatar adds a route only when there is a picture.
            QCOMPARE(routes(), before + (withPicture ? 1 : 0));
            if (withPicture) {
                // The picture view's button closes it again.
                auto* closer = window->findChildren<ModalRoute*>().last()->findChild<QPushButton*>();
                QVERIFY(closer);
                closer->click();
                QTRY_COMPARE(routes(), before);
            }
            dialog->findChild<QToolButton*>(QStringLiteral("memberInfoClose"))->click();
            tl::test::wait(std::move(task));
        }
    }

    // "Nhắn tin" in the dialog opens an existing direct chat without a request and closes it;
    // a failing creation keeps it open with the error.
    void memberInfoOpensTheDirectChat()
    {
        QList<GroupWithPreview> dm;
        setGroup(dm, GroupType::Dm, QStringLiteral("u2"));
        // u2's direct chat, with id dm-u2, beside g1.
        dm.first().group.id = QStringLiteral("dm-u2");
        groups << dm.first();
        setUpContainer();
        makeWindow();
        auto* page = openPage();
        // The groups must be loaded for the dialog to find the chat locally.
        QTRY_VERIFY(container->read(allGroupsProvider).hasValue());
        auto task = showMemberInfoDialog(page, QStringLiteral("g1"), profile(QStringLiteral("u2"), "Lan"));
        MemberInfoDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = window->findChild<MemberInfoDialog*>()));
        dialog->findChild<QToolButton*>(QStringLiteral("memberInfoAction_dm"))->click();
        // The task ends once the chat is opened, and no creation was tried.
        tl::test::wait(std::move(task));
        QCOMPARE(services->dmCreates, 0);
        QCOMPARE(container->read(selectedChatProvider), std::optional<QString>(QStringLiteral("dm-u2")));

        services->dmError = QStringLiteral("hết giờ");
        // u3 has no local chat and creation fails: the dialog stays open, shows the error toast
        // and stops being busy.
        auto again = showMemberInfoDialog(page, QStringLiteral("g1"), profile(QStringLiteral("u3"), "Hùng"));
        QTRY_VERIFY((dialog = window->findChild<MemberInfoDialog*>()));
        dialog->findChild<QToolButton*>(QStringLiteral("memberInfoAction_dm"))->click();
        QTRY_COMPARE(services->dmCreates, 1);
        QTRY_COMPARE(toastText(page), QStringLiteral("Không thể mở cuộc trò chuyện: hết giờ"));
        QTRY_VERIFY(!dialog->isBusy());
        dialog->findChild<QToolButton*>(QStringLiteral("memberInfoClose"))->click();
        tl::test::wait(std::move(again));
    }

    // Pictures of the hover bar, menus, sheet, history dialog and popup, for a person to look at
    // (only with TEAMLUME_SCREENSHOTS set to a folder).
    void screenshots()
    {
        // Skipped unless the environment variable names a folder.
        const QString dir = qEnvironmentVariable("TEAMLUME_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("TEAMLUME_SCREENSHOTS not set");
        QDir().mkpath(dir);
        // Extra rows: an edited own message, a reacted one, an HTML one and a reply quoting the
        // reacted one.
        Message edited
            = msg(QStringLiteral("m2"), QStringLiteral("u1"), QStringLiteral("Đã sửa lại"), ContentType::Text, 1);
        edited.edited = true;
        messages.append(edited);
        Message liked = msg(QStringLiteral("m3"), QStringLiteral("u2"),
            QStringLiteral("Chiều nay 3 giờ họp tổng kết quý, mọi người chuẩn bị số liệu giúp mình nhé 👍"),
            ContentType::Text, 3);
        liked.reactions = {{QStringLiteral("u1"), QStringLiteral("heart"), QStringLiteral("Tôi"), std::nullopt}};
        Message rich = msg(QStringLiteral("m4"), QStringLiteral("u2"),
            QStringLiteral("<b>Chương trình</b>: <i>báo cáo</i>, <u>kế hoạch</u><ul><li>Kinh doanh</li><li>Kỹ "
                           "thuật</li></ul>"),
            ContentType::Html, 4);
        Message answer = msg(QStringLiteral("m5"), QStringLiteral("u1"), QStringLiteral("Mình sẽ gửi trước 2 giờ"),
            ContentType::Text, 5);
        answer.replyTo = QStringLiteral("m3");
        answer.replyInfo = ReplyInfo {QStringLiteral("m3"), liked.content, ContentType::Text, QStringLiteral("Lan")};
        messages << liked << rich << answer;
        setUpContainer();
        container->overrideWith(
            editHistoryProvider, [](state::Ref&, const QString&) -> QCoro::Task<QList<EditHistoryEntry>> {
                co_return QList<EditHistoryEntry> {
                    {QStringLiteral("h1"), QStringLiteral("Bản đầu tiên"), QDateTime::currentDateTime()}};
            });
        // Light and dark, each at 1000 and 600 wide; the file prefix names the mode and whether
        // the width is over 900.
        for (const bool dark : {false, true}) {
            for (const int width : {1000, 600}) {
                const QString tag = QStringLiteral("%1/actions_%2_%3_")
                                        .arg(dir, dark ? "dark" : "light", width > 900 ? "wide" : "narrow");
                makeWindow(width, 700, dark ? ThemeMode::Dark : ThemeMode::Light);
                auto* page = openPage();
                auto* view = page->history()->view();
                QTRY_VERIFY(rowOf(page, QStringLiteral("m2")) >= 0);
                QTRY_VERIFY(rowOf(page, QStringLiteral("m5")) >= 0);
                QTest::qWait(80);
                window->grab().save(tag + QStringLiteral("room.png"));
                page->inChatSearch()->open();
                QTest::qWait(50);
                window->grab().save(tag + QStringLiteral("search.png"));
                page->inChatSearch()->close();
                QTest::mouseMove(view->viewport(), pieceCentre(page, rowOf(page, QStringLiteral("m1"))));
                QTest::qWait(50);
                window->grab().save(tag + QStringLiteral("hover.png"));
                rightClick(view->viewport(), pieceCentre(page, rowOf(page, QStringLiteral("m2"))));
                QMenu* menu = nullptr;
                QTRY_VERIFY((menu = shownMenu(QStringLiteral("messageMenu"))));
                menu->grab().save(tag + QStringLiteral("menu.png"));
                menu->close();
                QTest::qWait(30);
                page->actions()->menus()->showMessageMenu(edited);
                QTRY_VERIFY(page->actions()->menus()->openSheet());
                QTest::qWait(50);
                window->grab().save(tag + QStringLiteral("sheet.png"));
                page->actions()->menus()->openSheet()->pop();
                QTest::qWait(50);
                ModalRoute* route = EditHistoryDialog::open(page, *container, QStringLiteral("m2"));
                QTest::qWait(80);
                window->grab().save(tag + QStringLiteral("history.png"));
                route->pop();
                QTest::qWait(50);
                auto task = showUserActionsDialog(
                    page, page->mapToGlobal(QPoint(60, 400)), QStringLiteral("g1"), messages.first(), *container);
                QTest::qWait(200);
                window->grab().save(tag + QStringLiteral("popup.png"));
                // Finishing with an empty choice closes the popup so the task can end.
                window->findChild<UserActionsPopup*>()->finish(QString());
                tl::test::wait(std::move(task));
                auto info = showMemberInfoDialog(
                    page, QStringLiteral("g1"), profile(QStringLiteral("u2"), QStringLiteral("Lan")));
                QTRY_VERIFY(
                    window->findChild<MemberInfoDialog*>() && !window->findChild<MemberInfoDialog*>()->isLoading());
                QTest::qWait(80);
                window->grab().save(tag + QStringLiteral("member.png"));
                window->findChild<MemberInfoDialog*>()
                    ->findChild<QToolButton*>(QStringLiteral("memberInfoClose"))
                    ->click();
                tl::test::wait(std::move(info));
            }
        }
    }

    // "Nhắn tin" with nobody to find locally creates the direct chat on the local backend.
    void createsTheDirectChatOnTheBackend()
    {
        // Needs the backend fixture; the case fails rather than skips when it is absent.
        const bt::Env env = bt::Env::load();
        QVERIFY2(env.ok, "the tlb_backend fixture did not start a backend");
        bt::Http http(env);
        // The demo administrator creates two fresh users, A and B.
        const auto admin = bt::signInDemoAdmin(http);
        QVERIFY(admin);
        const QString password = QStringLiteral("Thu@2026pass");
        QString aName;
        const bt::Session a = bt::createTestUser(http, *admin, QStringLiteral("A"), password, &aName);
        const bt::Session b = bt::createTestUser(http, *admin, QStringLiteral("B"), password);
        QVERIFY(!a.userId.isEmpty() && !b.userId.isEmpty());
        // signInLive replaced the container, so the fake services are put back on the new one.
        supabase::SupabaseClient& client = signInLive(env, a, password);
        services = std::make_shared<FakeServices>();
        auto s = services;
        container->overrideWith(
            chatActionServicesProvider, [s](state::Ref&) -> std::shared_ptr<ChatActionServices> { return s; });
        makeWindow();
        auto* anchor = new QWidget(window.get());
        window->layout()->addWidget(anchor);
        window->show();
        // The new container knows no direct chat locally, so the fake counts one creation and
        // hands it to the real one.
        tl::test::wait(openDirectChatWith(anchor, *container, b.userId));
        QCOMPARE(services->dmCreates, 1);
        const auto selected = container->read(selectedChatProvider);
        QVERIFY(selected && !selected->isEmpty());
        // The backend gives the same chat again: it exists with both members.
        const QJsonValue again
            = tl::test::wait(client.rpc(QStringLiteral("create_dm_group"), {{"target_user_id", b.userId}}).execute());
        // Asking the backend again returns the same room, so the chat exists with both members.
        QCOMPARE(again.toString(), *selected);

        window.reset();
        container.reset();
    }

    // The in-chat search on the local backend: the room's own search function answers the typed
    // text, stepping to an old hit loads the history around it, and a room opened at a hit
    // starts on it.
    void searchesTheRoomOnTheBackend()
    {
        const bt::Env env = bt::Env::load();
        QVERIFY2(env.ok, "the tlb_backend fixture did not start a backend");
        bt::Http http(env);
        const auto admin = bt::signInDemoAdmin(http);
        QVERIFY(admin);
        const QString password = QStringLiteral("Thu@2026pass");
        const bt::Session a = bt::createTestUser(http, *admin, QStringLiteral("A"), password);
        const bt::Session b = bt::createTestUser(http, *admin, QStringLiteral("B"), password);
        QVERIFY(!a.userId.isEmpty() && !b.userId.isEmpty());
        supabase::SupabaseClient& client = signInLive(env, a, password);
        const QString group
            = tl::test::wait(client.rpc(QStringLiteral("create_dm_group"), {{"target_user_id", b.userId}}).execute())
                  .toString();
        QVERIFY(!group.isEmpty());

        // 80 messages a second apart; three of them mention the meeting, the oldest beyond the
        // first page.
        const qint64 base = (QDateTime::currentMSecsSinceEpoch() - 3'600'000) * 1000;
        QJsonArray rows;
        for (int i = 0; i < 80; ++i) {
            // Three messages mention the meeting: 5, 60 and 75.
            const bool hit = i == 5 || i == 60 || i == 75;
            // Senders alternate, with odd i from A.
            rows.append(QJsonObject {{"group_id", group}, {"sender_id", i % 2 ? a.userId : b.userId},
                {"content", hit ? QStringLiteral("Hẹn gặp khách lúc %1 giờ").arg(i) : QStringLiteral("tin %1").arg(i)},
                {"created_at", supabase::formatTimestampMicros(base + qint64(i) * 1'000'000)}});
        }
        // The service key inserts the rows directly, with created_at chosen here.
        const QByteArray serviceKey = env.config.value("service_key").toString().toLatin1();
        const bt::Reply inserted = http.send("POST", QStringLiteral("/rest/v1/messages"),
            QJsonDocument(rows).toJson(QJsonDocument::Compact), {{"Prefer", "return=representation"}}, serviceKey);
        QCOMPARE(inserted.status, 201);
        QHash<int, QString> idOf;
        for (const QJsonValue& row : inserted.json().toArray()) {
            const QString content = row.toObject().value("content").toString();
            if (content.startsWith(QStringLiteral("Hẹn gặp")))
                idOf.insert(content.section(u' ', 4, 4).toInt(), row.toObject().value("id").toString());
        }
        QCOMPARE(idOf.size(), 3);

        makeWindow(1000, 700);
        auto* page = new ChatRoomPage(*container, group, true, std::nullopt, std::nullopt, window.get());
        window->layout()->addWidget(page);
        window->show();
        ChatRoomHistory* history = page->history();
        // The first load holds at least 50 messages but not message 5.
        QTRY_VERIFY_WITH_TIMEOUT(history->messages().size() >= 50, 20000);
        QVERIFY(!history->messages().contains(idOf[5]));

        QTest::mouseClick(page->searchButton(), Qt::LeftButton);
        InChatSearchBar* bar = page->searchBar();
        InChatSearch* search = page->inChatSearch();
        bar->field()->setText(QStringLiteral("Hẹn gặp"));
        // setText does not emit textEdited, so it is emitted by hand as typing would.
        emit bar->field()->textEdited(bar->field()->text());
        // Hits come newest first, and the counter starts on the first.
        QTRY_COMPARE_WITH_TIMEOUT(search->results(), (QStringList {idOf[75], idOf[60], idOf[5]}), 10000);
        QCOMPARE(bar->counter()->text(), QStringLiteral("1 / 3"));
        // Two steps up reach the oldest hit, 3 of 3.
        QTest::mouseClick(bar->upButton(), Qt::LeftButton);
        QTest::mouseClick(bar->upButton(), Qt::LeftButton);
        QCOMPARE(bar->counter()->text(), QStringLiteral("3 / 3"));
        // The oldest hit was not loaded: its stretch is fetched and it comes into view.
        QTRY_VERIFY_WITH_TIMEOUT(history->rowOfMessage(idOf[5]) >= 0, 10000);
        auto* view = history->view();
        // The hit's row must lie within the shown rows.
        QTRY_VERIFY_WITH_TIMEOUT(history->rowOfMessage(idOf[5]) >= view->firstShownRow()
                && history->rowOfMessage(idOf[5]) <= view->lastShownRow(),
            10000);
        // The current hit is tinted.
        QVERIFY(history->tintOf(idOf[5]).isValid());
        delete page;

        // Opened at a hit from elsewhere: the search runs at once and starts on it.
        page = new ChatRoomPage(*container, group, true, idOf[60], QStringLiteral("  Hẹn gặp "), window.get());
        // Opened at hit 60 with padded text: the search runs at once, the blanks are ignored, and
        // 60 is current, 2 of 3.
        window->layout()->addWidget(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->inChatSearch()->results().size(), 3, 10000);
        QTRY_COMPARE(page->inChatSearch()->currentId(), idOf[60]);
        QCOMPARE(page->searchBar()->counter()->text(), QStringLiteral("2 / 3"));
        // The history around hit 60 is loaded as well.
        QTRY_VERIFY_WITH_TIMEOUT(page->history()->rowOfMessage(idOf[60]) >= 0, 10000);
        delete page;
        window.reset();
        container.reset();
    }
};

QTEST_MAIN(TestMessageActions)
#include "test_message_actions.moc"
