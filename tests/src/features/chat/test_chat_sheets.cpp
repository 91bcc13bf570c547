// The chat's sheets and pickers: their rules as tables, the panels and the reaction list tapped
// offscreen, and forwarding, unpinning and the seen-by sheet on the local backend.
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include "backend/backend_client.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/models/status_sticker.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/theme/theme_host.h"
#include "src/core/utils/formatters.h"
#include "src/core/utils/relative_time.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/emoji.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/small_inputs.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_data_environment.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/sheets/emoji_picker_panel.h"
#include "src/features/chat/sheets/forward_message_dialog.h"
#include "src/features/chat/sheets/pinned_messages_dialog.h"
#include "src/features/chat/sheets/reaction_list_sheet.h"
#include "src/features/chat/sheets/seen_by_sheet.h"
#include "src/features/chat/sheets/sheet_list.h"
#include "src/features/chat/sheets/sheet_person_row.h"
#include "src/features/chat/sheets/sheet_rules.h"
#include "src/features/chat/sheets/sticker_picker_panel.h"
#include "support/coro_wait.h"

using namespace tl;
using namespace Qt::StringLiterals;

namespace {

// Builds a chat entry with only id, name and type set. When a peer id is given, the entry becomes
// a direct chat whose peer display name is the chat name, so a search by the peer's name can find
// it. For example, chat("d1", ..., GroupType::Dm, "u1") yields dmPeerUserId "u1".
GroupWithPreview chat(const QString& id, const QString& name, GroupType type, const QString& peer = {})
{
    GroupWithPreview g;
    g.group.id = id;
    g.group.name = name;
    g.group.type = type;
    // An empty peer leaves both peer fields at their defaults, which is how group, bot, topic and
    // announcement entries are built.
    if (!peer.isEmpty()) {
        g.dmPeerUserId = peer;
        g.dmPeerDisplayName = name;
    }
    return g;
}

// Every message built here has the id "m1" and the group "src". That group matches the source chat
// id used in the forward-target table, so the forward helpers see it as coming from that chat.
Message message(ContentType type, const QString& content, const QJsonObject& metadata = {})
{
    Message m;
    m.id = u"m1"_s;
    m.groupId = u"src"_s;
    m.content = content;
    m.contentType = type;
    m.metadata = metadata;
    m.sender.displayName = u"Lan"_s;
    return m;
}

// Without a name, displayName keeps its default. The reaction list test relies on this for its
// unnamed row.
MessageReaction reaction(const QString& user, const QString& emoji, const QString& name = {})
{
    MessageReaction r;
    r.userId = user;
    r.emoji = emoji;
    if (!name.isEmpty())
        r.displayName = name;
    return r;
}

// QJsonDocument::fromJson gives a null document on bad input, and object() of that is empty. A
// mistyped literal would therefore show up as a failed comparison, not a crash.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// A fixed UTC instant serves both as the message creation time in the seen-by split and as "now"
// in the relative-time table. Results then depend neither on the clock nor on the local time zone.
const QDateTime kCreated = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0), Qt::UTC);

// The offset is in milliseconds from kCreated and may be negative. reader("a", -500) read half a
// second before the message was created. nullopt leaves lastReadAt unset, the never-read case. The
// display name is the id, so results can be compared by id.
MemberRead reader(const QString& id, std::optional<qint64> msFromCreated)
{
    MemberRead m;
    m.userId = id;
    m.displayName = id;
    if (msFromCreated)
        m.lastReadAt = kCreated.addMSecs(*msFromCreated);
    return m;
}

namespace bt = tl::backend::test;
namespace sb = tl::supabase;
// Both accounts created in initTestCase get this password.
const QString kPassword = u"MatKhau-Tam@3"_s;

// Polls the predicate every 20 ms. QTest::qWait runs the event loop meanwhile, so network replies
// and realtime events keep arriving. It stops at success or when the deadline passes, 15 s by
// default.
bool waitUntil(const std::function<bool()>& done, int ms = 15000)
{
    const QDeadlineTimer deadline(ms);
    // Checking done() before the deadline means an already-true condition returns without any
    // wait.
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    // The predicate is evaluated once more here, so a condition that became true right at expiry
    // still counts as success.
    return done();
}

// One signed-in device with its window: the sheets open over the window, whose container holds
// the backend client and a running group list.
struct Device {
    // Owns the backend client. The container's override hands out a raw pointer to it, so the
    // client has to outlive the container; cleanupTestCase resets it last.
    std::unique_ptr<sb::SupabaseClient> client;
    QString userId;
    std::unique_ptr<state::ProviderContainer> container;
    // Holds a listen on the group list, so the provider stays alive and keeps following changes
    // between reads.
    state::ProviderSubscription<state::AsyncValue<GroupList>> keep;
    // The window the sheets and dialogs open over. It carries this device's container.
    std::unique_ptr<QWidget> window;

