// The task detail screen: its decisions as tables, the page offscreen on fixture providers, and
// an owner and an assignee working one task against the local backend.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/models/task_activity_log.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/file_download_service.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/html_attachment_opener.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/notifications/providers/system_notifs.h"
#include "src/features/tasks/providers/deadline_ack_providers.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/providers/task_comments_notifier.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/providers/task_selection.h"
#include "src/features/tasks/task_comment_dialogs.h"
#include "src/features/tasks/task_detail_activity.h"
#include "src/features/tasks/task_detail_attachments.h"
#include "src/features/tasks/task_detail_checklist.h"
#include "src/features/tasks/task_detail_comment_box.h"
#include "src/features/tasks/task_detail_comment_files.h"
#include "src/features/tasks/task_detail_comments.h"
#include "src/features/tasks/task_detail_deadline.h"
#include "src/features/tasks/task_detail_page.h"
#include "src/features/tasks/task_detail_pills.h"
#include "src/features/tasks/task_detail_properties.h"
#include "src/features/tasks/task_detail_rules.h"
#include "src/features/tasks/task_html_viewer_page.h"
#include "src/features/tasks/task_media_viewer.h"
#include "src/features/tasks/widgets/btn_spinner.h"
#include "src/features/tasks/widgets/extension_request_sheet.h"
#include "src/features/tasks/widgets/full_image_view.h"
#include "src/features/tasks/widgets/remind_member_picker.h"
#include "support/coro_wait.h"
#include "support/scripted_server.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/local_object_store.h"

using namespace tl;
using namespace Qt::StringLiterals;
using state::AsyncValue;
using state::Ref;

