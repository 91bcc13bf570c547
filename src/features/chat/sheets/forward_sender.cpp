/*
 * Inserts a forwarded copy of one message into each target chat in turn and counts the inserts the
 * backend accepts. Each stored row goes to the group list provider when it exists, and a failed
 * insert is logged and skipped, so the count can be lower than the number of targets.
 */
#include "src/features/chat/sheets/forward_sender.h"

#include <QJsonObject>

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_log.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/sheets/sheet_rules.h"

using namespace Qt::StringLiterals;

namespace tl {

QCoro::Task<int> forwardCopies(supabase::SupabaseClient* client, QPointer<state::ProviderContainer> container,
    Message message, QList<GroupWithPreview> targets)
{
    // With no client nothing can be written, so the result is 0 and no target is tried.
    if (!client)
        co_return 0;
    // Without a session the copies carry no sender and the backend refuses each.
    const auto session = client->auth().currentSession();
    // With no session the sender field is sent as a JSON null.
    const QJsonValue senderId = session ? QJsonValue(session->userId()) : QJsonValue();
    // The metadata is built once and shared by every copy.
    const QJsonObject metadata = sheets::forwardMetadata(message);
    int stored = 0;
    for (const GroupWithPreview& target : targets) {
        const QJsonObject row {{u"group_id"_s, target.group.id}, {u"sender_id"_s, senderId},
            {u"content"_s, message.content}, {u"content_type"_s, message.contentType.text()},
            {u"metadata"_s, metadata}};
        try {
            // Inserts the row and reads the stored row back through kMessageSelect; if this
            // throws, the count is not raised and the group list is not told.
            const QJsonValue copy = co_await client->from(u"messages"_s).insert(row).select(kMessageSelect).single();
            ++stored;
            // The container is a QPointer and is checked again after each await; the group list
            // only hears of the copy when its provider already exists, so none is created here.
            if (container && container->exists(allGroupsProvider))
                container->notifier(allGroupsProvider)->applyIncomingMessage(copy.toObject());
        } catch (const std::exception& e) {
            chatLog("chuyển tiếp thất bại:", e.what());
        }
    }
    co_return stored;
}

} // namespace tl
