#pragma once

#include "src/core/models/closed.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// A person's role in the organisation; in a group's member list, their role in that group.
enum class ProfileRole { Admin, Member, Bot, Unknown };

template <> struct ClosedWords<ProfileRole> {
    static constexpr QLatin1StringView words[]
        = {QLatin1StringView("admin"), QLatin1StringView("member"), QLatin1StringView("bot")};
};

// The short form of a person embedded in another row (a message's sender, an event's creator,
// a comment's author). No value equality: two instances are only the same by identity.
struct MiniProfile {
    std::optional<QString> id;
    QString displayName = QStringLiteral("Người dùng");
    std::optional<QString> avatarUrl;
    std::optional<Closed<ProfileRole>> role;

    static MiniProfile fromJson(const QJsonObject& object);
    // The placeholder for an absent embedded object.
    static MiniProfile fromJson(const std::optional<QJsonObject>& object);
    // "Người dùng", no id, no avatar, no role; one shared instance.
    static const MiniProfile& placeholder();

    // One or two upper-case letters for an avatar; "?" for a blank name.
    QString initials() const;
};

} // namespace tl
