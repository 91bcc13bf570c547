#pragma once

// The roster's cadence (start date and daily reminder time) and rotation (one person per weekday)
// pickers of the event form's duty mode. Each works on a private copy: "Xong" gives the new value,
// anything else nothing.

#include "src/core/models/mini_profile.h"
#include "src/core/utils/vn_search.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QTime>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tl {

class LeavePickerShell;

namespace state {
class ProviderContainer;
}
namespace list {
class ListView;
}

struct DutyCadence {
    QDateTime startDate; // only its calendar date counts
    QTime notifyTime;
    // HH:MM, two digits each.
    QString notifyTimeText() const;
    bool operator==(const DutyCadence&) const = default;
};
// "Nhắc HH:MM mỗi ngày, áp dụng từ dd/MM/yyyy".
QString dutyCadenceSummary(const DutyCadence& cadence);
// "Thứ 2" … "Thứ 7".
QString dutyWeekdayLabel(int weekday);

// Weekday → person, in insertion order.
using DutyRotation = QList<QPair<int, MiniProfile>>;

QCoro::Task<std::optional<DutyCadence>> showDutyCadencePicker(QWidget* context, DutyCadence current);
QCoro::Task<std::optional<DutyRotation>> showDutyRotationPicker(QWidget* context, DutyRotation current);

class DutyCadenceSheet : public QWidget {
    Q_OBJECT
public:
    explicit DutyCadenceSheet(DutyCadence initial, QWidget* parent = nullptr);
    DutyCadence value() const { return value_; }
    QString summaryText() const;
    QStringList rowValues() const;
    QPushButton* doneButton() const { return done_; }
    QPushButton* cancelButton() const { return cancel_; }
    QCoro::Task<> pickStartDate();
    QCoro::Task<> pickNotifyTime();

signals:
    void finished(std::optional<DutyCadence> value);

private:
    void refresh();

    DutyCadence value_;
    LeavePickerShell* shell_;
    QPushButton* startRow_;
    QPushButton* timeRow_;
    QLabel* footer_;
    QPushButton* done_;
    QPushButton* cancel_;
};

class DutyRotationBody : public QWidget {
    Q_OBJECT
public:
    DutyRotationBody(state::ProviderContainer* container, DutyRotation initial, QWidget* parent = nullptr);
    ~DutyRotationBody() override;
    DutyRotation value() const { return assign_; }
    std::optional<int> editing() const { return editing_; }
    // The titles of the rows shown, in order, then the text shown instead of rows, if any.
    QStringList rowTitles() const;
    QString countText() const;
    QPushButton* doneButton() const { return done_; }
    QLineEdit* searchField() const { return search_; }
    list::ListView* view() const { return view_; }
    void openPickPerson(int weekday);
    void assignPerson(const MiniProfile& person);
    void clearWeekday();
    void backToOverview();
    void tapRow(int index);

signals:
    void finished(std::optional<DutyRotation> value);

private:
    struct Candidate {
        MiniProfile person;
        QString department;
        VnSearchText text; // "name department", folded once per list
    };
    class Row;
    class Source;
    void rebuildCandidates();
    void rebuild();

    state::ProviderContainer* container_;
    DutyRotation assign_;
    std::optional<int> editing_;
    QString query_; // folded once per keystroke
    QList<Candidate> candidates_;
    bool loaded_ = false;
    bool failed_ = false;
    std::unique_ptr<Source> source_;
    LeavePickerShell* shell_ = nullptr;
    list::ListView* view_ = nullptr;
    QLabel* message_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* footerText_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace tl
