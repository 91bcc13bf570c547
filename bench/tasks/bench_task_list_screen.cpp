// The task cards of the list screen with 5,000 tasks: one scroll frame (scroll, lay out the cards
// that come into view, paint the viewport) at 1x and 2x, and one live change of a shown task
// (the list's new value, the row edit and the repaint), with the height repainted per change.
#include "platform/state/provider_container.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/views/task_list_panel.h"
#include "src/features/tasks/widgets/task_tile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>

using namespace tl;

namespace {

const state::StateProvider<TaskList> benchTasks {[](state::Ref&) { return TaskList(); }};

TaskList bigList()
{
    QList<Task> tasks;
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList names {QStringLiteral("Nguyễn Văn An"), QStringLiteral("Trần Thị Bình"), QStringLiteral("Lê Chi"),
        QStringLiteral("Phạm Dũng"), QStringLiteral("Hoàng Em"), QStringLiteral("Vũ Phúc")};
    for (int i = 0; i < 5000; ++i) {
        Task t;
        t.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
        t.title = QStringLiteral("Chuẩn bị hồ sơ dự thầu gói số %1 cho khách hàng miền Trung").arg(i);
        t.description = QStringLiteral("Tổng hợp báo giá, hồ sơ năng lực và bản vẽ kỹ thuật trước buổi họp");
        t.status = TaskStatus::InProgress;
        t.priority = i % 3 == 0 ? TaskPriority::High : i % 3 == 1 ? TaskPriority::Medium : TaskPriority::Low;
        t.createdAt = now.addSecs(-i * 60);
        t.dueDate = now.addSecs((i % 7 - 2) * 86400);
        for (int k = 0; k < i % 7; ++k) {
            MiniProfile m;
            m.id = QStringLiteral("p%1").arg(k);
            m.displayName = names[k % names.size()];
            t.assignees.append(m);
        }
        if (i % 4 == 0) {
            t.lastCommentContent = QStringLiteral("Đã gửi bản nháp, mọi người xem giúp nhé");
            t.lastCommentAuthor = QStringLiteral("Lê Chi");
            t.commentUnread = i % 5;
        }
        t.checklistTotal = i % 5;
        t.checklistDone = i % 3;
        tasks.append(t);
    }
    return TaskList::sorted(tasks);
}

// Collects the height of what the viewport repaints.
class PaintMeter : public QObject {
public:
    qint64 painted = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region().boundingRect().height();
        return false;
    }
};

struct Setup {
    state::ProviderContainer container;
    QWidget window;
    TaskListPanel* panel = nullptr;

    Setup()
    {
        container.overrideWith(filteredTasksProvider, [](state::Ref& ref) {
            return state::AsyncValue<QList<TaskList::Entry>>::data(
                applyTaskFilter(ref.watch(benchTasks), ref.watch(taskFilterProvider).status));
        });
        container.notifier(benchTasks)->setState(bigList());
        ThemeHost::install(&window, ThemeMode::Light);
        panel = new TaskListPanel(container, TaskListPanel::Mode::Wide, {}, &window);
        window.resize(420, 900); // the wide sidebar
        panel->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
    }
};

Setup& setup()
{
    // Never destroyed: its widgets must not outlive the application object at exit.
    static Setup* s = new Setup;
    return *s;
}

void scrollFrame(benchmark::State& state, qreal dpr)
{
    Setup& s = setup();
    list::ListView* view = s.panel->view();
    QWidget* vp = view->viewport();
    QImage target(vp->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    view->scrollToEdge(list::Edge::Top);
    for (auto _ : state) {
        if (view->distanceToEdge(list::Edge::Bottom) == 0)
            view->scrollToEdge(list::Edge::Top);
        view->scrollBy(97); // a wheel notch and a bit: a new card every frame or two
        vp->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cards"] = s.panel->rowCount();
}

void BM_ScrollFrame1x(benchmark::State& state)
{
    scrollFrame(state, 1);
}
void BM_ScrollFrame2x(benchmark::State& state)
{
    scrollFrame(state, 2);
}

// A shown task gets a new title from another device: the list's new value, the row edit and the
// repaint that follows.
void BM_LiveChange(benchmark::State& state)
{
    Setup& s = setup();
    list::ListView* view = s.panel->view();
    view->scrollToRow(2000);
    QCoreApplication::processEvents();
    PaintMeter meter;
    view->viewport()->installEventFilter(&meter);
    const int row = view->firstShownRow() + 1;
    int n = 0;
    for (auto _ : state) {
        const TaskList list = s.container.read(benchTasks);
        Task t = *s.panel->taskAt(row);
        t.title = QStringLiteral("Tên mới %1").arg(++n);
        s.container.notifier(benchTasks)->setState(list.withTask(std::move(t)));
        QCoreApplication::processEvents();
    }
    view->viewport()->removeEventFilter(&meter);
    state.counters["paintedPx/change"] = benchmark::Counter(double(meter.painted), benchmark::Counter::kAvgIterations);
    state.counters["cardPx"] = TaskTile::kHeight;
}

BENCHMARK(BM_ScrollFrame1x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFrame2x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveChange)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ensureAppResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
