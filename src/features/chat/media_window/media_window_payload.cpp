/*
 * Encodes and decodes the JSON that passes between the main window and the media window: items,
 * forward targets, the "open" payload and the forward request. Encoding uses the ordered-JSON
 * helpers, so keys come out in a fixed order, and absent optional text is written as null.
 * Decoding of items, targets and payloads is strict: the helpers below throw MediaPayloadError on
 * a wrong type or a missing id, so one bad item fails the whole payload. Only the forward request
 * is read leniently, giving nullopt instead of throwing.
 */
#include "src/features/chat/media_window/media_window_payload.h"

#include "src/core/models/iso_date_time.h"
#include "src/core/models/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace tl {
namespace {

using json::encodeValue;

// Every strict decode failure goes through here, so callers see only MediaPayloadError.
[[noreturn]] void fail(const char* what)
{
    throw MediaPayloadError(what);
}

QJsonObject objectOf(const QJsonValue& value, const char* what)
{
    if (!value.isObject())
        fail(what);
    return value.toObject();
}

// Missing or null gives nothing; any other non-string fails the decode.
std::optional<QString> optionalText(const QJsonObject& o, QLatin1StringView key)
{
    // Undefined and null are treated alike, so a key written as null by toJson decodes back to
    // nullopt.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail("wrong type");
    return v.toString();
}

QString text(const QJsonObject& o, QLatin1StringView key, const QString& fallback)
{
    return optionalText(o, key).value_or(fallback);
}

// Numbers are truncated towards zero, as the sender may write them with a fraction.
std::optional<qint64> optionalNumber(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        fail("wrong type");
    // For example, 12.9 becomes 12 and -3.7 becomes -3.
    const double d = std::trunc(v.toDouble());
    // The truncated value is clamped to ±9.0e15 before the cast, so huge or infinite doubles never
    // overflow the qint64 conversion.
    constexpr double limit = 9.0e15;
    return qint64(qBound(-limit, d, limit));
}

// A missing or null array reads as empty, so a payload without "items" decodes to no items rather
// than failing.
QList<QJsonValue> array(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        fail("wrong type");
    const QJsonArray a = v.toArray();
    return QList<QJsonValue>(a.begin(), a.end());
}

QByteArray optionalTextJson(const std::optional<QString>& value)
{
    // Writing null rather than leaving the key out keeps the key order fixed; optionalText reads
    // it back as nullopt.
    return value ? encodeValue(*value) : QByteArray("null");
}

} // namespace

QDateTime MediaWindowItem::createdAtDate() const
{
    // The parsed time is shown in local time; text that does not parse falls back to now, as the
    // header states.
    if (const auto parsed = IsoDateTime::parse(createdAt))
        return parsed->toLocal();
    return QDateTime::currentDateTime();
}

QByteArray MediaWindowItem::toJson() const
{
    // fileSize is written as a double, the only number type JSON has; optionalNumber truncates it
    // on the way back.
    json::RawFields f {{"id"_L1, encodeValue(id)}, {"type"_L1, encodeValue(type)}, {"url"_L1, encodeValue(url)},
        {"fileName"_L1, encodeValue(fileName)}, {"fileSize"_L1, encodeValue(double(fileSize))},
        {"mimeType"_L1, encodeValue(mimeType)}};
    // width and height are left out entirely when unknown, and fromJson reads the missing key as
    // nullopt, so the round trip keeps them empty.
    if (width)
        f.append({"width"_L1, encodeValue(double(*width))});
    if (height)
        f.append({"height"_L1, encodeValue(double(*height))});
    f.append({"metadata"_L1, encodeValue(metadata)});
    f.append({"senderName"_L1, encodeValue(senderName)});
    f.append({"senderAvatarUrl"_L1, optionalTextJson(senderAvatarUrl)});
    f.append({"createdAt"_L1, encodeValue(createdAt)});
    return json::orderedRawObject(f);
}

// Missing or null keys keep the struct defaults (type "image", fileName "file", mimeType
// octet-stream), except url and senderName, which become empty, and createdAt, which becomes the
// current UTC time.
MediaWindowItem MediaWindowItem::fromJson(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value, "item is not an object");
    MediaWindowItem item;
    const auto id = optionalText(o, "id"_L1);
    // The id is the only required key; anything else absent is filled in.
    if (!id)
        fail("item without id");
    item.id = *id;
    item.type = text(o, "type"_L1, item.type);
    item.url = text(o, "url"_L1, QString());
    item.fileName = text(o, "fileName"_L1, item.fileName);
    item.fileSize = optionalNumber(o, "fileSize"_L1).value_or(0);
    item.mimeType = text(o, "mimeType"_L1, item.mimeType);
    item.width = optionalNumber(o, "width"_L1);
    item.height = optionalNumber(o, "height"_L1);
    // The one lenient key: whatever the sender put there, a forward still carries an object.
    item.metadata = o.value("metadata"_L1).toObject();
    item.senderName = text(o, "senderName"_L1, QString());
    item.senderAvatarUrl = optionalText(o, "senderAvatarUrl"_L1);
    const auto created = optionalText(o, "createdAt"_L1);
    // A missing creation time is stamped with now in ISO form, so createdAtDate always has text to
    // parse.
    item.createdAt = created ? *created : toIsoUtc(QDateTime::currentDateTimeUtc());
    return item;
}

