// The administrators' account menu against the local backend, as an administrator and as a member.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "../../../backend/backend_client.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/auth/account_action_menu.h"
#include "support/coro_wait.h"

using namespace tl;
namespace bt = tl::backend::test;

namespace {

// Plain HTTP with a hook that sees each request as it goes out.
class WatchedHttpClient : public supabase::HttpClient {
public:
    // Runs the hook on each request before forwarding it, so a test can act while a call is in
    // flight.
    QCoro::Task<supabase::HttpResponse> send(supabase::HttpRequest request) override
    {
        if (onSend)
            onSend(request);
        co_return co_await inner_.send(std::move(request));
    }
    std::function<void(const supabase::HttpRequest&)> onSend;

private:
    supabase::PlainHttpClient inner_;
};

} // namespace

// Each test signs in again through signInAs. Other checks read the database directly as the demo
// administrator through http_, outside the client under test.
class TestAccountActionMenu : public QObject {
    Q_OBJECT

    bt::Env env_;
    // Raw HTTP to the local backend, authenticated with admin_'s token. It is used for setup and
    // for reading rows back.
    std::unique_ptr<bt::Http> http_;
    bt::Session admin_;
    std::unique_ptr<supabase::SupabaseClient> client_;
    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
    // Shared with client_ through ClientOptions. It is kept here so a test can set onSend after
    // sign-in.
    std::shared_ptr<WatchedHttpClient> httpClient_;

    // The client of the program, signed in as `email`.
    void signInAs(const QString& email, const QString& password)
    {
        // Tears down in dependency order: the window holds the container, and the container's
        // override captures client_'s raw pointer.
        window_.reset();
        container_.reset();
        client_.reset();
        supabase::ClientOptions o;
        o.url = QUrl(env_.url);
        o.anonKey = QString::fromLatin1(env_.anonKey);
        // A fresh client per sign-in, so an onSend set by an earlier test never carries over.
        httpClient_ = std::make_shared<WatchedHttpClient>();
        o.httpClient = httpClient_;
        client_ = std::make_unique<supabase::SupabaseClient>(o);
        tl::test::wait(client_->initialize());
        tl::test::wait(client_->auth().signInWithPassword(email, password));
        container_ = std::make_unique<state::ProviderContainer>();
        // Every provider in this container that asks for the backend gets the signed-in client
        // under test.
        container_->overrideWith(backendClientProvider, [client = client_.get()](state::Ref&) { return client; });
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get());
        // Attaching the container is what lets widgets under the window, menus included, find
        // their providers.
        state::attachContainer(window_.get(), container_.get());
        new QVBoxLayout(window_.get());
        window_->resize(1000, 700);
        window_->show();
        // Modal routes and toasts are looked up on this window, so it must be shown before any
        // test runs.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    AccountActionMenu* menuFor(const QString& userId, bool isSelf = false)
    {
        // Loads the profile through the signed-in client. Returns nullptr when the row cannot be
        // read.
        const auto profile = tl::test::wait(container_->future(profileByIdProvider(userId)));
        if (!profile)
            return nullptr;
        // The menu is parented to window_, so the next signInAs destroys it along with the window.
        auto* menu = new AccountActionMenu(*profile, isSelf, container_.get(), window_.get());
        window_->layout()->addWidget(menu);
        menu->show();
        return menu;
    }

    QJsonObject profileRow(const QString& id)
    {
        // Reads with the admin token, so the result does not depend on who is signed in. An empty
        // array gives an empty object, which the tests treat as "row deleted".
        const bt::Reply r = http_->send(
            "GET", QStringLiteral("/rest/v1/profiles?select=role,status&id=eq.") + id, {}, {}, admin_.accessToken);
        return r.json().toArray().at(0).toObject();
    }

    QString newMember(const QString& label)
    {
        const QString email = bt::uniqueName(label) + QStringLiteral("@teamlume.local");
        // Returns the new user's id; the tests treat an empty result as failure.
        return bt::createUser(*http_, admin_, email, QStringLiteral("MatKhau@2026"), QStringLiteral("Người ") + label);
    }

    // Answers the confirmation on screen.
    void answer(bool confirm)
    {
        ModalRoute* route = nullptr;
        // The confirmation may appear after some event-loop turns, so this polls for it, then pops
        // it with the answer and waits until it is gone.
        QTRY_VERIFY((route = ModalRoute::topmost(window_.get())) != nullptr);
        route->pop(confirm);
        QTRY_VERIFY(!ModalRoute::topmost(window_.get()));
    }

    QString toast()
    {
        auto* banner = AppToastBanner::current(window_.get());
        // An empty string means no toast is showing.
        return banner ? banner->message() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        env_ = bt::Env::load();
        // Skips every test when the backend environment cannot be loaded, rather than failing
        // them.
        if (!env_.ok)
            QSKIP("the local backend is not running (fixture tlb_backend)");
        // Turned off so routes open and close without animation timing.
        ModalRoute::setAnimationsEnabled(false);
        http_ = std::make_unique<bt::Http>(env_);
        auto admin = bt::signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
    }

