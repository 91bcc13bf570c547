// The sign-in page as a user sees and uses it, without a backend (every sign-in then fails with
// the connection message), and its screenshots in both themes.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/saved_accounts_provider.h"
#include "src/core/services/secure_store.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/small_inputs.h"
#include "src/features/auth/login_page.h"
#include "src/features/auth/login_parts.h"
#include "support/coro_wait.h"

using namespace tl;

namespace {

// Expected error when a field is blank. The identifier is trimmed before this check, so the row
// with three spaces as identifier also gets this message.
const QString kEmpty = QStringLiteral("Vui lòng nhập tên đăng nhập và mật khẩu");
// Expected error after picking a saved account that has no stored password. Both a nullopt and an
// empty password lead here.
const QString kNoPassword = QStringLiteral("Chưa lưu mật khẩu cho tài khoản này — nhập lại giúp mình nhé");

// Builds a SavedAccount saved minutesAgo minutes before now, so tests can fix the menu's
// newest-first order. For example, 30 gives -1800 seconds. Pass std::nullopt as password for an
// account without a stored password.
SavedAccount account(
    const QString& id, const QString& identifier, std::optional<QString> password, const QString& name, int minutesAgo)
{
    return {.userId = id,
        .identifier = identifier,
        .password = std::move(password),
        .displayName = name,
        .savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo)};
}

} // namespace

// Drives LoginPage through real widget events against an in-memory secure store. init() makes a
// new store, remember() fills it, and open() builds the window on it, so saved accounts never
// carry over between tests.
class TestLoginPage : public QObject {
    Q_OBJECT

    std::shared_ptr<MemorySecureStore> store_;
    // The provider scope the page is constructed with. cleanup() and open() reset it only after
    // window_, so the page goes away before its container.
    std::unique_ptr<state::ProviderContainer> container_;
    // Owns the top-level window. page_ is its child and is deleted with it, so page_ is a
    // non-owning pointer.
    std::unique_ptr<QWidget> window_;
    LoginPage* page_ = nullptr;

    // Builds a fresh container whose secure store is this test's store_. Installs the theme on a
    // new window before the page is created, embeds the page with no margins, and shows it at the
    // given size.
    void open(ThemeMode mode = ThemeMode::Light, QSize size = QSize(1100, 760))
    {
        page_ = nullptr;
        // Drops the previous window and page before container_ is replaced, so the old page never
        // outlives the container it was built on.
        window_.reset();
        container_ = std::make_unique<state::ProviderContainer>();
        // Every read of secureStoreProvider in this container yields the shared store_. Accounts
        // written by remember() before open() are therefore what the page loads.
        container_->overrideWith(
            secureStoreProvider, [store = store_](state::Ref&) -> std::shared_ptr<SecureStore> { return store; });
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get(), mode);
        page_ = new LoginPage(*container_, window_.get());
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page_);
        window_->resize(size);
        window_->show();
        // Waits until the window is really mapped, so the focus and visibility checks that follow
        // can hold.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Saves each account straight into store_ and blocks until each save finishes. The page sees
    // them only if this runs before open(), or if savedAccountsProvider is invalidated afterwards.
    void remember(const QList<SavedAccount>& accounts)
    {
        for (const SavedAccount& a : accounts)
            tl::test::wait(SavedAccountsService(store_).save(a));
    }

