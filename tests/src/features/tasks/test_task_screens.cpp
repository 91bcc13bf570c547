// The task list screens and the task form: the decisions as tables, the screens offscreen, and
// a task created through the form against the local backend.
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/theme/theme_host.h"
#include "src/core/utils/task_description.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/task_detail_page.h"
#include "src/features/tasks/task_form_page.h"
#include "src/features/tasks/task_form_rules.h"
#include "src/features/tasks/task_tile_rules.h"
#include "src/features/tasks/tasks_page.h"
#include "src/features/tasks/views/task_list_panel.h"
#include "src/features/tasks/views/task_row_edits.h"
#include "src/features/tasks/views/tasks_desktop_view.h"
#include "src/features/tasks/views/tasks_mobile_view.h"
#include "src/features/tasks/widgets/person_pick_list.h"
#include "src/features/tasks/widgets/subtask_editor_sheet.h"
#include "src/features/tasks/widgets/task_description_field.h"
#include "src/features/tasks/widgets/task_due_field.h"
#include "src/features/tasks/widgets/task_people_field.h"
#include "support/coro_wait.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/local_object_store.h"

using namespace tl;
using namespace Qt::StringLiterals;
using state::AsyncValue;
using state::Ref;

namespace {

const QDateTime kNow(QDate(2026, 3, 4), QTime(12, 0)); // a Wednesday

// A task created by "me" three days before kNow, with the given id and title and every other field
// at its default.
Task task(const QString& id, const QString& title)
{
    Task t;
    t.id = id;
    t.title = title;
    t.createdBy = u"me"_s;
    t.createdAt = kNow.addDays(-3);
    return t;
}

// A profile reduced to id and display name, the form in which tasks carry their assignees.
MiniProfile mini(const QString& id, const QString& name)
{
    MiniProfile m;
    m.id = id;
    m.displayName = name;
    return m;
}

// Role and status default to an active member. taskCandidates uses both to decide who can be
// picked.
Profile person(const QString& id, const QString& name, ProfileRole role = ProfileRole::Member,
    AccountStatus status = AccountStatus::Active)
{
    Profile p;
    p.id = id;
    p.displayName = name;
    p.role = role;
    p.status = status;
    return p;
}

// Polls done every 10 ms, processing events, for up to ms milliseconds. The final check is
// returned, so a condition met just as time runs out still counts.
bool waitUntil(const std::function<bool()>& done, int ms = 8000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    return done();
}

// The message of the toast banner currently shown for w, or an empty string when there is none.
QString toastText(QWidget* w)
{
    AppToastBanner* t = AppToastBanner::current(w);
    return t ? t->message() : QString();
}

// Holds the task list these tests set. useTestTasks feeds it through the real filter, so the
// screens read it the way they read loaded tasks.
const state::StateProvider<TaskList> testTasks {[](Ref&) { return TaskList(); }};

} // namespace

