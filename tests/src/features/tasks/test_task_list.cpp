// The task list's order and index, its filter, and the pure steps of its live updates.
#include "src/features/tasks/providers/deadline_ack_providers.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/providers/task_events.h"
#include "src/features/tasks/providers/task_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tl;

namespace {
// A fixed instant that every helper time counts from, so order and comparisons never depend on the
// clock when the tests run.
const QDateTime base = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// Builds a task whose id doubles as its title. createdMin and commentMin are minutes from base,
// and lastCommentAt stays unset when commentMin is empty, so a task's activity can come from its
// creation alone or from a later comment.
Task task(const QString& id, TaskStatus status, int createdMin, std::optional<int> commentMin = std::nullopt)
{
    Task t;
    t.id = id;
    t.title = id;
    t.status = status;
    t.createdAt = base.addSecs(createdMin * 60);
    if (commentMin)
        t.lastCommentAt = base.addSecs(*commentMin * 60);
    return t;
}

// Ids in the list's shown order; entries are pointers to tasks, hence the arrow.
QStringList ids(const TaskList& l)
{
    QStringList out;
    for (const auto& e : l.entries())
        out << e->id;
    return out;
}

// Text that does not parse as a JSON object gives an empty object, so every row below is written
// as an object.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

// Registered so that writesNotificationTexts_data can use TaskNotice as a data column.
Q_DECLARE_METATYPE(tl::TaskNotice)

class TestTaskList : public QObject {
    Q_OBJECT

private slots:
    void sortsByStatusActivityThenId()
    {
        // b: old but commented a minute ago; c and d tie and keep id order; e is done.
        const TaskList l = TaskList::sorted({task("e", TaskStatus::Done, 100), task("a", TaskStatus::InProgress, 10),
            task("d", TaskStatus::InProgress, 50), task("b", TaskStatus::InProgress, -500, 99),
            task("c", TaskStatus::InProgress, 50)});
        // Open tasks come before done ones, and among open ones the latest activity leads. b's
        // comment at minute 99 beats c and d at 50 and a at 10, though b was created at -500. c
        // and d tie at 50 and fall back to id order. e is done, so it is last although it was
        // created latest.
        QCOMPARE(ids(l), (QStringList {"b", "c", "d", "a", "e"}));
        // indexOf gives the sorted position, 3 for a, and an empty optional for an id that is not
        // in the list.
        QCOMPARE(*l.indexOf("a"), 3);
        QVERIFY(!l.indexOf("zz"));
    }

    void changesMoveOneEntry()
    {
        // 200 open tasks, each created one minute after the one before, so sorting puts t199 first
        // and t000 last.
        QList<Task> many;
        for (int i = 0; i < 200; ++i)
            many << task(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), TaskStatus::InProgress, i);
        const TaskList l = TaskList::sorted(many);
        Task moved = *l.find("t010");
        // A comment at minute 1000 is later than any creation minute (0 to 199), so t010 must move
        // to the top and push t199 to second.
        moved.lastCommentAt = base.addSecs(1000 * 60);
        const TaskList after = l.withTask(moved);
        QCOMPARE(after.size(), 200);
        QCOMPARE(after.at(0).id, QStringLiteral("t010"));
        QCOMPARE(after.at(1).id, QStringLiteral("t199"));
        // After one entry moves, the id index must still give the right position for each of the
        // 200 entries, not just for the moved one.
        for (qsizetype i = 0; i < after.size(); ++i)
            QCOMPARE(*after.indexOf(after.at(i).id), i);
        Task closed = *after.find("t199");
        closed.status = TaskStatus::Done;
        // Closing t199 sends it after every open task, and without drops t000. Both calls return
        // new lists and leave after as it was.
        const TaskList last = after.withTask(closed).without("t000");
        QCOMPARE(last.at(last.size() - 1).id, QStringLiteral("t199"));
        QCOMPARE(last.size(), 199);
        QVERIFY(!last.find("t000"));
        QCOMPARE(l.size(), 200); // the published list is untouched
    }

