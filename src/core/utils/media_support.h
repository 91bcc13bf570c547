#pragma once

// Media settings shared by the video player page, the media window and the voice recorder.

#include <QUrl>

#include <QCoro/QCoroTask>

class QMediaPlayer;

namespace tl {

// The video output every player creates: hardware-accelerated decoding on, scale 1.
struct VideoOutputConfiguration {
    bool enableHardwareAcceleration = true;
    double scale = 1.0;
};
inline constexpr VideoOutputConfiguration kVideoOutputConfiguration {};

// Opens the URL and starts playback at once; completes when the media is loaded (or reported
// invalid, or the player is gone).
QCoro::Task<> openTunedVideo(QMediaPlayer* player, QUrl url);

// Voice clips can be recorded unless the host found the media components missing and set
// CORVANE_NO_MEDIA_FOUNDATION=1. Read afresh on every call.
bool kVoiceRecordSupported();

} // namespace tl