// Task and TaskDueKind are data columns in tileLook_data, which needs them registered.
Q_DECLARE_METATYPE(tl::Task)
Q_DECLARE_METATYPE(tl::TaskDueKind)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestTaskScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode moves standard paths to test locations, so the screens do not read or write
        // the user's own settings and caches.
        QStandardPaths::setTestModeEnabled(true);
        ModalRoute::setAnimationsEnabled(false);
        // The app style and fonts, as the window's start-up sets them, before anything paints.
        ensureAppResources();
    }

    // ---- decisions ----

    void searchKey_data()
    {
        // name is folded with vnSearchKey and matched against query; found says whether that
        // single person is returned.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        // Tone marks and letter modifiers fold away and case is ignored, in the name and in the
        // query alike.
        QTest::newRow("accents folded") << u"Nguyễn Văn An"_s << u"nguyen"_s << true;
        QTest::newRow("query with accents") << u"Nguyễn Văn An"_s << u"Nguyễn"_s << true;
        QTest::newRow("đ upper") << u"Trần Đức"_s << u"duc"_s << true;
        QTest::newRow("capitals") << u"LÊ THỊ HOA"_s << u"thi hoa"_s << true;
        // Combining marks are kept: only a query written the same way finds such a name.
        QTest::newRow("combining marks kept") << u"Nguye\u0302\u0303n"_s << u"nguyen"_s << false;
        QTest::newRow("combining marks same") << u"Nguye\u0302\u0303n"_s << u"nguye\u0302\u0303n"_s << true;
        // A query made only of spaces matches everyone.
        QTest::newRow("spaces only") << u"Ai cũng được"_s << u"   "_s << true;
        // Only Vietnamese letters fold: ç stays as it is, so "francois" misses.
        QTest::newRow("other letters stay") << u"François"_s << u"francois"_s << false;
    }
    void searchKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QCOMPARE(matchingPeople({vnSearchKey(name)}, query).size() == 1, found);
    }

    void searchKeyFoldsAllLetters()
    {
        // All 67 precomposed lower-case letters: 17 forms of a, 11 of e, 5 of i, 17 of o, 11 of u,
        // 5 of y, and đ.
        const QString letters = u"àáạảãâầấậẩẫăằắặẳẵèéẹẻẽêềếệểễìíịỉĩòóọỏõôồốộổỗơờớợởỡùúụủũưừứựửữỳýỵỷỹđ"_s;
        QCOMPARE(letters.size(), 67);
        // Each letter folds to its base letter, đ to d, and the order is kept.
        QCOMPARE(vnSearchKey(letters), u"aaaaaaaaaaaaaaaaaeeeeeeeeeeeiiiiiooooooooooooooooouuuuuuuuuuuyyyyyd"_s);
        // Upper-case input folds to the same key.
        QCOMPARE(vnSearchKey(letters.toUpper()), vnSearchKey(letters));
    }

    void quickChips_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("toWeekend");
        // One row per weekday, starting on a Monday. toWeekend is the number of days to the coming
        // Saturday: 5 on Monday, 0 on Saturday itself, and 6 on Sunday, which points to the next
        // Saturday.
        for (int d = 0; d < 7; ++d) {
            const QDate day = QDate(2026, 3, 2).addDays(d); // Monday … Sunday
            QTest::addRow("%s", qPrintable(day.toString(u"dddd"_s))) << day << (d == 6 ? 6 : 5 - d);
        }
    }
    void quickChips()
    {
        QFETCH(QDate, today);
        QFETCH(int, toWeekend);
        // With no due set there are four chips, all at 18:00: today, tomorrow, the weekend day and
        // a week later. None is selected.
        const QList<QuickDueChip> none = quickDueChips(today, std::nullopt);
        QCOMPARE(none.size(), 4);
        QCOMPARE(none[0].at, QDateTime(today, QTime(18, 0)));
        QCOMPARE(none[1].at, QDateTime(today.addDays(1), QTime(18, 0)));
        QCOMPARE(none[2].at, QDateTime(today.addDays(toWeekend), QTime(18, 0)));
        QCOMPARE(none[3].at, QDateTime(today.addDays(7), QTime(18, 0)));
        for (const QuickDueChip& c : none)
            QVERIFY(!c.selected);
        // A due time set: the chips take its clock time; the chips of its day are selected.
        const QList<QuickDueChip> set = quickDueChips(today, QDateTime(today.addDays(toWeekend), QTime(9, 30)));
        // The due's 9:30 replaces 18:00 on every chip, here checked on tomorrow's chip.
        QCOMPARE(set[1].at.time(), QTime(9, 30));
        QCOMPARE(set[2].selected, true);
        // Today's chip is selected only when it falls on the due's day. That happens on a
        // Saturday, when toWeekend is 0.
        QCOMPARE(set[0].selected, toWeekend == 0);
    }

    void formCheck_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("images");
        QTest::addColumn<QStringList>("assignees");
        QTest::addColumn<QStringList>("owners");
        QTest::addColumn<bool>("due");
        QTest::addColumn<QString>("message");
        // me is the creator passed to taskFormCheck; other is a member who is not the creator.
        const QStringList me {u"me"_s};
        const QStringList other {u"u1"_s};
        // The checks run in a fixed order and only the first failure is reported, so a form
        // missing everything asks for the title.
        QTest::newRow("all missing: title first")
            << u"  "_s << u""_s << 0 << QStringList() << me << false << u"Vui lòng nhập tiêu đề"_s;
        QTest::newRow("description next")
            << u"Việc"_s << u"   "_s << 0 << QStringList() << me << false << u"Vui lòng nhập mô tả"_s;
        // One image makes a blank description acceptable.
        QTest::newRow("an image is a description") << u"Việc"_s << u" "_s << 1 << other << me << true << u""_s;
        QTest::newRow("members next") << u"Việc"_s << u"Mô tả"_s << 0 << QStringList() << me << false
                                      << u"Vui lòng chọn thành viên"_s;
        // When the creator is not among the owners, no member has to be picked.
        QTest::newRow("creator outside owners needs no member")
            << u"Việc"_s << u"Mô tả"_s << 0 << QStringList() << other << true << u""_s;
        QTest::newRow("due last") << u"Việc"_s << u"Mô tả"_s << 0 << other << me << false
                                  << u"Vui lòng chọn hạn chót"_s;
        QTest::newRow("complete") << u"Việc"_s << u"Mô tả"_s << 0 << other << me << true << u""_s;
    }
    void formCheck()
    {
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(int, images);
        QFETCH(QStringList, assignees);
        QFETCH(QStringList, owners);
        QFETCH(bool, due);
        QFETCH(QString, message);
        // An empty optional means the form passes; such rows expect an empty message.
        const auto got = taskFormCheck({title, description, images, assignees, owners, u"me"_s, true,
            due ? std::optional<QDateTime>(kNow) : std::nullopt});
        QCOMPARE(got.value_or(QString()), message);
    }

    void peopleWritten()
    {
        const QList<Profile> none;
        // With no owners picked, the creator alone is the owner.
        QCOMPARE(taskOwnerIds(none, u"me"_s), QStringList {u"me"_s});
        SubtaskDraft d1 {u"a"_s, {}, person(u"u2"_s, u"Hai"_s), kNow};
        SubtaskDraft d2 {u"b"_s, {}, person(u"u1"_s, u"Một"_s), kNow};
        // Picked assignees come first, then each draft's assignee not yet listed. u1 comes from
        // the picks and u2 from d1; d2's u1 is not repeated.
        QCOMPARE(taskAssigneeIds({person(u"u1"_s, u"Một"_s)}, {d1, d2}, u"me"_s, {u"me"_s}),
            QStringList({u"u1"_s, u"u2"_s}));
        // The creator outside the owners becomes an assignee.
        QCOMPARE(taskAssigneeIds({}, {}, u"me"_s, {u"u9"_s}), QStringList {u"me"_s});
    }

    void editDetail()
    {
        Task stored = task(u"t"_s, u"Báo cáo"_s);
        stored.priority = TaskPriority::Medium;
        stored.dueDate = kNow;
        stored.assignedByIds = {u"me"_s};
        stored.assignees = {mini(u"u1"_s, u"Một"_s)};
        // These values equal the stored task field by field, with priority as its text "medium",
        // so no change is reported.
        TaskEditValues same {u"Báo cáo"_s, std::nullopt, u"medium"_s, kNow, {u"u1"_s}, {u"me"_s}};
        QCOMPARE(taskEditDetail(stored, same), QString());
        TaskEditValues changed = same;
        changed.title = u"Báo cáo quý"_s;
        changed.due = kNow.addDays(1);
        // The labels of changed fields are joined by commas in a fixed order, and only the first
        // is capitalised.
        QCOMPARE(taskEditDetail(stored, changed), u"Tiêu đề, hạn chót"_s);
        changed = same;
        changed.priority = u"high"_s;
        changed.assigneeIds = {u"u1"_s, u"u2"_s};
        QCOMPARE(taskEditDetail(stored, changed), u"Độ ưu tiên, thành viên"_s);
    }

    void descFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("mime");
        // The stored name never carries the local folders.
        QTest::newRow("linux path") << u"/home/lan/Ảnh/Photo.PNG"_s << u"Photo.PNG"_s << true << u"image/png"_s;
        // Backslash separators are cut as well.
        QTest::newRow("windows path") << u"C:\\Users\\lan\\chup.jpg"_s << u"chup.jpg"_s << true << u"image/jpeg"_s;
        // A heif file maps to the image/heic type.
        QTest::newRow("heif") << u"/t/a.heif"_s << u"a.heif"_s << true << u"image/heic"_s;
        // Refused files still get a name. descImageMime gives image/png for an extension it does
        // not know.
        QTest::newRow("tiff refused") << u"/t/scan.tiff"_s << u"scan.tiff"_s << false << u"image/png"_s;
        QTest::newRow("no extension") << u"/t/README"_s << u"README"_s << false << u"image/png"_s;
    }
    void descFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QFETCH(QString, mime);
        const DescFileName f = descFileName(path);
        QCOMPARE(f.name, name);
        QCOMPARE(f.accepted, accepted);
        QCOMPARE(descImageMime(f.extension), mime);
    }

    void descSizeLimit()
    {
        // An empty file is skipped rather than refused. 20,971,520 bytes (20 × 1024 × 1024) is the
        // largest size accepted; one byte more is too large.
        QCOMPARE(descImageVerdict(0), DescImageVerdict::Skipped);
        QCOMPARE(descImageVerdict(20'971'520), DescImageVerdict::Accepted);
        QCOMPARE(descImageVerdict(20'971'521), DescImageVerdict::TooLarge);
    }

    void tileLook_data()
    {
        QTest::addColumn<Task>("t");
        QTest::addColumn<TaskDueKind>("due");
        QTest::addColumn<QString>("dueText");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<bool>("struck");
        // Due an hour after kNow: the same day and still ahead.
        Task later = task(u"1"_s, u"A"_s);
        later.dueDate = kNow.addSecs(3600);
        QTest::newRow("due later today") << later << TaskDueKind::Today << u"Hôm nay"_s << u""_s << u""_s << false;
        Task earlier = later;
        // An hour before kNow on the same day counts as overdue, not as today.
        earlier.dueDate = kNow.addSecs(-3600);
        QTest::newRow("due earlier today")
            << earlier << TaskDueKind::Overdue << u"Đã hết hạn"_s << u""_s << u""_s << false;
        Task doneToday = earlier;
        // A done task is never overdue: the same due reads as today, and the title is struck
        // through.
        doneToday.status = TaskStatus::Done;
        QTest::newRow("done due today") << doneToday << TaskDueKind::Today << u"Hôm nay"_s << u""_s << u""_s << true;
        Task doneYesterday = doneToday;
        // A done task due on another day shows the full time and date.
        doneYesterday.dueDate = kNow.addDays(-1);
        QTest::newRow("done yesterday") << doneYesterday << TaskDueKind::Later << u"12:00 03/03/2026"_s << u""_s
                                        << u""_s << true;
        Task unread = task(u"2"_s, u"B"_s);
        // The preview trims the comment and puts its author in front; the badge is the unread
        // count.
        unread.lastCommentContent = u"  Nhớ nộp  "_s;
        unread.lastCommentAuthor = u"Lan"_s;
        unread.commentUnread = 3;
        QTest::newRow("unread with text")
            << unread << TaskDueKind::None << u""_s << u"3"_s << u"Lan: Nhớ nộp"_s << false;
        Task many = unread;
        // Counts above 99 show as 99+.
        many.commentUnread = 120;
        QTest::newRow("unread 120") << many << TaskDueKind::None << u""_s << u"99+"_s << u"Lan: Nhớ nộp"_s << false;
        Task image = unread;
        // With an empty last comment, neither the badge nor a comment preview shows, even though
        // comments are unread. The description takes the preview line.
        image.lastCommentContent = u""_s;
        image.description = u"Mô tả ngắn"_s;
        QTest::newRow("unread image only") << image << TaskDueKind::None << u""_s << u""_s << u"Mô tả ngắn"_s << false;
    }
    void tileLook()
    {
        QFETCH(Task, t);
        QFETCH(TaskDueKind, due);
        QFETCH(QString, dueText);
        QFETCH(QString, badge);
        QFETCH(QString, preview);
        QFETCH(bool, struck);
        const TaskTileLook look = taskTileLook(t, kNow);
        QCOMPARE(look.due, due);
        QCOMPARE(look.dueText, dueText);
        QCOMPARE(look.badge, badge);
        QCOMPARE(look.previewLine, preview);
        QCOMPARE(look.struck, struck);
        // overdue is set exactly when the due kind is Overdue.
        QCOMPARE(look.overdue, due == TaskDueKind::Overdue);
    }

    void priorityColours()
    {
        QCOMPARE(priorityColor(TaskPriority::High).rgba(), 0xFFDC2626u);
        QCOMPARE(priorityColor(TaskPriority::Medium).rgba(), 0xFFD97706u);
        QCOMPARE(priorityColor(TaskPriority::Low).rgba(), 0xFF6B7280u);
        // An unknown priority uses the same colour as Low.
        QCOMPARE(priorityColor(TaskPriority::Unknown).rgba(), 0xFF6B7280u);
    }

    void rowEdits()
    {
        using K = TaskRowEdit::Kind;
        // Each call makes a new entry, so two entries with the same id are different pointers.
        const auto e = [](const QString& id, const QString& title = {}) {
            return std::make_shared<const Task>(task(id, title));
        };
        const QList<TaskList::Entry> base {e(u"a"_s), e(u"b"_s), e(u"c"_s), e(u"d"_s)};
        // The same entries in the same order need no edits.
        QCOMPARE(taskRowEdits(base, base), QList<TaskRowEdit>());
        auto changed = base;
        changed[2] = e(u"c"_s, u"new"_s);
        // The same id at the same row, but as a new entry object, is a Change of that one row.
        QCOMPARE(taskRowEdits(base, changed), QList<TaskRowEdit>({{K::Change, 2, 1}}));
        // A task rising to the top is one remove and one insert; the others keep their rows.
        const QList<TaskList::Entry> up {base[2], base[0], base[1], base[3]};
        QCOMPARE(taskRowEdits(base, up), QList<TaskRowEdit>({{K::Remove, 2, 1}, {K::Insert, 0, 1}}));
        const QList<TaskList::Entry> down {base[1], base[2], base[0], base[3]};
        // Insert rows count in the list after the removal. Removing a from row 0 leaves b,c,d, and
        // inserting it at 2 gives b,c,a,d.
        QCOMPARE(taskRowEdits(base, down), QList<TaskRowEdit>({{K::Remove, 0, 1}, {K::Insert, 2, 1}}));
        const QList<TaskList::Entry> inserted {base[0], e(u"x"_s), base[1], base[2], base[3]};
        // A new entry among the others is one insert, and the rows around it are left alone.
        QCOMPARE(taskRowEdits(base, inserted), QList<TaskRowEdit>({{K::Insert, 1, 1}}));
        const QList<TaskList::Entry> removed {base[0], base[1], base[3]};
        QCOMPARE(taskRowEdits(base, removed), QList<TaskRowEdit>({{K::Remove, 2, 1}}));
    }

    // ---- screens ----

    void listSwitchesAtTheBreakpoint();
    void statusTabsAndEmptyStates();
    void peopleFieldSearchesAndToggles();
    void checkingSomeoneKeepsTheListWhereItIs();
    void descriptionTakesDropsAndPastes();
    void subtaskEditorChecks();
    void pickListsOpenAndCloseByHeight_data();
    void pickListsOpenAndCloseByHeight();
    void pressOutsideAnInputDropsItsFocus_data();
    void pressOutsideAnInputDropsItsFocus();
    void headerSaveActionFollowsTheNewestForm();
    void screenshots_data();
    void screenshots();

    // ---- against the local backend ----

    void createTaskThroughTheForm();
    void retryAfterFailedSubtaskInsertMakesOneTask();
    void editingLogsAndInvitesOnlyNewMembers();
    void demoMemberSeesTheirTasks();

