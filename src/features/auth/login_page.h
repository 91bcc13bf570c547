#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include <QCoro/QCoroTask>

#include "src/core/services/saved_accounts_service.h"

class QCheckBox;
class QGraphicsOpacityEffect;
class QLineEdit;
class QScrollArea;
class QVariantAnimation;

namespace tl {

namespace state {
class ProviderContainer;
class WatchHandle;
} // namespace state

class IconButton;
class StyledField;
class ThemedLabel;
class ModalRoute;

namespace login {
class GradientButton;
class LoginBackground;
class SavedAccountsMenu;
} // namespace login

// The screen of a user without a session: user name or e-mail and password, "remember on this
// machine", and the accounts remembered earlier, which fill the form or can be forgotten.
// The sign-in itself is AuthController::signIn.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(state::ProviderContainer& container, QWidget* parent = nullptr);
    ~LoginPage() override;

    // What a user sees and touches (for tests and the root component).
    QLineEdit* identifierEdit() const;
    QLineEdit* passwordEdit() const;
    StyledField* identifierField() const { return identifierField_; }
    StyledField* passwordField() const { return passwordField_; }
    login::GradientButton* submitButton() const { return submit_; }
    IconButton* savedAccountsButton() const { return accountsButton_; }
    IconButton* eyeButton() const { return eyeButton_; }
    QCheckBox* rememberBox() const { return rememberBox_; }
    QWidget* rememberRow() const { return rememberRow_; }
    QWidget* errorBox() const { return errorBox_; }
    login::LoginBackground* background() const { return background_; }
    QWidget* card() const { return card_; }
    std::optional<QString> error() const { return error_; }
    bool isBusy() const { return busy_; }
    std::optional<QString> pickedUserId() const { return pickedUserId_; }
    QList<SavedAccount> savedAccounts() const { return accounts_; }
    // The account menu on screen, if any.
    login::SavedAccountsMenu* accountsMenu() const;

    // The submission, as the button and Enter in the password field start it.
    QCoro::Task<> login();
    void pickAccount(const SavedAccount& account);
    login::SavedAccountsMenu* showSavedAccountsMenu();
    QCoro::Task<> forgetAccount(SavedAccount account);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setError(const std::optional<QString>& error);
    void setBusy(bool busy);
    void setShowPassword(bool show);
    void clearPicked();
    void setAccounts(const QList<SavedAccount>& accounts);

    state::ProviderContainer& container_;
    login::LoginBackground* background_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* card_ = nullptr;
    StyledField* identifierField_ = nullptr;
    StyledField* passwordField_ = nullptr;
    IconButton* accountsButton_ = nullptr;
    IconButton* eyeButton_ = nullptr;
    QWidget* rememberRow_ = nullptr;
    QCheckBox* rememberBox_ = nullptr;
    QWidget* errorBox_ = nullptr;
    ThemedLabel* errorLabel_ = nullptr;
    QVariantAnimation* errorAnim_ = nullptr;
    login::GradientButton* submit_ = nullptr;
    QGraphicsOpacityEffect* fadeEffect_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    QPointer<login::SavedAccountsMenu> menu_;

    bool showPassword_ = false;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> pickedUserId_;
    QList<SavedAccount> accounts_;
    bool focusedOnce_ = false;
};

} // namespace tl
