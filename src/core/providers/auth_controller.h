#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/state/providers.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/errors.h"
#include "src/core/providers/auth_state.h"

namespace tl {

namespace supabase {
class SupabaseClient;
}
class SavedAccountsService;

// Why a sign-in failed: callers decide by the reason, and show the message.
struct SignInFailure {
    enum class Reason {
        UnknownUsername, // no account has that user name
        WrongCredentials, // the backend refused the e-mail and password
        EmailNotConfirmed,
        Locked,
        NoConnection,
        Other,
    };
    Reason reason;
    QString message;

    // The backend refused the name or password: a remembered password is stale.
    bool isRefusal() const { return reason == Reason::UnknownUsername || reason == Reason::WrongCredentials; }
};

// The failure of an answer of the auth service, by its error code.
SignInFailure signInFailureOf(const supabase::AuthError& error);

// The signed-in state of the main window and the only place that signs users in and out. It
// follows the backend client's authentication events, signs in by user name or e-mail with a
// Vietnamese message for every outcome, remembers an account on request, signs in again with a
// remembered account when the stored session could not be read, and loads the user's profile.
class AuthController : public state::Notifier<AuthState> {
public:
    // Nothing on success, else why and the message to show; never throws.
    QCoro::Task<std::optional<SignInFailure>> signIn(QString identifier, QString password, bool remember = false);
    // The local session goes first, so this works offline; a failure of the backend's own
    // sign-out reaches the caller.
    QCoro::Task<> signOut();
    // Each returns nothing on success and the message to show on failure; none throws.
    QCoro::Task<std::optional<QString>> setUsername(QString name);
    QCoro::Task<std::optional<QString>> setAvatarUrl(std::optional<QString> url);
    QCoro::Task<std::optional<QString>> deleteAccount();

    // Hooks of services that other areas own (push messaging drops this device's token for
    // the user; the web API deletes the account). Defaults: nothing, and ApiService::deleteAccount.
    // They come from authServicesProvider.
    struct Services {
        std::function<QCoro::Task<>(QString userId)> unregisterPushToken;
        std::function<QCoro::Task<>()> deleteAccountRemote;
    };

protected:
    AuthState build() override;

private:
    void handleAuthEvent(supabase::AuthChangeEvent event, const std::optional<supabase::Session>& session);
    QCoro::Task<> tryAutoRelogin();
    QCoro::Task<> fetchProfile(QString userId);
    QCoro::Task<> rememberIfPending(Profile profile);
    void setSignedOut() { setState(AuthState::signedOut()); }

    supabase::SupabaseClient* client_ = nullptr; // of this build; the process's client outlives it
    std::shared_ptr<SavedAccountsService> accounts_;
    supabase::AuthSubscription subscription_;
    std::optional<std::pair<QString, QString>> pendingRemember_;
};

// The services the controller calls out to; the app (and tests) override this in the window's
// container.
inline const state::Provider<AuthController::Services> authServicesProvider {
    [](state::Ref&) { return AuthController::Services {}; }, state::ProviderOptions {.name = "authServicesProvider"}};

inline const state::NotifierProvider<AuthController> authControllerProvider {
    state::ProviderOptions {.name = "authControllerProvider"}};

// The signed-in user's id, or nothing without a session.
inline const state::Provider<std::optional<QString>> currentUserIdProvider {
    [](state::Ref& ref) { return ref.watch(authControllerProvider).userId(); },
    state::ProviderOptions {.name = "currentUserIdProvider"}};

// The signed-in user's profile once loaded.
inline const state::Provider<std::optional<Profile>> currentProfileProvider {
    [](state::Ref& ref) { return ref.watch(authControllerProvider).profile; },
    state::ProviderOptions {.name = "currentProfileProvider"}};

// User names: 3 to 30 letters of any script, ASCII digits, ".", "_" or "-".
const QRegularExpression& usernamePattern();

namespace auth_text {
inline const QString kWrongUsername = QStringLiteral("Tên đăng nhập hoặc mật khẩu không đúng");
inline const QString kWrongCredentials = QStringLiteral("Tên đăng nhập/email hoặc mật khẩu không đúng");
inline const QString kEmailNotConfirmed = QStringLiteral("Email chưa được xác nhận");
inline const QString kLocked = QStringLiteral("Tài khoản đã bị khoá. Liên hệ quản trị viên để được mở lại.");
inline const QString kNoConnection = QStringLiteral("Không thể kết nối máy chủ. Thử lại.");
inline const QString kSessionExpired = QStringLiteral("Phiên đăng nhập đã hết hạn");
inline const QString kUsernameFormat
    = QStringLiteral("Tên đăng nhập 3–30 ký tự, chỉ gồm chữ, số và dấu . _ - (không dấu cách, không ký tự đặc biệt)");
inline const QString kUsernameTaken = QStringLiteral("Tên đăng nhập này đã có người dùng");
inline const QString kUsernameFailed = QStringLiteral("Không thể lưu tên đăng nhập. Thử lại.");
inline const QString kAvatarFailed = QStringLiteral("Không thể cập nhật ảnh đại diện. Thử lại.");
inline const QString kDeleteFailed = QStringLiteral("Không thể xoá tài khoản. Vui lòng thử lại.");
} // namespace auth_text

} // namespace tl
