// The poll operations of the room's notifier: votes, added options, edits and deletion.
#include "src/features/chat/providers/messages_notifier.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/timestamp.h"
#include "src/core/providers/backend_access.h"

#include "src/features/chat/providers/chat_log.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tl {

// Reads the display name of one profile. A missing row, a missing name or a blank name all give an
// empty string, which returns the fixed fallback text, so a notice always has an actor.
QCoro::Task<QString> MessagesNotifier::actorName(QString userId)
{
    const QJsonValue profile
        = co_await backendClient(ref()).from(u"profiles"_s).select(u"display_name"_s).eq(u"id"_s, userId).maybeSingle();
    const QString name = profile.toObject().value("display_name"_L1).toString().trimmed();
    co_return name.isEmpty() ? u"Ai đó"_s : name;
}

// Writes a system-type message into this room as the signed-in user, and writes nothing when no
// user is signed in. The poll's message id goes into the metadata only when it is not empty, so an
// empty id gives a row without metadata.
QCoro::Task<> MessagesNotifier::insertPollNotice(QString pollMessageId, QString content)
{
    const auto me = userId();
    if (!me)
        co_return;
    QJsonObject row {
        {u"group_id"_s, groupId_}, {u"sender_id"_s, *me}, {u"content_type"_s, u"system"_s}, {u"content"_s, content}};
    if (!pollMessageId.isEmpty())
        row.insert(u"metadata"_s, QJsonObject {{u"poll_message_id"_s, pollMessageId}});
    co_await backendClient(ref()).from(u"messages"_s).insert(row);
}

QCoro::Task<> MessagesNotifier::setMyPollVotes(QSet<int> chosen, QString pollId)
{
    // Unmounted and signed-out callers are treated alike: nothing is read or written. The lifetime
    // is captured once, and every step after a wait checks it before going on.
    const auto me = mounted() ? userId() : std::nullopt;
    if (!me)
        co_return;
    const auto life = lifetime();
    auto& client = backendClient(ref());
    // The poll's options, expiry and anonymity are read anew here rather than taken from the
    // caller. A poll that is gone ends the call silently.
    const QJsonValue pollRow = co_await client.from(u"polls"_s)
                                   .select(u"options, expires_at, message_id, anonymous"_s)
                                   .eq(u"id"_s, pollId)
                                   .maybeSingle();
    if (!life || !pollRow.isObject())
        co_return;
    const QJsonObject poll = pollRow.toObject();
    const QString expires = poll.value("expires_at"_L1).toString();
    // Both sides are in microseconds, so milliseconds are multiplied by 1000. An expiry that is
    // null or cannot be parsed leaves the poll open.
    if (const auto closesAt = supabase::parseTimestampMicros(expires);
        closesAt && QDateTime::currentMSecsSinceEpoch() * 1000 > *closesAt)
        co_return;
    QStringList texts;
    for (const QJsonValue& o : poll.value("options"_L1).toArray())
        texts.append(PollOption::fromJson(o).text);

    const QJsonValue mine = co_await client.from(u"poll_votes"_s)
                                .select(u"option_index"_s)
                                .eq(u"poll_id"_s, pollId)
                                .eq(u"user_id"_s, *me);
    if (!life)
        co_return;
    QSet<int> previous;
    for (const QJsonValue& v : mine.toArray())
        previous.insert(v.toObject().value("option_index"_L1).toInt());
    QSet<int> wanted;
    // Indexes outside the current options are dropped, so a choice for an option that no longer
    // exists is never stored. Example: four options, previous votes {0,2} and chosen {2,3,9} give
    // wanted {2,3}, toRemove {0} and toAdd {3}.
    for (int i : chosen) {
        if (i >= 0 && i < texts.size())
            wanted.insert(i);
    }
    const QSet<int> toRemove = previous - wanted;
    const QSet<int> toAdd = wanted - previous;
    // An unchanged selection makes no writes and posts no notice.
    if (toRemove.isEmpty() && toAdd.isEmpty())
        co_return;
    // Removals go before additions. A failure in either one reaches the caller, and no notice is
    // posted.
    if (!toRemove.isEmpty()) {
        QList<supabase::FilterValue> indexes;
        for (int i : toRemove)
            indexes.append(supabase::FilterValue(i));
        co_await client.from(u"poll_votes"_s)
            .delete_()
            .eq(u"poll_id"_s, pollId)
            .eq(u"user_id"_s, *me)
            .in(u"option_index"_s, indexes);
        if (!life)
            co_return;
    }
    if (!toAdd.isEmpty()) {
        // QSet iteration order is unspecified, so the indexes are sorted to insert the rows, and
        // later list the labels, in ascending order.
        QList<int> sortedAdd(toAdd.begin(), toAdd.end());
        std::sort(sortedAdd.begin(), sortedAdd.end());
        QJsonArray rows;
        for (int i : sortedAdd)
            rows.append(QJsonObject {{u"poll_id"_s, pollId}, {u"user_id"_s, *me}, {u"option_index"_s, i}});
        co_await client.from(u"poll_votes"_s).insert(rows);
        if (!life)
            co_return;
    }
    QList<int> labelsAt(wanted.begin(), wanted.end());
    std::sort(labelsAt.begin(), labelsAt.end());
    QStringList labels;
    for (int i : labelsAt)
        labels.append(u'"' + texts.at(i) + u'"');
    // Withdrawing every vote deletes the rows but posts no notice.
    if (labels.isEmpty())
        co_return;
    QString actor = u"1 người dùng"_s;
    // For an anonymous poll the profile is never read, and the fixed generic actor is used.
    if (!poll.value("anonymous"_L1).toBool())
        actor = co_await actorName(*me);
    if (!life)
        co_return;
    // The verb depends on whether the user had any votes before this call, not on what was
    // removed.
    const QString verb = previous.isEmpty() ? u" đã bình chọn "_s : u" đã đổi lựa chọn sang "_s;
    // The votes are already stored by this point, so a failed notice is only logged.
    try {
        co_await insertPollNotice(poll.value("message_id"_L1).toString(), actor + verb + labels.join(u", "_s));
    } catch (const std::exception& e) {
        chatLog("thông báo bình chọn thất bại:", e.what());
    }
}