private:
    // Backend state built once by backend() and shared by every backend test: the environment, an
    // HTTP helper, an admin session, two users and a client signed in as me. ready records whether
    // all of it succeeded.
    struct Backend {
        backend::test::Env env;
        std::unique_ptr<backend::test::Http> http;
        backend::test::Session admin;
        backend::test::Session me, other;
        std::unique_ptr<supabase::SupabaseClient> client;
        bool ready = false;
    };
    Backend* backend();
    std::unique_ptr<state::ProviderContainer> signedInContainer();
    std::unique_ptr<Backend> backend_;
};

namespace {

// A container whose list is `testTasks` through the real filter.
void useTestTasks(state::ProviderContainer& c)
{
    // The filtered list is testTasks with the real filter applied for the current status, so only
    // the data source differs from the app's.
    c.overrideWith(filteredTasksProvider, [](Ref& ref) {
        return AsyncValue<QList<TaskList::Entry>>::data(
            applyTaskFilter(ref.watch(testTasks), ref.watch(taskFilterProvider).status));
    });
    // Detail pages are plain widgets named "detail:" plus the task id, so a test can tell which
    // task is open by finding that widget.
    c.overrideWith(taskDetailViewProvider, [](Ref&) {
        return TaskDetailViewBuilder([](state::ProviderContainer&, const QString& id, bool, TaskNavigation) {
            auto* w = new QWidget;
            w->setObjectName(u"detail:"_s + id);
            return w;
        });
    });
}

// o2 was created two days after o1, so it sorts above it. d1 is done and appears only under the
// done tab.
TaskList fixtureTasks()
{
    Task open1 = task(u"o1"_s, u"Soạn báo cáo"_s);
    Task open2 = task(u"o2"_s, u"Gọi khách hàng"_s);
    open2.createdAt = kNow.addDays(-1);
    Task done = task(u"d1"_s, u"Dọn kho"_s);
    done.status = TaskStatus::Done;
    return TaskList::sorted({open1, open2, done});
}

QStringList shownIds(TaskListPanel* panel)
{
    QStringList ids;
    for (int i = 0; i < panel->rowCount(); ++i)
        ids.append(panel->taskAt(i)->id);
    return ids;
}

void clickRow(TaskListPanel* panel, int row)
{
    // A page built a moment ago lays out on the next turn.
    waitUntil([&] { return panel->view()->isVisible() && panel->view()->rowRect(row).height() > 0; }, 2000);
    // The click lands on the viewport, at the centre of the row's rectangle.
    QTest::mouseClick(panel->view()->viewport(), Qt::LeftButton, {}, panel->view()->rowRect(row).center());
}

} // namespace

void TestTaskScreens::listSwitchesAtTheBreakpoint()
{
    state::ProviderContainer c;
    useTestTasks(c);
    c.notifier(testTasks)->setState(fixtureTasks());
    QStringList pushed;
    // nav records each pushed route and leaves its other callbacks empty.
    TaskNavigation nav {[&](const QString& l) { pushed.append(l); }, {}, {}};
    TasksPage page(c, nav);
    page.resize(1200, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.desktopView());
    TaskListPanel* wide = page.desktopView()->panel();
    // The default tab lists open tasks, newest first. A placeholder fills the detail side until a
    // task is selected.
    QCOMPARE(shownIds(wide), QStringList({u"o2"_s, u"o1"_s}));
    QVERIFY(page.findChild<QWidget*>(u"taskDetailPlaceholder"_s)->isVisible());
    // On a wide page, clicking a card selects it and builds its detail beside the list; no route
    // is pushed.
    clickRow(wide, 1);
    QCOMPARE(c.read(selectedTaskProvider), std::optional<QString>(u"o1"_s));
    QVERIFY(page.findChild<QWidget*>(u"detail:o1"_s));
    // Another tab hides the card but keeps the open task.
    c.notifier(taskFilterProvider)->setState(TaskFilter {u"done"_s});
    QCOMPARE(shownIds(wide), QStringList({u"d1"_s}));
    QVERIFY(page.findChild<QWidget*>(u"detail:o1"_s)->isVisible());

    // Narrow at 899: cards open their own page; the filter and selection stay.
    page.resize(899, 700);
    // At 899 the mobile view is built. It shows the same filtered list and keeps the selection.
    QVERIFY(waitUntil([&] { return page.mobileView() != nullptr; }));
    QCOMPARE(shownIds(page.mobileView()->panel()), QStringList({u"d1"_s}));
    QCOMPARE(c.read(selectedTaskProvider), std::optional<QString>(u"o1"_s));
    // A narrow card pushes its own route instead of selecting.
    clickRow(page.mobileView()->panel(), 0);
    QCOMPARE(pushed, QStringList {u"/tasks/d1"_s});
    QVERIFY(page.findChild<QWidget*>(u"createTaskFab"_s)->isVisible());

    // 900 is wide again, so the switch point belongs to the desktop view, which reopens the kept
    // selection.
    page.resize(900, 700);
    QVERIFY(waitUntil([&] { return page.desktopView() != nullptr; }));
    QCOMPARE(shownIds(page.desktopView()->panel()), QStringList({u"d1"_s}));
    QVERIFY(page.findChild<QWidget*>(u"detail:o1"_s));

    // A live change of one task repaints its own row: no reset, the selection stays.
    c.notifier(taskFilterProvider)->setState(TaskFilter {u"doing"_s});
    TaskListPanel* panel = page.desktopView()->panel();
    panel->view()->scrollToRow(1);
    Task renamed = *fixtureTasks().find(u"o1"_s);
    renamed.title = u"Soạn báo cáo quý"_s;
    // withTask only renames o1. The new title does not change its place, so the order stays o2,
    // o1.
    c.notifier(testTasks)->setState(c.read(testTasks).withTask(renamed));
    QCOMPARE(shownIds(panel), QStringList({u"o2"_s, u"o1"_s}));
    QCOMPARE(panel->taskAt(1)->title, u"Soạn báo cáo quý"_s);
    QCOMPARE(c.read(selectedTaskProvider), std::optional<QString>(u"o1"_s));
}

