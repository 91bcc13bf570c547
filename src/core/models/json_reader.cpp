/*
 * Helpers and a row reader for JSON records. Every JsonReader accessor looks the key up through
 * find() or value(), where an absent key is the same as null. A present value of the wrong kind
 * goes to fail(), which throws RecordReadError carrying the record name, key and problem. The free
 * functions in json are used by the reader's lenient date and by record code directly. Strict date
 * accessors go through IsoDateTime::parse and convert with toLocal() or keepingZone().
 */
#include "src/core/models/json_reader.h"

#include <QJsonDocument>
#include <QLocale>
#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <limits>

namespace tl {

namespace json {

QString textForm(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Numbers stored as 64-bit integers are printed from the integer, so large ones keep every
        // digit instead of passing through a double.
        if (value.toVariant().metaType().id() == QMetaType::LongLong)
            return QString::number(value.toInteger());
        // The shortest round-tripping form is used: 0.1 prints as "0.1", not as a long binary
        // expansion.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Null and undefined both read as "null".
    return QStringLiteral("null");
}

qint64 truncateNumber(const QJsonValue& value)
{
    // Qt keeps integral JSON numbers as 64-bit integers; only reals need truncating.
    constexpr qint64 notIntegral = std::numeric_limits<qint64>::min();
    // The qint64 minimum is a sentinel for "not stored as an integer". A stored minimum falls
    // through, but the double path below returns the minimum again.
    if (const qint64 i = value.toInteger(notIntegral); i != notIntegral)
        return i;
    // Truncation is toward zero, so -2.7 becomes -2.
    const double d = std::trunc(value.toDouble());
    // The negated comparisons also send NaN to the minimum. Out-of-range values saturate instead
    // of overflowing the cast.
    if (!(d > -9223372036854775808.0))
        return std::numeric_limits<qint64>::min();
    if (!(d < 9223372036854775808.0))
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(d);
}

std::optional<QDateTime> lenientDate(const QJsonValue& value)
{
    // Null and absent give none at once, without parsing the text "null".
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // A non-string value is parsed through its text form, so an eight-digit number written like a
    // compact date is accepted. Booleans and objects fail to parse and give none.
    const auto parsed = value.isString() ? IsoDateTime::parse(value.toString()) : IsoDateTime::parse(textForm(value));
    if (!parsed)
        return std::nullopt;
    return parsed->toLocal();
}

} // namespace json

QJsonObject::const_iterator JsonReader::find(const char* key) const
{
    // constFind is about twice as fast as value() for Latin-1 keys in Qt 6.4.
    return row_.constFind(QLatin1StringView(key));
}

QJsonValue JsonReader::value(const char* key) const
{
    const auto it = find(key);
    // A default QJsonValue is null, so callers' isNull() tests cover both absence and a stored
    // null.
    if (it == row_.constEnd())
        return QJsonValue();
    return it.value();
}

void JsonReader::fail(const char* key, const char* problem) const
{
    // This always throws. Record and key are Latin-1 C strings converted here.
    throw RecordReadError(QString::fromLatin1(record_), QString::fromLatin1(key), QString::fromLatin1(problem));
}

QString JsonReader::requiredText(const char* key) const
{
    const auto it = find(key);
    // A stored null also fails here, because it is not a string.
    if (it == row_.constEnd() || !it->isString())
        fail(key, "must be text");
    return it->toString();
}

QString JsonReader::text(const char* key, const QString& fallback) const
{
    const auto it = find(key);
    // present() treats a stored null like a missing key, so both give the fallback.
    if (!present(it))
        return fallback;
    if (!it->isString())
        fail(key, "must be text");
    return it->toString();
}

std::optional<QString> JsonReader::optionalText(const char* key) const
{
    const auto it = find(key);
    if (!present(it))
        return std::nullopt;
    if (!it->isString())
        fail(key, "must be text");
    return it->toString();
}

bool JsonReader::flag(const char* key, bool fallback) const
{
    const auto it = find(key);
    if (!present(it))
        return fallback;
    if (!it->isBool())
        fail(key, "must be a boolean");
    return it->toBool();
}

bool JsonReader::trueOnly(const char* key) const
{
    const QJsonValue v = value(key);
    // Never throws: a string "true" or the number 1 read as false.
    return v.isBool() && v.toBool();
}

qint64 JsonReader::integer(const char* key, qint64 fallback) const
{
    const QJsonValue v = value(key);
    // Strings such as "5" are not converted and fail below.
    if (v.isNull())
        return fallback;
    if (!v.isDouble())
        fail(key, "must be a number");
    // Fractions are truncated, so 3.9 gives 3.
    return json::truncateNumber(v);
}

std::optional<qint64> JsonReader::optionalInteger(const char* key) const
{
    const QJsonValue v = value(key);
    if (v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        fail(key, "must be a number");
    return json::truncateNumber(v);
}

double JsonReader::real(const char* key, double fallback) const
{
    const QJsonValue v = value(key);
    if (v.isNull())
        return fallback;
    if (!v.isDouble())
        fail(key, "must be a number");
    // The number is returned untruncated, as a double.
    return v.toDouble();
}

QJsonArray JsonReader::list(const char* key) const
{
    const QJsonValue v = value(key);
    // Absence and null both give an empty array, so callers can iterate without checking.
    if (v.isNull())
        return {};
    if (!v.isArray())
        fail(key, "must be a list");
    return v.toArray();
}

QStringList JsonReader::textList(const char* key) const
{
    const QJsonArray array = list(key);
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        // One non-text element fails the whole list under the list's key.
        if (!element.isString())
            fail(key, "must hold only text");
        out.append(element.toString());
    }
    return out;
}

QStringList JsonReader::textFormList(const char* key) const
{
    const QJsonArray array = list(key);
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue& element : array)
        out.append(json::textForm(element));
    return out;
}

