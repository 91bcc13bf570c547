// The group list against the local backend: one account on two devices and a second user.
// A message raises the count and moves the group; a read on one device clears the other through
// the broadcast and, without it, through the stored read time; the peer's read reaches the direct
// chat, seen-by and an open room's read avatars; a manager mutes a member, a member cannot; the
// list page moves the row and raises its badge; an open topic thread follows the other user.

#include <QApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include "backend/backend_client.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/read_state.h"
#include "src/features/chat/sheets/tag_picker.h"
#include "src/features/chat/views/chat_list_page.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/group_tile.h"
#include "src/features/chat/views/topic_detail_page.h"
#include "src/features/chat/widgets/message_bubble.h"
#include "support/coro_wait.h"

using namespace tl;
using namespace tl::backend::test;
namespace sb = tl::supabase;
using tl::state::ProviderContainer;
using tl::state::Ref;

namespace {

const QString password = QStringLiteral("MatKhau-Thu@1");

bool waitUntil(const std::function<bool()>& done, int ms = 8000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    return done();
}

// One signed-in device: its own backend client and provider container.
struct Device {
    std::unique_ptr<sb::SupabaseClient> client;
    QString userId;
    std::unique_ptr<ProviderContainer> container;
    state::ProviderSubscription<state::AsyncValue<GroupList>> keep;

    void start(const Env& env, const QString& email)
    {
        sb::ClientOptions o;
        o.url = QUrl(env.url);
        o.anonKey = QString::fromLatin1(env.anonKey);
        client = std::make_unique<sb::SupabaseClient>(o);
        tl::test::wait(client->initialize());
        userId = tl::test::wait(client->auth().signInWithPassword(email, password)).userId();
        container = std::make_unique<ProviderContainer>();
        sb::SupabaseClient* c = client.get();
        const QString id = userId;
        container->overrideWith(backendClientProvider, [c](Ref&) { return c; });
        container->overrideWith(currentUserIdProvider, [id](Ref&) { return std::optional<QString>(id); });
        container->overrideWith(chatDataEnvironmentProvider, [](Ref&) {
            auto env = ChatDataEnvironment::system();
            env.isResumed = [] { return true; }; // the offscreen platform has no active window
            return env;
        });
        keep = container->listen(allGroupsProvider, [](const auto&, const auto&) {});
    }
    std::optional<GroupWithPreview> entry(const QString& groupId)
    {
        const auto v = container->read(allGroupsProvider);
        const auto* l = v.valueOrNull();
        const auto* e = l ? l->find(groupId) : nullptr;
        return e ? std::optional(*e) : std::nullopt;
    }
    qint64 unread(const QString& groupId)
    {
        const auto e = entry(groupId);
        return e ? e->unreadCount : -1;
    }
    QString first()
    {
        const auto v = container->read(allGroupsProvider);
        return v.valueOrNull() && !v.valueOrNull()->isEmpty() ? v.valueOrNull()->entries().first().group.id : QString();
    }
    AllGroupsNotifier* groups() { return container->notifier(allGroupsProvider); }
    // Both channels are joined once the guards hold subscribed channels.
    bool ready()
    {
        const auto channels = client->getChannels();
        return container->read(allGroupsProvider).hasValue() && channels.size() >= 2
            && std::all_of(channels.begin(), channels.end(),
                [](const auto& ch) { return ch->state() == sb::RealtimeChannel::State::Joined; });
    }
    // A comment on a thread's root, answering another comment when `answers` is given.
    QString comment(const QString& groupId, const QString& rootId, const QString& text, const QString& answers = {})
    {
        QJsonObject row {{"group_id", groupId}, {"sender_id", userId}, {"content", text}, {"content_type", "text"},
            {"reply_to", rootId}};
        if (!answers.isEmpty())
            row.insert("metadata", QJsonObject {{"reply_comment", answers}});
        const QJsonValue stored = tl::test::wait(client->from("messages").insert(row).select("*").single().execute());
        return stored.toObject().value("id").toString();
    }
    QString post(const QString& groupId, const QString& text)
    {
        const QJsonObject row {
            {"group_id", groupId}, {"sender_id", userId}, {"content", text}, {"content_type", "text"}};
        const QJsonValue stored = tl::test::wait(client->from("messages").insert(row).select("*").single().execute());
        return stored.toObject().value("id").toString();
    }
};

} // namespace

