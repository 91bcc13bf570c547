// The signed-in shell clicked like a user: bottom bar and badges, the split and its signals, the
// right panel, the rail, the top bar's task actions, the bell popup and the account menu.
#include <QDir>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "shell_fixture.h"
#include "src/app/app_shell.h"
#include "src/app/desktop_chrome.h"
#include "src/app/route_pages.h"
#include "src/app/task_media_opener.h"
#include "src/app/top_bar_controls.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/services/taskbar_badge_service.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/anchored_popup.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/small_inputs.h"
#include "src/features/chat/media_window/media_window_payload.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/views/chat_room_page.h"
#include "src/features/chat/views/topic_detail_page.h"
#include "src/features/notifications/widgets/notif_row.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/task_form_page.h"
#include "src/features/tasks/task_media_viewer.h"

using namespace tl;
using namespace tl::test;

namespace {

// Clicks the middle of the destination's rectangle and lets the shell react.
void clickDestination(BottomNavBar* bar, int destination)
{
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->destinationRect(destination).center());
    ShellWindow::settle();
}

// One press, a single move by dx and a release; the move is built by hand so it carries the held
// left button, and nothing is settled afterwards.
void drag(QWidget* handle, int dx)
{
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
        handle->mapToGlobal(QPointF(start + QPoint(dx, 0))), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

// Titles of every notification row in the popup, in findChildren order.
QStringList rowTitles(QWidget* popup)
{
    QStringList out;
    for (auto* row : popup->findChildren<NotifRow*>())
        out << row->notification().title;
    return out;
}

// The first unread entries are unread and the rest read; for 12 and 6, n0 to n5 are unread and n6
// to n11 read.
QList<AppNotification> notifications(int count, int unread)
{
    QList<AppNotification> out;
    for (int i = 0; i < count; ++i)
        out << notification(i, i >= unread);
    return out;
}

// Writes a PNG under a screenshots folder in the directory an environment variable names, or in
// the temp directory, after waiting for every open popup to finish entering.
void saveShot(QWidget& window, const QString& name)
{
    const QString dir
        = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath())).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    // Popups are shot once they have entered.
    for (AnchoredPopup* popup : window.findChildren<AnchoredPopup*>())
        QTRY_COMPARE(popup->entryProgress(), 1.0);
    QVERIFY(window.grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Grabs the whole window on each call, so QTRY_COMPARE can poll it while colours animate.
QColor pixelAt(QWidget& window, const QPoint& at)
{
    return window.grab().toImage().pixelColor(at);
}

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Formatters are installed once for all test functions.
    void initTestCase() { Formatters::install(); }
    // initial is static, so rows left by the previous test are cleared before each one.
    void init() { FakeNotifs::initial = {}; }

    // A task's media records become the media window's items: ids by position, MIME types filled
    // in by kind, the record's own fields kept in the metadata as they were.
    void taskMediaItems()
    {
        // The fallback time for records that carry none, as the third item shows.
        const QDateTime now(QDate(2026, 12, 14), QTime(9, 30));
        TaskMediaItem picture;
        picture.url = QStringLiteral("https://x/a.png");
        picture.name = QStringLiteral("a.png");
        picture.size = 120;
        picture.mime = QStringLiteral("image/png");
        picture.senderName = QStringLiteral("Lý Thị Mai");
        picture.senderAvatarUrl = QStringLiteral("https://x/mai.png");
        picture.createdAt = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
        TaskMediaItem video;
        video.isVideo = true;
        video.url = QStringLiteral("https://x/v");
        TaskMediaItem bare;
        bare.url = QStringLiteral("https://x/b");
        // Ids come from the position in the list; a video without a MIME type gets video/mp4,
        // anything else without one gets image/jpeg, and a missing name becomes "file".
        const QList<MediaWindowItem> items = taskMediaWindowItems({picture, video, bare}, now);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].id, QStringLiteral("task-0"));
        QCOMPARE(items[0].type, QStringLiteral("image"));
        QCOMPARE(items[0].mimeType, QStringLiteral("image/png"));
        QCOMPARE(items[0].fileName, QStringLiteral("a.png"));
        QCOMPARE(items[0].senderAvatarUrl, std::optional<QString>(QStringLiteral("https://x/mai.png")));
        // A UTC time is written in ISO form with milliseconds and Z.
        QCOMPARE(items[0].createdAt, QStringLiteral("2026-12-01T08:00:00.000Z"));
        QCOMPARE(items[1].id, QStringLiteral("task-1"));
        QCOMPARE(items[1].type, QStringLiteral("video"));
        QCOMPARE(items[1].mimeType, QStringLiteral("video/mp4"));
        QCOMPARE(items[1].fileName, QStringLiteral("file"));
        // The metadata keeps the record's own empty MIME type, not the filled-in one.
        QCOMPARE(items[1].metadata.value(u"mime_type").toString(), QString());
        QCOMPARE(items[2].mimeType, QStringLiteral("image/jpeg"));
        QCOMPARE(items[2].senderAvatarUrl, std::nullopt);
        // With no time of its own the item takes now, formatted the same way.
        QCOMPARE(items[2].createdAt, now.toString(Qt::ISODateWithMs));
    }

    // At 600 pixels the shell shows the bottom bar and no rail; the counts are overridden after
    // the window is built and read after settling.
    void bottomBarSwitchesBranchesAndBadges()
    {
        ShellWindow w(600);
        w.container.overrideWith(chatUnreadCountProvider, [](state::Ref&) { return qint64(3); });
        w.container.overrideWith(notifUnreadCountProvider, [](state::Ref&) { return qint64(6); });
        w.container.overrideWith(myTaskCountProvider, [](state::Ref&) { return qint64(4); });
        w.settle();
        auto* bar = w.find<BottomNavBar>();
        QVERIFY(bar);
        QVERIFY(!w.find<DesktopNavRail>());
        // Six unread notifications show as "5+", while 3 and 4 show as plain numbers.
        QCOMPARE(bar->badgeText(0), QStringLiteral("5+"));
        QCOMPARE(bar->badgeText(1), QStringLiteral("3"));
        // Task comments come from the task list's own count.
        QCOMPARE(bar->badgeText(2), QStringLiteral("4"));
        // The shell opens on the chat branch, destination 1.
        QCOMPARE(bar->selected(), 1);
        clickDestination(bar, 3);
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/documents"));
        clickDestination(bar, 4);
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/settings"));
        QCOMPARE(bar->selected(), 4);
        // A second tap on the active tab goes back to its first page.
        clickDestination(bar, 1);
        w.router->push(QStringLiteral("/chat/g1"));
        w.settle();
        // After /chat/g1 has been pushed, tapping the active chat tab returns to /chat.
        clickDestination(bar, 1);
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/chat"));
        // A branch without a destination shows the first one selected.
        w.go(QStringLiteral("/call-panel"));
        QCOMPARE(bar->selected(), 0);
        // The taskbar follows chats plus task comments, never the bot channels.
        QCOMPARE(TaskbarBadgeService::instance().count(), 0);
    }

    // A width of 700 takes the shell to the narrow layout and 1000 back to the wide one, while the
    // router stays on /tasks throughout.
    void resizingAcrossTheBreakpointKeepsTheBranch()
    {
        ShellWindow w(1280);
        w.go(QStringLiteral("/tasks"));
        QVERIFY(w.find<DesktopNavRail>());
        QVERIFY(!w.find<BottomNavBar>());
        w.window.resize(700, 760);
        w.settle();
        QVERIFY(!w.find<DesktopNavRail>());
        // The narrow layout has no top bar either.
        QVERIFY(!w.find<AppTopBar>());
        QCOMPARE(w.find<BottomNavBar>()->selected(), 2);
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/tasks"));
        w.window.resize(1000, 760);
        w.settle();
        // "Nhiệm vụ" is the rail label for the task routes, as railSelectsByPath_data also shows.
        QCOMPARE(w.find<DesktopNavRail>()->selectedLabel(), QStringLiteral("Nhiệm vụ"));
        // The inactivity guard around the page passes it through: one child, filling it exactly.
        auto* guard = w.find<AppShell>()->inactivityGuard();
        QVERIFY(guard);
        const auto inside = guard->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(inside.size(), 1);
        QCOMPARE(inside.first()->geometry(), guard->rect());
        QVERIFY(guard->isAncestorOf(w.find<AppShell>()->navigationShell()));
    }

    // The master pane starts at 360 and is clamped between 220 and 560 however far the handle is
    // dragged.
    void splitDragsWithinLimitsAndOpensOnExpandSignal()
    {
        ShellWindow w(1280);
        auto* split = w.find<ResizableSplitView>();
        QVERIFY(split);
        QCOMPARE(split->masterWidth(), 360.0);
        drag(split->handle(), -500);
        // 360 − 500 would be −140, so the width stops at the minimum of 220.
        QCOMPARE(split->masterWidth(), 220.0);
        drag(split->handle(), 900);
        // 220 + 900 would be 1120, so it stops at the maximum of 560.
        QCOMPARE(split->masterWidth(), 560.0);
        // Clicking "Tin nhắn" reopens a split at its minimum, and leaves a wider one alone.
        split->dragBy(-339);
        // 560 − 339 leaves 221, one pixel above the minimum.
        QCOMPARE(split->masterWidth(), 221.0);
        auto* rail = w.find<DesktopNavRail>();
        QTest::mouseClick(rail->item(QStringLiteral("Tin nhắn")), Qt::LeftButton);
        w.settle();
        QCOMPARE(split->masterWidth(), 360.0);
        split->dragBy(-60);
        QTest::mouseClick(rail->item(QStringLiteral("Thông báo Bot")), Qt::LeftButton);
        w.settle();
        QCOMPARE(w.find<ResizableSplitView>(), split);
        // 360 − 60 gives 300, which the bot channel keeps, in the same split instance.
        QCOMPARE(split->masterWidth(), 300.0);
        // A branch without the split discards it.
        QTest::mouseClick(rail->item(QStringLiteral("Nhiệm vụ")), Qt::LeftButton);
        w.settle();
        QVERIFY(!w.find<ResizableSplitView>());
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/tasks"));
    }

    // At 1400 pixels the chat detail pane shows an empty placeholder until a chat is selected,
    // even with the info panel toggled open.
    void detailPaneShowsTheChatAndItsRightPanel()
    {
        ShellWindow w(1400);
        auto* pane = w.find<ChatDetailPane>();
        QVERIFY(pane);
        QVERIFY(w.find<QWidget>(QStringLiteral("chatDetailEmpty")));
        w.container.notifier(chatInfoOpenProvider)->toggle();
        w.settle();
        QVERIFY(w.find<QWidget>(QStringLiteral("chatDetailEmpty")));
        w.container.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        w.settle();
        QCOMPARE(qobject_cast<ChatRoomPage*>(pane->chat())->groupId(), QStringLiteral("g1"));
        // The info panel is a placeholder page named GroupInfoPage.
        QCOMPARE(qobject_cast<RoutePlaceholder*>(pane->panel())->pageName(), QStringLiteral("GroupInfoPage"));
        Message root;
        root.id = QStringLiteral("m1");
        w.container.notifier(topicDetailProvider)->open(root);
        w.settle();
        // Opening a topic replaces the info panel with an embedded topic page for that root
        // message.
        auto* topic = qobject_cast<TopicDetailPage*>(pane->panel());
        QVERIFY(topic);
        QVERIFY(topic->embedded());
        QCOMPARE(topic->rootId(), QStringLiteral("m1"));
        QCOMPARE(pane->panelWidth(), 340.0);
        drag(pane->divider(), -100);
        // The panel sits right of the divider, so dragging left by 100 widens it from 340 to 440.
        QCOMPARE(pane->panelWidth(), 440.0);
        drag(pane->divider(), -400);
        // 440 + 400 would be 840, clamped to 560.
        QCOMPARE(pane->panelWidth(), 560.0);
        drag(pane->divider(), 600);
        // 560 − 600 would be negative, clamped to the minimum of 260.
        QCOMPARE(pane->panelWidth(), 260.0);
    }

    // Sub-routes select the rail item of their section; an empty label means no item is selected
    // for that location.
    void railSelectsByPath_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("selected");
        QTest::newRow("chat media") << "/chat-media/g1"
                                    << "Tin nhắn";
        QTest::newRow("group info") << "/group-info/g1"
                                    << "Tin nhắn";
        QTest::newRow("search") << "/search"
                                << "Tin nhắn";
        QTest::newRow("calendar new") << "/calendar/new"
                                      << "Lịch";
        QTest::newRow("leave") << "/leaves/l1"
                               << "Đơn xin phép";
        QTest::newRow("assistant") << "/assistant/cai-dat"
                                   << "Trợ lý AI";
        QTest::newRow("settings page") << "/settings/profile"
                                       << "Cài đặt";
        QTest::newRow("task") << "/tasks/t1"
                              << "Nhiệm vụ";
        QTest::newRow("documents") << "/documents"
                                   << "Tài liệu";
        QTest::newRow("whats new") << "/whats-new"
                                   << "";
        QTest::newRow("inbox") << "/inbox"
                               << "";
        QTest::newRow("call panel") << "/call-panel"
                                    << "";
    }
    // The default 1280 width gives the rail.
    void railSelectsByPath()
    {
        QFETCH(QString, location);
        QFETCH(QString, selected);
        ShellWindow w;
        w.go(location);
        QCOMPARE(w.find<DesktopNavRail>()->selectedLabel(), selected);
    }

    // A member sees eight rail items in this order; the admin role adds one at the end.
    void railItemsCountsAndVersion()
    {
        ShellWindow w;
        auto* rail = w.find<DesktopNavRail>();
        const QStringList member {QStringLiteral("Thông báo Bot"), QStringLiteral("Tin nhắn"),
            QStringLiteral("Nhiệm vụ"), QStringLiteral("Tài liệu"), QStringLiteral("Đơn xin phép"),
            QStringLiteral("Lịch"), QStringLiteral("Trợ lý AI"), QStringLiteral("Cài đặt")};
        QCOMPARE(rail->itemLabels(), member);
        // The role changing to admin adds the item without a restart.
        w.auth()->set(signedIn(QStringLiteral("Nguyễn Văn An"), QStringLiteral("admin")));
        w.settle();
        QCOMPARE(rail->itemLabels(), member + QStringList {QStringLiteral("Quản trị")});
        QTest::mouseClick(rail->item(QStringLiteral("Quản trị")), Qt::LeftButton);
        w.settle();
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/admin"));
        QCOMPARE(rail->selectedLabel(), QStringLiteral("Quản trị"));
        // Rail navigation replaces the location.
        QTest::mouseClick(rail->item(QStringLiteral("Lịch")), Qt::LeftButton);
        w.settle();
        // Rail clicks replace the stack, so only /calendar remains.
        QCOMPARE(w.router->stackLocations(), QStringList {QStringLiteral("/calendar")});
        // QTRY because the version text may be filled in after the window appears.
        QTRY_VERIFY(rail->versionText().startsWith(QStringLiteral("v1.")));
        QVERIFY(rail->versionText().contains(QLatin1Char('+')));
    }

    // back says whether the top bar shows a back button, save whether the task save action is
    // visible.
    void topBarActionsOnTaskRoutes_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("save");
        QTest::newRow("new task") << "/tasks/new" << true << true;
        QTest::newRow("edit task") << "/tasks/t1/edit" << true << true;
        QTest::newRow("task") << "/tasks/t1" << false << false;
        QTest::newRow("whats new") << "/whats-new" << true << false;
        QTest::newRow("chat") << "/chat" << false << false;
    }
    void topBarActionsOnTaskRoutes()
    {
        QFETCH(QString, location);
        QFETCH(bool, back);
        QFETCH(bool, save);
        ShellWindow w;
        // Pushed over the starting /chat, so going back lands there.
        w.router->push(location);
        w.settle();
        auto* bar = w.find<AppTopBar>();
        QCOMPARE(bar->backButton() != nullptr, back);
        QCOMPARE(bar->taskSaveAction()->isVisible(), save);
        if (back) {
            QTest::mouseClick(bar->backButton(), Qt::LeftButton);
            w.settle();
            QCOMPARE(w.router->currentLocation(), QStringLiteral("/chat"));
        }
    }

    // The save action follows taskFormHeaderProvider: no state gives no button, a state with
    // onSave gives a button that calls it, and saving disables it.
    void taskSaveActionShowsWhatTheFormPublishes()
    {
        ShellWindow w;
        w.go(QStringLiteral("/tasks/new"));
        auto* action = qobject_cast<TaskSaveAction*>(w.find<AppTopBar>()->taskSaveAction());
        // The form publishes its state only once events have run, so the settle comes before the
        // first check.
        w.settle();
        // The wide form publishes its own save action.
        QVERIFY(action->button());
        QVERIFY(qobject_cast<TaskFormPage*>(w.container.read(taskFormHeaderProvider)->form.data()));
        w.container.notifier(taskFormHeaderProvider)->setState(std::nullopt);
        w.settle();
        QVERIFY(!action->button());
        int saved = 0;
        w.container.notifier(taskFormHeaderProvider)->setState(TaskFormHeaderState {.onSave = [&saved] { ++saved; }});
        w.settle();
        QVERIFY(action->button());
        QTest::mouseClick(action->button(), Qt::LeftButton);
        QCOMPARE(saved, 1);
        w.container.notifier(taskFormHeaderProvider)->setState(TaskFormHeaderState {.saving = true});
        w.settle();
        QVERIFY(!action->button()->isEnabled());
    }

    // Twelve notifications, six unread, with notification 0 the newest.
    void bellPopupListsMarksAndLinks()
    {
        FakeNotifs::initial = notifications(12, 6);
        ShellWindow w;
        auto* bell = w.find<SystemNotifButton>();
        QTRY_COMPARE(bell->unreadCount(), 6);
        QCOMPARE(bell->badgeText(), QStringLiteral("5+"));
        QTest::mouseClick(bell, Qt::LeftButton);
        w.settle();
        QVERIFY(bell->popup());
        QWidget* popup = bell->popup()->content();
        // The popup lists ten of the twelve rows, newest first.
        QCOMPARE(rowTitles(popup).size(), 10);
        QCOMPARE(rowTitles(popup).first(), QStringLiteral("Thông báo 0"));
        // The pill counts all six unread, not just those among the listed rows.
        QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("unreadPill"))->text(), QStringLiteral("6 mới"));
        saveShot(w.window, QStringLiteral("shell_bell_light"));
        // Marking all read keeps the popup open and drops the pill and the badge.
        QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("markAllRead")), Qt::LeftButton);
        w.settle();
        QVERIFY(bell->popup());
        popup = bell->popup()->content();
        QVERIFY(!popup->findChild<QLabel*>(QStringLiteral("unreadPill")));
        QVERIFY(popup->findChild<QPushButton*>(QStringLiteral("markAllRead")));
        QCOMPARE(bell->badgeText(), QString());
        // A second tap closes it; the footer goes to the inbox.
        QTest::mouseClick(bell, Qt::LeftButton);
        w.settle();
        QVERIFY(!bell->popup());
        QTest::mouseClick(bell, Qt::LeftButton);
        w.settle();
        // seeAll navigates to /inbox and closes the popup, which may take a moment, hence QTRY.
        QTest::mouseClick(bell->popup()->content()->findChild<QPushButton*>(QStringLiteral("seeAll")), Qt::LeftButton);
        w.settle();
        QTRY_VERIFY(!bell->popup());
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/inbox"));
    }

    // Colours are read 14 pixels into the calendar item and compared with the light theme's shell
    // tokens.
    void railAndTopBarEaseTheirShades()
    {
        ShellWindow w(1280);
        w.go(QStringLiteral("/chat"));
        auto* rail = w.find<DesktopNavRail>();
        const auto itemOf = [](QWidget* rail, const QString& label) -> QAbstractButton* {
            for (auto* item : rail->findChildren<QAbstractButton*>(QStringLiteral("railItem"))) {
                if (item->text() == label)
                    return item;
            }
            return nullptr;
        };
        QAbstractButton* calendar = itemOf(rail, QStringLiteral("Lịch"));
        QVERIFY(calendar);
        const QPoint inside = calendar->mapTo(&w.window, QPoint(14, calendar->height() / 2));
        const QColor plain = pixelAt(w.window, inside);
        const QColor hovered = AppTokens::shell(false).itemHover;
        // Entering starts the hover shade from nothing; it settles on the hover colour.
        QEnterEvent enter(QPointF(14, 20), QPointF(14, 20), QPointF(14, 20));
        QCoreApplication::sendEvent(calendar, &enter);
        // Right after the enter event the item still has its plain colour.
        QCOMPARE(pixelAt(w.window, inside), plain);
        QTRY_COMPARE(pixelAt(w.window, inside), hovered);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(calendar, &leave);
        QTRY_COMPARE(pixelAt(w.window, inside), plain);
        // Selection eases too: the new item starts plain and settles on the selected shade.
        QTest::mouseClick(calendar, Qt::LeftButton);
        w.settle();
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/calendar"));
        QCOMPARE(w.find<DesktopNavRail>()->selectedLabel(), QStringLiteral("Lịch"));
        // The newly selected item settles on the selected token at the same pixel.
        QTRY_COMPARE(pixelAt(w.window, inside), AppTokens::shell(false).itemSelected);

        // The bell's hover tint eases over 140 ms, in and out.
        auto* bell = w.find<SystemNotifButton>();
        QCoreApplication::sendEvent(bell, &enter);
        // hoverValue runs from 0 to 1 and has not reached 1 straight after the enter event.
        QVERIFY(bell->hoverValue() < 1);
        QTRY_COMPARE(bell->hoverValue(), 1.0);
        QCoreApplication::sendEvent(bell, &leave);
        QTRY_COMPARE(bell->hoverValue(), 0.0);

        // The popup enters from nothing and gets its shadow once settled; its rows are live at once.
        bell->togglePopup();
        AnchoredPopup* popup = bell->popup();
        // togglePopup opens the popup directly; its card has no drop shadow until entryProgress
        // reaches 1.
        QVERIFY(popup->entryProgress() < 1);
        QVERIFY(!qobject_cast<QGraphicsDropShadowEffect*>(popup->card()->graphicsEffect()));
        QTRY_COMPARE(popup->entryProgress(), 1.0);
        QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(popup->card()->graphicsEffect()));
    }

    void topBarCastsAShadowOnlyInTheLightTheme_data()
    {
        // The mode is stored as an int in the data table and converted back to ThemeMode.
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void topBarCastsAShadowOnlyInTheLightTheme()
    {
        QFETCH(int, mode);
        ShellWindow w(1280, QStringLiteral("member"), ThemeMode(mode));
        auto* chrome = w.find<DesktopChrome>();
        QVERIFY(chrome->topBarShadow()->isVisible());
        // Two points on the rail, 1 and 12 pixels from its top, just below the top bar.
        const QPoint top = chrome->rail()->mapTo(&w.window, QPoint(100, 1));
        const QPoint below = chrome->rail()->mapTo(&w.window, QPoint(100, 12));
        // Just under the bar the rail is darker than a little lower, in the light theme only.
        const QColor under = pixelAt(w.window, top);
        const QColor lower = pixelAt(w.window, below);
        // In the light theme the upper point must be darker by more than 8 in HSV value; in the
        // dark theme both points must match exactly.
        if (ThemeMode(mode) == ThemeMode::Light)
            QVERIFY2(under.value() < lower.value() - 8, qPrintable(under.name() + lower.name()));
        else
            QCOMPARE(under, lower);
        w.window.resize(700, 760);
        w.settle();
        // At 700 pixels the narrow layout hides the top bar's shadow.
        QVERIFY(!chrome->topBarShadow()->isVisible());
    }

    // With no notifications the popup shows the empty state and neither the mark-all nor the
    // see-all button.
    void bellPopupWithoutNotifications()
    {
        ShellWindow w;
        auto* bell = w.find<SystemNotifButton>();
        QTest::mouseClick(bell, Qt::LeftButton);
        w.settle();
        QWidget* popup = bell->popup()->content();
        QVERIFY(popup->findChild<QWidget*>(QStringLiteral("emptyNotifs")));
        QVERIFY(!popup->findChild<QPushButton*>(QStringLiteral("markAllRead")));
        QVERIFY(!popup->findChild<QPushButton*>(QStringLiteral("seeAll")));
    }

    // Where a tapped notification leads depends on its task or group and on the width at tap time:
    // a wide window selects in place, a narrow one pushes the detail route.
    void notificationTapsOpenTheirTarget_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("stack");
        QTest::newRow("task wide") << 1280 << "t1"
                                   << ""
                                   << "/tasks" << QStringList {"/tasks"};
        QTest::newRow("task narrow") << 600 << "t1"
                                     << ""
                                     << "/tasks/t1" << QStringList {"/tasks", "/tasks/t1"};
        // gbot is the id the override reports as a bot channel, so it opens the bot notifications
        // instead of chat.
        QTest::newRow("bot group wide") << 1280 << ""
                                        << "gbot"
                                        << "/notifications" << QStringList {"/notifications"};
        QTest::newRow("group wide") << 1280 << ""
                                    << "g1"
                                    << "/chat" << QStringList {"/chat"};
        // An id the lookup does not know is treated as an ordinary chat.
        QTest::newRow("unknown group wide") << 1280 << ""
                                            << "gx"
                                            << "/chat" << QStringList {"/chat"};
        QTest::newRow("group narrow") << 600 << ""
                                      << "g1"
                                      << "/chat/g1" << QStringList {"/chat/g1"};
        // Every row also carries a leave request, so /documents is reached only when there is
        // neither a task nor a group.
        QTest::newRow("leave request") << 1280 << ""
                                       << ""
                                       << "/documents" << QStringList {"/documents"};
    }
    void notificationTapsOpenTheirTarget()
    {
        QFETCH(int, width);
        QFETCH(QString, taskId);
        QFETCH(QString, groupId);
        QFETCH(QString, location);
        QFETCH(QStringList, stack);
        AppNotification n = notification(1, false);
        if (!taskId.isEmpty())
            n.taskId = taskId;
        if (!groupId.isEmpty())
            n.groupId = groupId;
        n.leaveRequestId = QStringLiteral("l1");
        FakeNotifs::initial = {n};
        // Built wide, then resized to the row's width after the popup opens, so only the width at
        // tap time decides the route.
        ShellWindow w(1280);
        GroupWithPreview bot;
        bot.group.id = QStringLiteral("gbot");
        bot.group.type = GroupType::Bot;
        // Only gbot resolves, as a bot group; every other id looks up as missing.
        w.container.overrideWith(groupByIdProvider, [bot](state::Ref&, const QString& id) {
            return id == bot.group.id ? std::optional<GroupWithPreview>(bot) : std::nullopt;
        });
        w.go(QStringLiteral("/documents"));
        auto* bell = w.find<SystemNotifButton>();
        QTest::mouseClick(bell, Qt::LeftButton);
        w.settle();
        w.window.resize(width, 760);
        w.settle();
        auto* row = bell->popup()->content()->findChild<NotifRow*>();
        bell->openNotification(row->notification());
        w.settle();
        QVERIFY(!bell->popup());
        QCOMPARE(w.router->currentLocation(), location);
        QCOMPARE(w.router->stackLocations(), stack);
        // Opening the notification also marks it read.
        QCOMPARE(bell->unreadCount(), 0);
        // Widths above 900 are the wide rows, whose selection providers must hold the target.
        if (width > 900 && !taskId.isEmpty())
            QCOMPARE(w.container.read(selectedTaskProvider), std::optional<QString>(taskId));
        if (width > 900 && !groupId.isEmpty())
            QCOMPARE(w.container.read(selectedChatProvider), std::optional<QString>(groupId));
    }

    void rowTapOnARowMarksItRead()
    {
        // With three notifications and one unread, the first row is the unread one.
        FakeNotifs::initial = notifications(3, 1);
        ShellWindow w;
        auto* bell = w.find<SystemNotifButton>();
        QTest::mouseClick(bell, Qt::LeftButton);
        w.settle();
        auto* row = bell->popup()->content()->findChildren<NotifRow*>().first();
        QVERIFY(row->isUnread());
        QTest::mouseClick(row, Qt::LeftButton);
        w.settle();
        QVERIFY(!bell->popup());
        QCOMPARE(bell->unreadCount(), 0);
        // A read notification keeps its read time.
        const auto before = w.container.read(systemNotifsProvider).valueOr({}).at(1).readAt;
        bell->openNotification(w.container.read(systemNotifsProvider).valueOr({}).at(1));
        QCOMPARE(w.container.read(systemNotifsProvider).valueOr({}).at(1).readAt, before);
    }

    // The button shows the last word of the full name and the full name as its tooltip; the menu
    // shows name and email from the session.
    void accountMenuShowsTheUserAndSignsOut()
    {
        ShellWindow w;
        auto* account = w.find<AccountMenuButton>();
        QCOMPARE(account->shownName(), QStringLiteral("An"));
        QCOMPARE(account->toolTip(), QStringLiteral("Nguyễn Văn An"));
        auto* menu = account->openMenu();
        w.settle();
        QCOMPARE(menu->content()->findChild<QLabel*>(QStringLiteral("accountName"))->text(),
            QStringLiteral("Nguyễn Văn An"));
        QCOMPARE(menu->content()->findChild<QLabel*>(QStringLiteral("accountEmail"))->text(),
            QStringLiteral("an@teamlume.vn"));
        saveShot(w.window, QStringLiteral("shell_account_light"));
        QTest::mouseClick(menu->content()->findChild<QWidget*>(QStringLiteral("profile")), Qt::LeftButton);
        w.settle();
        // Profile pushes onto the starting /chat, while settings replaces the whole stack.
        QCOMPARE(
            w.router->stackLocations(), (QStringList {QStringLiteral("/chat"), QStringLiteral("/settings/profile")}));
        account->openMenu();
        w.settle();
        QTest::mouseClick(account->menu()->content()->findChild<QWidget*>(QStringLiteral("settings")), Qt::LeftButton);
        w.settle();
        QCOMPARE(w.router->stackLocations(), QStringList {QStringLiteral("/settings")});

        // Sign-out: cancelled, then confirmed.
        for (const bool confirm : {false, true}) {
            account->openMenu();
            w.settle();
            QTest::mouseClick(
                account->menu()->content()->findChild<QWidget*>(QStringLiteral("logout")), Qt::LeftButton);
            QTRY_VERIFY(ModalRoute::topmost(&w.window));
            // An empty result cancels the confirmation dialog and true confirms it; only
            // confirming clears the session.
            ModalRoute::topmost(&w.window)->pop(confirm ? QVariant(true) : QVariant());
            QTRY_VERIFY(!ModalRoute::topmost(&w.window));
            w.settle();
            QCOMPARE(w.container.read(authControllerProvider).session.has_value(), !confirm);
        }
    }

    // An empty name gives no profile, so the button shows its loading text.
    void accountButtonBeforeTheProfileLoads()
    {
        ShellWindow w(1280, QStringLiteral("member"), ThemeMode::Light, QString());
        QCOMPARE(w.find<AccountMenuButton>()->shownName(), QStringLiteral("Đang tải…"));
    }

    // Shots at both widths and in both themes for an admin with overridden badge counts; bell and
    // account shots only in the wide layout.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("wide light") << 1280 << int(ThemeMode::Light) << "shell_wide_light";
        QTest::newRow("wide dark") << 1280 << int(ThemeMode::Dark) << "shell_wide_dark";
        QTest::newRow("narrow light") << 600 << int(ThemeMode::Light) << "shell_narrow_light";
        QTest::newRow("narrow dark") << 600 << int(ThemeMode::Dark) << "shell_narrow_dark";
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(int, mode);
        QFETCH(QString, name);
        FakeNotifs::initial = notifications(8, 3);
        ShellWindow w(width, QStringLiteral("admin"), ThemeMode(mode));
        w.container.overrideWith(chatUnreadCountProvider, [](state::Ref&) { return qint64(4); });
        w.container.overrideWith(notifUnreadCountProvider, [](state::Ref&) { return qint64(7); });
        w.settle();
        // A short wait lets animations move on before the shot.
        QTest::qWait(50);
        saveShot(w.window, name);
        if (width > 900) {
            QTest::mouseClick(w.find<SystemNotifButton>(), Qt::LeftButton);
            w.settle();
            saveShot(w.window, name + QStringLiteral("_bell"));
            // Closes the bell popup before the account menu opens.
            w.find<SystemNotifButton>()->togglePopup();
            w.find<AccountMenuButton>()->openMenu();
            w.settle();
            saveShot(w.window, name + QStringLiteral("_account"));
        }
    }
};

// Widgets need a full QApplication, so this uses QTEST_MAIN rather than the GUI-less main.
QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
