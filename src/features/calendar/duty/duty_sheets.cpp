/*
 * Bottom sheets for a duty roster. The manager cancel sheet first asks for a date range with the
 * date picker. It then shows a reason form, confirms with a destructive dialog and calls
 * managerCancelRange. The swap sheet is a two-step body: the user picks one of their own open
 * days, then a colleague who has an open day in that week, and then calls requestSwap. Both bodies
 * read their data from the provider container, show the returned code through duty::showResult and
 * emit done only on "ok". The sheet launchers connect done to popping the modal route.
 */
#include "src/features/calendar/duty/duty_sheets.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/features/calendar/duty/duty_roster_actions.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/duty/duty_rules.h"
#include "src/features/calendar/duty/duty_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tl {

namespace {

// Shared footer: the summary takes all spare width, and its height is capped so a long wrapped
// text cannot grow the footer.
QHBoxLayout* footerRow(QLabel* summary, QPushButton* secondary, QPushButton* primary)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 12);
    summary->setWordWrap(true);
    summary->setMaximumHeight(36);
    row->addWidget(summary, 1);
    row->addWidget(secondary);
    row->addWidget(primary);
    return row;
}

} // namespace

DutyCancelReasonBody::DutyCancelReasonBody(
    state::ProviderContainer* container, DutyRoster roster, QDate from, QDate to, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , roster_(std::move(roster))
    , from_(from)
    , to_(to)
{
    const QString range = duty::rangeText(from_, to_);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 12, 0, 0);
    reason_ = new QPlainTextEdit(body);
    reason_->setObjectName(QStringLiteral("dutyCancelReason"));
    reason_->setPlaceholderText(QStringLiteral("Vd: Nghỉ Tết, đi công tác Đà Nẵng…"));
    // The reason box grows from two to four text lines; the 16 px covers its frame and padding.
    const int line = reason_->fontMetrics().lineSpacing();
    reason_->setMinimumHeight(line * 2 + 16);
    reason_->setMaximumHeight(line * 4 + 16);
    auto* field = new QHBoxLayout;
    field->setContentsMargins(16, 0, 16, 8);
    field->addWidget(reason_);
    col->addLayout(field);
    col->addWidget(new Divider(body));
    auto* summary = duty::label(range, 12, false, body);
    summary->setWordWrap(false);
    auto* cancel = textButton(QStringLiteral("Huỷ"), body);
    send_ = filledButton(QStringLiteral("Huỷ buổi trực"), body);
    send_->setStyleSheet(QStringLiteral("background: #DC2626; color: white;"));
    col->addLayout(footerRow(summary, cancel, send_));
    connect(cancel, &QPushButton::clicked, this, &DutyCancelReasonBody::done);
    // Wrapped in a lambda because send is a coroutine returning a task rather than a plain slot.
    connect(send_, &QPushButton::clicked, this, [this] { send(); });
    connect(reason_, &QPlainTextEdit::textChanged, this, &DutyCancelReasonBody::refresh);

    shell_ = new LeavePickerShell(QStringLiteral("calendar-x"), QStringLiteral("Huỷ buổi trực"),
        QStringLiteral("Ngày ") + range + QStringLiteral(" — nêu lý do (nghỉ lễ, công tác…)"), body, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell_);
    // Runs once here so Send starts disabled while the reason is empty.
    refresh();
    reason_->setFocus();
}

void DutyCancelReasonBody::refresh()
{
    // Send is enabled only while no request is running and the trimmed reason has text. While
    // sending, its label becomes "…".
    send_->setEnabled(!sending_ && !reason_->toPlainText().trimmed().isEmpty());
    send_->setText(sending_ ? QStringLiteral("…") : QStringLiteral("Huỷ buổi trực"));
}

QCoro::Task<> DutyCancelReasonBody::send()
{
    const QString reason = reason_->toPlainText().trimmed();
    // Re-checks both conditions, since the button state can lag behind the text and a second click
    // can arrive mid-request.
    if (reason.isEmpty() || sending_)
        co_return;
    // Everything the request needs is copied into locals before the first co_await. The confirm
    // dialog and the call can outlive this widget, so self and container are re-checked after each
    // await.
    QPointer<DutyCancelReasonBody> self(this);
    QPointer<state::ProviderContainer> container = container_;
    const QString range = duty::rangeText(from_, to_);
    const QString rosterId = roster_.id;
    const QDate from = from_;
    const QDate to = to_;
    ConfirmOptions options;
    options.destructive = true;
    options.icon = QStringLiteral("warning");
    const QString title = QStringLiteral("Huỷ buổi trực?");
    const QString message = QStringLiteral("Ngày ") + range
        + QStringLiteral(" sẽ không có ai trực. Người bị ảnh hưởng sẽ nhận được thông báo kèm lý do bạn nêu.");
    const QString confirmLabel = QStringLiteral("Huỷ buổi trực");
    const bool ok = co_await showAppConfirm(this, title, message, confirmLabel, options);
    if (!ok || !self || !container)
        co_return;
    sending_ = true;
    refresh();
    DutyRosterActions* actions = container->read(dutyRosterActionsProvider);
    const QString code = co_await actions->managerCancelRange(rosterId, from, to, reason);
    if (!self)
        co_return;
    sending_ = false;
    refresh();
    duty::showResult(
        self, code, QStringLiteral("Đã huỷ buổi trực ngày ") + range + QLatin1Char('.'), dutyRosterErrorText(code));
    // Only success closes the sheet. On any other code the typed reason stays for another try.
    if (code == QLatin1String("ok"))
        emit done();
}