void TestTaskScreens::statusTabsAndEmptyStates()
{
    // The same steps run wide (1200) and narrow (600), each with a new container and page.
    for (const int width : {1200, 600}) {
        state::ProviderContainer c;
        useTestTasks(c);
        QStringList pushed;
        TasksPage page(c, TaskNavigation {[&](const QString& l) { pushed.append(l); }, {}, {}});
        page.resize(width, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // At 900 and above the desktop view is built; below that, the mobile one.
        TaskListPanel* panel = width >= 900 ? page.desktopView()->panel() : page.mobileView()->panel();
        // No tasks have been set yet, so the panel shows its empty state.
        QCOMPARE(panel->currentState()->objectName(), u"taskListEmpty"_s);
        if (width >= 900) {
            // The framed empty state offers the create button.
            auto* create = panel->findChild<QPushButton*>(u"emptyCreateTask"_s);
            QVERIFY(create && create->isVisible());
            create->click();
            QCOMPARE(pushed, QStringList {u"/tasks/new"_s});
        }
        c.notifier(testTasks)->setState(fixtureTasks());
        // Once tasks are set, the list replaces the empty state and shows the two open tasks under
        // the default tab.
        QVERIFY(panel->currentState()->objectName() != u"taskListEmpty"_s);
        QCOMPARE(panel->rowCount(), 2);
        auto* done = page.findChild<QAbstractButton*>(u"taskTabDone"_s);
        auto* doing = page.findChild<QAbstractButton*>(u"taskTabDoing"_s);
        doing->click(); // the active tab does nothing
        QCOMPARE(c.read(taskFilterProvider).status, u"doing"_s);
        done->click();
        QCOMPARE(c.read(taskFilterProvider).status, u"done"_s);
        QCOMPARE(shownIds(panel), QStringList {u"d1"_s});
    }
}

void TestTaskScreens::peopleFieldSearchesAndToggles()
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* fieldPtr = new TaskPeopleField(TaskPeopleField::Kind::Assignees, &host);
    auto* elsewhere = new QLineEdit(&host);
    column->addWidget(fieldPtr);
    column->addWidget(elsewhere);
    TaskPeopleField& field = *fieldPtr;
    host.resize(500, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The bot and the disabled account are left out of the candidates, so two people remain.
    field.setCandidates(taskCandidates({person(u"u1"_s, u"Nguyễn Văn An"_s), person(u"u2"_s, u"Trần Đức"_s),
        person(u"b"_s, u"Trợ lý"_s, ProfileRole::Bot),
        person(u"x"_s, u"Đã nghỉ"_s, ProfileRole::Member, AccountStatus::Disabled)}));
    // A click on the chip area opens the dropdown.
    QTest::mouseClick(field.chips(), Qt::LeftButton, {}, QPoint(20, 10));
    QVERIFY(field.isOpen());
    PersonPickList* list = field.dropdown();
    QCOMPARE(list->shown().size(), 2);
    // The accent-free query finds u2 only.
    QTest::keyClicks(list->search(), u"duc"_s);
    QCOMPARE(list->shown().size(), 1);
    QCOMPARE(list->shown().first().id, u"u2"_s);
    // Each click on the row toggles the person: the first adds and the second removes.
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->rowRect(0).center());
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->rowRect(0).center());
    QVERIFY(field.people().isEmpty()); // picked twice: added, then removed
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->rowRect(0).center());
    QCOMPARE(field.people().size(), 1);
    QVERIFY(field.isOpen()); // stays open for more choices
    QCOMPARE(field.chips()->chipTexts(), QStringList {u"Đức"_s});
    // A press outside the field closes it and clears its search.
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    QVERIFY(!field.isOpen());
    QVERIFY(list->search()->text().isEmpty());
    // The chip's x removes the person.
    QTest::mouseClick(field.chips(), Qt::LeftButton, {}, field.chips()->removeRect(0).center());
    QVERIFY(field.people().isEmpty());
}

