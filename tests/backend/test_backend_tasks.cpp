// Task access rules, the deadline and invitation procedures with their cards, and the delivery
// of task changes, against the local backend.
#include "backend_client.h"

#include <QDateTime>
#include <QTest>

using namespace tl::backend::test;

namespace {
// One password shared by every test user created in initTestCase.
const QString password = QStringLiteral("MatKhau-Thu@1");
// Serializes an object to single-line JSON. Every request body in this file, for RPC calls and
// table writes alike, passes through here.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
// Gives a UTC ISO timestamp with milliseconds, `secs` seconds after the moment of the call. For
// example, isoIn(86400 * 3) is three days from now. Due dates are built this way so the tests
// follow the clock of the run.
QString isoIn(qint64 secs)
{
    return QDateTime::currentDateTimeUtc().addSecs(secs).toString(Qt::ISODateWithMs);
}
// Roles named in the data-driven rows; who() turns each one into a signed-in session.
enum class Actor { Owner, Assignee, Creator, Outsider, SubtaskWorker };
} // namespace

// Qt Test runs the private slots in the order they are declared. initTestCase must therefore
// succeed first, because every later test uses the sessions and the Http client it fills in.
class BackendTasks : public QObject {
    Q_OBJECT

    Env env_;
    // Held by pointer because Http can only be built from the Env that initTestCase loads.
    std::unique_ptr<Http> http_;
    // admin_ is used only to create the five test users. Each of the others is a distinct account,
    // so a role check on the backend sees different user ids.
    Session admin_, owner_, assignee_, creator_, outsider_, worker_;

    // Maps a table column value to its session.
    const Session& who(Actor a) const
    {
        switch (a) {
        case Actor::Owner:
            return owner_;
        case Actor::Assignee:
            return assignee_;
        case Actor::Creator:
            return creator_;
        case Actor::Outsider:
            return outsider_;
        case Actor::SubtaskWorker:
            return worker_;
        }
        // Reached only for a value outside the enum. It falls back to the outsider session.
        return outsider_;
    }

