/*
 * Shows the filtered tasks as TaskTile rows inside a stack that switches among loading, error,
 * empty and list pages. Each update of filteredTasksProvider is diffed against the current rows
 * with taskRowEdits and applied as incremental edits, so only touched rows are rebuilt. Wide mode
 * writes row clicks into selectedTaskProvider and mirrors it back as highlighting; narrow mode
 * adds pull-to-refresh through an event filter on the list viewport and the empty state.
 */
#include "src/features/tasks/views/task_list_panel.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/state/widget_watch.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/state_views.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/views/task_row_edits.h"
#include "src/features/tasks/widgets/task_tile.h"

namespace tl {

// Owns one tile per row in display order and marks the row whose task id equals selectedId; an
// empty selectedId marks none.
class TaskListPanel::Source : public list::ListSource {
public:
    std::vector<std::unique_ptr<TaskTile>> rows;
    QString selectedId;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows[std::size_t(index)]; }
    list::RowFlags rowFlags(int index) const override
    {
        return {.selected = !selectedId.isEmpty() && rows[std::size_t(index)]->task().id == selectedId};
    }
};

TaskListPanel::TaskListPanel(
    state::ProviderContainer& container, Mode mode, std::function<void()> onCreate, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , mode_(mode)
    , source_(std::make_unique<Source>())
{
    setObjectName(QStringLiteral("TaskListPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Sits above the stack, hidden until a pull goes far enough or a refresh runs.
    pullSpinner_ = new LoadingView(this);
    pullSpinner_->setObjectName(QStringLiteral("taskPullSpinner"));
    pullSpinner_->setFixedHeight(40);
    pullSpinner_->hide();
    column->addWidget(pullSpinner_);

    stack_ = new QStackedWidget(this);
    column->addWidget(stack_, 1);
    loading_ = new LoadingView(stack_);
    stack_->addWidget(loading_);
    error_ = new ErrorView(
        QStringLiteral("Không tải được nhiệm vụ"), [this] { container_.invalidate(tasksProvider); }, stack_);
    error_->setObjectName(QStringLiteral("taskListError"));
    stack_->addWidget(error_);

    listPage_ = new QWidget(stack_);
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    view_ = new list::ListView(listPage_);
    view_->setObjectName(QStringLiteral("taskList"));
    view_->setStickyEdge(list::Edge::Top);
    view_->setEstimatedRowHeight(TaskTile::kHeight);
    // Narrow: room under the last card for the floating button.
    view_->setContentPadding(6, mode_ == Mode::Narrow ? 84 : 8);
    view_->setSource(source_.get());
    listColumn->addWidget(view_, 1);
    if (mode_ == Mode::Wide) {
        auto* create = filledButton(QStringLiteral("Tạo nhiệm vụ"));
        create->setObjectName(QStringLiteral("emptyCreateTask"));
        create->setIcon(AppIcons::icon(QStringLiteral("plus"), Qt::white));
        connect(create, &QPushButton::clicked, this, [onCreate] {
            if (onCreate)
                onCreate();
        });
        empty_ = new EmptyState(QStringLiteral("check-circle"), QStringLiteral("Không có nhiệm vụ nào"),
            QStringLiteral("Tạo nhiệm vụ đầu tiên để bắt đầu quản lý công việc."), create, true, stack_);
        stack_->addWidget(empty_);
    } else {
        // The empty state sits inside the list page so the pull still works on it.
        empty_ = new EmptyState(
            QStringLiteral("check-circle"), QStringLiteral("Không có nhiệm vụ nào"), {}, nullptr, false, listPage_);
        empty_->setContentsMargins(0, 60, 0, 0); // some way down the list area
        listColumn->addWidget(empty_, 3);
        empty_->hide();
        // Both the list surface and the empty state feed eventFilter, so a pull works whether or
        // not there are tasks.
        view_->viewport()->installEventFilter(this);
        empty_->installEventFilter(this);
    }
    empty_->setObjectName(QStringLiteral("taskListEmpty"));
    stack_->addWidget(listPage_);

    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        if (const Task* task = taskAt(row)) {
            // Wide mode publishes the selection before emitting; narrow mode only emits.
            if (mode_ == Mode::Wide)
                container_.notifier(selectedTaskProvider)->setState(task->id);
            emit taskActivated(task->id);
        }
    });
    // Tiles are given the loader, so any finished image repaints the visible rows.
    connect(ImageLoader::of(this), &ImageLoader::finished, view_->viewport(), [this] { view_->viewport()->update(); });
    state::watch(this, container_, filteredTasksProvider,
        [this](const state::AsyncValue<QList<TaskList::Entry>>& v) { show(v); });
    if (mode_ == Mode::Wide)
        state::watch(
            this, container_, selectedTaskProvider, [this](const std::optional<QString>& id) { setSelected(id); });
}

TaskListPanel::~TaskListPanel() = default;

int TaskListPanel::rowCount() const
{
    return source_->rowCount();
}

const Task* TaskListPanel::taskAt(int row) const
{
    return row >= 0 && row < source_->rowCount() ? &source_->rows[std::size_t(row)]->task() : nullptr;
}

QWidget* TaskListPanel::currentState() const
{
    // In narrow mode the empty state lives inside the list page, so the stack alone cannot report
    // it; isVisibleTo judges it relative to that page even while the panel is hidden.
    if (stack_->currentWidget() == listPage_ && empty_->isVisibleTo(listPage_))
        return empty_;
    return stack_->currentWidget();
}

void TaskListPanel::show(const state::AsyncValue<QList<TaskList::Entry>>& value)
{
    if (!value.hasValue()) {
        // Loading or failure swaps the page but leaves the rows untouched, so they are diffed
        // again once data returns.
        stack_->setCurrentWidget(value.hasError() ? error_ : static_cast<QWidget*>(loading_));
        return;
    }
    const QList<TaskList::Entry>& next = value.value();
    QList<TaskList::Entry> before;
    before.reserve(qsizetype(source_->rows.size()));
    for (const auto& row : source_->rows)
        before.append(row->entry());
    // One timestamp for the whole batch, so every rebuilt tile judges overdue and today against
    // the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    // Edits apply in order, each index taken against the rows as earlier edits left them; inserted
    // and changed tiles read from next at that same index.
    for (const TaskRowEdit& e : taskRowEdits(before, next)) {
        auto at = source_->rows.begin() + e.index;
        switch (e.kind) {
        case TaskRowEdit::Kind::Remove:
            source_->rows.erase(at, at + e.count);
            view_->rowsRemoved(e.index, e.count);
            break;
        case TaskRowEdit::Kind::Insert: {
            std::vector<std::unique_ptr<TaskTile>> made;
            for (int i = 0; i < e.count; ++i)
                made.push_back(std::make_unique<TaskTile>(next[e.index + i], now, images));
            source_->rows.insert(at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
            view_->rowsInserted(e.index, e.count);
            break;
        }
        // A change replaces exactly one tile, whatever its count, and the view hears of that one
        // row.
        case TaskRowEdit::Kind::Change:
            *at = std::make_unique<TaskTile>(next[e.index], now, images);
            view_->rowsChanged(e.index, 1);
            break;
        }
    }
    const bool empty = next.isEmpty();
    if (mode_ == Mode::Wide) {
        stack_->setCurrentWidget(empty ? empty_ : listPage_);
    } else {
        stack_->setCurrentWidget(listPage_);
        empty_->setVisible(empty);
        view_->setVisible(!empty);
    }
}

void TaskListPanel::setSelected(const std::optional<QString>& id)
{
    // No selection becomes an empty id; only a repaint follows, with no row rebuilt.
    source_->selectedId = id.value_or(QString());
    view_->viewport()->update();
}

bool TaskListPanel::atTop() const
{
    // A hidden list, as when the empty state shows, counts as at the top so a pull can still
    // start.
    return !view_->isVisible() || view_->verticalScrollBar()->value() <= view_->verticalScrollBar()->minimum();
}

bool TaskListPanel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* m = static_cast<QMouseEvent*>(event);
        // -1 means no pull is tracked; only a left press at the top starts one, measured in global
        // y so both filtered widgets share one reference.
        pressY_ = atTop() && m->button() == Qt::LeftButton ? int(m->globalPosition().y()) : -1;
        break;
    }
    case QEvent::MouseMove:
        if (pressY_ >= 0) {
            const int d = int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - pressY_;
            // The spinner appears past a third of kPullThreshold and stays while a refresh runs.
            pullSpinner_->setVisible(refreshing_ || d > kPullThreshold / 3);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (pressY_ >= 0) {
            const int d = int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - pressY_;
            pressY_ = -1;
            pulled(d);
        }
        break;
    case QEvent::Wheel: {
        // A touchpad or wheel pushing on past the top pulls too.
        const auto* w = static_cast<QWheelEvent*>(event);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Wheel steps more than 400 ms apart start a fresh pull; pixel deltas are used when
        // present, else a quarter of the angle delta, so one 120-unit notch adds 30.
        if (now - lastWheelMs_ > 400)
            wheelPull_ = 0;
        lastWheelMs_ = now;
        const int dy = w->pixelDelta().isNull() ? w->angleDelta().y() / 4 : w->pixelDelta().y();
        // Scrolling down or away from the top drops the gathered pull.
        if (atTop() && dy > 0) {
            wheelPull_ += dy;
            if (wheelPull_ >= kPullThreshold) {
                wheelPull_ = 0;
                pulled(kPullThreshold);
            }
        } else {
            wheelPull_ = 0;
        }
        break;
    }
    default:
        break;
    }
    // Events are never consumed, so the list still scrolls and takes clicks as usual.
    return QWidget::eventFilter(watched, event);
}

void TaskListPanel::pulled(int distance)
{
    // A short pull hides the spinner unless an earlier refresh is still running.
    if (distance >= kPullThreshold)
        startRefresh();
    else if (!refreshing_)
        pullSpinner_->hide();
}

void TaskListPanel::startRefresh()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    pullSpinner_->show();
    QPointer<TaskListPanel> self(this);
    TasksNotifier* notifier = container_.notifier(tasksProvider);
    // The coroutine captures nothing; self and the notifier are by-value parameters, so they live
    // in its frame after startRefresh returns.
    [](QPointer<TaskListPanel> self, TasksNotifier* n) -> QCoro::Task<> {
        try {
            co_await n->refresh();
        } catch (...) {
            // The list's state shows the failure.
        }
        // The panel may be destroyed while the refresh is awaited; this guard keeps the reset from
        // touching it.
        if (!self)
            co_return;
        self->refreshing_ = false;
        self->pullSpinner_->hide();
    }(self, notifier);
}

} // namespace tl
