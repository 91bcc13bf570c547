#pragma once

// The direct messages that tell people they were given a task or added to one: the backend
// posts them; when it gives no answer, the client writes the card itself.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tl {

namespace supabase {
class SupabaseClient;
}

QString buildTaskInviteMessage(
    bool added, const std::optional<QDateTime>& due, const QString& priority, const QString& title);
// The card metadata, keys in their fixed order.
QByteArray buildTaskInviteMetadata(bool added, const QString& recipientId, const std::optional<QString>& code,
    const std::optional<QString>& description, const std::optional<QDateTime>& due, const QString& priority,
    const QString& taskId, const QString& title);
// "HH:mm dd/MM" in local time; empty without a due time.
QString taskInviteDueLabel(const std::optional<QDateTime>& due);

struct TaskInviteOptions {
    bool added = false;
    std::optional<QString> code;
    std::optional<QString> description;
};

// Tells each member once (never the sender); resolves to how many were told.
QCoro::Task<int> sendTaskInviteMessages(supabase::SupabaseClient* client, std::optional<QDateTime> due,
    QString priority, QStringList memberIds, QString taskId, QString title, TaskInviteOptions options = {});

// The request's answer, or none when it takes longer than the limit; its failure is rethrown.
QCoro::Task<std::optional<QJsonValue>> within(QCoro::Task<QJsonValue> request, std::chrono::milliseconds limit);

} // namespace tl
