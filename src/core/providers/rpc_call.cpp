/*
 * Shared helpers for backend procedure calls: one coroutine that turns any failure into an empty
 * result, plus small converters for replies and arguments.
 */
#include "src/core/providers/rpc_call.h"

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/providers/backend_access.h"

namespace tl::rpc {

QCoro::Task<std::optional<QJsonValue>> call(
    QPointer<state::ProviderContainer> container, QString name, QJsonObject params)
{
    // catch (...) turns every exception into nullopt, and a null container gives nullopt without
    // calling, so callers must treat empty as failure.
    try {
        if (!container)
            co_return std::nullopt;
        const QJsonValue reply = co_await backendClient(container.data()).rpc(name, params);
        co_return reply;
    } catch (...) {
        co_return std::nullopt;
    }
}

QString code(const QJsonValue& reply)
{
    const QJsonValue c = reply.toObject().value(QStringLiteral("code"));
    // Both checks are needed: {"code":"ok"} gives ok, while an array or {"code":5} gives error.
    return reply.isObject() && c.isString() ? c.toString() : QStringLiteral("error");
}

QString utcText(const QDateTime& time)
{
    return toIsoUtc(time);
}

QJsonValue orNull(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject toObject(const json::OrderedFields& fields)
{
    QJsonObject o;
    // A repeated key keeps its last value.
    for (const auto& [key, value] : fields)
        o.insert(key, value);
    return o;
}

} // namespace tl::rpc
