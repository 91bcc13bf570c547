/*
 * Shows one calendar event read from the providers and rebuilds the whole page whenever the event,
 * its skipped occurrences, the current user id or the profile list change. rebuild() swaps a
 * stacked widget between a message page (spinner, load error or not-found text) and a freshly
 * built scroll body of rows, participant chips and skipped-date chips. Only the creator of an
 * active event gets the edit, occurrence-management and cancel buttons. Those buttons start
 * coroutines that copy what they need up front, re-check after each await that the page still
 * exists and is visible, and report the returned result code through a toast.
 */
#include "src/features/calendar/views/event_detail_page.h"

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
#include "src/core/widgets/user_avatar.h"
#include "src/features/calendar/calendar_actions.h"
#include "src/features/calendar/event_form_draft.h"
#include "src/features/calendar/providers/calendar_providers.h"
#include "src/features/calendar/views/calendar_view_rules.h"
#include "src/features/calendar/views/manage_occurrences_sheet.h"
#include "src/features/calendar/widgets/detail_parts.h"
#include "src/features/calendar/widgets/page_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tl {

namespace {
const QString kSentence = QStringLiteral("sẽ bị huỷ và thôi nhắc. Người tham gia sẽ nhận được thông báo.");

// Toasts take their look from the code, never from the wording.
void showResult(QWidget* context, const QString& code, const QString& success, const QString& failure)
{
    // Only the exact code "ok" counts as success; any other code, including an empty one, shows
    // the failure text.
    if (code == QLatin1String("ok"))
        showAppSuccess(context, success);
    else
        showAppError(context, failure);
}

// Builds a rounded chip with an optional leading widget and a text label; lead may be created
// without a parent because adding it to the row layout reparents it into the chip.
QWidget* chip(QWidget* lead, const QString& text, const QString& style, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setObjectName(QStringLiteral("chip"));
    // The caller's style is spliced into a rule on the chip's object name, so the border or
    // background applies to the container and not to the avatar or label inside it.
    w->setStyleSheet(QStringLiteral("#chip { %1 border-radius: 14px; }").arg(style));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(4, 3, 10, 3);
    row->setSpacing(6);
    if (lead)
        row->addWidget(lead);
    row->addWidget(detailLabel(text, 12, false, w));
    return w;
}
} // namespace

