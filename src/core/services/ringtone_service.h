#pragma once

#include "src/core/services/sound_fx.h"

namespace tl {

enum class RingtoneKind { Incoming, Ringback };

// The looping ring of calls: "sounds/ringtone.mp3" for an incoming call, "sounds/ringback.mp3"
// while calling out. A start while one plays is ignored.
class RingtoneService {
public:
    explicit RingtoneService(SoundOutputFactory factory);

    bool isPlaying() const { return playing_; }
    void start(RingtoneKind kind);
    void stop();

private:
    SoundFx sound_;
    bool playing_ = false;
};

} // namespace tl