namespace {

// Builds a profile stub with only an id and a display name; every other field keeps its default,
// which is enough for the author, assignee and actor slots the fixtures fill.
MiniProfile mini(const QString& id, const QString& name)
{
    MiniProfile m;
    m.id = id;
    m.displayName = name;
    return m;
}

// The shared task: "owner" is its creator and its only assigner, and "member" and "other" are its
// two assignees. Several screen tests depend on exactly these ids, for example three mention
// suggestions (two assignees plus the owner, listed once) and two rows in the reminder picker.
Task fixtureTask(const QString& id = u"t1"_s)
{
    Task t;
    t.id = id;
    t.title = u"Chuẩn bị hội nghị"_s;
    t.createdBy = u"owner"_s;
    t.assignedBy = u"owner"_s;
    t.creator = mini(u"owner"_s, u"Chủ Nhiệm"_s);
    t.assigner = mini(u"owner"_s, u"Chủ Nhiệm"_s);
    t.assigners = {mini(u"owner"_s, u"Chủ Nhiệm"_s)};
    t.assignees = {mini(u"member"_s, u"Nguyễn Văn An"_s), mini(u"other"_s, u"Trần Bình"_s)};
    t.createdAt = QDateTime::currentDateTime().addDays(-2);
    // A fixed due date, so the deadline acks built in the screen tests can carry the same value
    // and count as made for the current deadline.
    t.dueDate = QDateTime(QDate(2031, 5, 6), QTime(17, 0));
    return t;
}

// Every subtask belongs to task "t1", and its status string follows the flag: "done" when done,
// otherwise "in_progress". With no order given, all sort orders are 0, so tests that care about
// ordering pass one.
TaskChecklistItem subtask(const QString& id, bool done, std::optional<QDateTime> due = std::nullopt, int order = 0)
{
    TaskChecklistItem i;
    i.id = id;
    i.taskId = u"t1"_s;
    i.title = u"Việc "_s + id;
    i.done = done;
    i.status = done ? u"done"_s : u"in_progress"_s;
    i.dueDate = due;
    i.sortOrder = order;
    return i;
}

// The author's display name is picked from the user id: "owner" gets the owner's name and any
// other id gets the member's name, so a comment by another id still reads as the member's.
TaskComment comment(const QString& id, const QString& content, std::optional<QString> parent = std::nullopt,
    const QString& user = u"member"_s)
{
    TaskComment c;
    c.id = id;
    c.taskId = u"t1"_s;
    c.userId = user;
    c.content = content;
    c.createdAt = QDateTime::currentDateTime();
    c.author = mini(user, user == u"owner"_s ? u"Chủ Nhiệm"_s : u"Nguyễn Văn An"_s);
    c.parentId = parent;
    return c;
}

// Polls the condition every 10 ms with QTest::qWait, so queued events, timers and coroutines keep
// running between checks. The condition is evaluated once more after the deadline, so a state
// reached exactly at expiry still passes.
bool waitUntil(const std::function<bool()>& done, int ms = 8000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    return done();
}

// The comment list of the fixtures: loaded once, never subscribed.
class FixtureComments : public TaskCommentsNotifier {
public:
    // Seeds the notifier with a fixed list. build() hands back a copy of it, so a rebuild returns
    // the seed, not anything pushed later through publish().
    FixtureComments(const QString& id, QList<TaskComment> comments)
        : TaskCommentsNotifier(id)
        , comments_(std::move(comments))
    {
    }
    // Replaces the notifier's state directly, as a live update would, so a page already showing
    // the list sees the new comments without a rebuild.
    void publish(QList<TaskComment> comments) { setData(std::move(comments)); }

protected:
    QCoro::Task<QList<TaskComment>> build() override
    {
        QList<TaskComment> out = comments_;
        co_return out;
    }

private:
    QList<TaskComment> comments_;
};

// Mutable data shared through a shared_ptr. The overrides in useFixture read it each time a
// provider builds, so a test sets its fields before creating the page. An empty user means nobody
// is signed in.
struct Fixture {
    Task task = fixtureTask();
    QList<TaskChecklistItem> subtasks;
    QList<DeadlineAck> acks;
    QList<TaskComment> comments;
    QList<TaskAttachment> attachments;
    QList<TaskActivityLog> activity;
    QString user = u"owner"_s;
};

// Replaces the providers the detail page reads with ones that serve the fixture. Most take a task
// id and ignore it; only the task lookup checks the id, which is how an unknown id reaches the
// missing-task state.
void useFixture(state::ProviderContainer& c, std::shared_ptr<Fixture> f)
{
    // An empty user becomes std::nullopt, the signed-out case used by the "nobody signed in waits"
    // banner row.
    c.overrideWith(currentUserIdProvider,
        [f](Ref&) { return f->user.isEmpty() ? std::optional<QString>() : std::optional<QString>(f->user); });
    // Any id other than the fixture task's yields nullptr, for example "nope" or "t2" in
    // missingTaskAndOpenId.
    c.overrideWith(taskByIdProvider, [f](Ref&, const QString& id) -> TaskList::Entry {
        return id == f->task.id ? std::make_shared<const Task>(f->task) : nullptr;
    });
    // The list is copied into a local before co_return, so the coroutine returns its own value
    // whatever happens to the fixture later.
    c.overrideWith(taskChecklistProvider, [f](Ref&, const QString&) -> QCoro::Task<QList<TaskChecklistItem>> {
        QList<TaskChecklistItem> out = f->subtasks;
        co_return out;
    });
    c.overrideWith(taskDeadlineAcksProvider, [f](Ref&, const QString&) -> QCoro::Task<QList<DeadlineAck>> {
        QList<DeadlineAck> out = f->acks;
        co_return out;
    });
    c.overrideWith(taskAttachmentsProvider, [f](Ref&, const QString&) -> QCoro::Task<QList<TaskAttachment>> {
        QList<TaskAttachment> out = f->attachments;
        co_return out;
    });
    c.overrideWith(taskActivityProvider, [f](Ref&, const QString&) -> QCoro::Task<QList<TaskActivityLog>> {
        QList<TaskActivityLog> out = f->activity;
        co_return out;
    });
    // Each container that asks gets a new FixtureComments seeded with the fixture's comments as
    // they are at that moment.
    c.overrideWith(taskCommentsProvider, [f](const QString& id) -> std::unique_ptr<TaskCommentsNotifier> {
        return std::make_unique<FixtureComments>(id, f->comments);
    });
    // No profiles by default; ownersCannotBeEmptied overrides this to give the assignee picker one
    // row.
    c.overrideWith(allProfilesProvider, [](Ref&) -> QCoro::Task<QList<Profile>> { co_return QList<Profile> {}; });
}

// The inbox of the fixtures: what it is given, never stored.
class FixtureNotifs : public SystemNotifsNotifier {
public:
    // Holds the list build() returns; put() changes the shown state without changing this seed.
    explicit FixtureNotifs(QList<AppNotification> list)
        : list_(std::move(list))
    {
    }
    void put(QList<AppNotification> list) { setData(std::move(list)); }

protected:
    QCoro::Task<QList<AppNotification>> build() override
    {
        QList<AppNotification> out = list_;
        co_return out;
    }

private:
    QList<AppNotification> list_;
};

// A comment notification tied to one task; markReadOnOpenAndGrowth uses the task id to check that
// only notifications of the open task are read.
AppNotification notif(const QString& id, const QString& taskId)
{
    AppNotification n;
    n.id = id;
    n.title = u"Bình luận mới"_s;
    n.createdAt = QDateTime::currentDateTime();
    n.type = NotificationType::Comment;
    n.taskId = taskId;
    return n;
}

// The first checklist row in findChildren order, or nullptr; used on pages whose task has one
// subtask.
ChecklistRow* firstRow(QWidget* page)
{
    const QList<ChecklistRow*> rows = page->findChildren<ChecklistRow*>();
    return rows.isEmpty() ? nullptr : rows.first();
}

// The message of the banner currently shown over the widget's window, or an empty string when none
// is, so comparing with QString() asserts that no toast appeared.
QString toastText(QWidget* w)
{
    AppToastBanner* t = AppToastBanner::current(w);
    return t ? t->message() : QString();
}

// The enabled, shown button of that name on the page, if any.
QPushButton* shownButton(QWidget* page, const QString& name)
{
    // Scans every button with that object name and skips hidden or disabled ones, because rebuilt
    // areas can leave an old copy with the same name behind.
    for (QPushButton* b : page->findChildren<QPushButton*>(name))
        if (b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

// Waits for a shown, enabled button and clicks it in the same step: an area is built again when
// its data changes, and its new buttons show only once the event loop has run, so a button seen
// before another wait may be hidden or gone after it.
bool clickShown(QWidget* page, const QString& name, int ms = 15000)
{
    // The assignment inside the condition keeps the button found by the last successful check, so
    // the click goes to exactly the one just seen shown and enabled.
    QPushButton* button = nullptr;
    if (!waitUntil([&] { return (button = shownButton(page, name)) != nullptr; }, ms))
        return false;
    button->click();
    return true;
}

// The first visible widget of that name, or nullptr; hidden leftovers of a rebuilt area are
// skipped just as in shownButton.
QWidget* shownChild(QWidget* page, const QString& name)
{
    for (QWidget* w : page->findChildren<QWidget*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

QString shownText(QWidget* page, const QString& name)
{
    // qobject_cast gives nullptr when the shown widget is not a label, so the result is then an
    // empty string, as it is when nothing is shown.
    auto* l = qobject_cast<QLabel*>(shownChild(page, name));
    return l ? l->text() : QString();
}

} // namespace

// QTest data columns and QFETCH need these types registered with the meta-type system; without
// these declarations the tables below would not compile.
Q_DECLARE_METATYPE(tl::StatusButtonInput)
Q_DECLARE_METATYPE(QList<tl::TaskStatusButton>)
Q_DECLARE_METATYPE(QList<tl::CommentAttachment>)
Q_DECLARE_METATYPE(QList<tl::TextSpan>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(tl::SubtaskRowActions)
Q_DECLARE_METATYPE(tl::TaskStatus)

class TestTaskDetail : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test-specific locations, so caches and settings
        // written by the pages stay out of the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        // With route animations off, dialogs and sheets open and close at once, so the finds and
        // waits below see their final state.
        ModalRoute::setAnimationsEnabled(false);
        ensureAppResources();
    }

    // ---- decisions ----

    void statusButtons_data()
    {
        // Each row gives the decision input and the exact button list expected, so both the order
        // and the count of buttons are checked.
        QTest::addColumn<StatusButtonInput>("in");
        QTest::addColumn<QList<TaskStatusButton>>("buttons");
        using B = TaskStatusButton;
        // The owner holds both rights, the member only one, and the outsider none. The input's
        // fields, by position as the rows use them, are: rights, has subtasks, all subtasks done,
        // task done, someone reported, this user reported.
        const TaskRights owner {true, true}, member {true, false}, outsider {false, false};
        QTest::newRow("owner, no subtasks, nobody reported") << StatusButtonInput {owner} << QList<B> {B::Complete};
        // A report by anyone turns the owner's Complete into ConfirmDone. All subtasks done also
        // counts as a report for the owner, while a member is still offered ReportDone; an open
        // subtask leaves both roles with no button.
        QTest::newRow("owner, someone reported")
            << StatusButtonInput {owner, false, false, false, true} << QList<B> {B::ConfirmDone};
        QTest::newRow("owner, all subtasks done") << StatusButtonInput {owner, true, true} << QList<B> {B::ConfirmDone};
        QTest::newRow("owner, an open subtask") << StatusButtonInput {owner, true, false} << QList<B> {};
        QTest::newRow("member, no subtasks") << StatusButtonInput {member} << QList<B> {B::ReportDone};
        QTest::newRow("member, reported")
            << StatusButtonInput {member, false, false, false, true, true} << QList<B> {B::Reported};
        QTest::newRow("member, all subtasks done")
            << StatusButtonInput {member, true, true} << QList<B> {B::ReportDone};
        QTest::newRow("member, an open subtask") << StatusButtonInput {member, true, false} << QList<B> {};
        // Once the task is done, owner and member alike get only Reopen, while the outsider gets
        // nothing whether the task is open or done.
        QTest::newRow("owner, done") << StatusButtonInput {owner, false, false, true} << QList<B> {B::Reopen};
        QTest::newRow("member, done") << StatusButtonInput {member, true, true, true} << QList<B> {B::Reopen};
        QTest::newRow("outsider, open") << StatusButtonInput {outsider} << QList<B> {};
        QTest::newRow("outsider, done") << StatusButtonInput {outsider, false, false, true} << QList<B> {};
    }
    void statusButtons()
    {
        QFETCH(StatusButtonInput, in);
        QFETCH(QList<TaskStatusButton>, buttons);
        // taskStatusButtons is a pure function of the input, so this compares its whole result
        // with the table row.
        QCOMPARE(taskStatusButtons(in), buttons);
    }

    void rightsOfPeople()
    {
        // In the fixture task, "owner" is creator and assigner and "member" is an assignee; a
        // stranger and a signed-out user (std::nullopt) hold no rights at all.
        Task t = fixtureTask();
        QCOMPARE(taskRightsOf(t, u"owner"_s).owner, true);
        QCOMPARE(taskRightsOf(t, u"member"_s).member, true);
        QCOMPARE(taskRightsOf(t, u"member"_s).owner, false);
        QCOMPARE(taskRightsOf(t, u"stranger"_s).member, false);
        QCOMPARE(taskRightsOf(t, std::nullopt).member, false);
        // The creator is an owner only when the task names none.
        t.assignedBy.reset();
        // The assigners profile list still names "owner" here, yet ownership goes, so that list
        // alone does not grant it; "owner" stays a member of the task.
        t.assignedByIds = {u"boss"_s};
        QCOMPARE(taskRightsOf(t, u"owner"_s).owner, false);
        QCOMPARE(taskRightsOf(t, u"owner"_s).member, true);
    }

    void subtaskRows_data()
    {
        // Each row gives who is looking and the subtask's state, then three results: the first
        // status action's target, whether a claim is offered, and whether edit and delete are
        // offered.
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("assigned");
        QTest::addColumn<bool>("taskKnown");
        QTest::addColumn<QString>("status"); // "" none, else the target
        QTest::addColumn<bool>("claim");
        QTest::addColumn<bool>("editDelete");
        // The owner on an open, unassigned subtask gets all three; once it is done, only reopening
        // ("in_progress") is left. An assignee, of the task or of the subtask alone, may complete
        // it but not claim or edit it. The subtask's creator may only edit or delete. Nobody gets
        // anything when the task itself is unknown.
        QTest::newRow("owner, open, unassigned") << u"owner"_s << false << false << true << u"done"_s << true << true;
        QTest::newRow("owner, done") << u"owner"_s << true << false << true << u"in_progress"_s << false << false;
        QTest::newRow("task assignee, open") << u"member"_s << false << true << true << u"done"_s << false << false;
        QTest::newRow("subtask assignee only") << u"sub"_s << false << true << true << u"done"_s << false << false;
        QTest::newRow("subtask creator only") << u"maker"_s << false << false << true << QString() << false << true;
        QTest::newRow("stranger") << u"stranger"_s << false << false << true << QString() << false << false;
        QTest::newRow("task not listed") << u"owner"_s << false << false << false << QString() << false << false;
    }
    void subtaskRows()
    {
        QFETCH(QString, user);
        QFETCH(bool, done);
        QFETCH(bool, assigned);
        QFETCH(bool, taskKnown);
        QFETCH(QString, status);
        QFETCH(bool, claim);
        QFETCH(bool, editDelete);
        const Task t = fixtureTask();
        TaskChecklistItem i = subtask(u"s"_s, done);
        // Every row has the same creator, "maker", and when assigned the same subtask assignee,
        // "sub", so the user id alone picks the role.
        i.createdBy = u"maker"_s;
        if (assigned)
            i.assigneeId = u"sub"_s;
        // The task is passed by pointer, and nullptr stands for a task not in the list.
        const SubtaskRowActions a = subtaskRowActions(taskKnown ? &t : nullptr, user, i);
        // Only the first status action is compared; an empty list reads as the empty string.
        QCOMPARE(a.status.isEmpty() ? QString() : a.status.first().target, status);
        QCOMPARE(a.claim, claim);
        QCOMPARE(a.editDelete, editDelete);
    }

    void subtaskOrder()
    {
        const QDateTime d = QDateTime::currentDateTime();
        // Open subtasks with a due date come first, earliest first (soon at +1 day before late at
        // +3 days). Open ones without a due date follow by sort order (none1, then none2), and
        // done ones come last whatever their date.
        const QList<TaskChecklistItem> ordered = orderedSubtasks({subtask(u"done"_s, true, d),
            subtask(u"late"_s, false, d.addDays(3)), subtask(u"none2"_s, false, std::nullopt, 2),
            subtask(u"soon"_s, false, d.addDays(1)), subtask(u"none1"_s, false, std::nullopt, 1)});
        QStringList ids;
        for (const TaskChecklistItem& i : ordered)
            ids.append(i.id);
        QCOMPARE(ids, (QStringList {u"soon"_s, u"late"_s, u"none1"_s, u"none2"_s, u"done"_s}));
        // With no status or an unknown one, the first action completes the subtask; a done subtask
        // is offered reopening instead.
        QCOMPARE(subtaskStatusActions(std::nullopt).first().target, u"done"_s);
        QCOMPARE(subtaskStatusActions(u"weird"_s).first().label, u"Hoàn thành"_s);
        QCOMPARE(subtaskStatusActions(u"done"_s).first().label, u"Mở lại"_s);
    }

    void parseAttachments_data()
    {
        // The stored value is an optional string. None gives no files, and a bare string is one
        // image at that address. A JSON array of strings gives one image each, and an array of
        // objects reads url, type, name, mime and size, with type defaulting to image. An array of
        // numbers, a mix of strings and objects, or broken JSON all fall back to the whole raw
        // value as one image address.
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QList<CommentAttachment>>("files");
        // CommentAttachment is positional here: address, type, name, mime and an optional size.
        const auto image = [](const QString& url) { return CommentAttachment {url, u"image"_s, {}, {}, std::nullopt}; };
        QTest::newRow("none") << std::optional<QString>() << QList<CommentAttachment> {};
        QTest::newRow("one url") << std::optional<QString>(u"https://x/a.png"_s)
                                 << QList<CommentAttachment> {image(u"https://x/a.png"_s)};
        QTest::newRow("array of urls") << std::optional<QString>(u"[\"https://x/1\",\"https://x/2\"]"_s)
                                       << QList<CommentAttachment> {image(u"https://x/1"_s), image(u"https://x/2"_s)};
        // Size is kept as the string it was stored as ("12"). The second object, given only an
        // address, becomes an image with no name, mime or size.
        QTest::newRow("objects") << std::optional<QString>(
            u"[{\"url\":\"https://x/f\",\"type\":\"file\",\"name\":\"a.pdf\",\"mime\":\"application/pdf\",\"size\":\"12\"},{\"url\":\"https://x/g\"}]"_s)
                                 << QList<CommentAttachment> {
                                        {u"https://x/f"_s, u"file"_s, u"a.pdf"_s, u"application/pdf"_s, u"12"_s},
                                        {u"https://x/g"_s, u"image"_s, {}, {}, std::nullopt}};
        QTest::newRow("numbers") << std::optional<QString>(u"[1,2]"_s) << QList<CommentAttachment> {image(u"[1,2]"_s)};
        QTest::newRow("mixed list") << std::optional<QString>(u"[\"https://x/1\",{\"url\":\"u\"}]"_s)
                                    << QList<CommentAttachment> {image(u"[\"https://x/1\",{\"url\":\"u\"}]"_s)};
        QTest::newRow("broken json") << std::optional<QString>(u"[{"_s) << QList<CommentAttachment> {image(u"[{"_s)};
    }
    void parseAttachments()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(QList<CommentAttachment>, files);
        QCOMPARE(tl::parseAttachments(value), files);
    }

    void attachmentValueRoundTrips()
    {
        // One address contains a space and the other quotes, and one name has a non-ASCII letter;
        // all of these must survive writing and reading back unchanged.
        const QList<CommentAttachment> files {
            {u"https://x/a b.png"_s, u"image"_s, u"image.png"_s, u"image/png"_s, u"10"_s},
            {u"https://x/\"q\".pdf"_s, u"file"_s, u"bá.pdf"_s, u"application/pdf"_s, u"2048"_s}};
        // The written value is compact JSON: no space after a colon, each object starting with its
        // address, and type written before name.
        const QString value = attachmentsValue(files);
        QVERIFY(value.startsWith(u"[{\"url\":"_s));
        QVERIFY(!value.contains(u": "_s));
        QVERIFY(value.indexOf(u"\"type\""_s) < value.indexOf(u"\"name\""_s));
        QCOMPARE(tl::parseAttachments(value), files);
        // The file type follows the mime's top-level part: video and audio keep their own type,
        // and other mimes such as PDF become "file".
        QCOMPARE(commentFileType(u"video/mp4"_s), u"video"_s);
        QCOMPARE(commentFileType(u"audio/m4a"_s), u"audio"_s);
        QCOMPARE(commentFileType(u"application/pdf"_s), u"file"_s);
    }

    void mimeTables()
    {
        // Extension lookup ignores case ("HEIF" maps like "heif"), and an empty extension falls
        // back to the generic binary mime.
        QCOMPARE(commentMimeFromExt(u"HEIF"_s), u"image/heic"_s);
        QCOMPARE(commentMimeFromExt(u"m2ts"_s), u"video/mp2t"_s);
        QCOMPARE(commentMimeFromExt(QString()), u"application/octet-stream"_s);
        QCOMPARE(attachmentMimeFromName(u"Báo cáo.PDF"_s), u"application/pdf"_s);
        // The name-based mime table has no entry for .html, yet attachmentKindOf still calls a
        // ".HTM" name Html from the name, in any case. A uri-list mime makes a link even under a
        // picture's name, and an image mime makes a picture even without an extension.
        QCOMPARE(attachmentMimeFromName(u"page.html"_s), u"application/octet-stream"_s);
        QCOMPARE(attachmentKindOf(u"application/octet-stream"_s, u"page.HTM"_s), AttachmentKind::Html);
        QCOMPARE(attachmentKindOf(u"text/uri-list"_s, u"x.png"_s), AttachmentKind::Link);
        QCOMPARE(attachmentKindOf(u"image/png"_s, u"a"_s), AttachmentKind::Image);
        // The local folder never leaks into a name, whatever the separator.
        QCOMPARE(lastPathSegment(u"/home/an/Tài liệu/a.pdf"_s), u"a.pdf"_s);
        QCOMPARE(lastPathSegment(u"C:\\Users\\an\\b.doc"_s), u"b.doc"_s);
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::newRow("bare host") << u"  vnexpress.net/a "_s << std::optional<QString>(u"https://vnexpress.net/a"_s);
        QTest::newRow("http kept") << u"http://x.vn"_s << std::optional<QString>(u"http://x.vn"_s);
        QTest::newRow("spaces") << u"not a url at all"_s << std::optional<QString>();
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, url);
        QCOMPARE(normalizeAttachmentLink(text), url);
    }

    void mentionScannerMatchesTheExpression()
    {
        // The reference expression is an "@", one or more characters that are neither a zero-width
        // space nor a newline, then an optional zero-width space. It is greedy, so spaces and
        // further "@"s are swallowed up to the next zero-width space or newline. For example,
        // "@\n@x" gives only the span 2..4, because the first "@" has no character before the
        // newline, and "@@" gives 0..2.
        const QRegularExpression re(u"@[^\u200B\n]+\u200B?"_s);
        const QString alphabet = u"@a \n\u200Bđ"_s;
        // A fixed seed makes the 3000 random strings the same on every run, so a failure can be
        // reproduced.
        QRandomGenerator rng(7);
        // Hand-picked edge cases go first: empty, a lone "@", "@@", an "@" inside a word, two
        // completed mentions, a newline right after "@", and "@" followed directly by a zero-width
        // space.
        QStringList samples {
            u""_s, u"@"_s, u"@@"_s, u"a@b\u200Bc"_s, u"@An\u200B và @Bình\u200B "_s, u"@\n@x"_s, u"@\u200B"_s};
        for (int n = 0; n < 3000; ++n) {
            QString s;
            // Strings of 0 to 11 characters over an alphabet of "@", a letter, a space, a newline,
            // a zero-width space and an accented letter, short enough to hit every boundary often.
            const int len = int(rng.bounded(12));
            for (int i = 0; i < len; ++i)
                s.append(alphabet.at(int(rng.bounded(alphabet.size()))));
            samples.append(s);
        }
        for (const QString& s : samples) {
            QList<TextSpan> expected;
            for (auto it = re.globalMatch(s); it.hasNext();) {
                const auto m = it.next();
                // Each span is half-open, from the "@" to just past the match, so a trailing
                // zero-width space is inside it.
                expected.append({int(m.capturedStart()), int(m.capturedEnd())});
            }
            QCOMPARE(taskMentionSpans(s), expected);
        }
    }

    void mentionRanges_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<TextSpan>>("ranges");
        const QString m = u"@An\u200B hi"_s; // range 0..3
        // Typing after the range leaves it, and one character before it shifts both ends by one.
        // Any change inside it, deleting or inserting, drops it, and clearing the text drops every
        // range.
        QTest::newRow("typing after the space keeps it") << m << m + u"!"_s << QList<TextSpan> {{0, 3}};
        QTest::newRow("typing at the start moves it") << m << u"x"_s + m << QList<TextSpan> {{1, 4}};
        QTest::newRow("deleting the last letter drops it") << m << u"@A\u200B hi"_s << QList<TextSpan> {};
        QTest::newRow("typing inside drops it") << m << u"@Axn\u200B hi"_s << QList<TextSpan> {};
        QTest::newRow("emptying drops all") << m << QString() << QList<TextSpan> {};
    }
    void mentionRanges()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QList<TextSpan>, ranges);
        // Every row starts from the same single range {0, 3}.
        QCOMPARE(updateMentionRanges(before, after, {{0, 3}}), ranges);
    }

    void mentionQueries()
    {
        // The query is the lowered text between the "@" and the cursor, together with the "@"
        // position: "hi @An" at 6 gives "an" at 3. "mail a@b" shows that an "@" inside a word
        // still starts a query.
        QCOMPARE(detectMentionQuery(u"@"_s, 1), (MentionQuery {QString(), 0}));
        QCOMPARE(detectMentionQuery(u"hi @An"_s, 6), (MentionQuery {u"an"_s, 3}));
        QCOMPARE(detectMentionQuery(u"mail a@b"_s, 8), (MentionQuery {u"b"_s, 6}));
        // There is no query when a space follows the "@" directly, when the text holds five spaces
        // or two in a row, when the mention is already finished with a zero-width space, or when
        // the cursor lies past the end of the text.
        QVERIFY(!detectMentionQuery(u"@ "_s, 2));
        QVERIFY(detectMentionQuery(u"@a b c d e"_s, 10)); // four spaces
        QVERIFY(!detectMentionQuery(u"@a b c d e f"_s, 12));
        QVERIFY(!detectMentionQuery(u"@a  b"_s, 5));
        QVERIFY(!detectMentionQuery(u"@An\u200B "_s, 5));
        QVERIFY(!detectMentionQuery(u"abc"_s, 9));
    }

    void texts()
    {
        // Only "bad_due" has its own message; "already_pending" and any other code share the
        // generic retry text.
        QCOMPARE(deadlineErrorText(u"bad_due"_s), u"Hạn mới phải muộn hơn hạn hiện tại"_s);
        QCOMPARE(deadlineErrorText(u"already_pending"_s), u"Có lỗi, thử lại"_s);
        QCOMPARE(deadlineErrorText(u"error"_s), u"Có lỗi, thử lại"_s);
        // A known action code is translated; unknown codes are shown as they are, whatever their
        // case.
        QCOMPARE(activityActionLabel(u"subtask_claimed"_s), u"Nhận task con"_s);
        QCOMPARE(activityActionLabel(u"owner_change"_s), u"owner_change"_s);
        QCOMPARE(activityActionLabel(u"Created"_s), u"Created"_s);
        // A system comment starts with "[" and has a closing "]" somewhere after it: "[]" counts,
        // an unclosed "[" does not, and a bracket pair later in the text does not.
        QVERIFY(isSystemComment(u"[]"_s));
        QVERIFY(isSystemComment(u"[Hệ thống] xong"_s));
        QVERIFY(!isSystemComment(u"[chưa đóng"_s));
        QVERIFY(!isSystemComment(u"a [b]"_s));
        // The count hidden behind "show more" is total minus shown, never below zero: 11 and 10
        // give 1, 25 and 20 give 5, 3 and 10 give 0.
        QCOMPARE(hiddenCommentCount(11, 10), 1);
        QCOMPARE(hiddenCommentCount(25, 20), 5);
        QCOMPARE(hiddenCommentCount(3, 10), 0);
    }

    void reminders_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // A single success names the person, and several successes give the count. A partial
        // success is an Info toast with "1/2" naming the person who failed and why. No success at
        // all is an Error naming the last person in the list.
        QTest::newRow("one ok") << QStringList {u"ok"_s} << int(ToastKind::Success) << u"Đã nhắc A0"_s;
        QTest::newRow("all ok") << QStringList {u"ok"_s, u"ok"_s} << int(ToastKind::Success) << u"Đã nhắc 2 người"_s;
        QTest::newRow("some") << QStringList {u"ok"_s, u"not_member"_s} << int(ToastKind::Info)
                              << u"Đã nhắc 1/2 người — A1 không còn trong nhiệm vụ"_s;
        QTest::newRow("none, latest wins")
            << QStringList {u"task_done"_s, u"error"_s} << int(ToastKind::Error) << u"Nhắc A1 thất bại"_s;
    }
    void reminders()
    {
        QFETCH(QStringList, codes);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QList<QPair<QString, QString>> results;
        // Names are generated as A0, A1, and so on in order, so the expected texts can name who
        // failed by index.
        for (int i = 0; i < codes.size(); ++i)
            results.append({u"A%1"_s.arg(i), codes.at(i)});
        QCOMPARE(remindOutcome(results), (RemindOutcome {ToastKind(kind), text}));
    }

    void selections()
    {
        // Toggling removes an id already present and appends a new one at the end.
        QCOMPARE(toggledSelection({u"a"_s, u"b"_s}, u"a"_s), QStringList {u"b"_s});
        QCOMPARE(toggledSelection({u"b"_s}, u"a"_s), (QStringList {u"b"_s, u"a"_s}));
        // From {a, b} to {b, c}: c was added and a removed, while b, in both, is in neither list.
        const SelectionChange c = selectionChange({u"a"_s, u"b"_s}, {u"b"_s, u"c"_s});
        QCOMPARE(c.added, QStringList {u"c"_s});
        QCOMPARE(c.removed, QStringList {u"a"_s});
    }

    void extensionBaselineAndItems()
    {
        const QDateTime now(QDate(2026, 3, 4), QTime(9, 0));
        // The baseline is the later of the current due date and now: no due date or a past one
        // gives now, and a future one gives that due date.
        QCOMPARE(extensionBaseline(std::nullopt, now), now);
        QCOMPARE(extensionBaseline(now.addDays(-1), now), now);
        QCOMPARE(extensionBaseline(now.addDays(1), now), now.addDays(1));
        // The short due text is hours:minutes followed by day/month.
        QCOMPARE(formatDueShort(now), u"09:00 04/03"_s);
        Task t = fixtureTask();
        // With both assigner and creator cleared, the description items still carry a sender
        // label, and each picture is named by its 1-based position.
        t.assigner.reset();
        t.creator.reset();
        const QList<TaskMediaItem> items = descriptionMediaItems(t, {u"a"_s, u"b"_s, u"c"_s});
        QCOMPARE(items.at(2).name, u"mo-ta-3.jpg"_s);
        QCOMPARE(items.at(0).senderName, u"Mô tả nhiệm vụ"_s);
    }

    // ---- screens ----
    void pageShowsButtonsByRole();
    void missingTaskAndOpenId();
    void checklistFoldsAndStacks();
    void commentsPageAndJump();
    void composerMentionsAndKeys();
    void failedWritesShowToasts();
    void extensionSheetOnAnInjectedClock();
    void extensionBannerByRole_data();
    void extensionBannerByRole();
    void reminderPickerLabels();
    void activityTab();
    void commentTiles_data();
    void commentTiles();
    void commentFilesAndDialogs();
    void composerThumbnails();
    void fullImageZoomsAndPans();
    void markReadOnOpenAndGrowth();
    void ownersCannotBeEmptied();
    void rowsOpenOnlyWebAddresses();
    void attachmentDownloadButton();
    void htmlViewerReadsOnlyTheDocument();
    void screenshots_data();
    void screenshots();

    // ---- against the local backend ----
    void ownerAndAssigneeWorkATask();
    void ownerAndAssigneeSettleAnExtension();
    void htmlUploadOpensInTheViewer();

