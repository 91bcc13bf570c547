/*
 * Shows one leave request and lets the signed-in user approve, reject or withdraw it. The
 * constructor puts a loading view in a stack, then listens to the current user and to
 * `leaveDetailProvider(id)`; `showRequest` rebuilds the page on each change. `showRequest`
 * discards the previous content, builds the rows and adds only the buttons that
 * `leaves::permissions` allows. `decide` and `withdraw` ask the pickers bundle for a note or a
 * confirmation, call `LeaveActions`, and keep the busy flag set across each await. The accessors
 * expose the rows, message, status text and buttons recorded by the last rebuild.
 */
#include "src/features/leaves/views/leave_detail_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/leaves/leave_actions.h"
#include "src/features/leaves/leave_rules.h"
#include "src/features/leaves/providers/leave_form_pickers.h"
#include "src/features/leaves/providers/leave_providers.h"
#include "src/features/leaves/widgets/leave_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tl {

using namespace Qt::StringLiterals;

namespace {

// A filled button has the brand colour behind a white icon; an unfilled one is danger-tinted, with
// danger-coloured text and icon. The `:disabled` rules are what make `setBusy` visible. The caller
// gives the height: 52 for approve and withdraw, 48 for reject.
QPushButton* makeActionButton(const QString& text, const QString& icon, bool filled, int height, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setMinimumHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(AppIcons::icon(icon, filled ? QColor(Qt::white) : AppColors::dangerColor));
    QColor tint = AppColors::dangerColor;
    tint.setAlphaF(0.1);
    const QString css = filled
        ? u"QPushButton{background:%1;color:white;border:none;border-radius:12px;font-weight:600;}"
          u"QPushButton:disabled{background:rgba(14,159,93,110);}"_s.arg(AppColors::brandColor.name())
        : u"QPushButton{background:rgba(220,38,38,26);color:%1;border:none;border-radius:12px;font-weight:600;}"
          u"QPushButton:disabled{color:rgba(220,38,38,110);}"_s.arg(AppColors::dangerColor.name());
    b->setStyleSheet(css);
    return b;
}

QLabel* centred(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}
} // namespace

