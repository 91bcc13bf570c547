#include "src/features/calendar/views/occurrence_list.h"

namespace tl {

namespace {
const QString kWeekdays[] = {QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("T4"), QStringLiteral("T5"),
    QStringLiteral("T6"), QStringLiteral("T7"), QStringLiteral("CN")};
}

QString occurrenceDayText(const QDateTime& time)
{
    const QDate d = time.date();
    return kWeekdays[d.dayOfWeek() - 1] + QStringLiteral(", ") + d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString occurrenceTimeText(const CalendarEvent& event, const QDateTime& start)
{
    if (event.allDay)
        return QStringLiteral("Cả ngày");
    const QDateTime end = start.addMSecs(event.duration());
    const QString s = start.toString(QStringLiteral("HH:mm"));
    if (end.date() == start.date())
        return s + QStringLiteral(" – ") + end.toString(QStringLiteral("HH:mm"));
    return s + QStringLiteral(" → ") + end.toString(QStringLiteral("dd/MM HH:mm"));
}

QString occurrenceListText(const QList<QDateTime>& times)
{
    QStringList parts;
    parts.reserve(times.size());
    for (const QDateTime& t : times)
        parts.append(t.toString(QStringLiteral("dd/MM")));
    return parts.join(QStringLiteral(", "));
}

OccurrenceList::OccurrenceList(const CalendarEvent& event, const QList<QDateTime>& skipped, const QDateTime& now)
{
    const QDateTime today(now.date(), QTime(0, 0));
    const QDateTime end = event.recurrence.repeatUntil ? event.recurrence.repeatUntil->addSecs(86400)
                                                       : today.addSecs(qint64(365) * 86400);
    QList<EventOccurrence> upcoming;
    if (event.isActive() && end > today)
        for (const EventOccurrence& o : event.occurrencesIn({today, end}))
            if (o.start > now)
                upcoming.append(o);
    rows_ = upcoming.mid(0, kMaxRows);
    hidden_ = int(upcoming.size() - rows_.size());
    for (const QDateTime& t : skipped)
        serverSkipped_.insert(t.toMSecsSinceEpoch());
}

bool OccurrenceList::willSkip(int row) const
{
    const qint64 ms = rows_[row].start.toMSecsSinceEpoch();
    return serverSkipped_.contains(ms) != toggled_.contains(ms);
}

bool OccurrenceList::isChanged(int row) const
{
    return toggled_.contains(rows_[row].start.toMSecsSinceEpoch());
}

void OccurrenceList::toggle(int row)
{
    const qint64 ms = rows_[row].start.toMSecsSinceEpoch();
    if (!toggled_.remove(ms))
        toggled_.insert(ms);
}

OccurrenceChanges OccurrenceList::changes() const
{
    OccurrenceChanges out;
    for (const EventOccurrence& o : rows_) {
        const qint64 ms = o.start.toMSecsSinceEpoch();
        if (!toggled_.contains(ms))
            continue;
        (serverSkipped_.contains(ms) ? out.restore : out.skip).append(o.start);
    }
    return out;
}

QString OccurrenceList::footerText() const
{
    const OccurrenceChanges c = changes();
    if (c.isEmpty())
        return QStringLiteral("Chưa đổi buổi nào");
    QStringList parts;
    if (!c.skip.isEmpty())
        parts.append(QStringLiteral("Bỏ %1 buổi").arg(c.skip.size()));
    if (!c.restore.isEmpty())
        parts.append(QStringLiteral("Mở lại %1 buổi").arg(c.restore.size()));
    return parts.join(QStringLiteral(" · "));
}

QString OccurrenceList::noteText() const
{
    if (hidden_ < 1)
        return {};
    return QStringLiteral("Chỉ hiện %1 buổi gần nhất (còn %2 buổi nữa).").arg(kMaxRows).arg(hidden_);
}

} // namespace tl
