#pragma once

#include "platform/supabase/client_core.h"
#include "platform/supabase/session.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tl::supabase {

enum class AuthChangeEvent { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated };

QString authChangeEventName(AuthChangeEvent event); // "INITIAL_SESSION", "SIGNED_IN", …

using AuthListener = std::function<void(AuthChangeEvent, const std::optional<Session>&)>;

// Ends its listener's subscription when destroyed (or on unsubscribe()).
class AuthSubscription {
public:
    AuthSubscription() = default;
    AuthSubscription(AuthSubscription&&) noexcept;
    AuthSubscription& operator=(AuthSubscription&&) noexcept;
    AuthSubscription(const AuthSubscription&) = delete;
    AuthSubscription& operator=(const AuthSubscription&) = delete;
    ~AuthSubscription();

    void unsubscribe();

private:
    friend class AuthClient;
    struct Registry;
    AuthSubscription(std::weak_ptr<Registry> registry, quint64 id)
        : registry_(std::move(registry))
        , id_(id)
    {
    }
    std::weak_ptr<Registry> registry_;
    quint64 id_ = 0;
};

namespace detail {
// One refresh in flight; every caller that arrives meanwhile waits for its outcome.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    std::optional<Session> result;
    std::exception_ptr error;
signals:
    void done();
};
} // namespace detail

struct AuthOptions {
    bool autoRefreshToken = true;
    // Refresh this long before the access token expires (half its lifetime for short-lived ones).
    int refreshAheadSecs = 60;
    // Requests refresh first when the token expires within this margin.
    int expiryMarginSecs = 30;
    // How often the expiry is checked against the clock; also the pause before another attempt
    // after a refresh that could not reach the server.
    int refreshTickMs = 10000;
    std::function<qint64()> nowSecs; // default: the system clock
};

// The authentication service: password and refresh-token grants, sign-out, the user,
// automatic refresh, the session store and the stream of authentication events.
class AuthClient : public QObject {
    Q_OBJECT

public:
    AuthClient(std::shared_ptr<const ClientCore> core, std::shared_ptr<SessionStore> store, AuthOptions options = {});
    ~AuthClient() override;

    // Reads the stored session and takes it as the current one (raising the initial-session
    // event, with or without a session); refreshes it in the background when it has expired.
    QCoro::Task<> initialize();

    std::optional<Session> currentSession() const { return session_; }
    std::optional<QJsonObject> currentUser() const;

    QCoro::Task<Session> signInWithPassword(QString email, QString password);
    // One refresh at a time: callers that arrive while one runs share its outcome.
    QCoro::Task<Session> refreshSession();
    // Clears the local session and raises the signed-out event first, whether or not the
    // server can be reached; then revokes the session on the server, logging a failure.
    QCoro::Task<> signOut();
    QCoro::Task<QJsonObject> getUser();
    // Attributes of the service's user update ("email", "password", "data").
    QCoro::Task<QJsonObject> updateUser(QJsonObject attributes);

    // The token a request should carry: the session's access token (refreshed first when it
    // is about to expire), or an empty text without a session.
    QCoro::Task<QString> accessTokenForRequest();
    // The server refused this access token: the token to retry with (the current one when a
    // refresh already replaced it, else a refreshed one), or an empty text when the session
    // was refused, in which case it has been signed out.
    QCoro::Task<QString> accessTokenRejected(QString token);

    // The listener hears the latest event at once (on the next turn of the event loop), then
    // every later one.
    [[nodiscard]] AuthSubscription onAuthStateChange(AuthListener listener);

    // For the realtime client: called synchronously for every event, before the listeners.
    void setTokenObserver(std::function<void(const std::optional<Session>&)> observer)
    {
        tokenObserver_ = std::move(observer);
    }

private:
    qint64 now() const;
    QCoro::Task<Session> doRefresh(QString refreshToken);
    QCoro::Task<> applySession(AuthChangeEvent event, std::optional<Session> session);
    void notify(AuthChangeEvent event, const std::optional<Session>& session);
    void scheduleRefresh();
    void refreshTick();
    void backgroundRefresh();
    QCoro::Task<HttpResponse> post(const QString& path, const QJsonObject& body, const QString& bearer);

    std::shared_ptr<const ClientCore> core_;
    std::shared_ptr<SessionStore> store_;
    AuthOptions options_;
    std::optional<Session> session_;
    std::shared_ptr<AuthSubscription::Registry> registry_;
    std::function<void(const std::optional<Session>&)> tokenObserver_;
    QTimer refreshTimer_;
    std::shared_ptr<detail::RefreshFlight> refreshing_;
    quint64 generation_ = 0; // bumped by sign-in and sign-out, so a late refresh is dropped
};

} // namespace tl::supabase
