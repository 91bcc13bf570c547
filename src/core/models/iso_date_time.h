#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace tl {

// One ISO-8601 date or date-time as the backend writes it: four-digit year, month and day with or
// without hyphens; optionally a time after "T" or a space with hours, minutes, optional seconds and
// a fraction (kept to the microsecond); optionally "Z" or a numeric offset.
struct IsoDateTime {
    enum class Zone { None, Utc, Offset };

    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0; // fraction of the second, 0..999999
    Zone zone = Zone::None;
    int offsetSeconds = 0; // east of UTC, for Zone::Offset

    static std::optional<IsoDateTime> parse(QStringView text);

    // The instant in local time. A value without zone is a local wall-clock time. QDateTime keeps
    // milliseconds only (floored); `subMillisecond()` gives the rest.
    QDateTime toLocal() const;
    // The instant in the zone it was written in: UTC for "Z", that offset for a numeric offset,
    // local time when the text had none.
    QDateTime keepingZone() const;
    int subMillisecond() const { return microsecond % 1000; }
};

// The instant in UTC as "yyyy-MM-ddTHH:mm:ss.zzzZ", with three more digits when the
// sub-millisecond part is not zero: the form the backend compares and filters by.
QString toIsoUtc(const QDateTime& dateTime, int subMillisecondMicros = 0);

} // namespace tl
