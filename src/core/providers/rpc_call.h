#pragma once

// The pieces every write facade shares for its backend procedures: one call that never throws,
// the reading of a reply's result code and the wire forms of its arguments.

#include "src/core/models/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

namespace tl {

namespace state {
class ProviderContainer;
}

namespace rpc {

// The reply, or nothing when the call threw (no client, network, backend error).
QCoro::Task<std::optional<QJsonValue>> call(
    QPointer<state::ProviderContainer> container, QString name, QJsonObject params);
// The reply's text "code", else "error" (not an object, missing, null, a number).
QString code(const QJsonValue& reply);
// UTC with milliseconds and "Z": 2026-03-05T01:00:00.000Z (the records' `toIsoUtc`).
QString utcText(const QDateTime& time);
QJsonValue orNull(const std::optional<QString>& text);
QJsonObject toObject(const json::OrderedFields& fields);

} // namespace rpc
} // namespace tl
