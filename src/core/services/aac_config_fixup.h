#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tl {

// Qt 6.4's ffmpeg recorder writes AAC into MPEG-4 without the decoder configuration
// (AudioSpecificConfig) in the track's "esds" box. ffmpeg guesses its way through such a file,
// other players refuse it. These add the configuration for AAC-LC from the track's own sample
// rate and channel count.

// The file with the configuration added, or none when it has one already or is not an MPEG-4
// file with one AAC track of the expected shape (then it is left as it is).
std::optional<QByteArray> withAacConfig(const QByteArray& file);

// Rewrites the file in place (atomically) when it needs it; true when the file was changed.
bool addAacConfig(const QString& path);

} // namespace tl
