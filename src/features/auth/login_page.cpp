/*
 * Builds the sign-in page: a background, and a scroll area holding a centred card with the product
 * mark, the identifier and password fields, a remember checkbox, an animated error box, a submit
 * button and a footer. Saved accounts come from a watched provider and feed a menu under the
 * identifier field. Picking an account fills both fields and records its user id until the user
 * edits either field. login checks the fields and calls the auth controller's signIn. When the
 * stored password of a picked account is refused, it clears that password and refreshes the saved
 * list. The card fades in on opening, and the error box animates its height whenever an error
 * appears or clears.
 */
#include "src/features/auth/login_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/saved_accounts_provider.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/theme/soft_shadow.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/small_inputs.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/auth/login_parts.h"

namespace tl {
namespace {

// Error-box messages: for empty fields, for a picked account whose saved password the backend
// refused, and for a picked account saved without a password.
const QString kEmptyFields = QStringLiteral("Vui lòng nhập tên đăng nhập và mật khẩu");
const QString kStalePassword = QStringLiteral("Mật khẩu đã lưu không còn đúng — vui lòng nhập lại");
const QString kNoStoredPassword = QStringLiteral("Chưa lưu mật khẩu cho tài khoản này — nhập lại giúp mình nhé");

// Login colours for the theme's brightness. strong and muted below pick the two text colours that
// labels take as colour functions.
const AppTokens::LoginColors& colors(const AppTheme& t)
{
    return AppTokens::login(t.isDark());
}
QColor strong(const AppTheme& t)
{
    return colors(t).strongText;
}
QColor muted(const AppTheme& t)
{
    return colors(t).mutedText;
}

// The surface under the form: white in the light theme, a deep green-grey in the dark one.
class FormCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens::LoginColors& c = colors(AppTheme::of(this));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card's box leaves 16 pixels at the sides, 10 above and 22 below for the shadow. The
        // card layout's margins start from these same amounts.
        const QRectF box = QRectF(rect()).adjusted(16, 10, -16, -22);
        // Inset, so that the blur ends inside the widget's margins.
        paintSoftShadow(&p, box.adjusted(10, 12, -10, -2), 24, 11, c.cardShadow);
        p.setPen(c.cardBorder.alpha() > 0 ? QPen(c.cardBorder, 1) : QPen(Qt::NoPen));
        p.setBrush(c.cardFill);
        // Inset by half a pixel so the 1-pixel border falls on whole pixels. With a fully
        // transparent border colour no outline is drawn.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }
};

// The product mark: a rounded green tile with white chat bubbles.
class BrandTile : public QWidget {
public:
    explicit BrandTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens::LoginColors& c = colors(AppTheme::of(this));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 48x48 tile inside the 56-pixel widget, inset more at the bottom to leave room for the
        // brand-coloured glow beneath it.
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
        paintSoftShadow(&p, box.adjusted(6, 6, -6, -2), 14, 3, AppColors::withOpacity(AppColors::brand, 0.5));
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, c.brandLight);
        g.setColorAt(1, QColor::fromRgba(AppColors::brand));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(box, 14, 14);
        // The icon is inset 11 pixels on each side, so it is 26 pixels wide inside the 48-pixel
        // tile.
        AppIcons::paint(&p, box.adjusted(11, 11, -11, -11), QStringLiteral("chats"), c.onBrand, AppIcons::Style::Solid);
    }
};

// The red-tinted box with the current message.
class ErrorBox : public QWidget {
public:
    explicit ErrorBox(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5);
        // While the height animates up from 0, a box under 4 pixels after the inset (a widget
        // under 13 pixels high) draws nothing.
        if (box.height() < 4)
            return;
        p.setPen(QPen(AppColors::withOpacity(AppColors::danger, t.isDark() ? 0.45 : 0.28), 1));
        p.setBrush(AppColors::withOpacity(AppColors::danger, t.isDark() ? 0.14 : 0.07));
        p.drawRoundedRect(box, 12, 12);
        // The icon sits inside the 44-pixel left margin the error layout reserves before the
        // label.
        AppIcons::paint(&p, QRectF(box.left() + 12, box.top() + 11, 18, 18), QStringLiteral("warning-circle"),
            colors(t).errorIcon, AppIcons::Style::Solid);
    }
};

