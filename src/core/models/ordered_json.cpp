#include "src/core/models/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tl::json {

namespace {

QByteArray encode(const QJsonValue& value)
{
    // QJsonDocument only writes arrays and objects: wrap the value and strip the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

QByteArray orderedObject(const OrderedFields& fields)
{
    QByteArray out("{");
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first)
            out += ',';
        first = false;
        out += encode(QJsonValue(QString(key)));
        out += ':';
        out += encode(value);
    }
    out += '}';
    return out;
}

} // namespace tl::json