class ChatListE2e : public QObject {
    Q_OBJECT

    Env env_;
    std::unique_ptr<Http> http_;
    Device a1_, a2_, b_;
    QString group_, older_, dm_;

private slots:
    void initTestCase()
    {
        env_ = Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<Http>(env_);
        auto admin = signIn(*http_, "quantri@teamlume.local", "QuanTri@2026");
        QVERIFY(admin);
        const QString a = uniqueName("la"), b = uniqueName("lb");
        createUser(*http_, *admin, a + "@test.local", password, "Người thử A", a);
        createUser(*http_, *admin, b + "@test.local", password, "Người thử B", b);
        a1_.start(env_, a + "@test.local");
        a2_.start(env_, a + "@test.local");
        b_.start(env_, b + "@test.local");
        auto create = [&](const QString& name) {
            return tl::test::wait(a1_.client
                                      ->rpc("create_group",
                                          {{"p_name", name}, {"p_type", "normal"}, {"p_description", QJsonValue()},
                                              {"p_member_ids", QJsonArray {b_.userId}}})
                                      .execute())
                .toString();
        };
        older_ = create("Nhóm cũ");
        group_ = create("Nhóm mới");
        dm_ = tl::test::wait(b_.client->rpc("create_dm_group", {{"target_user_id", a1_.userId}}).execute()).toString();
        for (Device* d : {&a1_, &a2_, &b_})
            tl::test::wait(d->groups()->refresh());
        QVERIFY(waitUntil([&] { return a1_.ready() && a2_.ready() && b_.ready(); }));
        QVERIFY(a1_.entry(older_) && a2_.entry(group_) && b_.entry(dm_));
        QCOMPARE(b_.entry(dm_)->dmPeerUserId, std::optional(a1_.userId));
    }

    // The other user's message raises the count on both devices and moves the group to the top;
    // a read on one device clears the other through the broadcast.
    void messageAndReadSync()
    {
        b_.post(older_, "chào cả nhóm");
        QVERIFY(waitUntil([&] { return a1_.unread(older_) == 1 && a2_.unread(older_) == 1; }));
        QCOMPARE(a1_.first(), older_);
        QCOMPARE(a2_.first(), older_);
        tl::test::wait(a1_.groups()->markRead(older_));
        QCOMPARE(a1_.unread(older_), 0);
        QVERIFY(waitUntil([&] { return a2_.unread(older_) == 0; }));
    }

    // A read stored without its broadcast still reaches the other device as a member-row event.
    void storedReadWithoutBroadcast()
    {
        b_.post(group_, "tin thứ hai");
        QVERIFY(waitUntil([&] { return a1_.unread(group_) == 1 && a2_.unread(group_) == 1; }));
        QTest::qWait(50); // the read must come after the message
        tl::test::wait(a1_.client->rpc("mark_group_read", {{"p_group_id", group_}}).execute());
        QVERIFY(waitUntil([&] { return a1_.unread(group_) == 0 && a2_.unread(group_) == 0; }));
    }

