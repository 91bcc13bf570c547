/*
 * Runs one form that creates or edits either a calendar event or a duty roster, switching between
 * two field sections by the chosen schedule type. The constructor builds every widget once; in
 * edit mode it keeps a message page up and watches the profile list and the target record, and
 * onLoad copies the record into the form a single time before dropping the watches. After that,
 * all state lives in members such as the type, times, members, weekday map, cadence and saving
 * flag; every change goes through refresh(), which recomputes labels, visibility, validation and
 * the submit button from them. Pickers are coroutines that guard the page with a QPointer across
 * their await, and submit() copies the fields it needs before calling the roster or calendar
 * actions and reporting the returned code.
 */
#include "src/features/calendar/views/event_form_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/calendar/calendar_actions.h"
#include "src/features/calendar/duty/duty_roster_actions.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/providers/calendar_providers.h"
#include "src/features/calendar/views/event_type_picker.h"
#include "src/features/calendar/widgets/detail_parts.h"
#include "src/features/calendar/widgets/form_field_button.h"
#include "src/features/calendar/widgets/page_bar.h"
#include "src/features/calendar/widgets/participants_picker.h"
#include "src/features/calendar/widgets/recurrence_picker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tl {

namespace {

// Plain-text format keeps names and titles from being interpreted as rich text markup.
QLabel* textLabel(const QString& text, int px, QFont::Weight weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    return l;
}

// A bold 13 px label in the theme's muted colour, used as the heading above each field.
QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* l = textLabel(text, 13, QFont::Bold, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, AppTheme::of(parent).mutedText);
    l->setPalette(pal);
    return l;
}

// A person chip: avatar, name and, for members, the remove button.
QWidget* personChip(const std::optional<MiniProfile>& person, const QString& text, bool muted, QWidget* parent,
    QAbstractButton** remove = nullptr)
{
    // When remove is given, a trailing remove button is added and handed back through it, so the
    // caller can connect it; without it the chip is display-only.
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setObjectName(QStringLiteral("formChip"));
    w->setStyleSheet(QStringLiteral("#formChip { border: 1px solid palette(mid); border-radius: 14px; }"));
    auto* row = new QHBoxLayout(w);
    // The right margin shrinks from 10 to 4 px when the remove button sits at the edge, since the
    // button carries its own padding.
    row->setContentsMargins(4, 3, remove ? 4 : 10, 3);
    row->setSpacing(6);
    // An empty person means no avatar, as for a weekday with nobody assigned.
    if (person) {
        UserAvatar::Fields f;
        f.avatarUrl = person->avatarUrl.value_or(QString());
        f.displayName = person->displayName;
        f.radius = 10;
        f.onTap = [] {};
        row->addWidget(new UserAvatar(f, w));
    }
    auto* label = textLabel(text, 13, QFont::DemiBold, w);
    // The object name is how chipTexts() later finds this label among the chip's children.
    label->setObjectName(QStringLiteral("chipText"));
    if (muted) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, AppTheme::of(parent).mutedText);
        label->setPalette(pal);
    }
    row->addWidget(label);
    if (remove) {
        auto* x = new IconButton(QStringLiteral("x-circle"), QStringLiteral("Xoá"), w);
        x->setIconSize(16);
        row->addWidget(x);
        *remove = x;
    }
    return w;
}

// Collects each chip's label text in chip order; a null flow or a chip without a named label adds
// nothing.
QStringList chipTexts(const ChipFlow* flow)
{
    QStringList out;
    if (flow)
        for (QWidget* chip : flow->chips())
            if (auto* l = chip->findChild<QLabel*>(QStringLiteral("chipText")))
                out << l->text();
    return out;
}

} // namespace

