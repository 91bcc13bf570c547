#pragma once

#include "src/core/services/sound_fx.h"

namespace tl {

// The looping sound of the urgent alert page. `isPlaying` keeps a second alert from opening a
// second page while one shows.
class AlarmService {
public:
    explicit AlarmService(SoundOutputFactory factory);

    bool isPlaying() const { return playing_; }
    void start();
    void stop();

private:
    SoundFx sound_;
    bool playing_ = false;
};

} // namespace tl
