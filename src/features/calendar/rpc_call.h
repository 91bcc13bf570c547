#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <optional>

namespace tl {

namespace state {
class ProviderContainer;
}

// One procedure call of a write facade: the reply, or nothing when it threw (no client, network,
// database) or the container is gone.
QCoro::Task<std::optional<QJsonValue>> callRpc(
    QPointer<state::ProviderContainer> container, QString rpc, QJsonObject params);
// A text, or JSON null.
QJsonValue textOrNull(const std::optional<QString>& text);

} // namespace tl
