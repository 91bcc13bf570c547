#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tl {

struct MediaWindowItem;

namespace media_rules {

// Rail geometry, in logical pixels; the scroll estimate depends on it.
inline constexpr int kRailWidth = 150;
inline constexpr int kRailTopSpace = 10;
inline constexpr int kHeaderHeight = 34;
inline constexpr int kItemHeight = 134;
inline constexpr int kThumbSide = 126;

// "Hôm nay", "Hôm qua", else "dd/MM/yyyy" (future days too).
QString dayHeader(const QDateTime& when, const QDate& today);
// "HH:mm · " + the day label.
QString timeLabel(const QDateTime& when, const QDate& today);

// One rail row: a day header, or the item at `index` of the payload.
struct RailRow {
    bool header = false;
    QString label;
    int index = -1;
    bool operator==(const RailRow&) const = default;
};
// Headers before each run of items with the same day label, in payload order.
QList<RailRow> railRows(const QList<MediaWindowItem>& items, const QDate& today);
// The top of the row of item `current`, counted as the rail lays rows out.
int estimateRailOffset(const QList<MediaWindowItem>& items, int current, const QDate& today);

// The file name a saved or shared item gets: unsafe characters as "_", the extension from the
// name, else the URL, else the MIME type; "media_<ms>" for a blank name.
QString outName(const MediaWindowItem& item, qint64 nowMs);

// The extension a video work file keeps: only letters and digits, at most 10 of them, else "mp4".
QString workFileExtension(const QString& name);

} // namespace media_rules
} // namespace tl
