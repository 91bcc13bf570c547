// The task detail's comment thread and mentions: a task with 2,000 comments (first rows, "Xem
// thêm", a like on one row), the mention filter over 500 people, a scroll frame over 500
// comments with quotes and files, an incoming edit, and the activity tab with 1,000 rows.
#include "platform/state/provider_container.h"
#include "src/core/models/task_activity_log.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/theme_host.h"
#include "src/core/utils/formatters.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/tasks/providers/task_comments_notifier.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/task_detail_activity.h"
#include "src/features/tasks/task_detail_comments.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

using namespace tl;

namespace {

// Builds n comments with a fixed spread of authors, lengths, replies and attachments, placed one
// minute apart from a fixed epoch base.
QList<TaskComment> manyComments(int n)
{
    QList<TaskComment> out;
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    for (int i = 0; i < n; ++i) {
        TaskComment c;
        c.id = QStringLiteral("c%1").arg(i);
        c.taskId = QStringLiteral("t");
        // Every third comment (i % 3 == 0) belongs to "me", the id that Screen installs as the
        // current user. The others cycle through u0 to u6.
        c.userId = i % 3 == 0 ? QStringLiteral("me") : QStringLiteral("u%1").arg(i % 7);
        c.author.id = c.userId;
        c.author.displayName = QStringLiteral("Người dùng %1").arg(i % 7);
        c.content = QStringLiteral("Bình luận số %1 về tiến độ, @Nguyễn Văn An\u200B xem giúp nhé. ")
                        .arg(i)
                        .repeated(1 + i % 3);
        c.createdAt = base.addSecs(i * 60);
        // Rows with i % 5 == 4 reply to comment i - 3, for example c4 to c1 and c9 to c6. Since i
        // - 3 ≥ 1, the parent always exists earlier in the list.
        if (i % 5 == 4)
            c.parentId = QStringLiteral("c%1").arg(i - 3);
        // Attachments are stored as a JSON array in imageUrl. When i % 4 == 0 it holds one PDF
        // file card, and when i % 4 == 2 it holds an image plus a video. Odd i has none.
        if (i % 4 == 0)
            c.imageUrl = QStringLiteral("[{\"url\":\"https://x.invalid/a.pdf\",\"type\":\"file\",\"name\":\"a.pdf\","
                                        "\"mime\":\"application/pdf\",\"size\":\"10\"}]");
        else if (i % 4 == 2)
            c.imageUrl = QStringLiteral("[{\"url\":\"https://x.invalid/p%1.png\",\"type\":\"image\"},"
                                        "{\"url\":\"https://x.invalid/v.mp4\",\"type\":\"video\",\"name\":\"v.mp4\"}]")
                             .arg(i);
        out.append(c);
    }
    return out;
}

// A notifier whose build yields a preset list. Its publish replaces the state with data directly,
// standing in for a load or a live update without any network.
class Fixed : public TaskCommentsNotifier {
public:
    Fixed(QList<TaskComment> c)
        : TaskCommentsNotifier(QStringLiteral("t"))
        , c_(std::move(c))
    {
    }
    void publish(QList<TaskComment> c) { setState(state::AsyncValue<QList<TaskComment>>::data(std::move(c))); }

protected:
    QCoro::Task<QList<TaskComment>> build() override
    {
        // Copies the member before co_return so later builds still see the original list.
        QList<TaskComment> out = c_;
        co_return out;
    }

private:
    QList<TaskComment> c_;
};

// Holds the container, the window and the comment list. The container's overrides must be in place
// before TaskCommentList is constructed, because the list reads them from it.
struct Screen {
    state::ProviderContainer c;
    QWidget window;
    TaskCommentList* list = nullptr;
    explicit Screen(const QList<TaskComment>& comments)
    {
        // Fixes the current user to "me", which matches the userId that manyComments gives every
        // third comment.
        c.overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(QStringLiteral("me")); });
        c.overrideWith(taskCommentsProvider, [comments](const QString&) -> std::unique_ptr<TaskCommentsNotifier> {
            return std::make_unique<Fixed>(comments);
        });
        window.resize(900, 1200);
        // The list is parented to the window, so it is destroyed together with the Screen.
        list = new TaskCommentList(c, QStringLiteral("t"), true, nullptr, &window);
        list->resize(860, 1200);
        window.show();
        // Lets the initial build and show settle before any benchmark starts measuring.
        QApplication::processEvents();
    }
};

