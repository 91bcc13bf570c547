#pragma once

// The sheet in which the event form chooses how an event repeats. It edits a private copy and
// hands a value back only on "Xong".

#include "src/core/models/calendar_event.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace tl {

class LeavePickerShell;

struct UntilPreset {
    QString label;
    QDate date;
};

// "3 tháng", "6 tháng", "1 năm" after the anchor's day (clamped to the month's last day) and
// "Hết năm <year>".
QList<UntilPreset> untilPresets(const QDateTime& anchor);
bool sameDay(const QDateTime& a, const QDateTime& b);
// The last allowed start of a series ending on `day`: the day's last millisecond, so an
// occurrence later that day still belongs to it.
QDateTime repeatEndOfDay(QDate day);

class RecurrenceSheet : public QWidget {
    Q_OBJECT
public:
    RecurrenceSheet(const EventRecurrence& initial, const QDateTime& anchor, QWidget* parent = nullptr);

    // What the sheet stands for now.
    EventRecurrence value() const;
    LeavePickerShell* shell() const { return shell_; }
    // The button of the given text in the sheet (rows, chips, steppers, footer), for tests.
    QAbstractButton* button(const QString& text) const;

    void chooseFrequency(RecurFreq freq);
    void setInterval(qint64 interval);
    void setUntil(std::optional<QDate> until);

signals:
    // "Xong" with the value, or nothing on "Huỷ".
    void finished(std::optional<EventRecurrence> value);

private:
    void rebuild();
    void pickUntil();

    QDateTime anchor_;
    RecurFreq freq_;
    qint64 interval_;
    std::optional<QDate> until_;
    LeavePickerShell* shell_ = nullptr;
};

// Opens the sheet (a bottom sheet when narrow, a dialog when wide); nothing when cancelled.
QCoro::Task<std::optional<EventRecurrence>> showRecurrencePicker(
    QWidget* context, EventRecurrence initial, QDateTime anchor);

} // namespace tl

Q_DECLARE_METATYPE(tl::EventRecurrence)
