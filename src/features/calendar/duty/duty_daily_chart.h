#pragma once

#include "src/core/models/duty_roster.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace tl {

// The report's day-by-day chart as one painted widget: a bar per day (full height in the log's
// status colour, a faint stub without a log), "dd/MM" under every step-th bar, the hovered day's
// tooltip, and changes of the bars animated linearly over 150 ms.
class DutyDailyChart : public QWidget {
    Q_OBJECT
public:
    explicit DutyDailyChart(QWidget* parent = nullptr);
    // The logs in ascending date order; the later log of a date wins.
    void setData(QList<QDate> days, const QList<DutyRosterLog>& logs, bool dark);

    int barAt(QPoint point) const; // -1 outside the bars
    QRectF barRect(int index) const; // at full animation
    QStringList tooltipLines(int index) const;
    int hovered() const { return hovered_; }
    void hoverAt(QPoint point);
    QSize sizeHint() const override { return {400, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal slotWidth() const;
    qreal heightOf(int index) const;

    QList<QDate> days_;
    QList<std::optional<DutyLogStatus>> status_; // per day; none without a log
    QList<QString> names_; // per day: the log's assignee, "" without an embed
    QList<qreal> from_; // bar values when the animation started
    QList<qreal> to_;
    bool dark_ = false;
    qreal t_ = 1;
    int hovered_ = -1;
    QVariantAnimation* anim_;
};

} // namespace tl
