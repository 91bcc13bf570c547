/*
 * Reads update-manifest JSON into AppUpdateInfo values. Qt JSON values and raw bytes are both
 * turned into nlohmann::json, which keeps integers and reals apart, and then pass through the same
 * readers. readList finds the candidate entries and sorts them, and readEntry builds one entry
 * from its keys. A present key of the wrong type throws RecordReadError, while an entry without an
 * integer version code is dropped. bullets turns an entry's notes into display points.
 */
#include "src/core/models/app_update_info.h"

#include "src/core/models/record_read_error.h"

#include <QJsonArray>
#include <QMetaType>
#include <QRegularExpression>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace tl {

namespace {

using Json = nlohmann::json;

// Every type error names AppUpdateInfo as the record, with the offending key; the whole-document
// parse error uses an empty key.
[[noreturn]] void typeError(const char* key, const char* problem)
{
    throw RecordReadError(QStringLiteral("AppUpdateInfo"), QString::fromLatin1(key), QString::fromLatin1(problem));
}

// Qt's JSON values, with integers (as Qt stores them) kept apart from reals.
Json toJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        // Qt stores integer-valued numbers as 64-bit integers, and its variant reports these as
        // LongLong. Only those become JSON integers; every other number becomes a real.
        if (value.toVariant().metaType().id() == QMetaType::LongLong)
            return Json(static_cast<std::int64_t>(value.toInteger()));
        return Json(value.toDouble());
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Array: {
        Json array = Json::array();
        for (const QJsonValue& element : value.toArray())
            array.push_back(toJson(element));
        return array;
    }
    case QJsonValue::Object: {
        Json object = Json::object();
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    // Null and undefined both become JSON null, which member treats as absent.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return nullptr;
}

const Json* member(const Json& object, const char* key)
{
    // A missing key and a key set to null both count as absent, so "url": null reads like no url
    // at all.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::int64_t> asInteger(const Json* value)
{
    if (!value)
        return std::nullopt;
    // Signed integers pass. Unsigned ones pass only up to the int64 maximum, so 2^63 gives no
    // value. Reals, text and booleans give no value.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::int64_t(u);
    }
    return std::nullopt;
}

std::optional<QString> text(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    // Absent or null gives no value, but a present value that is not text throws instead of being
    // ignored.
    if (!value->is_string())
        typeError(key, "must be text");
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<QString> trimmedText(const Json& object, const char* key)
{
    auto value = text(object, key);
    if (!value)
        return std::nullopt;
    // Whitespace-only text counts as absent: "  " gives no value.
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<AppUpdateInfo> readEntry(const Json& entry)
{
    const auto code = asInteger(member(entry, "versionCode"));
    // Without an integer versionCode the entry is skipped, not rejected.
    if (!code)
        return std::nullopt;
    AppUpdateInfo info;
    info.versionCode = *code;
    // A missing name falls back to the code in decimal, so code 15 gives "15".
    info.versionName = text(entry, "versionName").value_or(QString::number(*code));
    info.versionFull = trimmedText(entry, "versionFull");
    info.date = trimmedText(entry, "date");
    info.title = trimmedText(entry, "title");
    info.notes = text(entry, "notes").value_or(QString());
    if (const Json* items = member(entry, "items"); items && items->is_array()) {
        // Non-text and blank items are dropped silently, and an "items" that is not a list is
        // ignored.
        for (const Json& item : *items) {
            if (!item.is_string())
                continue;
            const QString point = QString::fromStdString(item.get_ref<const std::string&>()).trimmed();
            if (!point.isEmpty())
                info.items.append(point);
        }
    }
    // A present "mandatory" must be a boolean; when it is absent or null, false is kept.
    if (const Json* mandatory = member(entry, "mandatory")) {
        if (!mandatory->is_boolean())
            typeError("mandatory", "must be a boolean");
        info.mandatory = mandatory->get<bool>();
    }
    info.url = trimmedText(entry, "url");
    // A size that is not an integer is dropped without an error.
    info.size = asInteger(member(entry, "size"));
    if (auto digest = trimmedText(entry, "sha256"))
        info.sha256 = digest->toLower();
    return info;
}

QList<AppUpdateInfo> readList(const Json& document)
{
    const Json* candidates = nullptr;
    // Holds a lone entry object as a one-element list, so the loop below treats all three document
    // shapes alike.
    Json single = Json::array();
    if (document.is_array()) {
        candidates = &document;
    } else if (document.is_object()) {
        const Json* versions = member(document, "versions");
        if (versions && versions->is_array()) {
            candidates = versions;
        } else if (member(document, "versionCode")) {
            single.push_back(document);
            candidates = &single;
        }
    }
    QList<AppUpdateInfo> out;
    if (!candidates)
        return out;
    for (const Json& candidate : *candidates) {
        // List elements that are not objects are skipped.
        if (!candidate.is_object())
            continue;
        if (auto entry = readEntry(candidate))
            out.append(std::move(*entry));
    }
    // The sort is stable: the highest code comes first, and entries with equal codes keep their
    // manifest order.
    std::stable_sort(out.begin(), out.end(),
        [](const AppUpdateInfo& a, const AppUpdateInfo& b) { return a.versionCode > b.versionCode; });
    return out;
}

Json parseBytes(const QByteArray& document)
{
    // With exceptions turned off, bad JSON yields a discarded value instead of throwing, and that
    // value is turned into a RecordReadError here.
    Json parsed = Json::parse(document.constBegin(), document.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        typeError("", "manifest is not valid JSON");
    return parsed;
}

} // namespace

std::optional<AppUpdateInfo> AppUpdateInfo::fromJson(const QJsonObject& entry)
{
    return readEntry(toJson(QJsonValue(entry)));
}

std::optional<AppUpdateInfo> AppUpdateInfo::fromJsonBytes(const QByteArray& document)
{
    const Json parsed = parseBytes(document);
    // A top-level list or scalar gives no value; only an object is read as a single entry.
    if (!parsed.is_object())
        return std::nullopt;
    return readEntry(parsed);
}

QList<AppUpdateInfo> AppUpdateInfo::listFromJson(const QJsonValue& document)
{
    return readList(toJson(document));
}

QList<AppUpdateInfo> AppUpdateInfo::listFromJsonBytes(const QByteArray& document)
{
    return readList(parseBytes(document));
}

QStringList AppUpdateInfo::bullets() const
{
    // Items, when there are any, replace the notes entirely.
    if (!items.isEmpty())
        return items;
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    static const QRegularExpression bulletMark(QStringLiteral("^[-•*]\\s*"));
    QStringList points;
    // Notes are split on runs of line breaks, and each line loses one leading "-", "•" or "*" with
    // its spaces. Blank lines are dropped, so "- Fix\r\n\r\n• Faster" gives "Fix" and "Faster".
    for (const QString& line : notes.split(lineBreaks)) {
        QString point = line.trimmed();
        point.remove(bulletMark);
        point = point.trimmed();
        if (!point.isEmpty())
            points.append(point);
    }
    return points;
}

} // namespace tl