private:
    // The backend handle shared by the backend tests: environment, raw HTTP helper, three
    // sessions, and one signed-in client each for the owner and the member. The clients outlive
    // every container built on them.
    struct Backend {
        backend::test::Env env;
        std::unique_ptr<backend::test::Http> http;
        backend::test::Session admin, owner, member;
        std::unique_ptr<supabase::SupabaseClient> ownerClient, memberClient;
    };
    // Signs an owner and a member in once for the backend tests.
    void connectBackend();
    // A window's container signed in as `userId` through `client`, with the local object store.
    std::unique_ptr<state::ProviderContainer> backendContainer(supabase::SupabaseClient* client, const QString& userId);
    // A task of the owner with the member assigned, due in three days.
    QString insertTask(const QString& title);
    std::unique_ptr<Backend> backend_;
};

void TestTaskDetail::connectBackend()
{
    // Runs once per test run; later calls reuse the stored backend.
    if (backend_)
        return;
    auto b = std::make_unique<Backend>();
    b->env = backend::test::Env::load();
    // A failed QVERIFY here returns from this function only, leaving backend_ empty and the
    // current test marked failed. Each caller therefore checks QTest::currentTestFailed() right
    // after the call, and the next test tries the setup again.
    QVERIFY2(b->env.ok, "the tlb_backend fixture did not start a backend");
    b->http = std::make_unique<backend::test::Http>(b->env);
    const auto admin = backend::test::signInDemoAdmin(*b->http);
    QVERIFY(admin);
    b->admin = *admin;
    // Both test users are created with this one password so the clients below can sign in as them.
    const QString password = u"MatKhau-Thu@1"_s;
    b->owner = backend::test::createTestUser(*b->http, b->admin, u"chu"_s, password);
    b->member = backend::test::createTestUser(*b->http, b->admin, u"thanhvien"_s, password);
    // Each client is initialised and then signed in, waiting on each step, before it is returned;
    // the owner's and the member's sessions stay in separate clients.
    const auto client = [&](const backend::test::Session& s) {
        supabase::ClientOptions o;
        o.url = QUrl(b->env.url);
        o.anonKey = QString::fromLatin1(b->env.anonKey);
        auto cl = std::make_unique<supabase::SupabaseClient>(o);
        tl::test::wait(cl->initialize());
        tl::test::wait(cl->auth().signInWithPassword(s.email, password));
        return cl;
    };
    b->ownerClient = client(b->owner);
    b->memberClient = client(b->member);
    // Stored only after every step succeeded, so a partial setup is never reused.
    backend_ = std::move(b);
}

std::unique_ptr<state::ProviderContainer> TestTaskDetail::backendContainer(
    supabase::SupabaseClient* cl, const QString& id)
{
    // Only identity, client and object-store settings are overridden; every other provider the
    // page reads runs its real code against the backend through this client. The container does
    // not own the client, which belongs to backend_.
    auto c = std::make_unique<state::ProviderContainer>();
    c->overrideWith(backendClientProvider, [cl](Ref&) { return cl; });
    c->overrideWith(currentUserIdProvider, [id](Ref&) { return std::optional<QString>(id); });
    // No profile is served, so the pages work from the user id alone.
    c->overrideWith(currentProfileProvider, [](Ref&) { return std::optional<Profile>(); });
    c->overrideWith(webServiceSettingsProvider, [store = backend::test::localObjectStore(backend_->env)](Ref&) {
        WebServiceSettings s;
        s.objectStore = store;
        return s;
    });
    return c;
}

QString TestTaskDetail::insertTask(const QString& title)
{
    Backend& b = *backend_;
    // Both the single and the list columns of assigner and assignee are filled, so rights checks
    // that read either find the same people. The due date is three days ahead in UTC, written in
    // ISO form with milliseconds.
    QJsonObject row {{u"title"_s, title}, {u"created_by"_s, b.owner.userId}, {u"assigned_by"_s, b.owner.userId},
        {u"assigned_by_ids"_s, QJsonArray {b.owner.userId}}, {u"assigned_to"_s, b.member.userId},
        {u"assigned_to_ids"_s, QJsonArray {b.member.userId}}, {u"status"_s, u"in_progress"_s},
        {u"priority"_s, u"medium"_s},
        {u"due_date"_s, QDateTime::currentDateTimeUtc().addDays(3).toString(Qt::ISODateWithMs)}};
    const QJsonValue inserted
        = tl::test::wait(b.ownerClient->from(u"tasks"_s).insert(row).select(u"id"_s).single().execute());
    // Empty when the reply carries no id; callers check this with QVERIFY.
    return inserted.toObject().value(u"id"_s).toString();
}

void TestTaskDetail::pageShowsButtonsByRole()
{
    // Each case gives the viewing user, the subtasks and acks served, the task status, and the
    // labels of the status buttons expected on the page.
    struct Case {
        QString user;
        QList<TaskChecklistItem> subtasks;
        QList<DeadlineAck> acks;
        TaskStatus status;
        QStringList labels;
    };
    // The report is made for the task's own due date, so the page counts it as a report for the
    // current deadline.
    const QDateTime due = fixtureTask().dueDate.value();
    DeadlineAck reported;
    reported.userId = u"member"_s;
    reported.dueDate = due;
    reported.status = AckStatus::DoneReported;
    const QList<Case> cases {
        {u"owner"_s, {}, {}, TaskStatus::InProgress, {u"Hoàn thành"_s}},
        {u"owner"_s, {}, {reported}, TaskStatus::InProgress, {u"Xác nhận hoàn thành"_s}},
        {u"member"_s, {}, {reported}, TaskStatus::InProgress, {u"Đã báo xong"_s}},
        {u"member"_s, {subtask(u"a"_s, true), subtask(u"b"_s, false)}, {}, TaskStatus::InProgress, {}},
        {u"member"_s, {}, {}, TaskStatus::Done, {u"Mở lại"_s}},
        {u"stranger"_s, {}, {}, TaskStatus::Done, {}},
    };
    for (const Case& k : cases) {
        // Every case builds a new fixture, container and page, so nothing loaded for one case
        // carries into the next.
        auto f = std::make_shared<Fixture>();
        f->user = k.user;
        f->subtasks = k.subtasks;
        f->acks = k.acks;
        f->task.status = k.status;
        state::ProviderContainer c;
        useFixture(c, f);
        TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
        page.resize(1100, 800);
        page.show();
        QVERIFY(waitUntil([&] { return page.statusButtonLabels() == k.labels; }, 3000));
        // Owners alone get the menu.
        QCOMPARE(page.statusRow()->findChild<QToolButton*>(u"taskMenu"_s) != nullptr, k.user == u"owner"_s);
        // The member's "already reported" label sits on a disabled button, so the report cannot be
        // sent twice.
        if (k.labels == QStringList {u"Đã báo xong"_s})
            QVERIFY(!page.statusRow()->findChild<QPushButton*>(u"statusButton"_s)->isEnabled());
    }
}

void TestTaskDetail::missingTaskAndOpenId()
{
    auto f = std::make_shared<Fixture>();
    state::ProviderContainer c;
    useFixture(c, f);
    {
        // The page is built inside a block so its destructor runs before the check below, proving
        // the open id is cleared when the page goes.
        TaskDetailPage missing(c, u"nope"_s, false, TaskNavigation {});
        QVERIFY(missing.findChild<QWidget*>(u"taskMissing"_s));
        QVERIFY(!missing.hasTask());
        // The open id is set even when the task cannot be found.
        QCOMPARE(c.read(openTaskDetailIdProvider), std::optional<QString>(u"nope"_s));
    }
    QCOMPARE(c.read(openTaskDetailIdProvider), std::optional<QString>());
    // Switching from A to B: B stays open whichever page goes first.
    auto a = std::make_unique<TaskDetailPage>(c, u"t1"_s, true, TaskNavigation {});
    auto b = std::make_unique<TaskDetailPage>(c, u"t2"_s, true, TaskNavigation {});
    a.reset();
    QCOMPARE(c.read(openTaskDetailIdProvider), std::optional<QString>(u"t2"_s));
    b.reset();
    QCOMPARE(c.read(openTaskDetailIdProvider), std::optional<QString>());
}

void TestTaskDetail::checklistFoldsAndStacks()
{
    auto f = std::make_shared<Fixture>();
    // Eight subtasks with the first one done; with no due dates they keep their sort order, so s0,
    // being done, sorts last.
    for (int i = 0; i < 8; ++i)
        f->subtasks.append(subtask(u"s%1"_s.arg(i), i == 0, std::nullopt, i));
    state::ProviderContainer c;
    useFixture(c, f);
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    auto* body = page.findChild<TaskChecklistBody*>();
    QVERIFY(body);
    // Folded, the list shows seven rows and the toggle names the one left.
    QVERIFY(waitUntil([&] { return body->shownRows() == 7; }, 3000));
    auto* toggle = body->findChild<QPushButton*>(u"checklistToggle"_s);
    QVERIFY(toggle);
    QCOMPARE(toggle->text(), u"Xem tất cả (1 mục nữa)"_s);
    toggle->click();
    QVERIFY(waitUntil([&] { return body->shownRows() == 8; }, 2000));
    // The owner may claim the unassigned open subtasks and edit them.
    ChecklistRow* row = body->findChild<ChecklistRow*>(u"checklistRow:s1"_s);
    QVERIFY(row);
    QVERIFY(row->findChild<QPushButton*>(u"subtaskClaim"_s));
    QVERIFY(row->findChild<QWidget*>(u"subtaskEdit"_s));
    ChecklistRow* doneRow = body->findChild<ChecklistRow*>(u"checklistRow:s0"_s);
    // Done rows lose the edit control, as subtaskRows shows for the owner.
    QVERIFY(!doneRow->findChild<QWidget*>(u"subtaskEdit"_s));
    // One line from 640 px, stacked below; the actions (here every one an owner gets) wrap
    // within the row's width however narrow it is.
    TaskChecklistItem busy = subtask(u"p"_s, false, QDateTime(QDate(2031, 5, 6), QTime(9, 30)));
    busy.title = u"Gửi thư mời"_s;
    // A standalone row, outside the page, so its width can be set freely to probe where it stacks.
    ChecklistRow probe(c, u"t1"_s, busy);
    probe.show();
    QWidget* text = probe.findChild<QWidget*>(u"subtaskText"_s);
    QWidget* actions = probe.findChild<QWidget*>(u"subtaskActions"_s);
    QVERIFY(text && actions);
    const auto layOut = [&](int width) {
        // heightForWidth can report no preference (zero or below), hence the 80 px fallback. The
        // layout is activated at once so geometries are final before they are read.
        probe.resize(width, probe.heightForWidth(width) > 0 ? probe.heightForWidth(width) : 80);
        QVERIFY(waitUntil([&] { return probe.width() == width; }, 1000));
        probe.layout()->activate();
    };
    // 640 px is the threshold: at 640 the text and the actions share a line, and at 639 the
    // actions go below the text.
    layOut(640);
    QVERIFY(!probe.isStacked());
    QCOMPARE(actions->geometry().top(), text->geometry().top());
    QVERIFY(actions->geometry().left() > text->geometry().right());
    QVERIFY(actions->geometry().right() < probe.width());
    layOut(639);
    QVERIFY(probe.isStacked());
    QVERIFY(actions->geometry().top() > text->geometry().bottom());
    for (int width : {639, 420, 320}) {
        layOut(width);
        QVERIFY2(actions->geometry().right() < probe.width(), qPrintable(QString::number(width)));
        for (QWidget* w : actions->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(actions->rect().contains(w->geometry()), qPrintable(w->objectName()));
    }
    // The hint under the properties: an open subtask keeps the waiting text.
    auto* hint = page.findChild<QLabel*>(u"taskSubtaskHint"_s);
    QVERIFY(hint->text().startsWith(u"Khi mọi việc con xong"_s));
}

void TestTaskDetail::commentsPageAndJump()
{
    auto f = std::make_shared<Fixture>();
    // 25 top-level comments, then a reply by the owner to c2 and a reply to an id that no longer
    // exists: 27 loaded in all.
    for (int i = 0; i < 25; ++i)
        f->comments.append(comment(u"c%1"_s.arg(i), u"Bình luận %1"_s.arg(i)));
    f->comments.append(comment(u"r1"_s, u"Trả lời @Nguyễn Văn An\u200B nhé"_s, u"c2"_s, u"owner"_s));
    f->comments.append(comment(u"r2"_s, u"Trả lời bình luận đã xoá"_s, u"gone"_s));
    state::ProviderContainer c;
    useFixture(c, f);
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    TaskCommentList* list = page.comments();
    // Ten of the 27 shown leaves 17 behind "show more"; one more page of ten leaves 7.
    QVERIFY(waitUntil([&] { return list->shownCount() == 10; }, 3000));
    QCOMPARE(list->moreButton()->text(), u"Xem thêm (17 bình luận cũ hơn)"_s);
    // The wide card counts every loaded comment, also when they were there before the card.
    auto* count = page.findChild<QWidget*>(u"commentsCard"_s)->findChild<QLabel*>(u"taskSectionCount"_s);
    QCOMPARE(count->text(), u"27"_s);
    list->showMore();
    QCOMPARE(list->shownCount(), 20);
    QCOMPARE(list->moreButton()->text(), u"Xem thêm (7 bình luận cũ hơn)"_s);
    // The quote of a reply to a hidden parent widens the list, reaches and flashes it.
    const int reply = list->rowOf(u"r1"_s);
    QVERIFY(reply >= 0);
    list->activate(reply, CommentAction::Quote);
    QVERIFY(waitUntil([&] { return list->rowOf(u"c2"_s) >= 0 && list->highlighted() == u"c2"_s; }, 2000));
    // With 20 of 27 shown, the seven oldest, c0 to c6, are hidden. Reaching c2 needs only c0 and
    // c1 hidden, so the list widens to 27 − 2 = 25.
    QCOMPARE(list->visibleCount(), 25);
    // A reply to a deleted comment goes nowhere.
    list->activate(list->rowOf(u"r2"_s), CommentAction::Quote);
    // The highlight from the previous jump is untouched by the failed one, and then fades by
    // itself.
    QCOMPARE(list->highlighted(), std::optional<QString>(u"c2"_s));
    QVERIFY(waitUntil([&] { return !list->highlighted(); }, 3000));
    // "Trả lời" ends an edit first, then fills the composer's preview.
    TaskCommentBox* box = page.composer();
    list->activate(list->rowOf(u"r1"_s), CommentAction::Edit);
    // The signed-in user is the owner, so r1, the owner's reply at index 25, may be edited, and
    // its text fills the composer.
    QCOMPARE(box->input()->toPlainText(), f->comments.at(25).content);
    list->activate(list->rowOf(u"c3"_s), CommentAction::Reply);
    // Starting a reply cancels the edit and empties the input; the preview names c3's author.
    QCOMPARE(box->input()->toPlainText(), QString());
    auto* title = box->findChild<QLabel*>(u"commentPreviewTitle"_s);
    QCOMPARE(title->text(), u"Trả lời Nguyễn Văn An"_s);
}

void TestTaskDetail::composerMentionsAndKeys()
{
    auto f = std::make_shared<Fixture>();
    state::ProviderContainer c;
    useFixture(c, f);
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    TaskCommentBox* box = page.composer();
    CommentInput* input = box->input();
    input->setFocus();
    QTest::keyClicks(input, u"Chao @"_s);
    QCOMPARE(box->suggestions()->source()->rowCount(), 3); // the assignees and the owner, once each
    QTest::keyClicks(input, u"tran"_s);
    // "tran" without accents still matches the accented name, and only that one.
    QCOMPARE(box->suggestions()->source()->rowCount(), 1);
    QTest::keyClick(input, Qt::Key_Down); // clamped to the one entry
    QCOMPARE(box->highlightedSuggestion(), 0);
    QTest::keyClick(input, Qt::Key_Tab);
    // The inserted mention is the display name closed by a zero-width space and followed by a
    // space, and the mention query ends.
    QCOMPARE(input->toPlainText(), u"Chao @Trần Bình\u200B "_s);
    // "Chao " is 5 characters and "@" plus the 9-character name is 10, so the range is 5..15; the
    // zero-width space after it lies outside the range.
    QCOMPARE(input->mentionRanges(), (QList<TextSpan> {{5, 15}}));
    QVERIFY(!box->mentionQuery());
    QTest::keyClick(input, Qt::Key_Home);
    QTest::keyClicks(input, u"A"_s);
    // Typing one character at the start shifts the range by one, to 6..16.
    QCOMPARE(input->mentionRanges(), (QList<TextSpan> {{6, 16}}));
    // Shift+Enter types a line; Escape closes an open list.
    QTest::keyClick(input, Qt::Key_End);
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(input->toPlainText().endsWith(u"\n"_s));
    QTest::keyClicks(input, u"@"_s);
    QVERIFY(box->suggestions()->isVisible());
    QTest::keyClick(input, Qt::Key_Escape);
    QVERIFY(!box->suggestions()->isVisible());
    // Up and Down move the highlight, clamped; a click on a row inserts that person.
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClicks(input, u"@"_s);
    QCOMPARE(box->suggestions()->source()->rowCount(), 3);
    QTest::keyClick(input, Qt::Key_Up);
    // Up from the first row stays at 0, and three Downs over three rows stop at 2: the highlight
    // is clamped at both ends.
    QCOMPARE(box->highlightedSuggestion(), 0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(box->highlightedSuggestion(), 2);
    list::ListView* suggestions = box->suggestions();
    // The click goes to the second row, and the name inserted after the new line is that row's
    // person.
    QTest::mouseClick(suggestions->viewport(), Qt::LeftButton, {}, suggestions->rowRect(1).center());
    QVERIFY(input->toPlainText().endsWith(u"\n@Trần Bình\u200B "_s));
    QCOMPARE(input->mentionRanges().size(), 2);
    QVERIFY(!box->mentionQuery());
    QVERIFY(!suggestions->isVisible());
    QVERIFY(input->hasFocus());
    // Files: an empty one is skipped, a too large one refused by its toast, the others kept.
    QTemporaryDir dir;
    // A file of the given size, zero-filled by resize, in a temporary folder removed with the
    // test.
    const auto write = [&](const QString& name, qint64 size) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.resize(size);
        return file.fileName();
    };
    // The 0-byte file is dropped without a toast, and the one a byte over kMaxCommentFileBytes is
    // refused with its toast. A name without an extension is kept as generic binary.
    box->addDroppedFiles({write(u"a.png"_s, 10), write(u"empty.txt"_s, 0),
        write(u"huge.bin"_s, kMaxCommentFileBytes + 1), write(u"noext"_s, 5)});
    QVERIFY(waitUntil([&] { return box->pendingFiles().size() == 2; }, 3000));
    QCOMPARE(box->pendingFiles().at(0).mime, u"image/png"_s);
    QCOMPARE(box->pendingFiles().at(1).mime, u"application/octet-stream"_s);
    QCOMPARE(toastText(&page), u"huge.bin quá lớn — tối đa 100 MB"_s);
    // With files pending, the send button shows even before any text is typed.
    QVERIFY(box->sendButton()->isVisible());
    // A drop on the composer's zone adds to the same pending files.
    auto* zone = qobject_cast<TaskDropZone*>(box->parentWidget());
    QVERIFY(zone);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(write(u"drop.pdf"_s, 3))});
    // Both events are built before sending; the drag-enter marks the zone hovered, and the drop
    // emits filesDropped once for the whole list.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QSignalSpy dropped(zone, &TaskDropZone::filesDropped);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(zone, &enter);
    QVERIFY(zone->isHovered());
    QCoreApplication::sendEvent(zone, &drop);
    QCOMPARE(dropped.size(), 1);
    QVERIFY(waitUntil([&] { return box->pendingFiles().size() == 3; }, 3000));
    QCOMPARE(box->pendingFiles().at(2).mime, u"application/pdf"_s);
    // A copied picture pasted into the field is one more pending file, not text.
    auto* copied = new QMimeData;
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    copied->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(copied);
    const QString typed = input->toPlainText();
    input->setFocus();
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(waitUntil([&] { return box->pendingFiles().size() == 4; }, 3000));
    QCOMPARE(box->pendingFiles().at(3).name, u"image.png"_s);
    QCOMPARE(box->pendingFiles().at(3).mime, u"image/png"_s);
    // The pasted picture becomes a pending PNG named "image.png", and the typed text is left as it
    // was.
    QCOMPARE(input->toPlainText(), typed);
}

