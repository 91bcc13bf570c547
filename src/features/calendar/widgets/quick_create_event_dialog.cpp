/*
 * Implements the quick event dialog. QuickCreateEventForm holds start_, end_ and saving_, and
 * refresh() mirrors them onto the two time chips and the save button. The picker and save
 * coroutines hold a QPointer to the form, so a dialog closed during an await is noticed
 * afterwards. Saving calls the calendar actions; the "ok" code shows a toast on the window and
 * pops the route, while other codes re-enable the form. openFullForm pops this route and pushes
 * the full form with a draft of what was typed.
 */
#include "src/features/calendar/widgets/quick_create_event_dialog.h"

#include "platform/state/widget_watch.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/features/calendar/calendar_actions.h"
#include "src/features/calendar/event_form_draft.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tl {

namespace {
// Thirty minutes in seconds, 1800.
constexpr qint64 kDefaultLengthSecs = 30 * 60;

QCoro::Task<> pickStartTask(QPointer<QuickCreateEventForm> form)
{
    const DatePickResult r
        = co_await showAppDatePicker(form, form->start(), true, DatePickerOptions {.title = QStringLiteral("Bắt đầu")});
    // The picker may outlive the dialog, so the form is checked after the await before it is used.
    if (form && r.isDate())
        form->setStart(*r.date);
}

QCoro::Task<> pickEndTask(QPointer<QuickCreateEventForm> form)
{
    DatePickerOptions options;
    options.title = QStringLiteral("Kết thúc");
    // firstDate keeps the end picker from offering days before the start's date.
    options.firstDate = form->start().date();
    const DatePickResult r = co_await showAppDatePicker(form, form->end(), true, options);
    if (form && r.isDate())
        form->setEnd(*r.date);
}

QCoro::Task<> saveTask(QPointer<QuickCreateEventForm> form, CalendarActions* actions, EventFields fields,
    std::function<void(const QString&)> done)
{
    const CreateEventResult result = co_await actions->createEvent(std::move(fields));
    // If the dialog closed during the request, done is skipped, because its callback captures the
    // form's this.
    if (!form)
        co_return;
    done(result.code);
}
} // namespace

QuickCreateEventForm::QuickCreateEventForm(
    ModalRoute* route, const QDateTime& start, const QDateTime& end, QWidget* parent)
    : QWidget(parent)
    , route_(route)
    , start_(start)
    , end_(end)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(10);

    title_ = new QLineEdit(this);
    title_->setPlaceholderText(QStringLiteral("Thêm tiêu đề"));
    title_->setFrame(false);
    QFont f = title_->font();
    f.setPixelSize(18);
    f.setBold(true);
    title_->setFont(f);
    column->addWidget(title_);
    column->addWidget(new Divider(this));

    auto* times = new QHBoxLayout;
    times->setSpacing(6);
    auto* clock = new QLabel(this);
    clock->setPixmap(
        AppIcons::pixmap(QStringLiteral("clock"), 18, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    times->addWidget(clock);
    startChip_ = textButton({}, this);
    endChip_ = textButton({}, this);
    times->addWidget(startChip_);
    times->addWidget(new QLabel(QStringLiteral("–"), this));
    times->addWidget(endChip_);
    times->addStretch();
    column->addLayout(times);

    auto* buttons = new QHBoxLayout;
    more_ = textButton(QStringLiteral("Tuỳ chọn khác"), this);
    auto* cancel = textButton(QStringLiteral("Huỷ"), this);
    save_ = filledButton(QStringLiteral("Lưu"), this);
    buttons->addWidget(more_);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(title_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(title_, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (route_)
            route_->pop();
    });
    connect(more_, &QPushButton::clicked, this, [this] { openFullForm(); });
    connect(startChip_, &QPushButton::clicked, this, [this] { pickStart(); });
    connect(endChip_, &QPushButton::clicked, this, [this] { pickEnd(); });
    refresh();
    // The call is queued so focus is set once the route has shown the form; self guards against
    // the form being deleted first.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<QuickCreateEventForm>(this)] {
            if (self)
                self->title_->setFocus();
        },
        Qt::QueuedConnection);
}