QJsonObject JsonReader::map(const char* key) const
{
    const QJsonValue v = value(key);
    // The wrong type is dropped silently here, unlike object().
    return v.isObject() ? v.toObject() : QJsonObject();
}

std::optional<QJsonObject> JsonReader::object(const char* key) const
{
    const QJsonValue v = value(key);
    if (v.isNull())
        return std::nullopt;
    if (!v.isObject())
        fail(key, "must be an object");
    return v.toObject();
}

std::optional<QJsonObject> JsonReader::objectIfAny(const char* key) const
{
    const QJsonValue v = value(key);
    // Any non-object value, including a string or a number, gives none without throwing.
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

std::optional<QDateTime> JsonReader::date(const char* key) const
{
    return json::lenientDate(value(key));
}

QDateTime JsonReader::dateOrNow(const char* key) const
{
    auto d = date(key);
    // An unparsable value also gives the current local time, not only an absent one.
    return d ? *d : QDateTime::currentDateTime();
}

QDateTime JsonReader::requiredDate(const char* key) const
{
    const QJsonValue v = value(key);
    if (v.isNull())
        fail(key, "is required");
    // Unlike the lenient date(), a number here fails instead of being read through its text form.
    if (!v.isString())
        fail(key, "must be text");
    const auto parsed = IsoDateTime::parse(v.toString());
    if (!parsed)
        fail(key, "is not an ISO-8601 date");
    return parsed->toLocal();
}

QDateTime JsonReader::requiredDateKeepingZone(const char* key) const
{
    const QJsonValue v = value(key);
    if (v.isNull())
        fail(key, "is required");
    if (!v.isString())
        fail(key, "must be text");
    const auto parsed = IsoDateTime::parse(v.toString());
    if (!parsed)
        fail(key, "is not an ISO-8601 date");
    // keepingZone() returns the QDateTime in the written zone rather than converting it to local
    // time.
    return parsed->keepingZone();
}

std::optional<QDateTime> JsonReader::strictOptionalDate(const char* key) const
{
    const QJsonValue v = value(key);
    if (v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(key, "must be text");
    const auto parsed = IsoDateTime::parse(v.toString());
    if (!parsed)
        fail(key, "is not an ISO-8601 date");
    return parsed->toLocal();
}

} // namespace tl