void TestTaskDetail::failedWritesShowToasts()
{
    // No backend in this container: every write throws, and each says so in its toast.
    auto f = std::make_shared<Fixture>();
    f->subtasks = {subtask(u"s1"_s, true)}; // done: the owner's completion stays offered
    TaskAttachment own;
    own.id = u"a1"_s;
    own.fileName = u"ke-hoach.pdf"_s;
    own.url = u"https://files.invalid/ke-hoach.pdf"_s;
    own.userId = u"owner"_s;
    f->attachments = {own};
    // The comment is the owner's own, so the owner may like it and delete it.
    f->comments = {comment(u"c1"_s, u"Của tôi"_s, std::nullopt, u"owner"_s)};
    state::ProviderContainer c;
    useFixture(c, f);
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    // Every subtask done: the owner is asked to confirm completion.
    QVERIFY(waitUntil([&] { return page.statusButtonLabels() == QStringList {u"Xác nhận hoàn thành"_s}; }, 3000));
    page.statusRow()->findChild<QPushButton*>(u"statusButton"_s)->click();
    QVERIFY(waitUntil([&] { return toastText(&page).startsWith(u"Không cập nhật được nhiệm vụ: "_s); }, 3000));
    // Each other write says what failed, with the error's text after it.
    const auto expectToast = [&](const QString& prefix) {
        return waitUntil(
            [&] { return toastText(&page).startsWith(prefix) && toastText(&page).size() > prefix.size(); }, 3000);
    };
    QVERIFY(waitUntil([&] { return page.findChild<QWidget*>(u"subtaskStatusAction"_s) != nullptr; }, 3000));
    // The subtask is done, so its status action reopens it; the write fails like the others.
    qobject_cast<QAbstractButton*>(page.findChild<QWidget*>(u"subtaskStatusAction"_s))->click();
    QVERIFY(expectToast(u"Không đổi được trạng thái task con: "_s));
    // The attachment was uploaded by the owner, so the owner gets its remove control.
    QVERIFY(waitUntil([&] { return page.findChild<QAbstractButton*>(u"attachmentRemove"_s) != nullptr; }, 3000));
    page.findChild<QAbstractButton*>(u"attachmentRemove"_s)->click();
    QVERIFY(expectToast(u"Không gỡ được tệp: "_s));
    TaskCommentList* list = page.comments();
    QVERIFY(waitUntil([&] { return list->shownCount() == 1; }, 3000));
    list->activate(0, CommentAction::Like);
    QVERIFY(expectToast(u"Không cập nhật được lượt thích: "_s));
    list->activate(0, CommentAction::Delete);
    QPushButton* yes = nullptr;
    // The search keeps the last visible "Xoá" button in the window, the one of the confirmation
    // that just opened.
    QVERIFY(waitUntil([&] {
        for (auto* b : page.window()->findChildren<QPushButton*>())
            if (b->text() == u"Xoá"_s && b->isVisible())
                yes = b;
        return yes != nullptr;
    }));
    yes->click();
    QVERIFY(expectToast(u"Không xoá được bình luận: "_s));
    // Sending fails whole: text and files stay.
    TaskCommentBox* box = page.composer();
    box->input()->setPlainText(u"Xin chào"_s);
    // A file given as bytes with a name and a mime, so sending would also need an upload.
    box->addFiles({{QByteArray("x"), u"a.txt"_s, u"text/plain"_s}});
    box->submit();
    QVERIFY(waitUntil([&] { return !box->isSending(); }, 3000));
    QCOMPARE(toastText(&page), u"Gửi bình luận thất bại. Thử lại."_s);
    QCOMPARE(box->input()->toPlainText(), u"Xin chào"_s);
    QCOMPARE(box->pendingFiles().size(), 1);
}

void TestTaskDetail::extensionBannerByRole_data()
{
    // Row columns: viewer, requester (empty when no request is pending), the requester's name,
    // whether the request carries a new date, the task status, whether the task has a due date,
    // the banner's line, and the texts expected in the banner and the commitment card.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("requester"); // "" = no extension pending
    QTest::addColumn<QString>("requesterName");
    QTest::addColumn<bool>("withNewDue");
    QTest::addColumn<TaskStatus>("status");
    QTest::addColumn<bool>("withDue");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("buttons"); // in the banner and the commitment card
    // The time and day/month come from the new due date the rows set, in the same hours:minutes
    // day/month form that formatDueShort produces.
    const QString asked = u" xin gia hạn tới 17:00 10/05"_s;
    const QString an = u"Nguyễn Văn An"_s;
    const QString wait = u"Đang chờ chủ nhiệm vụ duyệt."_s;
    const QStringList decide {u"Đồng ý"_s, u"Từ chối"_s};
    const QStringList own {u"Đổi yêu cầu"_s, u"Huỷ yêu cầu"_s};
    const QStringList commit {u"Tôi sẽ hoàn thành đúng hạn"_s, u"Xin gia hạn"_s};
    const TaskStatus open = TaskStatus::InProgress;
    // Approve and reject go to the owner. The requester sees their own request as "Bạn" with
    // change and cancel, and anyone else, or nobody signed in, sees the waiting line. An owner who
    // asked still decides, with the line in the second person.
    QTest::newRow("owner decides") << u"owner"_s << u"member"_s << an << true << open << true << an + asked << decide;
    QTest::newRow("requester changes") << u"member"_s << u"member"_s << an << true << open << true << u"Bạn"_s + asked
                                       << own;
    QTest::newRow("other assignee waits")
        << u"other"_s << u"member"_s << an << true << open << true << an + asked << QStringList {wait};
    QTest::newRow("owner who asked still decides")
        << u"owner"_s << u"owner"_s << u"Chủ Nhiệm"_s << true << open << true << u"Bạn"_s + asked << decide;
    QTest::newRow("nobody signed in waits")
        << QString() << u"member"_s << an << true << open << true << an + asked << QStringList {wait};
    // A blank name and no new date fall back to a generic line that names neither.
    QTest::newRow("blank name, no date") << u"other"_s << u"member"_s << u"  "_s << false << open << true
                                         << u"Thành viên xin gia hạn"_s << QStringList {wait};
    // Without a request, an assignee with an open task and a due date gets the commitment card; no
    // due date, a done task, or an owner as viewer shows nothing.
    QTest::newRow("assignee commits") << u"member"_s << QString() << QString() << false << open << true << QString()
                                      << commit;
    QTest::newRow("no due, nothing") << u"member"_s << QString() << QString() << false << open << false << QString()
                                     << QStringList {};
    QTest::newRow("done, nothing") << u"member"_s << QString() << QString() << false << TaskStatus::Done << true
                                   << QString() << QStringList {};
    QTest::newRow("owner commits nothing")
        << u"owner"_s << QString() << QString() << false << open << true << QString() << QStringList {};
    // A done task keeps showing a request still waiting; its owners decide it.
    QTest::newRow("done task, pending") << u"owner"_s << u"member"_s << an << true << TaskStatus::Done << true
                                        << an + asked << decide;
}

void TestTaskDetail::extensionBannerByRole()
{
    QFETCH(QString, user);
    QFETCH(QString, requester);
    QFETCH(QString, requesterName);
    QFETCH(bool, withNewDue);
    QFETCH(TaskStatus, status);
    QFETCH(bool, withDue);
    QFETCH(QString, line);
    QFETCH(QStringList, buttons);
    auto f = std::make_shared<Fixture>();
    f->user = user;
    f->task.status = status;
    if (!withDue)
        f->task.dueDate.reset();
    // A request exists only when a requester is named; its reason carries spaces that the banner
    // trims.
    if (!requester.isEmpty()) {
        PendingAction pa;
        pa.requestedBy = requester;
        pa.requesterName = requesterName;
        if (withNewDue)
            pa.extendNewDue = QDateTime(QDate(2031, 5, 10), QTime(17, 0));
        pa.reason = u"  Chờ số liệu  "_s;
        f->task.pendingAction = pa;
    }
    state::ProviderContainer c;
    useFixture(c, f);
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    // The body made before the page knew its width is replaced once; wait until it is gone.
    QVERIFY(waitUntil([&] { return page.findChildren<TaskDeadlineArea*>().size() == 1; }, 3000));
    auto* area = page.findChild<TaskDeadlineArea*>();
    QVERIFY(area);
    // Collects button texts from the banner, then from the commitment card, plus the waiting
    // label, in that order, so the comparison also checks which box each text comes from.
    const auto shownTexts = [&] {
        QStringList out;
        for (QWidget* box :
            {area->findChild<QWidget*>(u"extensionBanner"_s), area->findChild<QWidget*>(u"deadlineCommit"_s)}) {
            if (!box)
                continue;
            for (auto* b : box->findChildren<QPushButton*>())
                out.append(b->text());
            for (auto* l : box->findChildren<QLabel*>())
                if (l->text() == u"Đang chờ chủ nhiệm vụ duyệt."_s)
                    out.append(l->text());
        }
        return out;
    };
    QVERIFY2(waitUntil([&] { return shownTexts() == buttons; }, 3000), qPrintable(shownTexts().join(u'|')));
    auto* banner = area->findChild<QWidget*>(u"extensionBanner"_s);
    QCOMPARE(banner != nullptr, !requester.isEmpty());
    if (banner) {
        QCOMPARE(banner->findChild<QLabel*>(u"extensionLine"_s)->text(), line);
        // The reason line must show the trimmed reason after its label.
        bool reason = false;
        for (auto* l : banner->findChildren<QLabel*>())
            reason = reason || l->text() == u"Lý do: Chờ số liệu"_s;
        QVERIFY(reason);
        // A request never shows the commitment card.
        QVERIFY(!area->findChild<QWidget*>(u"deadlineCommit"_s));
    }
    // While an action runs, every button is disabled and the running one turns instead of its
    // label: white on a filled button, green or red on an outlined one.
    const auto spinnerOf = [&](const QString& name) -> QColor {
        QPushButton* b = nullptr;
        for (QPushButton* candidate : area->findChildren<QPushButton*>(name))
            if (candidate->isVisible())
                b = candidate;
        auto* spinner = b ? b->findChild<BtnSpinner*>() : nullptr;
        return spinner && b->text().isEmpty() && !b->isEnabled() ? spinner->colour() : QColor();
    };
    const auto runningLook = [&](const QString& running, const QString& turning, const QColor& colour,
                                 const QString& still, const QString& stillText) {
        // setBusy names the action that runs. A zero wait lets queued updates apply before the
        // buttons are read, and the area is reset afterwards so the next look starts idle.
        area->setBusy(true, running);
        QTest::qWait(0);
        QCOMPARE(spinnerOf(turning), colour);
        QPushButton* other = nullptr;
        for (QPushButton* candidate : area->findChildren<QPushButton*>(still))
            if (candidate->isVisible())
                other = candidate;
        QVERIFY(other && !other->isEnabled());
        QCOMPARE(other->text(), stillText);
        area->setBusy(false);
        QTest::qWait(0);
    };
    const QColor red = AppColors::dangerColor;
    if (buttons == QStringList {u"Đồng ý"_s, u"Từ chối"_s}) {
        runningLook(u"approve"_s, u"extensionApprove"_s, Qt::white, u"extensionReject"_s, u"Từ chối"_s);
        runningLook(u"reject"_s, u"extensionReject"_s, red, u"extensionApprove"_s, u"Đồng ý"_s);
    } else if (buttons.value(0) == u"Đổi yêu cầu"_s) {
        runningLook(u"change"_s, u"extensionChange"_s, AppColors::brandColor, u"extensionCancel"_s, u"Huỷ yêu cầu"_s);
        runningLook(u"cancel"_s, u"extensionCancel"_s, red, u"extensionChange"_s, u"Đổi yêu cầu"_s);
    } else if (buttons.value(0) == u"Tôi sẽ hoàn thành đúng hạn"_s) {
        // The commitment's confirm runs under an empty action name and spins white, while the
        // extension button beside it stays disabled with its label.
        runningLook(QString(), u"deadlineConfirm"_s, Qt::white, u"deadlineExtend"_s, u"Xin gia hạn"_s);
    }
    if (buttons == QStringList {u"Đồng ý"_s, u"Từ chối"_s}) {
        // Without a backend the decision fails: its toast, and the buttons come back.
        QVERIFY(clickShown(area, u"extensionApprove"_s, 3000));
        // The decision fails without a backend and shows the generic error text; afterwards the
        // approve button is enabled again with its label back.
        QVERIFY(waitUntil([&] { return toastText(&page) == u"Có lỗi, thử lại"_s; }, 3000));
        QVERIFY(waitUntil(
            [&] {
                auto* b = area->findChild<QPushButton*>(u"extensionApprove"_s);
                return b && b->isEnabled() && b->text() == u"Đồng ý"_s;
            },
            3000));
    }
}

