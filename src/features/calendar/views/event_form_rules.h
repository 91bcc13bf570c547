#pragma once

// The event form's decisions, apart from its widgets: what the time fields read, when the form
// may be sent and what it still lacks, which kinds of work may be chosen, and how a stored event
// or roster becomes the form's people.

#include "src/core/models/calendar_event.h"
#include "src/core/models/mini_profile.h"
#include "src/core/models/profile.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QTime>

#include <optional>

namespace tl {

enum class ScheduleType { Event, DutyRoster };

// The seven rows of "Loại việc": the six event categories and the duty roster.
enum class TypeOption { BusinessTrip, Meeting, Leave, Training, InternalEvent, DutyRoster, Other };

struct TypeOptionInfo {
    TypeOption option;
    QString key;
    QString label;
    QString icon;
};
// In the order the list shows them.
const QList<TypeOptionInfo>& typeOptions();
const TypeOptionInfo& typeOptionInfo(TypeOption option);
TypeOption typeOptionOf(EventCategory category);
// The category an option stands for; none for the duty roster.
std::optional<EventCategory> categoryOf(TypeOption option);
// The option marked in the head: the roster while in roster mode, else the category's option.
TypeOption currentTypeOption(ScheduleType type, EventCategory category);

// What the form edits: a new item, a stored event, or the stored roster.
struct EventFormTarget {
    std::optional<QString> eventId;
    std::optional<QString> dutyRosterId;
    bool isEdit() const { return eventId || dutyRosterId; }
    bool typeLocked() const { return dutyRosterId.has_value(); }
};
// Editing the roster locks every row; a stored event may not become the roster.
bool typeOptionEnabled(TypeOption option, const EventFormTarget& target);

// "Chọn thời gian", "09:00 15/03", "15/03" (all day), the year only when not `today`'s.
QString eventFormTimeText(const std::optional<QDateTime>& time, bool allDay, QDate today);

struct EventFormCheck {
    ScheduleType type = ScheduleType::Event;
    QString title; // as typed
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    int assignedWeekdays = 0;
    bool saving = false;
};
bool timeInvalid(const EventFormCheck& form);
// The first requirement still missing, or none.
std::optional<QString> missingHint(const EventFormCheck& form);
bool canSubmit(const EventFormCheck& form);

// The length a new start keeps: the current one when the end is after the start, else an hour.
qint64 keptLengthSecs(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);

// The people behind ids, named from the profile list ("Thành viên" when missing); `skip` is left out.
QList<MiniProfile> membersFromIds(
    const QStringList& ids, const QList<Profile>& profiles, const std::optional<QString>& skip = std::nullopt);
QMap<int, MiniProfile> weekdayPeople(const QMap<int, QString>& assignees, const QList<Profile>& profiles);

// A stored "HH:MM" reminder: hour 8 when the hour piece is no number, minute 0 when the minute
// piece is missing or no number.
QTime notifyTimeFromText(const QString& text);

// "Chỉ mình tôi" or "3 người được mời".
QString membersFieldText(qsizetype count);
// "Chưa gán thứ nào" or "Đã gán 3/6 thứ".
QString weekdaysFieldText(qsizetype count);

} // namespace tl
