/*
 * Supplies the real dialogs behind the leave form's hooks. `pickDay` wraps the due-date picker,
 * `askRejectNote` builds a one-field dialog and `confirmWithdraw` asks a destructive confirmation;
 * the type, time, approver and handover hooks call existing pickers. `defaultLeaveFormPickers`
 * puts each of these into one `LeaveFormPickers` bundle, and `leaveFormPickersProvider` hands that
 * bundle out, so callers such as the detail page read the dialogs from the container instead of
 * calling them by name.
 */
#include "src/features/leaves/providers/leave_form_pickers.h"

#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/pickers/app_time_picker.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/features/leaves/widgets/leave_pickers.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace tl {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, std::optional<QDate> initial)
{
    // The due-date picker takes a date-time, so the day is turned into its midnight, and today's
    // midnight when no day is given.
    const std::optional<QDateTime> start = QDateTime(initial.value_or(QDate::currentDate()), QTime(0, 0));
    const DatePickResult result = co_await showDueDatePicker(context, start);
    // Only a date counts (not "clear"), and only its calendar day.
    if (!result.isDate())
        co_return std::nullopt;
    // The picked time is dropped: a pick of 05/03/2026 14:30 gives 05/03/2026.
    co_return result.date->date();
}

QCoro::Task<std::optional<QString>> askRejectNote(QWidget* context)
{
    // The content is built in a callback that receives the route, so each button can close the
    // dialog and pass a value back through `route->pop`.
    const auto build = [context](ModalRoute* route) -> QWidget* {
        auto* edit = new QPlainTextEdit;
        edit->setObjectName(u"rejectNote"_s);
        edit->setPlaceholderText(u"Lý do từ chối (không bắt buộc)"_s);
        edit->setTabChangesFocus(true);
        const int line = edit->fontMetrics().lineSpacing();
        edit->setMinimumHeight(line + 16);
        edit->setMaximumHeight(line * 3 + 16);
        // Focus is set on a zero-delay timer, which runs on a later turn of the event loop rather
        // than while the dialog is still being built.
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        // The guarded pointer turns null if the editor is destroyed, and the reject action then
        // does nothing.
        const QPointer<QPlainTextEdit> field(edit);
        auto* reject = AppDialogAction::primary(
            u"Từ chối đơn"_s,
            [route, field] {
                if (field)
                    route->pop(field->toPlainText().trimmed());
            },
            nullptr, true);
        // Cancel pops with no value.
        auto* cancel = AppDialogAction::cancel(context, u"Huỷ"_s, [route] { route->pop(); });
        return new AppDialog({.title = u"Từ chối đơn"_s, .content = edit, .actions = {cancel, reject}});
    };
    const QVariant result = co_await showAppDialog(context, build);
    // Only a string result means reject. The empty pop from cancel is not a string, so it maps to
    // nullopt. An empty note is still a string, so a reject without a note goes ahead.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<bool> confirmWithdraw(QWidget* context)
{
    ConfirmOptions options;
    options.cancelLabel = u"Giữ đơn"_s;
    options.destructive = true;
    options.icon = u"arrow-u-up-left"_s;
    // Resolves to true only when the user confirms.
    const bool ok = co_await showAppConfirm(context, u"Rút đơn xin phép"_s,
        u"Đơn sẽ được thu hồi và người duyệt nhận thông báo. Đã rút thì không khôi phục lại được — bạn cần nộp đơn mới."_s,
        u"Rút đơn"_s, options);
    co_return ok;
}

} // namespace

LeaveFormPickers defaultLeaveFormPickers()
{
    LeaveFormPickers p;
    p.type = [](QWidget* c, LeaveType t) { return showLeaveTypePicker(c, t); };
    p.date = [](QWidget* c, std::optional<QDate> d) { return pickDay(c, d); };
    p.time = [](QWidget* c, QTime t) { return showAppTimePicker(c, t); };
    p.approver = [](QWidget* c, std::optional<QString> id) { return showApproverPicker(c, std::move(id)); };
    p.handover = [](QWidget* c, std::optional<QString> id) { return showHandoverPicker(c, std::move(id)); };
    p.rejectNote = [](QWidget* c) { return askRejectNote(c); };
    p.confirmWithdraw = [](QWidget* c) { return confirmWithdraw(c); };
    return p;
}

// The provider's value is the default bundle. Readers go through the container, so they use
// whichever bundle the container holds.
const state::Provider<LeaveFormPickers> leaveFormPickersProvider {
    [](state::Ref&) { return defaultLeaveFormPickers(); }, state::ProviderOptions {.name = "leaveFormPickersProvider"}};

} // namespace tl
