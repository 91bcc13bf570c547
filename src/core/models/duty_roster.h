#pragma once

#include "src/core/models/closed.h"

#include "src/core/models/mini_profile.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

// How a duty day went: waiting, reported done by the person, then confirmed done or missed.
enum class DutyLogStatus { Pending, DoneReported, ConfirmedDone, ConfirmedMissed, Unknown };

template <> struct ClosedWords<DutyLogStatus> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("pending"), QLatin1StringView("done_reported"),
        QLatin1StringView("confirmed_done"), QLatin1StringView("confirmed_missed")};
};

// The organisation's weekly duty roster ("duty_rosters"): one person per weekday Monday (1) to
// Saturday (6) from a start date on; Sunday has no duty.
struct DutyRoster {
    QString id;
    QString title = QStringLiteral("Trực nhật");
    std::optional<QString> description;
    std::optional<QString> location;
    QString createdBy;
    QMap<int, QString> weekdayAssignees; // weekday (Monday = 1) → user id
    QDateTime startDate; // in the zone of the text; only its calendar date is used
    QString notifyTime = QStringLiteral("08:00"); // HH:MM
    Closed<RecordStatus> status = RecordStatus::Active;
    QDateTime createdAt;
    std::optional<MiniProfile> creator;

    static DutyRoster fromJson(const QJsonObject& row);

    bool isActive() const { return status == RecordStatus::Active; }
    // Distinct assignees in weekday order, each at its first weekday.
    QStringList memberIds() const;
    // Who is on duty on the local calendar day of the given time by the weekly plan.
    std::optional<QString> assigneeForDate(const QDateTime& day) const;
    std::optional<QString> assigneeForDate(const QDate& day) const;
    // After swaps and cancellations: an override for the day (a user id, or none for a
    // cancelled day) wins even on a Sunday or before the start date.
    std::optional<QString> resolveAssignee(
        const QDateTime& day, const QHash<QDate, std::optional<QString>>& overrides) const;
};

// One duty day of the roster ("duty_roster_logs").
struct DutyRosterLog {
    QString id;
    QString rosterId;
    QDateTime dutyDate; // in the zone of the text; only its calendar date is used
    QString assigneeId;
    Closed<DutyLogStatus> status = DutyLogStatus::Pending;
    std::optional<MiniProfile> assignee;
    std::optional<QDateTime> reportedAt;
    std::optional<QDateTime> reviewedAt;
    std::optional<QString> reviewNote;
    bool excused = false;
    std::optional<QString> excuseReason;

    static DutyRosterLog fromJson(const QJsonObject& row);
};

} // namespace tl
