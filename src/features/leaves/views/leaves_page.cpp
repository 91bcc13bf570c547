/*
 * Lists the user's leave requests, with a search box, a date-filter chip, tabs, a painted list of
 * collapsible sections, empty, loading and error pages, and a floating create button. Data arrives
 * from myLeavesProvider through onData into model_. applyFilter narrows it by the query and the
 * date range. rebuildRows groups the current tab into sections and fills shown_, which the
 * ListView reads through rowCount and rowAt, since this page is its source. Tile rows are cached
 * per request index in two arrays, one for each second-line kind, and are cleared whenever new
 * data arrives. Changes to the current user id and to board membership also rebuild the rows.
 */
#include "src/features/leaves/views/leaves_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/core/widgets/state_views.h"
#include "src/features/leaves/providers/leave_providers.h"
#include "src/features/leaves/views/leave_rows.h"
#include "src/features/leaves/widgets/leave_widgets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tl {

using namespace Qt::StringLiterals;
using leaves::DateFilter;
using leaves::LeaveTab;

namespace {
constexpr int kPullThreshold = 240; // wheel units past the top that ask for a refresh

// Indexes into body_. This order must match the order in which buildUi adds the four pages.
enum Page { ListPage, EmptyPage, LoadingPage, ErrorPage };
} // namespace

LeavesPage::LeavesPage(state::ProviderContainer& container, LeaveNavigation navigation, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , navigation_(std::move(navigation))
{
    setObjectName(u"LeavesPage"_s);
    buildUi();
    state::watch(this, container_, currentUserIdProvider, [this](const std::optional<QString>& id) {
        // No signed-in user leaves me_ empty.
        me_ = id.value_or(QString());
        rebuildRows();
    });
    // The last known answer counts; none (first load, failure) is "not on the board".
    state::watch(this, container_, isBoardMemberProvider, [this](const state::AsyncValue<bool>& v) {
        board_ = v.valueOr(board_);
        rebuildRows();
    });
    // Every change of the provider is re-read through onData.
    state::watch(this, container_, myLeavesProvider, [this](const auto&) { onData(); });
}

LeavesPage::~LeavesPage() = default;

void LeavesPage::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(leavePageHeader(u"Đơn xin phép"_s, {}, this));

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 0, 16, 0);
    headerColumn->setSpacing(8);
    auto* searchRow = new QHBoxLayout;
    search_ = new QLineEdit(header);
    search_->setObjectName(u"leaveSearch"_s);
    search_->setPlaceholderText(u"Tìm theo loại đơn, lý do, tên người"_s);
    search_->addAction(AppIcons::icon(u"magnifying-glass"_s, AppTheme::of(this).mutedText), QLineEdit::LeadingPosition);
    search_->setMinimumHeight(40);
    // Our own clear mark rather than the field's built-in one, which has no tooltip.
    QAction* clear
        = search_->addAction(AppIcons::icon(u"x"_s, AppTheme::of(this).mutedText), QLineEdit::TrailingPosition);
    clear->setToolTip(u"Xoá"_s);
    clear->setVisible(false);
    connect(clear, &QAction::triggered, search_, &QLineEdit::clear);
    // Each keystroke updates the clear mark, stores the query and filters again.
    connect(search_, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        query_ = text;
        applyFilter();
    });
    searchRow->addWidget(search_, 1);
    filterButton_ = new IconButton(u"sliders-horizontal"_s, u"Lọc theo thời gian"_s, header);
    connect(filterButton_, &QAbstractButton::clicked, this, [this] { pickDateFilter(); });
    searchRow->addWidget(filterButton_);
    headerColumn->addLayout(searchRow);

    chip_ = new QWidget(header);
    chip_->setObjectName(u"leaveFilterChip"_s);
    auto* chipRow = new QHBoxLayout(chip_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    auto* chipOpen = new IconButton(u"calendar"_s, u"Lọc theo thời gian"_s, chip_);
    chipOpen->setIconSize(16);
    connect(chipOpen, &QAbstractButton::clicked, this, [this] { pickDateFilter(); });
    chipLabel_ = new QLabel(chip_);
    auto* chipClear = new IconButton(u"x"_s, u"Xoá"_s, chip_);
    chipClear->setObjectName(u"leaveFilterClear"_s);
    chipClear->setIconSize(14);
    // The chip's clear mark resets the filter to All, which also hides the chip.
    connect(chipClear, &QAbstractButton::clicked, this, [this] { setDateFilter(DateFilter::All, std::nullopt); });
    chipRow->addWidget(chipOpen);
    chipRow->addWidget(chipLabel_);
    chipRow->addWidget(chipClear);
    chipRow->addStretch(1);
    chip_->hide();
    headerColumn->addWidget(chip_);

    tabs_ = new QTabBar(header);
    tabs_->setObjectName(u"leaveTabs"_s);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    // Tabs start with their short labels; resizeEvent switches to the long ones once the layout is
    // wide.
    for (int t = 0; t < leaves::kLeaveTabCount; ++t)
        tabs_->addTab(leaves::tabLabel(LeaveTab(t), false));
    // Changing the tab only rebuilds the rows, because model_ already holds the filtered result of
    // every tab.
    connect(tabs_, &QTabBar::currentChanged, this, [this] { rebuildRows(); });
    headerColumn->addWidget(tabs_);
    column->addWidget(header);

    body_ = new QStackedWidget(this);
    view_ = new list::ListView(body_);
    view_->setObjectName(u"leaveList"_s);
    view_->setStickyEdge(list::Edge::Top);
    view_->setEstimatedRowHeight(76);
    // The bottom padding of 80 px exceeds the floating button's 48 px plus its 20 px margin, so
    // the last row can be scrolled clear of it.
    view_->setContentPadding(4, 80);
    view_->setSource(this);
    // Wheel events on the list viewport and on the empty page drive the pull-to-refresh in
    // eventFilter.
    view_->viewport()->installEventFilter(this);
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) { activate(row); });
    body_->addWidget(view_);
    emptyPage_ = new QWidget(body_);
    auto* emptyColumn = new QVBoxLayout(emptyPage_);
    emptyColumn->setContentsMargins(16, 100, 16, 16);
    emptyPage_->installEventFilter(this);
    body_->addWidget(emptyPage_);
    body_->addWidget(new LoadingView(body_));
    errorPage_ = new ErrorView(
        u"Không tải được danh sách đơn."_s, [this] { container_.invalidate(myLeavesProvider); }, body_);
    body_->addWidget(errorPage_);
    // Shows the loading page until the first data or error arrives.
    body_->setCurrentIndex(LoadingPage);
    column->addWidget(body_, 1);

    // Kept out of the layouts; resizeEvent places it over the bottom-right corner.
    create_ = filledButton(u"Tạo đơn"_s, this);
    create_->setObjectName(u"leaveCreate"_s);
    create_->setIcon(AppIcons::icon(u"plus"_s, Qt::white));
    create_->setMinimumHeight(48);
    create_->setCursor(Qt::PointingHandCursor);
    connect(create_, &QPushButton::clicked, this, [this] {
        if (navigation_.push)
            navigation_.push(u"/leaves/new"_s);
    });
}

void LeavesPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = isWideLayout(this);
    // Tab texts are set only when the wide state flips, not on every resize.
    if (wide != wideTabs_) {
        wideTabs_ = wide;
        for (int t = 0; t < leaves::kLeaveTabCount; ++t)
            tabs_->setTabText(t, leaves::tabLabel(LeaveTab(t), wide));
    }
    create_->adjustSize();
    // The button is at least 120 px wide and exactly 48 px high, and sits 20 px from the right and
    // bottom edges. raise keeps it above the list.
    create_->resize(std::max(create_->width(), 120), 48);
    create_->move(width() - create_->width() - 20, height() - create_->height() - 20);
    create_->raise();
}

bool LeavesPage::eventFilter(QObject* watched, QEvent* event)
{
    // A wheel pulled on past the top (or on the empty view) reads the list again.
    if (event->type() == QEvent::Wheel && (watched == view_->viewport() || watched == emptyPage_)) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // The empty page counts as always being at the top.
        const bool atTop = watched == emptyPage_ || view_->verticalScrollBar()->value() == 0;
        // Upward wheel steps at the top accumulate. For example, two steps of 120 reach the
        // threshold of 240, which triggers a refresh and starts the count again. Any other wheel
        // movement resets the count. The event is still passed on.
        if (atTop && wheel->angleDelta().y() > 0) {
            pull_ += wheel->angleDelta().y();
            if (pull_ >= kPullThreshold) {
                pull_ = 0;
                refreshList();
            }
        } else {
            pull_ = 0;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LeavesPage::refreshList()
{
    container_.invalidate(myLeavesProvider);
}

void LeavesPage::onData()
{
    const auto value = container_.read(myLeavesProvider);
    // The handlers are, in order, for data, loading and error. While reloading after the first
    // data, the old list stays shown. An error clears hasData_, which stops applyFilter and
    // rebuildRows until new data arrives.
    value.when(
        [this](const QList<LeaveRequest>& list) {
            hasData_ = true;
            model_.setRequests(list);
            requesterRows_.clear();
            approverRows_.clear();
            // Both caches are emptied and resized to the new list, because their slots are indexed
            // by position in the current requests.
            requesterRows_.resize(size_t(list.size()));
            approverRows_.resize(size_t(list.size()));
            applyFilter();
        },
        [this] {
            if (!hasData_)
                body_->setCurrentIndex(LoadingPage);
        },
        [this](const std::exception_ptr&) {
            hasData_ = false;
            body_->setCurrentIndex(ErrorPage);
        });
}

void LeavesPage::applyFilter()
{
    if (!hasData_)
        return;
    // The date range is resolved against today each time the filter is applied.
    model_.filter(query_, leaves::filterRange(filter_, custom_, QDate::currentDate()));
    rebuildRows();
}

void LeavesPage::rebuildRows()
{
    if (!hasData_)
        return;
    // currentIndex is −1 when the tab bar has no tabs; that case is clamped to the first tab.
    const auto tab = LeaveTab(std::max(0, tabs_->currentIndex()));
    const QList<int>& positions = model_.tab(tab);
    sections_ = leaves::sections(model_.tabRequests(tab), tab, me_, board_);
    rows_.clear();
    shown_.clear();
    for (int s = 0; s < sections_.size(); ++s) {
        const leaves::LeaveSection& section = sections_[s];
        // Collapsed sections are remembered per tab by their title, so a section keeps its state
        // across rebuilds while its title stays the same.
        const bool collapsed = collapsed_[size_t(tab)].contains(section.title);
        rows_.push_back(std::make_unique<LeaveSectionRow>(section.title, int(section.rows.size()), collapsed));
        shown_.append({Shown::Section, int(rows_.size()) - 1});
        if (collapsed)
            continue;
        auto& cache = section.showsRequester ? requesterRows_ : approverRows_;
        for (int pos : section.rows) {
            // section.rows holds positions within the tab. positions turns them into indexes into
            // model_.requests(), and those indexes key the caches.
            const int index = positions[pos];
            // A tile is built once per request and line kind, then reused across rebuilds until
            // new data clears the caches.
            if (!cache[size_t(index)])
                cache[size_t(index)] = std::make_unique<LeaveTileRow>(model_.requests()[index], section.showsRequester);
            shown_.append({Shown::Request, index, section.showsRequester});
        }
    }
    // Reset after shown_ is complete, so the view reads the new rows.
    view_->reset();
    if (positions.isEmpty()) {
        // Made again only when it changes kind, not on every keystroke that finds nothing.
        if (!empty_ || emptyFiltered_ != model_.isFiltered()) {
            // The old state widget is deleted before its replacement is added to the empty page's
            // layout.
            delete empty_;
            emptyFiltered_ = model_.isFiltered();
            empty_ = emptyFiltered_ ? new EmptyState(u"magnifying-glass-minus"_s, u"Không tìm thấy đơn nào"_s,
                         u"Thử từ khoá khác"_s, nullptr, false, emptyPage_)
                                    : new EmptyState(u"calendar-check"_s, u"Chưa có đơn nào"_s,
                                        u"Bấm \"Tạo đơn\" để xin phép"_s, nullptr, false, emptyPage_);
            static_cast<QVBoxLayout*>(emptyPage_->layout())->addWidget(empty_, 0, Qt::AlignTop);
        }
        body_->setCurrentIndex(EmptyPage);
    } else {
        body_->setCurrentIndex(ListPage);
    }
}

int LeavesPage::rowCount() const
{
    return int(shown_.size());
}

const list::ListRow& LeavesPage::rowAt(int index) const
{
    // The index is not range-checked; callers must pass a value from 0 to rowCount() − 1.
    const Shown& s = shown_[index];
    if (s.kind == Shown::Section)
        return *rows_[size_t(s.index)];
    return *(s.showsRequester ? requesterRows_ : approverRows_)[size_t(s.index)];
}

void LeavesPage::activate(int row)
{
    // Clicks on out-of-range rows are ignored. A section row toggles its collapse; a tile opens
    // "/leaves/<id>".
    if (row < 0 || row >= shown_.size())
        return;
    const Shown s = shown_[row];
    if (s.kind == Shown::Section) {
        toggleSection(sections_[s.index].title);
        return;
    }
    if (navigation_.push)
        navigation_.push(u"/leaves/"_s + model_.requests()[s.index].id);
}

void LeavesPage::toggleSection(const QString& title)
{
    QSet<QString>& set = collapsed_[size_t(std::max(0, tabs_->currentIndex()))];
    // When the title was not in the set, remove returns false and the title is added; so one call
    // collapses and the next expands.
    if (!set.remove(title))
        set.insert(title);
    rebuildRows();
}

void LeavesPage::setDateFilter(DateFilter filter, std::optional<DayRange> range)
{
    filter_ = filter;
    // The custom range is kept only for DateFilter::Custom.
    custom_ = filter == DateFilter::Custom ? range : std::nullopt;
    chip_->setVisible(filter_ != DateFilter::All);
    chipLabel_->setText(leaves::dateFilterLabel(filter_, custom_));
    // The filter icon is tinted with the primary colour while a filter is active; a default QColor
    // is passed otherwise.
    filterButton_->setIconColor(filter_ != DateFilter::All ? AppTheme::of(this).scheme.primary : QColor());
    applyFilter();
}

QString LeavesPage::filterChipText() const
{
    return chip_->isVisible() ? chipLabel_->text() : QString();
}

QCoro::Task<> LeavesPage::pickDateFilter()
{
    QPointer<LeavesPage> self(this);
    const QDate today = QDate::currentDate();
    const QDate monday = leaves::weekStart(today);
    const QDate first(today.year(), today.month(), 1);
    // "This week" runs from Monday to Monday + 6. "This month" runs from the first day to the day
    // before the first of the next month; for a 30-day month, that is day 1 to day 30.
    const QList<CalendarPreset> presets {
        {u"all"_s, u"Tất cả"_s, std::nullopt},
        {u"today"_s, u"Hôm nay"_s, DayRange {today, today}},
        {u"week"_s, u"Tuần này"_s, DayRange {monday, monday.addDays(6)}},
        {u"month"_s, u"Tháng này"_s, DayRange {first, first.addMonths(1).addDays(-1)}},
    };
    std::optional<QString> presetId;
    switch (filter_) {
    case DateFilter::All:
        presetId = u"all"_s;
        break;
    case DateFilter::Today:
        presetId = u"today"_s;
        break;
    case DateFilter::ThisWeek:
        presetId = u"week"_s;
        break;
    case DateFilter::ThisMonth:
        presetId = u"month"_s;
        break;
    // A custom filter has no preset id, so the picker opens on the custom_ range instead.
    case DateFilter::Custom:
        break;
    }
    DateRangePickerOptions options;
    options.initialPresetId = presetId;
    // Dates can be chosen from 1 January three years back to 31 December two years ahead.
    options.lastDate = QDate(today.year() + 2, 12, 31);
    const std::optional<CalendarRangeResult> result = co_await showAppDateRangePicker(
        this, QDate(today.year() - 3, 1, 1), custom_, presets, u"Lọc theo thời gian"_s, options);
    if (!self || !result)
        co_return;
    // A result without a preset id falls through to the custom branch, along with the picked
    // range.
    const QString id = result->presetId.value_or(QString());
    if (id == u"all"_s)
        setDateFilter(DateFilter::All, std::nullopt);
    else if (id == u"today"_s)
        setDateFilter(DateFilter::Today, std::nullopt);
    else if (id == u"week"_s)
        setDateFilter(DateFilter::ThisWeek, std::nullopt);
    else if (id == u"month"_s)
        setDateFilter(DateFilter::ThisMonth, std::nullopt);
    else
        setDateFilter(DateFilter::Custom, result->range);
}

QString LeavesPage::bodyState() const
{
    // Names the visible body page; any index beyond the first three reads as "error".
    switch (body_->currentIndex()) {
    case ListPage:
        return u"list"_s;
    case EmptyPage:
        return u"empty"_s;
    case LoadingPage:
        return u"loading"_s;
    default:
        return u"error"_s;
    }
}

QString LeavesPage::emptyTitle() const
{
    if (body_->currentIndex() != EmptyPage)
        return QString();
    // Mirrors the titles given to the two EmptyState variants in rebuildRows.
    return emptyFiltered_ ? u"Không tìm thấy đơn nào"_s : u"Chưa có đơn nào"_s;
}

QStringList LeavesPage::rowTexts() const
{
    QStringList out;
    // A section row contributes "title (count)" and a tile contributes its title, in display
    // order.
    for (int i = 0; i < rowCount(); ++i) {
        const list::ListRow& row = rowAt(i);
        if (const auto* s = dynamic_cast<const LeaveSectionRow*>(&row))
            out << s->text();
        else if (const auto* t = dynamic_cast<const LeaveTileRow*>(&row))
            out << t->title();
    }
    return out;
}

} // namespace tl
