#pragma once

// Media settings shared by the video player page, the media window and the voice recorder; the
// player start-up they share is openTunedVideo (src/core/widgets/tuned_video.h).

namespace tl {

// The video output every player creates: hardware-accelerated decoding on, scale 1.
struct VideoOutputConfiguration {
    bool enableHardwareAcceleration = true;
    double scale = 1.0;
};
inline constexpr VideoOutputConfiguration kVideoOutputConfiguration {};

// Voice clips can be recorded unless the host found the media components missing and set
// CORVANE_NO_MEDIA_FOUNDATION=1. Read afresh on every call.
bool kVoiceRecordSupported();

} // namespace tl