    // Calls a backend function by POSTing the JSON arguments under /rest/v1/rpc/ with the caller's
    // access token.
    Reply rpc(const Session& s, const QString& name, const QJsonObject& args)
    {
        return http_->send("POST", QStringLiteral("/rest/v1/rpc/") + name, compact(args), {}, s.accessToken);
    }
    // Reduces an RPC reply to the "code" string it carries. Any non-200 status becomes text such
    // as "http 401", so a transport or auth failure shows up as a mismatch in QCOMPARE instead of
    // an empty string.
    QString code(const Session& s, const QString& name, const QJsonObject& args)
    {
        const Reply r = rpc(s, name, args);
        return r.status == 200 ? r.json().toObject().value("code").toString() : QStringLiteral("http %1").arg(r.status);
    }
    // Rows changed by a filtered write; -1 when the write was refused outright.
    int write(const Session& s, const QByteArray& method, const QString& pathAndQuery, const QJsonObject& body = {})
    {
        // An empty body becomes an empty payload, which is what the DELETE calls send.
        // "return=representation" makes a successful reply the array of changed rows, so its size
        // is the row count.
        const Reply r = http_->send(method, QStringLiteral("/rest/v1/") + pathAndQuery,
            body.isEmpty() ? QByteArray() : compact(body), {{"Prefer", "return=representation"}}, s.accessToken);
        // A 2xx status with [] gives 0: nothing matched the filter, or nothing the caller may
        // touch matched it. A refusal status such as 403 gives -1. Tests tell the two apart.
        return r.status >= 200 && r.status < 300 ? int(r.json().toArray().size()) : -1;
    }
    // Returns the first row of a GET. With no rows, at(0) yields an undefined value, so the result
    // is an empty object and every field read from it is undefined.
    QJsonObject row(const Session& s, const QString& pathAndQuery)
    {
        return http_->send("GET", QStringLiteral("/rest/v1/") + pathAndQuery, {}, {}, s.accessToken)
            .json()
            .toArray()
            .at(0)
            .toObject();
    }
    // A task created by `creator_` or `owner_`, owned by `owner_` and given to `assignee_`.
    QString newTask(bool creatorIsOther = false, const QJsonObject& extra = {})
    {
        // The insert is sent with the token of the same session written into created_by.
        const Session& by = creatorIsOther ? creator_ : owner_;
        // Whoever creates the task, owner_ is the only entry in the owner arrays and assignee_ the
        // only entry in the assignee arrays.
        QJsonObject t {{"title", uniqueName(QStringLiteral("Việc "))}, {"created_by", by.userId},
            {"assigned_by", owner_.userId}, {"assigned_by_ids", QJsonArray {owner_.userId}},
            {"assigned_to", assignee_.userId}, {"assigned_to_ids", QJsonArray {assignee_.userId}}};
        // QJsonObject::insert replaces existing keys, so `extra` overrides the defaults. For
        // example, passing two ids in assigned_to_ids replaces the single-assignee array.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            t.insert(it.key(), it.value());
        // If the insert fails, the chain of reads yields an empty id, which callers check for.
        const Reply r = http_->send("POST", QStringLiteral("/rest/v1/tasks?select=id"), compact(t),
            {{"Prefer", "return=representation"}}, by.accessToken);
        return r.json().toArray().at(0).toObject().value("id").toString();
    }
    // Cards of a task that `to` received from `from`, newest first.
    QList<QJsonObject> cards(const Session& to, const Session& from, const QString& task, const QString& kind)
    {
        // Looks up the direct conversation by asking, as `to`, for a group with `from`. The reply
        // body parsed as a JSON string is used as the group id.
        const QString g
            = rpc(to, QStringLiteral("create_dm_group"), {{"target_user_id", from.userId}}).json().toString();
        // Reads that conversation's messages with the recipient's token, newest first by
        // created_at.
        const QJsonArray rows = http_
                                    ->send("GET",
                                        QStringLiteral("/rest/v1/messages?select=id,sender_id,metadata&group_id=eq.%1"
                                                       "&order=created_at.desc")
                                            .arg(g),
                                        {}, {}, to.accessToken)
                                    .json()
                                    .toArray();
        QList<QJsonObject> out;
        // Keeps only messages whose metadata matches both the kind and this task. Cards for other
        // tasks in the same conversation, left over from earlier tests, are not counted.
        for (const QJsonValue& v : rows) {
            const QJsonObject md = v.toObject().value("metadata").toObject();
            if (md.value("kind") == kind && md.value("task_id") == task)
                out << v.toObject();
        }
        // The order is preserved, so index 0 is the most recent matching card.
        return out;
    }

private slots:
    // Runs once before every other slot. A failed QVERIFY here aborts the whole run, so no test
    // starts without a backend or users.
    void initTestCase()
    {
        env_ = Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<Http>(env_);
        // The sign-in result is checked before it is dereferenced.
        auto admin = signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
        owner_ = createTestUser(*http_, admin_, QStringLiteral("chu"), password);
        assignee_ = createTestUser(*http_, admin_, QStringLiteral("nhan"), password);
        creator_ = createTestUser(*http_, admin_, QStringLiteral("tao"), password);
        outsider_ = createTestUser(*http_, admin_, QStringLiteral("ngoai"), password);
        worker_ = createTestUser(*http_, admin_, QStringLiteral("lamcon"), password);
        // An empty userId means user creation failed. Every later row depends on all five users
        // existing.
        QVERIFY(!owner_.userId.isEmpty() && !assignee_.userId.isEmpty() && !creator_.userId.isEmpty()
            && !outsider_.userId.isEmpty() && !worker_.userId.isEmpty());
    }

