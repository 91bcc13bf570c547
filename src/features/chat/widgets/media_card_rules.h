#pragma once

#include <QList>
#include <QString>

// The file card's and the voice clip's decisions, apart from drawing.
namespace tl::media {

// `name` in `folder`, or "base (n).ext" for the first n from 1 whose file does not exist there.
// `name` must already be one safe segment.
QString uniqueDest(const QString& folder, const QString& name);
// The name of the folder a zipped folder extracts to: the name without its last extension.
QString folderNameOf(const QString& fileName);

// Voice clips: 30 bars from a stable hash of the id (FNV-1a of its UTF-8 bytes, not qHash, which
// is seeded per process), each 6 … 28 px.
inline constexpr int kWaveBars = 30;
QList<int> waveHeights(const QString& messageId);
// position ÷ duration (duration 0 counts as 1), clamped to 0 … 1.
double progress(qint64 positionMs, qint64 durationMs);
// Bars below this index are lit (halves up).
int litBars(double progress);
// mm:ss with the minutes taken within the hour.
QString clipTime(qint64 ms);
// The waveform's fraction for a press at x from the left edge of the bubble body.
double seekFraction(double x);
// The clip's shown time: the position while playing or once it moved, else the duration.
inline qint64 shownTimeMs(bool playing, qint64 positionMs, qint64 durationMs)
{
    return playing || positionMs > 0 ? positionMs : durationMs;
}

} // namespace tl::media
