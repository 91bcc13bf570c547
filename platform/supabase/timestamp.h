#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tl::supabase {

// Backend times carry microseconds, which QDateTime drops. Paging cursors that must not skip
// rows written within one millisecond keep the text as it came, or this microsecond value.

// Microseconds since the epoch (UTC) of an ISO-8601 date or date-time: four-digit year, month
// and day with or without hyphens; optionally "T" or a blank, hours, optional minutes and
// seconds (colons optional) and a fraction (digits past the sixth are dropped); optionally "Z"
// or an offset (+07, +0700, +07:00). Without a zone the time is local. Anything else gives
// nothing.
std::optional<qint64> parseTimestampMicros(QStringView text);

// "2026-12-14T08:00:00.123456Z".
QString formatTimestampMicros(qint64 micros);

} // namespace tl::supabase