void TestTaskScreens::checkingSomeoneKeepsTheListWhereItIs()
{
    // 40 people at a height of 400 px, so most rows lie outside the view.
    PersonPickList list;
    QList<Profile> people;
    for (int i = 0; i < 40; ++i)
        people.append(person(u"p%1"_s.arg(i), u"Người %1"_s.arg(i)));
    list.setPeople(people);
    list.resize(360, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.view()->scrollToRow(30);
    const int first = list.view()->firstShownRow();
    // After scrolling to row 30, the first shown row is past 20, so a jump back to the top would
    // be caught.
    QVERIFY(first > 20);
    list.setChecked({u"p31"_s});
    // Checking p31 neither scrolls nor filters the list.
    QCOMPARE(list.view()->firstShownRow(), first);
    QCOMPARE(list.shown().size(), 40);
    // Unchecking (a second pick) keeps it there too.
    list.setChecked({});
    QCOMPARE(list.view()->firstShownRow(), first);
}

void TestTaskScreens::descriptionTakesDropsAndPastes()
{
    QTemporaryDir dir;
    // Writes the bytes to a file in the temporary folder and returns its full path.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    // A small valid PNG, used both as a dropped file and as pasted bytes.
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    img.save(&buffer, "PNG");
    const QString photo = write(u"Photo.PNG"_s, png);
    const QString notes = write(u"ghi chu.txt"_s, "chữ");
    // A zero-byte file with an image name; descImageVerdict skips files of size 0.
    const QString empty = write(u"rong.png"_s, {});

    TaskDescriptionField field;
    field.resize(500, 400);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    // Sends a drag of local files to the drop zone, the input's parent. Entering sets the dragging
    // state and the drop clears it.
    const auto drop = [&](const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.append(QUrl::fromLocalFile(p));
        data.setUrls(urls);
        QWidget* zone = field.input()->parentWidget();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(zone, &enter);
        QVERIFY(field.isDragging());
        QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(zone, &dropEvent);
        QVERIFY(!field.isDragging());
    };
    drop({photo, notes, empty});
    // Of the three files only the photo is kept: the text file is refused and the empty one
    // skipped.
    QCOMPARE(field.images().size(), 1);
    QCOMPARE(field.images()[0].name, u"Photo.PNG"_s);
    QCOMPARE(field.images()[0].mimeType, u"image/png"_s);
    drop({notes}); // only refused files: the toast, nothing added
    QCOMPARE(field.images().size(), 1);
    // A pasted image has no file name, so it is named from its extension, anh.png here.
    field.addPastedImages({PastedImage {png, u"png"_s, u"image/png"_s}});
    QCOMPARE(field.images().size(), 2);
    QCOMPARE(field.images()[1].name, u"anh.png"_s);
    // The thumbnail's x removes that image.
    QTest::mouseClick(field.thumbs(), Qt::LeftButton, {}, field.thumbs()->removeRect(0).center());
    // Removing the first thumbnail leaves the pasted image as the only one.
    QCOMPARE(field.images().size(), 1);
    QCOMPARE(field.images()[0].name, u"anh.png"_s);

    // Ctrl+V with copied files hands over their paths; with a picture, the picture.
    auto* copied = new QMimeData;
    copied->setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(notes)});
    QGuiApplication::clipboard()->setMimeData(copied);
    field.input()->setFocus();
    QTest::keyClick(field.input(), Qt::Key_V, Qt::ControlModifier);
    // The photo is added from its path, and the text file in the same paste is refused.
    QVERIFY(waitUntil([&] { return field.images().size() == 2; }));
    QCOMPARE(field.images()[1].name, u"Photo.PNG"_s);
    QGuiApplication::clipboard()->setImage(img);
    QTest::keyClick(field.input(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(waitUntil([&] { return field.images().size() == 3; })); // encoded off the UI thread
    QCOMPARE(field.images()[2].name, u"anh.png"_s);
    QCOMPARE(field.images()[2].mimeType, u"image/png"_s);
    // Neither paste inserts any text into the description.
    QVERIFY(field.text().isEmpty()); // nothing pasted as text
}

void TestTaskScreens::subtaskEditorChecks()
{
    QWidget host;
    host.resize(1000, 700);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The editor fills this on a valid submit, so it stays empty after a refused one.
    auto result = std::make_shared<std::optional<SubtaskDraft>>();
    const QDate saturday(2026, 3, 7);
    // Two members, no draft to edit, and a clock that returns a Saturday, so the quick chips fall
    // on known days.
    auto* editor = new SubtaskEditor(
        {person(u"u1"_s, u"Nguyễn Văn An"_s), person(u"u2"_s, u"Lê Hoa"_s)}, std::nullopt, nullptr, result,
        [saturday] { return saturday; }, &host);
    editor->show();
    editor->submit(); // no title
    QVERIFY(!result->has_value());
    editor->titleInput()->setText(u"  Gửi mẫu  "_s);
    editor->submit(); // no due time
    QVERIFY(!result->has_value());
    // On a Saturday "Cuối tuần" is today, selected together with "Hôm nay".
    editor->dueField()->chips()[2]->click();
    QCOMPARE(editor->dueField()->due(), std::optional<QDateTime>(QDateTime(saturday, QTime(18, 0))));
    QVERIFY(editor->dueField()->chips()[0]->property("selected").toBool());
    editor->toggleMemberList();
    // The member search folds case too: the upper-case query finds u1 only.
    QTest::keyClicks(editor->members()->search(), u"NGUYEN"_s);
    QCOMPARE(editor->members()->shown().size(), 1);
    QTest::mouseClick(
        editor->members()->view()->viewport(), Qt::LeftButton, {}, editor->members()->view()->rowRect(0).center());
    // Picking a member closes this list, unlike the people field's dropdown, which stays open.
    QVERIFY(!editor->isMemberListOpen());
    QCOMPARE(editor->assigneeLabel()->text(), u"Nguyễn Văn An"_s);
    editor->submit();
    QVERIFY(result->has_value());
    // The title is saved trimmed. No description was typed, so none is stored.
    QCOMPARE((*result)->title, u"Gửi mẫu"_s);
    QCOMPARE((*result)->assignee->id, u"u1"_s);
    QVERIFY(!(*result)->description);

    // Edit mode shows the draft and its wording.
    auto* edit = new SubtaskEditor(
        {}, **result, nullptr, result, [saturday] { return saturday; }, &host);
    // Given a saved draft, the editor opens in edit mode, with its own heading and button text.
    QCOMPARE(edit->findChild<QLabel*>(u"subtaskEditorTitle"_s)->text(), u"Sửa task con"_s);
    QCOMPARE(edit->findChild<QPushButton*>(u"subtaskSubmit"_s)->text(), u"Lưu"_s);
    QCOMPARE(edit->titleInput()->text(), u"Gửi mẫu"_s);
    QCOMPARE(edit->assigneeLabel()->text(), u"Nguyễn Văn An"_s); // not among the members, still shown
}

void TestTaskScreens::pickListsOpenAndCloseByHeight_data()
{
    QTest::addColumn<bool>("editor");
    QTest::newRow("people field dropdown") << false;
    QTest::newRow("subtask editor member list") << true;
}

void TestTaskScreens::pickListsOpenAndCloseByHeight()
{
    QFETCH(bool, editor);
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    const QList<Profile> people {person(u"u1"_s, u"Nguyễn Văn An"_s), person(u"u2"_s, u"Trần Đức"_s)};
    TaskPeopleField* field = nullptr;
    SubtaskEditor* sheet = nullptr;
    if (editor) {
        // The sheet is built without a parent and gets one when it is added to the layout.
        sheet = new SubtaskEditor(people, std::nullopt, nullptr, std::make_shared<std::optional<SubtaskDraft>>());
        column->addWidget(sheet);
    } else {
        field = new TaskPeopleField(TaskPeopleField::Kind::Assignees);
        field->setCandidates(people);
        column->addWidget(field);
    }
    column->addStretch(1);
    PersonPickList* panel = editor ? sheet->members() : field->dropdown();
    // The height cap of the open list: 300 px in the subtask editor and 320 px in the people
    // field.
    const int cap = editor ? 300 : 320;
    const auto isOpen = [&] { return editor ? sheet->isMemberListOpen() : field->isOpen(); };
    // The editor can only toggle, so it is toggled only when its state differs from the one
    // wanted; the field takes the wanted state directly.
    const auto setOpen = [&](bool open) {
        if (editor && open != sheet->isMemberListOpen())
            sheet->toggleMemberList();
        else if (!editor)
            field->setOpen(open);
    };
    host.resize(500, 900);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    setOpen(true);
    QVERIFY(isOpen());
    QVERIFY(panel->isVisible());
    // The reveal animation is found by its object name and must already be running right after
    // opening.
    auto* anim = panel->findChild<QVariantAnimation*>(u"heightReveal"_s);
    QVERIFY(anim && anim->state() == QAbstractAnimation::Running);
    // Halfway through its time the height is eased out, not linear.
    anim->pause();
    anim->setCurrentTime(anim->duration() / 2);
    // full is where the panel's height ends: its preferred height, cut to the cap.
    const int full = std::min(cap, panel->sizeHint().height());
    QVERIFY(full > 100);
    // OutCubic at 0.5 gives 1 − 0.5³ = 0.875. With a full height of 200, the maximum height
    // halfway through is 175, where a linear reveal would give 100. One pixel is allowed for
    // rounding.
    QVERIFY(qAbs(panel->maximumHeight() - int(full * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5))) <= 1);
    anim->resume();
    // Released at its natural height, so a narrower search can shrink it.
    QTRY_COMPARE(panel->maximumHeight(), cap);
    QTRY_COMPARE(panel->height(), full);
    QTest::keyClicks(panel->search(), u"duc"_s);
    // Filtering down to one person shrinks the open panel below full.
    QTRY_VERIFY(panel->height() < full);

    setOpen(false);
    QVERIFY(!isOpen());
    QVERIFY(panel->isVisible()); // closing
    QTRY_VERIFY(!panel->isVisible());
    // Closing also clears the search.
    QVERIFY(panel->search()->text().isEmpty());

    // While the window is hidden it jumps.
    host.hide();
    setOpen(true);
    // Opened while the window is hidden, the panel shows at once and the animation stays stopped.
    QVERIFY(panel->isVisibleTo(&host));
    QCOMPARE(anim->state(), QAbstractAnimation::Stopped);
}

void TestTaskScreens::pressOutsideAnInputDropsItsFocus_data()
{
    QTest::addColumn<bool>("editor");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("focusAfter");
    // Pressing a plain label or the narrow header drops focus from both inputs. Pressing an input
    // gives the focus to that input.
    QTest::newRow("form title, press a label") << false << u"title"_s << u"label"_s << QString();
    QTest::newRow("form description, press a label") << false << u"description"_s << u"label"_s << QString();
    QTest::newRow("form title, press the narrow header") << false << u"title"_s << u"header"_s << QString();
    QTest::newRow("form title, press the description") << false << u"title"_s << u"description"_s << u"description"_s;
    QTest::newRow("form title, press the title") << false << u"title"_s << u"title"_s << u"title"_s;
    QTest::newRow("editor title, press a label") << true << u"title"_s << u"label"_s << QString();
    QTest::newRow("editor description, press a label") << true << u"description"_s << u"label"_s << QString();
}

void TestTaskScreens::pressOutsideAnInputDropsItsFocus()
{
    QFETCH(bool, editor);
    QFETCH(QString, focus);
    QFETCH(QString, press);
    QFETCH(QString, focusAfter);
    state::ProviderContainer c;
    // The form needs a signed-in user and a profile; the empty profile list keeps it from loading
    // anyone.
    c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>(u"me"_s); });
    c.overrideWith(currentProfileProvider, [](Ref&) { return std::optional<Profile>(person(u"me"_s, u"Lê Tôi"_s)); });
    c.overrideWith(allProfilesProvider, [](Ref&) -> QCoro::Task<QList<Profile>> { co_return QList<Profile> {}; });
    std::unique_ptr<QWidget> page;
    QLineEdit* title = nullptr;
    QPlainTextEdit* description = nullptr;
    QLabel* label = nullptr;
    QLabel* header = nullptr;
    if (editor) {
        auto* sheet = new SubtaskEditor({}, std::nullopt, nullptr, std::make_shared<std::optional<SubtaskDraft>>());
        page.reset(sheet);
        title = sheet->titleInput();
        description = sheet->descriptionInput();
        label = sheet->findChild<QLabel*>(u"subtaskEditorTitle"_s);
        header = label;
    } else {
        auto* form = new TaskFormPage(c, std::nullopt, TaskNavigation {});
        page.reset(form);
        title = form->titleInput();
        description = form->description()->input();
        // The form's label is found by the start of its text.
        for (QLabel* l : form->findChildren<QLabel*>())
            if (l->text().startsWith(u"Giúp đội ngũ"_s))
                label = l;
        header = form->findChild<QWidget*>(u"taskFormHeader"_s)->findChild<QLabel*>();
    }
    QVERIFY(label && header);
    // The narrow header is pressed at 600 px wide; every other row uses a page 1100 px wide.
    page->resize(press == u"header"_s ? 600 : 1100, 800);
    page->show();
    // Waits for an active window, because focus moves only inside one.
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    const QMap<QString, QWidget*> inputs {{u"title"_s, title}, {u"description"_s, description}};
    const QMap<QString, QWidget*> targets {
        {u"title"_s, title}, {u"description"_s, description->viewport()}, {u"label"_s, label}, {u"header"_s, header}};
    inputs[focus]->setFocus();
    QTRY_VERIFY(inputs[focus]->hasFocus());
    // Presses 4 px in from the target's top-left corner. For the description, its viewport takes
    // the press.
    QTest::mouseClick(targets[press], Qt::LeftButton, {}, QPoint(4, 4));
    // Inside the form's scroll area the area itself may take the focus: no input keeps it.
    if (focusAfter.isEmpty())
        QVERIFY(!title->hasFocus() && !description->hasFocus());
    else
        QCOMPARE(QApplication::focusWidget(), inputs[focusAfter]);
}

