#pragma once

// The due field of the task form and the subtask editor: the date ("d 'Tháng' M, y") and time,
// a tap opens the due-date picker, and the quick chips "Hôm nay", "Ngày mai", "Cuối tuần",
// "+1 tuần" below it.

#include <QDateTime>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QHBoxLayout;

namespace tl {

class TaskDueField : public QWidget {
    Q_OBJECT
public:
    // `clearable`: a small clear button while a due time is set (the subtask editor's).
    TaskDueField(bool clearable, std::function<QDate()> today = {}, QWidget* parent = nullptr);

    std::optional<QDateTime> due() const { return due_; }
    void setDue(const std::optional<QDateTime>& due);
    QList<QAbstractButton*> chips() const { return chips_; }
    QString dateText() const;
    QString timeText() const;

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> pick();
    void sync();

    bool clearable_;
    std::function<QDate()> today_;
    std::optional<QDateTime> due_;
    QWidget* box_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* time_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    QHBoxLayout* chipRow_ = nullptr;
    QList<QAbstractButton*> chips_;
};

QString vietnameseDueDate(const QDate& date);

} // namespace tl