QByteArray MediaWindowForwardTarget::toJson() const
{
    return json::orderedRawObject({{"groupId"_L1, encodeValue(groupId)}, {"name"_L1, encodeValue(name)},
        {"avatarUrl"_L1, optionalTextJson(avatarUrl)}});
}

MediaWindowForwardTarget MediaWindowForwardTarget::fromJson(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value, "target is not an object");
    MediaWindowForwardTarget t;
    const auto id = optionalText(o, "groupId"_L1);
    if (!id)
        fail("target without group id");
    t.groupId = *id;
    t.name = text(o, "name"_L1, QString());
    t.avatarUrl = optionalText(o, "avatarUrl"_L1);
    return t;
}

int MediaWindowPayload::clampedInitialIndex() const
{
    // For example, with 3 items an initialIndex of 7 gives 2 and -1 gives 0; with no items the
    // result is 0, which currentItem then rejects.
    return items.isEmpty() ? 0 : qBound(0, initialIndex, int(items.size()) - 1);
}

QByteArray MediaWindowPayload::toJson() const
{
    QList<QByteArray> itemTexts;
    for (const auto& item : items)
        itemTexts.append(item.toJson());
    QList<QByteArray> targetTexts;
    for (const auto& target : forwardTargets)
        targetTexts.append(target.toJson());
    return json::orderedRawObject({{"title"_L1, encodeValue(title)}, {"groupId"_L1, encodeValue(groupId)},
        {"initialIndex"_L1, encodeValue(initialIndex)}, {"items"_L1, json::rawArray(itemTexts)},
        {"forwardTargets"_L1, json::rawArray(targetTexts)}});
}

MediaWindowPayload MediaWindowPayload::fromJson(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value, "payload is not an object");
    MediaWindowPayload p;
    p.title = text(o, "title"_L1, QString());
    p.groupId = text(o, "groupId"_L1, QString());
    // The index is first clamped into int range (5e9 becomes INT_MAX) here; clampedInitialIndex
    // brings it into the item range later.
    const qint64 index = optionalNumber(o, "initialIndex"_L1).value_or(0);
    p.initialIndex
        = int(qBound(qint64(std::numeric_limits<int>::min()), index, qint64(std::numeric_limits<int>::max())));
    // Items and targets keep their JSON order; a single undecodable entry throws and aborts the
    // whole payload.
    for (const QJsonValue& v : array(o, "items"_L1))
        p.items.append(MediaWindowItem::fromJson(v));
    for (const QJsonValue& v : array(o, "forwardTargets"_L1))
        p.forwardTargets.append(MediaWindowForwardTarget::fromJson(v));
    return p;
}

MediaWindowPayload MediaWindowPayload::decode(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        fail("payload is not JSON");
    // A top-level array is passed through on purpose so objectOf rejects it with "payload is not
    // an object" rather than a parse error.
    return fromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
}

QByteArray MediaForwardRequest::encode() const
{
    return json::orderedRawObject(
        {{"targetGroupId"_L1, optionalTextJson(targetGroupId)}, {"content"_L1, encodeValue(content)},
            {"contentType"_L1, encodeValue(contentType)}, {"metadata"_L1, encodeValue(metadata)}});
}

std::optional<MediaForwardRequest> MediaForwardRequest::decode(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Unlike the payload, a bad forward request yields nullopt instead of throwing.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    MediaForwardRequest r;
    // Members of the wrong type are skipped, so the struct defaults stand (no target, empty
    // content, "image").
    if (o.value("targetGroupId"_L1).isString())
        r.targetGroupId = o.value("targetGroupId"_L1).toString();
    if (o.value("content"_L1).isString())
        r.content = o.value("content"_L1).toString();
    if (o.value("contentType"_L1).isString())
        r.contentType = o.value("contentType"_L1).toString();
    // toObject gives an empty object for a missing or non-object value, so metadata is always an
    // object.
    r.metadata = o.value("metadata"_L1).toObject();
    return r;
}

} // namespace tl
