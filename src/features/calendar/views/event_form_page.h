/*
 * Declares the page widget that creates or edits a calendar event or a duty roster. The page keeps
 * its editable state in plain fields (schedule type, category, optional start and end, all-day
 * flag, recurrence, invited members, weekday assignees and cadence) beside raw pointers to the
 * child widgets that show it. Public accessors expose both so callers can read the state and reach
 * each control. The pick* coroutines open pickers, and the apply* and selectType methods write a
 * result back into the state. The checks and texts come from the helpers in event_form_rules.
 */
#pragma once

#include "src/core/models/calendar_event.h"
#include "src/core/models/duty_roster.h"
#include "src/features/calendar/duty/duty_pickers.h"
#include "src/features/calendar/event_form_draft.h"
#include "src/features/calendar/views/event_form_rules.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

// Only pointers to these Qt classes are held, so forward declarations are enough and keep their
// headers out of this one.
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tl {

namespace state {
// ProviderContainer is bound by reference in container_, so it must outlive the page.
class ProviderContainer;
class WatchHandle;
} // namespace state

class ChipFlow;
class EventTypePicker;
class FormFieldButton;

// `EventFormPage` ("/calendar/new", "/calendar/:id/edit", "/duty-roster/:id/edit"): creates or
// edits an event, or, with the kind "Trực nhật", the organisation's duty roster. A stored record
// is copied in once; after that nothing outside changes what the user typed. One save at a time;
// "ok" closes the page, any other code leaves every field as it was.
class EventFormPage : public QWidget {
    Q_OBJECT
public:
    // The container is stored by reference rather than copied, so the caller keeps ownership; the
    // draft is optional and may be absent.
    EventFormPage(state::ProviderContainer& container, EventFormTarget target, std::optional<EventFormDraft> draft,
        std::function<void()> close, QWidget* parent = nullptr);
    ~EventFormPage() override;

    const EventFormTarget& target() const { return target_; }
    bool hasDraft() const { return hasDraft_; }
    QString pageTitle() const;
    QString message() const; // the centred text of the loading, missing or failed states
    bool isLoaded() const { return loaded_; }
    bool isSaving() const { return saving_; }
    // Together these two give the shown type through currentTypeOption, where the DutyRoster
    // schedule type overrides whatever category is set.
    ScheduleType scheduleType() const { return type_; }
    EventCategory category() const { return category_; }
    // Either time may be empty; the rules show a placeholder for an empty time and refuse to
    // submit an event until both are set with end strictly after start.
    std::optional<QDateTime> start() const { return start_; }
    std::optional<QDateTime> end() const { return end_; }
    bool allDay() const { return allDay_; }
    const EventRecurrence& recurrence() const { return recurrence_; }
    const QList<MiniProfile>& members() const { return members_; }
    // Keyed by an int weekday number; weekdaysFieldText reports the count out of 6.
    const QMap<int, MiniProfile>& weekdays() const { return weekdays_; }
    const DutyCadence& cadence() const { return cadence_; }

    QLineEdit* titleInput() const { return title_; }
    QLineEdit* locationInput() const { return location_; }
    QPlainTextEdit* descriptionInput() const { return description_; }
    QCheckBox* allDaySwitch() const { return allDaySwitch_; }
    EventTypePicker* typePicker() const { return typePicker_; }
    FormFieldButton* startButton() const { return startButton_; }
    FormFieldButton* endButton() const { return endButton_; }
    FormFieldButton* recurrenceButton() const { return recurrenceButton_; }
    FormFieldButton* membersButton() const { return membersButton_; }
    FormFieldButton* weekdaysButton() const { return weekdaysButton_; }
    FormFieldButton* cadenceButton() const { return cadenceButton_; }
    QLabel* timeError() const { return timeError_; }
    QPushButton* submitButton() const { return submit_; }
    QLabel* hintLabel() const { return hint_; }
    // The texts of the member chips and the weekday chips as shown.
    QStringList memberChipTexts() const;
    QStringList weekdayChipTexts() const;
    void removeMember(const QString& id);

    // The results of the pickers as the form applies them.
    void applyStart(const QDateTime& picked);
    void applyEnd(const QDateTime& picked);
    void applyWeekdays(const QMap<int, MiniProfile>& weekdays);
    // typeOptionEnabled in the rules decides which options the current target allows, and
    // categoryOf has no category for DutyRoster.
    void selectType(TypeOption option);

    // Each picker is a QCoro coroutine, so its result arrives after a suspension while the event
    // loop keeps running.
    QCoro::Task<> pickStart();
    QCoro::Task<> pickEnd();
    QCoro::Task<> pickRecurrence();
    QCoro::Task<> pickMembers();
    QCoro::Task<> pickWeekdays();
    QCoro::Task<> pickCadence();
    // canSubmit refuses while saving is set, which is how the form allows only one save at a time.
    QCoro::Task<> submit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    void onLoad();
    void fill(const CalendarEvent& event);
    void fillDuty(const DutyRoster& roster);
    void showMessage(const QString& text, bool spinner);
    void refresh();
    void rebuildMemberChips();
    void rebuildWeekdayChips();
    // Builds the EventFormCheck snapshot that canSubmit, missingHint and timeInvalid judge.
    EventFormCheck check() const;

    state::ProviderContainer& container_;
    EventFormTarget target_;
    bool hasDraft_ = false;
    std::function<void()> close_;
    // Both handles start null and are held as raw pointers.
    state::WatchHandle* loadWatch_ = nullptr;
    state::WatchHandle* profilesWatch_ = nullptr;

    // The defaults make a fresh form a plain event of category Other, which currentTypeOption
    // shows as the Other option.
    ScheduleType type_ = ScheduleType::Event;
    EventCategory category_ = EventCategory::Other;
    std::optional<QDateTime> start_;
    std::optional<QDateTime> end_;
    bool allDay_ = false;
    EventRecurrence recurrence_;
    QList<MiniProfile> members_;
    QMap<int, MiniProfile> weekdays_;
    DutyCadence cadence_;
    bool typeListOpen_ = false;
    bool saving_ = false;
    bool loaded_ = false;
    // Holds the text returned by message().
    QString message_;

    QLabel* barTitle_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* messagePage_ = nullptr;
    QWidget* formPage_ = nullptr;
    QWidget* column_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* location_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    EventTypePicker* typePicker_ = nullptr;
    QWidget* eventSection_ = nullptr;
    QWidget* dutySection_ = nullptr;
    QCheckBox* allDaySwitch_ = nullptr;
    FormFieldButton* startButton_ = nullptr;
    FormFieldButton* endButton_ = nullptr;
    QLabel* timeError_ = nullptr;
    FormFieldButton* recurrenceButton_ = nullptr;
    FormFieldButton* membersButton_ = nullptr;
    ChipFlow* memberChips_ = nullptr;
    FormFieldButton* weekdaysButton_ = nullptr;
    ChipFlow* weekdayChips_ = nullptr;
    FormFieldButton* cadenceButton_ = nullptr;
    QPushButton* submit_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace tl