    void filtersKeepOrder_data()
    {
        // filter is the status word; expected holds the ids in the order the filtered list keeps.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("doing") << "doing" << QStringList {"b", "a"};
        QTest::newRow("done") << "done" << QStringList {"c"};
        // A word that names neither status falls back to the open tasks, just as "doing" does.
        QTest::newRow("other word") << "x" << QStringList {"b", "a"};
    }
    void filtersKeepOrder()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        // b (minute 5) sorts before a (minute 1) and c is done. The filter must keep the sorted
        // order, not the order the tasks were given in.
        const TaskList l = TaskList::sorted({task("a", TaskStatus::InProgress, 1), task("c", TaskStatus::Done, 9),
            task("b", TaskStatus::InProgress, 5)});
        QStringList got;
        for (const auto& e : applyTaskFilter(l, filter))
            got << e->id;
        QCOMPARE(got, expected);
    }

    void mergesRowFields()
    {
        // old carries values that the row below overwrites, clears or leaves out, so each field
        // shows which of the three rules applies.
        Task old = task("t", TaskStatus::Done, 0);
        old.description = QStringLiteral("mô tả");
        old.assignedBy = QStringLiteral("o1");
        old.assignedByIds = {"o1"};
        old.code = QStringLiteral("CV-1");
        old.commentUnread = 3;
        const Task m = mergeTaskRecord(
            old, json(R"({"title":null,"description":null,"status":"todo","priority":"high","assigned_by_ids":"x",
                     "due_date":"2030-01-02T03:04:05.000Z","pending_action":{"type":"extend","requested_by":"u"},
                     "code":null,"created_at":"2001-01-01T00:00:00Z"})"));
        QCOMPARE(m.title, QStringLiteral("t"));
        QVERIFY(!m.description);
        QCOMPARE(m.status, TaskStatus::InProgress);
        QVERIFY(m.priority == TaskPriority::High);
        QVERIFY(m.assignedByIds.isEmpty());
        QCOMPARE(m.assignedBy, std::optional<QString>("o1"));
        // The due time, written with milliseconds and a Z suffix, parses to the same UTC instant.
        QCOMPARE(m.dueDate->toUTC(), QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QCOMPARE(m.pendingAction->requestedBy, QStringLiteral("u"));
        QVERIFY(!m.code);
        QCOMPARE(m.createdAt, old.createdAt);
        QCOMPARE(m.commentUnread, 3);
        // A pending_action that is not an object yields no pending action at all.
        QVERIFY(!mergeTaskRecord(old, json(R"({"pending_action":"x"})")).pendingAction);
    }

    void detectsPeopleChanges_data()
    {
        // row is a partial JSON row. changed says whether assignmentChanged must report a change
        // against the old task built below.
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("changed");
        QTest::newRow("title only") << R"({"title":"x"})" << false;
        // Assignees are compared as sets: b,a against the old a,b is no change.
        QTest::newRow("same assignees in another order")
            << R"({"assigned_to":"a","assigned_to_ids":["b","a"]})" << false;
        QTest::newRow("new single assignee") << R"({"assigned_to":"b"})" << true;
        QTest::newRow("assignee added") << R"({"assigned_to_ids":["a","b","c"]})" << true;
        // The same size with c in place of b still counts as a change.
        QTest::newRow("assignee swapped") << R"({"assigned_to_ids":["a","c"]})" << true;
        QTest::newRow("owners same") << R"({"assigned_by_ids":["o"]})" << false;
        QTest::newRow("owner added") << R"({"assigned_by_ids":["o","p"]})" << true;
        // The single assigned_by field is not compared on its own; only the owner list is.
        QTest::newRow("single owner alone") << R"({"assigned_by":"p"})" << false;
    }
    void detectsPeopleChanges()
    {
        QFETCH(QString, row);
        QFETCH(bool, changed);
        // Old task: a in the single assignee field, a and b in the assignee list, and o as the
        // only owner.
        Task old = task("t", TaskStatus::InProgress, 0);
        old.assignedTo = QStringLiteral("a");
        MiniProfile a, b;
        a.id = QStringLiteral("a");
        b.id = QStringLiteral("b");
        old.assignees = {a, b};
        old.assignedByIds = {"o"};
        QCOMPARE(assignmentChanged(old, json(row.toUtf8().constData())), changed);
    }

    void findsWhomARowConcerns_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("involved");
        // A row involves the user when the user created it, is in its owner list or is in its
        // assignee list.
        QTest::newRow("creator") << R"({"created_by":"me"})" << true;
        QTest::newRow("owner list") << R"({"assigned_by_ids":["x","me"]})" << true;
        QTest::newRow("assignee list") << R"({"assigned_to_ids":["me"]})" << true;
        // List elements that are not strings are skipped, so [1,null] matches nobody.
        QTest::newRow("list of non-texts") << R"({"assigned_to_ids":[1,null]})" << false;
        QTest::newRow("someone else") << R"({"created_by":"x","assigned_to":"y"})" << false;
        // Fields of the wrong JSON type never match, even when the string they hold equals the id.
        QTest::newRow("wrong types") << R"({"created_by":5,"assigned_to_ids":"me"})" << false;
    }
    void findsWhomARowConcerns()
    {
        QFETCH(QString, row);
        QFETCH(bool, involved);
        QCOMPARE(recordInvolvesMe(json(row.toUtf8().constData()), QStringLiteral("me")), involved);
        // An empty user id matches no row, whatever the row holds.
        QVERIFY(!recordInvolvesMe(json(row.toUtf8().constData()), QString()));
    }

    void readsResultCodes_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("code");
        // rpcCode returns the reply's string "code" as it stands. Any other shape of reply gives
        // "error".
        QTest::newRow("ok") << QJsonValue(QJsonObject {{"code", "ok"}}) << "ok";
        QTest::newRow("refusal") << QJsonValue(QJsonObject {{"code", "stale_card"}}) << "stale_card";
        QTest::newRow("numeric code") << QJsonValue(QJsonObject {{"code", 1}}) << "error";
        QTest::newRow("no code") << QJsonValue(QJsonObject {{"ok", true}}) << "error";
        QTest::newRow("text") << QJsonValue("ok") << "error";
        QTest::newRow("nothing") << QJsonValue() << "error";
    }
    void readsResultCodes()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, code);
        QCOMPARE(rpcCode(reply), code);
    }

    void writesNotificationTexts_data()
    {
        QTest::addColumn<TaskNotice>("notice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // dueLocal converts the same instant to local time, so the expected body holds whatever
        // time zone the test machine uses.
        const QString due = QStringLiteral("2030-03-07T02:05:00.000Z");
        const QString dueLocal
            = QDateTime(QDate(2030, 3, 7), QTime(2, 5), Qt::UTC).toLocalTime().toString("HH:mm dd/MM/yyyy");
        // A new task's body joins its title with the due time, in local time and in day/month/year
        // order.
        QTest::newRow("new task") << newTaskNotice(QJsonObject {{"title", "Báo cáo"}, {"due_date", due}})
                                  << "Bạn có nhiệm vụ" << QStringLiteral("Báo cáo · Hết hạn: ") + dueLocal;
        // With no title the body uses a generic label. A due text that does not parse leaves out
        // the due part entirely.
        QTest::newRow("new task untitled, bad due")
            << newTaskNotice(QJsonObject {{"due_date", "hôm qua"}}) << "Bạn có nhiệm vụ"
            << "Nhiệm vụ";
        // The third argument changes only the title: one wording for the owner and another for an
        // assignee. The body is the task title in brackets, then the status label.
        QTest::newRow("owner, started") << statusNotice("in_progress", "A", true) << "Người nhận bắt đầu làm"
                                        << "[A] Đang làm";
        QTest::newRow("assignee, started") << statusNotice("in_progress", "A", false) << "Nhiệm vụ cập nhật"
                                           << "[A] Đang làm";
        QTest::newRow("todo") << statusNotice("todo", "A", true) << "Nhiệm vụ đặt về Chờ làm"
                              << "[A] Đang làm";
        QTest::newRow("done") << statusNotice("done", "A", false) << "Nhiệm vụ đã hoàn thành"
                              << "[A] Đã xong";
        QTest::newRow("subtask") << newSubtaskNotice(QJsonObject {}) << "Bạn có việc con"
                                 << "Việc con";
        // An empty author gives a fallback name in the title, and an empty comment text gives the
        // image label as the body.
        QTest::newRow("comment, unknown author, image")
            << commentNotice("", std::nullopt, "") << "[Nhiệm vụ] Ai đó bình luận"
            << "📷 Ảnh";
        // A 100-character comment is cut to its first 80 characters plus an ellipsis.
        QTest::newRow("long comment") << commentNotice("A", QStringLiteral("Bình"), QString(100, QLatin1Char('x')))
                                      << "[A] Bình bình luận" << QString(80, QLatin1Char('x')) + QStringLiteral("…");
    }
    void writesNotificationTexts()
    {
        QFETCH(TaskNotice, notice);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QCOMPARE(notice.title, title);
        QCOMPARE(notice.body, body);
    }

    // Only our own backend's stored files are removed, and never outside the bucket.
    void picksTheStoredObjectToRemove_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("path");
        // The origin given to attachmentStoragePath below, followed by the public-bucket prefix.
        // Only paths under this prefix can come back.
        const QString base = QStringLiteral("http://127.0.0.1:5400/storage/v1/object/public/chat-files/");
        // The path after the prefix comes back percent-decoded.
        QTest::newRow("stored file") << base + "task_attachments/b%C3%A1o%20c%C3%A1o.pdf"
                                     << "application/pdf" << QStringLiteral("task_attachments/báo cáo.pdf");
        // A text/uri-list row is a link, not a stored file, so even a matching URL yields nothing.
        QTest::newRow("link row") << base + "a.pdf"
                                  << "text/uri-list" << QString();
        QTest::newRow("other origin") << "http://evil.example/storage/v1/object/public/chat-files/a.pdf"
                                      << "" << QString();
        // A matching host is not enough: a different port gives no path.
        QTest::newRow("other port") << "http://127.0.0.1:9/storage/v1/object/public/chat-files/a.pdf"
                                    << "" << QString();
        // Encoded dot-dot segments that would climb out of the bucket give no path.
        QTest::newRow("escapes the bucket") << base + "x/%2E%2E/%2E%2E/secret"
                                            << "" << QString();
        QTest::newRow("object store file") << "https://s3.example/task_attachments/a.pdf"
                                           << "" << QString();
        QTest::newRow("empty") << ""
                               << "" << QString();
    }
    void picksTheStoredObjectToRemove()
    {
        QFETCH(QString, url);
        QFETCH(QString, mime);
        QFETCH(QString, path);
        const auto got = attachmentStoragePath(url, QUrl(QStringLiteral("http://127.0.0.1:5400")), mime);
        // An empty result reads as an empty string, to match the rows that expect no path.
        QCOMPARE(got.value_or(QString()), path);
    }

    void countsAcknowledgementsOfTheCurrentDue()
    {
        const QDateTime due = QDateTime(QDate(2030, 5, 1), QTime(10, 0), Qt::UTC);
        const auto ack = [](const char* user, std::optional<QDateTime> at, AckStatus status) {
            DeadlineAck a;
            a.userId = QString::fromUtf8(user);
            a.dueDate = at;
            a.status = status;
            return a;
        };
        // a confirmed the same instant written at a +7 h offset. b confirmed a due one day
        // earlier. c reported done. One entry has an empty user id, and d has no due time.
        const QList<DeadlineAck> acks {ack("a", due.toOffsetFromUtc(7 * 3600), AckStatus::Confirmed),
            ack("b", due.addDays(-1), AckStatus::Confirmed), ack("c", due, AckStatus::DoneReported),
            ack("", due, AckStatus::Confirmed), ack("d", std::nullopt, AckStatus::Confirmed)};
        // Only a counts. Instants are compared whatever their offset, b's due is stale, c's status
        // differs, and the empty id and the missing due are left out.
        QCOMPARE(confirmedAckUserIds(acks, due), QSet<QString> {"a"});
        QCOMPARE(reportedDoneAckUserIds(acks, due), QSet<QString> {"c"});
        // Without a current due, no acknowledgement counts.
        QVERIFY(confirmedAckUserIds(acks, std::nullopt).isEmpty());
    }

    void showsTheCommitmentToAssigneesOnly_data()
    {
        QTest::addColumn<QStringList>("assignees");
        QTest::addColumn<bool>("hasDue");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("owners");
        QTest::addColumn<bool>("shown");
        // Shown only when the user is an assignee but not an owner, the task has a due time, no
        // extension is pending and the task is still open. Each later row breaks one of these
        // conditions.
        QTest::newRow("assignee") << QStringList {"me"} << true << false << true << QStringList {"o"} << true;
        QTest::newRow("owner and assignee")
            << QStringList {"me"} << true << false << true << QStringList {"me"} << false;
        QTest::newRow("no due") << QStringList {"me"} << false << false << true << QStringList {"o"} << false;
        QTest::newRow("extension pending") << QStringList {"me"} << true << true << true << QStringList {"o"} << false;
        QTest::newRow("done") << QStringList {"me"} << true << false << false << QStringList {"o"} << false;
        QTest::newRow("not an assignee") << QStringList {"x"} << true << false << true << QStringList {"o"} << false;
    }
    void showsTheCommitmentToAssigneesOnly()
    {
        QFETCH(QStringList, assignees);
        QFETCH(bool, hasDue);
        QFETCH(bool, pending);
        QFETCH(bool, open);
        QFETCH(QStringList, owners);
        QFETCH(bool, shown);
        QCOMPARE(shouldShowDeadlineCommit(assignees, hasDue, pending, open, owners, QStringLiteral("me")), shown);
        // With no signed-in user it is never shown.
        QVERIFY(!shouldShowDeadlineCommit(assignees, hasDue, pending, open, owners, std::nullopt));
    }

    void chunksIdLists()
    {
        QStringList many;
        for (int i = 0; i < 250; ++i)
            many << QString::number(i);
        const auto chunks = chunkIds(many);
        // 250 ids split into chunks of at most 100: 100, 100 and 50.
        QCOMPARE(chunks.size(), 3);
        QCOMPARE(chunks[2].size(), 50);
        // The second chunk starts right after the first hundred, so order carries across chunks.
        QCOMPARE(chunks[1].first(), QStringLiteral("100"));
        // An empty list gives no chunks, not one empty chunk.
        QVERIFY(chunkIds({}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTaskList)
#include "test_task_list.moc"
