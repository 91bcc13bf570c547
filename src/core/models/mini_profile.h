#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// The short form of a person embedded in another row (a message's sender, an event's creator,
// a comment's author). No value equality: two instances are only the same by identity.
struct MiniProfile {
    std::optional<QString> id;
    QString displayName = QStringLiteral("Người dùng");
    std::optional<QString> avatarUrl;
    std::optional<QString> role;

    static MiniProfile fromJson(const QJsonObject& object);
    // The placeholder for an absent embedded object.
    static MiniProfile fromJson(const std::optional<QJsonObject>& object);
    // "Người dùng", no id, no avatar, no role; one shared instance.
    static const MiniProfile& placeholder();

    // One or two upper-case letters for an avatar; "?" for a blank name.
    QString initials() const;
};

} // namespace tl
