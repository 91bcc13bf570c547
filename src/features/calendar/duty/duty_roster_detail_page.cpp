/*
 * Shows one roster's details: cadence, managers, weekday chips, pending reviews, upcoming
 * cancelled days, and the actions the current user may take. Any change in its six watched
 * providers, or a cross of the layout breakpoint, rebuilds the whole body from fresh provider
 * reads. While loading, on error and when the roster is not found, it shows the message page
 * instead. Each rebuild records the texts it shows (row labels, chips, reviews, cancelled days,
 * buttons) for inspection. Actions run as free coroutines that hold a QPointer to the page and
 * toast only if it still exists and is visible after each await.
 */
#include "src/features/calendar/duty/duty_roster_detail_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/state_views.h"
#include "src/features/calendar/duty/duty_roster_actions.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/duty/duty_rules.h"
#include "src/features/calendar/duty/duty_sheets.h"
#include "src/features/calendar/duty/duty_widgets.h"
#include "src/features/calendar/widgets/detail_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tl {

using duty::label;

namespace {

const QString kGreen = QStringLiteral("#0E9F5D");
const QString kRed = QStringLiteral("#DC2626");
const QString kAmber = QStringLiteral("#D97706");

// False once the page is deleted or hidden, so a result that arrives after navigating away shows
// no toast, although the backend change has already happened.
bool shown(const QPointer<DutyRosterDetailPage>& page)
{
    return page && page->isVisible();
}

DutyLogRangeKey reviewKey(const QString& rosterId)
{
    const QDate today = QDate::currentDate();
    // A 14-day window ending today, both ends included (today-13 through today).
    return DutyLogRangeKey::days(today.addDays(-13), today, rosterId);
}

} // namespace