void TestTaskScreens::headerSaveActionFollowsTheNewestForm()
{
    state::ProviderContainer c;
    c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>(u"me"_s); });
    c.overrideWith(currentProfileProvider, [](Ref&) { return std::optional<Profile>(person(u"me"_s, u"Lê Tôi"_s)); });
    c.overrideWith(allProfilesProvider, [](Ref&) -> QCoro::Task<QList<Profile>> { co_return QList<Profile> {}; });
    auto first = std::make_unique<TaskFormPage>(c, std::nullopt, TaskNavigation {});
    first->resize(1100, 700);
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    // Once shown, the form publishes itself and its save action through the header provider.
    QVERIFY(waitUntil([&] { return c.read(taskFormHeaderProvider).has_value(); }));
    QCOMPARE(c.read(taskFormHeaderProvider)->form.data(), first.get());
    // The new form starts with the signed-in user as owner.
    QCOMPARE(first->owners()->chips()->chipTexts(), QStringList {u"Tôi"_s});
    auto second = std::make_unique<TaskFormPage>(c, std::nullopt, TaskNavigation {});
    second->resize(1100, 700);
    second->show();
    // A second form takes over the header.
    QVERIFY(waitUntil([&] { return c.read(taskFormHeaderProvider)->form.data() == second.get(); }));
    first.reset();
    QTest::qWait(20);
    // Destroying the older form leaves the newer form's header in place.
    QVERIFY(c.read(taskFormHeaderProvider).has_value());
    QCOMPARE(c.read(taskFormHeaderProvider)->form.data(), second.get());
    // The check runs through the published action.
    c.read(taskFormHeaderProvider)->onSave();
    // The empty form fails its checks, so the save action ends without saving.
    QVERIFY(!second->isSaving());
    second.reset();
    // With no form left, the header is cleared.
    QVERIFY(waitUntil([&] { return !c.read(taskFormHeaderProvider).has_value(); }));
}

void TestTaskScreens::screenshots_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("mode");
    // Two widths times two themes give four screenshots, tagged for example tasks_wide_light.
    for (const int w : {1200, 600}) {
        for (const int m : {int(ThemeMode::Light), int(ThemeMode::Dark)})
            QTest::addRow("tasks_%s_%s", w > 900 ? "wide" : "narrow", m == int(ThemeMode::Light) ? "light" : "dark")
                << w << m;
    }
}

void TestTaskScreens::screenshots()
{
    QFETCH(int, width);
    QFETCH(int, mode);
    // Screenshots go to a folder under the directory named by an environment variable, or under
    // the temporary folder when it is unset.
    const QString dir = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath())).filePath(u"screenshots"_s);
    QDir().mkpath(dir);
    state::ProviderContainer c;
    useTestTasks(c);
    c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>(u"me"_s); });
    c.overrideWith(currentProfileProvider, [](Ref&) { return std::optional<Profile>(person(u"me"_s, u"Lê Tôi"_s)); });
    c.overrideWith(allProfilesProvider, [](Ref&) -> QCoro::Task<QList<Profile>> { co_return QList<Profile> {}; });
    // One card per state of the table: due today, overdue, unread, people 0 to 6, each priority.
    QList<Task> tasks;
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList names {u"An"_s, u"Bình"_s, u"Chi"_s, u"Dũng"_s, u"Em"_s, u"Phúc"_s};
    // Assignee counts for the four tasks; names holds six, enough for the largest count.
    const QList<int> people {0, 1, 2, 6};
    for (int i = 0; i < 4; ++i) {
        Task t = task(u"s"_s + QString::number(i), u"Nhiệm vụ mẫu số "_s + QString::number(i + 1));
        // Task 0 is high, task 1 is medium and the others are low.
        t.priority = i == 0 ? TaskPriority::High : i == 1 ? TaskPriority::Medium : TaskPriority::Low;
        // Task 0 is due in an hour and task 1 a day ago; tasks 2 and 3 are due two and three days
        // ahead.
        t.dueDate = i == 0 ? now.addSecs(3600) : i == 1 ? now.addDays(-1) : now.addDays(i);
        t.description = u"Chuẩn bị tài liệu cho buổi họp"_s;
        for (int k = 0; k < people[i]; ++k)
            t.assignees.append(mini(u"p"_s + QString::number(k), names[k]));
        if (i == 2) {
            t.lastCommentContent = u"Đã gửi bản nháp"_s;
            t.lastCommentAuthor = u"Chi"_s;
            t.commentUnread = 3;
        }
        t.checklistTotal = i;
        // Done of total: 0 of 0, 0 of 1, 1 of 2 and 1 of 3.
        t.checklistDone = i / 2;
        tasks.append(t);
    }
    c.notifier(testTasks)->setState(TaskList::sorted(tasks));
    // With s0 selected, the wide screenshot shows its detail beside the list.
    c.notifier(selectedTaskProvider)->setState(u"s0"_s);
    TasksPage page(c, TaskNavigation {});
    ThemeHost::install(&page, ThemeMode(mode));
    page.resize(width, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // A short wait lets the first layout and paint finish before the grab.
    QTest::qWait(50);
    QString tag = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(page.grab().save(QDir(dir).filePath(tag + u".png"_s)));
    TaskFormPage form(c, std::nullopt, TaskNavigation {});
    ThemeHost::install(&form, ThemeMode(mode));
    form.resize(width, 900);
    form.titleInput()->setText(u"Chuẩn bị hồ sơ dự thầu"_s);
    form.description()->setText(u"Tổng hợp báo giá và hồ sơ năng lực"_s);
    form.setDrafts({SubtaskDraft {u"Xin báo giá"_s, {}, person(u"p1"_s, u"Trần Bình"_s), now.addDays(1)}});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(50);
    // The form's screenshot reuses the tag with tasks_ replaced by task_form_.
    QVERIFY(form.grab().save(QDir(dir).filePath(tag.replace(u"tasks_"_s, u"task_form_"_s) + u".png"_s)));
}

TestTaskScreens::Backend* TestTaskScreens::backend()
{
    // Built once per run. Later calls return the same backend, or null when the first setup
    // failed, and never retry.
    if (backend_)
        return backend_->ready ? backend_.get() : nullptr;
    backend_ = std::make_unique<Backend>();
    Backend& b = *backend_;
    b.env = backend::test::Env::load();
    // Without a configured backend, each test that needs one fails its guard.
    if (!b.env.ok)
        return nullptr;
    b.http = std::make_unique<backend::test::Http>(b.env);
    const auto admin = backend::test::signInDemoAdmin(*b.http);
    if (!admin)
        return nullptr;
    b.admin = *admin;
    const QString password = u"MatKhau-Thu@1"_s;
    // Two new users: me creates the tasks and other is picked as a member.
    b.me = backend::test::createTestUser(*b.http, b.admin, u"giao"_s, password);
    b.other = backend::test::createTestUser(*b.http, b.admin, u"lam"_s, password);
    supabase::ClientOptions o;
    o.url = QUrl(b.env.url);
    o.anonKey = QString::fromLatin1(b.env.anonKey);
    b.client = std::make_unique<supabase::SupabaseClient>(o);
    // The client is initialised and signed in as me before any container uses it; both steps are
    // awaited.
    tl::test::wait(b.client->initialize());
    tl::test::wait(b.client->auth().signInWithPassword(b.me.email, password));
    // ready requires both users to have been created.
    b.ready = !b.me.userId.isEmpty() && !b.other.userId.isEmpty();
    return b.ready ? &b : nullptr;
}

