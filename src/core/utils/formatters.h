#pragma once

// The shared Vietnamese formats of times, dates, sizes and message previews. Every function
// works on local time (a UTC value is converted first); `now` is there for tests and replays.

#include <QDateTime>
#include <QString>

#include "src/core/models/message.h"

namespace tl {

class Formatters {
public:
    static QString clock(const QDateTime& time); // "HH:mm"
    static QString date(const QDateTime& time); // "dd/MM/yyyy"
    static QString dateTime(const QDateTime& time); // "HH:mm dd/MM/yyyy"
    static QString weekdayName(int dayOfWeek); // 1 = Monday … 7 = Sunday: "Thứ Hai" … "Chủ Nhật"

    // Day divider: "Hôm nay", "Hôm qua", else "Thứ Hai, 05/01/2026".
    static QString dayLabel(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime());
    // In the conversation: "HH:mm", "Hôm qua, HH:mm", "dd/MM, HH:mm", "dd/MM/yyyy, HH:mm".
    static QString messageTimestamp(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime());
    // Right edge of a chat-list entry and the activity log, by the exact time elapsed.
    static QString chatListTime(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime());

    // "1023 B", "1.5 KB", "12.0 MB", "1.0 GB" (1024-based, one decimal rounded half up).
    static QString fileSize(qint64 bytes);

    // One-line preview of a message by its content type.
    static QString messagePreview(const QString& content, ContentType contentType);

    // Registers the Vietnamese relative-time phrases under "vi"; later calls do nothing.
    static void install();

    // Whole calendar days from the time's local date to today's (0 today, 1 yesterday, negative
    // for days to come).
    static qint64 calendarDayDifference(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime());
};

} // namespace tl