DutyRosterDetailPage::DutyRosterDetailPage(state::ProviderContainer& container, const QString& rosterId,
    std::function<void(const QString&)> push, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , rosterId_(rosterId)
    , push_(std::move(push))
    , close_(std::move(close))
{
    setObjectName(QStringLiteral("DutyRosterDetailPage"));
    // The close callback may be empty, in which case the back action does nothing; the frame also
    // hands back the message page through the out-parameter.
    stack_ = duty::pageFrame(
        this, QStringLiteral("Chi tiết lịch trực"),
        [this] {
            if (close_)
                close_();
        },
        &messagePage_);

    // The layout follows the window across the breakpoint.
    connect(new LayoutModeWatcher(this), &LayoutModeWatcher::wideChanged, this, [this] { rebuild(); });
    // Every watch ignores the new value and rebuilds everything, because rebuild reads all
    // providers itself.
    auto again = [this](const auto&) { rebuild(); };
    state::watch(this, container_, dutyRosterDetailProvider(rosterId_), again);
    state::watch(this, container_, currentUserIdProvider, again);
    state::watch(this, container_, allProfilesProvider, again);
    state::watch(this, container_, dutyRosterOverridesProvider(rosterId_), again);
    state::watch(this, container_, dutyRosterLogsInRangeProvider(reviewKey(rosterId_)), again);
    state::watch(this, container_, myDutyReportAccessProvider(rosterId_), again);
}

QString DutyRosterDetailPage::message() const
{
    // Empty whenever the content, not the message page, is current, even if an older message text
    // is still stored.
    return stack_->currentWidget() == messagePage_ ? message_ : QString();
}

QStringList DutyRosterDetailPage::buttonTexts() const
{
    QStringList out;
    for (const QPushButton* b : buttons_)
        out.append(b->text());
    return out;
}

QPushButton* DutyRosterDetailPage::button(const QString& text) const
{
    // The first button whose text matches, or nullptr; texts come from the last rebuild only.
    for (QPushButton* b : buttons_)
        if (b->text() == text)
            return b;
    return nullptr;
}

void DutyRosterDetailPage::rebuild()
{
    const auto detail = container_.read(dutyRosterDetailProvider(rosterId_));
    // The old body goes first and every recorded list is cleared, so the inspection getters never
    // mix two rebuilds.
    delete body_;
    body_ = nullptr;
    rowLabels_.clear();
    chips_.clear();
    reviews_.clear();
    cancelled_.clear();
    buttons_.clear();
    banner_ = false;

    auto showMessage = [this](const QString& text) {
        message_ = text;
        duty::fillMessage(messagePage_, text);
        stack_->setCurrentWidget(messagePage_);
    };
    // A load still in progress (no value, no error) shows an empty message rather than an error.
    if (!detail.hasValue()) {
        showMessage(detail.hasError() ? QStringLiteral("Không tải được lịch trực.") : QString());
        return;
    }
    // The provider's value is itself optional: a loaded nullopt means the roster does not exist.
    if (!detail.valueOrNull()->has_value()) {
        showMessage(QStringLiteral("Không tìm thấy lịch trực."));
        return;
    }
    const DutyRoster roster = **detail.valueOrNull();
    const auto me = container_.read(currentUserIdProvider);
    // Both roles need a known user id; signed out, neither the creator nor the member actions
    // appear.
    const bool creator = me && *me == roster.createdBy;
    const bool member = me && roster.memberIds().contains(*me);
    const bool active = roster.isActive();
    const QDate today = QDate::currentDate();
    const DutyOverrides overrides = container_.read(dutyRosterOverridesProvider(rosterId_)).valueOr({});
    // Today's assignee takes overrides into account, so a swap or cancellation changes which chip
    // is marked as today.
    const auto todays = roster.resolveAssignee(today.startOfDay(), overrides);
    QHash<QString, Profile> profiles;
    // Profiles still loading or failed give an empty map, and every assigned chip then falls back
    // to the generic member name.
    for (const Profile& p : container_.read(allProfilesProvider).valueOr({}))
        profiles.insert(p.id, p);
    const AppTheme& theme = AppTheme::of(this);

    QWidget* content = nullptr;
    QVBoxLayout* col = nullptr;
    auto* scroll = detailScroll(stack_, isWideLayout(this), &content, &col);
    body_ = scroll;
    addDetailTitle(col, content, roster.title, QColor(kGreen))->setObjectName(QStringLiteral("rosterTitle"));

    if (!active) {
        banner_ = true;
        col->addWidget(duty::banner(
            QStringLiteral("calendar-x"), QColor(kRed), QStringLiteral("Lịch trực này đã bị huỷ."), content));
    }

    auto addRow = [&](const QString& icon, const QString& name, const QString& value) {
        rowLabels_.append(name);
        col->addWidget(detailRow(icon, name, value, theme, content));
    };
    addRow(QStringLiteral("arrows-clockwise"), QStringLiteral("Chu kỳ"),
        duty::cadenceSummary(roster.startDate.date(), duty::parseNotifyTime(roster.notifyTime)));
    // Blank or whitespace-only location and description are left out, so the row labels vary
    // between two and four.
    const QString location = roster.location.value_or(QString()).trimmed();
    if (!location.isEmpty())
        addRow(QStringLiteral("map-pin"), QStringLiteral("Địa điểm"), location);
    addRow(QStringLiteral("user"), QStringLiteral("Quản lý"),
        roster.creator ? roster.creator->displayName : QStringLiteral("Không rõ"));
    const QString description = roster.description.value_or(QString()).trimmed();
    if (!description.isEmpty())
        addRow(QStringLiteral("note"), QStringLiteral("Mô tả"), description);

    col->addWidget(duty::sectionLabel(QStringLiteral("Lịch trực theo thứ"), content));
    auto* flow = new ChipFlow(content);
    // Monday (1) through Saturday (6) only; Sunday never gets a chip. An unassigned weekday shows
    // "Chưa gán"; an assigned id with no loaded profile shows "Thành viên" and no avatar.
    for (int weekday = 1; weekday <= 6; ++weekday) {
        const auto it = roster.weekdayAssignees.constFind(weekday);
        const std::optional<QString> who = it == roster.weekdayAssignees.constEnd() ? std::nullopt : std::optional(*it);
        const bool isToday = duty::isTodayChip(weekday, who, today, todays);
        QString name = QStringLiteral("Chưa gán");
        QString avatar;
        if (who) {
            const auto p = profiles.constFind(*who);
            name = p == profiles.constEnd() ? QStringLiteral("Thành viên") : p->displayName;
            avatar = p == profiles.constEnd() ? QString() : p->avatarUrl.value_or(QString());
        }
        // The chip text is the weekday label, ": ", the name, plus " · hôm nay" on today's chip;
        // the same text is recorded in chips_.
        const QString text = duty::weekdayLabel(weekday) + QStringLiteral(": ") + name
            + (isToday ? QStringLiteral(" · hôm nay") : QString());
        chips_.append(text);
        flow->add(duty::rotationChip(text, who.has_value(), avatar, name, isToday, flow));
    }
    col->addWidget(flow);

    // Only the creator reviews, and only logs in the 14-day window that pendingReviews still
    // leaves; an empty result hides the whole section.
    if (creator) {
        const QList<DutyRosterLog> waiting
            = duty::pendingReviews(container_.read(dutyRosterLogsInRangeProvider(reviewKey(rosterId_))).valueOr({}));
        if (!waiting.isEmpty()) {
            col->addWidget(duty::sectionLabel(QStringLiteral("Duyệt hoàn thành"), content));
            for (const DutyRosterLog& log : waiting) {
                const QString name = log.assignee ? log.assignee->displayName : QStringLiteral("Thành viên");
                const QString second = duty::dayText(log.dutyDate.date())
                    + (log.status == DutyLogStatus::DoneReported ? QStringLiteral(" · đã tự báo hoàn thành")
                                                                 : QStringLiteral(" · chưa xác nhận"));
                reviews_.append(name + QStringLiteral(" — ") + second);
                // The callback may fire after a rebuild has deleted this page; the QPointer turns
                // that into a no-op.
                QPointer<DutyRosterDetailPage> self(this);
                const QString id = log.id;
                col->addWidget(duty::reviewRow(log, name, second, content, [self, id](bool done) {
                    if (self)
                        self->review(id, done);
                }));
            }
        }
    }
    // Restoring cancelled days is offered only to the creator of a roster that is still active.
    if (creator && active) {
        const QList<QDate> days = duty::cancelledDaysAhead(overrides, today);
        if (!days.isEmpty()) {
            col->addWidget(duty::sectionLabel(QStringLiteral("Đã huỷ sắp tới"), content));
            for (const QDate day : days) {
                cancelled_.append(duty::dayText(day));
                QPointer<DutyRosterDetailPage> self(this);
                col->addWidget(duty::cancelledRow(day, content, [self, day] {
                    if (self)
                        self->restore(day);
                }));
            }
        }
    }

    // Filled buttons get a white icon; outlined ones take the colour for icon, text and border.
    auto addButton = [&](const QString& text, const QString& icon, const QString& colour, bool filled) {
        QPushButton* b = filled ? filledButton(text, content) : outlinedButton(text, content);
        b->setIcon(AppIcons::icon(icon, filled ? QColor(Qt::white) : QColor(colour)));
        if (!filled)
            b->setStyleSheet(QStringLiteral("color: %1; border-color: %1;").arg(colour));
        buttons_.append(b);
        col->addWidget(b);
        return b;
    };
    // The button order (swap, edit, cancel days, report, cancel roster) is the order of
    // buttonTexts; a creator who is also a member sees both sets.
    if (active && member) {
        auto* b = addButton(QStringLiteral("Xin đổi ca"), QStringLiteral("swap"), kGreen, false);
        connect(b, &QPushButton::clicked, this, [this, roster] { showDutySwapRequestSheet(this, roster); });
    }
    if (creator && active) {
        auto* edit = addButton(QStringLiteral("Sửa lịch trực"), QStringLiteral("pencil-simple"), kGreen, true);
        connect(edit, &QPushButton::clicked, this, [this] {
            if (push_)
                push_(QStringLiteral("/duty-roster/") + rosterId_ + QStringLiteral("/edit"));
        });
        auto* days
            = addButton(QStringLiteral("Huỷ buổi trực (nghỉ lễ/công tác)"), QStringLiteral("calendar-x"), kRed, false);
        connect(days, &QPushButton::clicked, this, [this, roster] { showDutyManagerCancelSheet(this, roster); });
    }
    // Report access alone decides this button, so it can show on a cancelled roster; loading or
    // failure counts as no access.
    if (container_.read(myDutyReportAccessProvider(rosterId_)).valueOr(false)) {
        auto* report = addButton(QStringLiteral("Xem báo cáo"), QStringLiteral("chart-bar"), kAmber, false);
        connect(report, &QPushButton::clicked, this, [this] {
            if (push_)
                push_(QStringLiteral("/duty-roster/") + rosterId_ + QStringLiteral("/report"));
        });
    }
    if (creator && active) {
        auto* cancel = addButton(QStringLiteral("Huỷ lịch trực"), QStringLiteral("trash"), kRed, false);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelRoster(); });
    }
    col->addStretch(1);
    // The new scroll becomes current, replacing the message page if that was shown.
    stack_->addWidget(scroll);
    stack_->setCurrentWidget(scroll);
}