void TestTaskDetail::reminderPickerLabels()
{
    auto f = std::make_shared<Fixture>(); // the owner; two assignees who are not owners
    state::ProviderContainer c;
    useFixture(c, f);
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    QPushButton* remind = nullptr;
    // The fixture's owner sees the reminder button, since both assignees are not owners.
    QVERIFY(waitUntil([&] { return (remind = shownButton(&page, u"remindMembers"_s)) != nullptr; }, 3000));
    QCOMPARE(remind->text(), u"Nhắc thành viên làm nhiệm vụ"_s);
    remind->click();
    RemindMemberPicker* picker = nullptr;
    QVERIFY(waitUntil([&] { return (picker = page.findChild<RemindMemberPicker*>()) != nullptr; }, 3000));
    QVERIFY(waitUntil([&] { return picker->isVisible(); }, 3000));
    QCOMPARE(picker->findChild<QLabel*>(u"remindPickerTitle"_s)->text(), u"Nhắc thành viên nào?"_s);
    QVERIFY(picker->width() <= 420);
    QPushButton* all = picker->toggleAllButton();
    QPushButton* send = picker->sendButton();
    // The toggle-all label, the send label and whether send is enabled, read together.
    const auto state = [&] { return QStringList {all->text(), send->text(), send->isEnabled() ? u"on"_s : u"off"_s}; };
    QCOMPARE(state(), (QStringList {u"Chọn tất cả"_s, u"Nhắc"_s, u"off"_s}));
    // A tap on a painted row ticks it.
    const auto tapRow = [&](int row) {
        QWidget* viewport = picker->view()->viewport();
        const QPointF at = QPointF(picker->view()->rowRect(row).center());
        QMouseEvent press(
            QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &press);
        QCoreApplication::sendEvent(viewport, &release);
    };
    tapRow(0);
    QCOMPARE(state(), (QStringList {u"Chọn tất cả"_s, u"Nhắc"_s, u"on"_s}));
    all->click();
    // With both rows ticked, the toggle offers to clear all and the send label names the count;
    // clearing disables send again.
    QCOMPARE(state(), (QStringList {u"Bỏ chọn hết"_s, u"Nhắc 2 người"_s, u"on"_s}));
    all->click();
    QCOMPARE(state(), (QStringList {u"Chọn tất cả"_s, u"Nhắc"_s, u"off"_s}));
    // The one ticked member is reminded; without a backend that fails in its own words.
    tapRow(1);
    // Row 1 is the assignee "other".
    QCOMPARE(picker->selectedIds(), QStringList {u"other"_s});
    send->click();
    // Sending closes the picker first; the toast for the failed reminder, naming the person,
    // follows.
    QVERIFY(waitUntil([&] { return !page.findChild<RemindMemberPicker*>(); }, 3000));

    QVERIFY2(waitUntil([&] { return toastText(&page) == u"Nhắc Trần Bình thất bại"_s; }, 3000),
        qPrintable(toastText(&page)));
    QVERIFY(waitUntil([&] { return !page.findChild<RemindMemberPicker*>(); }, 3000));
}

void TestTaskDetail::extensionSheetOnAnInjectedClock()
{
    QWidget window;
    window.resize(1000, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The clock is injected, so the sheet's quick choices count from a fixed 09:00.
    const QDateTime now(QDate(2026, 3, 4), QTime(9, 0));
    std::optional<ExtensionRequest> result;
    bool finished = false;
    const ExtensionClock clock = [now] { return now; };
    const auto run = [&]() -> QCoro::Task<> {
        // The due date passed is two hours after now, 11:00, so the baseline is that later due
        // date.
        result = co_await showExtensionRequestSheet(&window, now.addSecs(7200), clock);
        finished = true;
    };
    // The coroutine is held in a local while the clicks below drive the sheet; finished turns true
    // when the sheet's result comes back.
    auto task = run();
    QWidget* sheet = nullptr;
    QVERIFY(waitUntil([&] { return (sheet = window.findChild<QWidget*>(u"extensionRequest"_s)) != nullptr; }, 2000));
    auto* send = sheet->findChild<QPushButton*>(u"extensionSend"_s);
    QVERIFY(!send->isEnabled());
    // 11:00 plus three hours is 14:00, as the chosen line shows.
    sheet->findChild<QPushButton*>(u"extensionQuick1"_s)->click(); // +3 h from the later due date
    QCOMPARE(sheet->findChild<QLabel*>(u"extensionChosen"_s)->text(), u"Hạn mới: 14:00 04/03"_s);
    QVERIFY(!send->isEnabled()); // no reason yet
    auto* reason = sheet->findChild<QPlainTextEdit*>(u"extensionReason"_s);
    // A reason of spaces only does not enable sending, and the reason returned is trimmed.
    reason->setPlainText(u"   "_s);
    QVERIFY(!send->isEnabled());
    reason->setPlainText(u"  Chờ số liệu  "_s);
    QVERIFY(send->isEnabled());
    send->click();
    QVERIFY(waitUntil([&] { return finished; }, 2000));
    QVERIFY(result);
    // 7200 s to the due date plus 10800 s, the three hours of the first quick choice.
    QCOMPARE(result->newDue, now.addSecs(7200 + 10800));
    QCOMPARE(result->reason, u"Chờ số liệu"_s);
}

void TestTaskDetail::activityTab()
{
    auto f = std::make_shared<Fixture>();
    TaskActivityLog a;
    a.id = u"a1"_s;
    a.action = u"owner_change"_s;
    a.detail = u"Thêm: An"_s;
    a.createdAt = QDateTime::currentDateTime();
    a.actor = mini(u"owner"_s, u"Chủ Nhiệm"_s);
    // A copy turned into a second entry, with no detail and an empty actor.
    TaskActivityLog b = a;
    b.id = u"a2"_s;
    b.action = u"subtask_added"_s;
    b.detail.reset();
    b.actor = MiniProfile();
    f->activity = {a, b};
    state::ProviderContainer c;
    useFixture(c, f);
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* log = page.findChild<TaskActivityLogView*>();
    QCOMPARE(log->rowCount(), 0); // loads when the tab is first shown
    page.tabs()->setCurrentIndex(1);
    QVERIFY(waitUntil([&] { return log->rowCount() == 2; }, 3000));
    // The first sentence is the actor's name, the unknown action code shown raw, and the detail
    // after an arrow. With no actor name a generic user word is used instead, the known action is
    // translated, and no detail means no arrow.
    QCOMPARE(log->sentenceAt(0), u"Chủ Nhiệm owner_change → Thêm: An"_s);
    QCOMPARE(log->sentenceAt(1), u"Người dùng Thêm task con"_s);
}

void TestTaskDetail::commentTiles_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<QStringList>("subtitles");
    // In the wide layout, the picture is 96 px square at 0,0, and the video, 260 by 146, follows
    // after a 6 px gap at x 102. The card would need 102 + 260 + 6 + 240 = 608 px, more than 600,
    // so it wraps to y 152: the video's 146 plus the gap.
    const QString three = uR"([{"url":"https://x.invalid/a.png","type":"image"},)"
                          uR"({"url":"https://x.invalid/b.mp4","type":"video","size":2048},)"
                          uR"({"url":"https://x.invalid/c.pdf","type":"file","size":"12.5"}])"_s;
    // A picture and a video share the first line; the card wraps below the taller video.
    QTest::newRow("three kinds, wide") << three << 600
                                       << QList<QRect> {{0, 0, 96, 96}, {102, 0, 260, 146}, {0, 152, 240, 52}}
                                       << QStringList {u"Tệp"_s, u"2.0 KB"_s, u"Tệp"_s};
    // In a 200 px column the video shrinks to the column's width, 113 px tall, close to the shape
    // of its 260 by 146 wide size.
    QTest::newRow("video in a narrow column") << uR"([{"url":"https://x.invalid/b.mp4","type":"video"}])"_s << 200
                                              << QList<QRect> {{0, 0, 200, 113}} << QStringList {u"Video"_s};
    // Bare addresses become pictures, 96 px square, side by side with the 6 px gap.
    QTest::newRow("two addresses side by side")
        << uR"(["https://x.invalid/1.png","https://x.invalid/2.png"])"_s << 300
        << QList<QRect> {{0, 0, 96, 96}, {102, 0, 96, 96}} << QStringList {u"Tệp"_s, u"Tệp"_s};
    QTest::newRow("audio without a name") << uR"([{"url":"https://x.invalid/d/song.mp3","type":"audio"}])"_s << 600
                                          << QList<QRect> {{0, 0, 240, 52}} << QStringList {u"Âm thanh"_s};
}

void TestTaskDetail::commentTiles()
{
    QFETCH(QString, value);
    QFETCH(int, width);
    QFETCH(QList<QRect>, rects);
    QFETCH(QStringList, subtitles);
    const QList<CommentAttachment> files = tl::parseAttachments(value);
    // Laid out from origin 0,0 within the given width.
    QCOMPARE(layoutCommentTiles(files, 0, 0, width), rects);
    QStringList shown;
    for (const CommentAttachment& f : files)
        shown << commentFileSubtitle(f);
    // 2048, a JSON number, shows as "2.0 KB". Without a usable size the subtitle is a word
    // instead, as for the picture, the size stored as the string "12.5", the video without a size,
    // and the audio.
    QCOMPARE(shown, subtitles);
    if (files.first().type == u"audio"_s)
        QCOMPARE(commentFileName(files.first()), u"song.mp3"_s); // saved under the address's last segment
}

void TestTaskDetail::commentFilesAndDialogs()
{
    QTemporaryDir dir;
    test::ScriptedServer server;
    QVERIFY(server.listen());
    int answers = 0;
    // The handler counts requests: the first gets a 500, and each later one gets 4096 bytes sent
    // in 1024-byte pieces.
    server.on("GET", "/bao-cao.pdf", [&](const test::ScriptedRequest&) {
        // The first download fails; the next one arrives in pieces.
        if (answers++ == 0)
            return test::ScriptedResponse::text(500, "loi");
        test::ScriptedResponse r = test::ScriptedResponse::text(200, QByteArray(4096, 'x'));
        r.pieceBytes = 1024;
        return r;
    });
    const QString url = server.url().toString() + u"/bao-cao.pdf"_s;
    auto f = std::make_shared<Fixture>();
    TaskComment files = comment(u"c1"_s, u"Tài liệu đây"_s);
    // Marked as edited, so its row shows the edited mark that opens the history.
    files.edited = true;
    files.imageUrl = uR"([{"url":"https://x.invalid/a.png","type":"image"},)"
                     uR"({"url":"%1","type":"file","name":"bao-cao.pdf","size":"10"}])"_s.arg(url);
    f->comments = {files, comment(u"c2"_s, u"Nhắn anh nhé"_s, std::nullopt, u"owner"_s),
        comment(u"c3"_s, u"[Hệ thống] Đã đổi hạn chót"_s, std::nullopt, u"owner"_s)};
    f->comments[1].author.avatarUrl = u"https://x.invalid/chu.png"_s;
    state::ProviderContainer c;
    useFixture(c, f);
    auto downloads = std::make_shared<FileDownloadService>(dir.path(), dir.path());
    c.overrideWith(fileDownloadServiceProvider, [downloads](Ref&) { return downloads; });
    // Each save dialog takes the next answer: the first is cancelled (an empty path), the second
    // saves to the plain name, and the third to the numbered one.
    auto saveAnswers = std::make_shared<QStringList>(
        QStringList {QString(), dir.filePath(u"bao-cao.pdf"_s), dir.filePath(u"bao-cao (1).pdf"_s)});
    c.overrideWith(taskFilePickerProvider, [saveAnswers](Ref&) {
        TaskFilePicker p;
        p.saveAs = [saveAnswers](QWidget*, const QString&) { return saveAnswers->takeFirst(); };
        return p;
    });
    c.overrideWith(commentEditHistoryProvider, [](Ref&, const QString&) -> QCoro::Task<QList<CommentEditHistoryEntry>> {
        co_return QList<CommentEditHistoryEntry> {{u"h2"_s, u"Bản thứ hai"_s, QDateTime::currentDateTime()},
            {u"h1"_s, u"Bản đầu"_s, QDateTime::currentDateTime().addSecs(-60)}};
    });
    auto opened = std::make_shared<QStringList>();
    // The user already has a direct chat with "owner", so the message button can open it without
    // creating one; opened records each id that is opened.
    c.overrideWith(taskChatAccessProvider, [opened](Ref&) {
        TaskChatAccess a;
        GroupWithPreview dm;
        dm.group.id = u"g-dm"_s;
        dm.group.type = GroupType::Dm;
        dm.dmPeerUserId = u"owner"_s;
        a.groups = [dm] { return QList<GroupWithPreview> {dm}; };
        a.open = [opened](QWidget*, const QString& id) { opened->append(id); };
        return a;
    });
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    TaskCommentList* list = page.comments();
    QVERIFY(waitUntil([&] { return list->shownCount() == 3; }, 3000));
    // "Sửa" and "Xoá" only under the user's own comments that are not system comments.
    QCOMPARE(list->rowActions(0), (QList<CommentAction> {CommentAction::Like, CommentAction::Reply}));
    QCOMPARE(list->rowActions(1),
        (QList<CommentAction> {CommentAction::Like, CommentAction::Reply, CommentAction::Edit, CommentAction::Delete}));
    QCOMPARE(list->rowActions(2), (QList<CommentAction> {CommentAction::Like, CommentAction::Reply}));
    QCOMPARE(list->tileRect(0, 0).size(), QSize(96, 96));
    QCOMPARE(list->tileRect(0, 1).size(), QSize(240, 52));
    // The card: a cancelled save dialog changes nothing; a failed download says so and offers a retry.
    QWidget* viewport = list->view()->viewport();
    // First click: the dialog is cancelled, so nothing is fetched, the state stays idle and no
    // toast shows.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, list->tileRect(0, 1).center());
    QCOMPARE(list->fileStates()->at(url).state, FileDlState::Idle);
    QCOMPARE(toastText(&page), QString());
    // Second click: saved under the plain name, the server answers 500, and the state becomes an
    // error with its toast.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, list->tileRect(0, 1).center());
    QVERIFY(waitUntil([&] { return list->fileStates()->at(url).state == FileDlState::Error; }, 5000));
    QCOMPARE(toastText(&page), u"Tải tệp thất bại"_s);
    // Third click retries: the dialog asks again, gets the numbered name, and the four pieces
    // arrive as 4096 bytes.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, list->tileRect(0, 1).center());
    QVERIFY(waitUntil([&] { return list->fileStates()->at(url).state == FileDlState::Downloaded; }, 5000));
    QCOMPARE(list->fileStates()->at(url).path, dir.filePath(u"bao-cao (1).pdf"_s));
    QCOMPARE(QFileInfo(dir.filePath(u"bao-cao (1).pdf"_s)).size(), 4096);
    // "đã chỉnh sửa" opens the earlier versions, newest first.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, list->editedMarkRect(0).center());
    CommentEditHistoryDialog* history = nullptr;
    QVERIFY(waitUntil([&] {
        history = page.window()->findChild<CommentEditHistoryDialog*>();
        return history && history->bodyState() == u"list"_s;
    }));
    QStringList versions;
    for (QLabel* l : history->findChildren<QLabel*>(u"oldContent"_s))
        versions << l->text();
    QCOMPARE(versions, (QStringList {u"Bản thứ hai"_s, u"Bản đầu"_s}));
    history->findChild<QPushButton*>(u"commentEditHistoryClose"_s)->click();
    QVERIFY(waitUntil([&] { return !page.window()->findChild<CommentEditHistoryDialog*>(); }));
    // The author's avatar: shared groups fail to load here (no backend) and read as none;
    // "Nhắn tin" opens the existing direct chat with no call.
    const QRect row = list->view()->rowRect(1);
    const CommentRowStyle& st = AppTheme::of(&page).lists.comment;
    QTest::mouseClick(viewport, Qt::LeftButton, {},
        row.topLeft() + QPoint(int(st.padding.left() + st.avatarSize / 2), int(st.padding.top() + st.avatarSize / 2)));
    CommentUserDialog* card = nullptr;
    QVERIFY(waitUntil([&] {
        card = page.window()->findChild<CommentUserDialog*>();
        return card && !card->isLoading();
    }));
    QCOMPARE(card->findChild<QLabel*>(u"commentUserName"_s)->text(), u"Chủ Nhiệm"_s);
    // The shared groups cannot load without a backend and count as none.
    QCOMPARE(card->findChild<QLabel*>(u"commentUserCount"_s)->text(), u"Nhóm chung (0)"_s);
    // The picture opens on its own (it cannot load here: the person mark); a tap closes it.
    QTest::mouseClick(card->findChild<QWidget*>(u"commentUserAvatar"_s), Qt::LeftButton);
    QWidget* fullAvatar = nullptr;
    QVERIFY(waitUntil([&] { return (fullAvatar = page.window()->findChild<QWidget*>(u"fullAvatar"_s)) != nullptr; }));
    QTest::mouseClick(fullAvatar, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !page.window()->findChild<QWidget*>(u"fullAvatar"_s); }));
    card->messageButton()->click();
    QCOMPARE(*opened, QStringList {u"g-dm"_s});
    QVERIFY(waitUntil([&] { return !page.window()->findChild<CommentUserDialog*>(); }));
}

