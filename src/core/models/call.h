/*
 * Declares the records read from "calls" and "call_participants", along with the word lists for
 * their type and status columns. It also declares isCallOver, which Call::isOver applies to the
 * call's status. Each enum ends in Unknown, which has no word in its list.
 */
#pragma once

#include "src/core/models/closed.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

enum class CallType { Voice, Video, Unknown };

// The words follow the enumerators' order.
template <> struct ClosedWords<CallType> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("voice"), QLatin1StringView("video")};
};

enum class CallStatus { Ringing, Active, Ended, Missed, Declined, Cancelled, Unknown };

template <> struct ClosedWords<CallStatus> {
    static constexpr QLatin1StringView words[]
        = {QLatin1StringView("ringing"), QLatin1StringView("active"), QLatin1StringView("ended"),
            QLatin1StringView("missed"), QLatin1StringView("declined"), QLatin1StringView("cancelled")};
};

// Ended, missed, declined and cancelled end a call; no other status does.
bool isCallOver(CallStatus status);

// A member's state in a call.
enum class ParticipantStatus { Ringing, Joined, Declined, Left, Missed, Unknown };

template <> struct ClosedWords<ParticipantStatus> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("ringing"), QLatin1StringView("joined"),
        QLatin1StringView("declined"), QLatin1StringView("left"), QLatin1StringView("missed")};
};

// One row of "calls".
struct Call {
    QString id;
    QString groupId;
    QString callerId;
    QString channelName;
    Closed<CallType> callType = CallType::Voice;
    Closed<CallStatus> status = CallStatus::Ringing;
    // These stay empty until the row gives a start or an end time.
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> endedAt;
    QDateTime createdAt;

    // An update to a call: in copyWith, each field that is set replaces the call's value, and an
    // empty one leaves it unchanged.
    struct Changes {
        std::optional<QDateTime> startedAt;
        std::optional<Closed<CallStatus>> status;
    };

    static Call fromJson(const QJsonObject& row);
    Call copyWith(const Changes& changes) const;
    bool isVideo() const { return callType == CallType::Video; }
    // isCallOver counts Ringing, Active and Unknown as not over.
    bool isOver() const { return isCallOver(status.value()); }
};

// One row of "call_participants"; requires "call_id" as text though no field keeps it.
struct CallParticipant {
    QString userId;
    Closed<ParticipantStatus> status = ParticipantStatus::Ringing;
    std::optional<qint64> agoraUid;

    static CallParticipant fromJson(const QJsonObject& row);
};

} // namespace tl