// The "remember" line: a tap anywhere on it toggles the box.
class RememberRow : public QWidget {
public:
    RememberRow(QCheckBox* box, QWidget* parent)
        : QWidget(parent)
        , box_(box)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A left release anywhere on the row toggles the box; the row's label ignores mouse
        // events, so they reach the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            box_->toggle();
    }

private:
    QCheckBox* box_;
};

} // namespace

LoginPage::LoginPage(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("LoginPage"));
    setWindowTitle(QStringLiteral("TeamLume"));
    // Created first; showEvent lowers it under the scroll area each time the page shows.
    background_ = new login::LoginBackground(this);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the content are all transparent so the background shows
    // through.
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(12, 24, 12, 24);
    outer->addStretch(1);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);

    card_ = new FormCard(content);
    // The card's box is at most 400 wide; the widget adds the room of its shadow.
    card_->setMaximumWidth(400 + 32);
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A stretch of 100 for the card against 1 on each side gives the card nearly all spare width,
    // up to its maximum, and keeps it centred.
    centre->addWidget(card_, 100);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);
    scroll_->setWidget(content);

    auto* column = new QVBoxLayout(card_);
    // The margins are the card's painted inset plus 32 pixels of padding, 28 at the bottom.
    // resizeEvent recomputes them from the window width.
    column->setContentsMargins(16 + 32, 10 + 32, 16 + 32, 22 + 28);
    column->setSpacing(0);

    // 1. The product mark.
    auto* brand = new QHBoxLayout;
    brand->setSpacing(14);
    brand->addWidget(new BrandTile(card_));
    auto* brandTexts = new QVBoxLayout;
    brandTexts->setSpacing(2);
    auto* product = new ThemedLabel(QStringLiteral("TeamLume"), TextSlot::TitleLarge, card_);
    product->setSizeOverride(21);
    product->setWeightOverride(800);
    product->setColorFn(strong);
    auto* tagline
        = new ThemedLabel(QStringLiteral("Nền tảng giao tiếp nội bộ cho đội nhóm"), TextSlot::BodySmall, card_);
    tagline->setSizeOverride(12.5);
    tagline->setColorFn(muted);
    tagline->setWordWrap(true);
    brandTexts->addStretch(1);
    brandTexts->addWidget(product);
    brandTexts->addWidget(tagline);
    brandTexts->addStretch(1);
    brand->addLayout(brandTexts, 1);
    column->addLayout(brand);
    column->addSpacing(22);
    column->addWidget(new Divider(card_, 4));
    column->addSpacing(22);

    // 2. Heading.
    auto* heading = new ThemedLabel(QStringLiteral("Đăng nhập"), TextSlot::HeadlineSmall, card_);
    heading->setSizeOverride(24);
    heading->setWeightOverride(800);
    heading->setColorFn(strong);
    heading->setContentsMargins(4, 0, 4, 0);
    column->addWidget(heading);
    column->addSpacing(4);
    auto* lead = new ThemedLabel(QStringLiteral("Nhập thông tin để tiếp tục"), TextSlot::BodyMedium, card_);
    lead->setSizeOverride(13.5);
    lead->setColorFn(muted);
    lead->setContentsMargins(4, 0, 4, 0);
    column->addWidget(lead);
    column->addSpacing(18);

    // 3. Identifier.
    identifierField_
        = new StyledField({.icon = QStringLiteral("user"), .hint = QStringLiteral("Tên đăng nhập hoặc email")}, card_);
    accountsButton_ = new IconButton(QStringLiteral("caret-down"), QStringLiteral("Tài khoản đã lưu"));
    accountsButton_->setIconSize(18);
    accountsButton_->setFixedSize(34, 34);
    accountsButton_->hide();
    identifierField_->addTrailing(accountsButton_);
    // Hidden again once placed in the field; setAccounts shows it only when saved accounts exist.
    accountsButton_->hide();
    connect(accountsButton_, &QAbstractButton::clicked, this, [this] { showSavedAccountsMenu(); });
    column->addWidget(identifierField_);
    column->addSpacing(6);

    // 4. Password.
    passwordField_
        = new StyledField({.icon = QStringLiteral("lock"), .obscure = true, .hint = QStringLiteral("Mật khẩu")}, card_);
    eyeButton_ = new IconButton(QStringLiteral("eye"), QStringLiteral("Hiện mật khẩu"));
    eyeButton_->setIconSize(18);
    eyeButton_->setFixedSize(34, 34);
    passwordField_->addTrailing(eyeButton_);
    // Each click flips the password between hidden and shown.
    connect(eyeButton_, &QAbstractButton::clicked, this, [this] { setShowPassword(!showPassword_); });
    column->addWidget(passwordField_);
    column->addSpacing(8);

    // Down in the identifier field opens the remembered accounts, as the chevron does.
    identifierEdit()->installEventFilter(this);
    // Enter in the identifier moves on; Enter in the password submits.
    connect(
        identifierEdit(), &QLineEdit::returnPressed, this, [this] { passwordEdit()->setFocus(Qt::TabFocusReason); });
    connect(passwordEdit(), &QLineEdit::returnPressed, this, [this] { login(); });
    // Any edit, caret move or selection change in either field forgets the picked account, so a
    // later failure is not blamed on a stored password.
    for (QLineEdit* edit : {identifierEdit(), passwordEdit()}) {
        connect(edit, &QLineEdit::textChanged, this, &LoginPage::clearPicked);
        connect(edit, &QLineEdit::cursorPositionChanged, this, &LoginPage::clearPicked);
        connect(edit, &QLineEdit::selectionChanged, this, &LoginPage::clearPicked);
    }

    // 5. Remember.
    rememberBox_ = new QCheckBox;
    // Remembering is on by default.
    rememberBox_->setChecked(true);
    rememberBox_->setAccessibleName(QStringLiteral("Ghi nhớ đăng nhập trên máy này"));
    rememberRow_ = new RememberRow(rememberBox_, card_);
    auto* rememberLayout = new QHBoxLayout(rememberRow_);
    rememberLayout->setContentsMargins(5, 4, 4, 4);
    rememberLayout->setSpacing(10);
    // The box moves into the row's layout, so row clicks and box clicks toggle the same box.
    rememberBox_->setParent(rememberRow_);
    rememberLayout->addWidget(rememberBox_);
    auto* rememberText
        = new ThemedLabel(QStringLiteral("Ghi nhớ đăng nhập trên máy này"), TextSlot::BodyMedium, rememberRow_);
    rememberText->setSizeOverride(13.5);
    rememberText->setColorFn([](const AppTheme& t) { return colors(t).bodyText; });
    rememberText->setAttribute(Qt::WA_TransparentForMouseEvents);
    rememberLayout->addWidget(rememberText, 1);
    column->addWidget(rememberRow_);
    column->addSpacing(10);

    // 6. Error box: grows and shrinks over 200 ms.
    errorBox_ = new ErrorBox(card_);
    auto* errorLayout = new QHBoxLayout(errorBox_);
    errorLayout->setContentsMargins(44, 14, 18, 14);
    errorLabel_ = new ThemedLabel(QString(), TextSlot::BodyMedium, errorBox_);
    errorLabel_->setSizeOverride(13);
    errorLabel_->setWeightOverride(500);
    errorLabel_->setWordWrap(true);
    errorLabel_->setColorFn([](const AppTheme& t) { return colors(t).errorText; });
    errorLayout->addWidget(errorLabel_);
    // Starts collapsed and hidden; setError animates its maximum height.
    errorBox_->setMaximumHeight(0);
    errorBox_->hide();
    errorAnim_ = new QVariantAnimation(this);
    errorAnim_->setDuration(200);
    errorAnim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(errorAnim_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { errorBox_->setMaximumHeight(v.toInt()); });
    // At the end a shown box gets back an unlimited height so it can follow later text changes,
    // and a cleared box is hidden.
    connect(errorAnim_, &QVariantAnimation::finished, this, [this] {
        if (!error_)
            errorBox_->hide();
        else
            errorBox_->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    column->addWidget(errorBox_);
    column->addSpacing(10);

    // 7. Submit.
    submit_ = new login::GradientButton(QStringLiteral("Đăng nhập"), card_);
    connect(submit_, &QAbstractButton::clicked, this, [this] { login(); });
    column->addWidget(submit_);
    column->addSpacing(14);

    // 8. Footer.
    auto* footer = new ThemedLabel(QStringLiteral("Liên hệ admin để được cấp tài khoản"), TextSlot::BodySmall, card_);
    footer->setSizeOverride(12.5);
    footer->setColorFn(muted);
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);

    // The card fades in as the page opens.
    fadeEffect_ = new QGraphicsOpacityEffect(card_);
    fadeEffect_->setOpacity(0);
    card_->setGraphicsEffect(fadeEffect_);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(500);
    fade_->setEasingCurve(QEasingCurve::OutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    // Guarded because fadeEffect_ is cleared when the fade finishes.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (fadeEffect_)
            fadeEffect_->setOpacity(v.toReal());
    });
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        // Drawn without the effect from now on: cheaper, and crisp.
        card_->setGraphicsEffect(nullptr);
        fadeEffect_ = nullptr;
    });
    fade_->start();

    // Each new value of the saved accounts replaces the page's list and shows or hides the
    // chevron.
    state::watch(this, container_, savedAccountsProvider, [this](const state::AsyncValue<QList<SavedAccount>>& v) {
        // While loading or unreadable the page behaves as if nobody were remembered.
        setAccounts(v.hasError() ? QList<SavedAccount>() : v.valueOr({}));
    });
}

