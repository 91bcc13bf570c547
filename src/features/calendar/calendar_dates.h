#pragma once

// Local calendar dates shared by the calendar page, the month grids, the day list and the time
// grid. Days are stepped on the calendar (QDate::addDays), so a daylight-saving change never
// moves a day.

#include <QDate>
#include <QList>
#include <QString>

namespace tl {

// The Monday of the date's week and the six days after it.
QList<QDate> weekDaysOf(QDate date);
// The first cell of a 6 × 7 month grid: the 1st of the month, or the Monday before it.
QDate gridStartOfMonth(QDate date);
// "10 – 16/03/2025", "28/04 – 04/05/2025", "30/12/2024 – 05/01/2025" (first and last day used).
QString weekHeadline(const QList<QDate>& days);
// "Thứ Hai, 02/06/2025".
QString dayHeadline(QDate date);

} // namespace tl
