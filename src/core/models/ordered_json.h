#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <utility>

namespace tl::json {

// A JSON object written with its keys in the given order (QJsonObject sorts its keys).
using OrderedFields = QList<std::pair<QLatin1StringView, QJsonValue>>;
QByteArray orderedObject(const OrderedFields& fields);

// The same with values already written as JSON text, so ordered objects can nest.
using RawFields = QList<std::pair<QLatin1StringView, QByteArray>>;
QByteArray orderedRawObject(const RawFields& fields);
QByteArray rawArray(const QList<QByteArray>& elements);
QByteArray encodeValue(const QJsonValue& value);

} // namespace tl::json
