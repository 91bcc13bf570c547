/*
 * Converts a Session to and from its stored JSON form and compact text. serialize() and
 * deserialize() wrap toJson() and fromJson() with the JSON document layer. fromJson() is the only
 * step that validates, and it needs the caller's current time in seconds so that a session stored
 * without an absolute expiry still gets one.
 */
#include "platform/supabase/session.h"

#include <QJsonDocument>

namespace tl::supabase {

QJsonObject Session::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("access_token"), accessToken);
    json.insert(QStringLiteral("expires_in"), expiresIn);
    json.insert(QStringLiteral("expires_at"), expiresAt);
    json.insert(QStringLiteral("refresh_token"), refreshToken);
    json.insert(QStringLiteral("token_type"), tokenType);
    // Empty provider tokens are written as JSON null. Reading null back with toString() gives an
    // empty string again, so the round trip keeps them empty.
    json.insert(QStringLiteral("provider_token"),
        providerToken.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(providerToken));
    json.insert(QStringLiteral("provider_refresh_token"),
        providerRefreshToken.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(providerRefreshToken));
    json.insert(QStringLiteral("user"), user);
    return json;
}

QString Session::serialize() const
{
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

std::optional<Session> Session::fromJson(const QJsonObject& json, qint64 nowSecs)
{
    const auto access = json.value(QLatin1String("access_token"));
    const auto refresh = json.value(QLatin1String("refresh_token"));
    // An empty refresh token passes, but an empty or non-text access token rejects the whole
    // object.
    if (!access.isString() || !refresh.isString() || access.toString().isEmpty())
        return std::nullopt;
    Session session;
    session.accessToken = access.toString();
    session.refreshToken = refresh.toString();
    if (json.value(QLatin1String("token_type")).isString())
        session.tokenType = json.value(QLatin1String("token_type")).toString();
    session.expiresIn = static_cast<qint64>(json.value(QLatin1String("expires_in")).toDouble());
    const auto expiresAt = json.value(QLatin1String("expires_at"));
    // Example: with no "expires_at", an "expires_in" of 3600 and a nowSecs of 1000 give an
    // expiresAt of 4600. A missing "expires_in" reads as 0, so expiresAt becomes nowSecs.
    session.expiresAt = expiresAt.isDouble() ? static_cast<qint64>(expiresAt.toDouble()) : nowSecs + session.expiresIn;
    session.providerToken = json.value(QLatin1String("provider_token")).toString();
    session.providerRefreshToken = json.value(QLatin1String("provider_refresh_token")).toString();
    session.user = json.value(QLatin1String("user")).toObject();
    return session;
}

std::optional<Session> Session::deserialize(const QString& text, qint64 nowSecs)
{
    const auto doc = QJsonDocument::fromJson(text.toUtf8());
    // Malformed text, an array or a scalar gives nullopt rather than an empty session.
    if (!doc.isObject())
        return std::nullopt;
    return fromJson(doc.object(), nowSecs);
}

} // namespace tl::supabase
