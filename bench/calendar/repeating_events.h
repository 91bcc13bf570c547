/*
 * Builds n one-hour recurring events, each field picked from the index by modulo, so every call
 * with the same n returns the same list. Titles cycle every 5, places every 4, repeat rules every
 * 4 and intervals every 3.
 */
#pragma once

// 1,000 repeating events of every frequency, shared by the calendar benchmarks.

#include "src/core/models/calendar_event.h"

#include <QList>

namespace tl::bench {

inline QList<CalendarEvent> repeatingEvents(int n)
{
    static const char* const titles[] = {"Giao ban", "Họp khách hàng", "Đào tạo", "Phỏng vấn", "Chốt sổ"};
    static const char* const places[] = {"Phòng họp tầng 5", "Trực tuyến", "Đà Nẵng", "Hội trường"};
    const RecurFreq freqs[] = {RecurFreq::Daily, RecurFreq::Weekly, RecurFreq::Weekly, RecurFreq::Monthly};
    QList<CalendarEvent> out;
    for (int i = 0; i < n; ++i) {
        CalendarEvent e;
        e.id = QString::number(i);
        e.title = QString::fromUtf8(titles[i % 5]) + QLatin1Char(' ') + QString::number(i);
        e.location = QString::fromUtf8(places[i % 4]);
        // Starts spread over the first 200 days of 2025, at hours 8 to 16 and minutes 0, 15, 30 or
        // 45; for i = 205: day 5 (2025-01-06), hour 8 + 7 = 15, minute 15.
        e.startAt = QDateTime(QDate(2025, 1, 1).addDays(i % 200), QTime(8 + i % 9, (i % 4) * 15));
        e.endAt = e.startAt.addSecs(3600);
        // Half the events repeat weekly, a quarter daily and a quarter monthly; for i = 205:
        // Weekly (205 % 4 = 1), interval 1 + 1 = 2.
        e.recurrence.repeatFreq = freqs[i % 4];
        e.recurrence.repeatInterval = 1 + i % 3;
        out.append(e);
    }
    return out;
}

} // namespace tl::bench
