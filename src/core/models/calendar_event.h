#pragma once

#include "src/core/models/closed.h"

#include "src/core/models/mini_profile.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

enum class RecurFreq { None, Daily, Weekly, Monthly, Yearly, Unknown };

template <> struct ClosedWords<RecurFreq> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("none"), QLatin1StringView("daily"),
        QLatin1StringView("weekly"), QLatin1StringView("monthly"), QLatin1StringView("yearly")};
};

// A word outside the six reads as Other.
enum class EventCategory { BusinessTrip, Meeting, Leave, Training, InternalEvent, Other };

template <> struct ClosedWords<EventCategory> {
    static constexpr QLatin1StringView words[]
        = {QLatin1StringView("business_trip"), QLatin1StringView("meeting"), QLatin1StringView("leave"),
            QLatin1StringView("training"), QLatin1StringView("internal_event"), QLatin1StringView("other")};
};

// How an event repeats. Events that do not repeat hold frequency None.
struct EventRecurrence {
    Closed<RecurFreq> repeatFreq = RecurFreq::None;
    qint64 repeatInterval = 1;
    std::optional<QDateTime> repeatUntil; // last allowed occurrence start

    // An unknown word repeats too, though the expansion shows such an event once.
    bool isRepeating() const { return repeatFreq != RecurFreq::None; }
};

// One occurrence of an event. Times carry the local offset of their instant (the local wall
// time and the instant of a local QDateTime, without per-value zone lookups).
struct EventOccurrence {
    QString eventId;
    QDateTime start;
    QDateTime end;

    // The local calendar date of the start.
    QDate day() const { return start.date(); }
};

// A range of instants; both ends belong to it (the pickers' ranges of whole days are DayRange).
struct InstantRange {
    QDateTime start;
    QDateTime end;
};

// One row of "calendar_events".
struct CalendarEvent {
    QString id;
    QString title = QStringLiteral("Sự kiện");
    std::optional<QString> description;
    std::optional<QString> location;
    QDateTime startAt;
    QDateTime endAt;
    bool allDay = false;
    QString createdBy;
    QStringList memberIds;
    EventRecurrence recurrence;
    Closed<RecordStatus> status = RecordStatus::Active;
    QDateTime createdAt;
    std::optional<MiniProfile> creator;
    EventCategory category = EventCategory::Other;

    static CalendarEvent fromJson(const QJsonObject& row);

    bool isActive() const { return status == RecordStatus::Active; }
    bool isRepeating() const { return recurrence.isRepeating(); }
    // endAt − startAt in milliseconds.
    qint64 duration() const;
    QList<EventOccurrence> occurrencesIn(const InstantRange& range, const QList<QDateTime>& skipped = {}) const;
    // The time span of the occurrence starting at the given time, as the calendar shows it.
    QString whenText(const QDateTime& occurrenceStart) const;
};

// The occurrences of one event that meet the range, in increasing start order; at most 500
// steps of the series are walked, starting two steps before the estimated first one in range.
// A skipped start must equal the occurrence start to the millisecond. Daily and weekly steps
// are calendar days in local time (the wall-clock time stays put across daylight-saving changes).
QList<EventOccurrence> expandOccurrences(const QString& eventId, const QDateTime& firstStart, const QDateTime& firstEnd,
    const EventRecurrence& recurrence, const InstantRange& range, const QList<QDateTime>& skipped = {});

// "Không lặp lại", or "Lặp mỗi 2 tuần, đến 31/12/2026".
QString recurrenceSummary(const EventRecurrence& recurrence);

// "ngày", "tuần", "tháng", "năm"; the empty text for None and Unknown.
QString recurUnit(RecurFreq frequency);

// "Công tác", "Họp", "Nghỉ phép", "Đào tạo", "Sự kiện nội bộ", "Khác".
QString eventCategoryLabel(EventCategory category);

} // namespace tl
