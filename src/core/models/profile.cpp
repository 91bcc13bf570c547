/*
 * Reads a profile row from backend JSON, writes back a six-key subset, copies with a few changes,
 * and supplies equality and hashing. Both writers emit the same keys with absent optionals as JSON
 * null. operator== and qHash skip updatedAt and lastSeenAt, and qHash mixes exactly the fields
 * operator== compares.
 */
#include "src/core/models/profile.h"

#include "src/core/models/json_reader.h"
#include "src/core/models/ordered_json.h"

namespace tl {

namespace {

QJsonValue orNull(const std::optional<QString>& text)
{
    // An empty optional becomes a default QJsonValue, which is JSON null, so the key is still
    // written.
    return text ? QJsonValue(*text) : QJsonValue();
}

} // namespace

Profile Profile::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "Profile");
    Profile p;
    p.id = r.requiredText("id");
    // The field's current value is the fallback, so the struct default stands when the key gives
    // no text.
    p.displayName = r.text("display_name", p.displayName);
    p.avatarUrl = r.optionalText("avatar_url");
    p.role = r.closed("role", p.role);
    p.status = r.closed("status", p.status);
    p.email = r.optionalText("email");
    p.username = r.optionalText("username");
    p.fcmToken = r.optionalText("fcm_token");
    p.createdAt = r.date("created_at");
    p.updatedAt = r.date("updated_at");
    p.lastSeenAt = r.date("last_seen_at");
    return p;
}

QByteArray Profile::toJsonBytes() const
{
    using namespace Qt::StringLiterals;
    return json::orderedObject({
        {"id"_L1, id},
        {"display_name"_L1, displayName},
        {"avatar_url"_L1, orNull(avatarUrl)},
        {"role"_L1, role.text()},
        {"status"_L1, status.text()},
        {"fcm_token"_L1, orNull(fcmToken)},
    });
}

QJsonObject Profile::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), id},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("avatar_url"), orNull(avatarUrl)},
        {QStringLiteral("role"), role.text()},
        {QStringLiteral("status"), status.text()},
        {QStringLiteral("fcm_token"), orNull(fcmToken)},
    };
}

Profile Profile::copyWith(const Changes& changes) const
{
    Profile p = *this;
    // clearAvatarUrl wins over a new avatarUrl in the same Changes; username can be set but never
    // cleared.
    if (changes.clearAvatarUrl)
        p.avatarUrl.reset();
    else if (changes.avatarUrl)
        p.avatarUrl = changes.avatarUrl;
    if (changes.username)
        p.username = changes.username;
    return p;
}

bool operator==(const Profile& a, const Profile& b)
{
    return a.id == b.id && a.displayName == b.displayName && a.avatarUrl == b.avatarUrl && a.role == b.role
        && a.status == b.status && a.email == b.email && a.username == b.username && a.fcmToken == b.fcmToken
        && a.createdAt == b.createdAt;
}

namespace {

size_t hashOptional(const std::optional<QString>& text, size_t seed)
{
    // An absent value still contributes a fixed hash, so it keeps its place in the combined
    // sequence.
    return text ? ::qHash(*text, seed) : ::qHash(0x9e37u, seed);
}

} // namespace

size_t qHash(const Profile& p, size_t seed)
{
    QtPrivate::QHashCombine combine;
    size_t h = seed;
    h = combine(h, ::qHash(p.id));
    h = combine(h, ::qHash(p.displayName));
    // Optional fields hash with seed 0; the caller's seed only enters as the starting value of h.
    h = combine(h, hashOptional(p.avatarUrl, 0));
    // Role and status are hashed through their text form.
    h = combine(h, ::qHash(p.role.text()));
    h = combine(h, ::qHash(p.status.text()));
    h = combine(h, hashOptional(p.email, 0));
    h = combine(h, hashOptional(p.username, 0));
    h = combine(h, hashOptional(p.fcmToken, 0));
    // Equal instants hash alike whatever their zone.
    h = combine(h, p.createdAt ? ::qHash(p.createdAt->toMSecsSinceEpoch()) : size_t(0));
    return h;
}

} // namespace tl
