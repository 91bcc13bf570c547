/*
 * Writes JSON text whose object keys keep the caller's order, which QJsonObject cannot do because
 * it sorts its keys. orderedObject encodes each value and passes the pairs to orderedRawObject,
 * which only joins text that is already encoded, so the output of rawArray or orderedRawObject can
 * be nested as a value.
 */
#include "src/core/models/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tl::json {

QByteArray encodeValue(const QJsonValue& value)
{
    // QJsonDocument only writes arrays and objects: wrap the value and strip the brackets.
    QByteArray text = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QByteArray orderedObject(const OrderedFields& fields)
{
    RawFields raw;
    raw.reserve(fields.size());
    for (const auto& [key, value] : fields)
        raw.append({key, encodeValue(value)});
    return orderedRawObject(raw);
}

QByteArray orderedRawObject(const RawFields& fields)
{
    QByteArray out("{");
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first)
            out += ',';
        first = false;
        // Keys go through the same encoder, so quotes and control characters in a key are escaped.
        out += encodeValue(QJsonValue(QString(key)));
        out += ':';
        out += value;
    }
    out += '}';
    return out;
}

QByteArray rawArray(const QList<QByteArray>& elements)
{
    QByteArray out("[");
    out += elements.join(',');
    out += ']';
    return out;
}

} // namespace tl::json
