#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// One row of "groups": a chat room of kind "normal", "dm", "bot", "topic" or "announcement".
struct Group {
    QString id;
    QString name = QStringLiteral("Nhóm");
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    QString type = QStringLiteral("normal");
    QString createdBy;
    std::optional<QDateTime> createdAt;

    static Group fromJson(const QJsonObject& row);
};

} // namespace tl
