#pragma once

// The manager's cancellation of a range of days and the member's swap request: each an entry
// function over a sheet body that tests can also build alone.

#include "src/core/models/duty_roster.h"
#include "src/core/models/mini_profile.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tl {

class LeavePickerShell;
class ModalRoute;

namespace state {
class ProviderContainer;
}

// The range picker "Chọn ngày huỷ trực", then the reason sheet; nothing comes back.
QCoro::Task<> showDutyManagerCancelSheet(QWidget* context, DutyRoster roster);
// The swap request sheet, at its first step, or at the colleague step with `initialFromDate`.
QCoro::Task<> showDutySwapRequestSheet(
    QWidget* context, DutyRoster roster, std::optional<QDate> initialFromDate = std::nullopt);

// The reason sheet of a picked range.
class DutyCancelReasonBody : public QWidget {
    Q_OBJECT
public:
    DutyCancelReasonBody(
        state::ProviderContainer* container, DutyRoster roster, QDate from, QDate to, QWidget* parent = nullptr);
    QPlainTextEdit* reason() const { return reason_; }
    QPushButton* sendButton() const { return send_; }
    LeavePickerShell* shell() const { return shell_; }
    QCoro::Task<> send();

signals:
    void done();

private:
    void refresh();

    QPointer<state::ProviderContainer> container_;
    DutyRoster roster_;
    QDate from_;
    QDate to_;
    QPlainTextEdit* reason_;
    QPushButton* send_;
    LeavePickerShell* shell_;
    bool sending_ = false;
};

// The two steps of a swap request.
class DutySwapRequestBody : public QWidget {
    Q_OBJECT
public:
    enum class Step { MyDate, Colleague };
    DutySwapRequestBody(state::ProviderContainer* container, DutyRoster roster, std::optional<QDate> initialFromDate,
        QWidget* parent = nullptr);

    Step step() const { return step_; }
    QStringList rowTitles() const; // the rows of the step, or its empty text
    QString summary() const;
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* backButton() const { return back_; }
    void tapRow(int index);
    QCoro::Task<> send();

signals:
    void done();

private:
    void rebuild();
    void watchWeek();

    QPointer<state::ProviderContainer> container_;
    DutyRoster roster_;
    bool startedAtColleague_;
    Step step_;
    std::optional<QDate> myDate_;
    std::optional<MiniProfile> colleague_;
    std::optional<QDate> colleagueDay_;
    bool sending_ = false;
    QList<QDate> ownDays_;
    QList<QPair<MiniProfile, QDate>> candidates_;
    LeavePickerShell* shell_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* primary_ = nullptr;
    QPushButton* back_ = nullptr;
    QStringList titles_;
    QObject* weekWatch_ = nullptr;
};

} // namespace tl
