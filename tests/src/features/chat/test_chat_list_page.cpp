/*
 * Tests the chat list page, the notifications page and the row helpers without a backend, on a
 * ProviderContainer whose providers are overridden: the current user is "me", profiles are a fixed
 * list, and the chat list comes from `testGroups` and presence from `testOnline`, two state
 * providers the tests rewrite through their notifiers. Fixture builds a ChatListPage over five
 * chats at a chosen width. Each test then changes state, clicks or long-presses rows, and checks
 * shown ids, row counts, reset counts, tiles or logged writes. The text helpers `chatRowPreview`,
 * `chatRowDraft` and `channelEntries` are checked as plain functions with data-driven rows. Where
 * tags or member rows are written, fakes record each write as a string in a list, and the test
 * compares that list.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/presence.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/choice_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/sheets/tag_picker.h"
#include "src/features/chat/views/chat_list_page.h"
#include "src/features/chat/views/filter_chip.h"
#include "src/features/chat/views/notifications_page.h"
#include "src/features/chat/views/tag_section_header.h"
#include "support/coro_wait.h"
#include <QPushButton>

using namespace tl;
using namespace Qt::StringLiterals;
using state::AsyncValue;
using state::Ref;

namespace {

// A fixed base time, so a chat's minute offset alone decides which message is newer: minute 50
// gives 10:50 and minute 40 gives 10:40.
const QDateTime kBase(QDate(2026, 3, 2), QTime(10, 0));

// Builds one chat row with a "xin chào" text preview. A larger minute means a later last message,
// and unread becomes the row's badge count.
GroupWithPreview chat(
    const QString& id, const QString& name, int minute, GroupType type = GroupType::Normal, qint64 unread = 0)
{
    GroupWithPreview g;
    g.group.id = id;
    g.group.name = name;
    g.group.type = type;
    // A negative minute leaves lastMessageAt unset, which makes the chat an empty one; d2 below
    // uses -1 and is the direct chat the page hides.
    if (minute >= 0)
        g.lastMessageAt = kBase.addSecs(minute * 60);
    g.lastMessageContent = QStringLiteral("xin chào");
    g.lastMessageContentType = ContentType::Text;
    g.unreadCount = unread;
    // A direct chat's peer name is set to the chat's own name, so search on d1 goes by "Lê Văn
    // An".
    if (type == GroupType::Dm)
        g.dmPeerDisplayName = name;
    return g;
}

Profile person(const QString& id, const QString& name, ProfileRole role = ProfileRole::Member,
    AccountStatus status = AccountStatus::Active)
{
    Profile p;
    p.id = id;
    p.displayName = name;
    p.role = role;
    p.status = status;
    return p;
}

// Tests replace this list with `notifier(testGroups)->setState`. The chatGroupsProvider override
// watches it, so each new list reaches the page as a live change.
const state::StateProvider<QList<GroupWithPreview>> testGroups {[](Ref&) { return QList<GroupWithPreview> {}; }};
// Who is online, in place of the realtime presence.
const state::StateProvider<QSet<QString>> testOnline {[](Ref&) { return QSet<QString> {}; }};

} // namespace

// Needed so GroupWithPreview can be a QTest data column in preview_data and be read back with
// QFETCH.
Q_DECLARE_METATYPE(tl::GroupWithPreview)

class TestChatListPage : public QObject {
    Q_OBJECT

    struct Fixture {
        // Declared before `page`, so members are destroyed in reverse order and the page, which
        // holds this container, goes first.
        state::ProviderContainer container;
        // Routes the page asks to push; a narrow-layout tap on a row appends "/chat/<id>" here.
        QStringList pushed;
        std::unique_ptr<ChatListPage> page;

        // The width picks the layout. The tests use 500 for the narrow one, with a top bar and
        // taps that push a route, and 1100 for the wide one, with hover buttons and taps that
        // select.
        explicit Fixture(int width)
        {
            container.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>(u"me"_s); });
            container.overrideWith(currentProfileProvider, [](Ref&) { return std::optional<Profile>(); });
            // Of the five profiles, "me" is the user, u2 is a bot and u3 is disabled. So for the
            // query "le" only u1 "Lê Văn An" and u4 "Trần Lê" can appear as colleagues, the two
            // rows counted in colleaguesFromTwoCharacters.
            container.overrideWith(allProfilesProvider, [](Ref&) -> QCoro::Task<QList<Profile>> {
                co_return QList<Profile> {person(u"me"_s, u"Lê Tôi"_s), person(u"u1"_s, u"Lê Văn An"_s),
                    person(u"u2"_s, u"Lê Bot"_s, ProfileRole::Bot),
                    person(u"u3"_s, u"Lê Khoá"_s, ProfileRole::Member, AccountStatus::Disabled),
                    person(u"u4"_s, u"Trần Lê"_s)};
            });
            // Wraps the state list in a loaded AsyncValue, so the page has its data at once and no
            // test waits for a load.
            container.overrideWith(chatGroupsProvider,
                [](Ref& ref) { return AsyncValue<QList<GroupWithPreview>>::data(ref.watch(testGroups)); });
            container.overrideWith(
                isUserOnlineProvider, [](Ref& ref, const QString& id) { return ref.watch(testOnline).contains(id); });
            // The initial five chats, newest first: g1 at 50, g2 at 40 with 3 unread, d1 at 30,
            // the empty d2, and the topic t1 at 20. The page shows g1, g2, d1 and t1, so t1 is row
            // 3 even though it is index 4 in this list.
            container.notifier(testGroups)
                ->setState(
                    {chat(u"g1"_s, u"Phòng Kỹ thuật"_s, 50), chat(u"g2"_s, u"Ban giám đốc"_s, 40, GroupType::Normal, 3),
                        chat(u"d1"_s, u"Lê Văn An"_s, 30, GroupType::Dm), chat(u"d2"_s, u"Trống"_s, -1, GroupType::Dm),
                        chat(u"t1"_s, u"Thông báo chung"_s, 20, GroupType::Topic)});
            page = std::make_unique<ChatListPage>(container, [this](const QString& l) { pushed.append(l); });
            page->resize(width, 600);
            page->show();
            // The page must be exposed before tests read row rectangles or click into the
            // viewport.
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        }
        // Clicks the centre of a row's rectangle in viewport coordinates, the same place a user
        // would tap.
        void click(int row)
        {
            auto* view = page->listView();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(row).center());
        }
    };

private slots:
    // Test mode sends QStandardPaths writable locations to test-specific folders, so the pages'
    // stored settings stay out of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void showsFiltersAndSearches()
    {
        Fixture f(500);
        // The empty direct chat stays hidden; the order is the provider's.
        QCOMPARE(f.page->shownIds(), QStringList({u"g1"_s, u"g2"_s, u"d1"_s, u"t1"_s}));
        // Only g2 has unread messages (3), so the Unread filter keeps it alone.
        f.page->setFilter(ChatFilter::Unread);
        QCOMPARE(f.page->shownIds(), QStringList({u"g2"_s}));
        // Groups keeps the two normal groups only; the topic channel t1 is not listed under it.
        f.page->setFilter(ChatFilter::Groups);
        QCOMPARE(f.page->shownIds(), QStringList({u"g1"_s, u"g2"_s}));
        // Direct still leaves out the empty d2, so only d1 remains.
        f.page->setFilter(ChatFilter::Direct);
        QCOMPARE(f.page->shownIds(), QStringList({u"d1"_s}));
        f.page->setFilter(ChatFilter::All);
        // Accent-free search; an accented query matches literally.
        f.page->searchField()->setText(u"  ky thuat "_s);
        QCOMPARE(f.page->shownIds(), QStringList({u"g1"_s}));
        f.page->searchField()->setText(u"Lê"_s);
        QCOMPARE(f.page->shownIds(), QStringList({u"d1"_s}));
        f.page->searchField()->setText(u"le"_s);
        QCOMPARE(f.page->shownIds(), QStringList({u"d1"_s}));
        f.page->searchField()->setText(u"xyz"_s);
        QVERIFY(f.page->shownIds().isEmpty());
        // Clearing the field restores the four unfiltered rows.
        f.page->searchField()->clear();
        QCOMPARE(f.page->shownIds().size(), 4);
    }

    void colleaguesFromTwoCharacters()
    {
        Fixture f(500);
        QTRY_VERIFY(f.page->listView()->source()->rowCount() == 4); // profiles arrive; no query, no colleagues
        // A one-letter query adds no colleagues, so the row count still equals the number of chats
        // shown: no headings and no people.
        f.page->searchField()->setText(u"l"_s);
        QCOMPARE(f.page->listView()->source()->rowCount(), f.page->shownIds().size());
        // Not the user, not bots, not disabled accounts; any filter; two headings around them.
        f.page->setFilter(ChatFilter::Unread);
        f.page->searchField()->setText(u"le"_s);
        QCOMPARE(f.page->shownIds(), QStringList());
        QCOMPARE(f.page->listView()->source()->rowCount(), 3); // heading, An, Trần Lê
        // Under All, d1 matches "le", so a second heading for the chats appears: 1 + 2 + 1 + 1 = 5
        // rows.
        f.page->setFilter(ChatFilter::All);
        QCOMPARE(f.page->shownIds(), QStringList({u"d1"_s}));
        QCOMPARE(f.page->listView()->source()->rowCount(), 5); // heading, 2 colleagues, heading, chat
    }

    // With TEAMLUME_SCREENSHOTS set: the page, wide and narrow, under the build folder.
    void screenshots()
    {
        // The screenshot folder comes from the environment; without it the test is skipped rather
        // than failed.
        const QByteArray dir = qgetenv("TEAMLUME_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("TEAMLUME_SCREENSHOTS not set");
        // A new Fixture per width, since the page's layout is fixed by the width it is built with.
        for (int width : {420, 1000}) {
            Fixture f(width);
            f.page->searchField()->setText(u"le"_s);
            // Lets the event loop run the search and layout before the grab.
            QTest::qWait(50);
            QVERIFY(f.page->grab().save(QString::fromLocal8Bit(dir) + u"/chat_list_%1.png"_s.arg(width)));
        }
    }

    void rowMenuOffersPinAndMute()
    {
        Fixture f(1100);
        // Opens the row menu at a fixed global point and returns its action texts. The menu is
        // deleted each time so that the next `findChild<QMenu*>` cannot return the old one.
        auto entries = [&](int row) {
            f.page->showActions(row, f.page->mapToGlobal(QPoint(10, 10)));
            auto* menu = f.page->findChild<QMenu*>();
            QStringList texts;
            for (QAction* a : menu->actions())
                texts << a->text();
            menu->close();
            delete menu;
            return texts;
        };
        QCOMPARE(entries(0), QStringList({u"Ghim lên đầu"_s, u"Tắt thông báo"_s}));
        // Row 3 is the topic channel t1, and only "Ghim lên đầu" is offered for it.
        QCOMPARE(entries(3), QStringList({u"Ghim lên đầu"_s})); // a topic channel is never muted
    }

    // Wide: the row under the pointer swaps its time for a "…" button whose click opens the row
    // menu below it, not the chat. Narrow: no button, and the page's own "Đoạn chat" top bar.
    void hoverButtonAndTopBarFollowTheLayout()
    {
        {
            Fixture wide(1100);
            // In the wide layout the page hides its own top bar.
            QVERIFY(!wide.page->topBar()->isVisible());
            auto* view = wide.page->listView();
            const QRect row = view->rowRect(0);
            const auto* tile = dynamic_cast<const GroupTile*>(&view->source()->rowAt(0));
            QVERIFY(tile && tile->hasHoverMenu());
            // The "…" button's point is the row's top-left corner plus the centre of the rectangle
            // the tile reports for the row width and the theme's scrollbar gutter.
            const QPoint button = row.topLeft()
                + tile->moreButtonRect(row.width(), AppTheme::of(view).lists.list.scrollbarGutter).center().toPoint();
            // The pointer has to hover the row first; only then does the row show the button in
            // place of its time.
            QTest::mouseMove(view->viewport(), button);
            QTRY_COMPARE(view->hoveredRow(), 0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button);
            QMenu* menu = nullptr;
            // The menu appears asynchronously after the click, so QTRY polls for it by its object
            // name.
            QTRY_VERIFY((menu = wide.page->findChild<QMenu*>(u"chatRowMenu"_s)) != nullptr);
            QCOMPARE(menu->actions().first()->text(), u"Ghim lên đầu"_s);
            QVERIFY(menu->minimumWidth() >= 180);
            // The click reached the button and not the row, so no chat was selected.
            QVERIFY(!wide.container.read(selectedChatProvider)); // the chat did not open
            menu->close();
            delete menu;
        }
        {
            Fixture narrow(500);
            // Narrow: the page shows its own top bar with the "Đoạn chat" title.
            QVERIFY(narrow.page->topBar()->isVisible());
            auto* title = narrow.page->findChild<QLabel*>(u"chatListTitle"_s);
            QVERIFY(title);
            QCOMPARE(title->text(), u"Đoạn chat"_s);
            const auto* tile = dynamic_cast<const GroupTile*>(&narrow.page->listView()->source()->rowAt(0));
            QVERIFY(tile && !tile->hasHoverMenu());
            narrow.click(0);
            // Without a hover button, a click on row 0 opens g1 by pushing its route.
            QCOMPARE(narrow.pushed, QStringList({u"/chat/g1"_s}));
        }
    }

    void liveChangeMovesOneRow()
    {
        Fixture f(500);
        // Saved so the test can show the change arrived as a row move and not as a model reset.
        const int resets = f.page->resetCount();
        QList<GroupWithPreview> next = f.container.read(testGroups);
        // Index 4 of the state list is t1, because the hidden d2 still sits at index 3 there.
        GroupWithPreview moved = next.takeAt(4); // t1 gets a new message
        // One hour after the base time is later than every other chat, so t1 rises to the top.
        moved.lastMessageAt = kBase.addSecs(3600);
        moved.unreadCount = 1;
        next.prepend(moved);
        f.container.notifier(testGroups)->setState(next);
        // Only t1 moves; the others keep their order and d2 stays hidden.
        QCOMPARE(f.page->shownIds(), QStringList({u"t1"_s, u"g1"_s, u"g2"_s, u"d1"_s}));
        QCOMPARE(f.page->resetCount(), resets);
        QCOMPARE(f.page->listView()->source()->rowCount(), 4);
    }

    // The green dot of a direct chat follows its peer's presence, one row at a time and without a
    // reset; a group never shows one, even when its id is someone's who is online.
    void presenceDotFollowsThePeer()
    {
        Fixture f(500);
        QList<GroupWithPreview> groups = f.container.read(testGroups);
        // Index 2 is d1; giving it a peer id links its dot to that user's presence.
        groups[2].dmPeerUserId = u"u1"_s;
        f.container.notifier(testGroups)->setState(groups);
        const auto tileOf = [&](const QString& id) -> const GroupTile& {
            const int row = int(f.page->shownIds().indexOf(id));
            return dynamic_cast<const GroupTile&>(f.page->listView()->source()->rowAt(row));
        };
        QVERIFY(!tileOf(u"d1"_s).data().online);
        const int resets = f.page->resetCount();
        const GroupTile* before = &tileOf(u"g1"_s);
        // "g1" is in the online set as well, to show that a group row ignores presence even when
        // its own id is listed.
        f.container.notifier(testOnline)->setState({u"u1"_s, u"g1"_s});
        QVERIFY(tileOf(u"d1"_s).data().online);
        QVERIFY(!tileOf(u"g1"_s).data().online);
        // The same address means g1's tile object was kept and not rebuilt, so only d1's row
        // changed.
        QCOMPARE(&tileOf(u"g1"_s), before); // other rows are not rebuilt
        QCOMPARE(f.page->resetCount(), resets);
        // An empty set turns d1's dot off again.
        f.container.notifier(testOnline)->setState({});
        QVERIFY(!tileOf(u"d1"_s).data().online);
    }

    // A chat that gains unread messages grows its accent bar over 150 ms, one that loses them
    // shrinks it; the chosen filter chip eases in as the previous one eases out.
    void accentBarAndChipsAnimate()
    {
        Fixture f(500);
        QList<GroupWithPreview> next = f.container.read(testGroups);
        // g1 goes from 0 to 2 unread and g2 from 3 to 0, one tile for each direction.
        next[0].unreadCount = 2; // g1 gains
        next[1].unreadCount = 0; // g2 loses
        f.container.notifier(testGroups)->setState(next);
        const auto tileOf = [&](int row) -> const GroupTile& {
            return dynamic_cast<const GroupTile&>(f.page->listView()->source()->rowAt(row));
        };
        // Read right after setState: both bars are mid-animation. Gaining starts below 1 and
        // losing starts above 0, then QTRY waits for the end values.
        QVERIFY(tileOf(0).accent() < 1);
        QVERIFY(tileOf(1).accent() > 0);
        QTRY_COMPARE(tileOf(0).accent(), 1.0);
        QTRY_COMPARE(tileOf(1).accent(), 0.0);

        const auto chips = f.page->findChildren<FilterChip*>(u"chatFilterChip"_s);
        QVERIFY(chips.size() >= 2);
        // The first chip, for the default All filter, starts fully selected.
        QCOMPARE(chips[0]->selection(), 1.0);
        QTest::mouseClick(chips[1], Qt::LeftButton);
        // Right after the click the new chip is still easing in, then reaches 1.0 while the old
        // chip falls to 0.0.
        QVERIFY(chips[1]->selection() < 1);
        QTRY_COMPARE(chips[1]->selection(), 1.0);
        QTRY_COMPARE(chips[0]->selection(), 0.0);
    }

    // "Gắn tag" on a notification channel: the picker marks the current tag (a deleted tag's id
    // counts as none), choosing the current tag writes nothing, another choice writes the member
    // row, and a new tag is created from the trimmed name and then filed; a refused creation
    // files nothing.
    void tagPickerFlows_data()
    {
        // Choice values follow the picker rows' "value" property: a tag id, "" for no tag and "+"
        // for a new tag. Each write is logged as "groupId:tagId" or as "create:name".
        QTest::addColumn<QString>("current"); // the chat's tag id, "-" for none
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("createFails");
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("same tag") << "t1"
                                  << "t1"
                                  << "t1" << false << QStringList {};
        QTest::newRow("other tag") << "t1"
                                   << "t1"
                                   << "t2" << false << QStringList {"bot:t2"};
        // "gone" is no fetched tag, so no row is marked as current. Choosing the no-tag row still
        // writes, and the stored id is cleared to null.
        QTest::newRow("deleted tag cleared") << "gone"
                                             << ""
                                             << "" << false << QStringList {"bot:null"};
        QTest::newRow("no tag kept") << "-"
                                     << ""
                                     << "" << false << QStringList {};
        // Creation gets the trimmed name, and its returned id t9 is then filed on the chat.
        QTest::newRow("new tag") << "-"
                                 << ""
                                 << "+" << false << QStringList {"create:Tài chính", "bot:t9"};
        // When creation throws, the log holds only the attempt and the chat is not filed.
        QTest::newRow("new tag refused") << "-"
                                         << ""
                                         << "+" << true << QStringList {"create:Tài chính"};
    }
    void tagPickerFlows()
    {
        QFETCH(QString, current);
        QFETCH(QString, marked);
        QFETCH(QString, choice);
        QFETCH(bool, createFails);
        QFETCH(QStringList, writes);
        Fixture f(500);
        QStringList log;
        QList<GroupWithPreview> groups = f.container.read(testGroups);
        // A notification-channel chat at minute 60, the newest, placed first in the list the fake
        // backend returns.
        GroupWithPreview bot = chat(u"bot"_s, u"Thông báo công việc"_s, 60, GroupType::Bot);
        if (current != u"-"_s)
            bot.tagId = current;
        groups.prepend(bot);
        // The fake backend returns the fixed list on fetch. Each member-row write is logged with
        // its tag_id, and a null value is logged as "null".
        f.container.overrideWith(groupListBackendProvider, [groups, &log](Ref&) {
            GroupListBackend b;
            b.fetch = [groups](QString, std::function<bool(const QString&)>) -> QCoro::Task<QList<GroupWithPreview>> {
                co_return groups;
            };
            b.updateMemberRow = [&log](QString groupId, QString, QJsonObject values) -> QCoro::Task<> {
                const QJsonValue tag = values.value(u"tag_id"_s);
                log.append(groupId + u':' + (tag.isNull() ? u"null"_s : tag.toString()));
                co_return;
            };
            return b;
        });
        // The refresh loads the list, bot chat included, from the fake fetch into
        // allGroupsProvider before the picker reads it.
        tl::test::wait(f.container.notifier(allGroupsProvider)->refresh());
        // Two stored tags, t1 and t2. create logs each attempt and either throws or returns t9
        // under the given name.
        f.container.overrideWith(chatTagsAccessProvider, [&log, createFails](Ref&) {
            return ChatTagsAccess {
                .fetch = []() -> QCoro::Task<QList<ChatTag>> {
                    co_return QList<ChatTag> {
                        {.id = u"t1"_s, .name = u"Hệ thống"_s}, {.id = u"t2"_s, .name = u"Ads"_s}};
                },
                .create = [&log, createFails](QString name) -> QCoro::Task<ChatTag> {
                    log.append(u"create:"_s + name);
                    if (createFails)
                        throw std::runtime_error("refused");
                    co_return ChatTag {.id = u"t9"_s, .name = name};
                },
            };
        });
        // Lets the picker, which is given only the page widget, reach this container.
        state::attachContainer(f.page.get(), &f.container);
        bool done = false;
        // The coroutine sets `done` once showTagPicker has finished. It is started without being
        // awaited, and QTRY then turns the event loop while the picker runs.
        const auto run = [](QWidget* page, GroupWithPreview g, bool* done) -> QCoro::Task<> {
            co_await showTagPicker(page, g);
            *done = true;
        };
        run(f.page.get(), bot, &done);
        QWidget* picker = nullptr;
        QTRY_VERIFY((picker = f.page->window()->findChild<QWidget*>(u"tagPicker"_s)));
        ChoiceRow* pick = nullptr;
        QString current2;
        // Reads which row the picker marked as current and finds the row to click by its value.
        for (auto* row : picker->findChildren<ChoiceRow*>(u"tagChoice"_s)) {
            if (row->property("current").toBool())
                current2 = row->property("value").toString();
            if (row->property("value").toString() == choice)
                pick = row;
        }
        QCOMPARE(current2, marked);
        QVERIFY(pick);
        QTest::mouseClick(pick, Qt::LeftButton);
        if (choice == u"+"_s) {
            QLineEdit* field = nullptr;
            QTRY_VERIFY((field = f.page->window()->findChild<QLineEdit*>(u"tagNameField"_s)));
            auto* save = f.page->window()->findChild<QPushButton*>(u"tagNameSave"_s);
            // Save stays disabled for an empty name and for one that is only spaces, and turns on
            // once the name has letters.
            QVERIFY(!save->isEnabled());
            field->setText(u"   "_s);
            QVERIFY(!save->isEnabled());
            field->setText(u"  Tài chính  "_s);
            QVERIFY(save->isEnabled());
            QTest::mouseClick(save, Qt::LeftButton);
        }
        // Every row waits for the picker to finish, the refused creation included, so the picker
        // has to end without passing on that exception.
        QTRY_VERIFY(done);
        QCOMPARE(log, writes);
    }

    // A long press opens the row's sheet instead of the room: the header names the kind, the
    // actions follow the type (no mute for topic channels, a tag only for notification channels).
    void longPressOpensTheSheet_data()
    {
        // Row indexes after the bot chat is appended: 0 is g1, 2 is d1, 3 is t1 and 4 is b1, since
        // d2 stays hidden.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("group") << 0 << "Nhóm trò chuyện" << QStringList {"pin", "mute"};
        QTest::newRow("direct chat") << 2 << "Trò chuyện riêng" << QStringList {"pin", "mute"};
        QTest::newRow("topic channel") << 3 << "Kênh chủ đề" << QStringList {"pin"};
        QTest::newRow("notification channel") << 4 << "Kênh thông báo" << QStringList {"pin", "mute", "tag"};
    }
    void longPressOpensTheSheet()
    {
        QFETCH(int, row);
        QFETCH(QString, kind);
        QFETCH(QStringList, actions);
        Fixture f(500);
        QList<GroupWithPreview> groups = f.container.read(testGroups);
        // Minute 10 is the oldest, and the appended chat lands last, at row 4.
        groups.append(chat(u"b1"_s, u"Thông báo công việc"_s, 10, GroupType::Bot));
        f.container.notifier(testGroups)->setState(groups);
        state::attachContainer(f.page.get(), &f.container);
        auto* view = f.page->listView();
        const QPoint at = view->rowRect(row).center();
        // The button stays pressed while QTRY waits, so the sheet comes from holding the press;
        // releasing afterwards pushes no route.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = f.page->window()->findChild<QWidget*>(u"chatRowSheet"_s)));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(f.pushed.isEmpty());
        QStringList shown;
        // The sheet's actions are read by their value property, in the order shown.
        for (auto* action : sheet->findChildren<ChoiceRow*>(u"chatRowSheetAction"_s))
            shown.append(action->property("value").toString());
        QCOMPARE(shown, actions);
        bool named = false;
        // The header has to name the chat's kind in one of its labels.
        for (auto* label : sheet->findChildren<QLabel*>())
            named = named || label->text() == kind;
        QVERIFY(named);
        // After the sheet a plain tap opens the room again.
        f.click(row);
        QTRY_COMPARE(f.pushed.size(), 1);
    }

    void tapOpensTheRoom()
    {
        {
            // Narrow: tapping row 2 opens d1 by pushing its route.
            Fixture narrow(500);
            narrow.click(2);
            QCOMPARE(narrow.pushed, QStringList({u"/chat/d1"_s}));
        }
        {
            // Wide: tapping row 1 pushes nothing. It selects g2 in selectedChatProvider and flags
            // that row as selected.
            Fixture wide(1100);
            wide.click(1);
            QVERIFY(wide.pushed.isEmpty());
            QCOMPARE(wide.container.read(selectedChatProvider), std::optional<QString>(u"g2"_s));
            QVERIFY(wide.page->listView()->source()->rowFlags(1).selected);
        }
    }

    void preview_data()
    {
        QTest::addColumn<GroupWithPreview>("group");
        QTest::addColumn<QString>("expected");
        // Builds a preview case whose sender is named "Minh". A sender id of "me" matches the user
        // given to chatRowPreview and gives the "Bạn:" prefix; an empty id leaves the sender
        // unset.
        auto base = [](const QString& content, ContentType type, const QString& senderId) {
            GroupWithPreview g = chat(u"g"_s, u"Nhóm A"_s, 1);
            g.lastMessageContent = content;
            g.lastMessageContentType = type;
            if (!senderId.isEmpty())
                g.lastMessageSenderId = senderId;
            g.lastMessageSender = u"Minh"_s;
            return g;
        };
        GroupWithPreview g = base(u"x"_s, ContentType::Text, u"me"_s);
        g.lastMessageRecalled = true;
        QTest::newRow("own recalled") << g << u"Bạn: Tin nhắn đã được thu hồi"_s;
        g = base(u"x"_s, ContentType::Text, {});
        g.lastMessageRecalled = true;
        QTest::newRow("recalled without sender") << g << u"Tin nhắn đã được thu hồi"_s;
        QTest::newRow("missed call from peer")
            << base(u"📞 Cuộc gọi nhỡ"_s, ContentType::System, u"u2"_s) << u"Bạn đã bỏ lỡ cuộc gọi của Minh"_s;
        g = base(u"📹 Cuộc gọi video nhỡ"_s, ContentType::System, u"me"_s);
        QTest::newRow("own missed call in group") << g << u"Cuộc gọi nhỡ"_s;
        // The same own missed call, now in a direct chat with peer "Lan": the text turns into the
        // peer having missed the user's call.
        g.group.type = GroupType::Dm;
        g.dmPeerDisplayName = u"Lan"_s;
        QTest::newRow("own missed call in dm") << g << u"Lan đã bỏ lỡ cuộc gọi của bạn"_s;
        QTest::newRow("call line not missed")
            << base(u"📞 Cuộc gọi kết thúc"_s, ContentType::System, u"u2"_s) << u"Minh: 📞 Cuộc gọi kết thúc"_s;
        g = base(QString(), ContentType::Image, u"u2"_s);
        // The image count comes from the number of entries in the metadata "files" array: four
        // entries give "4 ảnh".
        g.lastMessageMetadata = QJsonObject {{u"files"_s, QJsonArray {1, 2, 3, 4}}};
        QTest::newRow("four images") << g << u"Minh đã gửi 4 ảnh"_s;
        // With no files metadata, one video is counted.
        QTest::newRow("one video, no sender") << base(QString(), ContentType::Video, {}) << u"Đã gửi 1 video"_s;
        QTest::newRow("empty content") << base(QString(), ContentType::Text, u"u2"_s) << QString();
        QTest::newRow("own text") << base(u"ok"_s, ContentType::Text, u"me"_s) << u"Bạn: ok"_s;
        g = base(u"Minh đã bình chọn"_s, ContentType::System, u"u2"_s);
        // A poll line is shown as its own content, without the "Minh:" prefix.
        g.lastMessageMetadata = QJsonObject {{u"poll_message_id"_s, u"m1"_s}};
        QTest::newRow("anonymous poll line") << g << u"Minh đã bình chọn"_s;
    }
    void preview()
    {
        QFETCH(GroupWithPreview, group);
        QFETCH(QString, expected);
        QCOMPARE(chatRowPreview(group, u"me"_s), expected);
    }

    void draft_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("attachments");
        QTest::addColumn<QString>("expected");
        // Text that is only whitespace counts as empty, so the attachment line is shown.
        QTest::newRow("blank text gives attachments") << u"  \n "_s << u"📎 a.pdf"_s << u"📎 a.pdf"_s;
        // Trimmed and folded to single spaces, non-blank text wins over the attachments.
        QTest::newRow("runs folded") << u" hai\n\n  dòng "_s << u"📎 a.pdf"_s << u"hai dòng"_s;
        QTest::newRow("none") << QString() << QString() << QString();
    }
    void draft()
    {
        QFETCH(QString, text);
        QFETCH(QString, attachments);
        QFETCH(QString, expected);
        QCOMPARE(chatRowDraft(text, attachments), expected);
    }

    // The notification channels in sections per tag: tags in order with their counts and unread
    // sums, a hint under an expanded empty tag, a tag whose id names no tag counts as untagged,
    // "Chưa gắn tag" only when it has channels; without tags, the channels alone.
    void channelSections_data()
    {
        // Each channel carries its tag id or "-" for none, and each tag is written as
        // "id:collapsed". Expected lines are channel ids, "hint", or "H:title:count:unread"
        // followed by first, last or folded flags.
        QTest::addColumn<QStringList>("channelTags"); // per channel: tag id or "-"
        QTest::addColumn<QStringList>("tags"); // "id:collapsed(0/1)"
        QTest::addColumn<bool>("untaggedCollapsed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no tags") << QStringList {"-", "a"} << QStringList {} << false << QStringList {"c0", "c1"};
        // Each channel has 10 unread. Tag b holds c0 and c3, so "H:B:2:20". The empty expanded tag
        // e gets the hint. c4's tag "gone" names no tag, so c4 joins c1 under "Chưa gắn tag" for 2
        // and 20. "last" marks the last tag header, not the untagged one.
        QTest::newRow("sections") << QStringList {"b", "-", "a", "b", "gone"} << QStringList {"a:0", "b:0", "e:0"}
                                  << false
                                  << QStringList {"H:A:1:10:first", "c2", "H:B:2:20", "c0", "c3", "H:E:0:0:last",
                                         "hint", "H:Chưa gắn tag:2:20", "c1", "c4"};
        // Folded sections list no channels, and the empty folded tag e gets no hint.
        QTest::newRow("folded") << QStringList {"a", "-"} << QStringList {"a:1", "e:1"} << true
                                << QStringList {
                                       "H:A:1:10:first:folded", "H:E:0:0:last:folded", "H:Chưa gắn tag:1:10:folded"};
        // With every channel tagged there is no untagged header, so the single tag is both first
        // and last.
        QTest::newRow("no untagged section when empty")
            << QStringList {"a"} << QStringList {"a:0"} << false << QStringList {"H:A:1:10:first:last", "c0"};
    }
    void channelSections()
    {
        QFETCH(QStringList, channelTags);
        QFETCH(QStringList, tags);
        QFETCH(bool, untaggedCollapsed);
        QFETCH(QStringList, expected);
        QList<GroupWithPreview> channels;
        for (int i = 0; i < channelTags.size(); ++i) {
            // Channel i sits at minute i with 10 unread, so each header's unread is 10 times its
            // count.
            GroupWithPreview g = chat(u"c%1"_s.arg(i), u"Kênh"_s, i, GroupType::Bot, 10);
            if (channelTags[i] != u"-"_s)
                g.tagId = channelTags[i];
            channels.append(g);
        }
        QList<ChatTag> tagList;
        for (const QString& t : tags)
            tagList.append({.id = t.section(u':', 0, 0),
                .name = t.section(u':', 0, 0).toLower(),
                .collapsed = t.section(u':', 1) == u"1"_s});
        QStringList got;
        // Channel entries index into `channels`, so the test prints the id of the channel at that
        // index.
        for (const ChannelEntry& e : channelEntries(channels, tagList, untaggedCollapsed)) {
            if (e.kind == ChannelEntry::Kind::Channel) {
                got.append(channels[e.channel].group.id);
            } else if (e.kind == ChannelEntry::Kind::Hint) {
                QCOMPARE(e.title, kChannelHint);
                got.append(u"hint"_s);
            } else {
                // Headers with a negative tag index, the untagged one, keep their title as given.
                QString line = u"H:%1:%2:%3"_s.arg(e.tag >= 0 ? e.title.toUpper() : e.title).arg(e.count).arg(e.unread);
                if (e.first)
                    line += u":first"_s;
                if (e.last)
                    line += u":last"_s;
                if (e.collapsed)
                    line += u":folded"_s;
                got.append(line);
            }
        }
        QCOMPARE(got, expected);
    }

    // The channels page: bot chats only, under their tags; a header folds (stored for a tag,
    // local for "Chưa gắn tag"); a tag's sheet moves it (both orders written) and deletes it after
    // the confirmation; a channel opens its room; the empty page for a member and an admin.
    void notificationsPage()
    {
        state::ProviderContainer c;
        QStringList writes;
        QList<ChatTag> stored {
            {.id = u"t1"_s, .name = u"Hệ thống"_s, .sortOrder = 0}, {.id = u"t2"_s, .name = u"Ads"_s, .sortOrder = 1}};
        // A pointer to the test's list, so the change and remove fakes, once copied into
        // ChatTagsAccess, edit the list that fetch sorts and returns.
        auto* tagsRef = &stored;
        c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>(u"me"_s); });
        c.overrideWith(currentProfileProvider, [](Ref&) { return std::optional<Profile>(person(u"me"_s, u"Tôi"_s)); });
        QList<GroupWithPreview> groups {chat(u"g1"_s, u"Phòng Kỹ thuật"_s, 50),
            chat(u"b1"_s, u"Bot công việc"_s, 40, GroupType::Bot, 3), chat(u"b2"_s, u"Bot lịch"_s, 30, GroupType::Bot),
            chat(u"b3"_s, u"Bot nghỉ phép"_s, 20, GroupType::Bot, 120)};
        // b1, with 3 unread, is filed under t2. b2 and b3, with 120 unread, stay untagged, and g1
        // is not a bot chat, so the page leaves it out.
        groups[1].tagId = u"t2"_s;
        c.overrideWith(groupListBackendProvider, [groups](Ref&) {
            GroupListBackend b;
            b.fetch = [groups](QString, std::function<bool(const QString&)>) -> QCoro::Task<QList<GroupWithPreview>> {
                co_return groups;
            };
            return b;
        });
        c.overrideWith(chatTagsAccessProvider, [tagsRef, &writes](Ref&) {
            return ChatTagsAccess {
                .fetch = [tagsRef]() -> QCoro::Task<QList<ChatTag>> {
                    QList<ChatTag> out = *tagsRef;
                    std::sort(out.begin(), out.end(),
                        [](const ChatTag& a, const ChatTag& b) { return a.sortOrder < b.sortOrder; });
                    co_return out;
                },
                .change = [tagsRef, &writes](QString id, QJsonObject changes) -> QCoro::Task<> {
                    // Each change is logged as the id plus compact JSON, such as `t2
                    // {"collapsed":true}`, and then applied to the stored tag.
                    writes.append(id + u' ' + QString::fromUtf8(QJsonDocument(changes).toJson(QJsonDocument::Compact)));
                    for (ChatTag& t : *tagsRef)
                        if (t.id == id) {
                            if (changes.contains(u"collapsed"_s))
                                t.collapsed = changes.value(u"collapsed"_s).toBool();
                            if (changes.contains(u"sort_order"_s))
                                t.sortOrder = changes.value(u"sort_order"_s).toInt();
                        }
                    co_return;
                },
                .remove = [tagsRef, &writes](QString id) -> QCoro::Task<> {
                    writes.append(u"delete "_s + id);
                    tagsRef->removeIf([&](const ChatTag& t) { return t.id == id; });
                    co_return;
                },
            };
        });
        QStringList pushed;
        QWidget window;
        window.resize(500, 700);
        // The container is attached to the window so the sheets and dialogs opened from the page
        // can find it.
        state::attachContainer(&window, &c);
        auto* layout = new QVBoxLayout(&window);
        auto* page = new NotificationsPage(
            c, [&pushed](const QString& l) { pushed.append(l); }, {}, &window);
        layout->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // t1 holds no channel and shows the hint; t2 holds b1; the untagged section holds b2 and
        // b3.
        const QStringList sections {u"tag-t1"_s, u"hint-t1"_s, u"tag-t2"_s, u"b1"_s, u"tag-none"_s, u"b2"_s, u"b3"_s};
        QTRY_COMPARE(page->shownKeys(), sections);
        // Row 4 is the untagged header, whose title is shown upper-cased.
        const auto& untagged = dynamic_cast<const TagSectionHeader&>(page->listView()->source()->rowAt(4));
        QCOMPARE(untagged.shownTitle(), u"CHƯA GẮN TAG"_s);
        QVERIFY(untagged.optionsRect(400).isEmpty()); // no actions without a tag
        // "Chưa gắn tag" folds on the page only; a tag folds in its row.
        page->activate(4);
        QCOMPARE(page->shownKeys(), (QStringList {u"tag-t1"_s, u"hint-t1"_s, u"tag-t2"_s, u"b1"_s, u"tag-none"_s}));
        QVERIFY(writes.isEmpty());
        // Folding tag t2 writes collapsed=true for it and hides b1 once the fake has stored the
        // change.
        page->activate(2);
        QTRY_COMPARE(writes, QStringList {u"t2 {\"collapsed\":true}"_s});
        QTRY_COMPARE(page->shownKeys(), (QStringList {u"tag-t1"_s, u"hint-t1"_s, u"tag-t2"_s, u"tag-none"_s}));
        // With b1 hidden, the untagged header has moved up to row 3. Unfolding it and then t2
        // brings all sections back.
        page->activate(3); // "Chưa gắn tag", now under the folded tag
        page->activate(2);
        QTRY_COMPARE(page->shownKeys(), sections);
        if (const QByteArray dir = qgetenv("TEAMLUME_SCREENSHOTS"); !dir.isEmpty()) {
            for (const auto mode : {ThemeMode::Light, ThemeMode::Dark}) {
                ThemeHost::install(&window, mode);
                QTest::qWait(100);
                const QString name = mode == ThemeMode::Light ? u"light"_s : u"dark"_s;
                QVERIFY(window.grab().save(QString::fromLocal8Bit(dir) + u"/notification_channels_%1.png"_s.arg(name)));
            }
        }
        // Unfolding t2 logged another collapsed write, which is cleared so the next check sees
        // only the move.
        writes.clear();
        // The first tag's sheet: no "Chuyển lên trên"; moving it down writes both orders.
        page->showTagActions(0);
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = window.findChild<QWidget*>(u"tagActions"_s)));
        QStringList values;
        ChoiceRow* down = nullptr;
        for (auto* row : sheet->findChildren<ChoiceRow*>(u"tagChoice"_s)) {
            values.append(row->property("value").toString());
            if (row->property("value").toString() == u"down"_s)
                down = row;
        }
        // The first tag gets no "up" action, only rename, down and delete.
        QCOMPARE(values, (QStringList {u"rename"_s, u"down"_s, u"delete"_s}));
        QTest::mouseClick(down, Qt::LeftButton);
        // Moving t1 down writes both orders: t2 takes 0 and t1 takes 1, so t2's section with b1
        // now comes first.
        QTRY_COMPARE(writes, (QStringList {u"t2 {\"sort_order\":0}"_s, u"t1 {\"sort_order\":1}"_s}));
        QTRY_COMPARE(page->shownKeys(),
            (QStringList {u"tag-t2"_s, u"b1"_s, u"tag-t1"_s, u"hint-t1"_s, u"tag-none"_s, u"b2"_s, u"b3"_s}));
        // Deleting "Ads" (now first) after its confirmation: its channel goes back to untagged.
        writes.clear();
        // A guarded pointer turns null once the old sheet is deleted. Waiting for that keeps the
        // next findChild from finding the closed sheet.
        const QPointer<QWidget> closed(sheet);
        QTRY_VERIFY(!closed);
        page->showTagActions(0);
        QTRY_VERIFY((sheet = window.findChild<QWidget*>(u"tagActions"_s)));
        // Choosing delete only asks for confirmation; nothing is written until "Xoá" is clicked.
        for (auto* row : sheet->findChildren<ChoiceRow*>(u"tagChoice"_s))
            if (row->property("value").toString() == u"delete"_s)
                QTest::mouseClick(row, Qt::LeftButton);
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = [&]() -> QPushButton* {
            for (auto* b : window.findChildren<QPushButton*>())
                if (b->text() == u"Xoá"_s && b->isVisible())
                    return b;
            return nullptr;
        }()));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(writes, QStringList {u"delete t2"_s});
        // With t2 gone, b1 falls back to the untagged section, ahead of b2 and b3.
        QTRY_COMPARE(
            page->shownKeys(), (QStringList {u"tag-t1"_s, u"hint-t1"_s, u"tag-none"_s, u"b1"_s, u"b2"_s, u"b3"_s}));
        // The untagged section sums its unread: 3 + 120 shows as "99+" (its header's badge).
        QCOMPARE(page->entries()[2].unread, 123);
        // A channel opens its room (narrow: pushed).
        page->activate(3);
        QCOMPARE(pushed, QStringList {u"/chat/b1"_s});
    }

    void notificationsPageEmpty_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("text");
        QTest::newRow("member") << false << u"Các kênh thông báo từ hệ thống sẽ xuất hiện tại đây."_s;
        QTest::newRow("admin") << true << u"Tạo một nhóm thông báo để gửi thông báo tới mọi người."_s;
    }
    // The only chat is a normal group, so the page has no channels and shows its empty state,
    // whose text depends on whether the profile is an admin.
    void notificationsPageEmpty()
    {
        QFETCH(bool, admin);
        QFETCH(QString, text);
        state::ProviderContainer c;
        c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>(u"me"_s); });
        c.overrideWith(currentProfileProvider, [admin](Ref&) {
            return std::optional<Profile>(person(u"me"_s, u"Tôi"_s, admin ? ProfileRole::Admin : ProfileRole::Member));
        });
        c.overrideWith(groupListBackendProvider, [](Ref&) {
            GroupListBackend b;
            b.fetch = [](QString, std::function<bool(const QString&)>) -> QCoro::Task<QList<GroupWithPreview>> {
                co_return QList<GroupWithPreview> {chat(u"g1"_s, u"Phòng"_s, 5)};
            };
            return b;
        });
        // A default ChatTagsAccess, with none of its functions set.
        c.overrideWith(chatTagsAccessProvider, [](Ref&) { return ChatTagsAccess {}; });
        QStringList pushed;
        NotificationsPage page(c, [&pushed](const QString& l) { pushed.append(l); });
        page.resize(500, 600);
        page.show();
        QLabel* shown = nullptr;
        QTRY_VERIFY((shown = [&]() -> QLabel* {
            for (auto* l : page.findChildren<QLabel*>())
                if (l->text() == text && l->isVisible())
                    return l;
            return nullptr;
        }()));
        auto* create = page.findChild<QPushButton*>(u"createBotGroupEmpty"_s);
        // Only an admin gets the create button, and it routes to creating a bot group.
        QCOMPARE(create != nullptr, admin);
        if (create) {
            QTest::mouseClick(create, Qt::LeftButton);
            QCOMPARE(pushed, QStringList {u"/create-group?type=bot"_s});
        }
    }
};

// The test's main; with Qt Widgets linked, QTEST_MAIN creates a QApplication, which the widget
// tests need.
QTEST_MAIN(TestChatListPage)
#include "test_chat_list_page.moc"