LoginPage::~LoginPage() = default;

login::SavedAccountsMenu* LoginPage::accountsMenu() const
{
    return menu_;
}

QLineEdit* LoginPage::identifierEdit() const
{
    return identifierField_->lineEdit();
}

QLineEdit* LoginPage::passwordEdit() const
{
    return passwordField_->lineEdit();
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event)
{
    // Down opens the menu only when saved accounts exist, and the key is consumed even if the menu
    // cannot open.
    if (watched == identifierEdit() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && !accounts_.isEmpty()) {
        // The menu takes focus so that arrow keys go on working inside it.
        if (auto* menu = showSavedAccountsMenu())
            menu->setFocus(Qt::PopupFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LoginPage::resizeEvent(QResizeEvent*)
{
    background_->setGeometry(rect());
    scroll_->setGeometry(rect());
    // Less padding on narrow windows, so the form keeps its width.
    const bool narrow = width() < 480;
    // Example: a 400-wide window counts as narrow, so pad 22 gives card margins of 38, 32, 38 and
    // 40, and the outer side margins drop to 0.
    const int pad = narrow ? 22 : 32;
    card_->layout()->setContentsMargins(16 + pad, 10 + pad, 16 + pad, 22 + pad - 4);
    scroll_->widget()->layout()->setContentsMargins(narrow ? 0 : 12, 24, narrow ? 0 : 12, 24);
}

void LoginPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Lowered on every show so it stays behind the scroll area.
    background_->lower();
    if (!focusedOnce_) {
        focusedOnce_ = true;
        // Ready to type as soon as the page opens, unless something else already has the keyboard.
        QTimer::singleShot(0, this, [this] {
            QWidget* focused = QApplication::focusWidget();
            // The identifier field takes focus only if no visible widget in this window already
            // holds it.
            if (!focused || !focused->isVisible() || focused->window() != window())
                identifierEdit()->setFocus(Qt::OtherFocusReason);
        });
    }
}

void LoginPage::setAccounts(const QList<SavedAccount>& accounts)
{
    accounts_ = accounts;
    accountsButton_->setVisible(!accounts_.isEmpty());
}

void LoginPage::setError(const std::optional<QString>& error)
{
    const bool wasShown = error_.has_value();
    error_ = error;
    if (error_)
        errorLabel_->setText(*error_);
    // The text changes with every error, but the height animates only when the box switches
    // between shown and cleared. Replacing one error with another does not animate.
    if (wasShown == error_.has_value())
        return;
    errorAnim_->stop();
    // Starts from the current height, so reversing halfway continues smoothly.
    const int from = errorBox_->isVisible() ? errorBox_->height() : 0;
    int to = 0;
    if (error_) {
        // Capped at the starting height before showing, so the box does not jump to full size
        // before the first step.
        errorBox_->setMaximumHeight(from);
        errorBox_->show();
        // The box may not be laid out yet, so the width used for the text height is at least the
        // card width minus the default column margins of 48 on each side.
        const int w = qMax(errorBox_->width(), card_->width() - 2 * (16 + 32));
        to = errorBox_->layout()->hasHeightForWidth() ? errorBox_->layout()->totalHeightForWidth(w)
                                                      : errorBox_->sizeHint().height();
        // Never less than 52 pixels, even for a one-line message.
        to = qMax(to, 52);
    }
    errorAnim_->setStartValue(from);
    errorAnim_->setEndValue(to);
    errorAnim_->start();
}

void LoginPage::setBusy(bool busy)
{
    busy_ = busy;
    // The submit button shows its loading state while signing in.
    submit_->setLoading(busy);
}

void LoginPage::setShowPassword(bool show)
{
    showPassword_ = show;
    // The field's obscuring is the inverse of show, and the eye icon and its texts follow it.
    passwordField_->setObscured(!show);
    // An open eye while hidden, a crossed-out eye while shown.
    eyeButton_->setIconName(show ? QStringLiteral("eye-slash") : QStringLiteral("eye"));
    eyeButton_->setAccessibleName(show ? QStringLiteral("Ẩn mật khẩu") : QStringLiteral("Hiện mật khẩu"));
    eyeButton_->setToolTip(eyeButton_->accessibleName());
}

void LoginPage::clearPicked()
{
    // Called on every edit, caret move or selection change in either field.
    pickedUserId_.reset();
}

QCoro::Task<> LoginPage::login()
{
    QPointer<LoginPage> self(this);
    // Taken before the first wait: the page (and with it this reference) may be gone after it.
    QPointer<state::ProviderContainer> container(&container_);
    const QString identifier = identifierEdit()->text().trimmed();
    const QString password = passwordEdit()->text();
    // Empty fields fail before anything else. The identifier is trimmed; the password is not.
    if (identifier.isEmpty() || password.isEmpty()) {
        setError(kEmptyFields);
        co_return;
    }
    // Copied before the await, because edits made while signing in clear pickedUserId_.
    const std::optional<QString> picked = pickedUserId_;
    setError(std::nullopt);
    setBusy(true);
    // Without an auth controller the attempt fails as a lost connection, with no network call.
    QPointer<AuthController> controller(container_.notifier(authControllerProvider));
    std::optional<SignInFailure> failure;
    if (controller)
        failure = co_await controller->signIn(identifier, password, rememberBox_->isChecked());
    else
        failure = SignInFailure {.reason = SignInFailure::Reason::NoConnection, .message = auth_text::kNoConnection};
    // A stored password the backend refused is forgotten, so the menu asks for it again. A
    // locked account or a lost connection says nothing about the password.
    if (failure && picked && failure->isRefusal()) {
        // The picked account's stored password is cleared through the service, then the saved list
        // is reloaded. Both use the guarded container, so they still happen if the page closes
        // meanwhile.
        if (const auto saved = container ? container->read(savedAccountsServiceProvider) : nullptr)
            co_await saved->clearPassword(*picked);
        if (container)
            container->invalidate(savedAccountsProvider);
        // The page's survival is checked only after those steps.
        if (!self)
            co_return;
        passwordEdit()->clear();
        setBusy(false);
        setError(kStalePassword);
        co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    // A success clears the error and nothing else happens here; a failure shows its message.
    setError(failure ? std::optional<QString>(failure->message) : std::nullopt);
}

void LoginPage::pickAccount(const SavedAccount& account)
{
    identifierEdit()->setText(account.identifier);
    passwordEdit()->setText(account.password.value_or(QString()));
    // After the filling, which itself clears the pick.
    pickedUserId_ = account.userId;
    rememberBox_->setChecked(true);
    // A saved account without a password gets a prompt to type it in.
    setError(account.hasPassword() ? std::nullopt : std::optional<QString>(kNoStoredPassword));
}

login::SavedAccountsMenu* LoginPage::showSavedAccountsMenu()
{
    // No menu opens without accounts, or while the field is hidden or has zero width.
    if (accounts_.isEmpty() || !identifierField_->isVisible() || identifierField_->width() <= 0)
        return nullptr;
    // Only one menu is open at a time.
    if (menu_)
        menu_->close();
    auto* menu = new login::SavedAccountsMenu(accounts_, identifierField_);
    menu_ = menu;
    connect(menu, &login::SavedAccountsMenu::accountPicked, this, &LoginPage::pickAccount);
    // A forget request starts a confirmation coroutine that is not awaited.
    connect(menu, &login::SavedAccountsMenu::forgetRequested, this,
        [this](const SavedAccount& account) { forgetAccount(account); });
    menu->show();
    return menu;
}

QCoro::Task<> LoginPage::forgetAccount(SavedAccount account)
{
    QPointer<LoginPage> self(this);
    const QString name = account.displayName.isEmpty() ? account.identifier : account.displayName;
    // The builder captures the account and name by value. It builds the avatar, the name, a
    // warning and two actions; Forget pops the route with true.
    ModalBuilder builder = [account, name](ModalRoute* route) -> QWidget* {
        auto* content = new QWidget;
        content->setMaximumWidth(300);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        auto* who = new QHBoxLayout;
        who->setSpacing(12);
        who->addWidget(new UserAvatar(
            {.avatarUrl = account.avatarUrl.value_or(QString()), .displayName = account.displayName, .radius = 16},
            content));
        auto* nameLabel = new ThemedLabel(name, TextSlot::TitleMedium, content);
        nameLabel->setWeightOverride(700);
        who->addWidget(nameLabel, 1);
        column->addLayout(who);
        auto* text = new ThemedLabel(QStringLiteral("Quên tài khoản này? Mật khẩu đã lưu sẽ bị xoá khỏi máy này."),
            TextSlot::BodyMedium, content);
        text->setWordWrap(true);
        column->addWidget(text);
        return new AppDialog({.content = content,
            .actions = {AppDialogAction::cancel(content, QStringLiteral("Huỷ")),
                AppDialogAction::primary(
                    QStringLiteral("Quên"), [route] { route->pop(true); }, nullptr, true)}});
    };
    const QVariant result = co_await showAppDialog(this, std::move(builder));
    // Only an explicit true result removes the account; cancelling or dismissing leaves it saved.
    if (!self || !(result.isValid() && result.toBool()))
        co_return;
    // Removal goes through the saved accounts notifier, keyed by user id.
    auto* notifier = container_.notifier(savedAccountsProvider);
    co_await notifier->remove(account.userId);
}

} // namespace tl