    // Blocks on initialize and sign-in, then builds a fresh container. The backend client, user
    // id, profile and chat environment are overridden before the group list is first listened to,
    // so the list loads with this device's client and user.
    void start(const bt::Env& env, const QString& email, const QString& password)
    {
        sb::ClientOptions o;
        o.url = QUrl(env.url);
        o.anonKey = QString::fromLatin1(env.anonKey);
        client = std::make_unique<sb::SupabaseClient>(o);
        tl::test::wait(client->initialize());
        userId = tl::test::wait(client->auth().signInWithPassword(email, password)).userId();
        container = std::make_unique<state::ProviderContainer>();
        // The lambdas capture the raw pointer and a copy of the id, not the Device itself.
        sb::SupabaseClient* c = client.get();
        const QString id = userId;
        container->overrideWith(backendClientProvider, [c](state::Ref&) { return c; });
        container->overrideWith(currentUserIdProvider, [id](state::Ref&) { return std::optional<QString>(id); });
        // No profile is supplied; the sheets only need the user id.
        container->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        container->overrideWith(chatDataEnvironmentProvider, [](state::Ref&) {
            auto env = ChatDataEnvironment::system();
            env.isResumed = [] { return true; }; // the offscreen platform has no active window
            return env;
        });
        // The empty callback is enough, because only the subscription's lifetime matters.
        keep = container->listen(allGroupsProvider, [](const auto&, const auto&) {});
        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        // Attaching the container lets widgets opened over the window find this device's
        // providers.
        state::attachContainer(window.get(), container.get());
        window->show();
    }
    // Returns a copy of the group's entry from the current list value. It gives nullopt while the
    // list has no value yet or when the group is not in it, so callers can use it in waitUntil as
    // a readiness test.
    std::optional<GroupWithPreview> entry(const QString& groupId)
    {
        const auto v = container->read(allGroupsProvider);
        const auto* l = v.valueOrNull();
        const auto* e = l ? l->find(groupId) : nullptr;
        return e ? std::optional(*e) : std::nullopt;
    }
    // The device is ready once its group list has a value, at least two realtime channels exist,
    // and every channel reports Joined. Changes made after that are not missed by a channel that
    // is still joining.
    bool ready()
    {
        const auto channels = client->getChannels();
        return container->read(allGroupsProvider).hasValue() && channels.size() >= 2
            && std::all_of(channels.begin(), channels.end(),
                [](const auto& ch) { return ch->state() == sb::RealtimeChannel::State::Joined; });
    }
    // Inserts a plain text row as this user directly, not through the chat UI. It then selects the
    // stored row back with kMessageSelect and parses it. The returned Message carries the id the
    // storage assigned, which later steps use to pin rows and to find rows.
    Message post(const QString& groupId, const QString& text)
    {
        const QJsonObject row {
            {"group_id", groupId}, {"sender_id", userId}, {"content", text}, {"content_type", "text"}};
        const QJsonValue stored
            = tl::test::wait(client->from("messages").insert(row).select(kMessageSelect).single().execute());
        return Message::fromJson(stored.toObject());
    }
    // Calls the create_group RPC with a null description and the given member ids. The result is
    // read as a string; callers treat an empty string as failure.
    QString createGroup(const QString& name, const QString& type, const QStringList& members)
    {
        QJsonArray ids;
        for (const QString& m : members)
            ids.append(m);
        return tl::test::wait(
            client
                ->rpc("create_group",
                    {{"p_name", name}, {"p_type", type}, {"p_description", QJsonValue()}, {"p_member_ids", ids}})
                .execute())
            .toString();
    }
    // Reads every column of the table's rows for one group, as this device's user. A test can thus
    // check what that user is allowed to see, such as the peer's view of a forwarded copy.
    QJsonArray rows(const QString& table, const QString& groupId)
    {
        return tl::test::wait(client->from(table).select("*").eq("group_id", groupId).execute()).toArray();
    }
};

} // namespace

// Registers the list type with the meta-type system so QTest can use it as a data column in
// seenSplit_data.
Q_DECLARE_METATYPE(QList<tl::MemberRead>)

class TestChatSheets : public QObject {
    Q_OBJECT