LeaveDetailPage::LeaveDetailPage(
    state::ProviderContainer& container, QString id, LeaveNavigation navigation, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , id_(std::move(id))
    , navigation_(std::move(navigation))
{
    setObjectName(u"LeaveDetailPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(leavePageHeader(u"Chi tiết đơn"_s, navigation_.pop, this));
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_, 1);
    // The loading view stays at index 0 for the page's whole life. The loading branch of
    // `showRequest` switches back to it.
    stack_->addWidget(new LoadingView(stack_));
    // Shown once from both values, then again on a change of either.
    state::listen(this, container_, currentUserIdProvider, [this](const auto&, const auto&) { showRequest(); });
    state::listen(this, container_, leaveDetailProvider(id_), [this](const auto&, const auto&) { showRequest(); });
    showRequest();
}

void LeaveDetailPage::showRequest()
{
    const auto value = container_.read(leaveDetailProvider(id_));
    const std::optional<QString> me = container_.read(currentUserIdProvider);
    // The old content leaves the stack at once. `deleteLater` defers freeing it to the event loop,
    // after this call has returned.
    if (content_) {
        stack_->removeWidget(content_);
        content_->deleteLater();
        content_ = nullptr;
    }
    // Everything recorded is cleared first. A loading or error rebuild then leaves no stale
    // buttons for `setBusy` or the accessors, and no stale rows or status.
    actions_.clear();
    rows_.clear();
    message_.clear();
    status_.clear();
    // Three branches: data, loading and error. The loading branch leaves `content_` null, so
    // nothing is added below and index 0 shows.
    value.when(
        [&](const std::optional<LeaveRequest>& found) {
            if (!found) {
                message_ = u"Không tìm thấy đơn."_s;
                content_ = centred(message_, stack_);
                return;
            }
            const LeaveRequest& r = *found;
            QScrollArea* scroll = nullptr;
            QWidget* body = nullptr;
            QVBoxLayout* col = leaveScrollColumn(stack_, &scroll, &body);
            col->setSpacing(10);
            auto* head = new QHBoxLayout;
            head->addWidget(new LeaveTypeBadge(r.type.value(), 24, body));
            auto* title = new ThemedLabel(r.typeLabel(), TextSlot::TitleLarge, body);
            title->setWeightOverride(700);
            title->setWordWrap(true);
            head->addWidget(title, 1);
            auto* chip = new LeaveStatusChip(r.status, body);
            // The chip's own text is recorded, so `statusText` matches what is shown.
            status_ = chip->text();
            head->addWidget(chip);
            col->addLayout(head);
            col->addSpacing(6);
            // Each call appends its label and text to `rows_` in display order. It then lays out
            // an icon, a muted label 92 px wide and a wrapping, selectable value.
            const auto row = [&](const QString& icon, const QString& label, const QString& text) {
                rows_.append({label, text});
                auto* line = new QHBoxLayout;
                line->setSpacing(10);
                auto* iconLabel = new QLabel(body);
                iconLabel->setPixmap(AppIcons::icon(icon, AppTheme::of(this).mutedText).pixmap(18, 18));
                iconLabel->setAlignment(Qt::AlignTop);
                line->addWidget(iconLabel, 0, Qt::AlignTop);
                auto* name = new ThemedLabel(label, TextSlot::BodyMedium, body);
                name->setColorFn([](const AppTheme& t) { return t.mutedText; });
                name->setFixedWidth(92);
                line->addWidget(name, 0, Qt::AlignTop);
                auto* valueLabel = new ThemedLabel(text, TextSlot::BodyMedium, body);
                valueLabel->setWordWrap(true);
                valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
                line->addWidget(valueLabel, 1);
                col->addLayout(line);
            };
            row(u"clock"_s, u"Thời gian"_s, r.rangeText());
            // A missing requester or approver shows a dash. A missing handover person leaves out
            // the whole row.
            row(u"user"_s, u"Người xin"_s, r.requester ? r.requester->displayName : u"—"_s);
            row(u"shield-check"_s, u"Người duyệt"_s, r.approver ? r.approver->displayName : u"—"_s);
            if (r.handover)
                row(u"handshake"_s, u"Bàn giao"_s, r.handover->displayName);
            row(u"note"_s, u"Lý do"_s, r.reason);
            // A note of only whitespace counts as none and adds no row.
            const QString note = r.decisionNote.value_or(QString()).trimmed();
            if (!note.isEmpty())
                row(u"chat-circle-text"_s, u"Ghi chú duyệt"_s, note);
            // Permissions are checked against the clock at build time. The page rebuilds only on a
            // change of user or request, so the buttons reflect the last rebuild.
            const leaves::Permissions can = leaves::permissions(r, me, QDateTime::currentDateTime());
            if (can.canDecide || can.canWithdraw) {
                col->addSpacing(14);
                if (can.canDecide) {
                    auto* capLabel = centred(u"Bạn là người duyệt đơn này"_s, body);
                    capLabel->setForegroundRole(QPalette::PlaceholderText);
                    col->addWidget(capLabel);
                    auto* approve = makeActionButton(u"Duyệt đơn"_s, u"check"_s, true, 52, body);
                    connect(approve, &QPushButton::clicked, this, [this] { decide(true); });
                    col->addWidget(approve);
                    auto* reject = makeActionButton(u"Từ chối đơn"_s, u"x"_s, false, 48, body);
                    connect(reject, &QPushButton::clicked, this, [this] { decide(false); });
                    col->addWidget(reject);
                    actions_ << approve << reject;
                }
                // The gap is added only when both groups are shown.
                if (can.canDecide && can.canWithdraw)
                    col->addSpacing(8);
                if (can.canWithdraw) {
                    auto* withdrawButton = makeActionButton(u"Rút đơn"_s, u"arrow-u-up-left"_s, false, 52, body);
                    connect(withdrawButton, &QPushButton::clicked, this, [this] { withdraw(); });
                    col->addWidget(withdrawButton);
                    actions_ << withdrawButton;
                }
            }
            col->addStretch(1);
            content_ = scroll;
        },
        [&] { stack_->setCurrentIndex(0); },
        [&](const std::exception_ptr&) {
            message_ = u"Không tải được đơn."_s;
            content_ = centred(message_, stack_);
        });
    if (content_) {
        stack_->addWidget(content_);
        stack_->setCurrentWidget(content_);
    }
    // Applying the stored flag again means a rebuild during a pending action shows the new buttons
    // already disabled.
    setBusy(busy_);
}

void LeaveDetailPage::setBusy(bool busy)
{
    busy_ = busy;
    for (QPushButton* b : std::as_const(actions_))
        b->setEnabled(!busy);
}

// A tap while busy is ignored. `self` turns null if the page is destroyed while awaiting, and the
// coroutine is checked after each await before touching members. The id and the actions object are
// taken before the first await.
QCoro::Task<> LeaveDetailPage::decide(bool approve)
{
    if (busy_)
        co_return;
    QPointer<LeaveDetailPage> self(this);
    const QString id = id_;
    LeaveActions* actions = container_.read(leaveActionsProvider);
    std::optional<QString> note;
    // Rejecting needs the note dialog first. Cancel gives nullopt and stops here; an empty note
    // still rejects.
    if (!approve) {
        const LeaveFormPickers pickers = container_.read(leaveFormPickersProvider);
        // Busy while the dialog is open, so a second tap opens no second dialog.
        setBusy(true);
        note = co_await pickers.rejectNote(this);
        if (!self)
            co_return;
        setBusy(false);
        if (!note)
            co_return;
    }
    setBusy(true);
    // Only the code "ok" means success. Any other code is shown as an error through
    // `leaveErrorText`.
    const QString code = co_await actions->decideLeave(id, approve, note);
    if (!self)
        co_return;
    setBusy(false);
    if (code != u"ok"_s)
        showAppError(this, leaveErrorText(code));
}

QCoro::Task<> LeaveDetailPage::withdraw()
{
    // Busy is set before the confirmation, so a second tap opens no second dialog. It stays set
    // through the confirmation and the cancel call, and is cleared on decline or after the call.
    if (busy_)
        co_return;
    QPointer<LeaveDetailPage> self(this);
    const QString id = id_;
    LeaveActions* actions = container_.read(leaveActionsProvider);
    const LeaveFormPickers pickers = container_.read(leaveFormPickersProvider);
    setBusy(true);
    const bool confirmed = co_await pickers.confirmWithdraw(this);
    if (!self)
        co_return;
    if (!confirmed) {
        setBusy(false);
        co_return;
    }
    const QString code = co_await actions->cancelLeave(id);
    if (!self)
        co_return;
    setBusy(false);
    if (code != u"ok"_s)
        showAppError(this, leaveErrorText(code));
}

// Looks a button up by its visible text and returns the first match. Returns nullptr while
// loading, after an error or when permissions gave no such button.
QPushButton* LeaveDetailPage::actionButton(const QString& text) const
{
    for (QPushButton* b : actions_)
        if (b->text() == text)
            return b;
    return nullptr;
}

// The label and value pairs from the last rebuild, in display order.
QList<std::pair<QString, QString>> LeaveDetailPage::detailRows() const
{
    return rows_;
}

QString LeaveDetailPage::message() const
{
    return message_;
}

QString LeaveDetailPage::statusText() const
{
    return status_;
}

} // namespace tl