void TestTaskDetail::composerThumbnails()
{
    auto f = std::make_shared<Fixture>();
    state::ProviderContainer c;
    useFixture(c, f);
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // A real PNG in memory, so the thumbnail can decode it as a picture.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    TaskCommentBox* box = page.composer();
    box->addFiles({{png, u"anh.png"_s, u"image/png"_s}, {QByteArray("%PDF"), u"bao-cao.pdf"_s, u"application/pdf"_s}});
    const QList<PendingFileThumbnail*> tiles = box->findChildren<PendingFileThumbnail*>();
    QCOMPARE(tiles.size(), 2);
    QVERIFY(tiles.at(0)->isPicture());
    QVERIFY(!tiles.at(1)->isPicture());
    QTest::mouseClick(tiles.at(1), Qt::LeftButton);
    // A PDF tile is not a picture, so clicking it opens no full view.
    QVERIFY(!page.window()->findChild<QWidget*>(u"fullImage"_s));
    // Only a picture opens full size; Escape closes it.
    QTest::mouseClick(tiles.at(0), Qt::LeftButton);
    QWidget* full = page.window()->findChild<QWidget*>(u"fullImage"_s);
    QVERIFY(full);
    QTest::keyClick(full, Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return !page.window()->findChild<QWidget*>(u"fullImage"_s); }));
    // The remove mark drops that file alone.
    tiles.at(0)->findChild<QAbstractButton*>(u"pendingFileRemove"_s)->click();
    QCOMPARE(box->pendingFiles().size(), 1);
    QCOMPARE(box->pendingFiles().first().name, u"bao-cao.pdf"_s);
}

void TestTaskDetail::fullImageZoomsAndPans()
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    showFullImage(&window, picture);
    // QPointer goes null when the view is deleted, which is how the closing checks below observe
    // it.
    QPointer<FullImageView> view = window.findChild<FullImageView*>();
    QVERIFY(view);
    QVERIFY(waitUntil([&] { return view->width() > 0 && view->fittedRect().width() > 0; }, 2000));
    const QPointF centre = QRectF(view->rect()).center();
    const auto wheel = [&](int dy, QPointF at) {
        QWheelEvent e(
            at, view->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &e);
    };
    // The wheel zooms about the pointer: the point under it stays put.
    const QPointF at = centre + QPointF(60, 40);
    // One notch of 120 gives a scale of 1.2, and the transform maps the pointer's point onto
    // itself.
    wheel(120, at);
    QCOMPARE(view->scale(), 1.2);
    QVERIFY((view->transform().map(at) - at).manhattanLength() < 0.01);
    // Repeated notches stop at kMaxScale going up and at kMinScale going down.
    for (int i = 0; i < 20; ++i)
        wheel(120, at);
    QCOMPARE(view->scale(), FullImageView::kMaxScale);
    for (int i = 0; i < 40; ++i)
        wheel(-120, at);
    QCOMPARE(view->scale(), FullImageView::kMinScale);
    // Below 1 the picture stays centred.
    QVERIFY((view->transform().map(centre) - centre).manhattanLength() < 0.01);
    // A touchpad pinch zooms too.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, centre,
        view->mapTo(view->window(), centre), view->mapToGlobal(centre), 1.5, QPointF());
    // The pinch gesture carries a value of 1.5, and the view's scale is expected to be 2.0 after
    // it.
    QCoreApplication::sendEvent(view, &pinch);
    QCOMPARE(view->scale(), 2.0);
    // A drag pans, within the picture's area, and does not close the view.
    const QTransform before = view->transform();
    // Five moves of (−20, −10) add up to a pan of exactly (−100, −50).
    QTest::mousePress(view, Qt::LeftButton, {}, centre.toPoint());
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(view, (centre + QPointF(-20 * step, -10 * step)).toPoint());
    QTest::mouseRelease(view, Qt::LeftButton, {}, (centre + QPointF(-100, -50)).toPoint());
    QCOMPARE(view->transform().dx() - before.dx(), -100.0);
    QCOMPARE(view->transform().dy() - before.dy(), -50.0);
    // Thirty drags of −300 px push as far left as allowed: the offset stops at W·(1 − s) for a
    // view W wide at scale s, which at scale 2 is minus the view's width, where the picture's
    // right edge meets the view's.
    for (int i = 0; i < 30; ++i) {
        QTest::mousePress(view, Qt::LeftButton, {}, centre.toPoint());
        QTest::mouseMove(view, (centre + QPointF(-40, 0)).toPoint());
        QTest::mouseMove(view, (centre + QPointF(-300, 0)).toPoint());
        QTest::mouseRelease(view, Qt::LeftButton, {}, (centre + QPointF(-300, 0)).toPoint());
    }
    QCOMPARE(view->transform().dx(), view->width() * (1 - view->scale()));
    // Waiting past the double-click interval lets any pending tap handling run, so the check
    // proves the drags did not close the view.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(view);
    // A double click resets the view and keeps it open.
    QTest::mouseDClick(view, Qt::LeftButton, {}, centre.toPoint());
    QCOMPARE(view->transform(), QTransform());
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(view);
    // A tap closes it.
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
    QVERIFY(waitUntil([&] { return !view; }, 3000));
}

void TestTaskDetail::markReadOnOpenAndGrowth()
{
    // Checks which notifications count as read when the page opens and while it stays open.
    auto f = std::make_shared<Fixture>();
    f->comments = {comment(u"c1"_s, u"Một"_s)};
    state::ProviderContainer c;
    useFixture(c, f);
    c.overrideWith(systemNotifsProvider, [] {
        return std::make_unique<FixtureNotifs>(
            QList<AppNotification> {notif(u"n1"_s, u"t1"_s), notif(u"n2"_s, u"t2"_s)});
    });
    // The notifier is the FixtureNotifs made by the override above, so the cast gives access to
    // put().
    auto* inbox = static_cast<FixtureNotifs*>(c.notifier(systemNotifsProvider));
    QVERIFY(waitUntil([&] { return c.read(systemNotifsProvider).hasValue(); }));
    const auto unread = [&] {
        QStringList ids;
        for (const AppNotification& n : c.read(systemNotifsProvider).value())
            if (!n.isRead())
                ids << n.id;
        return ids;
    };
    // n1 belongs to t1, the task opened here, and n2 to t2.
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.show();
    // Opening reads this task's notifications only.
    QVERIFY(waitUntil([&] { return unread() == QStringList {u"n2"_s}; }));
    auto* comments = static_cast<FixtureComments*>(c.notifier(taskCommentsProvider(u"t1"_s)));
    QVERIFY(waitUntil([&] { return page.comments()->shownCount() == 1; }));
    // A new comment while open reads again; a deleted one does not.
    inbox->put({notif(u"n3"_s, u"t1"_s), notif(u"n2"_s, u"t2"_s)});
    // A new comment arrives together with n3 for t1, so n3 is read as well.
    comments->publish({comment(u"c1"_s, u"Một"_s), comment(u"c2"_s, u"Hai"_s)});
    QVERIFY(waitUntil([&] { return unread() == QStringList {u"n2"_s}; }));
    inbox->put({notif(u"n4"_s, u"t1"_s), notif(u"n2"_s, u"t2"_s)});
    // This update removes c1 instead of adding, so n4 stays unread; the short wait gives any wrong
    // read time to happen.
    comments->publish({comment(u"c2"_s, u"Hai"_s)});
    QTest::qWait(50);
    QCOMPARE(unread(), (QStringList {u"n4"_s, u"n2"_s}));
}

void TestTaskDetail::ownersCannotBeEmptied()
{
    auto f = std::make_shared<Fixture>();
    state::ProviderContainer c;
    useFixture(c, f);
    c.overrideWith(allProfilesProvider, [](Ref&) -> QCoro::Task<QList<Profile>> {
        Profile owner;
        owner.id = u"owner"_s;
        owner.displayName = u"Chủ Nhiệm"_s;
        co_return QList<Profile> {owner};
    });
    // Profiles are loaded before the page is built, so the picker lists the owner at once.
    QVERIFY(waitUntil([&] { return c.read(allProfilesProvider).hasValue(); }));
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    page.resize(1100, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QAbstractButton* edit = nullptr;
    QVERIFY(waitUntil([&] { return (edit = page.findChild<QAbstractButton*>(u"editOwners"_s)) != nullptr; }));
    // Clicks the edit control and waits, for the default time, for the picker in the page's
    // window; returns nullptr when it does not appear.
    const auto openPicker = [&]() -> QWidget* {
        edit->click();
        QWidget* picker = nullptr;
        waitUntil([&] { return (picker = page.window()->findChild<QWidget*>(u"assigneePicker"_s)) != nullptr; });
        return picker;
    };
    // The close button gives nothing: no write, no message.
    QWidget* picker = openPicker();
    QVERIFY(picker);
    picker->findChild<QAbstractButton*>(u"pickerClose"_s)->click();
    QVERIFY(waitUntil([&] { return !page.window()->findChild<QWidget*>(u"assigneePicker"_s); }));
    QCOMPARE(toastText(&page), QString());
    // Unticking the only owner and confirming is refused before anything is written.
    picker = openPicker();
    QVERIFY(picker);
    auto* people = picker->findChild<list::ListView*>();
    QVERIFY(waitUntil([&] { return people->source() && people->source()->rowCount() == 1; }));
    // Tapping the one row unticks the only owner; confirming is then refused with a toast and
    // nothing is written.
    QTest::mouseClick(people->viewport(), Qt::LeftButton, {}, people->rowRect(0).center());
    picker->findChild<QAbstractButton*>(u"pickerDone"_s)->click();
    QVERIFY(waitUntil([&] { return toastText(&page) == u"Phải có ít nhất một người giao việc"_s; }));
}

void TestTaskDetail::rowsOpenOnlyWebAddresses()
{
    // Only http and https addresses with a host count; a local file, a script scheme, ftp, an
    // https address with no host, and the empty string do not.
    for (const auto& [url, web] : QList<std::pair<QString, bool>> {{u"https://files.invalid/a.png"_s, true},
             {u"http://127.0.0.1:9/a.png"_s, true}, {u"file:///etc/passwd"_s, false}, {u"javascript:alert(1)"_s, false},
             {u"ftp://files.invalid/a.png"_s, false}, {u"https:///a.png"_s, false}, {QString(), false}})
        QCOMPARE(isWebAddress(url), web);
    // A picture attachment and a comment picture open the viewer only from a web address.
    auto f = std::make_shared<Fixture>();
    const auto picture = [](const QString& id, const QString& url) {
        TaskAttachment a;
        a.id = id;
        a.fileName = id + u".png"_s;
        a.mimeType = u"image/png"_s;
        a.url = url;
        a.userId = u"owner"_s;
        return a;
    };
    f->attachments
        = {picture(u"local"_s, u"file:///etc/passwd"_s), picture(u"web"_s, u"https://files.invalid/w.png"_s)};
    // A comment whose only picture is a local file address.
    TaskComment c1 = comment(u"c1"_s, QString());
    c1.imageUrl = u"file:///etc/passwd"_s;
    f->comments = {c1};
    state::ProviderContainer c;
    useFixture(c, f);
    auto opened = std::make_shared<QStringList>();
    // The opener records the address of the item it was asked to open.
    c.overrideWith(taskMediaOpenerProvider, [opened](Ref&) {
        return TaskMediaOpener([opened](QWidget*, int index, const QList<TaskMediaItem>& items, const QString&) {
            opened->append(items.value(index).url);
        });
    });
    TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
    state::attachContainer(&page, &c); // the opener is found through the window's container
    page.resize(1100, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget* local = nullptr;
    QWidget* web = nullptr;
    QVERIFY(waitUntil([&] {
        local = page.findChild<QWidget*>(u"attachment:local"_s);
        web = page.findChild<QWidget*>(u"attachment:web"_s);
        return local && web;
    }));
    // Three clicks follow: the local attachment, the web one, and the comment's local picture.
    // Only the web one reaches the opener.
    QTest::mouseClick(local, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(web, Qt::LeftButton, {}, QPoint(20, 20));
    TaskCommentList* list = page.comments();
    QVERIFY(waitUntil([&] { return list->shownCount() == 1; }));
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->tileRect(0, 0).center());
    QCOMPARE(*opened, QStringList {u"https://files.invalid/w.png"_s});
}

void TestTaskDetail::attachmentDownloadButton()
{
    QTemporaryDir dir;
    test::ScriptedServer server;
    QVERIFY(server.listen());
    int answers = 0;
    // The first download gets a 500, and each later one gets 2048 bytes.
    server.on("GET", "/k.pdf", [&](const test::ScriptedRequest&) {
        return answers++ == 0 ? test::ScriptedResponse::text(500, "loi")
                              : test::ScriptedResponse::text(200, QByteArray(2048, 'k'));
    });
    auto f = std::make_shared<Fixture>();
    TaskAttachment a;
    a.id = u"k"_s;
    a.fileName = u"k.pdf"_s;
    a.mimeType = u"application/pdf"_s;
    a.fileSize = 2048;
    a.url = server.url().toString() + u"/k.pdf"_s;
    a.userId = u"member"_s;
    f->attachments = {a};
    state::ProviderContainer c;
    useFixture(c, f);
    auto downloads = std::make_shared<FileDownloadService>(dir.path(), dir.path());
    c.overrideWith(fileDownloadServiceProvider, [downloads](Ref&) { return downloads; });
    // The first save dialog is cancelled, the second names k.pdf, and the third k-2.pdf.
    auto saveAnswers
        = std::make_shared<QStringList>(QStringList {QString(), dir.filePath(u"k.pdf"_s), dir.filePath(u"k-2.pdf"_s)});
    c.overrideWith(taskFilePickerProvider, [saveAnswers](Ref&) {
        TaskFilePicker p;
        p.saveAs = [saveAnswers](QWidget*, const QString&) { return saveAnswers->takeFirst(); };
        return p;
    });
    const auto button = [](QWidget* page) { return page->findChild<IconButton*>(u"attachmentDownload"_s); };
    {
        TaskDetailPage page(c, u"t1"_s, true, TaskNavigation {});
        page.resize(1100, 900);
        page.show();
        QVERIFY(waitUntil([&] { return button(&page) != nullptr; }));
        QCOMPARE(button(&page)->toolTip(), u"Tải về"_s);
        // The cancelled dialog sends no request (answers stays 0), and the button keeps its
        // download tooltip.
        button(&page)->click(); // the save dialog is cancelled
        QTest::qWait(50);
        QCOMPARE(button(&page)->toolTip(), u"Tải về"_s);
        QCOMPARE(answers, 0);
        // Saved as k.pdf, the fetch fails: the tooltip turns to retry and the failure toast shows.
        button(&page)->click();
        QVERIFY(waitUntil([&] { return button(&page)->toolTip() == u"Tải lại"_s; }));
        QCOMPARE(toastText(&page), u"Tải tệp thất bại"_s);
        // The retry asks for a path again and saves to k-2.pdf; the button then opens the
        // containing folder.
        button(&page)->click();
        QVERIFY(waitUntil([&] { return button(&page)->toolTip() == u"Mở thư mục chứa tệp"_s; }));
        QCOMPARE(toastText(&page), u"Đã tải về k.pdf"_s);
        QCOMPARE(QFileInfo(dir.filePath(u"k-2.pdf"_s)).size(), 2048);
    }
    // A page opened later finds the saved copy and starts with the folder mark.
    TaskDetailPage again(c, u"t1"_s, true, TaskNavigation {});
    // The download service is shared through the container, so a new page sees the finished
    // download without fetching again, as the unchanged request count shows.
    again.show();
    QVERIFY(waitUntil([&] { return button(&again) && button(&again)->toolTip() == u"Mở thư mục chứa tệp"_s; }));
    QCOMPARE(answers, 2);
}

void TestTaskDetail::htmlViewerReadsOnlyTheDocument()
{
    test::ScriptedServer server;
    QVERIFY(server.listen());
    const QString base = server.url().toString();
    // A 1×1 PNG as a data: address.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    const QString dataUrl = u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
    // The document points at a stylesheet, a script, a remote picture, a local file, a frame, an
    // inline picture and a link; only the document itself may be fetched.
    const QByteArray doc = (u"<html><head><link rel=\"stylesheet\" href=\""_s + base + u"/s.css\"><script src=\""_s
        + base + u"/x.js\">alert(1)</script></head><body><h1>Báo cáo</h1><img src=\""_s + base
        + u"/remote.png\" alt=\"xa\"><img src=\"file:///etc/hostname\"><iframe src=\""_s + base
        + u"/frame.html\"></iframe><img src=\""_s + dataUrl + u"\"><a href=\""_s + base
        + u"/link\">liên kết</a></body></html>"_s)
                               .toUtf8();
    server.on(
        "GET", "/doc.html", [doc](const test::ScriptedRequest&) { return test::ScriptedResponse::text(200, doc); });
    server.on(
        "GET", "/missing.html", [](const test::ScriptedRequest&) { return test::ScriptedResponse::text(404, "no"); });
    int popped = 0;
    // No task name is given, so the title falls back to a generic label; the second navigation
    // callback counts the back presses.
    TaskHtmlViewerPage page(u"t1"_s, base + u"/doc.html"_s, std::nullopt, TaskNavigation {{}, [&] { ++popped; }, {}});
    page.resize(800, 700);
    page.show();
    QVERIFY(waitUntil([&] { return page.isLoaded(); }, 5000));
    QTest::qWait(100);
    QCOMPARE(page.findChild<QLabel*>(u"htmlTitle"_s)->text(), u"Tài liệu HTML"_s);
    QVERIFY(page.browser()->toPlainText().contains(u"Báo cáo"_s));
    // One request in all, for the document: none of its references was fetched.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().path, QByteArray("/doc.html"));
    // The inline picture loads from its own data, the local file gives nothing, and links do not
    // open.
    QVERIFY(!page.browser()->loadResource(QTextDocument::ImageResource, QUrl(dataUrl)).isNull());
    QVERIFY(page.browser()->loadResource(QTextDocument::ImageResource, QUrl(u"file:///etc/hostname"_s)).isNull());
    QVERIFY(!page.browser()->openLinks());
    // A tapped data: picture opens in a black dialog that zooms and pans; a tap on the picture
    // keeps it open, Escape closes it.
    QImage tapped(120, 80, QImage::Format_RGB32);
    tapped.fill(Qt::blue);
    // A tapped picture opens a zoom view, where one wheel notch applies kWheelStep once. Unlike
    // the full image view, a click keeps it open.
    emit page.browser()->imageTapped(tapped);
    QPointer<FullImageView> zoom = page.findChild<FullImageView*>(u"htmlImageZoom"_s);
    QVERIFY(zoom);
    QVERIFY(waitUntil([&] { return zoom->isVisible() && zoom->width() > 0; }, 2000));
    const QPointF mid = QRectF(zoom->rect()).center();
    QWheelEvent in(
        mid, zoom->mapToGlobal(mid), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(zoom, &in);
    QCOMPARE(zoom->scale(), FullImageView::kWheelStep);
    QTest::mouseClick(zoom, Qt::LeftButton, {}, mid.toPoint());
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(zoom);
    QTest::keyClick(zoom, Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return !zoom; }, 3000));
    page.findChild<QAbstractButton*>(u"htmlBack"_s)->click();
    QCOMPARE(popped, 1);

    // A 404 shows the error line with its prefix. A local file address shows the error without any
    // request, so the server's count grows only by the missing page.
    TaskHtmlViewerPage failed(std::nullopt, base + u"/missing.html"_s, u"a.html"_s, TaskNavigation {});
    failed.show();
    QVERIFY(waitUntil([&] { return failed.errorLine()->isVisible(); }, 5000));
    QVERIFY(failed.errorLine()->text().startsWith(u"Không tải được nội dung: "_s));
    TaskHtmlViewerPage local(std::nullopt, u"file:///etc/hostname"_s, u"a.html"_s, TaskNavigation {});
    local.show();
    QVERIFY(waitUntil([&] { return local.errorLine()->isVisible(); }, 2000));
    QCOMPARE(server.requests().size(), 2);
}

void TestTaskDetail::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::newRow("light_wide") << false << 1200;
    QTest::newRow("dark_wide") << true << 1200;
    QTest::newRow("light_narrow") << false << 480;
    QTest::newRow("dark_narrow") << true << 480;
}