    // Each row states who writes to a fresh task, with which method and body, and whether exactly
    // one row may change.
    void taskWritesFollowOwnership_data()
    {
        QTest::addColumn<bool>("createdByOther");
        QTest::addColumn<bool>("startsDone");
        QTest::addColumn<Actor>("actor");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("allowed");
        const QJsonObject title {{"title", "Tên mới"}};
        const QJsonObject due {{"due_date", "2030-01-01T00:00:00.000Z"}};
        const QJsonObject done {{"status", "done"}, {"completed_at", "2030-01-01T00:00:00.000Z"}};
        // Reopening also clears completed_at by sending an explicit JSON null.
        const QJsonObject reopen {{"status", "in_progress"}, {"completed_at", QJsonValue::Null}};
        // A direct write of pending_action. The table expects it to be refused even for the owner.
        const QJsonObject pending {{"pending_action", QJsonObject {{"type", "extend"}}}};
        // Rows with createdByOther true make creator_ the task's creator while owner_ stays its
        // only owner.
        QTest::newRow("owner edits") << false << false << Actor::Owner << QByteArray("PATCH") << title << true;
        QTest::newRow("assignee edits") << false << false << Actor::Assignee << QByteArray("PATCH") << title << false;
        QTest::newRow("assignee moves the due date")
            << false << false << Actor::Assignee << QByteArray("PATCH") << due << false;
        QTest::newRow("outsider edits") << false << false << Actor::Outsider << QByteArray("PATCH") << title << false;
        QTest::newRow("creator who is not an owner edits")
            << true << false << Actor::Creator << QByteArray("PATCH") << title << false;
        QTest::newRow("owner closes") << false << false << Actor::Owner << QByteArray("PATCH") << done << true;
        QTest::newRow("assignee closes") << false << false << Actor::Assignee << QByteArray("PATCH") << done << false;
        // The only row that starts from a done task: the assignee may reopen it but, per the row
        // above, may not close it.
        QTest::newRow("assignee reopens") << false << true << Actor::Assignee << QByteArray("PATCH") << reopen << true;
        // An assignee may change the assignee list but not the owner list, which is checked in the
        // next row.
        QTest::newRow("assignee changes assignees")
            << false << false << Actor::Assignee << QByteArray("PATCH")
            << QJsonObject {{"assigned_to_ids", QJsonArray {assignee_.userId, worker_.userId}}} << true;
        QTest::newRow("assignee changes owners")
            << false << false << Actor::Assignee << QByteArray("PATCH")
            << QJsonObject {{"assigned_by_ids", QJsonArray {assignee_.userId}}} << false;
        QTest::newRow("owner writes a pending request")
            << false << false << Actor::Owner << QByteArray("PATCH") << pending << false;
        QTest::newRow("owner deletes") << false << false << Actor::Owner << QByteArray("DELETE") << QJsonObject()
                                       << true;
        QTest::newRow("assignee deletes")
            << false << false << Actor::Assignee << QByteArray("DELETE") << QJsonObject() << false;
        QTest::newRow("creator who is not an owner deletes")
            << true << false << Actor::Creator << QByteArray("DELETE") << QJsonObject() << false;
    }
    // Builds the task for the row, performs the write as the row's actor and compares the outcome.
    void taskWritesFollowOwnership()
    {
        QFETCH(bool, createdByOther);
        QFETCH(bool, startsDone);
        QFETCH(Actor, actor);
        QFETCH(QByteArray, method);
        QFETCH(QJsonObject, body);
        QFETCH(bool, allowed);
        // startsDone only adds status done at creation, through newTask's extra fields.
        const QString task = newTask(createdByOther, startsDone ? QJsonObject {{"status", "done"}} : QJsonObject());
        QVERIFY(!task.isEmpty());
        const int n = write(who(actor), method, QStringLiteral("tasks?id=eq.") + task, body);
        // Both -1 and 0 count as "not allowed"; only exactly one changed row counts as allowed.
        QCOMPARE(n == 1, allowed);
        // After a refused PATCH the owner re-reads the task, to confirm no pending_action was left
        // behind by the refused attempt.
        if (!allowed && method == "PATCH")
            QVERIFY(row(owner_, QStringLiteral("tasks?id=eq.") + task).value("pending_action").isNull());
    }