namespace {

// A free function with values and a QPointer, so it runs safely past the page's deletion; the
// actions object belongs to the container, not the page.
QCoro::Task<> cancelTask(QPointer<DutyRosterDetailPage> self, DutyRosterActions* actions, QString rosterId,
    QString rosterTitle, std::function<void()> close)
{
    ConfirmOptions options;
    options.destructive = true;
    options.icon = QStringLiteral("trash");
    const QString title = QStringLiteral("Huỷ lịch trực?");
    const QString message = QLatin1Char('"') + rosterTitle + QLatin1Char('"')
        + QStringLiteral(" sẽ ngừng nhắc mọi người. Người tham gia sẽ nhận được thông báo.");
    const QString confirmLabel = QStringLiteral("Huỷ lịch trực");
    const bool ok = co_await showAppConfirm(self, title, message, confirmLabel, options);
    // Visibility is checked again after the dialog, because the user may have left the page while
    // it was open.
    if (!ok || !shown(self))
        co_return;
    const QString code = co_await actions->cancelRoster(rosterId);
    if (!shown(self))
        co_return;
    duty::showResult(self, code, QStringLiteral("Đã huỷ lịch trực."), dutyRosterErrorText(code));
    // The page closes only on success, after the toast; any other code stays on the page with its
    // error text.
    if (code == QLatin1String("ok") && close)
        close();
}

QCoro::Task<> restoreTask(QPointer<DutyRosterDetailPage> self, DutyRosterActions* actions, QString rosterId, QDate day)
{
    const QString code = co_await actions->managerRestoreShift(rosterId, day);
    if (!shown(self))
        co_return;
    duty::showResult(self, code, QStringLiteral("Đã khôi phục lịch trực."), dutyRosterErrorText(code));
}

QCoro::Task<> reviewTask(QPointer<DutyRosterDetailPage> self, QPointer<state::ProviderContainer> container,
    DutyRosterActions* actions, QString logId, bool done)
{
    const QString code = co_await actions->reviewCompletion(logId, done);
    // Runs before the visibility check so the cache follows even if the page is gone; the whole
    // log-range family is invalidated, because reviewCompletion refreshes nothing itself.
    if (code == QLatin1String("ok") && container)
        container->invalidate(dutyRosterLogsInRangeProvider);
    if (!shown(self))
        co_return;
    const QString success
        = done ? QStringLiteral("Đã đánh dấu hoàn thành.") : QStringLiteral("Đã đánh dấu chưa hoàn thành.");
    duty::showResult(self, code, success, dutyRosterErrorText(code));
}

} // namespace

QCoro::Task<> DutyRosterDetailPage::cancelRoster()
{
    const auto detail = container_.read(dutyRosterDetailProvider(rosterId_));
    // The title for the confirm text comes from the cached detail and is empty if the roster is
    // not loaded.
    const QString title
        = detail.valueOrNull() && detail.valueOrNull()->has_value() ? (*detail.valueOrNull())->title : QString();
    return cancelTask(this, container_.read(dutyRosterActionsProvider), rosterId_, title, close_);
}

QCoro::Task<> DutyRosterDetailPage::restore(QDate day)
{
    return restoreTask(this, container_.read(dutyRosterActionsProvider), rosterId_, day);
}

QCoro::Task<> DutyRosterDetailPage::review(QString logId, bool done)
{
    // The container is held by reference, so its address feeds the QPointer that reviewTask checks
    // after the await.
    return reviewTask(this, &container_, container_.read(dutyRosterActionsProvider), std::move(logId), done);
}

} // namespace tl
