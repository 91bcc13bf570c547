/*
 * Keeps the signed-in state of the app: the backend session, the user's profile and a loading
 * flag. build subscribes to the client's auth events. It then either restores the current session
 * and queues a profile load, or, when restoring failed, queues an automatic sign-in with a saved
 * password. Sign-in, sign-out and profile edits are coroutines that copy the client and services
 * they need before their first await and check the lifetime token before touching state
 * afterwards. A sign-in sets aside credentials to remember, and the profile load triggered by the
 * resulting auth event saves them.
 */
#include "src/core/providers/auth_controller.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QTimer>

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/saved_accounts_provider.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/api_service.h"
#include "src/core/services/saved_accounts_service.h"

namespace tl {
namespace {

// The client a method started with: a sign-in that outlives its notifier still ends on it.
supabase::SupabaseClient& use(supabase::SupabaseClient* client)
{
    // A missing client throws here, inside each caller's try, so it ends as a connection or update
    // failure rather than escaping.
    if (!client)
        throw std::logic_error("the backend client is not set up");
    return *client;
}

QCoro::Task<> deleteThroughWebApi(std::shared_ptr<ApiService> api)
{
    // The shared pointer is held by value, keeping the service alive across the await.
    co_await api->deleteAccount();
}

SignInFailure failure(SignInFailure::Reason reason, const QString& message)
{
    return SignInFailure {.reason = reason, .message = message};
}

} // namespace

// Services too old to send a code are known by their fixed English messages.
SignInFailure signInFailureOf(const supabase::AuthError& error)
{
    using Reason = SignInFailure::Reason;
    const QString code = error.code();
    const QString message = error.message();
    // The error code decides first; messages are compared only when there is no code. Example: no
    // code and "Invalid login credentials" gives WrongCredentials, while a message containing
    // "banned" in any letter case gives Locked.
    if (code == QLatin1String("user_banned") || (code.isEmpty() && message.toLower().contains(QLatin1String("banned"))))
        return failure(Reason::Locked, auth_text::kLocked);
    if (code == QLatin1String("invalid_credentials")
        || (code.isEmpty() && message == QLatin1String("Invalid login credentials")))
        return failure(Reason::WrongCredentials, auth_text::kWrongCredentials);
    if (code == QLatin1String("email_not_confirmed")
        || (code.isEmpty() && message == QLatin1String("Email not confirmed")))
        return failure(Reason::EmailNotConfirmed, auth_text::kEmailNotConfirmed);
    // Anything else surfaces the service's own message.
    return failure(Reason::Other, message);
}

const QRegularExpression& usernamePattern()
{
    // Accepts 3 to 30 characters over the whole string, each a letter of any script, a digit, a
    // dot, an underscore or a hyphen.
    static const QRegularExpression re(
        QString::fromUtf8("^[\\p{L}0-9._-]{3,30}$"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

AuthState AuthController::build()
{
    client_ = ref().watch(backendClientProvider);
    accounts_ = ref().watch(savedAccountsServiceProvider);
    supabase::SupabaseClient* client = client_;
    if (!client)
        return AuthState::signedOut();
    // The callback checks the lifetime token, so events arriving after this build's lifetime ends
    // are dropped.
    subscription_ = client->auth().onAuthStateChange(
        [this, life = lifetime()](supabase::AuthChangeEvent event, const std::optional<supabase::Session>& session) {
            if (life)
                handleAuthEvent(event, session);
        });
    const auto session = client->auth().currentSession();
    if (session) {
        const QString userId = session->userId();
        // Deferred by one event-loop turn so that fetchProfile runs after build has returned and
        // the state holding this session is set, since fetchProfile compares against that state's
        // user id.
        QTimer::singleShot(0, this, [this, userId] { fetchProfile(userId); });
        return AuthState {.session = session, .profile = std::nullopt, .isLoading = true};
    }
    // Loading is shown only while a relogin is queued; a clean start without a stored session is
    // plainly signed out.
    const bool failed = sessionRestoreFailed(client);
    if (failed)
        QTimer::singleShot(0, this, [this] { tryAutoRelogin(); });
    return AuthState {.session = std::nullopt, .profile = std::nullopt, .isLoading = failed};
}

void AuthController::handleAuthEvent(supabase::AuthChangeEvent event, const std::optional<supabase::Session>& session)
{
    using Event = supabase::AuthChangeEvent;
    if (session) {
        // A refreshed token for an already known session only swaps the session, without reloading
        // the profile.
        if (event == Event::TokenRefreshed && state().session) {
            setState(state().copyWith({.session = session}));
            return;
        }
        setState(state().copyWith({.session = session, .isLoading = true}));
        fetchProfile(session->userId());
        return;
    }
    // Events without a session, other than SignedOut, leave the state as it is.
    if (event == Event::SignedOut)
        setSignedOut();
}

QCoro::Task<std::optional<SignInFailure>> AuthController::signIn(QString identifier, QString password, bool remember)
{
    using Reason = SignInFailure::Reason;
    auto life = lifetime();
    supabase::SupabaseClient* const client = client_;
    const QString trimmed = identifier.trimmed();
    QString email;
    try {
        // No '@' means a username, which the email_for_username call resolves to an email. A
        // non-string, non-null result counts as a lost connection, and a null or blank one as an
        // unknown username.
        if (!trimmed.contains(QLatin1Char('@'))) {
            QJsonObject params;
            params.insert(QString::fromUtf8("p_username"), trimmed);
            const QJsonValue result = co_await use(client).rpc(QString::fromUtf8("email_for_username"), params);
            if (!result.isString() && !result.isNull())
                co_return failure(Reason::NoConnection, auth_text::kNoConnection);
            email = result.toString().trimmed();
            if (email.isEmpty())
                co_return failure(Reason::UnknownUsername, auth_text::kWrongUsername);
        } else {
            email = trimmed;
        }
    } catch (...) {
        co_return failure(Reason::NoConnection, auth_text::kNoConnection);
    }
    // Credentials are set aside before signing in because the profile load triggered by the
    // sign-in event is what saves them.
    if (life) {
        if (remember)
            pendingRemember_ = std::make_pair(trimmed, password);
        else
            pendingRemember_.reset();
    }
    try {
        co_await use(client).auth().signInWithPassword(email, password);
        // Success returns no failure; the new session reaches the state through the auth event,
        // not here.
        co_return std::nullopt;
    } catch (const supabase::AuthError& error) {
        // Clearing on failure keeps a later unrelated sign-in from saving these credentials.
        if (life)
            pendingRemember_.reset();
        co_return signInFailureOf(error);
    } catch (...) {
        if (life)
            pendingRemember_.reset();
        co_return failure(Reason::NoConnection, auth_text::kNoConnection);
    }
}

QCoro::Task<> AuthController::tryAutoRelogin()
{
    auto life = lifetime();
    const std::shared_ptr<SavedAccountsService> saved = accounts_;
    try {
        QList<SavedAccount> accounts = co_await saved->list();
        if (!life)
            co_return;
        // Only the first saved account that has a password is tried, and with none the user is
        // signed out.
        const auto withPassword
            = std::find_if(accounts.cbegin(), accounts.cend(), [](const SavedAccount& a) { return a.hasPassword(); });
        if (withPassword == accounts.cend()) {
            setSignedOut();
            co_return;
        }
        const SavedAccount account = *withPassword;
        // remember is false, so the saved entry is not rewritten with these credentials, and a
        // failure signs the user out.
        const auto error = co_await signIn(account.identifier, *account.password, false);
        if (life && error)
            setSignedOut();
    } catch (const std::exception& e) {
        qDebug().noquote() << QString::fromUtf8("[auth] tự đăng nhập lại thất bại: ") + QString::fromUtf8(e.what());
        if (life)
            setSignedOut();
    }
}

QCoro::Task<> AuthController::fetchProfile(QString userId)
{
    auto life = lifetime();
    supabase::SupabaseClient* const client = client_;
    std::optional<Profile> profile;
    try {
        const QJsonValue row = co_await use(client)
                                   .from(QString::fromUtf8("profiles"))
                                   .select(QString::fromUtf8("*"))
                                   .eq(QString::fromUtf8("id"), userId)
                                   .single();
        profile = Profile::fromJson(row.toObject());
    } catch (...) {
    }
    // A load that ends after its user signed out (or another signed in) changes nothing.
    if (!life || state().userId() != userId)
        co_return;
    // A failed load ends loading but keeps the session, with no profile.
    if (!profile) {
        setState(state().copyWith({.isLoading = false}));
        co_return;
    }
    setState(state().copyWith({.profile = profile, .isLoading = false}));
    co_await rememberIfPending(*profile);
}

QCoro::Task<> AuthController::rememberIfPending(Profile profile)
{
    auto life = lifetime();
    const std::shared_ptr<SavedAccountsService> saved = accounts_;
    // Taking and clearing the request in one step saves the credentials at most once.
    auto request = std::exchange(pendingRemember_, std::nullopt);
    if (request) {
        SavedAccount account {.userId = profile.id,
            .identifier = request->first,
            .password = request->second,
            .displayName = profile.displayName,
            .avatarUrl = profile.avatarUrl,
            .savedAt = QDateTime::currentDateTime()};
        co_await saved->save(std::move(account));
    } else {
        // Without a request, an already saved account only gets its name and avatar refreshed; the
        // flag is true exactly when the profile has no avatar.
        co_await saved->updateIfSaved(
            profile.id, std::nullopt, profile.displayName, profile.avatarUrl, !profile.avatarUrl.has_value());
    }
    // Invalidating makes the saved-accounts list reload with the change.
    if (life)
        ref().container().invalidate(savedAccountsProvider);
}

QCoro::Task<> AuthController::signOut()
{
    auto life = lifetime();
    supabase::SupabaseClient* const client = client_;
    const Services services = ref().read(authServicesProvider);
    // The push token is dropped first, while the session still exists, and its failures are
    // ignored.
    if (const auto userId = state().userId(); userId && services.unregisterPushToken) {
        try {
            co_await services.unregisterPushToken(*userId);
        } catch (...) {
        }
    }
    // Without a backend client there is no session to end.
    if (client)
        co_await client->auth().signOut();
    if (life)
        setSignedOut();
}

QCoro::Task<std::optional<QString>> AuthController::setUsername(QString name)
{
    auto life = lifetime();
    const std::shared_ptr<SavedAccountsService> saved = accounts_;
    supabase::SupabaseClient* const client = client_;
    const auto userId = state().userId();
    if (!userId)
        co_return auth_text::kSessionExpired;
    const QString trimmed = name.trimmed();
    // The format is checked locally, before any request.
    if (!usernamePattern().match(trimmed).hasMatch())
        co_return auth_text::kUsernameFormat;
    try {
        QJsonObject values;
        values.insert(QString::fromUtf8("username"), trimmed);
        co_await use(client).from(QString::fromUtf8("profiles")).update(values).eq(QString::fromUtf8("id"), *userId);
    } catch (const supabase::PostgrestError& error) {
        // These are Postgres codes: 23505 is a unique violation, meaning the name is taken, and
        // 23514 is a check violation, meaning the database refused the format.
        if (error.code() == QLatin1String("23505"))
            co_return auth_text::kUsernameTaken;
        if (error.code() == QLatin1String("23514"))
            co_return auth_text::kUsernameFormat;
        co_return error.message();
    } catch (...) {
        co_return auth_text::kUsernameFailed;
    }
    // The update succeeded, so a controller that has gone meanwhile still reports success.
    if (!life)
        co_return std::nullopt;
    if (state().profile)
        setState(state().copyWith({.profile = state().profile->copyWith({.username = trimmed})}));
    const QList<SavedAccount> accounts = co_await saved->list();
    const auto mine
        = std::find_if(accounts.cbegin(), accounts.cend(), [&](const SavedAccount& a) { return a.userId == *userId; });
    // The saved identifier follows the new name only when the account was saved by username; one
    // saved by email keeps its email.
    if (mine != accounts.cend() && !mine->identifier.contains(QLatin1Char('@'))) {
        co_await saved->updateIfSaved(*userId, trimmed);
        if (life)
            ref().container().invalidate(savedAccountsProvider);
    }
    if (life)
        ref().container().invalidate(allProfilesProvider);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthController::setAvatarUrl(std::optional<QString> url)
{
    auto life = lifetime();
    const std::shared_ptr<SavedAccountsService> saved = accounts_;
    supabase::SupabaseClient* const client = client_;
    const auto userId = state().userId();
    if (!userId)
        co_return auth_text::kSessionExpired;
    try {
        QJsonObject values;
        // No url writes JSON null, which clears the stored avatar.
        values.insert(QString::fromUtf8("avatar_url"), url ? QJsonValue(*url) : QJsonValue(QJsonValue::Null));
        co_await use(client).from(QString::fromUtf8("profiles")).update(values).eq(QString::fromUtf8("id"), *userId);
        // The local profile changes only after the backend update has returned.
        if (life && state().profile) {
            setState(state().copyWith(
                {.profile = state().profile->copyWith({.avatarUrl = url, .clearAvatarUrl = !url.has_value()})}));
        }
        co_await saved->updateIfSaved(*userId, std::nullopt, std::nullopt, url, !url.has_value());
        if (life) {
            auto& container = ref().container();
            container.invalidate(savedAccountsProvider);
            container.invalidate(allProfilesProvider);
            container.invalidate(groupMembersProvider);
        }
    } catch (...) {
        co_return auth_text::kAvatarFailed;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthController::deleteAccount()
{
    auto life = lifetime();
    const std::shared_ptr<SavedAccountsService> saved = accounts_;
    supabase::SupabaseClient* const client = client_;
    const auto userId = state().userId();
    if (!userId)
        co_return auth_text::kSessionExpired;
    const Services services = ref().read(authServicesProvider);
    if (services.unregisterPushToken) {
        try {
            co_await services.unregisterPushToken(*userId);
        } catch (...) {
        }
    }
    try {
        // An injected remote delete wins; otherwise the web API deletes the account.
        if (services.deleteAccountRemote)
            co_await services.deleteAccountRemote();
        else
            co_await deleteThroughWebApi(readApiService(ref()));
    } catch (...) {
        // A failed delete returns before the local cleanup, leaving the user signed in.
        co_return auth_text::kDeleteFailed;
    }
    co_await saved->remove(*userId);
    if (life)
        ref().container().invalidate(savedAccountsProvider);
    try {
        // The account is already gone, so a failing sign-out is ignored and the state is still
        // cleared.
        co_await use(client).auth().signOut();
    } catch (...) {
    }
    if (life)
        setSignedOut();
    co_return std::nullopt;
}

} // namespace tl
