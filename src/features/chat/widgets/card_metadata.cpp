/*
 * Reads a message's metadata JSON object under one set of value rules. The kind is parsed once in
 * the constructor. Every typed getter starts from a plain lookup in the stored map, so a key of
 * the wrong JSON type reads as missing. Text reads go through text(), which trims and drops
 * blanks; dates and date-times build on text() through an ISO parse, and wholeNumber builds on
 * number(). call() combines these reads into the call log's record.
 */
#include "src/features/chat/widgets/card_metadata.h"

#include "src/core/models/iso_date_time.h"

#include <QJsonValue>

#include <cmath>

namespace tl {

// Any kind not listed below falls to default and counts as a card, so a new enumerator is a card
// unless it is added to the false cases.
bool isCardKind(CardKind kind)
{
    switch (kind) {
    case CardKind::Call:
    case CardKind::Sticker:
    case CardKind::Buzz:
    case CardKind::Unknown:
        return false;
    default:
        return true;
    }
}

CardMetadata::CardMetadata(QJsonObject map)
    : map_(std::move(map))
{
    const QJsonValue k = map_.value(QLatin1String("kind"));
    if (k.isString()) // compared exactly: no trimming for the kind
        kind_ = Closed<CardKind>::fromText(k.toString()).value();
}

std::optional<QString> CardMetadata::text(const QString& key) const
{
    const QJsonValue v = map_.value(key);
    if (!v.isString())
        return std::nullopt;
    // A value of only spaces, such as "   ", trims to empty and reads as missing, the same as an
    // absent key.
    QString t = v.toString().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

bool CardMetadata::flag(const QString& key) const
{
    const QJsonValue v = map_.value(key);
    // A true stored as the text "true" or as the number 1 reads false, because only a JSON bool
    // counts.
    return v.isBool() && v.toBool();
}

namespace {
std::optional<IsoDateTime> iso(const std::optional<QString>& text)
{
    return text ? IsoDateTime::parse(*text) : std::nullopt;
}
} // namespace

std::optional<QDateTime> CardMetadata::dateTime(const QString& key) const
{
    const auto parsed = iso(text(key));
    // The parsed value is converted to local time here; date() below takes the parsed date field
    // directly, without that conversion.
    return parsed ? std::optional<QDateTime>(parsed->toLocal()) : std::nullopt;
}

std::optional<QDate> CardMetadata::date(const QString& key) const
{
    const auto parsed = iso(text(key));
    return parsed ? std::optional<QDate>(parsed->date) : std::nullopt;
}

std::optional<double> CardMetadata::number(const QString& key) const
{
    const QJsonValue v = map_.value(key);
    // NaN and infinities read as missing, so callers only ever get finite numbers; integers in
    // JSON also pass the isDouble check.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> CardMetadata::wholeNumber(const QString& key) const
{
    const auto n = number(key);
    // Values beyond ±9.0e15 are refused before the conversion to qint64. Below that, std::trunc
    // drops the fraction toward zero, so 12.9 gives 12 and -3.7 gives -3.
    if (!n || std::abs(*n) > 9.0e15)
        return std::nullopt;
    return qint64(std::trunc(*n));
}

CardMetadata::Call CardMetadata::call() const
{
    Call c;
    // Comparing the optional with a string is false when the key is missing or blank, so a missing
    // call_type means a voice call.
    c.video = text(QStringLiteral("call_type")) == QStringLiteral("video");
    const QString status = text(QStringLiteral("status"), QStringLiteral("ended"));
    // Only the exact texts "ended" and "declined" choose those statuses and any other text reads
    // as Missed, while a missing or blank status falls back to "ended".
    c.status = status == QLatin1String("ended") ? Call::Status::Ended
        : status == QLatin1String("declined")   ? Call::Status::Declined
                                                : Call::Status::Missed;
    if (const auto d = wholeNumber(QStringLiteral("duration"))) {
        c.durationSeconds = *d;
        c.hasDuration = true;
    }
    // Unlike the other reads, started records only that the key exists, whatever its value or JSON
    // type.
    c.started = map_.contains(QLatin1String("started_at"));
    return c;
}

} // namespace tl
