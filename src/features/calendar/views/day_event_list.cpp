/*
 * Shows the selected day's duty banner and event tiles in a list::ListView, and this widget serves
 * as the source of the rows in rows_. DayEventList watches the day, event and roster providers and
 * rebuilds rows_ on every change. It then switches among the event list, an empty page and a
 * loading view. The empty page has a second view of the same source, sized to show only the
 * banner. A downward pull from the top of either view's viewport invalidates the event providers
 * and polls until they settle. DayEventHeadline and DutyReportEntry are separate small widgets
 * that follow the selected day's title and count and the roster's report access.
 */
#include "src/features/calendar/views/day_event_list.h"

#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/state_views.h"
#include "src/features/calendar/calendar_dates.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/duty/duty_sheets.h"
#include "src/features/calendar/event_form_draft.h"
#include "src/features/calendar/providers/calendar_providers.h"

#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tl {

namespace {
// Minimum downward drag, in pixels, from a press made at the list's top edge.
constexpr int kPullDistance = 60;

QFont px(const QFont& base, int size, int weight)
{
    QFont f = base;
    f.setPixelSize(size);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Marks a refresh in progress so that rebuild() does not fall back to the loading view. It then
// polls every 25 ms, up to 600 times (about 15 s), until myEventsProvider stops loading. The
// guarded pointers end the wait if the list or the container goes away.
QCoro::Task<> refreshTask(
    QPointer<DayEventList> list, QPointer<state::ProviderContainer> container, std::function<void(bool)> setRefreshing)
{
    container->invalidate(myEventsProvider);
    container->invalidate(eventSkipsProvider);
    setRefreshing(true);
    // Poll: the provider's value settles on the event loop.
    for (int i = 0; i < 600; ++i) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(25));
        if (!list || !container)
            co_return;
        if (!container->read(myEventsProvider).isLoading())
            break;
    }
    if (list)
        setRefreshing(false);
}
} // namespace

DutyBannerRow::DutyBannerRow(QString name, QColor color, bool cancelled, bool swap)
    : name_(std::move(name))
    , color_(color)
    , cancelled_(cancelled)
    , swap_(swap)
{
}

// Fixed, in row coordinates. paint() draws the button here and actionAt() hit-tests the same rect,
// so the two stay in step.
QRect DutyBannerRow::swapButton() const
{
    return QRect(24, 52, 110, 30);
}

void DutyBannerRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    p.setRenderHint(QPainter::Antialiasing);
    // The panel is inset 12 px at each side, and its height leaves a 12 px margin inside the row.
    const QRectF panel(12, 4, c.width - 24, height() - 12);
    QPainterPath path;
    path.addRoundedRect(panel, 10, 10);
    p.fillPath(path, AppColors::withOpacity(color_, 0.12));
    AppIcons::paint(&p, QRectF(panel.left() + 10, panel.top() + 11, 20, 20), QStringLiteral("list-checks"), color_);
    QFont f = px(p.font(), 14, QFont::Bold);
    // A cancelled duty day shows the name struck through.
    f.setStrikeOut(cancelled_);
    p.setFont(f);
    p.setPen(color_);
    // The text box starts after the leading icon and stops short of the trailing caret, and the
    // name is elided to fit.
    const QRectF text(panel.left() + 38, panel.top() + 6, panel.width() - 70, 30);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
        p.fontMetrics().elidedText(QStringLiteral("Trực nhật: ") + name_, Qt::ElideRight, int(text.width())));
    AppIcons::paint(&p, QRectF(panel.right() - 28, panel.top() + 11, 18, 18), QStringLiteral("caret-right"), color_);
    if (swap_) {
        const QRectF b = swapButton();
        p.setPen(QPen(color_, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        AppIcons::paint(&p, QRectF(b.left() + 10, b.top() + 7, 16, 16), QStringLiteral("arrows-left-right"), color_);
        p.setFont(px(p.font(), 13, QFont::DemiBold));
        p.drawText(b.adjusted(30, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Xin đổi ca"));
    }
}

int DutyBannerRow::actionAt(QPoint point, int) const
{
    // Returns 0, meaning no action, unless the swap button is shown and the point hits it. The
    // width argument is ignored.
    return swap_ && swapButton().contains(point) ? int(DayListAction::Swap) : 0;
}

// Both texts are built once per entry, not on every paint.
EventTileRow::EventTileRow(const DayEntry& entry)
    : entry_(entry)
    , time_(eventTileTimeText(entry.event, entry.at))
    , details_(eventTileDetails(entry.event))
{
}

int EventTileRow::computeHeight(int) const
{
    // Adds height only when there is a detail line to draw.
    return details_.isEmpty() ? 64 : 82;
}

void EventTileRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const AppTheme& theme = c.theme;
    const QColor color = eventColor(entry_.event.id);
    if (c.hovered)
        p.fillRect(QRect(0, 0, c.width, c.height), AppColors::withOpacity(QColor::fromRgba(kCalendarGreen), 0.04));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(12, (c.height - 38) / 2.0, 3, 38), 1.5, 1.5);
    const int left = 25;
    const int textWidth = c.width - left - 36;
    p.setFont(px(p.font(), 12, QFont::Bold));
    p.setPen(color);
    QFontMetrics fm = p.fontMetrics();
    int y = 8;
    p.drawText(QRect(left, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, time_);
    // The repeat icon sits just after the painted width of the time text.
    if (entry_.event.isRepeating())
        AppIcons::paint(&p, QRectF(left + fm.horizontalAdvance(time_) + 6, y + 2, 12, 12),
            QStringLiteral("arrows-clockwise"), color);
    y += fm.height() + 2;
    p.setFont(px(p.font(), 14, QFont::DemiBold));
    p.setPen(theme.strongText);
    fm = p.fontMetrics();
    p.drawText(QRect(left, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        fm.elidedText(entry_.event.title, Qt::ElideRight, textWidth));
    y += fm.height() + 2;
    if (!details_.isEmpty()) {
        p.setFont(px(p.font(), 12, QFont::Normal));
        p.setPen(theme.mutedText);
        fm = p.fontMetrics();
        p.drawText(QRect(left, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(details_, Qt::ElideRight, textWidth));
    }
    AppIcons::paint(
        &p, QRectF(c.width - 28, (c.height - 16) / 2.0, 16, 16), QStringLiteral("caret-right"), theme.faintText);
    // The separator starts at x = 25, aligned with the text, and is skipped for a zero-height row.
    if (c.height > 0)
        p.fillRect(QRectF(25, c.height - 1, c.width - 25, 1), theme.line);
}

DayEventList::DayEventList(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);

    view_ = new list::ListView(stack_);
    view_->setObjectName(QStringLiteral("dayEventList"));
    // setStickyEdge(Top) and the row height estimate are applied only to the main view.
    view_->setStickyEdge(list::Edge::Top);
    view_->setEstimatedRowHeight(76);
    view_->setSource(this);
    // Both viewports are filtered for the pull-to-refresh gesture in eventFilter().
    view_->viewport()->installEventFilter(this);
    stack_->addWidget(view_);

    emptyPage_ = new QWidget(stack_);
    auto* emptyColumn = new QVBoxLayout(emptyPage_);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(12);
    // Shares this source, but rebuild() fixes its height to the first row, so only the banner
    // shows on the empty page.
    bannerView_ = new list::ListView(emptyPage_);
    bannerView_->setSource(this);
    bannerView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bannerView_->viewport()->installEventFilter(this);
    emptyColumn->addWidget(bannerView_);
    auto* empty = new EmptyState(QStringLiteral("calendar-blank"), QStringLiteral("Không có lịch nào trong ngày này"),
        QStringLiteral("Bấm \"Tạo lịch\" để lên lịch họp hoặc kế hoạch."), nullptr, false, emptyPage_);
    empty->setObjectName(QStringLiteral("dayEmptyState"));
    emptyColumn->addWidget(empty, 1);
    stack_->addWidget(emptyPage_);

    loading_ = new LoadingView(stack_);
    stack_->addWidget(loading_);

    // Clicks and the swap action are handled the same way whichever view they come from.
    for (list::ListView* v : {view_, bannerView_}) {
        connect(v, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) { activateRow(row); });
        connect(v, &list::ListView::actionActivated, this, [this](int, int action) {
            if (action == int(DayListAction::Swap))
                activateSwap();
        });
    }

    auto again = [this](const auto&) { rebuild(); };
    state::watch(this, container_, dayEventsProvider, again);
    state::watch(this, container_, myEventsProvider, again);
    state::watch(this, container_, activeDutyRosterProvider, again);
    // Each day change deletes the previous day's mark watch and watches the new day's mark
    // instead.
    state::watch(this, container_, calendarSelectedDayProvider, [this](const QDate& day) {
        // The banner follows the selected day's mark.
        delete markWatch_;
        markWatch_ = nullptr;
        markWatch_ = state::watch(this, container_, dutyDayMarkProvider(day), [this](const auto&) {
            // If the watch reports before watch() returns, markWatch_ is still null and the call
            // is skipped. The rebuild() below covers that case.
            if (markWatch_)
                rebuild();
        });
        rebuild();
    });
}

DayEventList::~DayEventList()
{
    // Child views outlive this destructor's body, so they are detached before rows_ and this
    // object stop being valid.
    view_->setSource(nullptr);
    bannerView_->setSource(nullptr);
}

void DayEventList::rebuild()
{
    const QList<DayEntry> entries = container_.read(dayEventsProvider);
    // The loading view is only for the initial load. During a pull refresh the existing rows stay
    // visible.
    const bool loading = container_.read(myEventsProvider).isLoading() && !refreshing_;
    const QDate day = container_.read(calendarSelectedDayProvider);
    const auto roster = currentDutyRoster(container_.read(activeDutyRosterProvider));
    const auto mark = container_.read(dutyDayMarkProvider(day));
    const auto me = container_.read(currentUserIdProvider);

    rows_.clear();
    // The banner needs both a current roster and a mark for the day. When present, it is always
    // row 0.
    if (roster && mark)
        rows_.push_back(std::make_unique<DutyBannerRow>(mark->name, dutyStatusColor(mark->logStatus), mark->cancelled,
            swapAllowed(roster, mark, me, day, QDate::currentDate())));
    for (const DayEntry& e : entries)
        rows_.push_back(std::make_unique<EventTileRow>(e));
    view_->reset();
    bannerView_->reset();
    if (entries.isEmpty() && loading) {
        stack_->setCurrentWidget(loading_);
    } else if (entries.isEmpty()) {
        // Here rows_ can only hold the banner, so the view takes that row's height at a width of
        // at least 200.
        bannerView_->setFixedHeight(rows_.empty() ? 0 : rows_.front()->heightForWidth(std::max(width(), 200)));
        bannerView_->setVisible(!rows_.empty());
        stack_->setCurrentWidget(emptyPage_);
    } else {
        stack_->setCurrentWidget(view_);
    }
}

bool DayEventList::showsLoading() const
{
    return stack_->currentWidget() == loading_;
}

bool DayEventList::showsEmpty() const
{
    return stack_->currentWidget() == emptyPage_;
}

const DutyBannerRow* DayEventList::banner() const
{
    // Relies on the banner only ever being row 0.
    return rows_.empty() ? nullptr : dynamic_cast<const DutyBannerRow*>(rows_.front().get());
}

QStringList DayEventList::eventIds() const
{
    QStringList out;
    for (const auto& r : rows_)
        if (const auto* t = dynamic_cast<const EventTileRow*>(r.get()))
            out.append(t->entry().event.id);
    return out;
}

void DayEventList::activateRow(int index)
{
    // An out-of-range index is ignored. A non-tile row is the banner, which opens the roster's
    // page when a roster is current.
    if (index < 0 || index >= rowCount())
        return;
    if (const auto* t = dynamic_cast<const EventTileRow*>(rows_[size_t(index)].get()))
        push(QStringLiteral("/calendar/") + t->entry().event.id);
    else if (const auto roster = currentDutyRoster(container_.read(activeDutyRosterProvider)))
        push(QStringLiteral("/duty-roster/") + roster->id);
}

void DayEventList::activateSwap()
{
    // The sheet asks for a swap on the currently selected day.
    if (const auto roster = currentDutyRoster(container_.read(activeDutyRosterProvider)))
        showDutySwapRequestSheet(this, *roster, container_.read(calendarSelectedDayProvider));
}

void DayEventList::refresh()
{
    // A second pull while a refresh is running does nothing.
    if (refreshing_)
        return;
    refreshTask(this, &container_, [self = QPointer(this)](bool on) {
        if (self)
            self->refreshing_ = on;
    });
}

bool DayEventList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // A press records its y only when the main list is scrolled to its top, and -1 otherwise.
        // The release then fires a refresh if the drag was at least kPullDistance downward.
        pullStart_ = view_->distanceToEdge(list::Edge::Top) <= 0 ? int(e->position().y()) : -1;
    } else if (event->type() == QEvent::MouseButtonRelease && pullStart_ >= 0) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->position().y() - pullStart_ >= kPullDistance)
            refresh();
        pullStart_ = -1;
    }
    // The event is never consumed, so clicks and scrolling still reach the views.
    return QWidget::eventFilter(watched, event);
}

