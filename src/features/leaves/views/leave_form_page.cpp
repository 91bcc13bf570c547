/*
 * Builds the new-leave form and keeps it in step with one state: a leaves::FormInput plus the
 * chosen approver and handover person. buildUi creates every widget once; after that, each picker,
 * each day-part click and each edit of the reason writes into that state and calls refresh, which
 * redraws every value, visibility, error mark, the submit button and the hint from the state
 * alone. Each picker coroutine reads LeaveFormPickers from the container and awaits a dialog. It
 * drops the answer when nothing was picked or when the page was destroyed meanwhile. submit checks
 * the rules again, holds submitting_ across the awaited createLeave and pops the navigation when
 * the reply is "ok".
 */
#include "src/features/leaves/views/leave_form_page.h"

#include "platform/state/provider_container.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/leaves/leave_actions.h"
#include "src/features/leaves/providers/leave_form_pickers.h"
#include "src/features/leaves/widgets/leave_widgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tl {

using namespace Qt::StringLiterals;
using leaves::DayPart;

namespace {
// Heading placed above each group of fields: a small label in bold (weight 700) that takes the
// theme's muted text colour.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new ThemedLabel(text, TextSlot::LabelMedium, parent);
    label->setWeightOverride(700);
    label->setColorFn([](const AppTheme& t) { return t.mutedText; });
    return label;
}
} // namespace

