/*
 * Edits how a calendar event repeats: a frequency, an interval and an optional end day, held as
 * private fields of RecurrenceSheet and turned into an EventRecurrence by value(). Each setter
 * stores its field and calls rebuild(), which drops the previous shell and builds a new one from
 * the current fields, so no widget keeps a selection of its own. The footer emits finished with
 * value(), or with nullopt on cancel. showRecurrencePicker hosts the sheet in an adaptive sheet
 * route and turns that signal into the route's result. The end-day spinner runs as a detached
 * coroutine that writes back through setUntil only while the sheet still exists.
 */
#include "src/features/calendar/widgets/recurrence_picker.h"

#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/pickers/date_pickers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tl {

namespace {
// Upper bound for the stepper: plus is disabled once interval_ reaches it. The chips never offer
// more than 7.
constexpr qint64 kMaxInterval = 99;

// One frequency row: its value and a UTF-8 label, converted with QString::fromUtf8 when the row is
// built.
struct FreqOption {
    RecurFreq freq;
    const char* label;
};
// Rows in display order. While None is chosen, no interval or end controls are shown below the
// rows.
constexpr FreqOption kFreqs[] = {{RecurFreq::None, "Không lặp lại"}, {RecurFreq::Daily, "Hằng ngày"},
    {RecurFreq::Weekly, "Hằng tuần"}, {RecurFreq::Monthly, "Hằng tháng"}, {RecurFreq::Yearly, "Hằng năm"}};

// Interval chips for each frequency. None, or any value not listed, gets an empty list, so no
// chips are added. The stepper can still reach values that are not chips, up to kMaxInterval.
QList<qint64> presetsFor(RecurFreq freq)
{
    switch (freq) {
    case RecurFreq::Daily:
        return {1, 2, 3, 7};
    case RecurFreq::Weekly:
        return {1, 2, 3, 4};
    case RecurFreq::Monthly:
        return {1, 2, 3, 6};
    case RecurFreq::Yearly:
        return {1, 2};
    default:
        return {};
    }
}

// A checkable outlined button where both the checked state and the bold font mark the selection.
// Chips are recreated on every rebuild, so the flag is set once here and never toggled afterwards.
QPushButton* chip(const QString& label, bool selected, QWidget* parent)
{
    auto* b = outlinedButton(label, parent);
    b->setCheckable(true);
    b->setChecked(selected);
    QFont f = b->font();
    f.setBold(selected);
    b->setFont(f);
    return b;
}

// The sheet is held by QPointer because the spinner is awaited and can outlive it. A day is
// applied only if the sheet is still alive and a day came back, so cancelling leaves until_ as it
// was.
QCoro::Task<> pickUntilTask(QPointer<RecurrenceSheet> sheet, QDate initial, QDate first)
{
    const std::optional<QDate> day = co_await showAppDateSpinner(sheet, initial, QStringLiteral("Lặp đến ngày"), first);
    if (sheet && day)
        sheet->setUntil(*day);
}
} // namespace

// Dates are counted from the anchor's date part. QDate::addMonths clamps to the target month's
// last day, so an anchor on the 31st lands on the 30th or on February's last day. The last preset
// is 31 December of the anchor's year, which can come before the other presets.
QList<UntilPreset> untilPresets(const QDateTime& anchor)
{
    const QDate base = anchor.date();
    return {{QStringLiteral("3 tháng"), base.addMonths(3)}, {QStringLiteral("6 tháng"), base.addMonths(6)},
        {QStringLiteral("1 năm"), base.addMonths(12)},
        {QStringLiteral("Hết năm ") + QString::number(base.year()), QDate(base.year(), 12, 31)}};
}

// Compares only the calendar dates, each read in its own QDateTime's time spec. The time of day is
// ignored.
bool sameDay(const QDateTime& a, const QDateTime& b)
{
    return a.date() == b.date();
}

// Built with QDateTime's default local time spec, which matches the local date the constructor
// takes from repeatUntil.
QDateTime repeatEndOfDay(QDate day)
{
    return QDateTime(day, QTime(23, 59, 59, 999));
}