void DayEventList::push(const QString& location)
{
    // Navigates only when a push route has been provided.
    if (const CalendarPushRoute push = container_.read(calendarPushRouteProvider))
        push(this, location, {});
}

DayEventHeadline::DayEventHeadline(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 4);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("dayHeadline"));
    QFont f = title_->font();
    f.setBold(true);
    f.setPixelSize(15);
    title_->setFont(f);
    title_->setTextFormat(Qt::PlainText);
    title_->setMinimumWidth(10);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("dayCount"));
    QFont small = count_->font();
    small.setPixelSize(12);
    count_->setFont(small);
    count_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(title_, 1);
    row->addWidget(count_);
    state::watch(
        this, container, calendarSelectedDayProvider, [this](const QDate& day) { title_->setText(dayHeadline(day)); });
    state::watch(this, container, dayEventsProvider, [this](const QList<DayEntry>& entries) {
        // With no events the count label is cleared and hidden.
        count_->setText(entries.isEmpty() ? QString() : QString::number(entries.size()) + QStringLiteral(" sự kiện"));
        count_->setVisible(!entries.isEmpty());
    });
}

QString DayEventHeadline::title() const
{
    return title_->text();
}

QString DayEventHeadline::count() const
{
    // Returns empty while the count label is hidden, even though it may still hold stale text.
    return count_->isVisibleTo(this) ? count_->text() : QString();
}

