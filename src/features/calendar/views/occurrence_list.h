#pragma once

// The upcoming occurrences of a series as the manage-occurrences sheet lists them, the user's
// toggles over them and the texts that show occurrence dates.

#include "src/core/models/calendar_event.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace tl {

// "T2, 02/06/2025".
QString occurrenceDayText(const QDateTime& time);
// "Cả ngày", "09:00 – 10:00", or "23:00 → 03/06 01:00" when it ends on a later day.
QString occurrenceTimeText(const CalendarEvent& event, const QDateTime& start);
// "02/06, 09/06".
QString occurrenceListText(const QList<QDateTime>& times);

// What "Lưu" returns: the starts to skip and to restore, each in list order.
struct OccurrenceChanges {
    QList<QDateTime> restore;
    QList<QDateTime> skip;
    bool isEmpty() const { return restore.isEmpty() && skip.isEmpty(); }
};

class OccurrenceList {
public:
    static constexpr int kMaxRows = 60;

    OccurrenceList(const CalendarEvent& event, const QList<QDateTime>& skipped, const QDateTime& now);

    const QList<EventOccurrence>& rows() const { return rows_; }
    int hidden() const { return hidden_; }
    bool willSkip(int row) const;
    bool isChanged(int row) const;
    void toggle(int row);
    OccurrenceChanges changes() const;
    // "Bỏ 2 buổi · Mở lại 1 buổi", or "Chưa đổi buổi nào".
    QString footerText() const;
    // "Chỉ hiện 60 buổi gần nhất (còn 5 buổi nữa)."; empty when nothing is hidden.
    QString noteText() const;

private:
    QList<EventOccurrence> rows_;
    int hidden_ = 0;
    QSet<qint64> serverSkipped_;
    QSet<qint64> toggled_;
};

} // namespace tl