// Normalises the input: an Unknown frequency is shown as None, and an interval below 1 becomes 1.
// For example, 0 or -3 both start at 1.
RecurrenceSheet::RecurrenceSheet(const EventRecurrence& initial, const QDateTime& anchor, QWidget* parent)
    : QWidget(parent)
    , anchor_(anchor)
    , freq_(initial.repeatFreq.value() == RecurFreq::Unknown ? RecurFreq::None : initial.repeatFreq.value())
    , interval_(initial.repeatInterval >= 1 ? initial.repeatInterval : 1)
{
    // The stored end instant is converted to local time before its date is taken, so a round trip
    // through repeatEndOfDay keeps the same day.
    if (initial.repeatUntil)
        until_ = initial.repeatUntil->toLocalTime().date();
    // The layout exists before rebuild() runs, because rebuild() adds each new shell to it through
    // layout().
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// None yields a default EventRecurrence, which drops any interval or end day still held. Otherwise
// the end day becomes its last millisecond.
EventRecurrence RecurrenceSheet::value() const
{
    if (freq_ == RecurFreq::None)
        return {};
    EventRecurrence r;
    r.repeatFreq = freq_;
    r.repeatInterval = interval_;
    if (until_)
        r.repeatUntil = repeatEndOfDay(*until_);
    return r;
}

// Choosing None resets the interval to 1 and clears the end, so switching back starts out endless
// at every 1. Moving between repeating frequencies keeps both.
void RecurrenceSheet::chooseFrequency(RecurFreq freq)
{
    freq_ = freq;
    if (freq == RecurFreq::None) {
        interval_ = 1;
        until_.reset();
    }
    rebuild();
}

// No bounds are applied here. The stepper's enabled states and the chip values keep clicks within
// 1…kMaxInterval.
void RecurrenceSheet::setInterval(qint64 interval)
{
    interval_ = interval;
    rebuild();
}

void RecurrenceSheet::setUntil(std::optional<QDate> until)
{
    until_ = until;
    rebuild();
}

// Walks every button under the current shell. Tiles are compared by title(), other buttons by
// text(). Returns the first match in findChildren order, or nullptr.
QAbstractButton* RecurrenceSheet::button(const QString& text) const
{
    for (QAbstractButton* b : shell_->findChildren<QAbstractButton*>()) {
        const auto* tile = qobject_cast<LeavePickerTile*>(b);
        if ((tile ? tile->title() : b->text()) == text)
            return b;
    }
    return nullptr;
}

// Opens at the current end day, or at three months after the anchor when there is none. The task
// is not awaited, so this returns at once and the choice arrives later through setUntil.
void RecurrenceSheet::pickUntil()
{
    pickUntilTask(this, until_.value_or(anchor_.date().addMonths(3)), anchor_.date());
}

void RecurrenceSheet::rebuild()
{
    // deleteLater, because rebuild() runs inside click handlers of buttons that the old shell
    // owns. The old shell stays in the layout until the event loop deletes it.
    if (shell_)
        shell_->deleteLater();
    // Computed from value(), so it follows the same rules as the value finally emitted. It is used
    // both in the footer and in the shell.
    const QString summary = recurrenceSummary(value());
    const QString unit = recurUnit(freq_);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    for (const FreqOption& o : kFreqs) {
        auto* icon = new QLabel;
        auto* tile = new LeavePickerTile(icon, QString::fromUtf8(o.label), {}, o.freq == freq_, content);
        // Each row captures its own frequency by value, so its handler stays valid after the loop
        // ends.
        connect(tile, &QAbstractButton::clicked, this, [this, f = o.freq] { chooseFrequency(f); });
        rows->addWidget(tile);
    }
    if (freq_ != RecurFreq::None) {
        rows->addWidget(new Divider(content));
        // Chips wrap three to a line.
        auto* chips = new QGridLayout;
        int at = 0;
        for (qint64 n : presetsFor(freq_)) {
            auto* c = chip(QStringLiteral("Mỗi %1 %2").arg(n).arg(unit), n == interval_, content);
            connect(c, &QPushButton::clicked, this, [this, n] { setInterval(n); });
            // Three per line: chip index 3 goes to row 1, column 0.
            chips->addWidget(c, at / 3, at % 3);
            ++at;
        }
        rows->addLayout(chips);
        auto* stepper = new QHBoxLayout;
        stepper->addWidget(new QLabel(QStringLiteral("Mỗi %1 %2").arg(interval_).arg(unit), content));
        stepper->addStretch();
        auto* minus = outlinedButton(QStringLiteral("−"), content);
        auto* plus = outlinedButton(QStringLiteral("+"), content);
        // Keeps the stepper within 1…kMaxInterval: at 1 minus is disabled, and at 99 plus is
        // disabled.
        minus->setEnabled(interval_ > 1);
        plus->setEnabled(interval_ < kMaxInterval);
        connect(minus, &QPushButton::clicked, this, [this] { setInterval(interval_ - 1); });
        connect(plus, &QPushButton::clicked, this, [this] { setInterval(interval_ + 1); });
        stepper->addWidget(minus);
        stepper->addWidget(plus);
        rows->addLayout(stepper);
        rows->addWidget(new Divider(content));
        // Selected when there is no end day. Clicking it clears the end day.
        auto* endless = new LeavePickerTile(new QLabel, QStringLiteral("Lặp mãi"), {}, !until_, content);
        connect(endless, &QAbstractButton::clicked, this, [this] { setUntil(std::nullopt); });
        rows->addWidget(endless);
        auto* ends = new QGridLayout;
        int end = 0;
        bool onPreset = false;
        // onPreset records whether the end day equals any preset. That decides how the last chip
        // reads.
        for (const UntilPreset& p : untilPresets(anchor_)) {
            const bool selected = until_ && *until_ == p.date;
            onPreset = onPreset || selected;
            auto* c = chip(p.label, selected, content);
            connect(c, &QPushButton::clicked, this, [this, d = p.date] { setUntil(d); });
            ends->addWidget(c, end / 3, end % 3);
            ++end;
        }
        // An end day that matches no preset is shown on the last chip as its date and marks that
        // chip selected. Otherwise the chip reads as a custom choice. Either way, clicking it
        // opens the spinner.
        const bool custom = until_ && !onPreset;
        auto* last = chip(custom ? QStringLiteral("Đến ") + until_->toString(QStringLiteral("dd/MM/yyyy"))
                                 : QStringLiteral("Tuỳ chỉnh…"),
            custom, content);
        connect(last, &QPushButton::clicked, this, [this] { pickUntil(); });
        // Goes after the presets in the same grid: with four presets it is index 4, which is row
        // 1, column 1.
        ends->addWidget(last, end / 3, end % 3);
        rows->addLayout(ends);
    }
    rows->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(new Divider(body));
    auto* footer = new QHBoxLayout;
    auto* summaryLabel = new QLabel(summary, body);
    summaryLabel->setWordWrap(true);
    footer->addWidget(summaryLabel, 1);
    auto* cancel = textButton(QStringLiteral("Huỷ"), body);
    auto* done = filledButton(QStringLiteral("Xong"), body);
    // Cancel emits nullopt. Done emits value(), which is a default recurrence when None is chosen.
    connect(cancel, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    connect(done, &QPushButton::clicked, this, [this] { emit finished(value()); });
    footer->addWidget(cancel);
    footer->addWidget(done);
    column->addLayout(footer);

    // The new shell is a child of this widget and is added after the old one, which leaves once
    // its deferred delete runs.
    shell_ = new LeavePickerShell(QStringLiteral("repeat"), QStringLiteral("Lặp lại"), summary, body, this);
    layout()->addWidget(shell_);
}

QCoro::Task<std::optional<EventRecurrence>> showRecurrencePicker(
    QWidget* context, EventRecurrence initial, QDateTime anchor)
{
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    // Named, not a temporary of the awaited call: GCC 12 destroys such a closure twice.
    const auto build = [initial, anchor](ModalRoute* route) {
        auto* sheet = new RecurrenceSheet(initial, anchor);
        // finished becomes the route's result: a value is wrapped in a QVariant, and a cancel pops
        // an empty QVariant.
        QObject::connect(sheet, &RecurrenceSheet::finished, route,
            [route](std::optional<EventRecurrence> v) { route->pop(v ? QVariant::fromValue(*v) : QVariant()); });
        return sheet;
    };
    const QVariant result = co_await showAdaptiveSheet(context, build, options);
    // An empty QVariant, or anything that is not an EventRecurrence, cannot convert and maps to
    // nullopt.
    if (!result.canConvert<EventRecurrence>())
        co_return std::nullopt;
    co_return result.value<EventRecurrence>();
}

} // namespace tl