DutyReportEntry::DutyReportEntry(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    button_ = outlinedButton(QStringLiteral("Xem báo cáo trực nhật"), this);
    button_->setIcon(AppIcons::icon(QStringLiteral("chart-bar"), QColor::fromRgba(kCalendarAmber)));
    button_->setStyleSheet(QStringLiteral("color: #D97706; border-color: #D97706;"));
    row->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (const CalendarPushRoute push = container_.read(calendarPushRouteProvider))
            push(this, QStringLiteral("/duty-roster/") + rosterId_ + QStringLiteral("/report"), {});
    });
    // Stays hidden until a roster exists and access for it is known.
    setVisible(false);
    state::watch(this, container_, activeDutyRosterProvider,
        [this](const state::AsyncValue<std::optional<DutyRoster>>& roster) { update(currentDutyRoster(roster)); });
}

void DutyReportEntry::update(const std::optional<DutyRoster>& roster)
{
    // Drops the previous roster's access watch before any new one is made.
    delete accessWatch_;
    accessWatch_ = nullptr;
    rosterId_ = roster ? roster->id : QString();
    if (!roster) {
        setVisible(false);
        return;
    }
    // Visibility follows the user's report access for this roster, and stays hidden when the
    // access has no value.
    accessWatch_ = state::watch(this, container_, myDutyReportAccessProvider(rosterId_),
        [this](const state::AsyncValue<bool>& access) { setVisible(access.valueOr(false)); });
}

} // namespace tl
