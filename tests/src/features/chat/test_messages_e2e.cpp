// A chat room against the local backend with two real users: the notifier under test signed in
// as one, the other writing through plain requests. Live arrival, the send hand-over, catch-up
// after a dropped socket, microsecond paging, every action with its refusal, polls, and the
// composer's mixed sends read back from the stored rows and the object store.
#include <QBuffer>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "backend/backend_client.h"
#include "backend/local_object_store.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/timestamp.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/s3_service.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/providers/message_queries.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/providers/poll_providers.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/chat_room_page.h"
#include "src/features/chat/views/composer/chat_composer.h"
#include "src/features/chat/views/composer/composer_input.h"
#include "support/coro_wait.h"

using namespace tl;
namespace bt = tl::backend::test;

namespace {
// Both users are created with this one password, and init signs me in with it again through the
// real client.
const QString kPassword = QStringLiteral("MatKhau-Phong@2");
// Serializes an array as an array and anything else through toObject, so a null or scalar value
// becomes an empty object; peerSend avoids that by sending no body at all for a null value.
QByteArray compact(const QJsonValue& v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}
} // namespace

// Users and the HTTP helper are made once in initTestCase and shared by every test. Each test then
// gets a fresh client, container and two-person room from init, and cleanup drops them, so no test
// sees another's messages or live channel.
class TestMessagesE2e : public QObject {
    Q_OBJECT

    bt::Env env_;
    // Built after env_ is loaded because it is constructed from it.
    std::unique_ptr<bt::Http> http_;
    // admin_ only creates the two users. me_ acts through client_ and the notifier under test,
    // while peer_ writes only through plain requests that carry its own access token.
    bt::Session admin_, me_, peer_;
    // The display name makeUser gave the peer, which liveArrivalAndSend expects on the live row's
    // sender.
    QString peerName_;
    std::unique_ptr<supabase::SupabaseClient> client_;
    std::unique_ptr<state::ProviderContainer> container_;
    // Filled by open(). While it exists the messages provider keeps a listener, so the list stays
    // loaded and subscribed. It is reset before the container that issued it, both in cleanup and
    // in roomPageOpensAndCloses.
    std::optional<state::ProviderSubscription<state::AsyncValue<MessageList>>> watch_;
    // Set by init to the id create_group returns; the topic row of composerMixedSends replaces it
    // with a topic room.
    QString group_;
    // The composer's drafts go to this directory, which initTestCase makes the QSettings INI path.
    // composerMixedSends also writes its dropped file here, so both disappear with the directory.
    QTemporaryDir settingsDir_;

    // The display name is handed back even if creation fails. A failed createUser or signIn yields
    // an empty Session, which initTestCase rejects by checking the user id.
    bt::Session makeUser(const QString& label, QString* displayName = nullptr)
    {
        const QString name = bt::uniqueName(label);
        const QString email = name + QStringLiteral("@test.local");
        const QString shown = QStringLiteral("Người ") + label;
        if (displayName)
            *displayName = shown;
        if (bt::createUser(*http_, admin_, email, kPassword, shown, name).isEmpty())
            return {};
        return bt::signIn(*http_, email, kPassword).value_or(bt::Session {});
    }
    // `path` is relative to /rest/v1/. A null body is sent as no bytes, and the Prefer header asks
    // the server to return the written rows, which peerPost reads the id from.
    bt::Reply peerSend(const QByteArray& method, const QString& path, const QJsonValue& body = {})
    {
        return http_->send(method, QStringLiteral("/rest/v1/") + path, body.isNull() ? QByteArray() : compact(body),
            {{"Prefer", "return=representation"}}, peer_.accessToken);
    }
    // Returns the new message's id, or an empty string when the reply holds no row array.
    QString peerPost(const QString& content)
    {
        const bt::Reply r = peerSend("POST", QStringLiteral("messages?select=id"),
            QJsonObject {{"group_id", group_}, {"sender_id", peer_.userId}, {"content", content}});
        return r.json().toArray().at(0).toObject().value("id").toString();
    }
    // Listening first keeps the provider alive, so the notifier returned for the same room key is
    // the one backing the watched list.
    MessagesNotifier* open()
    {
        watch_.emplace(container_->listen(messagesProvider(group_), [](const auto&, const auto&) {}));
        return container_->notifier(messagesProvider(group_));
    }
    // Calls value() without checking, so callers wait on loaded() first.
    MessageList list() { return container_->read(messagesProvider(group_)).value(); }
    bool loaded() { return container_->read(messagesProvider(group_)).hasValue(); }
    QStringList contents()
    {
        QStringList out;
        for (const MessageRow& r : list().rows())
            out.append(r.message->content);
        return out;
    }
    // Looks only at the first channel the client holds; a dropped socket or a channel not yet
    // joined reads as false.
    bool joined()
    {
        const auto channels = client_->getChannels();
        return !channels.isEmpty() && channels.first()->state() == supabase::RealtimeChannel::State::Joined;
    }

private slots:
    // Runs once. The settings path is redirected before any composer exists, so no draft can reach
    // the real user settings.
    void initTestCase()
    {
        env_ = bt::Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        // Drafts written by the composer stay out of the user's settings.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
        http_ = std::make_unique<bt::Http>(env_);
        admin_ = bt::signInDemoAdmin(*http_).value();
        me_ = makeUser(QStringLiteral("tôi"));
        peer_ = makeUser(QStringLiteral("bạn"), &peerName_);
        QVERIFY(!me_.userId.isEmpty() && !peer_.userId.isEmpty());
    }