    // Rules for subtasks (task_checklist rows). `assigned` decides whether the subtask is given to
    // worker_, who is otherwise not on the task at all.
    void subtaskWritesFollowTheirRules_data()
    {
        QTest::addColumn<Actor>("actor");
        QTest::addColumn<bool>("assigned");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("allowed");
        // Closing a subtask sets both status and the done flag together.
        const QJsonObject status {{"status", "done"}, {"done", true}};
        const QJsonObject title {{"title", "Đổi tên"}};
        QTest::newRow("task assignee sets status") << Actor::Assignee << false << QByteArray("PATCH") << status << true;
        QTest::newRow("subtask assignee sets status")
            << Actor::SubtaskWorker << true << QByteArray("PATCH") << status << true;
        QTest::newRow("outsider sets status") << Actor::Outsider << false << QByteArray("PATCH") << status << false;
        QTest::newRow("task assignee renames") << Actor::Assignee << false << QByteArray("PATCH") << title << false;
        QTest::newRow("owner renames") << Actor::Owner << false << QByteArray("PATCH") << title << true;
        // Claiming an open subtask is allowed, but the next row shows that taking one already
        // given to worker_ is refused.
        QTest::newRow("task assignee claims an open one") << Actor::Assignee << false << QByteArray("PATCH")
                                                          << QJsonObject {{"assignee_id", assignee_.userId}} << true;
        QTest::newRow("task assignee takes a given one") << Actor::Assignee << true << QByteArray("PATCH")
                                                         << QJsonObject {{"assignee_id", assignee_.userId}} << false;
        QTest::newRow("task assignee deletes")
            << Actor::Assignee << false << QByteArray("DELETE") << QJsonObject() << false;
        QTest::newRow("owner deletes") << Actor::Owner << false << QByteArray("DELETE") << QJsonObject() << true;
    }
    void subtaskWritesFollowTheirRules()
    {
        QFETCH(Actor, actor);
        QFETCH(bool, assigned);
        QFETCH(QByteArray, method);
        QFETCH(QJsonObject, body);
        QFETCH(bool, allowed);
        // Every row gets a fresh task and a subtask created by the owner, so rows do not see each
        // other's changes.
        const QString task = newTask();
        QJsonObject sub {{"task_id", task}, {"title", "Việc con"}, {"created_by", owner_.userId}};
        if (assigned)
            sub.insert("assignee_id", worker_.userId);
        const Reply r = http_->send("POST", QStringLiteral("/rest/v1/task_checklist?select=id"), compact(sub),
            {{"Prefer", "return=representation"}}, owner_.accessToken);
        const QString id = r.json().toArray().at(0).toObject().value("id").toString();
        // On failure the raw reply body is printed.
        QVERIFY2(!id.isEmpty(), r.body.constData());
        QCOMPARE(write(who(actor), method, QStringLiteral("task_checklist?id=eq.") + id, body) == 1, allowed);
    }

    // A claim and an assignee write succeed only on the state they were computed from.
    void conditionalWritesMatchArrays()
    {
        const QString task = newTask();
        // The filter matches only while assigned_to_ids equals exactly the one-element array
        // {assignee}. A write computed from that state applies only if the state is unchanged.
        const QString cond = QStringLiteral("tasks?id=eq.%1&assigned_to_ids=eq.{%2}").arg(task, assignee_.userId);
        const QJsonObject grown {{"assigned_to_ids", QJsonArray {assignee_.userId, worker_.userId}}};
        // The first write grows the array to two ids. The same filter then matches nothing, so the
        // repeat returns 0 rather than -1: a stale conditional write silently changes no rows.
        QCOMPARE(write(assignee_, "PATCH", cond, grown), 1);
        QCOMPARE(write(assignee_, "PATCH", cond, grown), 0);
    }

