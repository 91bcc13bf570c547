#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tl::supabase {

// The signed-in session as the authentication service hands it out.
struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0; // seconds
    qint64 expiresAt = 0; // seconds since the epoch, UTC
    QString providerToken;
    QString providerRefreshToken;
    QJsonObject user;

    QString userId() const { return user.value(QLatin1String("id")).toString(); }

    // The stored form: "access_token", "expires_in", "expires_at", "refresh_token", "token_type",
    // "provider_token", "provider_refresh_token" and "user".
    QJsonObject toJson() const;
    QString serialize() const;
    // Needs text "access_token" and "refresh_token"; a missing "expires_at" is worked out from
    // "expires_in" and `nowSecs`.
    static std::optional<Session> fromJson(const QJsonObject& json, qint64 nowSecs);
    static std::optional<Session> deserialize(const QString& text, qint64 nowSecs);
};

// Where the client keeps its session between runs. The client calls initialize() once at
// start, then hasAccessToken() and accessToken() (the serialised session) to restore it;
// persistSession() whenever an event carries a session (restore, sign-in, refresh, user
// update) and removePersistedSession() on sign-out. Implementations never throw.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<bool> hasAccessToken() const = 0;
    virtual QCoro::Task<std::optional<QString>> accessToken() const = 0;
    virtual QCoro::Task<> persistSession(QString session) = 0;
    virtual QCoro::Task<> removePersistedSession() = 0;
};

// Keeps the session for this run only.
// (Coroutines here return copies of members on purpose: GCC 12 moves from a member named in
// co_return.)
class MemorySessionStore final : public SessionStore {
public:
    explicit MemorySessionStore(std::optional<QString> initial = std::nullopt)
        : text_(std::move(initial))
    {
    }

    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<bool> hasAccessToken() const override { co_return text_.has_value(); }
    QCoro::Task<std::optional<QString>> accessToken() const override { co_return std::optional<QString>(text_); }
    QCoro::Task<> persistSession(QString session) override
    {
        text_ = std::move(session);
        co_return;
    }
    QCoro::Task<> removePersistedSession() override
    {
        text_.reset();
        co_return;
    }

    const std::optional<QString>& text() const { return text_; }

private:
    std::optional<QString> text_;
};

} // namespace tl::supabase
