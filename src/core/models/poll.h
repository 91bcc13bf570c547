#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace tl {

struct PollOption {
    QString text;
    std::optional<QString> by; // who added it after the poll was made

    // A text element is an option with that text; an object is read by its keys; anything else
    // is an option with the empty text. Never fails.
    static PollOption fromJson(const QJsonValue& element);
    QJsonObject toJson() const;
};

// One row of "polls", attached to a chat message of content type "poll".
struct Poll {
    QString id;
    QString messageId;
    QString question;
    QList<PollOption> options;
    bool multipleChoice = false;
    bool anonymous = false;
    bool allowAddOptions = true;
    QString createdBy;
    std::optional<QDateTime> expiresAt; // read strictly

    static Poll fromJson(const QJsonObject& row);
    bool isExpired() const { return isExpired(QDateTime::currentDateTime()); }
    bool isExpired(const QDateTime& now) const { return expiresAt && now > *expiresAt; }
};

// One member's choice from "poll_votes"; requires "poll_id" as text though no field keeps it.
struct PollVote {
    QString userId;
    qint64 optionIndex = 0;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;

    static PollVote fromJson(const QJsonObject& row);
};

} // namespace tl