    void cleanupTestCase()
    {
        // Same teardown order as in signInAs.
        window_.reset();
        container_.reset();
        client_.reset();
    }

    void itemsFollowTheRow_data()
    {
        QTest::addColumn<bool>("self");
        QTest::addColumn<QStringList>("values");
        // With isSelf set, only task creation is offered. The role, lock and delete actions never
        // apply to one's own row.
        QTest::newRow("own row") << true << QStringList {"create_task"};
        QTest::newRow("another's row") << false
                                       << QStringList {"toggle_role", "toggle_lock", "delete_account", "create_task"};
    }
    void itemsFollowTheRow()
    {
        QFETCH(bool, self);
        QFETCH(QStringList, values);
        signInAs(QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        // Both rows use the admin's own id, so only the isSelf flag decides which items appear.
        auto* menu = menuFor(admin_.userId, self);
        QVERIFY(menu);
        QCOMPARE(menu->itemValues(), values);
        QMenu* popup = menu->openMenu();
        QVERIFY(popup);
        QStringList shown;
        // Separators carry no data and are skipped, so shown can be compared item for item.
        for (QAction* a : popup->actions()) {
            if (!a->isSeparator())
                shown << a->data().toString();
        }
        QCOMPARE(shown, values);
        // Gives the popup time to paint before it is grabbed.
        QTest::qWait(50);
        // Screenshots go under TEAMLUME_BUILD_DIR, or the temp directory when that is unset.
        const QString dir = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath()))
                                .filePath(QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        popup->grab().save(
            QDir(dir).filePath(self ? QStringLiteral("account_menu_self.png") : QStringLiteral("account_menu.png")));
        if (!self) {
            // An administrator's row offers demotion.
            QCOMPARE(popup->actions().first()->text(), QStringLiteral("Hạ xuống Thành viên"));
            QCOMPARE(popup->actions().at(1)->text(), QStringLiteral("Khoá tài khoản"));
        }
        popup->close();
    }

