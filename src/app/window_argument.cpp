/*
 * Returns the "type" text of a sub-window's JSON argument; a parse error, a document that is not
 * an object, or a "type" that is missing or not a string gives no value.
 */
#include "src/app/window_argument.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tl {

std::optional<QString> subWindowType(const QString& argument)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(argument.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue type = doc.object().value(QStringLiteral("type"));
    if (!type.isString())
        return std::nullopt;
    return type.toString();
}

} // namespace tl