    // The peer's read: the direct chat's read time, seen-by of my last message, and the read
    // avatars of an open room.
    void peerRead()
    {
        auto reads = b_.container->listen(groupReadStatesProvider(dm_), [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return reads.read().hasValue(); }));
        QCOMPARE(reads.read().value().size(), 1);
        b_.post(dm_, "bạn đọc chưa?");
        QVERIFY(waitUntil([&] { return a1_.unread(dm_) == 1; }));
        QVERIFY(b_.entry(dm_)->seenBy.isEmpty());
        QTest::qWait(50);
        tl::test::wait(a1_.groups()->markRead(dm_));
        QVERIFY(waitUntil([&] { return b_.entry(dm_)->dmPeerLastReadAt.has_value(); }));
        QVERIFY(waitUntil([&] { return b_.entry(dm_)->seenBy.contains(a1_.userId); }));
        QCOMPARE(b_.container->read(dmPeerLastReadProvider(dm_)), b_.entry(dm_)->dmPeerLastReadAt);
        QVERIFY(waitUntil([&] { return reads.read().value().value(0).lastReadAt.has_value(); }));
        QCOMPARE(reads.read().value().value(0).userId, a1_.userId);
    }

    // The group's admin turns a member's notifications off; a plain member cannot, and sees the
    // change undone.
    void memberMute()
    {
        auto adminView = a1_.container->listen(groupMemberMutesProvider(group_), [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return adminView.read().hasValue(); }));
        tl::test::wait(a1_.container->notifier(groupMemberMutesProvider(group_))->setMemberMute(b_.userId, true));
        QVERIFY(adminView.read().value().value(b_.userId).muted);

        auto memberView = b_.container->listen(groupMemberMutesProvider(group_), [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return memberView.read().hasValue(); }));
        QVERIFY(waitUntil([&] { return memberView.read().value().value(b_.userId).muted; }));
        bool refused = false;
        try {
            tl::test::wait(b_.container->notifier(groupMemberMutesProvider(group_))->setMemberMute(a1_.userId, true));
        } catch (const std::exception&) {
            refused = true;
        }
        QVERIFY(refused);
        QVERIFY(!memberView.read().value().value(a1_.userId).muted);
    }

    // The tag picker's rows on the backend: a created tag belongs to its maker only and comes
    // after the others; filing a chat under it stores the member row's tag.
    void tagsCreateAndFile()
    {
        const ChatTagsAccess mine = a1_.container->read(chatTagsAccessProvider);
        const ChatTag first = tl::test::wait(mine.create(QStringLiteral("Tài chính")));
        const ChatTag second = tl::test::wait(mine.create(QStringLiteral("Ads")));
        QCOMPARE(second.sortOrder, first.sortOrder + 1);
        const QList<ChatTag> tags = tl::test::wait(mine.fetch());
        QCOMPARE(tags.size(), 2);
        QCOMPARE(tags.first().name, QStringLiteral("Tài chính"));
        QVERIFY(tl::test::wait(b_.container->read(chatTagsAccessProvider).fetch()).isEmpty());
        tl::test::wait(a1_.groups()->setTag(group_, first.id));
        tl::test::wait(a1_.groups()->refresh());
        QCOMPARE(a1_.entry(group_)->tagId, std::optional(first.id));
        // The channels page's writes: fold, rename and reorder one's own tags, delete one; another
        // user's writes reach no row of them.
        tl::test::wait(mine.change(second.id, QJsonObject {{"collapsed", true}, {"name", "Quảng cáo"}}));
        tl::test::wait(mine.change(second.id, QJsonObject {{"sort_order", 0}}));
        tl::test::wait(mine.change(first.id, QJsonObject {{"sort_order", 1}}));
        const ChatTagsAccess theirs = b_.container->read(chatTagsAccessProvider);
        try {
            tl::test::wait(theirs.change(first.id, QJsonObject {{"name", "x"}}));
            tl::test::wait(theirs.remove(first.id));
        } catch (const std::exception&) {
            // refused outright or touching nothing: either way nothing changes
        }
        QList<ChatTag> now = tl::test::wait(mine.fetch());
        QCOMPARE(now.size(), 2);
        QCOMPARE(now.first().name, QStringLiteral("Quảng cáo"));
        QVERIFY(now.first().collapsed);
        QCOMPARE(now.last().name, QStringLiteral("Tài chính"));
        tl::test::wait(mine.remove(second.id));
        now = tl::test::wait(mine.fetch());
        QCOMPARE(now.size(), 1);
        QCOMPARE(now.first().id, first.id);
    }

    // The list page of the first user: the other user's message moves the group's row to the top
    // as one move (no reset) and raises its badge.
    void pageMovesTheRowAndRaisesTheBadge()
    {
        ChatListPage page(*a1_.container, [](const QString&) {});
        page.resize(480, 700);
        page.show();
        QVERIFY(waitUntil([&] { return page.shownIds().contains(older_) && page.shownIds().contains(group_); }));
        const QStringList before = page.shownIds();
        // The lower of the two rises.
        const QString target = before.indexOf(older_) > before.indexOf(group_) ? older_ : group_;
        QVERIFY(before.first() != target);
        const auto tileOf = [&](const QString& id) -> const GroupTile* {
            const int row = int(page.shownIds().indexOf(id));
            return row < 0 ? nullptr : dynamic_cast<const GroupTile*>(&page.listView()->source()->rowAt(row));
        };
        const qint64 unread = tileOf(target)->data().unread;
        const int resets = page.resetCount();
        // A new message names its sender only from the profiles already loaded (the page loads
        // them); under load they may still be on their way.
        QVERIFY(waitUntil([&] {
            const auto* people = a1_.container->read(allProfilesProvider).valueOrNull();
            return people && std::any_of(people->begin(), people->end(), [&](const auto& p) { return p.id == b_.userId; });
        }));
        b_.post(target, "tin mới cho danh sách");
        QVERIFY(waitUntil([&] { return page.shownIds().first() == target; }));
        QVERIFY(waitUntil([&] { return tileOf(target)->data().unread == unread + 1; }));
        QCOMPARE(page.resetCount(), resets);
        QCOMPARE(tileOf(target)->data().preview, QStringLiteral("Người thử B: tin mới cho danh sách"));
        QCOMPARE(page.shownIds().size(), before.size());
    }

    // A topic thread open on the second user's screen: the first user's comments, an answer
    // quoting one of them, an edit, a reaction and a delete reach it live, in creation order.
    void threadFollowsTheOtherUser()
    {
        const QString topic
            = tl::test::wait(a1_.client
                                 ->rpc("create_group",
                                     {{"p_name", "Kênh chủ đề thử"}, {"p_type", "topic"},
                                         {"p_description", QJsonValue()}, {"p_member_ids", QJsonArray {b_.userId}}})
                                 .execute())
                  .toString();
        QVERIFY(!topic.isEmpty());
        const QString rootId = a1_.post(topic, "Chủ đề thử");
        Message root;
        root.id = rootId;
        root.groupId = topic;
        QWidget window;
        new QVBoxLayout(&window);
        auto* page = new TopicDetailPage(*b_.container, topic, rootId, root, true, {});
        window.layout()->addWidget(page);
        window.resize(480, 700);
        window.show();
        ChatRoomHistory* history = page->history();
        const auto ids = [&] {
            QStringList out;
            for (const HistoryEntry& e : history->entries())
                if (e.kind == HistoryEntry::Kind::Message)
                    out.append(history->messages().at(e.messageIndex).id);
            return out;
        };
        QVERIFY(waitUntil([&] { return ids() == QStringList {rootId}; }));
        const QString c1 = a1_.comment(topic, rootId, "bình luận một");
        const QString c2 = a1_.comment(topic, rootId, "trả lời bình luận một", c1);
        QVERIFY(waitUntil([&] { return ids() == (QStringList {rootId, c1, c2}); }));
        const auto bubble = [&](const QString& id) -> const MessageBubble& {
            return dynamic_cast<const MessageBubble&>(history->view()->source()->rowAt(history->rowOfMessage(id)));
        };
        QCOMPARE(bubble(c2).message().replyInfo->content, QStringLiteral("bình luận một"));
        tl::test::wait(
            a1_.client->from("messages").update({{"content", "bình luận một (đã sửa)"}}).eq("id", c1).execute());
        QVERIFY(waitUntil([&] { return bubble(c1).message().content == QStringLiteral("bình luận một (đã sửa)"); }));
        QVERIFY(waitUntil(
            [&] { return bubble(c2).message().replyInfo->content == QStringLiteral("bình luận một (đã sửa)"); }));
        tl::test::wait(a1_.client->from("message_reactions")
                           .insert(QJsonObject {{"message_id", c1}, {"user_id", a1_.userId}, {"emoji", "heart"}})
                           .execute());
        QVERIFY(waitUntil([&] {
            const auto& reactions = bubble(c1).message().reactions;
            return reactions.size() == 1 && reactions.first().emoji == QStringLiteral("heart");
        }));
        tl::test::wait(a1_.client->from("messages").delete_().eq("id", c2).execute());
        QVERIFY(waitUntil([&] { return ids() == (QStringList {rootId, c1}); }));
        delete page;
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv); // the last case shows the list page
    QStandardPaths::setTestModeEnabled(true);
    ChatListE2e test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_chat_list_e2e.moc"