    bt::Env env_;
    // The HTTP helper used only for setup: the admin sign-in and the creation of the two test
    // users.
    std::unique_ptr<bt::Http> http_;
    // Three signed-in devices shared by all tests: an administrator, a sender and a receiver.
    // Groups created by one test remain for the later ones.
    Device admin_, me_, peer_;

private slots:
    // Runs once before all tests. QStandardPaths test mode moves standard-path writes into test
    // locations. Turning off route animations makes opening and popping sheets finish without
    // waiting on an animation. A missing backend fails every test here, at the start.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Formatters::install();
        ModalRoute::setAnimationsEnabled(false);
        env_ = bt::Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<bt::Http>(env_);
        const auto admin = bt::signInDemoAdmin(*http_);
        QVERIFY(admin);
        // Each generated name serves as both the email's local part and the last argument to
        // createUser.
        const QString a = bt::uniqueName(u"sa"_s), b = bt::uniqueName(u"sb"_s);
        bt::createUser(*http_, *admin, a + u"@test.local"_s, kPassword, u"Người gửi"_s, a);
        bt::createUser(*http_, *admin, b + u"@test.local"_s, kPassword, u"Người nhận"_s, b);
        admin_.start(env_, u"quantri@teamlume.local"_s, u"QuanTri@2026"_s);
        me_.start(env_, a + u"@test.local"_s, kPassword);
        peer_.start(env_, b + u"@test.local"_s, kPassword);
    }

    // Windows first (their sheets watch the containers), then the lists, then the clients.
    void cleanupTestCase()
    {
        // Windows go first so no open sheet is still watching a container. Each 50 ms wait runs
        // the event loop so deferred deletions and pending events finish before the next layer is
        // torn down.
        for (Device* d : {&admin_, &me_, &peer_})
            d->window.reset();
        QTest::qWait(50);
        for (Device* d : {&admin_, &me_, &peer_}) {
            // The subscription is cleared before the container it was taken from is destroyed.
            d->keep = {};
            d->container.reset();
        }
        QTest::qWait(50);
        // Clients go last because the containers' overrides pointed at them.
        for (Device* d : {&admin_, &me_, &peer_})
            d->client.reset();
        QTest::qWait(50);
    }

    // Runs after every test. Devices whose window was never created are skipped.
    void cleanup()
    {
        // Whatever a failed case left open.
        for (Device* d : {&admin_, &me_, &peer_}) {
            if (!d->window)
                continue;
            // Pops the topmost route repeatedly until none is left. The window's first child
            // widget serves as the anchor for the lookup.
            while (auto* route = ModalRoute::topmost(d->window->findChild<QWidget*>()))
                route->pop();
            QTest::qWait(10);
        }
    }

    // ---- forward ----

    void forwardTargets_data()
    {
        // Each row pairs a search query with the candidate ids expected, in order.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Source chat, bot and topic rooms and a disabled colleague's direct chat never appear.
        QTest::newRow("no query") << QString() << QStringList {u"g1"_s, u"a1"_s, u"d1"_s};
        // The query is padded with spaces, in upper case and without accents, yet it still finds
        // the accented name. This shows that trimming, case folding and accent folding apply.
        QTest::newRow("accents ignored") << u"  PHONG "_s << QStringList {u"g1"_s};
        // A query that carries accents finds only the chat whose name has the same accented word.
        QTest::newRow("accented query matches literally") << u"thông"_s << QStringList {u"a1"_s};
        // The direct chat is found through its peer's name, which chat() also set as the peer
        // display name.
        QTest::newRow("direct chat by peer name") << u"an"_s << QStringList {u"d1"_s};
        QTest::newRow("nothing") << u"zzz"_s << QStringList {};
    }
    void forwardTargets()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<GroupWithPreview> groups {chat(u"src"_s, u"Phòng nguồn"_s, GroupType::Normal),
            chat(u"g1"_s, u"Phòng Kỹ thuật"_s, GroupType::Normal), chat(u"b1"_s, u"Bot"_s, GroupType::Bot),
            chat(u"t1"_s, u"Chủ đề"_s, GroupType::Topic), chat(u"a1"_s, u"Thông báo"_s, GroupType::Announcement),
            chat(u"d1"_s, u"Lê An"_s, GroupType::Dm, u"u1"_s), chat(u"d2"_s, u"Khoá Rồi"_s, GroupType::Dm, u"u2"_s)};
        // The second argument lists peer ids whose direct chats are excluded, and the third is the
        // source chat to leave out.
        const auto candidates = sheets::forwardCandidates(groups, {u"u2"_s}, u"src"_s);
        QStringList ids;
        // filterTargets gives indices into candidates, not into groups, so the ids are read back
        // through candidates.
        for (int i : sheets::filterTargets(candidates, query))
            ids.append(candidates.at(i).group.group.id);
        QCOMPARE(ids, expected);
    }

    void forwardMetadata_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<QJsonObject>("expected");
        // A plain text forward keeps only the forwarded flag.
        QTest::newRow("text") << int(ContentType::Text) << QJsonObject() << json(R"({"forwarded":true})");
        // Card keys such as kind, task_id and reply_comment are all dropped for a text message.
        QTest::newRow("card keeps nothing of its kind")
            << int(ContentType::Text) << json(R"({"kind":"task_invite","task_id":"t1","reply_comment":"c"})")
            << json(R"({"forwarded":true})");
        // For a single file, the known file keys stay at the top level, the unknown key "sticker"
        // is removed, and the missing mime_type is filled with application/octet-stream.
        QTest::newRow("single file: its keys at the top, unknown keys dropped, defaults filled")
            << int(ContentType::File) << json(R"({"file_name":"a.pdf","file_size":12,"url":"u","sticker":"ok"})")
            << json(
                   R"({"forwarded":true,"file_name":"a.pdf","file_size":12,"mime_type":"application/octet-stream","url":"u"})");
        // For several files, the files array is kept as given, and the first file's caption is
        // also copied to the top level.
        QTest::newRow("multi image with caption")
            << int(ContentType::Image)
            << json(
                   R"({"files":[{"file_name":"1.jpg","file_size":1,"mime_type":"image/jpeg","url":"u1","caption":"Ảnh"},{"file_name":"2.jpg","file_size":2,"mime_type":"image/jpeg","url":"u2"}]})")
            << json(
                   R"({"forwarded":true,"caption":"Ảnh","files":[{"file_name":"1.jpg","file_size":1,"mime_type":"image/jpeg","url":"u1","caption":"Ảnh"},{"file_name":"2.jpg","file_size":2,"mime_type":"image/jpeg","url":"u2"}]})");
        // Each file gets file_size 0 and the generic mime type when these are missing. With no
        // caption, no top-level caption key appears.
        QTest::newRow("multi image without caption")
            << int(ContentType::Image) << json(R"({"files":[{"file_name":"1.jpg","url":"u1"}]})")
            << json(
                   R"({"forwarded":true,"files":[{"file_name":"1.jpg","file_size":0,"mime_type":"application/octet-stream","url":"u1"}]})");
    }
    void forwardMetadata()
    {
        QFETCH(int, type);
        QFETCH(QJsonObject, metadata);
        QFETCH(QJsonObject, expected);
        // The type travels as an int in the table and is cast back to ContentType here.
        QCOMPARE(sheets::forwardMetadata(message(ContentType(type), u"x"_s, metadata)), expected);
    }

    // The caption of a multi-file image counts its files: 3 files give the count phrase. The
    // thumbnail is the first file's url. A single image uses the url in its own metadata. A video
    // gets no thumbnail even with a url, and a poll maps to the chart-bar icon.
    void forwardPreview()
    {
        const Message multi = message(ContentType::Image, QString(),
            json(
                R"({"files":[{"file_name":"1.jpg","url":"u1"},{"file_name":"2.jpg","url":"u2"},{"file_name":"3.jpg","url":"u3"}]})"));
        QCOMPARE(sheets::forwardCaption(multi), u"3 ảnh/video"_s);
        QCOMPARE(sheets::forwardThumbnail(multi), std::optional<QString>(u"u1"_s));
        const Message one = message(ContentType::Image, QString(), json(R"({"file_name":"1.jpg","url":"u9"})"));
        QCOMPARE(sheets::forwardCaption(one), u"Hình ảnh"_s);
        QCOMPARE(sheets::forwardThumbnail(one), std::optional<QString>(u"u9"_s));
        QCOMPARE(sheets::forwardThumbnail(message(ContentType::Video, u"v"_s, json(R"({"url":"v"})"))), std::nullopt);
        QCOMPARE(sheets::forwardIcon(message(ContentType::Poll, u"p"_s)), u"chart-bar"_s);
    }

    // Each row gives how many chats were selected, how many sends succeeded, the toast text
    // expected and its look.
    void forwardSummary_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("succeeded");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("look");
        // Toast types are stored as ints because the QTest columns are declared as int.
        const int ok = int(AppToastType::Success), bad = int(AppToastType::Error);
        // One of one names the chat, using the third argument passed to forwardSummary.
        QTest::newRow("one of one") << 1 << 1 << u"Đã chuyển tiếp tới \"Phòng A\""_s << ok;
        QTest::newRow("all of three") << 3 << 3 << u"Đã chuyển tiếp tới 3 cuộc trò chuyện"_s << ok;
        // Partial success reports succeeded over selected, here 1/2, in the error look.
        QTest::newRow("partial is an error look") << 2 << 1 << u"Đã chuyển tiếp tới 1/2 cuộc trò chuyện"_s << bad;
        // With zero successes the text is the same failure phrase whatever the selected count, as
        // the next row with four shows.
        QTest::newRow("none of one") << 1 << 0 << u"Chuyển tiếp thất bại"_s << bad;
        QTest::newRow("none of four") << 4 << 0 << u"Chuyển tiếp thất bại"_s << bad;
    }
    void forwardSummary()
    {
        QFETCH(int, selected);
        QFETCH(int, succeeded);
        QFETCH(QString, text);
        QFETCH(int, look);
        const auto s = sheets::forwardSummary(selected, succeeded, u"Phòng A"_s);
        QCOMPARE(s.text, text);
        QCOMPARE(int(s.type), look);
    }

    // ---- pinned ----

    void pinnedRowText_data()
    {
        // The pinned preview returns HTML and unknown kinds as stored. Empty text gets a
        // placeholder, and polls, images and audio get fixed labels in place of their content.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("html as stored") << int(ContentType::Html) << u"<b>Họp</b>"_s << u"<b>Họp</b>"_s;
        QTest::newRow("empty text") << int(ContentType::Text) << QString() << u"(Tin nhắn trống)"_s;
        QTest::newRow("poll") << int(ContentType::Poll) << u"Ăn gì?"_s << u"Bình chọn"_s;
        QTest::newRow("image") << int(ContentType::Image) << u"x"_s << u"Hình ảnh"_s;
        QTest::newRow("voice") << int(ContentType::Audio) << u"x"_s << u"Tin nhắn thoại"_s;
        QTest::newRow("unknown kind as stored") << int(ContentType::Unknown) << u"lạ"_s << u"lạ"_s;
    }
    void pinnedRowText()
    {
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QCOMPARE(sheets::pinnedPreview(message(ContentType(type), content)), expected);
    }

    // ---- reactions ----

    void reactionTabs_data()
    {
        // Each value becomes one reaction by a distinct user u0, u1 and so on. The columns hold
        // the tab list as "emoji:count", the tapped chip, the tab the list ends up on, and the
        // number of rows shown.
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("tabs");
        QTest::addColumn<QString>("effective");
        QTest::addColumn<int>("rows");
        const QStringList mixed {u"laugh"_s, u"thumbs_up"_s, u"laugh"_s, u"🎉"_s};
        // thumbs_up comes before laugh although laugh appears first, because known keys follow a
        // fixed order. The party emoji is not a known key, so it comes after them. laugh counts 2,
        // and with no tab chosen all 4 rows show.
        QTest::newRow("keys in set order, others by first occurrence")
            << mixed << QString() << u"thumbs_up:1 laugh:2 🎉:1"_s << QString() << 4;
        // Opening on laugh lists only its 2 rows.
        QTest::newRow("opens on the tapped chip")
            << mixed << u"laugh"_s << u"thumbs_up:1 laugh:2 🎉:1"_s << u"laugh"_s << 2;
        // angry has no reactions, so the effective tab falls back to none, meaning all, with 4
        // rows.
        QTest::newRow("a value without reactions opens on all")
            << mixed << u"angry"_s << u"thumbs_up:1 laugh:2 🎉:1"_s << QString() << 4;
        // All six known keys appear in the fixed order thumbs_up, heart, laugh, wow, sad, angry,
        // with the non-key value last. Selecting that value works like selecting a key.
        QTest::newRow("all six and a stranger")
            << QStringList {u"👀"_s, u"angry"_s, u"sad"_s, u"wow"_s, u"laugh"_s, u"heart"_s, u"thumbs_up"_s} << u"👀"_s
            << u"thumbs_up:1 heart:1 laugh:1 wow:1 sad:1 angry:1 👀:1"_s << u"👀"_s << 1;
    }
    void reactionTabs()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, selected);
        QFETCH(QString, tabs);
        QFETCH(QString, effective);
        QFETCH(int, rows);
        QList<MessageReaction> list;
        for (int i = 0; i < values.size(); ++i)
            list.append(reaction(u"u%1"_s.arg(i), values.at(i)));
        QStringList shown;
        const auto t = sheets::reactionTabs(list);
        for (const auto& tab : t)
            shown.append(tab.emoji + u':' + QString::number(tab.count));
        QCOMPARE(shown.join(u' '), tabs);
        // An empty selected column stands for no chip tapped.
        const auto eff = sheets::effectiveReaction(t, selected.isEmpty() ? std::nullopt : std::optional(selected));
        QCOMPARE(eff.value_or(QString()), effective);
        QCOMPARE(sheets::reactionRows(list, eff).size(), rows);
        // Known keys map to their glyphs, and any other value is returned unchanged.
        QCOMPARE(sheets::reactionGlyph(u"heart"_s), u"\u2764\uFE0F"_s);
        QCOMPARE(sheets::reactionGlyph(u"🎉"_s), u"🎉"_s);
    }

    // ---- seen by ----

    void seenSplit_data()
    {
        // Each row gives the members' reads relative to kCreated and the ids expected in each
        // section, in order.
        QTest::addColumn<QList<MemberRead>>("members");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QStringList>("notSeen");
        // A read 500 ms before the message counts as seen, while one 1500 ms before does not. The
        // split tolerates reads that come slightly earlier than the message's creation time.
        QTest::newRow("half a second before counts, 1.5 s does not") << QList<MemberRead> {reader(u"a"_s, -500),
            reader(u"b"_s, -1500)} << QStringList {u"a"_s} << QStringList {u"b"_s};
        // Seen is ordered by latest read first: b at +60000, a at +1000, c at +0. n has no read
        // time and goes to notSeen.
        QTest::newRow("latest reader first, never read is not seen")
            << QList<MemberRead> {reader(u"a"_s, 1000), reader(u"n"_s, std::nullopt), reader(u"b"_s, 60000),
                   reader(u"c"_s, 0)}
            << QStringList {u"b"_s, u"a"_s, u"c"_s} << QStringList {u"n"_s};
        // A read exactly 1000 ms before still counts, so the tolerance boundary is inclusive.
        QTest::newRow("exactly one second before")
            << QList<MemberRead> {reader(u"a"_s, -1000)} << QStringList {u"a"_s} << QStringList {};
    }
    void seenSplit()
    {
        QFETCH(QList<MemberRead>, members);
        QFETCH(QStringList, seen);
        QFETCH(QStringList, notSeen);
        const auto split = sheets::splitSeen(members, kCreated);
        auto ids = [](const QList<MemberRead>& l) {
            QStringList out;
            for (const auto& m : l)
                out.append(m.userId);
            return out;
        };
        QCOMPARE(ids(split.seen), seen);
        QCOMPARE(ids(split.notSeen), notSeen);
    }

    // The relative-time phrases against the sheet's table: thresholds and halves away from zero.
    void relativeTimeTable_data()
    {
        // The seconds are how long ago the moment lies before the fixed now, and the second column
        // is the phrase expected.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        // A time 300 s in the future gives the same phrase as 44 s ago, the smallest one.
        QTest::newRow("future") << qint64(-300) << u"một phút trước"_s;
        QTest::newRow("44 s") << qint64(44) << u"một phút trước"_s;
        QTest::newRow("45 s") << qint64(45) << u"khoảng một phút trước"_s;
        // 90 s is 1.5 minutes, which rounds half away from zero to 2.
        QTest::newRow("90 s rounds to 2") << qint64(90) << u"2 phút trước"_s;
        // 2670 s is 44.5 minutes, which rounds up to 45 while still below the 45-minute threshold.
        QTest::newRow("44.5 min rounds up") << qint64(2670) << u"45 phút trước"_s;
        // At exactly 2700 s, 45 minutes, the phrase switches to the hour unit.
        QTest::newRow("45 min") << qint64(2700) << u"khoảng 1 tiếng trước"_s;
        QTest::newRow("90 min") << qint64(5400) << u"2 tiếng trước"_s;
        // 84600 s is 23.5 hours, which rounds to 24 but stays in hours until a full day.
        QTest::newRow("23.5 h") << qint64(84600) << u"24 tiếng trước"_s;
        QTest::newRow("24 h") << qint64(86400) << u"một ngày trước"_s;
        QTest::newRow("48 h") << qint64(172800) << u"2 ngày trước"_s;
        QTest::newRow("30 d") << qint64(30 * 86400) << u"khoảng 1 tháng trước"_s;
        // 75 days is 2.5 months at 30 days each, which rounds up to 3.
        QTest::newRow("75 d rounds 2.5 up") << qint64(75 * 86400) << u"3 tháng trước"_s;
        QTest::newRow("365 d") << qint64(365 * 86400) << u"khoảng 1 năm trước"_s;
        QTest::newRow("730 d") << qint64(730 * 86400) << u"2 năm trước"_s;
    }
    void relativeTimeTable()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        const QDateTime now = kCreated;
        // The locale is fixed to "vi", and now is passed in explicitly so the phrase does not
        // depend on the clock.
        QCOMPARE(relativeTime(now.addSecs(-seconds), u"vi"_s, now), expected);
    }

    // ---- offscreen ----

    void emojiPanelTapsAndTabs()
    {
        // Pins the size of the emoji table, so any change to its entries shows up here as a
        // failure.
        QCOMPARE(knownEmoji().size(), 362);
        QWidget window;
        window.resize(360, 320);
        auto* panel = new EmojiPickerPanel(300, &window);
        panel->resize(360, 300);
        QStringList taps;
        connect(panel, &EmojiPickerPanel::emojiTapped, [&](const QString& e) { taps.append(e); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The grid is fetched on each call, not once, so taps after a tab switch go to the grid
        // now shown.
        auto tapCell = [&](int i) {
            EmojiGrid* grid = panel->grid();
            QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(i).center().toPoint());
        };
        QCOMPARE(panel->category(), 0);
        // Clicking the center of tab 2's rectangle switches the category. The panel starts on
        // category 0.
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->tabRect(2).center());
        QCOMPARE(panel->category(), 2);
        tapCell(0);
        // Tapping the same cell twice records the emoji twice; taps are not deduplicated.
        tapCell(0);
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->tabRect(1).center());
        tapCell(2);
        // The list holds the two taps on category 2's first cell, then category 1's third cell.
        QCOMPARE(taps, (QStringList {u"\u2764\uFE0F"_s, u"\u2764\uFE0F"_s, u"\U0001F590\uFE0F"_s}));
        QCOMPARE(panel->category(), 1); // taps never move the category
        // Cells are at most 44 wide, and the grid is as tall as its rows.
        QVERIFY(panel->grid()->cellSize() <= 44.0);
        QVERIFY(panel->grid()->columns() >= 7);
        // Hiding and showing again stands for a new opening; the category resets even though
        // category 1 was chosen.
        panel->hide();
        panel->show();
        QCOMPARE(panel->category(), 0); // each opening starts on the first category
    }

    void stickerPanelTapsAndSizes()
    {
        QWidget window;
        window.resize(300, 400);
        // With no height given, the panel takes 340, has no drag handle and places its header at
        // 16.
        auto* bare = new StickerPickerPanel(std::nullopt, &window);
        QCOMPARE(bare->height(), 340);
        QVERIFY(!bare->hasDragHandle());
        QCOMPARE(bare->headerTop(), 16);
        // An explicit height is used as given, adds a drag handle and moves the header up to 10.
        auto* sized = new StickerPickerPanel(260, &window);
        QCOMPARE(sized->height(), 260);
        QVERIFY(sized->hasDragHandle());
        QCOMPARE(sized->headerTop(), 10);
        // The sized panel is hidden so only the bare panel takes clicks and appears in layout
        // checks.
        sized->hide();
        bare->resize(300, 340);
        QList<QString> keys;
        connect(bare, &StickerPickerPanel::stickerTapped, [&](const StatusSticker& s) { keys.append(s.key); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        StickerFlow* flow = bare->flow();
        // All 18 in table order, wrapping on a narrow panel.
        for (int i = 1; i < 18; ++i) {
            const QRectF a = flow->chipRect(i - 1), b = flow->chipRect(i);
            QVERIFY(b.top() > a.top() || (b.top() == a.top() && b.left() > a.right()));
        }
        // The last chip sitting below the first proves the narrow panel wrapped onto more than one
        // row.
        QVERIFY(flow->chipRect(17).top() > flow->chipRect(0).top());
        // Chips 2 and 10 emit the sticker keys confirm and invalid, showing that the chip index
        // follows StatusSticker::all().
        QTest::mouseClick(flow, Qt::LeftButton, {}, flow->chipRect(2).center().toPoint());
        QTest::mouseClick(flow, Qt::LeftButton, {}, flow->chipRect(10).center().toPoint());
        QCOMPARE(keys, (QList<QString> {u"confirm"_s, u"invalid"_s}));
        QCOMPARE(StatusSticker::all().at(2).emoji, u"\u2714\uFE0F"_s);
    }

    void reactionListRemovesOnlyOwnRows_data()
    {
        // The same behavior is checked in the centered dialog and in the bottom sheet.
        QTest::addColumn<bool>("dialog");
        QTest::newRow("dialog") << true;
        QTest::newRow("sheet") << false;
    }
    void reactionListRemovesOnlyOwnRows()
    {
        QFETCH(bool, dialog);
        QWidget window;
        // The dialog gets a wide window and the sheet a narrow one.
        window.resize(dialog ? 1000 : 500, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The viewer "me" reacted with laugh. u2 reacted with thumbs_up and has no name. u3 also
        // reacted with laugh.
        const QList<MessageReaction> reactions {reaction(u"me"_s, u"laugh"_s, u"Tôi"_s),
            reaction(u"u2"_s, u"thumbs_up"_s), reaction(u"u3"_s, u"laugh"_s, u"Ba"_s)};
        QStringList removed;
        bool closedBeforeCallback = false;
        QPointer<ModalRoute> route;
        // Records whether the route had already started closing when the removal callback ran. The
        // test requires that it had.
        auto onRemove = [&](const QString& e) {
            closedBeforeCallback = route && route->isClosing();
            removed.append(e);
        };
        route = dialog ? openReactionListDialog(&window, u"me"_s, u"laugh"_s, reactions, onRemove)
                       : openReactionListSheet(&window, u"me"_s, u"laugh"_s, reactions, onRemove);
        QVERIFY(route);
        auto* sheet = route->findChild<ReactionListSheet*>();
        QVERIFY(sheet);
        // Three tabs: all, thumbs_up and laugh, in the fixed key order. Tab 2 is therefore laugh,
        // which is checked, and its list holds its 2 rows.
        QCOMPARE(sheet->tabs().size(), 3);
        QCOMPARE(sheet->tabs().at(0)->label(), u"Tất cả"_s);
        QCOMPARE(sheet->tabs().at(0)->count(), 3);
        QVERIFY(sheet->tabs().at(2)->isChecked()); // opened on 😂
        QCOMPARE(sheet->list()->rowCount(), 2);
        auto* view = sheet->list()->view();
        // Clicks only land once the view has laid out rows with a real height.
        QTRY_VERIFY(view->rowRect(1).height() > 0);
        // Another person's row does nothing.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(1).center());
        QVERIFY(!route->isClosing());
        QVERIFY(removed.isEmpty());
        // "Tất cả" lists everyone; the unnamed one reads "Người dùng".
        QTest::mouseClick(sheet->tabs().at(0), Qt::LeftButton);
        QCOMPARE(sheet->list()->rowCount(), 3);
        // In the all tab, row 0 is the viewer's laugh and can be removed, while row 1 is u2's
        // thumbs_up and cannot.
        QVERIFY(!sheet->isRemovable(1));
        QVERIFY(sheet->isRemovable(0));
        // Tapping the viewer's own row closes the route first, then calls back with the emoji to
        // remove.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(0).center());
        QCOMPARE(removed, QStringList {u"laugh"_s});
        QVERIFY(closedBeforeCallback);
    }

    void reactionListWithoutViewerRemovesNothing()
    {
        QWidget window;
        window.resize(500, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int calls = 0;
        // With no viewer id, no row can belong to the viewer. The empty selection opens on all.
        auto* route = openReactionListSheet(&window, std::nullopt, QString(),
            {reaction(u"me"_s, u"laugh"_s), reaction(u"u2"_s, u"sad"_s)}, [&](const QString&) { ++calls; });
        auto* sheet = route->findChild<ReactionListSheet*>();
        QVERIFY(!sheet->isRemovable(0) && !sheet->isRemovable(1));
        auto* view = sheet->list()->view();
        QTRY_VERIFY(view->rowRect(0).height() > 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(0).center());
        QVERIFY(!route->isClosing());
        QCOMPARE(calls, 0);
        // Popped here because this test leaves nothing else to close it.
        route->pop();
    }

    // ---- on the local backend ----

    // A copy to a group and one to an announcement channel of others: one stored copy with only
    // the forwarded flag, the partial summary in the error look, and the copy on the member's list.
    void forwardToGroupAndForeignAnnouncement()
    {
        // The sender owns the source and the target, both shared with the receiver. The
        // administrator owns an announcement channel where the sender is only a member.
        const QString source = me_.createGroup(u"Nguồn chuyển tiếp"_s, u"normal"_s, {peer_.userId});
        const QString target = me_.createGroup(u"Đích chuyển tiếp"_s, u"normal"_s, {peer_.userId});
        const QString channel = admin_.createGroup(u"Kênh thông báo thử"_s, u"announcement"_s, {me_.userId});
        QVERIFY(!source.isEmpty() && !target.isEmpty() && !channel.isEmpty());
        // The lists are refreshed so the new groups appear without waiting on realtime. The wait
        // then needs the channel on the sender's list and the receiver fully joined, so the later
        // realtime update to the receiver is not missed.
        tl::test::wait(me_.container->notifier(allGroupsProvider)->refresh());
        tl::test::wait(peer_.container->notifier(allGroupsProvider)->refresh());
        QVERIFY(waitUntil([&] { return me_.entry(channel) && peer_.ready(); }));
        // Posted directly to storage, so the original has a stored id and content to forward.
        const Message original = me_.post(source, u"Tin cần chuyển"_s);

        auto* route = openForwardDialog(me_.window.get(), original, source);
        QVERIFY(route);
        auto* dialog = route->findChild<ForwardMessageDialog*>();
        QVERIFY(dialog);
        // The dialog loads its chats first; it can be used once its body state reads "list".
        QTRY_COMPARE(dialog->bodyState(), u"list"_s);
        QCOMPARE(dialog->preview()->caption(), u"Tin cần chuyển"_s);
        // Linear search of the model's rows for a group id, giving -1 when the group is not
        // listed, for example while filtered out.
        auto rowOf = [&](const QString& id) {
            for (int r = 0; r < dialog->model()->rowCount(); ++r) {
                if (dialog->model()->groupIdAt(r) == id)
                    return r;
            }
            return -1;
        };
        QCOMPARE(rowOf(source), -1); // never the chat it comes from
        // Waits for the row to appear, scrolls it into view so its rectangle is on screen, and
        // clicks its center.
        auto click = [&](const QString& id) {
            QTRY_VERIFY(rowOf(id) >= 0);
            dialog->view()->scrollToRow(rowOf(id));
            QTest::mouseClick(
                dialog->view()->viewport(), Qt::LeftButton, {}, dialog->view()->rowRect(rowOf(id)).center());
        };
        click(channel);
        // A query hides the channel; its choice stays, and the order of choice is kept.
        QTest::keyClicks(dialog->search()->lineEdit(), u"dich chuyen"_s);
        QCOMPARE(dialog->model()->rowCount(), 1);
        click(target);
        // The button counts both choices, and the selection keeps the order of choice: the channel
        // first.
        QCOMPARE(dialog->sendButton()->text(), u"Chuyển tiếp (2)"_s);
        QCOMPARE(dialog->model()->selection().at(0).group.id, channel);
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        // Waits up to 20 s for the toast, because both sends go over the network.
        QTRY_VERIFY_WITH_TIMEOUT(AppToastBanner::current(me_.window.get()), 20000);
        // Only the copy to the group succeeded, so the summary shows 1/2 in the error look.
        QCOMPARE(AppToastBanner::current(me_.window.get())->message(), u"Đã chuyển tiếp tới 1/2 cuộc trò chuyện"_s);
        QCOMPARE(AppToastBanner::current(me_.window.get())->type(), AppToastType::Error);

        // Read as the receiver: exactly one copy, with the original's content, the forwarder as
        // sender, and metadata holding only the forwarded flag, as for any text message.
        const QJsonArray copies = peer_.rows(u"messages"_s, target);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.at(0)["content"].toString(), u"Tin cần chuyển"_s);
        QCOMPARE(copies.at(0)["sender_id"].toString(), me_.userId);
        QCOMPARE(copies.at(0)["metadata"].toObject(), json(R"({"forwarded":true})"));
        // Read as the channel's owner, the channel holds no message, so the failed send left
        // nothing behind.
        QCOMPARE(admin_.rows(u"messages"_s, channel).size(), 0);
        // My list has it at once; the other member's arrives over its channel.
        QCOMPARE(me_.entry(target)->lastMessageContent, std::optional<QString>(u"Tin cần chuyển"_s));
        QVERIFY(waitUntil(
            [&] { return peer_.entry(target) && peer_.entry(target)->lastMessageContent == u"Tin cần chuyển"_s; }));
    }

    // A message recalled before sending closes the dialog with no copy and no toast.
    void forwardRecalledMessageSendsNothing()
    {
        const QString source = me_.createGroup(u"Nguồn thu hồi"_s, u"normal"_s, {peer_.userId});
        const QString target = me_.createGroup(u"Đích thu hồi"_s, u"normal"_s, {peer_.userId});
        tl::test::wait(me_.container->notifier(allGroupsProvider)->refresh());
        // Only the local copy is marked recalled; the stored row is unchanged. The dialog decides
        // from the Message it was given.
        Message original = me_.post(source, u"Sẽ thu hồi"_s);
        original.recalled = true;
        // A toast left by an earlier test is closed, so the absence check below concerns only this
        // forward.
        if (auto* old = AppToastBanner::current(me_.window.get()))
            old->close();
        QTRY_VERIFY(!AppToastBanner::current(me_.window.get()));
        auto* route = openForwardDialog(me_.window.get(), original, source);
        auto* dialog = route->findChild<ForwardMessageDialog*>();
        QTRY_COMPARE(dialog->bodyState(), u"list"_s);
        // The target is chosen by toggling its model row directly, not by clicking.
        for (int r = 0; r < dialog->model()->rowCount(); ++r) {
            if (dialog->model()->groupIdAt(r) == target)
                dialog->model()->toggle(r);
        }
        // Guarded pointer, because the route may already be deleted once forward() finishes.
        QPointer<ModalRoute> alive(route);
        // Awaits the forward coroutine itself, not a button click, so the checks run after it has
        // fully finished.
        tl::test::wait(dialog->forward());
        QVERIFY(!alive || alive->isClosing());
        // Gives a late toast 300 ms to appear before its absence is asserted.
        QTest::qWait(300);
        QVERIFY(!AppToastBanner::current(me_.window.get()));
        QCOMPARE(me_.rows(u"messages"_s, target).size(), 0);
    }

    // An administrator unpins: the row goes at once, the title drops its count, and after the
    // refresh the row stays gone.
    void administratorUnpins()
    {
        // The administrator creates the room and pins both messages by updating the stored rows.
        const QString room = admin_.createGroup(u"Phòng ghim thử"_s, u"normal"_s, {me_.userId});
        const Message first = admin_.post(room, u"Ghim một"_s);
        // The short pause separates the two creation times, so newest-first order has a definite
        // answer.
        QTest::qWait(5);
        const Message second = admin_.post(room, u"Ghim hai"_s);
        for (const Message& m : {first, second})
            tl::test::wait(admin_.client->from("messages").update({{"pinned", true}}).eq("id", m.id).execute());
        QStringList jumped;
        // The boolean argument is true here. The callback records the ids of messages the dialog
        // jumps to.
        auto* route
            = openPinnedMessagesDialog(admin_.window.get(), room, true, [&](const Message& m) { jumped.append(m.id); });
        auto* dialog = route->findChild<PinnedMessagesDialog*>();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->bodyState(), u"list"_s, 15000);
        QCOMPARE(dialog->title(), u"Tin nhắn đã ghim (2)"_s);
        // The later post comes first.
        QCOMPARE(dialog->shown().at(0).id, second.id); // newest first
        auto* view = dialog->list()->view();
        QTRY_VERIFY(view->rowRect(0).height() > 0);
        const QRect row = view->rowRect(0);
        // A tap 30 px inside the row's right end unpins, where a tap near the center jumps, as the
        // checks after each tap show.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 30, row.center().y()));
        QTRY_COMPARE(dialog->shown().size(), 1);
        QCOMPARE(dialog->title(), u"Tin nhắn đã ghim (1)"_s);
        // Polls the stored rows until the second message is no longer pinned, so the unpin reached
        // the backend.
        QVERIFY(waitUntil([&] {
            const QJsonArray rows = admin_.rows(u"messages"_s, room);
            return std::none_of(rows.begin(), rows.end(),
                [&](const QJsonValue& r) { return r["id"].toString() == second.id && r["pinned"].toBool(); });
        }));
        QTest::qWait(500); // the refresh
        QCOMPARE(dialog->shown().size(), 1);
        // After the refresh only the first message remains, so the refreshed data did not bring
        // back the unpinned row.
        QCOMPARE(dialog->shown().at(0).id, first.id);
        // A row tap closes first, then jumps.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(0).center() - QPoint(60, 0));
        QCOMPARE(jumped, QStringList {first.id});
        QVERIFY(route->isClosing());
    }

    // The seen-by sheet follows the other member's read while it is open.
    void seenByFollowsReads()
    {
        // The room holds only the sender and the receiver, so the sheet lists one other member.
        const QString room = me_.createGroup(u"Phòng đã xem"_s, u"normal"_s, {peer_.userId});
        tl::test::wait(me_.container->notifier(allGroupsProvider)->refresh());
        tl::test::wait(peer_.container->notifier(allGroupsProvider)->refresh());
        // Both devices must be joined on realtime and the receiver must see the room, so its later
        // read reaches the open sheet.
        QVERIFY(waitUntil([&] { return me_.ready() && peer_.ready() && peer_.entry(room); }));
        const Message mine = me_.post(room, u"Đọc chưa?"_s);
        auto* route = openSeenBySheet(me_.window.get(), room, mine);
        QVERIFY(route);
        auto* sheet = route->findChild<SeenBySheet*>();
        QVERIFY(sheet);
        // Before any read, the receiver is listed under the not-seen header, by display name.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->shownLines(), (QStringList {u"CHƯA XEM · 1"_s, u"Người nhận"_s}), 15000);
        QTest::qWait(1100); // the read must come after the message by more than the tolerance
        // Marks the room read as the receiver. The sheet, still open, moves the receiver to the
        // seen section with a relative read time.
        tl::test::wait(peer_.client->rpc("mark_group_read", {{"p_group_id", room}}).execute());
        QTRY_COMPARE_WITH_TIMEOUT(
            sheet->shownLines(), (QStringList {u"ĐÃ XEM · 1"_s, u"Người nhận | Đã xem một phút trước"_s}), 20000);
        route->pop();
    }
    // Light and dark, wide and narrow, under build/screenshots/.
    void screenshots()
    {
        // Screenshots go beside the test binary's directory; mkpath creates the folder when
        // missing and leaves an existing one alone.
        const QString dir = QCoreApplication::applicationDirPath() + u"/../screenshots"_s;
        QDir().mkpath(dir);
        Message m = message(ContentType::Text, u"Lịch bảo trì hệ thống: 22h thứ Bảy 🔧"_s);
        const QList<MessageReaction> reactions {reaction(me_.userId, u"laugh"_s, u"Người gửi"_s),
            reaction(u"u2"_s, u"thumbs_up"_s, u"Lê Văn An"_s), reaction(u"u3"_s, u"🎉"_s, u"Trần Bình"_s)};
        // 2 themes × 2 widths give 4 passes, and each saves 3 images: forward, reactions and
        // pickers. The tag names the pass; for example, dark at 420 gives "dark-narrow".
        for (const bool dark : {false, true}) {
            for (const int width : {1000, 420}) {
                // Widths of 900 or more count as wide, matching the dialog-or-sheet choice below.
                const QString tag
                    = u"%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s, width >= 900 ? u"wide"_s : u"narrow"_s);
                QWidget window;
                ThemeHost::install(&window, dark ? ThemeMode::Dark : ThemeMode::Light);
                // Sharing the sender's container lets the forward dialog load that user's chats.
                state::attachContainer(&window, me_.container.get());
                window.resize(width, 760);
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                // Waits 60 ms so pending layout and painting finish before the grab.
                auto grab = [&](const QString& what) {
                    QTest::qWait(60);
                    QVERIFY(window.grab().save(u"%1/sheets-%2-%3.png"_s.arg(dir, what, tag)));
                };
                // An empty source id is passed, and the selection of row 0 shows a checked row in
                // the image.
                auto* forward = openForwardDialog(&window, m, QString());
                auto* dialog = forward->findChild<ForwardMessageDialog*>();
                QTRY_VERIFY(dialog->bodyState() != u"loading"_s);
                dialog->model()->toggle(0);
                grab(u"forward"_s);
                // Each route is waited on until it is deleted, so the next capture does not
                // include a closing route.
                QPointer<ModalRoute> gone(forward);
                forward->pop();
                QTRY_VERIFY(!gone);
                // The wide pass uses the dialog and the narrow one the sheet, without a removal
                // callback. The sender's id is passed as the viewer, so that row is the viewer's.
                auto* list = width >= 900 ? openReactionListDialog(&window, me_.userId, QString(), reactions, {})
                                          : openReactionListSheet(&window, me_.userId, QString(), reactions, {});
                grab(u"reactions"_s);
                QPointer<ModalRoute> listGone(list);
                list->pop();
                QTRY_VERIFY(!listGone);
                // The pickers are plain children placed at the top left and stacked, at most 380
                // wide. They are deleted with the window at the end of each pass.
                auto* emoji = new EmojiPickerPanel(300, &window);
                emoji->setGeometry(0, 0, std::min(width, 380), 300);
                emoji->show();
                auto* stickers = new StickerPickerPanel(std::nullopt, &window);
                stickers->setGeometry(0, 320, std::min(width, 380), 340);
                stickers->show();
                grab(u"pickers"_s);
            }
        }
    }
};

// Creates the application object and runs every private slot of the test class, including the
// data-driven rows.
QTEST_MAIN(TestChatSheets)
#include "test_chat_sheets.moc"
