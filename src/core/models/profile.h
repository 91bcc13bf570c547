#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// One row of "profiles": an account of the organisation.
struct Profile {
    QString id;
    QString displayName = QStringLiteral("Người dùng");
    std::optional<QString> avatarUrl;
    QString role = QStringLiteral("member"); // "admin", "member" or "bot"
    QString status = QStringLiteral("active"); // "active" or "disabled"
    std::optional<QString> email;
    std::optional<QString> username;
    std::optional<QString> fcmToken;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> lastSeenAt;

    struct Changes {
        std::optional<QString> avatarUrl;
        bool clearAvatarUrl = false;
        std::optional<QString> username;
    };

    static Profile fromJson(const QJsonObject& row);
    // "id", "display_name", "avatar_url", "role", "status", "fcm_token" in this order, absent
    // values as null; serialised with that key order (QJsonObject would sort them).
    QByteArray toJsonBytes() const;
    QJsonObject toJson() const;
    Profile copyWith(const Changes& changes) const;

    bool isAdmin() const { return role == QLatin1StringView("admin"); }
    bool isBot() const { return role == QLatin1StringView("bot"); }
    bool isDisabled() const { return status == QLatin1StringView("disabled"); }

    // Two reads of one account that differ only in updatedAt or lastSeenAt are equal.
    friend bool operator==(const Profile& a, const Profile& b);
};

size_t qHash(const Profile& profile, size_t seed = 0);

} // namespace tl

template <>
struct std::hash<tl::Profile> {
    size_t operator()(const tl::Profile& p) const noexcept { return tl::qHash(p); }
};