    // Comment likes are written as whole arrays, and the backend is expected to merge them per
    // user.
    void likesFromStaleCopiesAllCount()
    {
        const QString task = newTask();
        const Reply c = http_->send("POST", QStringLiteral("/rest/v1/task_comments?select=id"),
            compact({{"task_id", task}, {"user_id", owner_.userId}, {"content", "Bình luận"}}),
            {{"Prefer", "return=representation"}}, owner_.accessToken);
        // An empty id means the comment insert failed.
        const QString id = c.json().toArray().at(0).toObject().value("id").toString();
        QVERIFY(!id.isEmpty());
        const QString path = QStringLiteral("task_comments?id=eq.") + id;
        // Both computed their array from the empty list; the second keeps the first's like.
        QCOMPARE(write(assignee_, "PATCH", path, {{"likes", QJsonArray {assignee_.userId}}}), 1);
        // The owner sends its own id plus a second entry that is not its id. The stored result,
        // checked below, is exactly [assignee, owner]: the assignee's earlier like is kept and the
        // extra entry does not appear.
        QCOMPARE(write(owner_, "PATCH", path, {{"likes", QJsonArray {owner_.userId, "khong-phai-ban"}}}), 1);
        QJsonArray likes = row(owner_, path).value("likes").toArray();
        QCOMPARE(likes.size(), 2);
        QVERIFY(likes.contains(assignee_.userId) && likes.contains(owner_.userId));
        // Unliking from a copy that lacks the other's like removes only one's own.
        QCOMPARE(write(owner_, "PATCH", path, {{"likes", QJsonArray {}}}), 1);
        // The owner's empty array left only the assignee's like, so the stored array is
        // {assignee}.
        QCOMPARE(row(owner_, path).value("likes").toArray(), QJsonArray {assignee_.userId});
        // Editing another user's comment text is refused outright (-1).
        QCOMPARE(write(assignee_, "PATCH", path, {{"content", "Sửa hộ"}}), -1);
        // Deleting another user's comment returns 2xx with no rows (0), not an error.
        QCOMPARE(write(assignee_, "DELETE", path), 0);
    }

