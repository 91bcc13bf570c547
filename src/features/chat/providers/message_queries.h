#pragma once

#include "platform/state/providers.h"
#include "src/core/models/message.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tl {

namespace supabase {
class SupabaseClient;
}

// One earlier version of an edited message (a "message_edit_history" row).
struct EditHistoryEntry {
    QString id;
    QString oldContent;
    QDateTime editedAt;

    // Throws RecordReadError unless all three columns are there.
    static EditHistoryEntry fromJson(const QJsonObject& row);
};

// The earlier versions of a message, newest first.
extern const state::FutureProviderFamily<QList<EditHistoryEntry>, QString> editHistoryProvider;
// The pinned messages of a room, newest first, at most 50.
extern const state::FutureProviderFamily<QList<Message>, QString> pinnedMessagesProvider;

// Messages whose text holds the query (accents ignored), newest first; empty without a request
// for a query of fewer than 2 characters. A failure reaches the caller.
QCoro::Task<QList<Message>> searchMessages(
    supabase::SupabaseClient& client, QString query, std::optional<QString> groupId, int limit);

} // namespace tl
