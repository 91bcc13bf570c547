/*
 * Tells members that they were given a task or added to one. For each recipient other than the
 * sender, it first calls the send_task_invite procedure. Only when that gives no usable code does
 * it open a direct-message group and insert a text message whose metadata carries the task fields.
 * Every server call goes through within(), which races it against a timer so one slow member
 * cannot stall the rest. The function returns how many members were reached.
 */
#include "src/features/tasks/task_invite_message.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/models/ordered_json.h"
#include "src/core/utils/task_description.h"
#include "src/features/tasks/providers/task_events.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QTimer>

#include <chrono>

namespace tl {

namespace {

// Each server call gets ten seconds before within() gives up on it.
constexpr std::chrono::milliseconds kCallLimit {10000};

// An unknown priority gets an empty label, which the message builder then leaves out.
QString priorityLabel(const QString& priority)
{
    if (priority == QLatin1String("low"))
        return QStringLiteral("Thấp");
    if (priority == QLatin1String("medium"))
        return QStringLiteral("Trung bình");
    if (priority == QLatin1String("high"))
        return QStringLiteral("Cao");
    return {};
}

// The timer and the request coroutine share this state. settled marks that one side has finished
// the promise, after which the other side does nothing.
struct Race {
    QPromise<std::optional<QJsonValue>> promise;
    std::exception_ptr error;
    bool settled = false;
};

// Started without being awaited; the shared pointer keeps the race alive for whichever side
// finishes last.
QCoro::Task<> runRace(std::shared_ptr<Race> race, QCoro::Task<QJsonValue> request)
{
    try {
        QJsonValue v = co_await std::move(request);
        if (!race->settled) {
            race->settled = true;
            race->promise.addResult(std::optional<QJsonValue>(std::move(v)));
            race->promise.finish();
        }
    } catch (...) {
        if (!race->settled) {
            race->settled = true;
            race->error = std::current_exception();
            // Awaiting a future reads its result: one is always there, the failure is rethrown.
            race->promise.addResult(std::optional<QJsonValue>());
            race->promise.finish();
        }
    }
}

} // namespace

// Returns the request's value, nothing on timeout, or rethrows the request's error. A request that
// ends after the timer still runs, but its result is dropped.
QCoro::Task<std::optional<QJsonValue>> within(QCoro::Task<QJsonValue> request, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<std::optional<QJsonValue>> result = race->promise.future();
    // On expiry an empty result is posted, which comes back to the caller as std::nullopt.
    QTimer::singleShot(limit, [race] {
        if (!race->settled) {
            race->settled = true;
            race->promise.addResult(std::optional<QJsonValue>());
            race->promise.finish();
        }
    });
    runRace(race, std::move(request));
    co_await result;
    // A failure is rethrown before the result is read, so it is not mistaken for a timeout, whose
    // result is also empty.
    if (race->error)
        std::rethrow_exception(race->error);
    std::optional<QJsonValue> answer = result.resultCount() > 0 ? result.result() : std::nullopt;
    co_return answer;
}

QString taskInviteDueLabel(const std::optional<QDateTime>& due)
{
    // Formatted in local time: 14:30 on 5 March gives "14:30 05/03", and no due gives an empty
    // string.
    return due ? due->toLocalTime().toString(QStringLiteral("HH:mm dd/MM")) : QString();
}

QString buildTaskInviteMessage(
    bool added, const std::optional<QDateTime>& due, const QString& priority, const QString& title)
{
    // The opening differs for a member added to an existing task and a new assignment. Priority
    // and due are appended only when known.
    QString text = (added ? QStringLiteral("📋 Bạn đã được thêm vào nhiệm vụ: \"")
                          : QStringLiteral("📋 Bạn được giao nhiệm vụ mới: \""))
        + title + QLatin1Char('"');
    const QString label = priorityLabel(priority);
    if (!label.isEmpty())
        text += QStringLiteral(" · Ưu tiên ") + label;
    if (due)
        text += QStringLiteral(" · Hạn ") + taskInviteDueLabel(due);
    return text;
}

QByteArray buildTaskInviteMetadata(bool added, const QString& recipientId, const std::optional<QString>& code,
    const std::optional<QString>& description, const std::optional<QDateTime>& due, const QString& priority,
    const QString& taskId, const QString& title)
{
    // The fields keep this insertion order in the output JSON, and the optional ones follow the
    // fixed seven.
    json::OrderedFields f {{QLatin1StringView("kind"), QStringLiteral("task_invite")}, {QLatin1StringView("v"), 2},
        {QLatin1StringView("task_id"), taskId}, {QLatin1StringView("task_title"), title},
        {QLatin1StringView("priority"), priority}, {QLatin1StringView("assignee_id"), recipientId},
        {QLatin1StringView("status"), QStringLiteral("pending")}};
    if (due)
        f.append({QLatin1StringView("due_date"), toIsoUtc(*due)});
    // The code is trimmed and left out when blank.
    if (code && !code->trimmed().isEmpty())
        f.append({QLatin1StringView("code"), code->trimmed()});
    const QString preview = taskDescriptionPreview(description);
    if (!preview.isEmpty()) {
        // The preview is counted in code points rather than UTF-16 units, so the cut at 120 never
        // splits a surrogate pair. A 150-point preview becomes its first 120 points plus "…".
        const QList<uint> points = preview.toUcs4();
        f.append({QLatin1StringView("desc_preview"),
            points.size() > 120 ? QString::fromUcs4(points.constData(), 120) + QStringLiteral("…") : preview});
    }
    if (added)
        f.append({QLatin1StringView("added"), true});
    return json::orderedObject(f);
}

QCoro::Task<int> sendTaskInviteMessages(supabase::SupabaseClient* client, std::optional<QDateTime> due,
    QString priority, QStringList memberIds, QString taskId, QString title, TaskInviteOptions options)
{
    // Without a client, a session or a user id, nothing is sent and 0 is returned.
    const auto session = client ? client->auth().currentSession() : std::nullopt;
    const std::optional<QString> sender
        = session && !session->userId().isEmpty() ? std::optional<QString>(session->userId()) : std::nullopt;
    if (!sender)
        co_return 0;
    QStringList recipients;
    // The sender is removed and duplicates are dropped, keeping first-seen order.
    for (const QString& id : memberIds)
        if (id != *sender && !recipients.contains(id))
            recipients.append(id);
    if (recipients.isEmpty())
        co_return 0;
    const QString text = buildTaskInviteMessage(options.added, due, priority, title);
    int told = 0;
    for (const QString& member : recipients) {
        QJsonObject params;
        params.insert(QStringLiteral("p_task_id"), taskId);
        params.insert(QStringLiteral("p_member_id"), member);
        // p_added is sent only when true, so a new assignment leaves it out.
        if (options.added)
            params.insert(QStringLiteral("p_added"), true);
        std::optional<QString> code;
        try {
            const std::optional<QJsonValue> reply
                = co_await within(client->rpc(QStringLiteral("send_task_invite"), params).execute(), kCallLimit);
            if (reply && reply->isObject() && reply->toObject().value(QLatin1String("code")).isString())
                code = rpcCode(*reply);
        } catch (const std::exception&) {
        }
        // Any code skips the fallback, but only "ok" counts as reached.
        if (code) {
            if (*code == QLatin1String("ok"))
                ++told;
            continue;
        }
        try {
            QJsonObject args;
            args.insert(QStringLiteral("target_user_id"), member);
            const std::optional<QJsonValue> group
                = co_await within(client->rpc(QStringLiteral("create_dm_group"), args).execute(), kCallLimit);
            // A timeout or a non-string group id skips this member with no message.
            if (!group || !group->isString())
                continue;
            QJsonObject row;
            row.insert(QStringLiteral("group_id"), group->toString());
            row.insert(QStringLiteral("sender_id"), *sender);
            row.insert(QStringLiteral("content"), text);
            row.insert(QStringLiteral("content_type"), QStringLiteral("text"));
            // The metadata is built as ordered JSON bytes, then parsed back into an object for the
            // row.
            row.insert(QStringLiteral("metadata"),
                QJsonDocument::fromJson(buildTaskInviteMetadata(options.added, member, options.code,
                                            options.description, due, priority, taskId, title))
                    .object());
            const std::optional<QJsonValue> inserted
                = co_await within(client->from(QStringLiteral("messages")).insert(row).execute(), kCallLimit);
            // The member counts as reached when the insert answers within the limit, whatever it
            // returns.
            if (inserted)
                ++told;
        } catch (const std::exception&) {
            // this member is skipped; the others still hear
        }
    }
    co_return told;
}

} // namespace tl