QCoro::Task<> showDutyManagerCancelSheet(QWidget* context, DutyRoster roster)
{
    QPointer<QWidget> ctx(context);
    QPointer<state::ProviderContainer> container = state::containerOf(context);
    const QDate today = QDate::currentDate();
    // Quick picks: today alone, and the seven days today through today + 6.
    const QList<CalendarPreset> presets {
        {QStringLiteral("today"), QStringLiteral("Hôm nay"), DayRange {today, today}},
        {QStringLiteral("7d"), QStringLiteral("7 ngày tới"), DayRange {today, today.addDays(6)}},
    };
    // Days can be picked from 1 January of the previous year; the picker opens on today.
    const std::optional<QDate> first = QDate(today.year() - 1, 1, 1);
    const std::optional<DayRange> initial = DayRange {today, today};
    const std::optional<QString> title = QStringLiteral("Chọn ngày huỷ trực");
    const std::optional<CalendarRangeResult> picked
        = co_await showAppDateRangePicker(ctx, first, initial, presets, title);
    // Stops when the picker is dismissed, returns no range, or the context widget is gone.
    if (!picked || !picked->range || !ctx)
        co_return;
    const DayRange range = *picked->range;
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.showDragHandle = true;
    options.dialogMaxHeight = 420;
    // Captures by value. The container is a QPointer, so the body can receive null; the body's own
    // guards check for that.
    const auto build = [container, roster, range](ModalRoute* route) {
        auto* body = new DutyCancelReasonBody(container, roster, range.start, range.end);
        QObject::connect(body, &DutyCancelReasonBody::done, route, [route] { route->pop(); });
        return body;
    };
    co_await showAdaptiveSheet(ctx, build, options);
}

DutySwapRequestBody::DutySwapRequestBody(
    state::ProviderContainer* container, DutyRoster roster, std::optional<QDate> initialFromDate, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , roster_(std::move(roster))
    , startedAtColleague_(initialFromDate.has_value())
    , step_(initialFromDate ? Step::Colleague : Step::MyDate)
    , myDate_(initialFromDate)
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 8, 0, 0);
    list_ = duty::scrollColumn(col, body, &rows_);
    col->addWidget(new Divider(body));
    summary_ = duty::label(QString(), 12, false, body);
    back_ = textButton(QStringLiteral("Huỷ"), body);
    primary_ = filledButton(QStringLiteral("Tiếp tục"), body);
    col->addLayout(footerRow(summary_, back_, primary_));
    connect(back_, &QPushButton::clicked, this, [this] {
        // Back returns to the first step only when the sheet began there. Otherwise it closes.
        if (step_ == Step::Colleague && !startedAtColleague_) {
            step_ = Step::MyDate;
            rebuild();
        } else {
            emit done();
        }
    });
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (step_ == Step::MyDate) {
            // Continue needs a chosen own day. Moving on re-watches that day's week, so the
            // colleague list reacts to its logs.
            if (!myDate_)
                return;
            step_ = Step::Colleague;
            watchWeek();
            rebuild();
        } else {
            send();
        }
    });
    shell_ = new LeavePickerShell(QStringLiteral("swap"), QStringLiteral("Xin đổi ca"),
        initialFromDate ? QStringLiteral("Chọn đồng nghiệp muốn đổi ca cùng")
                        : QStringLiteral("Chọn ngày trực của bạn muốn đổi"),
        body, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell_);

    // Any change to the user, the profiles, the overrides or the 28-day logged dates rebuilds the
    // list. The window today..today + 27 matches both ownSwapDays and the read in rebuild.
    if (container_) {
        const QDate today = QDate::currentDate();
        auto again = [this](const auto&) { rebuild(); };
        state::watch(this, *container_, currentUserIdProvider, again);
        state::watch(this, *container_, allProfilesProvider, again);
        state::watch(this, *container_, dutyRosterOverridesProvider(roster_.id), again);
        state::watch(this, *container_,
            dutyRosterLoggedDatesProvider(DutyLogRangeKey::days(today, today.addDays(27), roster_.id)), again);
    }
    // Covers the case of an opening date; without a date, watchWeek sets no watch.
    watchWeek();
    rebuild();
}

