#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// One of the signed-in user's own tags ("chat_tags"), under which notification channels are grouped.
struct ChatTag {
    QString id;
    QString name;
    qint64 sortOrder = 0;
    bool collapsed = false;
    std::optional<QDateTime> createdAt;

    struct Changes {
        std::optional<bool> collapsed;
        std::optional<QString> name;
        std::optional<qint64> sortOrder;
    };

    static ChatTag fromJson(const QJsonObject& row);
    ChatTag copyWith(const Changes& changes) const;

    // By sort order, then creation time when both have one, else by name in code-unit order.
    // Not a strict weak order when tags with and without a time mix: sort with mergeSort.
    static int compare(const ChatTag& a, const ChatTag& b);
};

} // namespace tl
