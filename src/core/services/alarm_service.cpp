/*
 * Starts the looping urgent sound only when it is not already playing; stop always clears the flag
 * and halts the sound.
 */
#include "src/core/services/alarm_service.h"

namespace tl {

AlarmService::AlarmService(SoundOutputFactory factory)
    : sound_(std::move(factory))
{
}

void AlarmService::start()
{
    if (playing_)
        return;
    playing_ = true;
    sound_.play(QStringLiteral("sounds/urgent.wav"), true);
}

void AlarmService::stop()
{
    playing_ = false;
    sound_.stop();
}

} // namespace tl
