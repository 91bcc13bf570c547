#pragma once

#include "src/core/services/sound_fx.h"

namespace tl {

// SoundOutput on Qt Multimedia (the FFmpeg backend plays the mp3 dings and the wav alarm).
SoundOutputFactory qtSoundOutputFactory();

} // namespace tl
