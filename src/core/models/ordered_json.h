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

} // namespace tl::json