    // Runs before each test: a new client signed in as me, and a container whose backend client,
    // current user and profile are overridden. It then creates a new normal room with me and the
    // peer, and create_group's body is the group id as a JSON string.
    void init()
    {
        supabase::ClientOptions options {.url = QUrl(env_.url), .anonKey = QString::fromLatin1(env_.anonKey)};
        client_ = std::make_unique<supabase::SupabaseClient>(options);
        tl::test::wait(client_->auth().signInWithPassword(me_.email, kPassword));
        container_ = std::make_unique<state::ProviderContainer>();
        auto* c = client_.get();
        container_->overrideWith(backendClientProvider, [c](state::Ref&) -> supabase::SupabaseClient* { return c; });
        const QString me = me_.userId;
        container_->overrideWith(currentUserIdProvider, [me](state::Ref&) { return std::optional<QString>(me); });
        // The pending copy names me without the sign-in machinery.
        container_->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        const bt::Reply g = http_->send("POST", QStringLiteral("/rest/v1/rpc/create_group"),
            compact(QJsonObject {
                {"p_name", "Phòng hai người"}, {"p_type", "normal"}, {"p_member_ids", QJsonArray {peer_.userId}}}),
            {}, me_.accessToken);
        // A reply that is not a JSON string gives an empty id, which the next check rejects.
        group_ = g.json().toString();
        QVERIFY(!group_.isEmpty());
    }
    // The other's message arrives live with its sender's name; my send shows one pending copy
    // that the stored row replaces.
    void liveArrivalAndSend()
    {
        auto* n = open();
        QTRY_VERIFY_WITH_TIMEOUT(loaded() && joined(), 20000);
        QVERIFY(!peerPost(QStringLiteral("Chào bạn")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(contents(), QStringList {"Chào bạn"}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(list().at(0).sender.displayName, peerName_, 20000);
        // Waits until the send completes; the pending copy has been replaced by then.
        QVERIFY(tl::test::wait(n->sendText(QStringLiteral("Chào lại"))));
        // Gives the live echo of my own insert time to arrive, so the next comparison shows it did
        // not add a second row.
        QTest::qWait(1000); // the live echo of my own row
        // The list is newest first, so my reply sits at index 0.
        QCOMPARE(contents(), (QStringList {"Chào lại", "Chào bạn"}));
        QVERIFY(!list().at(0).pending);
        // Pending copies carry ids starting with "pending_"; the stored row's id must have taken
        // its place.
        QVERIFY(!list().at(0).id.startsWith("pending_"));
    }

    // The socket drops, more than a page is written meanwhile: each arrives once, in order.
    void catchUpAfterTheSocketDrops()
    {
        open();
        QTRY_VERIFY_WITH_TIMEOUT(loaded() && joined(), 20000);
        peerPost(QStringLiteral("trước"));
        QTRY_COMPARE_WITH_TIMEOUT(list().size(), 1, 20000);
        // Posts made from here on can only reach the list through the catch-up that follows
        // reconnecting.
        client_->realtime().disconnectSocket();
        QTRY_VERIFY(!joined());
        QStringList expected;
        // Sixty posts exceed the first load of 50 that pagingKeepsMicroseconds shows. Each is
        // prepended to `expected`, so the list reads newest first.
        for (int i = 0; i < 60; ++i) {
            expected.prepend(QStringLiteral("sau %1").arg(i));
            peerPost(expected.first());
        }
        expected.append(QStringLiteral("trước"));
        client_->realtime().connectSocket();
        // 61 means the 60 missed posts plus the one from before, each counted once.
        QTRY_COMPARE_WITH_TIMEOUT(list().size(), 61, 30000);
        QCOMPARE(contents(), expected);
    }

    // Rows microseconds apart across a page boundary, written with the service key.
    void pagingKeepsMicroseconds()
    {
        // Rows are dated an hour back, in microseconds. For example, now = 5,000,000 ms gives
        // (5,000,000 − 3,600,000) × 1000 = 1,400,000,000 µs, and row i sits i µs later.
        const qint64 base = (QDateTime::currentMSecsSinceEpoch() - 3'600'000) * 1000;
        QJsonArray rows;
        for (int i = 0; i < 55; ++i) {
            rows.append(QJsonObject {{"group_id", group_}, {"sender_id", peer_.userId},
                {"content", QStringLiteral("µ%1").arg(i)}, {"created_at", supabase::formatTimestampMicros(base + i)}});
        }
        // The service key is passed where a user's token would go, which lets the insert set
        // created_at directly.
        const QByteArray serviceKey = env_.config.value("service_key").toString().toLatin1();
        QCOMPARE(http_->send("POST", QStringLiteral("/rest/v1/messages"), compact(rows), {}, serviceKey).status, 201);
        auto* n = open();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 20000);
        // The first load holds 50 rows. loadMore must fetch exactly the 5 older ones, with none
        // repeated or skipped at the 1 µs boundary, ending with µ0 as the oldest.
        QCOMPARE(list().size(), 50);
        tl::test::wait(n->loadMore());
        QCOMPARE(list().size(), 55);
        QCOMPARE(list().at(54).content, QStringLiteral("µ0"));
        QVERIFY(!n->hasMore());
    }

    // Each action works; refused, only that message returns and the caller hears of it.
    void actionsAndTheirUndo()
    {
        auto* n = open();
        QTRY_VERIFY_WITH_TIMEOUT(loaded() && joined(), 20000);
        QVERIFY(tl::test::wait(n->sendText(QStringLiteral("Của tôi"))));
        const QString theirs = peerPost(QStringLiteral("Của bạn"));
        QTRY_COMPARE_WITH_TIMEOUT(list().size(), 2, 20000);
        // The list holds exactly these two rows, so mine is whichever index is not theirs.
        const QString mine = list().at(list().indexOf(theirs) == 0 ? 1 : 0).id;

        tl::test::wait(n->edit(mine, QStringLiteral("Của tôi (sửa)")));
        const auto history = tl::test::wait(container_->future(editHistoryProvider(mine)));
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().oldContent, QStringLiteral("Của tôi"));
        tl::test::wait(n->setPinned(theirs, true));
        QCOMPARE(tl::test::wait(container_->future(pinnedMessagesProvider(group_))).size(), 1);
        tl::test::wait(n->addReaction(theirs, QStringLiteral("heart")));
        QCOMPARE(list().at(list().indexOf(theirs)).reactions.size(), 1);
        // Adding the same reaction a second time removes it again, so the count falls back to 0.
        tl::test::wait(n->addReaction(theirs, QStringLiteral("heart"))); // taken back
        QCOMPARE(list().at(list().indexOf(theirs)).reactions.size(), 0);
        // The edited text is found with a query that has no diacritics and extra spaces around it.
        QCOMPARE(tl::test::wait(searchMessages(*client_, QStringLiteral(" sua "), group_, 200)).size(), 1);

        // Another sender's message: recall, edit and delete change no row and are undone.
        for (int action = 0; action < 3; ++action) {
            // Each refused action must throw MessageNotChangedError; after the throw the row must
            // be back as stored, not recalled and with its content unchanged.
            bool refused = false;
            try {
                if (action == 0)
                    tl::test::wait(n->recall(theirs));
                else if (action == 1)
                    tl::test::wait(n->edit(theirs, QStringLiteral("không được")));
                else
                    tl::test::wait(n->deleteMessage(theirs));
            } catch (const MessageNotChangedError&) {
                refused = true;
            }
            QVERIFY(refused);
            const Message& back = list().at(list().indexOf(theirs));
            QCOMPARE(back.content, QStringLiteral("Của bạn"));
            QVERIFY(!back.recalled);
        }
        QVERIFY(!tl::test::wait(n->hideForMe(QStringLiteral("00000000-0000-0000-0000-000000000001"))));
        // Hiding removes the row from my list only; the peer's stored row is not touched here.
        QVERIFY(tl::test::wait(n->hideForMe(theirs)));
        QCOMPARE(list().indexOf(theirs), -1);
        tl::test::wait(n->recall(mine));
        // The recall shows in the list as the recalled flag, without removing the row.
        QTRY_VERIFY(list().at(list().indexOf(mine)).recalled);
        tl::test::wait(n->deleteMessage(mine));
        QTRY_COMPARE_WITH_TIMEOUT(list().size(), 0, 20000);
    }

    // Notices with their texts, the poll moving before its newest notice, votes removed by an edit.
    void polls()
    {
        auto* n = open();
        QTRY_VERIFY_WITH_TIMEOUT(loaded() && joined(), 20000);
        // A poll with a single option is refused with false, and no message is posted.
        QVERIFY(
            !tl::test::wait(n->sendPoll(QStringLiteral("Một lựa chọn?"), {QStringLiteral("A")}, false, false, true)));
        // The stored title and options come back trimmed: "Ăn gì?" appears later and the third
        // option reads "Cơm".
        QVERIFY(tl::test::wait(n->sendPoll(QStringLiteral(" Ăn gì? "),
            {QStringLiteral("Phở"), QStringLiteral("Bún"), QStringLiteral("Cơm ")}, false, false, true)));
        QTRY_COMPARE_WITH_TIMEOUT(list().size(), 1, 20000);
        const QString pollMessage = list().at(0).id;
        // The peer's post lands after the poll, so the later vote notices show the poll moving up
        // behind the newest notice.
        peerPost(QStringLiteral("chen ngang"));
        QTRY_COMPARE_WITH_TIMEOUT(list().size(), 2, 20000);

        // Both subscriptions keep their providers loaded while votes are read; the test waits for
        // each to hold a value.
        auto sub = container_->listen(pollByMessageIdProvider(pollMessage), [](const auto&, const auto&) {});
        QTRY_VERIFY_WITH_TIMEOUT(container_->read(pollByMessageIdProvider(pollMessage)).hasValue(), 20000);
        const Poll poll = *container_->read(pollByMessageIdProvider(pollMessage)).value();
        QCOMPARE(poll.options.size(), 3);
        QCOMPARE(poll.options.at(2).text, QStringLiteral("Cơm"));
        auto votes = container_->listen(pollVotesProvider(poll.id), [](const auto&, const auto&) {});
        QTRY_VERIFY_WITH_TIMEOUT(container_->read(pollVotesProvider(poll.id)).hasValue(), 20000);

        const QString myName = QStringLiteral("Người tôi");
        // Index 7 matches none of the three options, and the notice names only "Phở".
        tl::test::wait(n->setMyPollVotes({0, 7}, poll.id));
        QTRY_COMPARE_WITH_TIMEOUT(list().size(), 3, 20000);
        QCOMPARE(contents().mid(0, 2), (QStringList {myName + " đã bình chọn \"Phở\"", "Ăn gì?"}));
        QCOMPARE(list().at(0).contentType, ContentType::System);
        QCOMPARE(list().at(0).metadata, (QJsonObject {{"poll_message_id", pollMessage}}));
        // Repeating the current vote posts no notice, so the list grows to 4 only with the change
        // that follows.
        tl::test::wait(n->setMyPollVotes({0}, poll.id)); // the same again: nothing
        tl::test::wait(n->setMyPollVotes({2}, poll.id));
        QTRY_COMPARE_WITH_TIMEOUT(list().size(), 4, 20000);
        QCOMPARE(contents().mid(0, 2), (QStringList {myName + " đã đổi lựa chọn sang \"Cơm\"", "Ăn gì?"}));
        // After the change, one vote row remains.
        QTRY_COMPARE_WITH_TIMEOUT(container_->read(pollVotesProvider(poll.id)).value().size(), 1, 20000);

        // A blank option returns the empty-option message, a duplicate returns the refusal
        // message, and " Lẩu " is accepted trimmed with nullopt.
        QCOMPARE(tl::test::wait(n->addPollOption(poll.id, QStringLiteral("   "))),
            std::optional<QString>(QStringLiteral("Lựa chọn không được để trống")));
        QCOMPARE(tl::test::wait(n->addPollOption(poll.id, QStringLiteral("Bún"))),
            std::optional<QString>(QStringLiteral(
                "Không thêm được lựa chọn (bình chọn đã đóng, đã đủ 12 lựa chọn, hoặc lựa chọn bị trùng)")));
        QCOMPARE(tl::test::wait(n->addPollOption(poll.id, QStringLiteral(" Lẩu "))), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(contents().value(0), myName + " đã thêm lựa chọn \"Lẩu\"", 20000);

        // Renaming the third option takes its votes away.
        QVERIFY(tl::test::wait(n->updatePoll(poll, QStringLiteral("Ăn gì?"),
            {QStringLiteral("Phở"), QStringLiteral("Bún"), QStringLiteral("Cơm tấm")}, false, false, true)));
        QTRY_COMPARE_WITH_TIMEOUT(container_->read(pollVotesProvider(poll.id)).value().size(), 0, 20000);
        QVERIFY(tl::test::wait(n->deletePoll(poll)));
        QTRY_COMPARE_WITH_TIMEOUT(list().indexOf(pollMessage), -1, 20000);
    }

    // The composer's mixed send (two pictures, a file, marked-up text) while replying, in an
    // ordinary and a topic room: the stored rows in order with their reply targets, the objects
    // in the store; then a sticker with its metadata.
    void composerMixedSends_data()
    {
        QTest::addColumn<QString>("type");
        // Each entry is "content_type:reply_to" for a stored row, oldest first. "-" means no reply
        // and "root" means the peer's first post; the last row is the sticker.
        QTest::addColumn<QStringList>("expected"); // content type and reply target per stored row
        // Ordinary room: the reply goes with the first piece only; topic room: the pictures go
        // as one post, and every piece replies.
        QTest::newRow("normal") << "normal"
                                << QStringList {"text:-", "image:root", "image:-", "file:-", "html:-", "text:-"};
        QTest::newRow("topic") << "topic" << QStringList {"text:-", "image:root", "file:root", "html:root", "text:-"};
    }
    void composerMixedSends()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        // Uploads go to the backend's local object store through an overridden S3 service.
        const ObjectStoreSettings store = bt::localObjectStore(env_);
        container_->overrideWith(
            s3ServiceProvider, [store](state::Ref&) { return std::make_shared<S3Service>(store); });
        QStringList toasts;
        // Toasts are collected instead of shown, so any error makes the check after send fail with
        // their text.
        container_->overrideWith(composerServicesProvider, [&toasts](state::Ref&) {
            ComposerServices s = defaultComposerServices();
            s.toast = [&toasts](QWidget*, QString text, ToastKind) { toasts.append(text); };
            return s;
        });
        // A topic room replaces the normal room init made, so every row of this case lands in the
        // new room.
        if (type == "topic") {
            const bt::Reply g = http_->send("POST", QStringLiteral("/rest/v1/rpc/create_group"),
                compact(QJsonObject {
                    {"p_name", "Chủ đề"}, {"p_type", "topic"}, {"p_member_ids", QJsonArray {peer_.userId}}}),
                {}, me_.accessToken);
            group_ = g.json().toString();
            QVERIFY(!group_.isEmpty());
        }
        open();
        QTRY_VERIFY_WITH_TIMEOUT(loaded() && joined(), 20000);
        // The first stored row, and the message the composer replies to.
        const QString root = peerPost(QStringLiteral("Bài gốc"));
        QTRY_COMPARE_WITH_TIMEOUT(list().size(), 1, 20000);

        QWidget window;
        state::attachContainer(&window, container_.get());
        new QVBoxLayout(&window);
        auto* composer = new ChatComposer(*container_, group_, std::nullopt, &window);
        window.layout()->addWidget(composer);
        composer->setRoomType(type == "topic" ? GroupType::Topic : GroupType::Normal);
        window.resize(700, 300);
        window.show();
        composer->setReplyTo(list().at(0));
        QList<PastedImage> images;
        // Two tiny PNG pictures, red and blue, encoded in memory and pasted as one batch.
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
            QImage image(8, 6, QImage::Format_RGB32);
            image.fill(colour);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            images.append({bytes, QStringLiteral("png"), QStringLiteral("image/png")});
        }
        composer->pasteImages(images);
        const QString file = settingsDir_.filePath(QStringLiteral("ghi-chu.txt"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("nội dung ghi chú");
        }
        // Dropping the file on the bar adds it to the composer's pending files, which the next
        // line checks.
        tl::test::wait(composer->handleBarDrop({file}));
        QCOMPARE(composer->pendingFiles().size(), 1);
        // The markdown bold is stored as HTML, as the check on "<b>Xong</b> rồi" later shows.
        composer->input()->setText(QStringLiteral("**Xong** rồi"));
        // The long wait covers the uploads of both pictures and the file.
        tl::test::wait(composer->send(), 60000);
        QVERIFY2(toasts.isEmpty(), qPrintable(toasts.join(u'|')));
        tl::test::wait(composer->sendSticker(StatusSticker::all().first()));

        // Read back as the peer, oldest first, so row order matches `expected`.
        const bt::Reply r = http_->send("GET",
            QStringLiteral("/rest/v1/messages?select=content,content_type,reply_to,metadata&order=created_at.asc"
                           "&group_id=eq.")
                + group_,
            {}, {}, peer_.accessToken);
        QStringList got;
        QList<QJsonObject> rows;
        for (const QJsonValue& v : r.json().toArray()) {
            const QJsonObject row = v.toObject();
            rows.append(row);
            const QString reply = row.value("reply_to").toString();
            got.append(row.value("content_type").toString() + u':'
                + (reply.isEmpty()      ? QStringLiteral("-")
                        : reply == root ? QStringLiteral("root")
                                        : reply));
        }
        QCOMPARE(got, expected);
        // A topic post carries both pictures in one row.
        if (type == "topic")
            QCOMPARE(rows.at(1).value("metadata").toObject().value("files").toArray().size(), 2);
        // Counting from the end works for both room types: the sticker is last, the marked-up text
        // is before it, and the file row is third from the end.
        QCOMPARE(rows.at(rows.size() - 2).value("content").toString(), QStringLiteral("<b>Xong</b> rồi"));
        QCOMPARE(rows.last().value("metadata").toObject().value("kind").toString(), QStringLiteral("sticker"));
        QCOMPARE(
            rows.last().value("metadata").toObject().value("sticker").toString(), StatusSticker::all().first().key);
        // The file's object is in the store with the file's bytes.
        const QJsonObject fileRow = rows.at(rows.size() - 3);
        const QString url = fileRow.value("metadata").toObject().value("url").toString();
        QVERIFY2(url.startsWith(env_.url), qPrintable(QJsonDocument(fileRow).toJson()));
        // The object URL begins with the backend URL; the remainder is the path the HTTP helper
        // requests.
        const bt::Reply object = http_->send("GET", url.mid(env_.url.size()), {}, {}, {}, false);
        QCOMPARE(object.status, 200);
        QCOMPARE(object.body, QByteArray("nội dung ghi chú"));
    }

    // The room page on the real backend: opened, read, painted for a while, then torn down with
    // its container (a double release of a group id's text showed here once).
    void roomPageOpensAndCloses()
    {
        // Posted before the page opens, so the history has a row to show once loaded.
        peerPost(QStringLiteral("chào bạn"));
        {
            // The window and its page are destroyed at the end of this block, before the container
            // is reset below.
            QWidget window;
            state::attachContainer(&window, container_.get());
            auto* page = new ChatRoomPage(*container_, group_, false, std::nullopt, std::nullopt, &window);
            window.resize(800, 600);
            page->resize(window.size());
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(page->history()->view()->source()->rowCount() > 0, 20000);
            QTest::qWait(1500);
        }
        // init gave this test no watch, so this reset keeps the order cleanup uses: watch, then
        // container.
        watch_.reset();
        container_.reset();
    }

    // The container goes before the client because its override hands out the client's raw
    // pointer; the watch goes first because it came from the container.
    void cleanup()
    {
        watch_.reset();
        container_.reset();
        client_.reset();
    }
};

// The .moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestMessagesE2e)
#include "test_messages_e2e.moc"