// From the load's publication to the newest rows laid out and painted.
void BM_CommentsFirstRows2000(benchmark::State& state)
{
    const QList<TaskComment> comments = manyComments(2000);
    for (auto _ : state) {
        state.PauseTiming();
        // The empty Screen is built and destroyed outside the timing, so only publishing and
        // painting are measured.
        auto* s = new Screen({});
        state.ResumeTiming();
        // The notifier is looked up with the same task id "t" the list was built with. The cast is
        // valid only because the override always creates a Fixed.
        static_cast<Fixed*>(s->c.notifier(taskCommentsProvider(QStringLiteral("t"))))->publish(comments);
        // repaint() paints synchronously, so the paint cost falls inside the timed region.
        s->list->view()->viewport()->repaint();
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CommentsFirstRows2000)->Unit(benchmark::kMillisecond);

void BM_CommentsShowMore(benchmark::State& state)
{
    Screen s(manyComments(2000));
    for (auto _ : state) {
        // One Screen persists across iterations, so each showMore reveals further rows of the same
        // 2,000.
        s.list->showMore();
        s.list->view()->viewport()->repaint();
    }
}
// The iteration count is fixed because every showMore changes the list's state, so an open-ended
// count would measure a different amount of work.
BENCHMARK(BM_CommentsShowMore)->Unit(benchmark::kMillisecond)->Iterations(150);

// A like arrives on one of the shown rows: that row alone is laid out again.
void BM_CommentLike(benchmark::State& state)
{
    QList<TaskComment> comments = manyComments(500);
    Screen s(comments);
    auto* n = static_cast<Fixed*>(s.c.notifier(taskCommentsProvider(QStringLiteral("t"))));
    int i = 0;
    for (auto _ : state) {
        // Row 495 of 500 alternates: even i sets likes to ["me"] and odd i clears it. This way
        // every publish really differs from the previous one.
        TaskComment& c = comments[495];
        c.likes = (i++ % 2) ? QStringList {} : QStringList {QStringLiteral("me")};
        // The whole list is published each time, so the list itself must detect that only one row
        // changed.
        n->publish(comments);
    }
}
BENCHMARK(BM_CommentLike)->Unit(benchmark::kMicrosecond);

// An edit of one shown comment arrives: that row alone is laid out again.
void BM_CommentIncomingEdit(benchmark::State& state)
{
    QList<TaskComment> comments = manyComments(500);
    Screen s(comments);
    auto* n = static_cast<Fixed*>(s.c.notifier(taskCommentsProvider(QStringLiteral("t"))));
    int i = 0;
    for (auto _ : state) {
        TaskComment& c = comments[497];
        // A running counter in the text makes every iteration a real edit rather than a repeat of
        // the same content.
        c.content = QStringLiteral("Nội dung đã sửa lần %1, @Nguyễn Văn An\u200B xem lại").arg(i++);
        c.edited = true;
        n->publish(comments);
    }
}
BENCHMARK(BM_CommentIncomingEdit)->Unit(benchmark::kMicrosecond);

// One frame of scrolling through 500 comments (quotes, pictures, videos, file cards), all shown:
// the page's scroll area asks the list to paint one window-high band at a new offset.
void BM_CommentsScrollFrame500(benchmark::State& state)
{
    Screen s(manyComments(500));
    // Reveals every row first, so the measured frames cover all 500 comments.
    while (s.list->shownCount() < 500)
        s.list->showMore();
    QApplication::processEvents();
    QWidget* viewport = s.list->view()->viewport();
    const int height = viewport->height();
    const int band = 900;
    QPixmap frame(viewport->width(), band);
    int y = 0;
    for (auto _ : state) {
        frame.fill(Qt::white);
        viewport->render(&frame, QPoint(), QRegion(0, y, viewport->width(), band));
        // Moves 40 px per frame and wraps at height - band. The std::max guards against a zero or
        // negative modulus when the list is no taller than the band. For example, height 20,000
        // gives y in [0, 19,100).
        y = (y + 40) % std::max(1, height - band);
    }
    state.counters["listHeight"] = height;
}
BENCHMARK(BM_CommentsScrollFrame500)->Unit(benchmark::kMillisecond);

// From the first show of the activity tab with 1,000 loaded rows to its first paint.
void BM_ActivityTabOpen1000(benchmark::State& state)
{
    QList<TaskActivityLog> rows;
    // Uses the current time as the base, with each row one minute older, so the displayed times
    // are recent relative to now.
    const QDateTime base = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
        TaskActivityLog a;
        a.id = QStringLiteral("a%1").arg(i);
        a.action = i % 3 == 0 ? QStringLiteral("subtask_added") : QStringLiteral("owner_change");
        a.detail = QStringLiteral("Thêm: Người %1").arg(i);
        a.createdAt = base.addSecs(-60 * i);
        a.actor.id = QStringLiteral("u%1").arg(i % 9);
        a.actor.displayName = QStringLiteral("Người dùng %1").arg(i % 9);
        rows.append(a);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh container and window each iteration make every measurement a first show rather
        // than a reuse.
        auto* c = new state::ProviderContainer;
        c->overrideWith(
            taskActivityProvider, [rows](state::Ref&, const QString&) -> QCoro::Task<QList<TaskActivityLog>> {
                QList<TaskActivityLog> out = rows;
                co_return out;
            });
        auto* window = new QWidget;
        window->resize(900, 900);
        auto* log = new TaskActivityLogView(*c, QStringLiteral("t"), window);
        log->resize(900, 900);
        // Kept hidden while the window shows, so the log's own first show lands inside the timed
        // region.
        log->hide();
        window->show();
        QApplication::processEvents();
        state.ResumeTiming();
        log->show();
        // Spins the event loop until all 1,000 rows are in, because the overridden provider
        // delivers them through a coroutine.
        while (log->rowCount() < 1000)
            QApplication::processEvents();
        log->view()->viewport()->repaint();
        state.PauseTiming();
        // Deleting the window also deletes its child log. The container goes afterwards, since the
        // widgets were built with a reference to it.
        delete window;
        delete c;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ActivityTabOpen1000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MentionFilter500(benchmark::State& state)
{
    QStringList names;
    const QStringList family {
        QStringLiteral("Nguyễn"), QStringLiteral("Trần"), QStringLiteral("Lê"), QStringLiteral("Phạm")};
    for (int i = 0; i < 500; ++i)
        names.append(family.at(i % 4) + QStringLiteral(" Văn Người %1").arg(i));
    // Plain ASCII prefixes typed one letter at a time, matched against names that carry accents.
    const QStringList queries {QStringLiteral("n"), QStringLiteral("ng"), QStringLiteral("ngu"), QStringLiteral("nguy"),
        QStringLiteral("nguye"), QStringLiteral("nguyen")};
    int q = 0;
    for (auto _ : state) {
        // Cycles through the six queries, one per iteration.
        const QString& query = queries.at(q++ % queries.size());
        int hits = 0;
        for (const QString& n : names)
            hits += vnContains(n, query) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_MentionFilter500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is created, so the benchmarks run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Formatters and resources are installed before any widget exists.
    Formatters::install();
    ensureAppResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
