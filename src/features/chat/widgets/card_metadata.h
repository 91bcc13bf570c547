#pragma once

#include "src/core/models/closed.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// The "kind" of a message's metadata: which card or special bubble draws it.
enum class CardKind {
    Call,
    TaskInvite,
    TaskReminder,
    DocShare,
    TaskDone,
    TaskReopen,
    SubtaskClaimed,
    TaskDeadline,
    TaskDoneRequest,
    TaskExtendRequest,
    TaskExtendResult,
    TaskExtendCancelled,
    LeaveRequest,
    LeaveHandover,
    CalendarInvite,
    CalendarReminder,
    CalendarUpdated,
    CalendarCancelled,
    CalendarOccurrenceCancelled,
    CalendarOccurrenceRestored,
    DutyRosterAssigned,
    DutyRosterReview,
    DutyRosterResult,
    DutySwapRequest,
    DutySwapResult,
    DutyManagerCancelNotice,
    DutyRosterAdded,
    DutyRosterUpdated,
    DutyRosterCancelled,
    Sticker,
    Buzz,
    Unknown
};
template <> struct ClosedWords<CardKind> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("call"), QLatin1StringView("task_invite"),
        QLatin1StringView("task_reminder"), QLatin1StringView("doc_share"), QLatin1StringView("task_done"),
        QLatin1StringView("task_reopen"), QLatin1StringView("subtask_claimed"), QLatin1StringView("task_deadline"),
        QLatin1StringView("task_done_request"), QLatin1StringView("task_extend_request"),
        QLatin1StringView("task_extend_result"), QLatin1StringView("task_extend_cancelled"),
        QLatin1StringView("leave_request"), QLatin1StringView("leave_handover"), QLatin1StringView("calendar_invite"),
        QLatin1StringView("calendar_reminder"), QLatin1StringView("calendar_updated"),
        QLatin1StringView("calendar_cancelled"), QLatin1StringView("calendar_occurrence_cancelled"),
        QLatin1StringView("calendar_occurrence_restored"), QLatin1StringView("duty_roster_assigned"),
        QLatin1StringView("duty_roster_review"), QLatin1StringView("duty_roster_result"),
        QLatin1StringView("duty_swap_request"), QLatin1StringView("duty_swap_result"),
        QLatin1StringView("duty_manager_cancel_notice"), QLatin1StringView("duty_roster_added"),
        QLatin1StringView("duty_roster_updated"), QLatin1StringView("duty_roster_cancelled"),
        QLatin1StringView("sticker"), QLatin1StringView("buzz")};
};

// Kinds drawn by a card of their own (not the call log, the sticker or the buzz).
bool isCardKind(CardKind kind);

// A message's metadata map read by the shared value rules, once, for every card and view:
// texts are trimmed and a blank text is missing; only the JSON value true is true; date-times are
// ISO-8601 with or without an offset (local time without); a value of the wrong JSON type counts
// as missing.
class CardMetadata {
public:
    CardMetadata() = default;
    explicit CardMetadata(QJsonObject map);

    const QJsonObject& map() const { return map_; }
    // The kind when "kind" is a text (an unknown word reads as CardKind::Unknown); none otherwise.
    std::optional<CardKind> kind() const { return kind_; }
    bool isKind(CardKind k) const { return kind_ == k; }

    bool has(const QString& key) const { return map_.contains(key); }
    std::optional<QString> text(const QString& key) const;
    QString text(const QString& key, const QString& fallback) const { return text(key).value_or(fallback); }
    bool flag(const QString& key) const;
    std::optional<QDateTime> dateTime(const QString& key) const;
    std::optional<QDate> date(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    // A number read as an integer, the fraction dropped.
    std::optional<qint64> wholeNumber(const QString& key) const;

    // Keys without a kind.
    bool forwarded() const { return flag(QStringLiteral("forwarded")); }
    std::optional<QString> replyComment() const { return text(QStringLiteral("reply_comment")); }
    std::optional<QString> stickerKey() const { return text(QStringLiteral("sticker")); }

    // The call log's keys.
    struct Call {
        bool video = false;
        enum class Status { Ended, Declined, Missed } status = Status::Ended;
        qint64 durationSeconds = 0;
        bool hasDuration = false;
        bool started = false;
        bool answered() const { return status == Status::Ended && started && durationSeconds >= 0; }
    };
    Call call() const;

private:
    QJsonObject map_;
    std::optional<CardKind> kind_;
};

} // namespace tl
