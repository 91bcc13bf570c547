/*
 * Wraps one backend procedure call so a write facade gets the reply or none, never an exception.
 */
#include "src/features/calendar/rpc_call.h"

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"

namespace tl {

QCoro::Task<std::optional<QJsonValue>> callRpc(
    QPointer<state::ProviderContainer> container, QString rpc, QJsonObject params)
{
    try {
        if (!container)
            co_return std::nullopt;
        const QJsonValue reply = co_await backendClient(container.data()).rpc(rpc, params);
        co_return reply;
    } catch (...) {
        co_return std::nullopt;
    }
}

QJsonValue textOrNull(const std::optional<QString>& text)
{
    // None maps to an explicit JSON null value.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace tl
