#pragma once

#include "src/core/models/closed.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/models/record_read_error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

// Reads one backend row (or answer object) by the record-reading conventions shared by every
// record: an absent key and a key holding null are the same; a present value of the wrong kind
// throws RecordReadError naming the record and the key; numbers are truncated toward zero;
// dates are ISO-8601 text converted to local time.
class JsonReader {
public:
    JsonReader(const QJsonObject& row, const char* record)
        : row_(row)
        , record_(record)
    {
    }

    const QJsonObject& row() const { return row_; }
    // The value under key; absent reads as null.
    QJsonValue value(const char* key) const;
    bool has(const char* key) const { return !value(key).isNull(); }

    [[noreturn]] void fail(const char* key, const char* problem) const;

    // Text that must be there.
    QString requiredText(const char* key) const;
    // Text with a default when absent; another type fails.
    QString text(const char* key, const QString& fallback) const;
    std::optional<QString> optionalText(const char* key) const;
    // A word of a closed set; absent gives the default; another type fails.
    template <typename E> Closed<E> closed(const char* key, Closed<E> fallback) const
    {
        const auto t = optionalText(key);
        return t ? Closed<E>::fromText(*t) : fallback;
    }
    template <typename E> std::optional<Closed<E>> optionalClosed(const char* key) const
    {
        const auto t = optionalText(key);
        return t ? std::optional(Closed<E>::fromText(*t)) : std::nullopt;
    }

    // Flag: absent gives the default; a non-boolean fails.
    bool flag(const char* key, bool fallback = false) const;
    // True only when the value is the boolean true; never fails.
    bool trueOnly(const char* key) const;

    // Any JSON number truncated toward zero; absent gives the default; another type fails.
    qint64 integer(const char* key, qint64 fallback) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    // Any JSON number taken as it is.
    double real(const char* key, double fallback) const;

    // List: absent gives an empty list; another type fails.
    QJsonArray list(const char* key) const;
    // List whose every element must be text.
    QStringList textList(const char* key) const;
    // List whose every element is turned into its text form, whatever its type.
    QStringList textFormList(const char* key) const;
    // Map: an object is copied; anything else gives an empty map and nothing fails.
    QJsonObject map(const char* key) const;
    // Embedded object: absent gives none; another type fails.
    std::optional<QJsonObject> object(const char* key) const;
    // Embedded object: anything but an object gives none; never fails.
    std::optional<QJsonObject> objectIfAny(const char* key) const;

    // Lenient date: the value's text form parsed and converted to local time; absent or
    // unparsable gives none.
    std::optional<QDateTime> date(const char* key) const;
    QDateTime dateOrNow(const char* key) const;
    // Strict date: a missing value or text that does not parse fails the read.
    QDateTime requiredDate(const char* key) const;
    // Strict date that keeps the zone of the text instead of converting to local time.
    QDateTime requiredDateKeepingZone(const char* key) const;
    // Present value must be text that parses; absent gives none.
    std::optional<QDateTime> strictOptionalDate(const char* key) const;

private:
    QJsonObject::const_iterator find(const char* key) const;
    // The entry under key, or nullptr when absent or null.
    bool present(QJsonObject::const_iterator it) const { return it != row_.constEnd() && !it->isNull(); }

    const QJsonObject& row_;
    const char* record_;
};

namespace json {

// The text form of any JSON value: text as it is, numbers in their shortest decimal form
// (integers without a fraction), true/false, null, and compact JSON for lists and maps.
QString textForm(const QJsonValue& value);

// Truncates toward zero, saturating at the 64-bit range; integers beyond 2^53 keep every digit.
qint64 truncateNumber(const QJsonValue& value);

// A lenient date of a value: its text form parsed, local time.
std::optional<QDateTime> lenientDate(const QJsonValue& value);

} // namespace json

} // namespace tl