void TestTaskDetail::screenshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Runs only when a folder is given through the environment; each data row writes two pictures
    // named after its tag.
    const QString dir = qEnvironmentVariable("TEAMLUME_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("TEAMLUME_SCREENSHOT_DIR is not set");
    auto f = std::make_shared<Fixture>();
    f->task.description = u"Đặt phòng, gửi thư mời và chuẩn bị tài liệu cho hội nghị khách hàng."_s;
    f->subtasks = {subtask(u"1"_s, true), subtask(u"2"_s, false, QDateTime::currentDateTime().addDays(-1)),
        subtask(u"3"_s, false)};
    f->subtasks[1].assignee = mini(u"member"_s, u"Nguyễn Văn An"_s);
    f->subtasks[1].assigneeId = u"member"_s;
    TaskAttachment att;
    att.id = u"a"_s;
    att.fileName = u"ke-hoach.pdf"_s;
    att.fileSize = 123456;
    att.mimeType = u"application/pdf"_s;
    att.url = u"https://files.invalid/ke-hoach.pdf"_s;
    att.userId = u"owner"_s;
    f->attachments = {att};
    f->comments = {comment(u"c1"_s, u"Đã đặt phòng hội nghị tầng 3."_s),
        comment(u"c2"_s, u"Cảm ơn @Nguyễn Văn An\u200B, nhớ gửi thư mời nhé"_s, u"c1"_s, u"owner"_s)};
    f->comments[0].edited = true;
    f->comments[0].imageUrl
        = uR"([{"url":"https://files.invalid/phong.jpg","type":"image"},)"
          uR"({"url":"https://files.invalid/tour.mp4","type":"video","name":"tour.mp4","size":"5242880"},)"
          uR"({"url":"https://files.invalid/hop-dong.pdf","type":"file","name":"hop-dong.pdf","size":"48213"}])"_s;
    state::ProviderContainer c;
    useFixture(c, f);
    QWidget window;
    ThemeHost::install(&window, dark ? ThemeMode::Dark : ThemeMode::Light);
    // Created with the window as parent, so the window deletes it; widths of 900 and more get the
    // true flag.
    auto* page = new TaskDetailPage(c, u"t1"_s, width >= 900, TaskNavigation {}, &window);
    window.resize(width, 1000);
    page->resize(width, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The pause lets loads and layout settle before the grab.
    QTest::qWait(300);
    QVERIFY(window.grab().save(QDir(dir).filePath(u"task_detail_%1.png"_s.arg(QTest::currentDataTag()))));
    // The comments at the end of the page.
    for (QScrollArea* area : page->findChildren<QScrollArea*>())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // The short wait lets the scrolled content repaint before the second grab.
    QTest::qWait(100);
    QVERIFY(window.grab().save(QDir(dir).filePath(u"task_detail_%1_comments.png"_s.arg(QTest::currentDataTag()))));
}

void TestTaskDetail::ownerAndAssigneeWorkATask()
{
    connectBackend();
    // connectBackend reports setup failures with QVERIFY, which only returns from it; this check
    // stops the test as well.
    if (QTest::currentTestFailed())
        return;
    Backend& b = *backend_;
    // The owner makes a task with the member assigned and one comment.
    const QString title = backend::test::uniqueName(u"Việc chi tiết "_s);
    const QString taskId = insertTask(title);
    QVERIFY(!taskId.isEmpty());
    // The owner's and the member's pages each use their own client and container, so each side
    // loads what the backend gives that user.
    const auto container = [&](supabase::SupabaseClient* cl, const QString& id) { return backendContainer(cl, id); };
    auto ownerC = container(b.ownerClient.get(), b.owner.userId);
    auto memberC = container(b.memberClient.get(), b.member.userId);
    int popped = 0;
    // The owner's page gets the false flag, the routed form, and counts its pops; the member's
    // page gets the true flag, the panel form.
    TaskDetailPage ownerPage(*ownerC, taskId, false, TaskNavigation {{}, [&] { ++popped; }, {}});
    TaskDetailPage memberPage(*memberC, taskId, true, TaskNavigation {});
    for (TaskDetailPage* p : {&ownerPage, &memberPage}) {
        p->resize(1100, 900);
        p->show();
    }
    QVERIFY(waitUntil([&] { return ownerPage.statusButtonLabels() == QStringList {u"Hoàn thành"_s}; }, 15000));
    QVERIFY2(waitUntil([&] { return memberPage.statusButtonLabels() == QStringList {u"Báo đã xong"_s}; }, 15000),
        qPrintable(
            memberPage.statusButtonLabels().join(u',') + u" has task: "_s + QString::number(memberPage.hasTask())));
    QCOMPARE(memberPage.statusRow()->findChild<QToolButton*>(u"taskMenu"_s), nullptr);

    // The member comments with a mention; both lists show it live.
    TaskCommentBox* box = memberPage.composer();
    // The mention text ends with a zero-width space, the form the composer writes for a finished
    // mention.
    box->input()->setPlainText(u"Em nhận việc @Người thử chu\u200B"_s);
    box->addFiles({{QByteArray("bien ban"), u"bien-ban.txt"_s, u"text/plain"_s}});
    box->submit();
    QVERIFY(waitUntil([&] { return !box->isSending(); }, 15000));
    // A successful send clears the text and the pending files.
    QCOMPARE(box->input()->toPlainText(), QString());
    QVERIFY(waitUntil([&] { return ownerPage.comments()->shownCount() == 1; }, 15000));
    QVERIFY(waitUntil([&] { return memberPage.comments()->shownCount() == 1; }, 15000));
    // Its file arrives with it: a card on the owner's side too.
    QCOMPARE(ownerPage.comments()->tileRect(0, 0).size(), QSize(240, 52));
    QVERIFY(box->pendingFiles().isEmpty());

    // The owner taps the painted heart of the row: liked, then unliked; the member sees both.
    const auto tapHeart = [](TaskCommentList* list) {
        // Sends press and release to the painted like area of the first row. It returns false when
        // that area is empty, so the test fails instead of tapping nowhere.
        const QRect heart = list->actionRect(0, CommentAction::Like);
        QWidget* viewport = list->view()->viewport();
        const QPointF at = QPointF(heart.center());
        QMouseEvent press(
            QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &press);
        QCoreApplication::sendEvent(viewport, &release);
        return !heart.isEmpty();
    };
    const auto likes = [](TaskDetailPage& page) {
        const std::optional<TaskComment> c = page.comments()->commentAt(0);
        // "?" is returned when there is no first comment, so a wait for an empty list cannot pass
        // by accident.
        return c ? c->likes : QStringList {u"?"_s};
    };
    QVERIFY(tapHeart(ownerPage.comments()));
    QVERIFY(waitUntil([&] { return likes(ownerPage) == QStringList {b.owner.userId}; }, 15000));
    QVERIFY(waitUntil([&] { return likes(memberPage) == QStringList {b.owner.userId}; }, 15000));
    QVERIFY(tapHeart(ownerPage.comments()));
    QVERIFY(waitUntil([&] { return likes(ownerPage).isEmpty(); }, 15000));
    QVERIFY(waitUntil([&] { return likes(memberPage).isEmpty(); }, 15000));

    // The member reports done; the owner is asked to confirm.
    memberPage.statusRow()->findChild<QPushButton*>(u"statusButton"_s)->click();
    QVERIFY(waitUntil([&] { return toastText(&memberPage) == u"Đã báo xong — chờ chủ nhiệm vụ xác nhận"_s; }, 15000));
    QVERIFY(waitUntil([&] { return memberPage.statusButtonLabels() == QStringList {u"Đã báo xong"_s}; }, 15000));
    // The owner's page learns of the report once its deadline acks are loaded again.
    ownerC->invalidate(taskDeadlineAcksProvider(taskId));
    QVERIFY(waitUntil([&] { return ownerPage.statusButtonLabels() == QStringList {u"Xác nhận hoàn thành"_s}; }, 15000));
    ownerPage.statusRow()->findChild<QPushButton*>(u"statusButton"_s)->click();
    QVERIFY(waitUntil([&] { return ownerPage.statusButtonLabels() == QStringList {u"Mở lại"_s}; }, 15000));
    // The member reopens.
    memberC->notifier(tasksProvider)->refresh();
    QVERIFY(waitUntil([&] { return memberPage.statusButtonLabels() == QStringList {u"Mở lại"_s}; }, 15000));
    memberPage.statusRow()->findChild<QPushButton*>(u"statusButton"_s)->click();
    // Open again; the report made for this due date still stands.
    QVERIFY(waitUntil([&] { return memberPage.statusButtonLabels() == QStringList {u"Đã báo xong"_s}; }, 15000));

    // A link by the menu's path reaches both attachment lists.
    auto* ownerFiles = ownerPage.findChild<TaskAttachmentsBody*>();
    // The link text is trimmed and gains https before it is stored; text with spaces is refused
    // with a toast.
    ownerFiles->addLinkText(u"  example.org/ke-hoach "_s);
    QVERIFY(waitUntil(
        [&] { return ownerPage.findChildren<QWidget*>(QRegularExpression(u"^attachment:"_s)).size() == 1; }, 15000));
    ownerFiles->addLinkText(u"khong hop le"_s);
    QCOMPARE(toastText(&ownerPage), u"URL không hợp lệ"_s);
    // The member's page gets the new attachment after its list is loaded again.
    memberC->invalidate(taskAttachmentsProvider(taskId));
    QVERIFY(waitUntil(
        [&] { return memberPage.findChildren<QWidget*>(QRegularExpression(u"^attachment:"_s)).size() == 1; }, 15000));
    // The member's card has no remove control: the owner uploaded it.
    QVERIFY(!memberPage.findChild<QWidget*>(u"attachmentRemove"_s));
    // Three dropped files whose middle one cannot be read: the other two arrive, the middle one
    // is named in its toast.
    QTemporaryDir dropDir;
    const auto localFile = [&](const QString& name) {
        QFile file(dropDir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("noi dung");
        return file.fileName();
    };
    QMimeData dropped;
    // mat.txt is never written, so reading it fails while the two files around it upload.
    dropped.setUrls({QUrl::fromLocalFile(localFile(u"mot.txt"_s)), QUrl::fromLocalFile(dropDir.filePath(u"mat.txt"_s)),
        QUrl::fromLocalFile(localFile(u"ba.txt"_s))});
    TaskDropZone* zone = nullptr;
    // The zone kept is the one holding the attachments body, not the composer's.
    for (TaskDropZone* z : ownerPage.findChildren<TaskDropZone*>())
        if (z->findChild<TaskAttachmentsBody*>())
            zone = z;
    QVERIFY(zone);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(zone, &enter);
    QCoreApplication::sendEvent(zone, &drop);
    const auto cardNames = [&] {
        QSet<QString> names; // cards being replaced linger until deleted
        for (QWidget* w : ownerPage.findChildren<QWidget*>(QRegularExpression(u"^attachment:"_s)))
            names.insert(w->objectName());
        return names.size();
    };
    QString failure;
    QVERIFY(waitUntil(
        [&] {
            const QString toast = toastText(&ownerPage);
            // Each distinct failure toast is appended once, so the final comparison proves exactly
            // one failure, for the missing file.
            if (toast.startsWith(u"Tải tệp lên thất bại: "_s) && !failure.contains(toast))
                failure += toast + u'|';
            return cardNames() == 3;
        },
        20000));
    QTest::qWait(300);
    // Three cards: the link added earlier and the two files that could be read.
    QCOMPARE(cardNames(), 3);
    QCOMPARE(failure, u"Tải tệp lên thất bại: Không đọc được tệp mat.txt|"_s);

    // Two claims of one subtask through the rows give it one assignee.
    auto ownerActions = ownerC->read(taskActionsProvider);
    // The subtask is added through the owner's actions; the member's page loads its checklist
    // again to see it.
    tl::test::wait(ownerActions->addChecklistItem(taskId, u"Việc con chung"_s));
    memberC->invalidate(taskChecklistProvider(taskId));
    ChecklistRow* ownerRow = nullptr;
    ChecklistRow* memberRow = nullptr;
    QVERIFY(waitUntil(
        [&] {
            ownerRow = firstRow(&ownerPage);
            memberRow = firstRow(&memberPage);
            return ownerRow && memberRow && ownerRow->findChild<QPushButton*>(u"subtaskClaim"_s)
                && memberRow->findChild<QPushButton*>(u"subtaskClaim"_s);
        },
        15000));
    // Both claims are sent, clicked member first; the database keeps one assignee, either of the
    // two.
    memberRow->findChild<QPushButton*>(u"subtaskClaim"_s)->click();
    ownerRow->findChild<QPushButton*>(u"subtaskClaim"_s)->click();
    const auto assignee = [&] {
        const QJsonValue rows = tl::test::wait(
            b.ownerClient->from(u"task_checklist"_s).select(u"assignee_id"_s).eq(u"task_id"_s, taskId).execute());
        return rows.toArray().isEmpty() ? QString()
                                        : rows.toArray().first().toObject().value(u"assignee_id"_s).toString();
    };
    QVERIFY(waitUntil([&] { return !assignee().isEmpty(); }, 15000));
    // A further pause lets the second claim land before the final assignee is read.
    QTest::qWait(500);
    const QString claimedBy = assignee();
    QVERIFY(claimedBy == b.member.userId || claimedBy == b.owner.userId);
    ownerC->invalidate(taskChecklistProvider(taskId));
    // With the claim settled, the owner's reloaded row no longer offers a claim, whoever won.
    QVERIFY(waitUntil(
        [&] {
            ChecklistRow* row = firstRow(&ownerPage);
            return row && !row->findChild<QPushButton*>(u"subtaskClaim"_s);
        },
        15000));

    // The author card's "Nhắn tin" without a direct chat: one create_dm_group, then that chat.
    auto dmOpened = std::make_shared<QStringList>();
    // No groups are known, so the message button must create a direct chat and then open it; the
    // id opened must not be empty.
    memberC->overrideWith(taskChatAccessProvider, [dmOpened](Ref&) {
        TaskChatAccess a;
        a.groups = [] { return QList<GroupWithPreview> {}; };
        a.open = [dmOpened](QWidget*, const QString& id) { dmOpened->append(id); };
        return a;
    });
    CommentUserDialog::open(&memberPage, *memberC, {b.owner.userId, u"Chủ"_s, std::nullopt});
    CommentUserDialog* card = nullptr;
    QVERIFY(waitUntil([&] { return (card = memberPage.window()->findChild<CommentUserDialog*>()) != nullptr; }));
    card->messageButton()->click();
    QVERIFY(waitUntil([&] { return dmOpened->size() == 1; }, 15000));
    QVERIFY(!dmOpened->first().isEmpty());

    // Deleting from the desktop panel clears the selection and pops nothing.
    const QJsonValue second = tl::test::wait(
        b.ownerClient->from(u"tasks"_s)
            .insert(QJsonObject {{u"title"_s, title + u" 2"_s}, {u"created_by"_s, b.owner.userId},
                {u"assigned_by"_s, b.owner.userId}, {u"status"_s, u"in_progress"_s}, {u"priority"_s, u"low"_s}})
            .select(u"id"_s)
            .single()
            .execute());
    const QString secondId = second.toObject().value(u"id"_s).toString();
    ownerC->notifier(tasksProvider)->refresh();
    // The second task, with no assignees, is selected as the panel's task.
    ownerC->notifier(selectedTaskProvider)->setState(secondId);
    {
        // A panel (true flag) clears the selection after deleting and does not call the pop
        // callback.
        TaskDetailPage panel(*ownerC, secondId, true, TaskNavigation {{}, [&] { ++popped; }, {}});
        panel.resize(1100, 900);
        panel.show();
        QVERIFY(waitUntil([&] { return panel.hasTask(); }, 15000));
        // Queued on the event loop, so the test goes on to find and press the confirmation's
        // delete button.
        QTimer::singleShot(0, &panel, [&] { panel.confirmDelete(); });
        QPushButton* yes = nullptr;
        QVERIFY(waitUntil(
            [&] {
                for (auto* b2 : panel.window()->findChildren<QPushButton*>())
                    if (b2->text() == u"Xoá"_s && b2->isVisible())
                        yes = b2;
                return yes != nullptr;
            },
            5000));
        yes->click();
        QVERIFY(waitUntil([&] { return !ownerC->read(selectedTaskProvider); }, 15000));
        QCOMPARE(popped, 0);
    }

    // The owner deletes the task from the routed page: it pops.
    QTimer::singleShot(0, &ownerPage, [&] { ownerPage.confirmDelete(); });
    QWidget* confirm = nullptr;
    QVERIFY(waitUntil(
        [&] {
            for (auto* b2 : ownerPage.window()->findChildren<QPushButton*>())
                if (b2->text() == u"Xoá"_s && b2->isVisible())
                    confirm = b2;
            return confirm != nullptr;
        },
        5000));
    static_cast<QPushButton*>(confirm)->click();
    // Only the routed page pops: popped goes from 0 to 1.
    QVERIFY(waitUntil([&] { return popped == 1; }, 15000));
}

namespace {

// Fills the open extension sheet with a quick choice and a reason, and sends it.
bool sendExtensionSheet(QWidget* page, int quick, const QString& reason)
{
    // Looks for the sheet in the whole window. Returns false when the sheet does not show within 3
    // s, or when send is still disabled after the quick choice and the reason.
    QWidget* sheet = nullptr;
    if (!waitUntil([&] { return (sheet = shownChild(page->window(), u"extensionRequest"_s)) != nullptr; }, 3000))
        return false;
    sheet->findChild<QPushButton*>(u"extensionQuick%1"_s.arg(quick))->click();
    sheet->findChild<QPlainTextEdit*>(u"extensionReason"_s)->setPlainText(reason);
    auto* send = sheet->findChild<QPushButton*>(u"extensionSend"_s);
    if (!send->isEnabled())
        return false;
    send->click();
    return true;
}

} // namespace

void TestTaskDetail::ownerAndAssigneeSettleAnExtension()
{
    connectBackend();
    if (QTest::currentTestFailed())
        return;
    Backend& b = *backend_;
    const QString taskId = insertTask(backend::test::uniqueName(u"Việc gia hạn "_s));
    QVERIFY(!taskId.isEmpty());
    auto ownerC = backendContainer(b.ownerClient.get(), b.owner.userId);
    auto memberC = backendContainer(b.memberClient.get(), b.member.userId);
    // Both pages get the false flag, the routed form.
    TaskDetailPage ownerPage(*ownerC, taskId, false, TaskNavigation {});
    TaskDetailPage memberPage(*memberC, taskId, false, TaskNavigation {});
    for (TaskDetailPage* p : {&ownerPage, &memberPage}) {
        p->resize(1100, 1000);
        p->show();
    }
    // The assignee is asked to commit; the owner is not, and may remind instead.
    QVERIFY(waitUntil([&] { return shownButton(&memberPage, u"deadlineConfirm"_s); }, 15000));
    QVERIFY(waitUntil([&] { return shownButton(&ownerPage, u"remindMembers"_s); }, 15000));
    QVERIFY(!shownChild(&ownerPage, u"deadlineCommit"_s));

    // The commitment shows on both pages.
    QVERIFY(clickShown(&memberPage, u"deadlineConfirm"_s));
    QVERIFY(waitUntil([&] { return toastText(&memberPage) == u"Đã ghi nhận cam kết"_s; }, 15000));
    QVERIFY(waitUntil([&] { return shownChild(&memberPage, u"deadlineConfirmed"_s); }, 15000));
    QVERIFY(waitUntil([&] { return shownChild(&ownerPage, u"deadlineConfirmed"_s); }, 15000));

    // A request reaches the owner live; the assignee sees it as theirs.
    const auto request = [&](QWidget* page, const QString& button, int quick) {
        // The button that opens the sheet is clicked from the event loop, so this lambda can go on
        // to fill and send the sheet while it is open.
        QTimer::singleShot(0, page, [page, button] { clickShown(page, button); });
        return sendExtensionSheet(page, quick, u"Chờ số liệu quý"_s);
    };
    QVERIFY(request(&memberPage, u"deadlineExtend"_s, 2));
    QVERIFY(waitUntil([&] { return toastText(&memberPage) == u"Đã gửi yêu cầu gia hạn"_s; }, 15000));
    QVERIFY(waitUntil(
        [&] { return shownText(&memberPage, u"extensionLine"_s).startsWith(u"Bạn xin gia hạn tới "_s); }, 15000));
    QVERIFY(shownButton(&memberPage, u"extensionChange"_s) && shownButton(&memberPage, u"extensionCancel"_s));
    QVERIFY(!shownChild(&memberPage, u"deadlineCommit"_s));
    QVERIFY2(waitUntil([&] { return shownButton(&ownerPage, u"extensionApprove"_s); }, 15000),
        "the owner's page did not show the request");
    // The owner's line names the requester, not "Bạn".
    QVERIFY(!shownText(&ownerPage, u"extensionLine"_s).startsWith(u"Bạn"_s));
    QVERIFY(shownText(&ownerPage, u"extensionLine"_s).contains(u" xin gia hạn tới "_s));

    // The owner rejects: the banner leaves both pages and the assignee may commit again.
    QVERIFY(clickShown(&ownerPage, u"extensionReject"_s));
    QVERIFY(waitUntil([&] { return toastText(&ownerPage) == u"Đã từ chối yêu cầu gia hạn"_s; }, 15000));
    QVERIFY(waitUntil([&] { return !shownChild(&ownerPage, u"extensionBanner"_s); }, 15000));
    QVERIFY(waitUntil([&] { return !shownChild(&memberPage, u"extensionBanner"_s); }, 15000));
    // After a rejection, the assignee may ask again.
    QVERIFY(waitUntil([&] { return shownButton(&memberPage, u"deadlineExtend"_s); }, 15000));

    // Asked and withdrawn: gone from the owner's page too.
    QVERIFY(request(&memberPage, u"deadlineExtend"_s, 1));
    QVERIFY(waitUntil([&] { return shownButton(&ownerPage, u"extensionApprove"_s); }, 15000));
    QVERIFY(waitUntil([&] { return shownButton(&memberPage, u"extensionCancel"_s); }, 15000));
    QVERIFY(clickShown(&memberPage, u"extensionCancel"_s));
    QVERIFY(waitUntil([&] { return toastText(&memberPage) == u"Đã huỷ yêu cầu gia hạn"_s; }, 15000));
    QVERIFY(waitUntil([&] { return !shownChild(&ownerPage, u"extensionBanner"_s); }, 15000));

    // Asked, changed, approved: both pages show the new due date, and the commitment made for
    // the old one no longer counts.
    QVERIFY(request(&memberPage, u"deadlineExtend"_s, 1));
    QVERIFY(waitUntil([&] { return shownButton(&memberPage, u"extensionChange"_s); }, 15000));
    QVERIFY(request(&memberPage, u"extensionChange"_s, 3));
    QVERIFY(waitUntil([&] { return toastText(&memberPage) == u"Đã đổi yêu cầu gia hạn"_s; }, 15000));
    // The due-date part of the banner line, the text after " tới ".
    const auto dueLine = [&](QWidget* page) { return shownText(page, u"extensionLine"_s).section(u" tới "_s, 1); };
    // The changed request must show the same date on both pages before it is approved.
    QVERIFY(waitUntil(
        [&] { return !dueLine(&ownerPage).isEmpty() && dueLine(&ownerPage) == dueLine(&memberPage); }, 15000));
    const QString newDue = dueLine(&ownerPage);
    QVERIFY(clickShown(&ownerPage, u"extensionApprove"_s));
    QVERIFY(waitUntil([&] { return toastText(&ownerPage) == u"Đã gia hạn tới "_s + newDue; }, 15000));
    for (TaskDetailPage* p : {&ownerPage, &memberPage}) {
        QVERIFY(waitUntil([&] { return !shownChild(p, u"extensionBanner"_s); }, 15000));
        QVERIFY(waitUntil([&] { return shownText(p, u"propDue"_s).startsWith(newDue); }, 15000));
        // The commitment was made for the old due date, so it is cleared on both pages and the
        // assignee is asked to commit again.
        QVERIFY(waitUntil([&] { return !shownChild(p, u"deadlineConfirmed"_s); }, 15000));
    }
    QVERIFY(waitUntil([&] { return shownButton(&memberPage, u"deadlineConfirm"_s); }, 15000));
}

void TestTaskDetail::htmlUploadOpensInTheViewer()
{
    connectBackend();
    if (QTest::currentTestFailed())
        return;
    Backend& b = *backend_;
    const QString taskId = insertTask(backend::test::uniqueName(u"Việc HTML "_s));
    QVERIFY(!taskId.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Kế hoạch quý.html"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u"<html><head><meta charset=\"utf-8\"></head><body><h1>Kế hoạch quý</h1><p>Chỉ tiêu: 12 "
                   u"khách hàng mới</p></body></html>"_s.toUtf8());
    }
    auto ownerC = backendContainer(b.ownerClient.get(), b.owner.userId);
    ownerC->overrideWith(taskFilePickerProvider, [path](Ref&) {
        TaskFilePicker p;
        // The picker returns the file only when HTML alone is asked for.
        p.pickOne = [path](QWidget*, bool htmlOnly) { return htmlOnly ? QStringList {path} : QStringList {}; };
        return p;
    });
    auto memberC = backendContainer(b.memberClient.get(), b.member.userId);
    // No browser here: the card falls back to the in-app viewer's location.
    auto pushed = std::make_shared<QStringList>();
    // Records each location pushed for an HTML attachment instead of leaving the page.
    memberC->overrideWith(htmlAttachmentHooksProvider, [pushed](Ref&) {
        HtmlAttachmentHooks h;
        h.pushLocation = [pushed](QWidget*, const QString& location) { pushed->append(location); };
        return h;
    });
    TaskDetailPage ownerPage(*ownerC, taskId, false, TaskNavigation {});
    TaskDetailPage memberPage(*memberC, taskId, false, TaskNavigation {});
    state::attachContainer(&memberPage, memberC.get()); // the window's container, as the app gives it
    for (TaskDetailPage* p : {&ownerPage, &memberPage}) {
        p->resize(1100, 900);
        p->show();
    }
    TaskAttachmentsBody* files = nullptr;
    QVERIFY(waitUntil([&] { return (files = ownerPage.findChild<TaskAttachmentsBody*>()) != nullptr; }, 15000));
    files->pickAndUpload(true);
    const auto card = [](QWidget* page) -> QWidget* {
        const auto cards = page->findChildren<QWidget*>(QRegularExpression(u"^attachment:"_s));
        for (QWidget* w : cards)
            if (w->isVisible())
                return w;
        return nullptr;
    };
    QVERIFY(waitUntil([&] { return card(&ownerPage); }, 15000));
    const QJsonValue rows = tl::test::wait(b.ownerClient->from(u"task_attachments"_s)
                                               .select(u"file_name, mime_type, url"_s)
                                               .eq(u"task_id"_s, taskId)
                                               .execute());
    QCOMPARE(rows.toArray().size(), 1);
    const QJsonObject stored = rows.toArray().first().toObject();
    // The stored name keeps its spaces and accents, and the mime is text/html.
    QCOMPARE(stored.value(u"file_name"_s).toString(), u"Kế hoạch quý.html"_s);
    QCOMPARE(stored.value(u"mime_type"_s).toString(), u"text/html"_s);
    // The member's page receives it live and opens it under the task.
    QVERIFY(waitUntil([&] { return card(&memberPage); }, 15000));
    QTest::mouseClick(card(&memberPage), Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(waitUntil([&] { return pushed->size() == 1; }, 5000));
    // The prefix makes the pushed location parse as a URL, so its path and query can be read.
    const QUrl location(u"app:"_s + pushed->first());
    QCOMPARE(location.path(), u"/tasks/"_s + taskId + u"/view-html"_s);
    const QUrlQuery query(location);
    const QString url = query.queryItemValue(u"url"_s, QUrl::FullyDecoded);
    QCOMPARE(url, stored.value(u"url"_s).toString());
    QCOMPARE(query.queryItemValue(u"name"_s, QUrl::FullyDecoded), u"Kế hoạch quý.html"_s);
    // The viewer reads the stored document from the object store, without the backend's client.
    int popped = 0;
    TaskHtmlViewerPage viewer(
        taskId, url, query.queryItemValue(u"name"_s, QUrl::FullyDecoded), TaskNavigation {{}, [&] { ++popped; }, {}});
    viewer.resize(800, 600);
    viewer.show();
    QVERIFY2(waitUntil([&] { return viewer.isLoaded() || viewer.errorLine()->isVisible(); }, 15000),
        "the viewer neither loaded nor failed");
    QVERIFY2(viewer.isLoaded(), qPrintable(viewer.errorLine()->text()));
    QVERIFY(viewer.browser()->toPlainText().contains(u"Chỉ tiêu: 12 khách hàng mới"_s));
    QCOMPARE(viewer.findChild<QLabel*>(u"htmlTitle"_s)->text(), u"Kế hoạch quý.html"_s);
    // The viewer fetched the document itself and none of the resources inside it.
    QCOMPARE(viewer.browser()->resourceRequests(), 0);
}

QTEST_MAIN(TestTaskDetail)
#include "test_task_detail.moc"