void DutySwapRequestBody::watchWeek()
{
    // Deleting the previous watch object leaves at most one week under watch when the chosen day
    // changes.
    delete weekWatch_;
    weekWatch_ = nullptr;
    if (!container_ || !myDate_)
        return;
    const QList<QDate> week = duty::weekOf(*myDate_);
    weekWatch_ = state::watch(this, *container_,
        dutyRosterLoggedDatesProvider(DutyLogRangeKey::days(week.first(), week.last(), roster_.id)),
        [this](const auto&) {
            // Rebuilds only while a week watch is set.
            if (weekWatch_)
                rebuild();
        });
}

QStringList DutySwapRequestBody::rowTitles() const
{
    return titles_;
}

QString DutySwapRequestBody::summary() const
{
    return summary_->text();
}

void DutySwapRequestBody::tapRow(int index)
{
    // index is a tile's position, which matches ownDays_ or candidates_ for the current step. An
    // out-of-range index changes nothing and skips the rebuild.
    if (step_ == Step::MyDate && index >= 0 && index < ownDays_.size())
        myDate_ = ownDays_[index];
    else if (step_ == Step::Colleague && index >= 0 && index < candidates_.size()) {
        colleague_ = candidates_[index].first;
        colleagueDay_ = candidates_[index].second;
    } else
        return;
    rebuild();
}

