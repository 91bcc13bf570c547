/*
 * Reads room data kept outside the live list: the edit history of one message, the pinned messages
 * of a room, and a text search. The two providers are keyed families that auto-dispose. Each runs
 * one backend query and reads every row with the record's fromJson without catching its errors, so
 * a bad row or a failed query fails the whole task.
 */
#include "src/features/chat/providers/message_queries.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/models/json_reader.h"
#include "src/core/providers/backend_access.h"
#include "src/features/chat/providers/messages_notifier.h"

using namespace Qt::StringLiterals;

namespace tl {

EditHistoryEntry EditHistoryEntry::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "EditHistoryEntry");
    EditHistoryEntry e;
    e.id = r.requiredText("id");
    e.oldContent = r.requiredText("old_content");
    e.editedAt = r.requiredDate("edited_at");
    return e;
}

const state::FutureProviderFamily<QList<EditHistoryEntry>, QString> editHistoryProvider {
    [](state::Ref& ref, const QString& messageId) -> QCoro::Task<QList<EditHistoryEntry>> {
        auto& client = backendClient(ref);
        // Sorted by edit time descending so the latest earlier version comes first. An answer that
        // is not an array gives an empty list, because toArray() of a non-array is empty.
        const QJsonValue rows = co_await client.from(u"message_edit_history"_s)
                                    .select(u"id, old_content, edited_at"_s)
                                    .eq(u"message_id"_s, messageId)
                                    .order(u"edited_at"_s, supabase::OrderOptions {.ascending = false});
        QList<EditHistoryEntry> out;
        for (const QJsonValue& row : rows.toArray())
            out.append(EditHistoryEntry::fromJson(row.toObject()));
        co_return out;
    },
    state::ProviderOptions {.autoDispose = true, .name = "editHistoryProvider"}};

const state::FutureProviderFamily<QList<Message>, QString> pinnedMessagesProvider {
    [](state::Ref& ref, const QString& groupId) -> QCoro::Task<QList<Message>> {
        auto& client = backendClient(ref);
        // Uses the same column selection as the room pages, so each pinned row reads as a full
        // Message.
        const QJsonValue rows = co_await client.from(u"messages"_s)
                                    .select(kMessageSelect)
                                    .eq(u"group_id"_s, groupId)
                                    .eq(u"pinned"_s, true)
                                    .order(u"created_at"_s, supabase::OrderOptions {.ascending = false})
                                    .limit(50);
        QList<Message> out;
        for (const QJsonValue& row : rows.toArray())
            out.append(Message::fromJson(row.toObject()));
        co_return out;
    },
    state::ProviderOptions {.autoDispose = true, .name = "pinnedMessagesProvider"}};

QCoro::Task<QList<Message>> searchMessages(
    supabase::SupabaseClient& client, QString query, std::optional<QString> groupId, int limit)
{
    // The query is trimmed before the length check, so "  a  " counts as one character and sends
    // no request.
    const QString q = query.trimmed();
    if (q.size() < 2)
        co_return QList<Message>();
    // Without a group, in_group is sent as JSON null; otherwise it carries the group id.
    const QJsonObject params {
        {u"q"_s, q}, {u"in_group"_s, groupId ? QJsonValue(*groupId) : QJsonValue()}, {u"limit_n"_s, limit}};
    // select(kMessageSelect) shapes the function's rows like the room queries' rows, so
    // Message::fromJson reads them the same way.
    const QJsonValue rows = co_await client.rpc(u"search_messages"_s, params).select(kMessageSelect);
    QList<Message> out;
    for (const QJsonValue& row : rows.toArray())
        out.append(Message::fromJson(row.toObject()));
    co_return out;
}

} // namespace tl