    // The invite and reminder procedures check membership and then post a card into the direct
    // conversation.
    void invitationsAndRemindersPostCards()
    {
        // The due date and priority set here are expected to reappear in the card metadata.
        const QString task = newTask(false, {{"due_date", isoIn(86400 * 3)}, {"priority", "high"}});
        const QString invite = QStringLiteral("send_task_invite");
        // Inviting a user who is not on the task gives not_member. The next call shows that a
        // caller who is not on it gets the same code.
        QCOMPARE(code(owner_, invite, {{"p_task_id", task}, {"p_member_id", outsider_.userId}}),
            QStringLiteral("not_member"));
        QCOMPARE(code(outsider_, invite, {{"p_task_id", task}, {"p_member_id", assignee_.userId}}),
            QStringLiteral("not_member"));
        // p_added true is echoed as "added" in the card.
        QCOMPARE(code(owner_, invite, {{"p_task_id", task}, {"p_member_id", assignee_.userId}, {"p_added", true}}),
            QStringLiteral("ok"));
        const auto got = cards(assignee_, owner_, task, QStringLiteral("task_invite"));
        QCOMPARE(got.size(), 1);
        const QJsonObject md = got[0].value("metadata").toObject();
        // Card metadata carries a version field, expected to be 2.
        QCOMPARE(md.value("v").toInt(), 2);
        QCOMPARE(md.value("assignee_id").toString(), assignee_.userId);
        QCOMPARE(md.value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(md.value("priority").toString(), QStringLiteral("high"));
        QVERIFY(md.value("added").toBool());
        // The due date in the card is in UTC form, ending in Z.
        QVERIFY(md.value("due_date").toString().endsWith(QLatin1Char('Z')));

        const QString remind = QStringLiteral("remind_task_member");
        // The assignee is on the task but is not an owner, so reminding is refused with
        // not_creator.
        QCOMPARE(code(assignee_, remind, {{"p_task_id", task}, {"p_member_id", assignee_.userId}}),
            QStringLiteral("not_creator"));
        QCOMPARE(code(owner_, remind, {{"p_task_id", task}, {"p_member_id", outsider_.userId}}),
            QStringLiteral("not_member"));
        QCOMPARE(code(owner_, remind, {{"p_task_id", task}, {"p_member_id", assignee_.userId}}), QStringLiteral("ok"));
        QCOMPARE(cards(assignee_, owner_, task, QStringLiteral("task_reminder")).size(), 1);
    }

    // Walks an extension request through refusal codes, approval, a second request, its
    // replacement and its cancellation.
    void extensionRequestsRunTheirCourse()
    {
        const QString due = isoIn(86400);
        // Two assignees are set so worker_ can try a second, competing request.
        const QString task
            = newTask(false, {{"due_date", due}, {"assigned_to_ids", QJsonArray {assignee_.userId, worker_.userId}}});
        QVERIFY(
            code(owner_, QStringLiteral("send_task_invite"), {{"p_task_id", task}, {"p_member_id", assignee_.userId}})
            == QLatin1String("ok"));
        // QList::value(0) gives an empty object when no card exists, so a missing invite leads to
        // an empty card id.
        const QString inviteCard
            = cards(assignee_, owner_, task, QStringLiteral("task_invite")).value(0).value("id").toString();
        const QString request = QStringLiteral("request_task_extension");
        // newDue is a QJsonValue so that a non-date string can be sent as well.
        const auto ask
            = [&](const Session& s, const QJsonValue& newDue, const QString& reason, const QJsonValue& card) {
                  return code(s, request,
                      {{"p_task_id", task}, {"p_new_due", newDue}, {"p_reason", reason}, {"p_message_id", card}});
              };
        const QString later = isoIn(86400 * 4);
        // Refusals in order: an owner cannot ask, a non-member cannot ask, a whitespace-only
        // reason is rejected, and a new due one minute ahead (before the current due one day
        // ahead) is rejected.
        QCOMPARE(ask(owner_, later, "Bận", QJsonValue::Null), QStringLiteral("is_creator"));
        QCOMPARE(ask(outsider_, later, "Bận", QJsonValue::Null), QStringLiteral("not_member"));
        QCOMPARE(ask(assignee_, later, "  ", QJsonValue::Null), QStringLiteral("reason_required"));
        QCOMPARE(ask(assignee_, isoIn(60), "Bận", QJsonValue::Null), QStringLiteral("bad_due"));
        // Text that is not a date also gives bad_due.
        QCOMPARE(ask(assignee_, "không phải ngày", "Bận", QJsonValue::Null), QStringLiteral("bad_due"));
        // A task id passed where a card id is expected gives stale_card. The real invite card is
        // then accepted.
        QCOMPARE(ask(assignee_, later, "Bận", task), QStringLiteral("stale_card"));
        QCOMPARE(ask(assignee_, later, "Bận", inviteCard), QStringLiteral("ok"));
        // Another member's request waits for the decision on the first one.
        QCOMPARE(ask(worker_, later, "Bận", QJsonValue::Null), QStringLiteral("already_pending"));
        // The accepted request is stored on the task as pending_action, with type extend and the
        // requester's id.
        const QJsonObject pending
            = row(owner_, QStringLiteral("tasks?id=eq.") + task).value("pending_action").toObject();
        QCOMPARE(pending.value("type").toString(), QStringLiteral("extend"));
        QCOMPARE(pending.value("requested_by").toString(), assignee_.userId);
        const auto requests = cards(owner_, assignee_, task, QStringLiteral("task_extend_request"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].value("metadata").toObject().value("owner_id").toString(), owner_.userId);
        // The newest invite card is updated in place to status extend_requested.
        QCOMPARE(cards(assignee_, owner_, task, QStringLiteral("task_invite"))[0]
                     .value("metadata")
                     .toObject()
                     .value("status"),
            QStringLiteral("extend_requested"));
        // The invitation card has been answered, so it can no longer carry a commitment.
        QCOMPARE(code(assignee_, QStringLiteral("confirm_task_deadline"),
                     {{"p_task_id", task}, {"p_message_id", inviteCard}, {"p_report_done", false}}),
            QStringLiteral("stale_card"));

        const QString decide = QStringLiteral("decide_task_extension");
        const QString requestCard = requests[0].value("id").toString();
        // Only an owner may decide. An owner passing the invite card instead of the request card
        // gets stale_card.
        QCOMPARE(
            code(assignee_, decide, {{"p_task_id", task}, {"p_approve", true}, {"p_message_id", QJsonValue::Null}}),
            QStringLiteral("not_creator"));
        QCOMPARE(code(owner_, decide, {{"p_task_id", task}, {"p_approve", true}, {"p_message_id", inviteCard}}),
            QStringLiteral("stale_card"));
        QCOMPARE(code(owner_, decide, {{"p_task_id", task}, {"p_approve", true}, {"p_message_id", requestCard}}),
            QStringLiteral("ok"));
        const QJsonObject after = row(owner_, QStringLiteral("tasks?id=eq.") + task);
        QVERIFY(after.value("pending_action").isNull());
        // Compared as whole seconds since the epoch, so formatting differences between the stored
        // value and the text sent do not matter.
        QCOMPARE(QDateTime::fromString(after.value("due_date").toString(), Qt::ISODate).toSecsSinceEpoch(),
            QDateTime::fromString(later, Qt::ISODate).toSecsSinceEpoch());
        QCOMPARE(cards(assignee_, owner_, task, QStringLiteral("task_extend_result"))[0]
                     .value("metadata")
                     .toObject()
                     .value("approved"),
            QJsonValue(true));
        // After approval nothing is pending, so even a rejection on the same card gives
        // no_pending.
        QCOMPARE(code(owner_, decide, {{"p_task_id", task}, {"p_approve", false}, {"p_message_id", requestCard}}),
            QStringLiteral("no_pending"));

        const QString cancel = QStringLiteral("cancel_task_extension");
        // Cancelling with nothing pending gives no_pending. A request without a card is then
        // accepted.
        QCOMPARE(code(assignee_, cancel, {{"p_task_id", task}}), QStringLiteral("no_pending"));
        QCOMPARE(ask(assignee_, isoIn(86400 * 9), "Thêm", QJsonValue::Null), QStringLiteral("ok"));
        // The requester changes the request: it is replaced, and the owners' card of the old one
        // no longer offers a decision.
        QCOMPARE(ask(assignee_, isoIn(86400 * 10), "Đổi", QJsonValue::Null), QStringLiteral("ok"));
        // The pending request now carries the replacement's reason.
        QCOMPARE(row(owner_, QStringLiteral("tasks?id=eq.") + task)
                     .value("pending_action")
                     .toObject()
                     .value("reason")
                     .toString(),
            QStringLiteral("Đổi"));
        // Three request cards in total: the approved first one, the nine-day one and its ten-day
        // replacement. Newest first, [0] is pending and [1] superseded.
        const auto changed = cards(owner_, assignee_, task, QStringLiteral("task_extend_request"));
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed[0].value("metadata").toObject().value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(changed[1].value("metadata").toObject().value("status").toString(), QStringLiteral("superseded"));
        // The replacement still blocks other members' requests.
        QCOMPARE(ask(worker_, isoIn(86400 * 11), "Bận", QJsonValue::Null), QStringLiteral("already_pending"));
        // The owner is not an assignee, so cancelling gives not_member. Only the requester's
        // cancel succeeds, clears pending_action and posts a cancellation card to the owner.
        QCOMPARE(code(owner_, cancel, {{"p_task_id", task}}), QStringLiteral("not_member"));
        QCOMPARE(code(assignee_, cancel, {{"p_task_id", task}}), QStringLiteral("ok"));
        QVERIFY(row(owner_, QStringLiteral("tasks?id=eq.") + task).value("pending_action").isNull());
        QCOMPARE(cards(owner_, assignee_, task, QStringLiteral("task_extend_cancelled")).size(), 1);
    }

    // Covers deadline confirmation and the completion report that an owner then approves.
    void commitmentsAndDoneReports()
    {
        const QString confirm = QStringLiteral("confirm_task_deadline");
        // card defaults to null, for calls that do not answer a card.
        const auto call
            = [&](const Session& s, const QString& task, bool done, const QJsonValue& card = QJsonValue::Null) {
                  return code(s, confirm, {{"p_task_id", task}, {"p_message_id", card}, {"p_report_done", done}});
              };
        const QString undated = newTask();
        // A task with no due date gives no_due.
        QCOMPARE(call(assignee_, undated, false), QStringLiteral("no_due"));
        const QString task = newTask(false, {{"due_date", isoIn(86400)}});
        QCOMPARE(call(owner_, task, false), QStringLiteral("is_creator"));
        QCOMPARE(call(outsider_, task, false), QStringLiteral("not_member"));
        // A confirmation by the assignee writes an ack row with status confirmed.
        QCOMPARE(call(assignee_, task, false), QStringLiteral("ok"));
        QCOMPARE(row(assignee_, QStringLiteral("task_deadline_acks?task_id=eq.") + task).value("status").toString(),
            QStringLiteral("confirmed"));
        // An open subtask blocks the done report, which returns has_subtasks until the subtask is
        // closed.
        const Reply sub = http_->send("POST", QStringLiteral("/rest/v1/task_checklist?select=id"),
            compact({{"task_id", task}, {"title", "Còn mở"}, {"created_by", owner_.userId}}),
            {{"Prefer", "return=representation"}}, owner_.accessToken);
        const QString subId = sub.json().toArray().at(0).toObject().value("id").toString();
        QCOMPARE(call(assignee_, task, true), QStringLiteral("has_subtasks"));
        QCOMPARE(write(assignee_, "PATCH", QStringLiteral("task_checklist?id=eq.") + subId,
                     {{"status", "done"}, {"done", true}}),
            1);
        // With every subtask closed, the report waits for an owner. The ack becomes done_reported
        // and a request card goes to the owner.
        QCOMPARE(call(assignee_, task, true), QStringLiteral("await_confirm"));
        QCOMPARE(row(assignee_, QStringLiteral("task_deadline_acks?task_id=eq.") + task).value("status").toString(),
            QStringLiteral("done_reported"));
        const auto requests = cards(owner_, assignee_, task, QStringLiteral("task_done_request"));
        QCOMPARE(requests.size(), 1);
        // The owner answers with that card, the task becomes done, and any later assignee call
        // gets task_done.
        QCOMPARE(call(owner_, task, true, requests[0].value("id").toString()), QStringLiteral("ok"));
        QCOMPARE(row(owner_, QStringLiteral("tasks?id=eq.") + task).value("status").toString(), QStringLiteral("done"));
        QCOMPARE(call(assignee_, task, false), QStringLiteral("task_done"));
    }

    void deadlineCardsGoOutOncePerPhase()
    {
        // A due date one hour away is expected to fall in the "near" phase.
        const QString task = newTask(false, {{"due_date", isoIn(3600)}});
        // The reminder job is run twice, by two different callers. Exactly one card is expected,
        // so a phase's card is not repeated.
        QCOMPARE(rpc(assignee_, QStringLiteral("run_deadline_reminders"), {}).status, 200);
        QCOMPARE(rpc(owner_, QStringLiteral("run_deadline_reminders"), {}).status, 200);
        const auto got = cards(assignee_, owner_, task, QStringLiteral("task_deadline"));
        QCOMPARE(got.size(), 1);
        const QJsonObject md = got[0].value("metadata").toObject();
        QCOMPARE(md.value("phase").toString(), QStringLiteral("near"));
        QCOMPARE(md.value("assignee_id").toString(), assignee_.userId);
        // The due time in the card is in UTC form, ending in Z.
        QVERIFY(md.value("due_at").toString().endsWith(QLatin1Char('Z')));
    }

    // Checks that an assignee removed by an update still receives that UPDATE over realtime.
    void removedAssigneeHearsTheUpdate()
    {
        const QString task = newTask();
        RealtimeClient rt(env_);
        QVERIFY(rt.open());
        // Subscribes to every event on the public tasks table.
        const QJsonArray subs {QJsonObject {{"event", "*"}, {"schema", "public"}, {"table", "tasks"}}};
        // The join uses the assignee's token, so delivery is judged as the assignee.
        QCOMPARE(rt.join(QStringLiteral("tasks-realtime"), changesConfig(subs), assignee_.accessToken)
                     .value("status")
                     .toString(),
            QStringLiteral("ok"));
        // Clears both assignee fields, which takes assignee_ off the task.
        QCOMPARE(write(owner_, "PATCH", QStringLiteral("tasks?id=eq.") + task,
                     {{"assigned_to", QJsonValue::Null}, {"assigned_to_ids", QJsonValue::Null}}),
            1);
        // Waits up to 5000 ms for an UPDATE whose new row is this task. The new row no longer
        // lists the assignee, yet the event must still arrive.
        const auto got = rt.waitFor(
            [&](const QJsonObject& m) {
                const QJsonObject d = m.value("payload").toObject().value("data").toObject();
                return d.value("eventType") == QLatin1String("UPDATE") && d.value("new").toObject().value("id") == task;
            },
            5000);
        QVERIFY2(got, "the removed assignee did not hear of the update");
    }
};

// Generates main() without a GUI application. The .moc include that follows is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(BackendTasks)
#include "test_backend_tasks.moc"