QCoro::Task<std::optional<QString>> MessagesNotifier::addPollOption(QString pollId, QString text)
{
    const QString t = text.trimmed();
    const auto me = mounted() ? userId() : std::nullopt;
    // A blank option, or no signed-in user, returns the same empty-option text without calling the
    // backend.
    if (!me || t.isEmpty())
        co_return u"Lựa chọn không được để trống"_s;
    const auto life = lifetime();
    auto& client = backendClient(ref());
    try {
        QJsonObject params;
        params.insert(u"p_poll_id"_s, pollId);
        params.insert(u"p_text"_s, t);
        // Every failure of the call becomes one fixed message. None means the option was added.
        co_await client.rpc(u"poll_add_option"_s, params);
    } catch (const std::exception&) {
        co_return u"Không thêm được lựa chọn (bình chọn đã đóng, đã đủ 12 lựa chọn, hoặc lựa chọn bị trùng)"_s;
    }
    // The option is already stored, so an ended lifetime still reports success and skips only the
    // notice.
    if (!life)
        co_return std::nullopt;
    // Failures while reading the poll, the actor or the notice are logged and never turn the
    // result into an error.
    try {
        const QJsonValue poll
            = co_await client.from(u"polls"_s).select(u"message_id"_s).eq(u"id"_s, pollId).maybeSingle();
        if (!life)
            co_return std::nullopt;
        const QString actor = co_await actorName(*me);
        if (!life)
            co_return std::nullopt;
        co_await insertPollNotice(
            poll.toObject().value("message_id"_L1).toString(), actor + u" đã thêm lựa chọn \""_s + t + u'"');
    } catch (const std::exception& e) {
        chatLog("thông báo lựa chọn mới thất bại:", e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MessagesNotifier::updatePoll(Poll poll, QString question, QStringList options, bool multipleChoice,
    bool anonymous, bool allowAddOptions, std::optional<QDateTime> expiresAt)
{
    const auto me = mounted() ? userId() : std::nullopt;
    const QString q = question.trimmed();
    // Only the poll's creator may edit it. The question must not be blank, and at least two
    // options must be given.
    if (!me || *me != poll.createdBy || q.isEmpty() || options.size() < 2)
        co_return false;
    try {
        auto& client = backendClient(ref());
        QList<supabase::FilterValue> changed;
        // Votes are deleted for each old index whose trimmed text changed or which no longer
        // exists. Example: old [A,B,C] and new [A,X] delete votes at indexes 1 and 2, while votes
        // for A stay.
        for (int i = 0; i < poll.options.size(); ++i) {
            if (i >= options.size() || options.at(i).trimmed() != poll.options.at(i).text)
                changed.append(supabase::FilterValue(i));
        }
        if (!changed.isEmpty())
            co_await client.from(u"poll_votes"_s).delete_().eq(u"poll_id"_s, poll.id).in(u"option_index"_s, changed);
        QJsonArray optionList;
        for (int i = 0; i < options.size(); ++i) {
            const QString text = options.at(i).trimmed();
            QJsonObject o {{u"text"_s, text}};
            // An option keeps its author only when the same text stays at the same index. A
            // changed option loses its author.
            if (i < poll.options.size() && poll.options.at(i).text == text && poll.options.at(i).by)
                o.insert(u"by"_s, *poll.options.at(i).by);
            optionList.append(o);
        }
        const QJsonObject row {{u"question"_s, q}, {u"options"_s, optionList}, {u"multiple_choice"_s, multipleChoice},
            {u"anonymous"_s, anonymous}, {u"allow_add_options"_s, allowAddOptions},
            {u"expires_at"_s,
                expiresAt ? QJsonValue(supabase::formatTimestampMicros(expiresAt->toMSecsSinceEpoch() * 1000))
                          : QJsonValue()}};
        // Both writes also filter on the caller's id, so a row that is not theirs is left
        // unchanged. The message content is rewritten only when the question changed.
        co_await client.from(u"polls"_s).update(row).eq(u"id"_s, poll.id).eq(u"created_by"_s, *me);
        if (q != poll.question) {
            QJsonObject content;
            content.insert(u"content"_s, q);
            co_await client.from(u"messages"_s).update(content).eq(u"id"_s, poll.messageId).eq(u"sender_id"_s, *me);
        }
        co_return true;
    } catch (const std::exception& e) {
        chatLog("sửa bình chọn thất bại:", e.what());
        co_return false;
    }
}

QCoro::Task<bool> MessagesNotifier::deletePoll(Poll poll)
{
    const auto me = mounted() ? userId() : std::nullopt;
    if (!me || *me != poll.createdBy)
        co_return false;
    try {
        // Only the poll's message is removed, through deleteMessage, which updates the list
        // optimistically and puts the message back when the backend refuses. Here the refusal
        // becomes false.
        co_await deleteMessage(poll.messageId);
        co_return true;
    } catch (const std::exception& e) {
        chatLog("xoá bình chọn thất bại:", e.what());
        co_return false;
    }
}

} // namespace tl