// The message page is added to the stack first; each scroll body that rebuild() creates is added
// after it, and the message page stays in the stack across rebuilds.
EventDetailPage::EventDetailPage(
    state::ProviderContainer& container, const QString& eventId, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , eventId_(eventId)
    , close_(std::move(close))
{
    setObjectName(QStringLiteral("EventDetailPage"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addPageBar(this, column, QStringLiteral("Chi tiết lịch"), [this] {
        if (close_)
            close_();
    });

    stack_ = new QStackedWidget(this);
    messagePage_ = new QWidget(stack_);
    auto* mc = new QVBoxLayout(messagePage_);
    stack_->addWidget(messagePage_);
    column->addWidget(stack_, 1);

    // All four watches share one handler that ignores the new value and rebuilds from fresh reads,
    // so a change to any one input redraws the whole page.
    auto again = [this](const auto&) { rebuild(); };
    state::watch(this, container_, eventDetailProvider(eventId_), again);
    state::watch(this, container_, eventSkipsForProvider(eventId_), again);
    state::watch(this, container_, currentUserIdProvider, again);
    state::watch(this, container_, allProfilesProvider, again);
    Q_UNUSED(mc);
}

QString EventDetailPage::message() const
{
    // Returns the text only while the message page is showing; once the body is current this is
    // empty, even though message_ keeps its last value.
    return stack_->currentWidget() == messagePage_ ? message_ : QString();
}

// Clears everything the accessors expose before building, so a rebuild that ends on the message
// page reports no buttons, rows, chips or banner from the previous event.
void EventDetailPage::rebuild()
{
    const auto detail = container_.read(eventDetailProvider(eventId_));
    // Deleting the previous scroll body also removes it from the stacked widget, so the stack
    // holds at most one body next to the message page.
    delete body_;
    body_ = nullptr;
    edit_ = manage_ = cancel_ = nullptr;
    rowLabels_.clear();
    participants_.clear();
    skipped_.clear();
    banner_ = false;

    // Empties the message page's layout, deleting each item and its widget, then puts in either a
    // spinner or a centred label and shows that page.
    auto showMessage = [this](const QString& text, bool spinner) {
        message_ = text;
        auto* layout = static_cast<QVBoxLayout*>(messagePage_->layout());
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (spinner)
            layout->addWidget(new LoadingView(messagePage_));
        else {
            auto* l = detailLabel(text, 14, false, messagePage_);
            l->setAlignment(Qt::AlignCenter);
            layout->addWidget(l);
        }
        stack_->setCurrentWidget(messagePage_);
    };
    // The checks run in order: an error with no value shows the load failure, no value yet shows
    // the spinner, and a loaded but empty optional means the event does not exist.
    if (!detail.hasValue() && detail.hasError()) {
        showMessage(QStringLiteral("Không tải được sự kiện."), false);
        return;
    }
    if (!detail.hasValue()) {
        showMessage({}, true);
        return;
    }
    if (!detail.valueOrNull()->has_value()) {
        showMessage(QStringLiteral("Không tìm thấy sự kiện."), false);
        return;
    }
    const CalendarEvent event = **detail.valueOrNull();
    const auto skipsValue = container_.read(eventSkipsForProvider(eventId_));
    // A missing skip list counts as no skips; sorting puts the chips in ascending date order,
    // whatever order the provider returned them in.
    QList<QDateTime> skips = skipsValue.valueOrNull() ? *skipsValue.valueOrNull() : QList<QDateTime>();
    std::sort(skips.begin(), skips.end());
    const auto me = container_.read(currentUserIdProvider);
    QHash<QString, Profile> profiles;
    const auto profileList = container_.read(allProfilesProvider); // named: the list lives in it
    if (const auto* list = profileList.valueOrNull())
        for (const Profile& p : *list)
            profiles.insert(p.id, p);
    // False while the current user id is unknown, so buttons only appear once it is known to equal
    // the event's creator.
    const bool creator = me && *me == event.createdBy;
    const AppTheme& theme = AppTheme::of(this);

    QWidget* content = nullptr;
    QVBoxLayout* col = nullptr;
    // detailScroll hands back the inner content widget and its column through the two
    // out-parameters; every row below is added to that column.
    auto* scroll = detailScroll(stack_, isWideLayout(this), &content, &col);
    body_ = scroll;
    addDetailTitle(col, content, event.title, eventColor(event.id))->setObjectName(QStringLiteral("eventTitle"));

    // An inactive event gets the red banner and, because of the check further down, no action
    // buttons.
    if (!event.isActive()) {
        banner_ = true;
        auto* b = detailLabel(QStringLiteral("Sự kiện này đã bị huỷ."), 14, true, content);
        b->setObjectName(QStringLiteral("cancelledBanner"));
        b->setStyleSheet(QStringLiteral("QLabel { color: #DC2626; background: rgba(220,38,38,0.12); border: 1px solid "
                                        "rgba(220,38,38,0.35); border-radius: 10px; padding: 10px; }"));
        col->addWidget(b);
    }

    // Each row's name is also recorded in rowLabels_, in display order, so rowLabels() mirrors
    // exactly the rows that were shown.
    auto addRow = [&](const QString& icon, const QString& name, const QString& value) {
        rowLabels_.append(name);
        col->addWidget(detailRow(icon, name, value, theme, content));
    };
    addRow(QStringLiteral("clock"), QStringLiteral("Thời gian"), event.whenText(event.startAt));
    addRow(QStringLiteral("arrows-clockwise"), QStringLiteral("Lặp lại"), recurrenceSummary(event.recurrence));
    addRow(QStringLiteral("tag"), QStringLiteral("Loại việc"), eventCategoryLabel(event.category));
    // Location and description are trimmed first; a value that is missing or only whitespace
    // leaves its row out entirely.
    const QString location = event.location.value_or(QString()).trimmed();
    if (!location.isEmpty())
        addRow(QStringLiteral("map-pin"), QStringLiteral("Địa điểm"), location);
    addRow(QStringLiteral("user"), QStringLiteral("Người tạo"),
        event.creator ? event.creator->displayName : QStringLiteral("Không rõ"));
    const QString description = event.description.value_or(QString()).trimmed();
    if (!description.isEmpty())
        addRow(QStringLiteral("note"), QStringLiteral("Mô tả"), description);

    auto section = [&](const QString& text) {
        auto* s = detailLabel(text, 12, true, content);
        s->setForegroundRole(QPalette::PlaceholderText);
        col->addWidget(s);
    };
    // The count in the heading is the raw number of member ids, so ids with no matching profile
    // still count.
    section(QStringLiteral("Người tham gia (%1)").arg(event.memberIds.size()));
    auto* people = new ChipFlow(content);
    for (const QString& id : event.memberIds) {
        const auto it = profiles.constFind(id);
        const bool known = it != profiles.constEnd();
        // An id with no loaded profile still gets a chip, with a placeholder name and a "?"
        // avatar.
        const QString name = known ? it->displayName : QStringLiteral("Thành viên");
        participants_.append(name);
        UserAvatar::Fields f;
        f.avatarUrl = known ? it->avatarUrl.value_or(QString()) : QString();
        f.displayName = known ? it->displayName : QStringLiteral("?");
        f.radius = 10;
        f.onTap = [] {};
        people->add(chip(new UserAvatar(f), name, QStringLiteral("border: 1px solid palette(mid);"), people));
    }
    col->addWidget(people);

    if (!skips.isEmpty()) {
        section(QStringLiteral("Buổi đã bỏ"));
        auto* flow = new ChipFlow(content);
        for (const QDateTime& t : skips) {
            // Each skip becomes a day-only date, so two skips on the same day show as two
            // identical chips.
            const QString text = t.toString(QStringLiteral("dd/MM/yyyy"));
            skipped_.append(text);
            auto* ic = new QLabel;
            ic->setPixmap(AppIcons::pixmap(
                QStringLiteral("calendar-x"), 16, QColor::fromRgba(kCalendarRed), devicePixelRatioF()));
            flow->add(chip(ic, text,
                QStringLiteral("background: #FEE2E2; color: #7F1D1D; border: 1px solid rgba(220,38,38,0.3);"), flow));
        }
        col->addWidget(flow);
    }

    // Edit and cancel need both the creator and an active event; the manage button is added only
    // when the event also repeats.
    if (creator && event.isActive()) {
        edit_ = filledButton(QStringLiteral("Sửa lịch"), content);
        edit_->setIcon(AppIcons::icon(QStringLiteral("pencil-simple"), Qt::white));
        connect(edit_, &QPushButton::clicked, this,
            [this] { push(QStringLiteral("/calendar/") + eventId_ + QStringLiteral("/edit")); });
        col->addWidget(edit_);
        if (event.isRepeating()) {
            manage_ = outlinedButton(QStringLiteral("Bỏ / mở lại từng buổi"), content);
            manage_->setIcon(AppIcons::icon(QStringLiteral("arrows-clockwise"), QColor::fromRgba(kCalendarAmber)));
            manage_->setStyleSheet(QStringLiteral("color: #D97706; border-color: #D97706;"));
            connect(manage_, &QPushButton::clicked, this, [this] { manageOccurrences(); });
            col->addWidget(manage_);
        }
        // The label depends on whether the event repeats, matching the dialog title that
        // cancelTitle builds.
        cancel_ = outlinedButton(
            event.isRepeating() ? QStringLiteral("Huỷ cả chuỗi") : QStringLiteral("Huỷ sự kiện"), content);
        cancel_->setIcon(AppIcons::icon(QStringLiteral("trash"), QColor::fromRgba(kCalendarRed)));
        cancel_->setStyleSheet(QStringLiteral("color: #DC2626; border-color: #DC2626;"));
        connect(cancel_, &QPushButton::clicked, this, [this] { cancelAll(); });
        col->addWidget(cancel_);
    }
    col->addStretch(1);
    stack_->addWidget(scroll);
    // The new body is shown only after every widget is in place.
    stack_->setCurrentWidget(scroll);
}

namespace {

// Plain functions build the texts: the coroutines below keep to named locals and by-value
// parameters, since GCC mishandles temporaries of conditional expressions in coroutine frames.
QString cancelTitle(const CalendarEvent& event)
{
    return event.isRepeating() ? QStringLiteral("Huỷ cả chuỗi?") : QStringLiteral("Huỷ sự kiện?");
}

QString cancelMessage(const CalendarEvent& event)
{
    // The event title is wrapped in double quotes; the repeating case adds a lead-in before the
    // quoted title, and both end with the shared sentence.
    const QString quoted = QLatin1Char('"') + event.title + QLatin1Char('"');
    if (event.isRepeating())
        return QStringLiteral("Toàn bộ các buổi của ") + quoted + QLatin1Char(' ') + kSentence;
    return quoted + QLatin1Char(' ') + kSentence;
}

// Each non-empty side becomes its own paragraph with its count and date list, separated by blank
// lines; the notification line is always appended, even when both lists are empty.
QString changesMessage(const OccurrenceChanges& changes)
{
    QStringList lines;
    if (!changes.skip.isEmpty())
        lines.append(QStringLiteral("Bỏ %1 buổi (").arg(changes.skip.size()) + occurrenceListText(changes.skip)
            + QStringLiteral(") — không diễn ra và không được nhắc."));
    if (!changes.restore.isEmpty())
        lines.append(QStringLiteral("Mở lại %1 buổi (").arg(changes.restore.size())
            + occurrenceListText(changes.restore) + QStringLiteral(") — diễn ra như cũ."));
    return lines.join(QStringLiteral("\n\n")) + QStringLiteral("\n\nNgười tham gia sẽ nhận được thông báo.");
}

// With 2 skips and 1 restore the first branch reports both counts; if both lists are empty the
// last branch runs and reports 0 restores.
QString changesDone(const OccurrenceChanges& changes)
{
    if (!changes.skip.isEmpty() && !changes.restore.isEmpty())
        return QStringLiteral("Đã bỏ %1 buổi và mở lại %2 buổi.").arg(changes.skip.size()).arg(changes.restore.size());
    if (!changes.skip.isEmpty())
        return QStringLiteral("Đã bỏ %1 buổi.").arg(changes.skip.size());
    return QStringLiteral("Đã mở lại %1 buổi.").arg(changes.restore.size());
}

// A null QPointer means the page was destroyed during an await; a hidden page is also treated as
// gone, so no toast or close follows.
bool shown(const QPointer<EventDetailPage>& page)
{
    return page && page->isVisible();
}

// Takes the page as a QPointer and everything else by value, so nothing depends on the page
// staying alive across the awaits.
QCoro::Task<> cancelAllTask(
    QPointer<EventDetailPage> self, CalendarActions* actions, CalendarEvent event, std::function<void()> close)
{
    ConfirmOptions options;
    options.destructive = true;
    options.icon = QStringLiteral("trash");
    const QString title = cancelTitle(event);
    const QString message = cancelMessage(event);
    const QString confirmLabel = QStringLiteral("Huỷ lịch");
    const bool ok = co_await showAppConfirm(self, title, message, confirmLabel, options);
    // A declined dialog and a page closed while the dialog was open both end the task before
    // anything is deleted.
    if (!ok || !shown(self))
        co_return;
    const QString id = event.id;
    const QString code = co_await actions->deleteEvent(id);
    if (!shown(self))
        co_return;
    const QString failure = calendarErrorText(code);
    showResult(self, code, QStringLiteral("Đã huỷ lịch."), failure);
    // Closes the page only after a successful delete; on failure the page stays open with the
    // error toast.
    if (code == QLatin1String("ok") && close)
        close();
}

// First awaits the sheet for the occurrences to skip or restore, then a confirmation, then runs
// the two requests one after the other.
QCoro::Task<> manageTask(
    QPointer<EventDetailPage> self, CalendarActions* actions, CalendarEvent event, QList<QDateTime> skipped)
{
    const std::optional<OccurrenceChanges> result = co_await showManageOccurrencesSheet(self, event, skipped);
    if (!result || !shown(self))
        co_return;
    const OccurrenceChanges changes = *result;
    ConfirmOptions options;
    // The confirmation is shown as destructive only when the change skips at least one occurrence;
    // a restore-only change is not.
    options.destructive = !changes.skip.isEmpty();
    const QString title = QStringLiteral("Cập nhật các buổi?");
    const QString message = changesMessage(changes);
    const QString confirmLabel = QStringLiteral("Cập nhật");
    const bool ok = co_await showAppConfirm(self, title, message, confirmLabel, options);
    if (!ok || !shown(self))
        co_return;
    const QString id = event.id;
    QString failure;
    if (!changes.skip.isEmpty()) {
        const QList<QDateTime> starts = changes.skip;
        const QString code = co_await actions->skipOccurrences(id, starts);
        if (code != QLatin1String("ok"))
            failure = calendarErrorText(code);
    }
    // Restores go only after a good skip, so a failed skip changes nothing more.
    if (!changes.restore.isEmpty() && failure.isEmpty()) {
        const QList<QDateTime> starts = changes.restore;
        const QString code = co_await actions->unskipOccurrences(id, starts);
        if (code != QLatin1String("ok"))
            failure = calendarErrorText(code);
    }
    // Checked only after both requests, so the requests themselves still run even if the page
    // closes while they are pending.
    if (!shown(self))
        co_return;
    const QString done = changesDone(changes);
    // The toast's look comes from whether any failure text was recorded; the first failing
    // request's text is the one shown.
    const QString look = failure.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error");
    showResult(self, look, done, failure);
}

} // namespace

// Returns nullopt both while the detail has no value and when the loaded optional is empty, since
// the inner optional is returned as is.
std::optional<CalendarEvent> EventDetailPage::currentEvent() const
{
    const auto detail = container_.read(eventDetailProvider(eventId_));
    if (!detail.valueOrNull())
        return std::nullopt;
    return *detail.valueOrNull();
}

QCoro::Task<> EventDetailPage::cancelAll()
{
    const std::optional<CalendarEvent> event = currentEvent();
    // With no event to act on, an already finished task is returned, so callers can always await
    // the result.
    if (!event)
        return []() -> QCoro::Task<> { co_return; }();
    // The actions object is read from the container now, while the page is certain to exist, and
    // handed to the task.
    return cancelAllTask(this, container_.read(calendarActionsProvider), *event, close_);
}

QCoro::Task<> EventDetailPage::manageOccurrences()
{
    const std::optional<CalendarEvent> event = currentEvent();
    if (!event)
        return []() -> QCoro::Task<> { co_return; }();
    const auto skips = container_.read(eventSkipsForProvider(eventId_));
    QList<QDateTime> skipped;
    if (skips.valueOrNull())
        skipped = *skips.valueOrNull();
    return manageTask(this, container_.read(calendarActionsProvider), *event, skipped);
}

// Navigates only when the container provides a route; if the route converts to false, nothing
// happens.
void EventDetailPage::push(const QString& location)
{
    if (const CalendarPushRoute push = container_.read(calendarPushRouteProvider))
        push(this, location, {});
}

} // namespace tl
