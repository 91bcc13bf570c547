#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "src/core/models/mini_profile.h"

namespace tl {

enum class AccountStatus { Active, Disabled, Unknown };

template <> struct ClosedWords<AccountStatus> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("active"), QLatin1StringView("disabled")};
};

// One row of "profiles": an account of the organisation.
struct Profile {
    QString id;
    QString displayName = QStringLiteral("Người dùng");
    std::optional<QString> avatarUrl;
    Closed<ProfileRole> role = ProfileRole::Member;
    Closed<AccountStatus> status = AccountStatus::Active;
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

    bool isAdmin() const { return role == ProfileRole::Admin; }
    bool isBot() const { return role == ProfileRole::Bot; }
    bool isDisabled() const { return status == AccountStatus::Disabled; }

    // Two reads of one account that differ only in updatedAt or lastSeenAt are equal.
    friend bool operator==(const Profile& a, const Profile& b);
};

size_t qHash(const Profile& profile, size_t seed = 0);

} // namespace tl

template <> struct std::hash<tl::Profile> {
    size_t operator()(const tl::Profile& p) const noexcept { return tl::qHash(p); }
};