LeaveFormPage::LeaveFormPage(state::ProviderContainer& container, LeaveNavigation navigation, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , navigation_(std::move(navigation))
{
    // buildUi must run before refresh, because refresh dereferences every widget pointer it sets.
    // The first refresh fills all fields with their values or placeholders before any interaction.
    setObjectName(u"LeaveFormPage"_s);
    buildUi();
    refresh();
}

void LeaveFormPage::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(leavePageHeader(u"Tạo đơn xin phép"_s, navigation_.pop, this));
    QScrollArea* scroll = nullptr;
    QWidget* body = nullptr;
    // leaveScrollColumn returns the scroll area and its inner body through the two out-parameters.
    // Every field below is parented to body and added to the returned column.
    QVBoxLayout* column = leaveScrollColumn(this, &scroll, &body);
    outer->addWidget(scroll, 1);
    column->setSpacing(8);

    column->addWidget(caption(u"Loại đơn"_s, body));
    // Created with an empty icon name; refresh sets the icon and the label from input_.type.
    type_ = new LeaveFieldButton(QString(), body);
    connect(type_, &QAbstractButton::clicked, this, [this] { pickType(); });
    column->addWidget(type_);

    column->addSpacing(6);
    column->addWidget(caption(u"Thời gian"_s, body));
    // Both the hourly box and the days box are built. refresh shows exactly one of them, according
    // to isHourlyLeave(input_.type).
    hourlyBox_ = new QWidget(body);
    auto* hourly = new QVBoxLayout(hourlyBox_);
    hourly->setContentsMargins(0, 0, 0, 0);
    hourDate_ = new LeaveFieldButton(u"calendar"_s, hourlyBox_);
    // The hourly date and the "from" date of a day span both call pickDate(true). The single day
    // of an hourly leave is therefore input_.startDate.
    connect(hourDate_, &QAbstractButton::clicked, this, [this] { pickDate(true); });
    hourly->addWidget(hourDate_);
    auto* times = new QHBoxLayout;
    from_ = new LeaveFieldButton(u"clock"_s, hourlyBox_);
    to_ = new LeaveFieldButton(u"clock"_s, hourlyBox_);
    connect(from_, &QAbstractButton::clicked, this, [this] { pickTime(false); });
    connect(to_, &QAbstractButton::clicked, this, [this] { pickTime(true); });
    times->addWidget(from_);
    times->addWidget(to_);
    hourly->addLayout(times);
    column->addWidget(hourlyBox_);

    daysBox_ = new QWidget(body);
    auto* days = new QHBoxLayout(daysBox_);
    days->setContentsMargins(0, 0, 0, 0);
    startDate_ = new LeaveFieldButton(u"calendar"_s, daysBox_);
    endDate_ = new LeaveFieldButton(u"calendar"_s, daysBox_);
    connect(startDate_, &QAbstractButton::clicked, this, [this] { pickDate(true); });
    connect(endDate_, &QAbstractButton::clicked, this, [this] { pickDate(false); });
    days->addWidget(startDate_);
    days->addWidget(endDate_);
    column->addWidget(daysBox_);

    rangeError_ = new QLabel(body);
    rangeError_->setObjectName(u"rangeError"_s);
    rangeError_->setStyleSheet(u"color:%1;"_s.arg(QColor::fromRgba(AppColors::danger).name()));
    column->addWidget(rangeError_);

    dayPartBox_ = new QWidget(body);
    auto* parts = new QHBoxLayout(dayPartBox_);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(0);
    auto* group = new QButtonGroup(dayPartBox_);
    group->setExclusive(true);
    // refresh checks dayParts_[int(input_.dayPart)], so the order of this list must follow the
    // enum's values (Full first, then Morning, then Afternoon).
    const std::pair<QString, DayPart> partList[]
        = {{u"Cả ngày"_s, DayPart::Full}, {u"Sáng"_s, DayPart::Morning}, {u"Chiều"_s, DayPart::Afternoon}};
    for (const auto& [label, part] : partList) {
        auto* b = new QPushButton(label, dayPartBox_);
        b->setCheckable(true);
        b->setMinimumHeight(36);
        b->setCursor(Qt::PointingHandCursor);
        group->addButton(b);
        // The part is captured by value. A click stores it in the input, and refresh then checks
        // the matching button again.
        connect(b, &QPushButton::clicked, this, [this, part] {
            input_.dayPart = part;
            refresh();
        });
        parts->addWidget(b);
        dayParts_ << b;
    }
    column->addWidget(dayPartBox_);

    column->addSpacing(6);
    column->addWidget(caption(u"Người duyệt"_s, body));
    approverField_ = new LeaveFieldButton(u"shield-check"_s, body);
    connect(approverField_, &QAbstractButton::clicked, this, [this] { pickApprover(); });
    column->addWidget(approverField_);

    column->addSpacing(6);
    column->addWidget(caption(u"Lý do"_s, body));
    reason_ = new QPlainTextEdit(body);
    reason_->setObjectName(u"leaveReason"_s);
    reason_->setPlaceholderText(u"Nhập lý do xin phép…"_s);
    reason_->setTabChangesFocus(true);
    // The edit is sized between 2 and 5 text lines plus 18 px. For example, with a line spacing of
    // 20 px it ranges from 58 to 118 px.
    const int line = reason_->fontMetrics().lineSpacing();
    reason_->setMinimumHeight(line * 2 + 18);
    reason_->setMaximumHeight(line * 5 + 18);
    // Each keystroke refreshes, so the enabled state of submit and the hint follow the reason as
    // it is typed.
    connect(reason_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    column->addWidget(reason_);

    column->addSpacing(6);
    column->addWidget(caption(u"Bàn giao công việc (không bắt buộc)"_s, body));
    handoverField_ = new LeaveFieldButton(u"handshake"_s, body);
    connect(handoverField_, &QAbstractButton::clicked, this, [this] { pickHandover(); });
    column->addWidget(handoverField_);

    column->addSpacing(14);
    submit_ = filledButton(u"Gửi đơn"_s, body);
    submit_->setObjectName(u"leaveSubmit"_s);
    submit_->setMinimumHeight(48);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(submit_);
    // Says what is still missing. refresh shows it only while the form is not ready and nothing is
    // being sent.
    hint_ = new QLabel(body);
    hint_->setObjectName(u"leaveHint"_s);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    column->addStretch(1);
}

// Maps the enum to its widget. The trailing nullptr is reached only for a value outside the enum.
LeaveFieldButton* LeaveFormPage::field(Field f) const
{
    switch (f) {
    case Field::Type:
        return type_;
    case Field::StartDate:
        return startDate_;
    case Field::EndDate:
        return endDate_;
    case Field::HourDate:
        return hourDate_;
    case Field::From:
        return from_;
    case Field::To:
        return to_;
    case Field::Approver:
        return approverField_;
    case Field::Handover:
        return handoverField_;
    }
    return nullptr;
}

QString LeaveFormPage::hintText() const
{
    // The text is updated on every refresh even while the label is hidden. This returns it only
    // while the user can see it.
    return hint_->isVisible() ? hint_->text() : QString();
}

// Derives the whole UI from input_, approver_, handover_, submitting_ and the reason text. It
// keeps no state of its own, so calling it twice gives the same result.
void LeaveFormPage::refresh()
{
    using namespace leaves;
    type_->setIconName(leaveTypeIcon(input_.type));
    type_->setValue(leaveTypeLabel(input_.type), false);
    const bool hourly = isHourlyLeave(input_.type);
    hourlyBox_->setVisible(hourly);
    daysBox_->setVisible(!hourly);
    // Returns the text to show and whether it is a placeholder. For example, with no start date
    // the hourly field gets ("Chọn ngày", true).
    const auto dateText = [](const std::optional<QDate>& d, const QString& placeholder) {
        return std::pair(d ? formDate(*d) : placeholder, !d.has_value());
    };
    {
        const auto [text, ph] = dateText(input_.startDate, u"Chọn ngày"_s);
        hourDate_->setValue(text, ph);
    }
    {
        const auto [text, ph] = dateText(input_.startDate, u"Từ ngày"_s);
        startDate_->setValue(text, ph);
    }
    {
        const auto [text, ph] = dateText(input_.endDate, u"Đến ngày"_s);
        endDate_->setValue(text, ph);
    }
    // The times always hold a value, so these two fields are never shown as placeholders.
    from_->setValue(u"Từ "_s + formTime(input_.from), false);
    to_->setValue(u"Đến "_s + formTime(input_.to), false);
    // Both checks run in either mode, but the label is visible only for the error that belongs to
    // the visible mode. When both errors hold, the time message takes precedence.
    const bool badTime = timeInvalid(input_);
    const bool badDate = dateInvalid(input_);
    to_->setError(badTime);
    endDate_->setError(badDate);
    rangeError_->setText(badTime ? u"Giờ kết thúc phải sau giờ bắt đầu."_s
                                 : (badDate ? u"Ngày kết thúc phải bằng hoặc sau ngày bắt đầu."_s : QString()));
    rangeError_->setVisible((hourly && badTime) || (!hourly && badDate));
    // The choice of a whole day or half a day is offered only for a day span that covers a single
    // date.
    dayPartBox_->setVisible(!hourly && isSingleDay(input_));
    dayParts_[int(input_.dayPart)]->setChecked(true);
    approverField_->setValue(
        approver_ ? approver_->displayName : u"Chọn người trong Ban Giám Đốc"_s, !approver_.has_value());
    handoverField_->setValue(
        handover_ ? handover_->displayName : u"Chọn người nhận bàn giao"_s, !handover_.has_value());
    // The clear mark appears only while a handover person is set. Clearing it resets the person
    // and redraws. The callback is installed again on every refresh.
    handoverField_->setClearable(handover_.has_value(), [this] {
        handover_.reset();
        refresh();
    });
    const QString reason = reason_->toPlainText();
    // canSubmit receives submitting_, so the button stays disabled while a send is in flight.
    const bool ready = canSubmit(input_, approver_.has_value(), reason, submitting_);
    submit_->setEnabled(ready);
    submit_->setText(submitting_ ? u"Đang gửi…"_s : u"Gửi đơn"_s);
    hint_->setVisible(!ready && !submitting_);
    hint_->setText(missingHint(input_, approver_.has_value()));
    const AppTheme& theme = AppTheme::of(this);
    // The hint turns red when hintIsError(input_) is true and is muted otherwise. Its colour is
    // recomputed from the current theme on each refresh.
    const QColor hintColor = hintIsError(input_) ? QColor::fromRgba(AppColors::danger) : theme.mutedText;
    hint_->setStyleSheet(u"color:%1;"_s.arg(hintColor.name()));
}

QCoro::Task<> LeaveFormPage::pickType()
{
    // Checked after the await: the page can be destroyed while the dialog is open, and writing
    // input_ then would touch a destroyed object.
    QPointer<LeaveFormPage> self(this);
    const LeaveFormPickers pickers = container_.read(leaveFormPickersProvider);
    const std::optional<LeaveType> picked = co_await pickers.type(this, input_.type);
    if (!self || !picked)
        co_return;
    input_.type = *picked;
    refresh();
}

QCoro::Task<> LeaveFormPage::pickDate(bool start)
{
    QPointer<LeaveFormPage> self(this);
    const LeaveFormPickers pickers = container_.read(leaveFormPickersProvider);
    // The end picker opens on the current end date, or on the start date while no end date is set
    // yet.
    const std::optional<QDate> initial
        = start ? input_.startDate : (input_.endDate ? input_.endDate : input_.startDate);
    const std::optional<QDate> picked = co_await pickers.date(this, initial);
    if (!self || !picked)
        co_return;
    if (start) {
        input_.startDate = *picked;
        // A start date picked after the end, or with no end yet, moves the end to that same day.
        // For example, with an end on the 5th, picking the 8th as start makes the end the 8th.
        // Picking an end date never moves the start; an earlier end shows up as dateInvalid
        // instead.
        if (!input_.endDate || *input_.endDate < *picked)
            input_.endDate = *picked;
    } else {
        input_.endDate = *picked;
    }
    refresh();
}

QCoro::Task<> LeaveFormPage::pickTime(bool to)
{
    QPointer<LeaveFormPage> self(this);
    const LeaveFormPickers pickers = container_.read(leaveFormPickersProvider);
    // The "to" picker opens on suggestedToTime(input_); the "from" picker opens on the current
    // start time.
    const QTime initial = to ? leaves::suggestedToTime(input_) : input_.from;
    const std::optional<QTime> picked = co_await pickers.time(this, initial);
    if (!self || !picked)
        co_return;
    (to ? input_.to : input_.from) = QTime(picked->hour(), picked->minute());
    refresh();
}

QCoro::Task<> LeaveFormPage::pickApprover()
{
    QPointer<LeaveFormPage> self(this);
    const LeaveFormPickers pickers = container_.read(leaveFormPickersProvider);
    // The current approver's id is passed so the picker can start from it. A missing approver, or
    // one without an id, passes nullopt.
    const std::optional<QString> current = approver_ ? approver_->id : std::nullopt;
    const std::optional<MiniProfile> picked = co_await pickers.approver(this, current);
    if (!self || !picked)
        co_return;
    // A pool row without its person cannot be sent.
    if (!picked->id) {
        showAppError(this, u"Vui lòng chọn người duyệt."_s);
        co_return;
    }
    approver_ = *picked;
    refresh();
}

QCoro::Task<> LeaveFormPage::pickHandover()
{
    QPointer<LeaveFormPage> self(this);
    const LeaveFormPickers pickers = container_.read(leaveFormPickersProvider);
    const std::optional<QString> current = handover_ ? handover_->id : std::nullopt;
    const std::optional<MiniProfile> picked = co_await pickers.handover(this, current);
    // A handover entry without an id is ignored silently, whereas a missing approver id raises an
    // error.
    if (!self || !picked || !picked->id)
        co_return;
    handover_ = *picked;
    refresh();
}

QCoro::Task<> LeaveFormPage::submit()
{
    // A second click while a send is in flight does nothing.
    if (submitting_)
        co_return;
    // Guards behind the disabled button; refusals look like errors, whatever their wording.
    if (!approver_ || !approver_->id) {
        showAppError(this, u"Vui lòng chọn người duyệt."_s);
        co_return;
    }
    // The trimmed text is what gets sent. A reason made only of whitespace is refused here.
    const QString reason = reason_->toPlainText().trimmed();
    if (reason.isEmpty()) {
        showAppError(this, u"Vui lòng nhập lý do."_s);
        co_return;
    }
    // computeRange supplies the start, the end and the day count that are sent. A missing span, or
    // either range check failing, refuses the send.
    const std::optional<leaves::LeaveSpan> span = leaves::computeRange(input_);
    if (!span || leaves::timeInvalid(input_) || leaves::dateInvalid(input_)) {
        showAppError(this, u"Vui lòng chọn thời gian hợp lệ."_s);
        co_return;
    }
    QPointer<LeaveFormPage> self(this);
    LeaveActions* actions = container_.read(leaveActionsProvider);
    // Copied before the await; pop is called on this copy after the reply arrives.
    const LeaveNavigation navigation = navigation_;
    NewLeave leave;
    leave.type = input_.type;
    leave.start = span->start;
    leave.end = span->end;
    leave.totalDays = span->days;
    leave.reason = reason;
    leave.approverId = *approver_->id;
    leave.handoverTo = handover_ ? handover_->id : std::nullopt;
    // Set and redrawn before the await, so the button shows "Đang gửi…" and stays disabled until
    // the reply arrives.
    submitting_ = true;
    refresh();
    const CreateLeaveResult result = co_await actions->createLeave(leave);
    // If the page was destroyed during the send, there is no toast and no navigation.
    if (!self)
        co_return;
    submitting_ = false;
    refresh();
    // Only the code "ok" counts as success. Any other code is shown through leaveErrorText, and
    // the form stays open with its entries intact.
    if (result.code == u"ok"_s) {
        showAppSuccess(this, u"Đã gửi đơn xin phép."_s);
        if (navigation.pop)
            navigation.pop();
        co_return;
    }
    showAppError(this, leaveErrorText(result.code));
}

} // namespace tl
