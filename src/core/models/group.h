#pragma once

#include "src/core/models/closed.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

enum class GroupType { Normal, Dm, Bot, Topic, Announcement, Unknown };

template <> struct ClosedWords<GroupType> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("normal"), QLatin1StringView("dm"),
        QLatin1StringView("bot"), QLatin1StringView("topic"), QLatin1StringView("announcement")};
};

// One row of "groups": a chat room of kind "normal", "dm", "bot", "topic" or "announcement".
struct Group {
    QString id;
    QString name = QStringLiteral("Nhóm");
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    Closed<GroupType> type = GroupType::Normal;
    QString createdBy;
    std::optional<QDateTime> createdAt;

    static Group fromJson(const QJsonObject& row);

    bool operator==(const Group&) const = default;
};

} // namespace tl
