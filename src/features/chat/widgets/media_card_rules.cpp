/*
 * Makes the decisions behind the file card and the voice clip, without drawing anything. It picks
 * a free path to save into and names the folder an archive extracts to. For a voice clip, it turns
 * a message id and playback times into bar heights, the played fraction, the number of lit bars,
 * the mm:ss label and a seek fraction.
 */
#include "src/features/chat/widgets/media_card_rules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tl::media {

QString uniqueDest(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    // Counts up until a name is free: if "a.pdf" is taken it gives "a (1).pdf"; ".env" has no
    // extension, so it becomes ".env (1)".
    for (qint64 n = 1;; ++n) {
        const QString candidate = dir.filePath(base + u" ("_s + QString::number(n) + u")"_s + ext);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString folderNameOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "a.tar.gz" gives "a.tar": only the last extension goes.
    return dot > 0 ? fileName.left(dot) : fileName;
}

QList<int> waveHeights(const QString& messageId)
{
    quint32 h = 2166136261u;
    for (const char c : messageId.toUtf8()) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    const quint64 v = h & 0x7fffffffu;
    QList<int> out;
    out.reserve(kWaveBars);
    for (int i = 0; i < kWaveBars; ++i)
        out.append(int((((v << (i % 8)) ^ (v >> i)) & 0xFF) % 23) + 6);
    return out;
}

double progress(qint64 positionMs, qint64 durationMs)
{
    const double d = durationMs > 0 ? double(durationMs) : 1.0;
    return std::clamp(double(positionMs) / d, 0.0, 1.0);
}

int litBars(double p)
{
    // Rounds half up: p 0.25 gives 7.5 + 0.5 = 8 lit bars.
    return int(std::floor(p * kWaveBars + 0.5));
}

QString clipTime(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    // 3 725 000 ms is 3725 s: minutes 62 % 60 = 2, seconds 5, so "02:05". Negative times show
    // "00:00".
    return u"%1:%2"_s.arg(int((s / 60) % 60), 2, 10, QChar(u'0')).arg(int(s % 60), 2, 10, QChar(u'0'));
}

double seekFraction(double x)
{
    // x 144 gives (144 − 64) / 160 = 0.5; any x below 64 gives 0, and any x past 224 gives 1.
    return std::clamp((x - 64.0) / 160.0, 0.0, 1.0);
}

} // namespace tl::media
