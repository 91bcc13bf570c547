/*
 * Declares the new-leave form page. Its public accessors expose the field widgets, the reason
 * edit, the submit button, the day-part buttons, the hint, the range-error label and a read-only
 * view of the input. All state changes go through the private picker coroutines and refresh.
 */
#pragma once

#include "src/core/models/mini_profile.h"
#include "src/features/leaves/leave_navigation.h"
#include "src/features/leaves/leave_rules.h"

#include <QWidget>

#include <optional>

#include <QCoro/QCoroTask>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tl {

class LeaveFieldButton;

namespace state {
class ProviderContainer;
}

// "/leaves/new": type, span, approver, reason and handover person; sends through LeaveActions
// and closes on "ok".
class LeaveFormPage : public QWidget {
    Q_OBJECT
public:
    // Names the form's field buttons, which field() maps to widgets.
    enum class Field { Type, StartDate, EndDate, HourDate, From, To, Approver, Handover };

    LeaveFormPage(state::ProviderContainer& container, LeaveNavigation navigation, QWidget* parent = nullptr);

    // Returns the widget for f, or null for a value outside Field.
    LeaveFieldButton* field(Field f) const;
    QPlainTextEdit* reasonEdit() const { return reason_; }
    QPushButton* submitButton() const { return submit_; }
    // The three day-part buttons ("Cả ngày", "Sáng", "Chiều"), shown for a single day.
    QList<QPushButton*> dayPartButtons() const { return dayParts_; }
    // Empty while the hint is hidden.
    QString hintText() const;
    QLabel* rangeError() const { return rangeError_; }
    const leaves::FormInput& input() const { return input_; }
    bool isSubmitting() const { return submitting_; }

private:
    void buildUi();
    void refresh();
    QCoro::Task<> pickType();
    QCoro::Task<> pickDate(bool start);
    QCoro::Task<> pickTime(bool to);
    QCoro::Task<> pickApprover();
    QCoro::Task<> pickHandover();
    QCoro::Task<> submit();

    state::ProviderContainer& container_;
    LeaveNavigation navigation_;
    // Type, dates, times and day part; the state that refresh draws the form from.
    leaves::FormInput input_;
    // Required to submit, and it must carry an id.
    std::optional<MiniProfile> approver_;
    std::optional<MiniProfile> handover_;
    // True only while createLeave is being awaited.
    bool submitting_ = false;

    LeaveFieldButton* type_ = nullptr;
    // Exactly one of hourlyBox_ and daysBox_ is visible, depending on the leave type.
    QWidget* hourlyBox_ = nullptr;
    QWidget* daysBox_ = nullptr;
    LeaveFieldButton* hourDate_ = nullptr;
    LeaveFieldButton* from_ = nullptr;
    LeaveFieldButton* to_ = nullptr;
    LeaveFieldButton* startDate_ = nullptr;
    LeaveFieldButton* endDate_ = nullptr;
    QLabel* rangeError_ = nullptr;
    QWidget* dayPartBox_ = nullptr;
    QList<QPushButton*> dayParts_;
    LeaveFieldButton* approverField_ = nullptr;
    QPlainTextEdit* reason_ = nullptr;
    LeaveFieldButton* handoverField_ = nullptr;
    QPushButton* submit_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace tl