    void createTaskOpensTheNewTaskForm()
    {
        signInAs(QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        QString pushed;
        // Captures the pushed location instead of navigating.
        container_->overrideWith(accountMenuPushRouteProvider,
            [&](state::Ref&) -> PushRoute { return [&](QWidget*, const QString& location) { pushed = location; }; });
        auto* menu = menuFor(admin_.userId, true);
        tl::test::wait(menu->handle(QStringLiteral("create_task")));
        QCOMPARE(pushed, QStringLiteral("/tasks/new"));
    }

    void adminPromotesLocksAndUnlocks()
    {
        const QString id = newMember(QStringLiteral("thang"));
        QVERIFY(!id.isEmpty());
        signInAs(QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        const QList<Profile> before = tl::test::wait(container_->future(allProfilesProvider));
        QVERIFY(!before.isEmpty()); // loaded before the change, so the change must load it again
        auto* menu = menuFor(id);
        QVERIFY(menu);
        // The target is a fresh member, so the first item offers promotion rather than demotion.
        QCOMPARE(menu->openMenu()->actions().first()->text(), QStringLiteral("Nâng lên Admin"));
        menu->menu()->close();

        // Cancelled: nothing written.
        auto task = menu->handle(QStringLiteral("toggle_role"));
        answer(false);
        // After a cancelled confirmation the role is read back unchanged.
        QCOMPARE(profileRow(id).value("role").toString(), QStringLiteral("member"));

        auto promote = menu->handle(QStringLiteral("toggle_role"));
        answer(true);
        // Polls because the write completes asynchronously after the dialog closes.
        QTRY_COMPARE(profileRow(id).value("role").toString(), QStringLiteral("admin"));
        // The staff list loads again and shows the new role.
        const QList<Profile> after = tl::test::wait(container_->future(allProfilesProvider));
        const auto it = std::find_if(after.cbegin(), after.cend(), [&](const Profile& p) { return p.id == id; });
        QVERIFY(it != after.cend());
        QVERIFY(it->role == tl::ProfileRole::Admin);

        auto lock = menu->handle(QStringLiteral("toggle_lock"));
        answer(true);
        QTRY_COMPARE(toast(), QStringLiteral("Đã khoá tài khoản \"Người thang\""));
        QCOMPARE(profileRow(id).value("status").toString(), QStringLiteral("disabled"));

        // A new menu fetches the profile again, so its lock item reflects the disabled status.
        auto* locked = menuFor(id);
        QCOMPARE(locked->openMenu()->actions().at(1)->text(), QStringLiteral("Mở khoá tài khoản"));
        locked->menu()->close();
        auto unlock = locked->handle(QStringLiteral("toggle_lock"));
        answer(true);
        QTRY_COMPARE(toast(), QStringLiteral("Đã mở khoá tài khoản \"Người thang\""));
        QCOMPARE(profileRow(id).value("status").toString(), QStringLiteral("active"));
    }

    void adminDeletes()
    {
        const QString fresh = newMember(QStringLiteral("xoa"));
        signInAs(QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        auto* menu = menuFor(fresh);
        QVERIFY(menu);
        auto del = menu->handle(QStringLiteral("delete_account"));
        answer(true);
        // Deleting an account checks every table that may name it: slow on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("Đã xoá tài khoản \"Người xoa\""), 20000);
        // An empty object means the profile row no longer exists.
        QVERIFY(profileRow(fresh).isEmpty());

        // Someone who has written messages stays, with the advice to lock instead.
        const QString binh = tl::test::wait(backendClientRpcEmail(QStringLiteral("tranthibinh")));
        // Looked up by user name, so the target is an existing demo account with history.
        auto* sender = menuFor(binh);
        QVERIFY(sender);
        auto refused = sender->handle(QStringLiteral("delete_account"));
        answer(true);
        QTRY_COMPARE_WITH_TIMEOUT(toast(),
            QStringLiteral("Tài khoản này đã có tin nhắn / nhiệm vụ nên không xoá được. Dùng \"Khoá "
                           "tài khoản\" để chặn đăng nhập mà vẫn giữ lịch sử."),
            20000);
        // The refused account's row must still be present.
        QVERIFY(!profileRow(binh).isEmpty());
    }

    void memberIsRefused()
    {
        const QString memberEmail = bt::uniqueName(QStringLiteral("tv")) + QStringLiteral("@teamlume.local");
        QVERIFY(
            !bt::createUser(*http_, admin_, memberEmail, QStringLiteral("MatKhau@2026"), QStringLiteral("Thành Viên"))
                 .isEmpty());
        const QString target = newMember(QStringLiteral("dich"));
        // Signs in as a plain member; the target is another member.
        signInAs(memberEmail, QStringLiteral("MatKhau@2026"));
        auto* menu = menuFor(target);
        QVERIFY(menu);

        auto lock = menu->handle(QStringLiteral("toggle_lock"));
        answer(true);
        // The lock call is refused with a specific message, and the status stays active.
        QTRY_COMPARE(toast(), QStringLiteral("Chỉ quản trị viên mới làm được việc này"));
        QCOMPARE(profileRow(target).value("status").toString(), QStringLiteral("active"));

        auto del = menu->handle(QStringLiteral("delete_account"));
        answer(true);
        // For delete only the "Lỗi: " error prefix is checked, and the row must remain.
        QTRY_VERIFY(toast().startsWith(QStringLiteral("Lỗi: ")));
        QVERIFY(!profileRow(target).isEmpty());

        // The access rules let the update touch no row; that is a refusal, not a success.
        auto promote = menu->handle(QStringLiteral("toggle_role"));
        answer(true);
        QTRY_COMPARE(toast(), QStringLiteral("Lỗi: Không đổi được vai trò — không có quyền hoặc tài khoản không còn"));
        QCOMPARE(profileRow(target).value("role").toString(), QStringLiteral("member"));
    }

    void lockRefreshesTheStaffListAfterTheRowHasGone()
    {
        const QString id = newMember(QStringLiteral("roi"));
        QVERIFY(!id.isEmpty());
        signInAs(QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        // Reloads the full list through the client. Returns an empty string when the id is
        // missing.
        auto statusInList = [&] {
            const QList<Profile> all = tl::test::wait(container_->future(allProfilesProvider));
            const auto it = std::find_if(all.cbegin(), all.cend(), [&](const Profile& p) { return p.id == id; });
            return it == all.cend() ? QString() : it->status.text();
        };
        QCOMPARE(statusInList(), QStringLiteral("active"));
        QPointer<AccountActionMenu> menu = menuFor(id);
        QVERIFY(menu);
        // The row leaves the screen while the call is under way.
        httpClient_->onSend = [&](const supabase::HttpRequest& request) {
            // Fires when the lock RPC goes out. deleteLater removes the menu on a later event-loop
            // turn, while the call is still running.
            if (request.url.path().endsWith(QLatin1String("/admin_set_user_locked")) && menu)
                menu->deleteLater();
        };
        auto lock = menu->handle(QStringLiteral("toggle_lock"));
        answer(true);
        QTRY_VERIFY(!menu);
        QTRY_COMPARE(profileRow(id).value("status").toString(), QStringLiteral("disabled"));
        // Even with its menu gone, the lock must still write the status and refresh the staff
        // list.
        QTRY_COMPARE(statusInList(), QStringLiteral("disabled"));
        // No toast is expected after the menu is gone.
        QCOMPARE(toast(), QString());
    }

private:
    // The id of a demo user by user name (through the e-mail lookup and the profiles table).
    QCoro::Task<QString> backendClientRpcEmail(QString username)
    {
        QJsonObject params;
        params.insert(QString::fromUtf8("p_username"), username);
        // First resolves the user name to an e-mail, then finds the profile id by that e-mail.
        const QJsonValue email = co_await client_->rpc(QString::fromUtf8("email_for_username"), params);
        const QJsonValue rows = co_await client_->from(QString::fromUtf8("profiles"))
                                    .select(QString::fromUtf8("id"))
                                    .eq(QString::fromUtf8("email"), email.toString());
        // Yields an empty string when no profile matches.
        co_return rows.toArray().at(0).toObject().value(QString::fromUtf8("id")).toString();
    }
};

QTEST_MAIN(TestAccountActionMenu)
#include "test_account_action_menu.moc"
