/*
 * Computes the seven days of a week and the first cell of a month grid from any date, and formats
 * week and day headlines, building on the pickers' Monday and first-of-month helpers.
 */
#include "src/features/calendar/calendar_dates.h"

#include "src/core/widgets/pickers/calendar_math.h"

namespace tl {

QList<QDate> weekDaysOf(QDate date)
{
    const QDate monday = pickers::mondayOnOrBefore(date);
    QList<QDate> days;
    days.reserve(7);
    for (int i = 0; i < 7; ++i)
        days.append(monday.addDays(i));
    return days;
}

QDate gridStartOfMonth(QDate date)
{
    return pickers::mondayOnOrBefore(pickers::firstOfMonth(date));
}

QString weekHeadline(const QList<QDate>& days)
{
    if (days.isEmpty())
        return {};
    const QDate a = days.first();
    const QDate b = days.last();
    const QString dash = QStringLiteral(" – ");
    const QString end = b.toString(QStringLiteral("dd/MM/yyyy"));
    // The start is shortened by what it shares with the end: 28/04/2025 to 04/05/2025 share the
    // year, so the result is "28/04 – 04/05/2025".
    if (a.year() == b.year() && a.month() == b.month())
        return a.toString(QStringLiteral("dd")) + dash + end;
    if (a.year() == b.year())
        return a.toString(QStringLiteral("dd/MM")) + dash + end;
    return a.toString(QStringLiteral("dd/MM/yyyy")) + dash + end;
}

QString dayHeadline(QDate date)
{
    static const char* const names[] = {"Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy", "Chủ nhật"};
    const int weekday = date.dayOfWeek();
    // QDate::dayOfWeek gives 0 for an invalid date, which yields an empty headline; valid dates
    // give 1 (Monday) to 7, so names[weekday - 1] starts at Monday.
    if (weekday < 1)
        return {};
    return QString::fromUtf8(names[weekday - 1]) + QStringLiteral(", ") + date.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace tl