EventFormPage::EventFormPage(state::ProviderContainer& container, EventFormTarget target,
    std::optional<EventFormDraft> draft, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , target_(std::move(target))
    , hasDraft_(draft.has_value())
    , close_(std::move(close))
{
    setObjectName(QStringLiteral("EventFormPage"));
    setAutoFillBackground(true);
    // Defaults used when creating a roster: start now, reminder at 8:00; editing a roster
    // overwrites both in fillDuty.
    cadence_.startDate = QDateTime::currentDateTime();
    cadence_.notifyTime = QTime(8, 0);
    // A roster id in the target preselects the roster type before any widget exists.
    if (target_.dutyRosterId)
        type_ = ScheduleType::DutyRoster;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar title starts empty; refresh() fills it for a new record and onLoad for an edit.
    barTitle_ = addPageBar(this, column, {}, [this] {
        if (close_)
            close_();
    });
    barTitle_->setObjectName(QStringLiteral("formTitle"));

    stack_ = new QStackedWidget(this);
    messagePage_ = new QWidget(stack_);
    new QVBoxLayout(messagePage_);
    stack_->addWidget(messagePage_);
    column->addWidget(stack_, 1);
    // The form must exist before the draft or loaded record is written into its inputs below.
    buildForm();

    // In edit mode the stack stays on the empty message page until onLoad has something to show.
    if (target_.isEdit()) {
        // The people are only read when the record is copied in: have them loaded by then.
        profilesWatch_ = state::watch(this, container_, allProfilesProvider, [this](const auto&) { onLoad(); });
        if (target_.dutyRosterId)
            loadWatch_ = state::watch(
                this, container_, dutyRosterDetailProvider(*target_.dutyRosterId), [this](const auto&) { onLoad(); });
        else
            loadWatch_ = state::watch(
                this, container_, eventDetailProvider(*target_.eventId), [this](const auto&) { onLoad(); });
    } else {
        // A draft title is only used when it is non-empty; the draft's start and end are taken
        // over as they are.
        if (draft) {
            if (draft->title && !draft->title->isEmpty())
                title_->setText(*draft->title);
            start_ = draft->start;
            end_ = draft->end;
        } else {
            // Without a draft the form opens on today from 9:00 to 10:00.
            start_ = QDateTime(QDate::currentDate(), QTime(9, 0));
            end_ = start_->addSecs(3600);
        }
        stack_->setCurrentWidget(formPage_);
        // Called after the times are set so the buttons and submit state show them.
        refresh();
    }
}

EventFormPage::~EventFormPage() = default;

QString EventFormPage::pageTitle() const
{
    return barTitle_->text();
}

QString EventFormPage::message() const
{
    return stack_->currentWidget() == messagePage_ ? message_ : QString();
}

void EventFormPage::buildForm()
{
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    formPage_ = scroll;
    auto* outer = new QWidget;
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(16, 8, 16, 24);
    column_ = new QWidget(outer);
    centre->addStretch();
    // The stretch factor of 100 against the two plain stretches keeps the column nearly full width
    // until resizeEvent caps it.
    centre->addWidget(column_, 100);
    centre->addStretch();
    scroll->setWidget(outer);
    stack_->addWidget(scroll);

    auto* form = new QVBoxLayout(column_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    auto gap = [form] { form->addSpacing(8); };

    form->addWidget(fieldLabel(QStringLiteral("Tiêu đề"), column_));
    title_ = new QLineEdit(column_);
    title_->setObjectName(QStringLiteral("titleInput"));
    title_->setPlaceholderText(QStringLiteral("Vd: Họp giao ban tuần"));
    form->addWidget(title_);
    gap();

    form->addWidget(fieldLabel(QStringLiteral("Loại việc"), column_));
    typePicker_ = new EventTypePicker(target_, column_);
    form->addWidget(typePicker_);
    gap();

    // The event's own fields; hidden, never cleared, while the roster is chosen.
    eventSection_ = new QWidget(column_);
    auto* ev = new QVBoxLayout(eventSection_);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->setSpacing(8);
    allDaySwitch_ = new QCheckBox(QStringLiteral("Cả ngày"), eventSection_);
    allDaySwitch_->setObjectName(QStringLiteral("allDay"));
    ev->addWidget(allDaySwitch_);
    ev->addWidget(fieldLabel(QStringLiteral("Thời gian"), eventSection_));
    auto* times = new QHBoxLayout;
    times->setSpacing(10);
    startButton_ = new FormFieldButton(QStringLiteral("play"), eventSection_);
    startButton_->setObjectName(QStringLiteral("startButton"));
    endButton_ = new FormFieldButton(QStringLiteral("stop"), eventSection_);
    endButton_->setObjectName(QStringLiteral("endButton"));
    times->addWidget(startButton_, 1);
    times->addWidget(endButton_, 1);
    ev->addLayout(times);
    // Hidden or shown by refresh() according to timeInvalid; it is never cleared separately.
    timeError_ = textLabel(QStringLiteral("⚠ Giờ kết thúc phải sau giờ bắt đầu."), 12, QFont::DemiBold, eventSection_);
    timeError_->setObjectName(QStringLiteral("timeError"));
    timeError_->setStyleSheet(QStringLiteral("color: #DC2626;"));
    ev->addWidget(timeError_);
    ev->addSpacing(8);
    ev->addWidget(fieldLabel(QStringLiteral("Lặp lại"), eventSection_));
    recurrenceButton_ = new FormFieldButton(QStringLiteral("repeat"), eventSection_);
    recurrenceButton_->setObjectName(QStringLiteral("recurrenceButton"));
    ev->addWidget(recurrenceButton_);
    ev->addSpacing(8);
    ev->addWidget(fieldLabel(QStringLiteral("Người tham gia"), eventSection_));
    membersButton_ = new FormFieldButton(QStringLiteral("users"), eventSection_);
    membersButton_->setObjectName(QStringLiteral("membersButton"));
    ev->addWidget(membersButton_);
    memberChips_ = new ChipFlow(eventSection_);
    ev->addWidget(memberChips_);
    form->addWidget(eventSection_);

    // The roster's fields.
    dutySection_ = new QWidget(column_);
    auto* duty = new QVBoxLayout(dutySection_);
    duty->setContentsMargins(0, 0, 0, 0);
    duty->setSpacing(8);
    duty->addWidget(fieldLabel(QStringLiteral("Lịch trực theo thứ"), dutySection_));
    weekdaysButton_ = new FormFieldButton(QStringLiteral("calendar-check"), dutySection_);
    weekdaysButton_->setObjectName(QStringLiteral("weekdaysButton"));
    duty->addWidget(weekdaysButton_);
    weekdayChips_ = new ChipFlow(dutySection_);
    duty->addWidget(weekdayChips_);
    duty->addSpacing(8);
    duty->addWidget(fieldLabel(QStringLiteral("Ngày bắt đầu · giờ nhắc"), dutySection_));
    cadenceButton_ = new FormFieldButton(QStringLiteral("repeat"), dutySection_);
    cadenceButton_->setObjectName(QStringLiteral("cadenceButton"));
    duty->addWidget(cadenceButton_);
    form->addWidget(dutySection_);
    gap();

    form->addWidget(fieldLabel(QStringLiteral("Địa điểm (không bắt buộc)"), column_));
    location_ = new QLineEdit(column_);
    location_->setObjectName(QStringLiteral("locationInput"));
    location_->setPlaceholderText(QStringLiteral("Vd: Phòng họp A, hoặc link Meet"));
    form->addWidget(location_);
    gap();
    form->addWidget(fieldLabel(QStringLiteral("Mô tả (không bắt buộc)"), column_));
    description_ = new QPlainTextEdit(column_);
    description_->setObjectName(QStringLiteral("descriptionInput"));
    // The description box grows from two to five lines, each bound with 16 px for the frame.
    const int line = description_->fontMetrics().lineSpacing();
    description_->setMinimumHeight(2 * line + 16);
    description_->setMaximumHeight(5 * line + 16);
    // Tab moves focus to the next field rather than inserting a tab character.
    description_->setTabChangesFocus(true);
    form->addWidget(description_);
    form->addSpacing(16);

    // The text is left empty here; refresh() chooses it from the edit mode and the saving state.
    submit_ = filledButton({}, column_);
    submit_->setObjectName(QStringLiteral("submitButton"));
    submit_->setMinimumHeight(48);
    submit_->setStyleSheet(QStringLiteral("QPushButton { background: #0E9F5D; color: white; border: none; "
                                          "border-radius: 12px; font-weight: 700; }"
                                          "QPushButton:disabled { background: rgba(14, 159, 93, 0.4); }"));
    // The spinner is a child of the submit button; refresh() shows it while saving and centres it
    // over the emptied button text.
    auto* spinner = new LoadingView(submit_);
    spinner->setObjectName(QStringLiteral("submitSpinner"));
    spinner->setFixedSize(22, 22);
    spinner->hide();
    form->addWidget(submit_);
    hint_ = textLabel({}, 12, QFont::Normal, column_);
    hint_->setObjectName(QStringLiteral("missingHint"));
    hint_->setAlignment(Qt::AlignCenter);
    QPalette pal = hint_->palette();
    pal.setColor(QPalette::WindowText, AppTheme::of(this).mutedText);
    hint_->setPalette(pal);
    form->addWidget(hint_);
    form->addStretch();

    connect(title_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Tapping the picker's head only toggles the open state; refresh() passes it back to the
    // picker.
    connect(typePicker_, &EventTypePicker::headTapped, this, [this] {
        typeListOpen_ = !typeListOpen_;
        refresh();
    });
    connect(typePicker_, &EventTypePicker::chosen, this, [this](TypeOption o) { selectType(o); });
    connect(allDaySwitch_, &QCheckBox::toggled, this, [this](bool on) {
        allDay_ = on;
        refresh();
    });
    connect(startButton_, &QAbstractButton::clicked, this, [this] { pickStart(); });
    connect(endButton_, &QAbstractButton::clicked, this, [this] { pickEnd(); });
    connect(recurrenceButton_, &QAbstractButton::clicked, this, [this] { pickRecurrence(); });
    connect(membersButton_, &QAbstractButton::clicked, this, [this] { pickMembers(); });
    connect(weekdaysButton_, &QAbstractButton::clicked, this, [this] { pickWeekdays(); });
    connect(cadenceButton_, &QAbstractButton::clicked, this, [this] { pickCadence(); });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    // Builds six unassigned weekday chips for a new roster, so the section is filled even before
    // anything is picked.
    rebuildWeekdayChips();
}

void EventFormPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In wide layouts the column is capped at 720 px and centred by the stretches; otherwise it
    // may take the full width.
    if (column_)
        column_->setMaximumWidth(isWideLayout(this) ? 720 : QWIDGETSIZE_MAX);
}

// Deletes every item and its widget from the message page before adding a spinner or a wrapped
// label, so repeated calls never stack content.
void EventFormPage::showMessage(const QString& text, bool spinner)
{
    message_ = text;
    auto* layout = static_cast<QVBoxLayout*>(messagePage_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (spinner) {
        layout->addWidget(new LoadingView(messagePage_));
    } else {
        auto* l = textLabel(text, 14, QFont::Normal, messagePage_);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    stack_->setCurrentWidget(messagePage_);
}

// Both watches call this; once loaded_ is set, later notifications return at once so the user's
// edits are not replaced.
void EventFormPage::onLoad()
{
    if (loaded_)
        return;
    const bool roster = target_.dutyRosterId.has_value();
    barTitle_->setText(roster ? QStringLiteral("Sửa lịch trực") : QStringLiteral("Sửa lịch"));
    // The watches are deleted from a queued call because onLoad itself runs inside one of their
    // callbacks.
    auto settle = [this] {
        // Filled once: what the user types is never overwritten by a later reload.
        QMetaObject::invokeMethod(
            this,
            [this] {
                delete loadWatch_;
                loadWatch_ = nullptr;
                delete profilesWatch_;
                profilesWatch_ = nullptr;
            },
            Qt::QueuedConnection);
        stack_->setCurrentWidget(formPage_);
        refresh();
    };
    const auto people = container_.read(allProfilesProvider);
    // Only a profile list still loading holds the form back; a profile error lets loading continue
    // with an empty list.
    if (!people.hasValue() && !people.hasError())
        return showMessage({}, true);
    if (roster) {
        const auto value = container_.read(dutyRosterDetailProvider(*target_.dutyRosterId));
        // No value yet means a spinner and an error means the failure text; both leave loaded_
        // false so a later notification tries again.
        if (!value.hasValue())
            return value.hasError() ? showMessage(QStringLiteral("Không tải được lịch trực."), false)
                                    : showMessage({}, true);
        // A loaded but empty optional means the record was not found.
        if (!value.valueOrNull()->has_value())
            return showMessage(QStringLiteral("Không tìm thấy lịch trực."), false);
        fillDuty(**value.valueOrNull());
    } else {
        const auto value = container_.read(eventDetailProvider(*target_.eventId));
        if (!value.hasValue())
            return value.hasError() ? showMessage(QStringLiteral("Không tải được sự kiện."), false)
                                    : showMessage({}, true);
        if (!value.valueOrNull()->has_value())
            return showMessage(QStringLiteral("Không tìm thấy sự kiện."), false);
        fill(**value.valueOrNull());
    }
    settle();
}

// Copies the event into the inputs and members; loaded_ is set last, so the refresh run from
// settle gives the edit title.
void EventFormPage::fill(const CalendarEvent& event)
{
    title_->setText(event.title);
    description_->setPlainText(event.description.value_or(QString()));
    location_->setText(event.location.value_or(QString()));
    start_ = event.startAt;
    end_ = event.endAt;
    allDay_ = event.allDay;
    allDaySwitch_->setChecked(event.allDay);
    recurrence_ = event.recurrence;
    category_ = event.category;
    const auto profiles = container_.read(allProfilesProvider);
    // Participants are resolved against the loaded profiles, or an empty list if those failed,
    // together with the creator id.
    members_
        = membersFromIds(event.memberIds, profiles.hasValue() ? profiles.value() : QList<Profile> {}, event.createdBy);
    rebuildMemberChips();
    loaded_ = true;
}

// Forces the roster type, since a roster edit shows only the roster section.
void EventFormPage::fillDuty(const DutyRoster& roster)
{
    type_ = ScheduleType::DutyRoster;
    title_->setText(roster.title);
    description_->setPlainText(roster.description.value_or(QString()));
    location_->setText(roster.location.value_or(QString()));
    const auto profiles = container_.read(allProfilesProvider);
    weekdays_ = weekdayPeople(roster.weekdayAssignees, profiles.hasValue() ? profiles.value() : QList<Profile> {});
    cadence_.startDate = roster.startDate;
    // The stored reminder time is text and is parsed back into a time for the cadence.
    cadence_.notifyTime = notifyTimeFromText(roster.notifyTime);
    rebuildWeekdayChips();
    loaded_ = true;
}

// A snapshot handed to timeInvalid, canSubmit and missingHint, so all three judge the same values,
// including the saving flag.
EventFormCheck EventFormPage::check() const
{
    return EventFormCheck {type_, title_->text(), start_, end_, int(weekdays_.size()), saving_};
}

// Recomputes every derived view from member state and writes nothing back, so it can safely run
// after any change.
void EventFormPage::refresh()
{
    const bool roster = type_ == ScheduleType::DutyRoster;
    // While an edit is still loading the title is left as onLoad set it.
    if (!target_.isEdit() || loaded_)
        barTitle_->setText(roster
                ? (target_.isEdit() ? QStringLiteral("Sửa lịch trực") : QStringLiteral("Tạo lịch trực"))
                : (target_.isEdit() ? QStringLiteral("Sửa lịch") : QStringLiteral("Tạo lịch")));
    typePicker_->setState(currentTypeOption(type_, category_), typeListOpen_);
    eventSection_->setVisible(!roster);
    dutySection_->setVisible(roster);

    const EventFormCheck c = check();
    const bool invalid = timeInvalid(c);
    const QDate today = QDate::currentDate();
    // The second argument marks whether start_ is unset; the end button also receives the invalid
    // flag.
    startButton_->setValue(eventFormTimeText(start_, allDay_, today), !start_);
    endButton_->setValue(eventFormTimeText(end_, allDay_, today), !end_, invalid);
    timeError_->setVisible(invalid);
    // A recurrence with frequency None is flagged the same way as an unset value.
    recurrenceButton_->setValue(recurrenceSummary(recurrence_), recurrence_.repeatFreq == RecurFreq::None);
    membersButton_->setValue(membersFieldText(members_.size()), members_.isEmpty());
    memberChips_->setVisible(!members_.isEmpty());
    weekdaysButton_->setValue(weekdaysFieldText(weekdays_.size()), weekdays_.isEmpty());
    cadenceButton_->setValue(dutyCadenceSummary(cadence_));

    const bool can = canSubmit(c);
    submit_->setEnabled(can);
    submit_->setText(
        saving_ ? QString() : (target_.isEdit() ? QStringLiteral("Lưu thay đổi") : QStringLiteral("Tạo lịch")));
    if (auto* spinner = submit_->findChild<LoadingView*>(QStringLiteral("submitSpinner"))) {
        spinner->setVisible(saving_);
        // Re-centred on every refresh because the button may have been resized since the last one.
        spinner->move((submit_->width() - spinner->width()) / 2, (submit_->height() - spinner->height()) / 2);
    }
    // A hint appears only when submitting is blocked and no save is running; otherwise the label
    // is emptied and hidden.
    const std::optional<QString> hint = can || saving_ ? std::nullopt : missingHint(c);
    hint_->setText(hint.value_or(QString()));
    hint_->setVisible(hint.has_value());
}

// Rebuilds every member chip from members_; each remove button captures its member's id by value,
// using an empty string when the id is absent.
void EventFormPage::rebuildMemberChips()
{
    memberChips_->clear();
    for (const MiniProfile& m : std::as_const(members_)) {
        QAbstractButton* remove = nullptr;
        QWidget* chip = personChip(m, m.displayName, false, memberChips_, &remove);
        const QString id = m.id.value_or(QString());
        connect(remove, &QAbstractButton::clicked, this, [this, id] { removeMember(id); });
        memberChips_->add(chip);
    }
    refresh();
}

void EventFormPage::rebuildWeekdayChips()
{
    weekdayChips_->clear();
    // Always six chips, for days 1 to 6, whether assigned or not; unassigned ones are muted and
    // have no avatar.
    for (int day = 1; day <= 6; ++day) {
        const auto it = weekdays_.constFind(day);
        const bool assigned = it != weekdays_.cend();
        const QString text
            = dutyWeekdayLabel(day) + QStringLiteral(": ") + (assigned ? it->displayName : QStringLiteral("Chưa chọn"));
        QWidget* chip
            = personChip(assigned ? std::optional<MiniProfile>(*it) : std::nullopt, text, !assigned, weekdayChips_);
        chip->setCursor(Qt::PointingHandCursor);
        // A transparent flat button laid over the chip; its 2000 by 200 geometry is clipped by the
        // chip, so it covers the whole chip.
        auto* tap = new QPushButton(chip); // the whole chip opens the rotation picker
        tap->setFlat(true);
        tap->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        tap->setGeometry(0, 0, 2000, 200);
        tap->setAccessibleName(text);
        connect(tap, &QPushButton::clicked, this, [this] { pickWeekdays(); });
        weekdayChips_->add(chip);
    }
    refresh();
}

QStringList EventFormPage::memberChipTexts() const
{
    return chipTexts(memberChips_);
}

QStringList EventFormPage::weekdayChipTexts() const
{
    return chipTexts(weekdayChips_);
}

void EventFormPage::removeMember(const QString& id)
{
    // Every member whose id, or empty string when absent, equals id is dropped, so members sharing
    // an id go together.
    members_.erase(std::remove_if(members_.begin(), members_.end(),
                       [&id](const MiniProfile& m) { return m.id.value_or(QString()) == id; }),
        members_.end());
    // Deferred: the chip whose button was pressed is among those rebuilt.
    QMetaObject::invokeMethod(
        this, [this] { rebuildMemberChips(); }, Qt::QueuedConnection);
    // Updates the counts and submit state right away, before the deferred chip rebuild runs.
    refresh();
}

// Moves the end along with the start by the length keptLengthSecs reports: if that is 5400
// seconds, picking 14:00 sets the end to 15:30.
void EventFormPage::applyStart(const QDateTime& picked)
{
    const qint64 length = keptLengthSecs(start_, end_);
    start_ = picked;
    end_ = picked.addSecs(length);
    refresh();
}

void EventFormPage::applyEnd(const QDateTime& picked)
{
    // An end that is not after the start is replaced by start plus one hour; for example, with a
    // 9:00 start, picking 8:00 gives a 10:00 end and an info toast naming it.
    if (start_ && !(picked > *start_)) {
        end_ = start_->addSecs(3600);
        refresh();
        showAppInfo(this,
            QStringLiteral("Giờ kết thúc phải sau giờ bắt đầu — đã tự đặt thành ")
                + eventFormTimeText(end_, allDay_, QDate::currentDate()) + QLatin1Char('.'));
        return;
    }
    // With no start set, any picked end is accepted as it is.
    end_ = picked;
    refresh();
}

void EventFormPage::selectType(TypeOption option)
{
    // Options the target disallows are ignored, leaving the list open and the type unchanged.
    if (!typeOptionEnabled(option, target_))
        return;
    // An option with a category means an event of that category; one without a category selects
    // the roster and keeps the last category.
    if (const std::optional<EventCategory> category = categoryOf(option)) {
        type_ = ScheduleType::Event;
        category_ = *category;
    } else {
        type_ = ScheduleType::DutyRoster;
    }
    typeListOpen_ = false;
    refresh();
}

QCoro::Task<> EventFormPage::pickStart()
{
    // The page may be destroyed while the picker is open, so results are applied only through this
    // pointer.
    QPointer<EventFormPage> self(this);
    DatePickerOptions options;
    options.title = QStringLiteral("Bắt đầu");
    options.defaultHour = 9;
    const std::optional<QDateTime> initial = start_;
    // Passes whether the event is not all-day, so the picker follows the all-day switch.
    const DatePickResult r = co_await showAppDatePicker(this, initial, !allDay_, options);
    if (self && r.isDate())
        self->applyStart(*r.date);
}

QCoro::Task<> EventFormPage::pickEnd()
{
    QPointer<EventFormPage> self(this);
    DatePickerOptions options;
    options.title = QStringLiteral("Kết thúc");
    options.defaultHour = 10;
    // With a start set, the picker's first date is the start's date.
    if (start_)
        options.firstDate = start_->date();
    // An unset end falls back to the start as the picker's initial value.
    const std::optional<QDateTime> initial = end_ ? end_ : start_;
    const DatePickResult r = co_await showAppDatePicker(this, initial, !allDay_, options);
    if (self && r.isDate())
        self->applyEnd(*r.date);
}

QCoro::Task<> EventFormPage::pickRecurrence()
{
    QPointer<EventFormPage> self(this);
    const EventRecurrence current = recurrence_;
    // The recurrence picker is anchored on the start, or on now when no start is set.
    const QDateTime anchor = start_.value_or(QDateTime::currentDateTime());
    const std::optional<EventRecurrence> picked = co_await showRecurrencePicker(this, current, anchor);
    if (self && picked) {
        self->recurrence_ = *picked;
        self->refresh();
    }
}

QCoro::Task<> EventFormPage::pickMembers()
{
    QPointer<EventFormPage> self(this);
    const QList<MiniProfile> current = members_;
    const std::optional<QList<MiniProfile>> picked = co_await showParticipantsPicker(this, current);
    if (self && picked) {
        self->members_ = *picked;
        self->rebuildMemberChips();
    }
}

// The map is passed as a rotation in ascending day order, because QMap iterates by key.
QCoro::Task<> EventFormPage::pickWeekdays()
{
    QPointer<EventFormPage> self(this);
    DutyRotation current;
    for (auto it = weekdays_.cbegin(); it != weekdays_.cend(); ++it)
        current.append({it.key(), *it});
    const std::optional<DutyRotation> picked = co_await showDutyRotationPicker(this, current);
    if (!self || !picked)
        co_return;
    QMap<int, MiniProfile> weekdays;
    // Turned back into a map; if the picker returns a day twice, the later entry wins.
    for (const auto& [day, person] : *picked)
        weekdays.insert(day, person);
    self->applyWeekdays(weekdays);
}

void EventFormPage::applyWeekdays(const QMap<int, MiniProfile>& weekdays)
{
    // The rebuild is queued because the tapped chip's button is among the widgets rebuilt;
    // refresh() updates the counts right away.
    weekdays_ = weekdays;
    // Deferred: the chip that was tapped is among those rebuilt.
    QMetaObject::invokeMethod(
        this, [this] { rebuildWeekdayChips(); }, Qt::QueuedConnection);
    refresh();
}

QCoro::Task<> EventFormPage::pickCadence()
{
    QPointer<EventFormPage> self(this);
    const DutyCadence current = cadence_;
    const std::optional<DutyCadence> picked = co_await showDutyCadencePicker(this, current);
    if (self && picked) {
        self->cadence_ = *picked;
        self->refresh();
    }
}

QCoro::Task<> EventFormPage::submit()
{
    // A second click during a save is ignored.
    if (saving_)
        co_return;
    // Validated again here, so a submit that arrives while the form is incomplete shows the hint
    // as an error and sends nothing.
    if (const std::optional<QString> hint = missingHint(check())) {
        showAppError(this, *hint);
        co_return;
    }
    saving_ = true;
    refresh();
    // The page and window are tracked, and target and close copied, before the first await, since
    // the page may be gone when it resumes.
    QPointer<EventFormPage> self(this);
    QPointer<QWidget> window(this->window());
    const std::function<void()> close = close_;
    const EventFormTarget target = target_;
    const QString title = title_->text().trimmed();
    const QString descriptionText = description_->toPlainText().trimmed();
    const QString locationText = location_->text().trimmed();
    // Trimmed text that is empty is sent as an absent value rather than an empty string.
    const std::optional<QString> description
        = descriptionText.isEmpty() ? std::nullopt : std::optional<QString>(descriptionText);
    const std::optional<QString> location
        = locationText.isEmpty() ? std::nullopt : std::optional<QString>(locationText);

    QString code;
    QString success;
    bool roster = type_ == ScheduleType::DutyRoster;
    if (roster) {
        DutyRosterFields fields;
        fields.title = title;
        fields.description = description;
        fields.location = location;
        fields.notifyTime = cadence_.notifyTimeText();
        fields.startDate = cadence_.startDate.date();
        // Weekdays whose person has no id are not sent as assignments.
        for (auto it = weekdays_.cbegin(); it != weekdays_.cend(); ++it)
            if (it->id)
                fields.assignments.append({it.key(), *it->id});
        DutyRosterActions* actions = container_.read(dutyRosterActionsProvider);
        if (target.dutyRosterId) {
            const QString id = *target.dutyRosterId;
            code = co_await actions->updateRoster(id, fields);
        } else {
            const DutyCodeAndId result = co_await actions->createRoster(fields);
            code = result.code;
        }
        success = target.dutyRosterId ? QStringLiteral("Đã lưu thay đổi.") : QStringLiteral("Đã tạo lịch trực.");
    } else {
        EventFields fields;
        fields.title = title;
        fields.start = *start_;
        fields.end = *end_;
        fields.allDay = allDay_;
        // Members without an id are likewise left out of the member ids.
        for (const MiniProfile& m : std::as_const(members_))
            if (m.id)
                fields.memberIds.append(*m.id);
        fields.description = description;
        fields.location = location;
        fields.recur = recurrence_;
        fields.category = category_;
        CalendarActions* actions = container_.read(calendarActionsProvider);
        if (target.eventId) {
            const QString id = *target.eventId;
            code = co_await actions->updateEvent(id, fields);
        } else {
            const CreateEventResult result = co_await actions->createEvent(fields);
            code = result.code;
        }
        success = target.eventId ? QStringLiteral("Đã lưu thay đổi.") : QStringLiteral("Đã tạo lịch.");
    }
    // If the page was destroyed during the request, nothing else is touched, not even saving_.
    if (!self)
        co_return;
    saving_ = false;
    refresh();
    // The look follows the code, never the wording.
    if (code == QLatin1String("ok")) {
        // The success toast goes to the window because close() may remove this page right after.
        showAppSuccess(window, success);
        if (close)
            close();
        co_return;
    }
    // On failure the page stays open and the error text is taken from the roster or calendar
    // mapping, matching the kind that was submitted.
    showAppError(this, roster ? dutyRosterErrorText(code) : calendarErrorText(code));
}

} // namespace tl
