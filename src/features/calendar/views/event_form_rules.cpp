/*
 * Pure helpers behind the event form. They hold the fixed table of type options with their keys,
 * Vietnamese labels and icon names, and they convert between TypeOption and EventCategory. They
 * also judge an EventFormCheck snapshot for submit and for the hint text, and they format field
 * texts. Finally, they turn member ids or weekday assignees into MiniProfile values using a list
 * of profiles. None of these functions keeps state apart from the option table, which is built
 * once.
 */
#include "src/features/calendar/views/event_form_rules.h"

#include <QHash>

namespace tl {

const QList<TypeOptionInfo>& typeOptions()
{
    // A function-local static is built on the first call and shared after that. Other must stay
    // last because typeOptionInfo falls back to the last entry.
    static const QList<TypeOptionInfo> options {
        {TypeOption::BusinessTrip, QStringLiteral("business_trip"), QStringLiteral("Công tác"),
            QStringLiteral("airplane")},
        {TypeOption::Meeting, QStringLiteral("meeting"), QStringLiteral("Họp"), QStringLiteral("users-three")},
        {TypeOption::Leave, QStringLiteral("leave"), QStringLiteral("Nghỉ phép"), QStringLiteral("umbrella")},
        {TypeOption::Training, QStringLiteral("training"), QStringLiteral("Đào tạo"), QStringLiteral("graduation-cap")},
        {TypeOption::InternalEvent, QStringLiteral("internal_event"), QStringLiteral("Sự kiện nội bộ"),
            QStringLiteral("sparkle")},
        {TypeOption::DutyRoster, QStringLiteral("duty_roster"), QStringLiteral("Trực nhật"),
            QStringLiteral("calendar-check")},
        {TypeOption::Other, QStringLiteral("other"), QStringLiteral("Khác"), QStringLiteral("squares-four")},
    };
    return options;
}

const TypeOptionInfo& typeOptionInfo(TypeOption option)
{
    for (const TypeOptionInfo& info : typeOptions())
        if (info.option == option)
            return info;
    // The search is linear over seven entries; an option not found in the table yields the Other
    // entry.
    return typeOptions().last();
}

// EventCategory has no duty roster, so this never yields DutyRoster; Other and any unlisted value
// fall through to Other.
TypeOption typeOptionOf(EventCategory category)
{
    switch (category) {
    case EventCategory::BusinessTrip:
        return TypeOption::BusinessTrip;
    case EventCategory::Meeting:
        return TypeOption::Meeting;
    case EventCategory::Leave:
        return TypeOption::Leave;
    case EventCategory::Training:
        return TypeOption::Training;
    case EventCategory::InternalEvent:
        return TypeOption::InternalEvent;
    case EventCategory::Other:
        break;
    }
    return TypeOption::Other;
}

// This inverts typeOptionOf for five options; DutyRoster has no category and yields nullopt, so
// callers must handle the empty case.
std::optional<EventCategory> categoryOf(TypeOption option)
{
    switch (option) {
    case TypeOption::BusinessTrip:
        return EventCategory::BusinessTrip;
    case TypeOption::Meeting:
        return EventCategory::Meeting;
    case TypeOption::Leave:
        return EventCategory::Leave;
    case TypeOption::Training:
        return EventCategory::Training;
    case TypeOption::InternalEvent:
        return EventCategory::InternalEvent;
    case TypeOption::DutyRoster:
        return std::nullopt;
    case TypeOption::Other:
        break;
    }
    return EventCategory::Other;
}

TypeOption currentTypeOption(ScheduleType type, EventCategory category)
{
    return type == ScheduleType::DutyRoster ? TypeOption::DutyRoster : typeOptionOf(category);
}

// Editing a duty roster locks every option. Editing an event disables only DutyRoster, so an event
// cannot become a roster. A new form allows all seven options.
bool typeOptionEnabled(TypeOption option, const EventFormTarget& target)
{
    if (target.dutyRosterId)
        return false;
    if (option == TypeOption::DutyRoster && target.eventId)
        return false;
    return true;
}

// The format is "HH:mm dd/MM", with "/yyyy" appended only when the year differs from today's.
// All-day drops the time part.
QString eventFormTimeText(const std::optional<QDateTime>& time, bool allDay, QDate today)
{
    if (!time)
        return QStringLiteral("Chọn thời gian");
    const QDate day = time->date();
    QString date = day.toString(QStringLiteral("dd/MM"));
    if (day.year() != today.year())
        date += QLatin1Char('/') + QString::number(day.year());
    if (allDay)
        return date;
    return time->toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') + date;
}

bool timeInvalid(const EventFormCheck& form)
{
    // Only events are checked, and only when both times are set. Equal start and end count as
    // invalid because end must be strictly later.
    return form.type == ScheduleType::Event && form.start && form.end && !(*form.end > *form.start);
}

// Only one hint is shown, in this order: title, then weekdays for a roster, then time. An event
// missing a time gets no hint here, though canSubmit still refuses it.
std::optional<QString> missingHint(const EventFormCheck& form)
{
    if (form.title.trimmed().isEmpty())
        return QStringLiteral("Chưa nhập tiêu đề.");
    if (form.type == ScheduleType::DutyRoster && form.assignedWeekdays == 0)
        return QStringLiteral("Cần gán ít nhất 1 thứ có người trực.");
    if (timeInvalid(form))
        return QStringLiteral("Giờ kết thúc phải sau giờ bắt đầu.");
    return std::nullopt;
}

// A whitespace-only title counts as blank. A roster needs at least one assigned weekday and
// ignores times. An event needs both times with end strictly after start.
bool canSubmit(const EventFormCheck& form)
{
    if (form.saving || form.title.trimmed().isEmpty())
        return false;
    if (form.type == ScheduleType::DutyRoster)
        return form.assignedWeekdays > 0;
    return form.start && form.end && !timeInvalid(form);
}

// For example, 09:00 to 10:30 gives 5400. A missing time, or an end not after start, falls back to
// 3600, one hour.
qint64 keptLengthSecs(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end)
{
    if (start && end && *end > *start)
        return start->secsTo(*end);
    return 3600;
}

namespace {
// An id with no profile gets the placeholder name "Thành viên" and no avatar; the last field is
// always nullopt.
MiniProfile personOf(const QString& id, const QHash<QString, const Profile*>& byId)
{
    const Profile* p = byId.value(id);
    return MiniProfile {
        id, p ? p->displayName : QStringLiteral("Thành viên"), p ? p->avatarUrl : std::nullopt, std::nullopt};
}
// The stored pointers point into profiles, so the index is valid only while that list lives
// unchanged. With a duplicate id, the later profile replaces the earlier one.
QHash<QString, const Profile*> index(const QList<Profile>& profiles)
{
    QHash<QString, const Profile*> byId;
    for (const Profile& p : profiles)
        byId.insert(p.id, &p);
    return byId;
}
} // namespace

// The order of ids is kept, and duplicates in ids are kept too. Every id equal to skip is dropped.
QList<MiniProfile> membersFromIds(
    const QStringList& ids, const QList<Profile>& profiles, const std::optional<QString>& skip)
{
    const auto byId = index(profiles);
    QList<MiniProfile> out;
    for (const QString& id : ids)
        if (!skip || id != *skip)
            out.append(personOf(id, byId));
    return out;
}

// The result has one entry per weekday key, with people resolved through the same fallback as
// membersFromIds.
QMap<int, MiniProfile> weekdayPeople(const QMap<int, QString>& assignees, const QList<Profile>& profiles)
{
    const auto byId = index(profiles);
    QMap<int, MiniProfile> out;
    for (auto it = assignees.cbegin(); it != assignees.cend(); ++it)
        out.insert(it.key(), personOf(it.value(), byId));
    return out;
}

// The text is read as "H:M". For example, "9:5" gives 09:05. A non-numeric hour becomes 8, and a
// missing or bad minute becomes 0. An out-of-range time such as "25:00" is invalid and falls back
// to 08:00. Pieces after the second are ignored.
QTime notifyTimeFromText(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    bool ok = false;
    int hour = pieces.value(0).toInt(&ok);
    if (!ok)
        hour = 8;
    int minute = 0;
    if (pieces.size() > 1) {
        minute = pieces.at(1).toInt(&ok);
        if (!ok)
            minute = 0;
    }
    const QTime time(hour, minute);
    return time.isValid() ? time : QTime(8, 0);
}

// Zero invitees reads as only the current user.
QString membersFieldText(qsizetype count)
{
    return count == 0 ? QStringLiteral("Chỉ mình tôi") : QStringLiteral("%1 người được mời").arg(count);
}

// The denominator is fixed at 6.
QString weekdaysFieldText(qsizetype count)
{
    return count == 0 ? QStringLiteral("Chưa gán thứ nào") : QStringLiteral("Đã gán %1/6 thứ").arg(count);
}

} // namespace tl
