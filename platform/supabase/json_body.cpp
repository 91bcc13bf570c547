/*
 * Converts between raw HTTP bodies and any JSON value. QJsonDocument only holds objects and
 * arrays, so scalars are parsed and written by wrapping them in a one-element array.
 */
#include "platform/supabase/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tl::supabase {

std::optional<QJsonValue> parseJsonBody(const QByteArray& body)
{
    qsizetype i = 0;
    // JSON whitespace is skipped only to look at the first real character. A body of nothing but
    // whitespace counts as empty and gives null.
    while (i < body.size() && (body[i] == ' ' || body[i] == '\n' || body[i] == '\r' || body[i] == '\t'))
        ++i;
    if (i == body.size())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error;
    if (body[i] == '{' || body[i] == '[') {
        const auto doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // A bare scalar: QJsonDocument only holds containers.
    const auto doc = QJsonDocument::fromJson("[" + body + "]", &error);
    // The size check rejects input such as "1,2", which parses as a two-element array.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QByteArray toJsonBytes(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    // Strips the brackets from "[value]", so the string a is written as "a" with its quotes, and
    // the number 5 as 5.
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace tl::supabase