std::unique_ptr<state::ProviderContainer> TestTaskScreens::signedInContainer()
{
    // Called only after the test has checked that backend() is non-null; b is used without a
    // check.
    Backend* b = backend();
    auto c = std::make_unique<state::ProviderContainer>();
    // The container's backend, user and profile all point to me, and attachments go to the local
    // object store.
    c->overrideWith(backendClientProvider, [client = b->client.get()](Ref&) { return client; });
    const QString id = b->me.userId;
    c->overrideWith(currentUserIdProvider, [id](Ref&) { return std::optional<QString>(id); });
    c->overrideWith(currentProfileProvider, [id](Ref&) { return std::optional<Profile>(person(id, u"Người giao"_s)); });
    c->overrideWith(webServiceSettingsProvider, [store = backend::test::localObjectStore(b->env)](Ref&) {
        WebServiceSettings s;
        s.objectStore = store;
        return s;
    });
    return c;
}

void TestTaskScreens::createTaskThroughTheForm()
{
    Backend* b = backend();
    QVERIFY2(b, "the tlb_backend fixture did not start a backend");
    auto c = signedInContainer();
    int popped = 0;
    TaskFormPage form(*c, std::nullopt, TaskNavigation {{}, [&] { ++popped; }, {}});
    form.resize(700, 900);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString title = backend::test::uniqueName(u"Việc qua biểu mẫu "_s);

    // The checks come in order and write nothing; the owner is the signed-in user, so a member
    // is needed.
    const auto check = [&](const QString& toast) {
        tl::test::wait(form.save());
        QCOMPARE(toastText(&form), toast);
        QVERIFY(!form.createdTaskId());
        QCOMPARE(popped, 0);
    };
    check(u"Vui lòng nhập tiêu đề"_s);
    form.titleInput()->setText(title);
    check(u"Vui lòng nhập mô tả"_s);
    form.description()->input()->insertPlainText(u"Chuẩn bị tài liệu"_s);
    check(u"Vui lòng chọn thành viên"_s);
    QImage img(3, 3, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    img.save(&buffer, "PNG");
    // Two pasted images with different bytes; both are uploaded in this order.
    form.description()->addPastedImages({PastedImage {png, u"png"_s, u"image/png"_s}});
    form.description()->addPastedImages({PastedImage {png + "x", u"png"_s, u"image/png"_s}});
    // Waits for the profiles to load, so the member list is filled before a member is picked.
    QVERIFY(waitUntil([&] { return !form.assignees()->dropdown()->shown().isEmpty(); }));
    Profile other = person(b->other.userId, u"Người làm"_s);
    form.assignees()->toggle(other);
    check(u"Vui lòng chọn hạn chót"_s);
    form.dueField()->chips()[1]->click(); // tomorrow 18:00
    form.setPriority(u"high"_s);
    form.setDrafts({SubtaskDraft {u"Bước một"_s, u"chi tiết"_s, other, QDateTime::currentDateTime().addDays(1)}});
    tl::test::wait(form.save());
    // A successful save pops the form once and records the new task id.
    QCOMPARE(popped, 1);
    QVERIFY(form.createdTaskId());
    const QString id = *form.createdTaskId();

    // The stored row: people, priority, two image lines in order in the local object store.
    const QJsonArray rows
        = b->http->send("GET", u"/rest/v1/tasks?id=eq."_s + id, {}, {}, b->me.accessToken).json().toArray();
    // The row is read back over REST with my token.
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows[0].toObject();
    QCOMPARE(row.value("priority").toString(), u"high"_s);
    QCOMPARE(row.value("assigned_to_ids").toArray().first().toString(), b->other.userId);
    QCOMPARE(row.value("assigned_by_ids").toArray().first().toString(), b->me.userId);
    const TaskDescriptionParts parts = parseTaskDescription(row.value("description").toString());
    QCOMPARE(parts.text, u"Chuẩn bị tài liệu"_s);
    QCOMPARE(parts.images.size(), 2);
    QVERIFY(parts.images[0].contains(u"/task_descriptions/"_s) || parts.images[0].contains(u"task_descriptions"_s));
    // Stored images carry their position before the file name: _0_ for the first and _1_ for the
    // second.
    QVERIFY(parts.images[0].contains(u"_0_anh.png"_s));
    QVERIFY(parts.images[1].contains(u"_1_anh.png"_s));
    const backend::test::Reply object = b->http->send("GET", QUrl(parts.images[0]).path());
    QCOMPARE(object.status, 200);
    // The stored object holds exactly the pasted bytes.
    QCOMPARE(object.body, png);
    const QJsonArray subtasks
        = b->http->send("GET", u"/rest/v1/task_checklist?task_id=eq."_s + id, {}, {}, b->me.accessToken)
              .json()
              .toArray();
    QCOMPARE(subtasks.size(), 1);

    // The list shows the new card.
    TasksPage page(*c, TaskNavigation {});
    page.resize(1200, 700);
    page.show();
    // Waits for the new task's card, with its one subtask counted in checklistTotal.
    QVERIFY(waitUntil([&] {
        TaskListPanel* p = page.desktopView()->panel();
        for (int i = 0; i < p->rowCount(); ++i)
            if (p->taskAt(i)->id == id)
                return p->taskAt(i)->checklistTotal == 1;
        return false;
    }));

    // Narrow, a drag past the top by the threshold refreshes, with the spinner above the cards.
    page.resize(600, 700);
    QVERIFY(waitUntil([&] { return page.mobileView() != nullptr; }));
    TaskListPanel* narrow = page.mobileView()->panel();
    QVERIFY(waitUntil([&] { return narrow->view()->isVisible() && narrow->rowCount() > 0; }));
    QWidget* viewport = narrow->view()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(40, 10));
    // Released half a threshold below the press: too short to refresh.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(40, 10 + TaskListPanel::kPullThreshold / 2));
    QVERIFY(!narrow->isRefreshing()); // not far enough
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(40, 10));
    // From y 10 to 12 + threshold is threshold + 2 px, past the threshold, so a refresh starts and
    // the spinner shows.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(40, 12 + TaskListPanel::kPullThreshold));
    QVERIFY(narrow->isRefreshing());
    QVERIFY(narrow->findChild<QWidget*>(u"taskPullSpinner"_s)->isVisible());
    // The refresh ends by itself and the spinner hides.
    QVERIFY(waitUntil([&] { return !narrow->isRefreshing(); }));
    QVERIFY(!narrow->findChild<QWidget*>(u"taskPullSpinner"_s)->isVisible());
}

void TestTaskScreens::retryAfterFailedSubtaskInsertMakesOneTask()
{
    Backend* b = backend();
    QVERIFY2(b, "the tlb_backend fixture did not start a backend");
    auto c = signedInContainer();
    int popped = 0;
    TaskFormPage form(*c, std::nullopt, TaskNavigation {{}, [&] { ++popped; }, {}});
    form.resize(700, 900);
    form.show();
    const QString title = backend::test::uniqueName(u"Thử lại "_s);
    form.titleInput()->setText(title);
    form.description()->input()->insertPlainText(u"Mô tả"_s);
    form.assignees()->toggle(person(b->other.userId, u"Người làm"_s));
    // Chip 0 sets today at 18:00 as the due.
    form.dueField()->chips()[0]->click();
    // A subtask for an id the database cannot take: its insert fails after the task row is written.
    form.setDrafts(
        {SubtaskDraft {u"Hỏng"_s, {}, person(u"khong-phai-ma"_s, u"Không ai"_s), QDateTime::currentDateTime()}});
    tl::test::wait(form.save());
    // The task row exists but the save failed: no pop, the id is kept and saving is over.
    QCOMPARE(popped, 0);
    QVERIFY(form.createdTaskId());
    QVERIFY(!form.isSaving());
    // The failure's own text after the fixed prefix; everything entered stays.
    QVERIFY(toastText(&form).startsWith(u"Tạo nhiệm vụ thất bại: "_s));
    QVERIFY(toastText(&form).size() > u"Tạo nhiệm vụ thất bại: "_s.size());
    QCOMPARE(form.titleInput()->text(), title);
    QCOMPARE(form.assignees()->people().size(), 1);
    form.setDrafts({SubtaskDraft {u"Được"_s, {}, std::nullopt, QDateTime::currentDateTime()}});
    // The form kept its task id, so this save finishes the same task rather than creating a second
    // one.
    tl::test::wait(form.save());
    QCOMPARE(popped, 1);
    const QJsonArray rows = b->http
                                ->send("GET", u"/rest/v1/tasks?select=id&title=eq."_s + QUrl::toPercentEncoding(title),
                                    {}, {}, b->me.accessToken)
                                .json()
                                .toArray();
    // Exactly one task with the unique title shows that the retry did not insert the task again.
    QCOMPARE(rows.size(), 1);
    const QJsonArray subtasks
        = b->http
              ->send("GET", u"/rest/v1/task_checklist?task_id=eq."_s + *form.createdTaskId(), {}, {}, b->me.accessToken)
              .json()
              .toArray();
    // Only the retried subtask exists; the failed insert left no row.
    QCOMPARE(subtasks.size(), 1);
    // The unusable id stays among the task's people: the task goes, so the next lists load.
    QCOMPARE(
        b->http->send("DELETE", u"/rest/v1/tasks?id=eq."_s + *form.createdTaskId(), {}, {}, b->me.accessToken).status
            / 100,
        2);
}

