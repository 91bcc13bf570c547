/*
 * Keeps the current authentication session and routes every change of it through applySession,
 * which updates the token observer, the refresh timer, the session store and the registered
 * listeners, in that order. Sign-in, refresh, initial restore and user updates all end there.
 * Concurrent refreshes are merged into one RefreshFlight that later callers wait on. A generation
 * counter, bumped by sign-in and sign-out, lets a refresh or user update that finishes after the
 * session changed drop its result. Listeners live in a registry shared with AuthSubscription
 * objects, which hold it weakly so they may outlive the client.
 */
#include "platform/supabase/auth_client.h"

#include "platform/supabase/errors.h"
#include "platform/supabase/json_body.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>

#include <QCoro/QCoroSignal>

#include <vector>

namespace tl::supabase {

// The client owns the registry and its subscriptions hold it weakly, so unsubscribing after the
// client is gone changes nothing. seq counts notifications, and latest keeps the last event for
// listeners that subscribe later.
struct AuthSubscription::Registry {
    struct Entry {
        AuthListener listener;
        // The seq of the last event this listener received; the deferred replay in
        // onAuthStateChange compares it with the seq at subscribe time.
        quint64 lastSeq = 0;
    };
    std::map<quint64, Entry> listeners;
    // Ids start at 1, so 0 is never handed out and matches the id of an empty or moved-from
    // subscription.
    quint64 nextId = 1;
    quint64 seq = 0;
    std::optional<std::pair<AuthChangeEvent, std::optional<Session>>> latest;
};

// The source is left with an empty registry pointer and id 0, so its destructor erases nothing.
AuthSubscription::AuthSubscription(AuthSubscription&& other) noexcept
    : registry_(std::move(other.registry_))
    , id_(std::exchange(other.id_, 0))
{
}

// Drops this object's own listener before taking over the other's; the self check keeps
// self-assignment from unsubscribing the listener it would keep.
AuthSubscription& AuthSubscription::operator=(AuthSubscription&& other) noexcept
{
    if (this != &other) {
        unsubscribe();
        registry_ = std::move(other.registry_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

AuthSubscription::~AuthSubscription()
{
    unsubscribe();
}

// When the client and its registry are already gone, lock fails and only the local fields are
// reset; a second call finds an empty pointer and does nothing.
void AuthSubscription::unsubscribe()
{
    if (auto registry = registry_.lock())
        registry->listeners.erase(id_);
    registry_.reset();
    id_ = 0;
}

QString authChangeEventName(AuthChangeEvent event)
{
    switch (event) {
    case AuthChangeEvent::InitialSession:
        return QString::fromUtf8("INITIAL_SESSION");
    case AuthChangeEvent::SignedIn:
        return QString::fromUtf8("SIGNED_IN");
    case AuthChangeEvent::SignedOut:
        return QString::fromUtf8("SIGNED_OUT");
    case AuthChangeEvent::TokenRefreshed:
        return QString::fromUtf8("TOKEN_REFRESHED");
    case AuthChangeEvent::UserUpdated:
        return QString::fromUtf8("USER_UPDATED");
    }
    return {};
}

AuthClient::AuthClient(std::shared_ptr<const ClientCore> core, std::shared_ptr<SessionStore> store, AuthOptions options)
    : core_(std::move(core))
    , store_(std::move(store))
    , options_(std::move(options))
    , registry_(std::make_shared<AuthSubscription::Registry>())
{
    // Without a store the session is kept only in memory.
    if (!store_)
        store_ = std::make_shared<MemorySessionStore>();
    // The timer runs only while scheduleRefresh finds a session and auto-refresh turned on.
    connect(&refreshTimer_, &QTimer::timeout, this, &AuthClient::refreshTick);
}

AuthClient::~AuthClient() = default;

qint64 AuthClient::now() const
{
    // Every expiry check reads the clock here, so a nowSecs hook replaces it everywhere.
    return options_.nowSecs ? options_.nowSecs() : QDateTime::currentSecsSinceEpoch();
}

std::optional<QJsonObject> AuthClient::currentUser() const
{
    if (!session_)
        return std::nullopt;
    return session_->user;
}

QCoro::Task<> AuthClient::initialize()
{
    co_await store_->initialize();
    std::optional<Session> restored;
    if (co_await store_->hasAccessToken()) {
        const auto text = co_await store_->accessToken();
        if (text)
            restored = Session::deserialize(*text, now());
    }
    // The initial-session event is raised even when nothing was restored. With no session and an
    // event other than SignedOut, applySession leaves the store as it was.
    co_await applySession(AuthChangeEvent::InitialSession, restored);
    // Example: with expiryMarginSecs 30, a restored token that expires in 20 seconds, or has
    // already expired, is refreshed in the background at once instead of at the first tick.
    if (restored && restored->expiresAt - now() <= options_.expiryMarginSecs)
        backgroundRefresh();
}

// The bearer is the anon key for the token grants and the user's access token for logout.
QCoro::Task<HttpResponse> AuthClient::post(const QString& path, const QJsonObject& body, const QString& bearer)
{
    HttpRequest request;
    request.method = "POST";
    request.url = core_->endpoint(path);
    request.setHeader("apikey", core_->anonKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setHeader("Content-Type", "application/json;charset=UTF-8");
    request.setHeader("Accept", "application/json");
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await core_->http->send(std::move(request));
}

QCoro::Task<Session> AuthClient::signInWithPassword(QString email, QString password)
{
    QJsonObject body {{QString::fromUtf8("email"), email}, {QString::fromUtf8("password"), password},
        {QString::fromUtf8("gotrue_meta_security"), QJsonObject {}}};
    const auto response = co_await post(QString::fromUtf8("/auth/v1/token?grant_type=password"), body, core_->anonKey);
    if (!response.ok())
        throw AuthError::fromResponse(response.status, response.body);
    const auto json = parseJsonBody(response.body);
    auto session = json ? Session::fromJson(json->toObject(), now()) : std::nullopt;
    if (!session)
        throw AuthError(QString::fromUtf8("The authentication service answered without a session"), response.status);
    // The generation is bumped before applying, so a refresh still in flight for the previous
    // session discards its outcome.
    ++generation_;
    co_await applySession(AuthChangeEvent::SignedIn, session);
    co_return *session;
}

// Only asks the server. Applying the new session is left to refreshSession, so it can check the
// generation first.
QCoro::Task<Session> AuthClient::doRefresh(QString refreshToken)
{
    QJsonObject body;
    body.insert(QString::fromUtf8("refresh_token"), refreshToken);
    const auto response
        = co_await post(QString::fromUtf8("/auth/v1/token?grant_type=refresh_token"), body, core_->anonKey);
    if (!response.ok())
        throw AuthError::fromResponse(response.status, response.body);
    const auto json = parseJsonBody(response.body);
    auto session = json ? Session::fromJson(json->toObject(), now()) : std::nullopt;
    if (!session)
        throw AuthError(QString::fromUtf8("The authentication service answered without a session"), response.status);
    co_return *session;
}

QCoro::Task<Session> AuthClient::refreshSession()
{
    // A caller that arrives during a refresh joins it: it waits for done and shares its error or
    // result, so the same refresh token is not sent twice.
    if (refreshing_) {
        const auto flight = refreshing_;
        co_await qCoro(flight.get(), &detail::RefreshFlight::done);
        if (flight->error)
            std::rethrow_exception(flight->error);
        co_return Session(*flight->result);
    }
    if (!session_)
        throw AuthError(QString::fromUtf8("Auth session missing!"));

    const auto flight = std::make_shared<detail::RefreshFlight>();
    refreshing_ = flight;
    // Taken before the request so that a sign-in or sign-out during it can be detected afterwards.
    const auto generation = generation_;
    bool sessionRejected = false;
    std::optional<Session> fresh;
    try {
        fresh = co_await doRefresh(session_->refreshToken);
    } catch (const AuthError& error) {
        flight->error = std::current_exception();
        // 4xx: the refresh token is no longer valid; anything else may pass. A time-out or a
        // rate limit answered by the server says nothing about the token.
        sessionRejected
            = error.status() >= 400 && error.status() < 500 && error.status() != 408 && error.status() != 429;
    } catch (...) {
        // A failure that is not an AuthError, such as one from the transport, never counts as a
        // rejection, so the session stays for a later tick.
        flight->error = std::current_exception();
    }

    if (generation != generation_) {
        // Signed out or in again meanwhile: this outcome belongs to a session that is gone.
        fresh.reset();
        if (!flight->error)
            flight->error = std::make_exception_ptr(AuthError(QString::fromUtf8("Auth session missing!")));
    } else if (fresh) {
        co_await applySession(AuthChangeEvent::TokenRefreshed, fresh);
        flight->result = fresh;
    } else if (sessionRejected) {
        // A refused refresh token signs out as signOut does, bumping the generation so that
        // outcomes tied to the old session are ignored.
        ++generation_;
        co_await applySession(AuthChangeEvent::SignedOut, std::nullopt);
    }

    // Cleared before done is emitted, so any refreshSession call from then on starts a new flight.
    if (refreshing_ == flight)
        refreshing_.reset();
    // Every waiter parked at the qCoro await above resumes on this signal.
    emit flight->done();
    if (flight->error)
        std::rethrow_exception(flight->error);
    // Reached only with a result, because every path without one has set an error above.
    co_return Session(*flight->result);
}

// The coroutine is started and not awaited. The client pointer is passed as an argument so that it
// lives in the coroutine frame and not in a lambda object that ends with this statement.
void AuthClient::backgroundRefresh()
{
    // A refresh that could not reach the server is tried again at a later tick; one that the
    // server refused has already signed out.
    [](AuthClient* self) -> QCoro::Task<> {
        try {
            co_await self->refreshSession();
        } catch (...) {
        }
    }(this);
}

QCoro::Task<> AuthClient::signOut()
{
    // The old session is kept so its access token can still authorize the server logout after the
    // local state is cleared.
    const auto previous = session_;
    ++generation_;
    co_await applySession(AuthChangeEvent::SignedOut, std::nullopt);
    // Without a previous session there is nothing to revoke on the server.
    if (!previous)
        co_return;
    QString failure;
    try {
        // Only this device's session ends; the user's other devices stay signed in.
        const auto response
            = co_await post(QString::fromUtf8("/auth/v1/logout?scope=local"), QJsonObject {}, previous->accessToken);
        // Already revoked or unknown to the server: nothing left to do there.
        if (!response.ok() && response.status != 401 && response.status != 403 && response.status != 404)
            failure = AuthError::fromResponse(response.status, response.body).message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Failures are only logged; the local sign-out has already taken effect.
    if (!failure.isEmpty())
        qDebug().noquote() << "[auth] thu hồi phiên trên máy chủ thất bại:" << failure;
}

QCoro::Task<QString> AuthClient::accessTokenForRequest()
{
    if (!session_)
        co_return QString();
    // Example: with expiryMarginSecs 30, a token expiring in 45 seconds is returned as it is; one
    // expiring in 30 seconds or less is refreshed first.
    if (session_->expiresAt - now() > options_.expiryMarginSecs)
        co_return QString(session_->accessToken);
    bool refreshed = false;
    QString token;
    // A failed refresh is swallowed. A refused token has signed out, so session_ is empty and an
    // empty text is returned; an unreachable server leaves the old token to be sent.
    try {
        token = (co_await refreshSession()).accessToken;
        refreshed = true;
    } catch (...) {
    }
    if (refreshed)
        co_return token;
    // The server could not be asked: send what we have and let the server judge it.
    co_return session_ ? session_->accessToken : QString();
}

QCoro::Task<QString> AuthClient::accessTokenRejected(QString token)
{
    if (!session_)
        co_return QString();
    // Another refresh already replaced the rejected token, so the caller retries with the new one
    // without a second refresh.
    if (session_->accessToken != token)
        co_return QString(session_->accessToken);
    try {
        co_return (co_await refreshSession()).accessToken;
    } catch (...) {
    }
    // Any refresh failure gives an empty text, which tells the caller not to retry.
    co_return QString();
}

QCoro::Task<QJsonObject> AuthClient::getUser()
{
    const auto token = co_await accessTokenForRequest();
    if (token.isEmpty())
        throw AuthError(QString::fromUtf8("Auth session missing!"));
    HttpRequest request;
    request.method = "GET";
    request.url = core_->endpoint(QString::fromUtf8("/auth/v1/user"));
    request.setHeader("apikey", core_->anonKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader("Accept", "application/json");
    const auto response = co_await core_->http->send(std::move(request));
    if (!response.ok())
        throw AuthError::fromResponse(response.status, response.body);
    // A body that is not JSON, or is not an object, gives an empty object and no error.
    co_return parseJsonBody(response.body).value_or(QJsonValue()).toObject();
}

QCoro::Task<QJsonObject> AuthClient::updateUser(QJsonObject attributes)
{
    const auto token = co_await accessTokenForRequest();
    if (token.isEmpty() || !session_)
        throw AuthError(QString::fromUtf8("Auth session missing!"));
    HttpRequest request;
    request.method = "PUT";
    request.url = core_->endpoint(QString::fromUtf8("/auth/v1/user"));
    request.setHeader("apikey", core_->anonKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader("Content-Type", "application/json;charset=UTF-8");
    request.setHeader("Accept", "application/json");
    request.body = QJsonDocument(attributes).toJson(QJsonDocument::Compact);
    // The reply updates the session only if no sign-in or sign-out happened during the request, so
    // an old user object is never attached to a newer session.
    const auto generation = generation_;
    const auto response = co_await core_->http->send(std::move(request));
    if (!response.ok())
        throw AuthError::fromResponse(response.status, response.body);
    const QJsonObject user = parseJsonBody(response.body).value_or(QJsonValue()).toObject();
    if (session_ && generation == generation_) {
        // Only the user part changes; the tokens stay, and applySession persists the updated copy.
        Session updated = *session_;
        updated.user = user;
        co_await applySession(AuthChangeEvent::UserUpdated, updated);
    }
    co_return user;
}

QCoro::Task<> AuthClient::applySession(AuthChangeEvent event, std::optional<Session> session)
{
    // Set first, so the observer and the listeners read the new state; listeners are told last,
    // after the store write has finished.
    session_ = session;
    if (tokenObserver_)
        tokenObserver_(session_);
    scheduleRefresh();
    if (session)
        co_await store_->persistSession(session->serialize());
    else if (event == AuthChangeEvent::SignedOut)
        co_await store_->removePersistedSession();
    notify(event, session);
}

void AuthClient::notify(AuthChangeEvent event, const std::optional<Session>& session)
{
    // The local copy keeps the registry alive for the whole loop.
    auto registry = registry_;
    registry->latest = std::make_pair(event, session);
    const auto seq = ++registry->seq;
    // The ids are copied first, so a listener that subscribes or unsubscribes during the loop
    // cannot break the iteration. A listener removed meanwhile is skipped, and one added meanwhile
    // is not called for this event.
    std::vector<quint64> ids;
    for (const auto& [id, entry] : registry->listeners)
        ids.push_back(id);
    for (const auto id : ids) {
        auto it = registry->listeners.find(id);
        if (it == registry->listeners.end())
            continue;
        // Marked before the call, so a pending replay from onAuthStateChange sees this listener is
        // current and does not repeat an event it has had.
        it->second.lastSeq = seq;
        // Copied because the call may erase its entry.
        auto listener = it->second.listener;
        listener(event, session);
    }
}

AuthSubscription AuthClient::onAuthStateChange(AuthListener listener)
{
    const auto id = registry_->nextId++;
    registry_->listeners[id] = AuthSubscription::Registry::Entry {std::move(listener), 0};
    // The replay waits for the event loop, so the caller holds its subscription before the
    // listener runs. The weak pointer keeps the pending call from holding the registry alive.
    if (registry_->latest) {
        const auto seqAtSubscribe = registry_->seq;
        std::weak_ptr<AuthSubscription::Registry> weak = registry_;
        QTimer::singleShot(0, this, [weak, id, seqAtSubscribe] {
            auto registry = weak.lock();
            if (!registry || !registry->latest)
                return;
            auto it = registry->listeners.find(id);
            // Skipped when notify has already delivered a newer event. Example: subscribed at seq
            // 3, a SignedOut at seq 4 sets lastSeq to 4, and 4 >= 3 stops the replay.
            if (it == registry->listeners.end() || it->second.lastSeq >= seqAtSubscribe)
                return;
            it->second.lastSeq = registry->seq;
            auto listener = it->second.listener;
            const auto latest = *registry->latest;
            listener(latest.first, latest.second);
        });
    }
    return AuthSubscription(registry_, id);
}

void AuthClient::scheduleRefresh()
{
    // An active timer is not restarted, so repeated session changes do not push its next tick
    // further out; a tick option below 1 ms is raised to 1.
    if (!options_.autoRefreshToken || !session_) {
        refreshTimer_.stop();
        return;
    }
    // A periodic check against the clock rather than one long timer: timers stand still while
    // the computer sleeps, the token's expiry does not.
    if (!refreshTimer_.isActive())
        refreshTimer_.start(std::max(options_.refreshTickMs, 1));
}

void AuthClient::refreshTick()
{
    // No tick starts a refresh while one is in flight, so a slow request is not joined by a new
    // one each tick.
    if (!session_ || refreshing_)
        return;
    // Short-lived tokens are refreshed half-way through, never in a tight loop.
    qint64 ahead = options_.refreshAheadSecs;
    // Example: with refreshAheadSecs 60, expiresIn 3600 keeps 60, and expiresIn 90 refreshes 45
    // seconds before expiry; expiresIn of 0 or less keeps 60.
    if (session_->expiresIn > 0)
        ahead = std::min<qint64>(ahead, session_->expiresIn / 2);
    if (session_->expiresAt - now() <= ahead)
        backgroundRefresh();
}

} // namespace tl::supabase