QString QuickCreateEventForm::timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("HH:mm")) + QStringLiteral(" · ") + time.toString(QStringLiteral("dd/MM"));
}

void QuickCreateEventForm::refresh()
{
    startChip_->setText(timeText(start_));
    endChip_->setText(timeText(end_));
    // A blank or whitespace-only title, or a save in progress, disables the button.
    save_->setEnabled(!title_->text().trimmed().isEmpty() && !saving_);
    save_->setText(saving_ ? QStringLiteral("…") : QStringLiteral("Lưu"));
}

void QuickCreateEventForm::setStart(const QDateTime& start)
{
    // The length is taken from the old times. For example, 09:00–10:30 moved to 14:00 becomes
    // 14:00–15:30; when the end is not after the start, 30 minutes is used.
    const qint64 length = end_ > start_ ? start_.secsTo(end_) : kDefaultLengthSecs;
    start_ = start;
    end_ = start.addSecs(length);
    refresh();
}

void QuickCreateEventForm::setEnd(const QDateTime& end)
{
    // For example, start 09:00 and a picked end of 08:00 give 09:30.
    end_ = end > start_ ? end : start_.addSecs(kDefaultLengthSecs);
    refresh();
}

void QuickCreateEventForm::pickStart()
{
    // The task is not awaited: it runs to its first co_await and resumes when the picker closes.
    pickStartTask(this);
}

void QuickCreateEventForm::pickEnd()
{
    pickEndTask(this);
}

void QuickCreateEventForm::save()
{
    const QString title = title_->text().trimmed();
    // This check stops a second request from Enter or a click while a save is running.
    if (title.isEmpty() || saving_)
        return;
    state::ProviderContainer* container = state::containerOf(this);
    if (!container) {
        showAppError(this, calendarErrorText(QStringLiteral("error")));
        return;
    }
    saving_ = true;
    refresh();
    // The route and the window are held through QPointer because either may be gone by the time
    // the request answers.
    QPointer<ModalRoute> route(route_);
    QPointer<QWidget> window(this->window());
    saveTask(this, container->read(calendarActionsProvider), EventFields {.title = title, .start = start_, .end = end_},
        [this, route, window](const QString& code) {
            // The look follows the code, never the wording.
            if (code == QLatin1String("ok")) {
                // The toast goes to the window, not the form, because popping the route may delete
                // the form.
                showAppSuccess(window, QStringLiteral("Đã tạo lịch."));
                if (route)
                    route->pop();
                return;
            }
            // Using this here is covered by saveTask, which calls done only while the form still
            // exists.
            saving_ = false;
            refresh();
            showAppError(this, calendarErrorText(code));
        });
}

void QuickCreateEventForm::openFullForm()
{
    const QString title = title_->text().trimmed();
    EventFormDraft draft {title.isEmpty() ? std::nullopt : std::optional<QString>(title), start_, end_};
    state::ProviderContainer* container = state::containerOf(this);
    QPointer<QWidget> from(window());
    // The draft, container and window are taken before pop, because popping may delete this form.
    if (route_)
        route_->pop();
    if (container)
        if (const CalendarPushRoute push = container->read(calendarPushRouteProvider))
            push(from, QStringLiteral("/calendar/new"), draft);
}

ModalRoute* showQuickCreateEventDialog(QWidget* context, const QDateTime& start, const QDateTime& end)
{
    ModalRoute::Options options;
    options.maxWidth = 420;
    options.radius = 20;
    options.inset = {24, 24};
    options.accessibleName = QStringLiteral("Tạo lịch nhanh");
    // The builder makes the form with its own route, so cancel and save can pop it.
    return ModalRoute::open(
        context, [start, end](ModalRoute* route) { return new QuickCreateEventForm(route, start, end); }, options);
}

} // namespace tl