private Q_SLOTS:
    // Modal routes open and close without animation for the whole run, so menu and dialog checks
    // need not wait out transitions.
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }

    // Each test starts with an empty store, so there are no saved accounts unless the test
    // remembers some.
    void init() { store_ = std::make_shared<MemorySecureStore>(); }

    // Same teardown order as open(): page and window first, then the container.
    void cleanup()
    {
        page_ = nullptr;
        window_.reset();
        container_.reset();
    }

    // Each row must be refused with kEmpty. The password is never trimmed here, which is why the
    // spaces-only password case is a separate test.
    void emptyFieldsAreRefusedWithoutSignIn_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("identifier of spaces") << "   "
                                              << "MatKhau@2026";
        QTest::newRow("no password") << "nv.an"
                                     << "";
    }
    void emptyFieldsAreRefusedWithoutSignIn()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        open();
        QTest::keyClicks(page_->identifierEdit(), identifier);
        QTest::keyClicks(page_->passwordEdit(), password);
        QTest::mouseClick(page_->submitButton(), Qt::LeftButton);
        // The refusal happens synchronously on the click, and no sign-in is started, so the page
        // never becomes busy.
        QCOMPARE(page_->error(), std::optional<QString>(kEmpty));
        QVERIFY(!page_->isBusy());
        // Retried because the error box grows after the click. A height over 20 shows it has
        // opened, not just become visible at zero height.
        QTRY_VERIFY(page_->errorBox()->isVisible() && page_->errorBox()->height() > 20);
    }

    // Only the identifier is trimmed. A password of three spaces passes the empty check and
    // reaches the sign-in attempt.
    void passwordOfSpacesIsSentAsTyped()
    {
        open();
        QTest::keyClicks(page_->identifierEdit(), QStringLiteral("nv.an"));
        QTest::keyClicks(page_->passwordEdit(), QStringLiteral("   "));
        // Return in the password field submits the form.
        QTest::keyClick(page_->passwordEdit(), Qt::Key_Return);
        // No backend here: the attempt itself fails with the connection message.
        QTRY_COMPARE(page_->error(), std::optional<QString>(auth_text::kNoConnection));
        QVERIFY(!page_->isBusy());
        // After the failed attempt the form is usable again.
        QVERIFY(page_->submitButton()->isEnabled());
    }

    void opensReadyToType()
    {
        open();
        // Focus may arrive only after open() returns, so both checks retry. isFocusedLook is the
        // field's own styling, separate from Qt focus.
        QTRY_VERIFY(page_->identifierEdit()->hasFocus());
        QTRY_VERIFY(page_->identifierField()->isFocusedLook());
    }

    void enterInIdentifierMovesOnWithoutSubmitting()
    {
        open();
        page_->identifierEdit()->setFocus();
        QTest::keyClicks(page_->identifierEdit(), QStringLiteral("nv.an"));
        // Return in the identifier field only moves focus. Had it submitted, the empty password
        // would have set kEmpty, so the absence of an error proves no submit.
        QTest::keyClick(page_->identifierEdit(), Qt::Key_Return);
        QVERIFY(page_->passwordEdit()->hasFocus());
        QVERIFY(!page_->error());
        // The focused styling follows focus: the password field gains it and the identifier field
        // loses it.
        QVERIFY(page_->passwordField()->isFocusedLook());
        QVERIFY(!page_->identifierField()->isFocusedLook());
    }

    void eyeShowsAndHidesThePassword()
    {
        open();
        // insert() needs no keyboard focus, unlike keyClicks.
        page_->passwordEdit()->insert(QStringLiteral("bí mật"));
        // The password starts hidden with the "eye" icon. Each click swaps both the echo mode and
        // the icon, and toggling never changes the text.
        QCOMPARE(page_->passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(page_->eyeButton()->iconName(), QStringLiteral("eye"));
        QTest::mouseClick(page_->eyeButton(), Qt::LeftButton);
        QCOMPARE(page_->passwordEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(page_->eyeButton()->iconName(), QStringLiteral("eye-slash"));
        QTest::mouseClick(page_->eyeButton(), Qt::LeftButton);
        QCOMPARE(page_->passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(page_->passwordEdit()->text(), QStringLiteral("bí mật"));
    }

    void rememberStartsCheckedAndTheRowToggles()
    {
        open();
        // Remember starts checked. A click inside its row toggles it just as a click on the box
        // does.
        QVERIFY(page_->rememberBox()->isChecked());
        QTest::mouseClick(page_->rememberRow(), Qt::LeftButton, {}, QPoint(page_->rememberRow()->width() / 2, 10));
        QVERIFY(!page_->rememberBox()->isChecked());
        QTest::mouseClick(page_->rememberBox(), Qt::LeftButton);
        QVERIFY(page_->rememberBox()->isChecked());
    }

    // The chevron shows only when the store holds at least one account and can be read. An
    // unreadable store counts as none.
    void noChevronWithoutRememberedAccounts_data()
    {
        QTest::addColumn<int>("accounts");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("chevron");
        QTest::newRow("none") << 0 << false << false;
        QTest::newRow("one") << 1 << false << true;
        QTest::newRow("store unreadable") << 1 << true << false;
    }
    void noChevronWithoutRememberedAccounts()
    {
        QFETCH(int, accounts);
        QFETCH(bool, storeFails);
        QFETCH(bool, chevron);
        // The account is written before failing is set, so the save succeeds and only the page's
        // later read fails.
        if (accounts)
            remember({account("u1", "nv.an", "pw", "Nguyễn Văn An", 1)});
        store_->failing = storeFails;
        open();
        // A fixed wait instead of QTRY, because the false rows expect nothing to appear. 50 ms
        // lets the asynchronous load finish.
        QTest::qWait(50);
        QCOMPARE(page_->savedAccountsButton()->isVisible(), chevron);
        // showSavedAccountsMenu() returns null exactly when the chevron is hidden.
        QCOMPARE(page_->showSavedAccountsMenu() != nullptr, chevron);
    }

    void accountMenuListsNewestFirstAndPicks()
    {
        // Ages of 30, 5 and 10 minutes give the order u2, u3, u1. u2 has no password and u3 an
        // empty one, and both get the re-enter-password suffix.
        remember({account("u1", "nv.an", "pw-1", "Nguyễn Văn An", 30),
            account("u2", "tranthibinh@teamlume.local", std::nullopt, "Trần Thị Bình", 5),
            account("u3", "le.cuong", "", "", 10)});
        open();
        QTRY_VERIFY(page_->savedAccountsButton()->isVisible());
        QTest::mouseClick(page_->savedAccountsButton(), Qt::LeftButton);
        login::SavedAccountsMenu* menu = page_->accountsMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const auto rows = menu->rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]->account().userId, QStringLiteral("u2"));
        QCOMPARE(rows[0]->subtitle(), QStringLiteral("tranthibinh@teamlume.local · cần nhập lại mật khẩu"));
        QCOMPARE(rows[1]->subtitle(), QStringLiteral("le.cuong · cần nhập lại mật khẩu"));
        // With an empty display name, the row's accessible name falls back to the identifier.
        QCOMPARE(rows[1]->accessibleName(), QStringLiteral("le.cuong"));
        QCOMPARE(rows[2]->subtitle(), QStringLiteral("nv.an"));
        QCOMPARE(rows[2]->forgetButton()->toolTip(), QStringLiteral("Quên tài khoản này"));
        // Placed under the identifier field, as wide as it.
        const QRect field(page_->identifierField()->mapToGlobal(QPoint(0, 0)), page_->identifierField()->size());
        // The menu widget carries a kShadow margin on each side, and its body is 8 px narrower
        // than the field. For example, a 400 px field gives a 392 px body. Its top, allowing half
        // the shadow, sits no more than 4 px above the field's bottom edge.
        QCOMPARE(menu->width() - 2 * login::SavedAccountsMenu::kShadow, field.width() - 8);
        QVERIFY(menu->geometry().top() + login::SavedAccountsMenu::kShadow / 2 >= field.bottom() - 4);

        QTest::mouseClick(rows[2], Qt::LeftButton, {}, QPoint(60, 29));
        // Picking closes the menu, and accountsMenu() then returns null.
        QTRY_VERIFY(!page_->accountsMenu());
        QCOMPARE(page_->identifierEdit()->text(), QStringLiteral("nv.an"));
        QCOMPARE(page_->passwordEdit()->text(), QStringLiteral("pw-1"));
        // The pick fills both fields from u1 and records u1's id.
        QCOMPARE(page_->pickedUserId(), std::optional<QString>(QStringLiteral("u1")));
        QVERIFY(!page_->error());
        // Moving the cursor alone lets go of the pick.
        page_->identifierEdit()->setCursorPosition(1);
        // Even a cursor move without typing clears pickedUserId.
        QVERIFY(!page_->pickedUserId());
    }

    // With ages 30 and 5, index 0 is u2 and index 1 is u1.
    void accountMenuByKeyboard()
    {
        remember({account("u1", "nv.an", "pw-1", "Nguyễn Văn An", 30), account("u2", "binh", "pw-2", "Bình", 5)});
        open();
        QTRY_VERIFY(page_->savedAccountsButton()->isVisible());
        page_->identifierEdit()->setFocus();
        QTest::keyClick(page_->identifierEdit(), Qt::Key_Down);
        login::SavedAccountsMenu* menu = page_->accountsMenu();
        QVERIFY(menu);
        // The menu opens with no row selected. Two Downs then move the selection to index 1.
        QCOMPARE(menu->currentRow(), -1);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->currentRow(), 1);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!page_->accountsMenu());
        QCOMPARE(page_->identifierEdit()->text(), QStringLiteral("nv.an"));
        QCOMPARE(page_->pickedUserId(), std::optional<QString>(QStringLiteral("u1")));
        // Escape closes without picking.
        QTest::keyClick(page_->identifierEdit(), Qt::Key_Down);
        QVERIFY(page_->accountsMenu());
        QTest::keyClick(page_->accountsMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!page_->accountsMenu());
        QCOMPARE(page_->identifierEdit()->text(), QStringLiteral("nv.an"));
    }

    void pickingAnAccountWithoutPasswordAsksForIt()
    {
        remember({account("u2", "tranthibinh", std::nullopt, "Trần Thị Bình", 5)});
        open();
        // Unchecks remember first, so the test can show that the pick checks it again.
        QTest::mouseClick(page_->rememberRow(), Qt::LeftButton, {}, QPoint(40, 10));
        QVERIFY(!page_->rememberBox()->isChecked());
        // This text must be cleared by the pick.
        page_->passwordEdit()->insert(QStringLiteral("cũ"));
        // savedAccounts() is loaded asynchronously, so the test waits for the one account.
        QTRY_COMPARE(page_->savedAccounts().size(), 1);
        page_->pickAccount(page_->savedAccounts().first());
        QCOMPARE(page_->identifierEdit()->text(), QStringLiteral("tranthibinh"));
        QVERIFY(page_->passwordEdit()->text().isEmpty());
        QVERIFY(page_->rememberBox()->isChecked());
        QCOMPARE(page_->error(), std::optional<QString>(kNoPassword));
        // A pick with a stored password clears the message.
        remember({account("u2", "tranthibinh", "pw", "Trần Thị Bình", 1)});
        container_->invalidate(savedAccountsProvider);
        QTRY_VERIFY(!page_->savedAccounts().isEmpty() && page_->savedAccounts().first().hasPassword());
        page_->pickAccount(page_->savedAccounts().first());
        QVERIFY(!page_->error());
    }

    // Rows: pressing cancel keeps both accounts, dismissing the route keeps both, and confirming
    // removes one.
    void forgettingAnAccountAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("cancel") << "Huỷ" << 2;
        QTest::newRow("dismiss") << "" << 2;
        QTest::newRow("confirm") << "Quên" << 1;
    }
    void forgettingAnAccountAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, left);
        remember({account("u1", "nv.an", "pw", "Nguyễn Văn An", 3), account("u2", "binh", "pw", "Bình", 1)});
        open();
        // Text typed before forgetting must survive the whole flow.
        page_->identifierEdit()->insert(QStringLiteral("đang gõ"));
        QTRY_VERIFY(page_->savedAccountsButton()->isVisible());
        login::SavedAccountsMenu* menu = page_->showSavedAccountsMenu();
        QVERIFY(menu);
        // Row 1 is u1, saved 3 minutes ago against u2's 1 minute, so u1 is the account forgotten.
        QTest::mouseClick(menu->rows()[1]->forgetButton(), Qt::LeftButton);
        ModalRoute* route = nullptr;
        // The confirmation opens as a ModalRoute over the page. The assignment inside QTRY keeps
        // the route that was found.
        QTRY_VERIFY((route = ModalRoute::topmost(page_)) != nullptr);
        if (answer.isEmpty()) {
            // An empty answer stands for dismissing: the route is popped without a result.
            route->pop();
        } else {
            QPushButton* button = nullptr;
            for (auto* b : route->findChildren<QPushButton*>()) {
                // The answer may match either a button's label or its accessible name.
                if (b->text() == answer || b->accessibleName() == answer)
                    button = b;
            }
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_VERIFY(!ModalRoute::topmost(page_));
        QTRY_COMPARE(page_->savedAccounts().size(), left);
        // The count is also checked directly in store_, so the removal must reach storage, not
        // just the page's list.
        QCOMPARE(tl::test::wait(SavedAccountsService(store_).list()).size(), left);
        // The form is left as it was.
        QCOMPARE(page_->identifierEdit()->text(), QStringLiteral("đang gõ"));
    }

    void forgettingTheLastAccountRemovesTheChevron()
    {
        remember({account("u1", "nv.an", "pw", "Nguyễn Văn An", 3)});
        open();
        QTRY_VERIFY(page_->savedAccountsButton()->isVisible());
        // The returned task is held in a local for the rest of the test instead of being
        // discarded.
        auto task = page_->forgetAccount(page_->savedAccounts().first());
        ModalRoute* route = nullptr;
        QTRY_VERIFY((route = ModalRoute::topmost(page_)) != nullptr);
        // pop(true) answers the confirmation. The checks below show it leads to the account being
        // forgotten.
        route->pop(true);
        QTRY_VERIFY(!page_->savedAccountsButton()->isVisible());
        // Forgetting the last account removes the storage key entirely, not just its contents.
        QVERIFY(!store_->entries.contains(SavedAccountsService::kKey));
    }

    // The background is rendered once per size. Repaints and page updates reuse the image, and a
    // resize causes exactly one new render.
    void backgroundIsDrawnOncePerSize()
    {
        open(ThemeMode::Light, QSize(800, 600));
        QTRY_VERIFY(page_->background()->renderCount() >= 1);
        const int once = page_->background()->renderCount();
        for (int i = 0; i < 3; ++i) {
            // repaint() paints synchronously and processEvents() flushes the queued update, so any
            // extra render would show in the count.
            page_->background()->repaint();
            page_->update();
            QCoreApplication::processEvents();
        }
        QCOMPARE(page_->background()->renderCount(), once);
        window_->resize(700, 600);
        QTRY_COMPARE(page_->background()->renderCount(), once + 1);
        // Renders a 400x300 image at scale 1 directly, with no widget involved.
        const QImage a = login::LoginBackground::render(QSize(400, 300), 1);
        // The fixed dark green, under at most faint decorations.
        const QColor c = a.pixelColor(1, a.height() / 2);
        const QColor base = QColor::fromRgba(0xFF14331F);
        // Each channel must be within 16 of the base colour. On failure the message prints the
        // sampled colour.
        QVERIFY2(
            qAbs(c.red() - base.red()) < 16 && qAbs(c.green() - base.green()) < 16 && qAbs(c.blue() - base.blue()) < 16,
            qPrintable(c.name()));
    }

    // Both themes at a wide 1280x820 and a narrow 400x780. name is the PNG file's base name.
    void screenshots_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("light wide") << int(ThemeMode::Light) << QSize(1280, 820) << "login_light_wide";
        QTest::newRow("dark wide") << int(ThemeMode::Dark) << QSize(1280, 820) << "login_dark_wide";
        QTest::newRow("light narrow") << int(ThemeMode::Light) << QSize(400, 780) << "login_light_narrow";
        QTest::newRow("dark narrow") << int(ThemeMode::Dark) << QSize(400, 780) << "login_dark_narrow";
    }
    // Fills the form, submits to get the connection error, checks two sample pixels, and saves the
    // shot. Wide rows also save a copy with the accounts menu painted in.
    void screenshots()
    {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QFETCH(QString, name);
        remember({account("u1", "nv.an", "pw", "Nguyễn Văn An", 3),
            account("u2", "tranthibinh", std::nullopt, "Trần Thị Bình", 1)});
        open(ThemeMode(mode), size);
        QTest::keyClicks(page_->identifierEdit(), QStringLiteral("nv.an"));
        page_->passwordEdit()->setFocus();
        QTest::keyClicks(page_->passwordEdit(), QStringLiteral("sai"));
        QTest::keyClick(page_->passwordEdit(), Qt::Key_Return);
        QTRY_COMPARE(page_->error(), std::optional<QString>(auth_text::kNoConnection));
        QTest::qWait(650); // fade-in and error box settle
        const QImage shot = window_->grab().toImage();
        // The background is the same dark green in both themes; the card follows the theme.
        const QColor corner = shot.pixelColor(2, shot.height() - 3);
        // The bottom-left corner must be dark (HSV value under 110) and greener than red, in
        // either theme.
        QVERIFY2(corner.green() > corner.red() && corner.value() < 110, qPrintable(corner.name()));
        // Samples 30 px below the card's top at its centre, in window coordinates. The point is
        // scaled by devicePixelRatio because the grabbed image is in device pixels: at ratio 2,
        // (640, 200) reads (1280, 400).
        const QPoint cardPoint = page_->card()->mapTo(window_.get(), QPoint(page_->card()->width() / 2, 30));
        const QColor card = shot.pixelColor(cardPoint * shot.devicePixelRatio());
        QVERIFY2(mode == int(ThemeMode::Dark) ? card.value() < 60 : card.value() > 240, qPrintable(card.name()));
        // Uses the build-directory variable if set, otherwise the system temp directory. Shots go
        // in a screenshots subfolder, created when missing.
        const QString dir = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath()))
                                .filePath(QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        QVERIFY(shot.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
        // Only the 1280-wide rows take the menu shot.
        if (size.width() > 1000) {
            QTest::mouseClick(page_->savedAccountsButton(), Qt::LeftButton);
            auto* menu = page_->accountsMenu();
            QVERIFY(menu);
            QTest::qWait(50);
            QImage composite = shot;
            QPainter p(&composite);
            // The menu is grabbed separately and drawn at its screen position minus the window's
            // screen origin. Its geometry is in screen coordinates, as the placement check in
            // accountMenuListsNewestFirstAndPicks also assumes.
            p.drawImage(menu->geometry().topLeft() - window_->mapToGlobal(QPoint(0, 0)), menu->grab().toImage());
            p.end();
            QVERIFY(composite.save(QDir(dir).filePath(name + QStringLiteral("_menu.png"))));
            // Closes the menu before the row ends.
            menu->close();
        }
    }
};

QTEST_MAIN(TestLoginPage)
#include "test_login_page.moc"
