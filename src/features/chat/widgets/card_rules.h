#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// The shared decisions of the chat's cards: date and due texts, member badges, call lengths,
// leave ranges, calendar texts and styles, duty dates. Pure functions of their arguments.
namespace tl::cards {

// A coloured label: a status pill or a chip (the icon is an AppIcons name).
struct Badge {
    QColor color;
    QString label;
    QString icon;
    bool operator==(const Badge&) const = default;
};

// A non-empty text parsing as an ISO-8601 date or date-time, in local time; none otherwise.
std::optional<QDateTime> parseDeadlineDate(const QJsonValue& value);
// "HH:mm dd/MM".
QString fmtDeadlineDue(const QDateTime& local);
// A task member's answer to a deadline card; none for "pending" and unknown words.
std::optional<Badge> memberStatusBadge(
    const QString& status, const std::optional<QDateTime>& extension, const std::optional<QString>& note);
// The due chip of a task invitation, against `now`.
std::optional<Badge> dueInfo(const QJsonValue& dueDate, bool dark, const QDateTime& now);
// "m:ss", or "h:mm:ss" from an hour.
QString fmtDuration(qint64 seconds);
// The range line of the leave cards.
QString leaveRangeText(
    const std::optional<QDateTime>& start, const std::optional<QDateTime>& end, bool hourly, double days);
// The calendar card's time texts.
QString calendarWhenText(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end, bool allDay);
QString calendarTimeOnly(const QDateTime& start, const std::optional<QDateTime>& end);
// The change list of an updated event from its "changed" value.
QString calendarUpdatedSubtitle(const QJsonValue& changed);

struct CalendarStyle {
    QColor color;
    QString icon;
    QString label;
    QString subtitle;
    bool operator==(const CalendarStyle&) const = default;
};
CalendarStyle calendarStyle(const QString& kind, bool late, bool dark, int occurrences);
// "dd/MM/yyyy" of a date or date-time value; none when it does not parse.
std::optional<QString> dutyDateText(const QJsonValue& value);

// Whole calendar days from start to end, both included (the handover card's day count).
int inclusiveDays(const QDateTime& start, const QDateTime& end);

} // namespace tl::cards