void DutySwapRequestBody::rebuild()
{
    const QDate today = QDate::currentDate();
    auto fmt = [today](QDate d) { return duty::dayText(d) + (d == today ? QStringLiteral(" (hôm nay)") : QString()); };
    std::optional<QString> me;
    DutyOverrides overrides;
    QSet<QDate> logged;
    QList<Profile> people;
    if (container_) {
        me = container_->read(currentUserIdProvider);
        overrides = container_->read(dutyRosterOverridesProvider(roster_.id)).valueOr({});
        people = container_->read(allProfilesProvider).valueOr({});
        // Which logged dates apply depends on the step: the 28-day window for own days, or the
        // Monday-to-Sunday week of the chosen day for colleagues. Without a container everything
        // stays empty and only the empty message shows.
        if (step_ == Step::MyDate)
            logged
                = container_
                      ->read(dutyRosterLoggedDatesProvider(DutyLogRangeKey::days(today, today.addDays(27), roster_.id)))
                      .valueOr({});
        else if (myDate_) {
            const QList<QDate> week = duty::weekOf(*myDate_);
            logged = container_
                         ->read(dutyRosterLoggedDatesProvider(
                             DutyLogRangeKey::days(week.first(), week.last(), roster_.id)))
                         .valueOr({});
        }
    }
    // The tiles and the three lists are rebuilt together, so a tile's index always points into the
    // list of the current step.
    duty::clearLayout(rows_);
    titles_.clear();
    ownDays_.clear();
    candidates_.clear();
    auto addTile = [this](QWidget* lead, const QString& title, const QString& subtitle, bool selected, int index) {
        titles_.append(title);
        auto* tile = new LeavePickerTile(lead, title, subtitle, selected, list_);
        connect(tile, &QAbstractButton::clicked, this, [this, index] { tapRow(index); });
        rows_->addWidget(tile);
    };
    // The empty message is also recorded in titles_, so rowTitles reports it like a row.
    auto empty = [this](const QString& text) {
        titles_.append(text);
        auto* l = duty::label(text, 14, false, list_);
        l->setAlignment(Qt::AlignCenter);
        rows_->addWidget(l);
    };
    if (step_ == Step::MyDate) {
        if (me)
            ownDays_ = duty::ownSwapDays(roster_, overrides, logged, *me, today);
        if (ownDays_.isEmpty())
            empty(QStringLiteral("Bạn không có ngày trực nào sắp tới còn đổi được."));
        for (int i = 0; i < ownDays_.size(); ++i) {
            const bool selected = myDate_ == ownDays_[i];
            auto* ic = new QLabel;
            ic->setPixmap(AppIcons::pixmap(QStringLiteral("calendar"), 22,
                selected ? QColor(0xFF0E9F5D) : palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
            addTile(ic, fmt(ownDays_[i]), QString(), selected, i);
        }
    } else {
        QHash<QString, Profile> byId;
        for (const Profile& p : people)
            byId.insert(p.id, p);
        // Skips the user, unknown or disabled profiles, and members with no open day that week
        // from today. Each remaining member becomes a candidate paired with the day they would
        // give up.
        for (const QString& id : roster_.memberIds()) {
            if ((me && id == *me) || !myDate_)
                continue;
            const auto p = byId.constFind(id);
            if (p == byId.constEnd() || p->isDisabled())
                continue;
            const auto day = duty::colleagueSwapDay(roster_, overrides, logged, id, *myDate_, today);
            if (!day)
                continue;
            MiniProfile mini;
            mini.id = p->id;
            mini.displayName = p->displayName;
            mini.avatarUrl = p->avatarUrl;
            candidates_.append({mini, *day});
        }
        if (candidates_.isEmpty())
            empty(QStringLiteral("Không có đồng nghiệp nào còn ngày trực đổi được trong tuần này."));
        for (int i = 0; i < candidates_.size(); ++i) {
            // Selection is matched by profile id, so it survives rebuilds that recreate the
            // candidates.
            const bool selected = colleague_ && colleague_->id == candidates_[i].first.id;
            addTile(new LeavePickerAvatar(candidates_[i].first, selected), candidates_[i].first.displayName,
                QStringLiteral("Nhận ngày ") + fmt(candidates_[i].second), selected, i);
        }
    }
    // The stretch keeps the tiles packed at the top of the scroll column.
    rows_->addStretch(1);

    // The summary lists only the parts already chosen, joined by " · ". With nothing chosen it
    // shows a prompt instead.
    QStringList parts;
    if (myDate_)
        parts.append(QStringLiteral("Bạn: ") + fmt(*myDate_));
    if (colleague_)
        parts.append(QStringLiteral("Với: ") + colleague_->displayName);
    if (colleagueDay_)
        parts.append(QStringLiteral("Nhận: ") + fmt(*colleagueDay_));
    summary_->setText(parts.isEmpty() ? QStringLiteral("Chọn ngày muốn đổi") : parts.join(QStringLiteral(" · ")));
    const bool colleagueStep = step_ == Step::Colleague;
    const QString subtitle = colleagueStep ? QStringLiteral("Chọn đồng nghiệp muốn đổi ca cùng")
                                           : QStringLiteral("Chọn ngày trực của bạn muốn đổi");
    duty::setShellSubtitle(shell_, subtitle);
    back_->setText(colleagueStep && !startedAtColleague_ ? QStringLiteral("Quay lại") : QStringLiteral("Huỷ"));
    primary_->setText(
        colleagueStep ? (sending_ ? QStringLiteral("…") : QStringLiteral("Gửi yêu cầu")) : QStringLiteral("Tiếp tục"));
    // The colleague step needs both a colleague and their day and no running request. The first
    // step needs only an own day.
    primary_->setEnabled(colleagueStep ? (colleague_ && colleagueDay_ && !sending_) : myDate_.has_value());
}

QCoro::Task<> DutySwapRequestBody::send()
{
    // Guards against missing choices and double submission. A user id that no longer reads also
    // stops the request.
    if (!container_ || !myDate_ || !colleague_ || !colleagueDay_ || sending_)
        co_return;
    const auto me = container_->read(currentUserIdProvider);
    if (!me)
        co_return;
    // The ids, dates and name are copied before the await. The QPointer detects the body being
    // destroyed while the request runs.
    QPointer<DutySwapRequestBody> self(this);
    DutyRosterActions* actions = container_->read(dutyRosterActionsProvider);
    const QString rosterId = roster_.id;
    const QDate mine = *myDate_;
    const QString other = colleague_->id.value_or(QString());
    const QString otherName = colleague_->displayName;
    const QDate theirs = *colleagueDay_;
    // The rebuild shows "…" and disables the primary button for the duration of the request.
    sending_ = true;
    rebuild();
    const DutyCodeAndId result = co_await actions->requestSwap(rosterId, mine, other, theirs);
    if (!self)
        co_return;
    sending_ = false;
    rebuild();
    duty::showResult(self, result.code,
        QStringLiteral("Đã gửi yêu cầu đổi ca — chờ ") + otherName + QStringLiteral(" đồng ý."),
        dutySwapErrorText(result.code));
    // As with cancelling, only "ok" closes the sheet. The choices stay on any error code.
    if (result.code == QLatin1String("ok"))
        emit done();
}

QCoro::Task<> showDutySwapRequestSheet(QWidget* context, DutyRoster roster, std::optional<QDate> initialFromDate)
{
    QPointer<state::ProviderContainer> container = state::containerOf(context);
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.showDragHandle = true;
    options.dialogMaxHeight = 560;
    // The minimum height keeps the sheet from resizing as the list switches between days and
    // colleagues.
    const auto build = [container, roster, initialFromDate](ModalRoute* route) {
        auto* body = new DutySwapRequestBody(container, roster, initialFromDate);
        body->setMinimumHeight(420);
        QObject::connect(body, &DutySwapRequestBody::done, route, [route] { route->pop(); });
        return body;
    };
    co_await showAdaptiveSheet(context, build, options);
}

} // namespace tl