void TestTaskScreens::editingLogsAndInvitesOnlyNewMembers()
{
    Backend* b = backend();
    QVERIFY2(b, "the tlb_backend fixture did not start a backend");
    auto c = signedInContainer();
    // A task of mine with nobody else on it.
    const QString title = backend::test::uniqueName(u"Sửa "_s);
    const QJsonObject created
        = b->http
              ->send("POST", u"/rest/v1/tasks"_s,
                  QJsonDocument(QJsonObject {{"title", title}, {"description", "Cũ"}, {"created_by", b->me.userId},
                                    {"assigned_by", b->me.userId}, {"assigned_by_ids", QJsonArray {b->me.userId}},
                                    {"assigned_to", b->other.userId}, {"assigned_to_ids", QJsonArray {b->other.userId}},
                                    {"due_date", toIsoUtc(QDateTime::currentDateTime().addDays(2))}})
                      .toJson(QJsonDocument::Compact),
                  {{"Prefer", "return=representation"}}, b->me.accessToken)
              .json()
              .toArray()
              .at(0)
              .toObject();
    // With return=representation the insert replies with the new row, and the form opens that
    // row's id.
    const QString id = created.value("id").toString();
    QVERIFY(!id.isEmpty());
    int popped = 0;
    // Passing an id opens the form in edit mode for that task.
    TaskFormPage form(*c, id, TaskNavigation {{}, [&] { ++popped; }, {}});
    form.resize(700, 900);
    form.show();
    // The form fills from the stored task asynchronously.
    QVERIFY(waitUntil([&] { return form.isSeeded(); }));
    QCOMPARE(form.titleInput()->text(), title);
    QCOMPARE(form.description()->text(), u"Cũ"_s);
    QCOMPARE(form.assignees()->people().size(), 1); // the member already on the task
    // A third user, created now so that it can be added as a new member.
    const backend::test::Session third
        = backend::test::createTestUser(*b->http, b->admin, u"moi"_s, u"MatKhau-Thu@1"_s);
    QVERIFY(!third.userId.isEmpty());
    form.assignees()->toggle(person(third.userId, u"Người mới"_s));
    tl::test::wait(form.save());
    QCOMPARE(popped, 1);
    const QJsonArray log
        = b->http
              ->send("GET", u"/rest/v1/task_activity_log?task_id=eq."_s + id + u"&action=eq.task_edited"_s, {}, {},
                  b->me.accessToken)
              .json()
              .toArray();
    // One edit entry, whose detail names only the members field, the one that changed.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].toObject().value("detail").toString(), u"Thành viên"_s);
    // The new member's direct chat with me gets the invitation card, marked as an addition; the
    // member already on the task gets none.
    const auto invites = [&](const backend::test::Session& who) {
        // The direct chat is found or made by the member's own call, targeting me, and its id
        // comes back as a string.
        const QString dm
            = b->http
                  ->send("POST", u"/rest/v1/rpc/create_dm_group"_s,
                      QJsonDocument(QJsonObject {{"target_user_id", b->me.userId}}).toJson(), {}, who.accessToken)
                  .json()
                  .toString();
        int n = 0;
        const QJsonArray rows
            = b->http->send("GET", u"/rest/v1/messages?select=metadata&group_id=eq."_s + dm, {}, {}, who.accessToken)
                  .json()
                  .toArray();
        for (const QJsonValue& v : rows) {
            const QJsonObject md = v.toObject().value("metadata").toObject();
            // Counts invitation messages for this task that are marked as an addition.
            if (md.value("kind") == u"task_invite"_s && md.value("task_id") == id && md.value("added").toBool())
                ++n;
        }
        return n;
    };
    // The invitation can arrive after save returns, so this waits up to 10 s.
    QVERIFY(waitUntil([&] { return invites(third) == 1; }, 10000));
    QCOMPARE(invites(b->other), 0);
}

// Signed in as a demo member: the two tabs list that member's open and finished demo tasks, as
// the database has them; a card opens its task beside the list when wide, as a page when narrow.
void TestTaskScreens::demoMemberSeesTheirTasks()
{
    Backend* b = backend();
    QVERIFY2(b, "the tlb_backend fixture did not start a backend");
    const QString email = u"tranthibinh@teamlume.local"_s;
    const QString password = u"MatKhau@2026"_s;
    // The demo account is signed in over HTTP for its token, and a separate client is signed in
    // for the page.
    const auto session = backend::test::signIn(*b->http, email, password);
    QVERIFY(session);
    supabase::ClientOptions o;
    o.url = QUrl(b->env.url);
    o.anonKey = QString::fromLatin1(b->env.anonKey);
    supabase::SupabaseClient client(o);
    tl::test::wait(client.initialize());
    tl::test::wait(client.auth().signInWithPassword(email, password));
    state::ProviderContainer c;
    c.overrideWith(backendClientProvider, [&client](Ref&) { return &client; });
    const QString id = session->userId;
    c.overrideWith(currentUserIdProvider, [id](Ref&) { return std::optional<QString>(id); });
    c.overrideWith(
        currentProfileProvider, [id](Ref&) { return std::optional<Profile>(person(id, u"Trần Thị Bình"_s)); });
    // The same detail builder as useTestTasks, but without the test task list: this page loads its
    // tasks from the backend.
    c.overrideWith(taskDetailViewProvider, [](Ref&) {
        return TaskDetailViewBuilder([](state::ProviderContainer&, const QString& id, bool, TaskNavigation) {
            auto* w = new QWidget;
            w->setObjectName(u"detail:"_s + id);
            return w;
        });
    });

    // What the database lets this member see, by tab.
    QSet<QString> doing, done;
    const QJsonArray rows
        = b->http->send("GET", u"/rest/v1/tasks?select=id,status"_s, {}, {}, session->accessToken).json().toArray();
    // Rows with status done go to the done set; every other status goes to the open set.
    for (const QJsonValue& v : rows)
        (v.toObject().value("status").toString() == u"done"_s ? done : doing)
            .insert(v.toObject().value("id").toString());
    QVERIFY(!doing.isEmpty() && !done.isEmpty());
    const auto shown = [](TaskListPanel* panel) {
        QSet<QString> ids;
        for (int i = 0; i < panel->rowCount(); ++i)
            ids.insert(panel->taskAt(i)->id);
        return ids;
    };

    QStringList pushed;
    TasksPage page(c, TaskNavigation {[&](const QString& l) { pushed.append(l); }, {}, {}});
    ThemeHost::install(&page, ThemeMode::Light);
    page.resize(1200, 760);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    TaskListPanel* wide = page.desktopView()->panel();
    // The open tab must list exactly the open tasks this member can read.
    QVERIFY2(waitUntil([&] { return shown(wide) == doing; }), "the open tasks differ from the database's");
    const QString dir = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath())).filePath(u"screenshots"_s);
    QDir().mkpath(dir);
    clickRow(wide, 0);
    const QString first = wide->taskAt(0)->id;
    QVERIFY(waitUntil([&] { return page.findChild<QWidget*>(u"detail:"_s + first) != nullptr; }));
    page.grab().save(QDir(dir).filePath(u"tasks_demo_wide.png"_s));
    page.findChild<QAbstractButton*>(u"taskTabDone"_s)->click();
    // The done tab lists the finished tasks.
    QCOMPARE(shown(wide), done);

    page.resize(600, 760);
    QVERIFY(waitUntil([&] { return page.mobileView() != nullptr; }));
    TaskListPanel* narrow = page.mobileView()->panel();
    // Going narrow keeps the done tab and its list.
    QCOMPARE(shown(narrow), done);
    page.findChild<QAbstractButton*>(u"taskTabDoing"_s)->click();
    QCOMPARE(shown(narrow), doing);
    clickRow(narrow, 0);
    // A narrow click pushes that task's route.
    QCOMPARE(pushed, QStringList {u"/tasks/"_s + narrow->taskAt(0)->id});
    page.resize(600, 760); // the first step down was held by the wide view's minimum
    QTest::qWait(50);
    page.grab().save(QDir(dir).filePath(u"tasks_demo_narrow.png"_s));
}

QTEST_MAIN(TestTaskScreens)
#include "test_task_screens.moc"
