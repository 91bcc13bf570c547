/*
 * Plays one looping call sound through a SoundFx, and `playing_` makes a second `start` do nothing
 * until `stop` clears it.
 */
#include "src/core/services/ringtone_service.h"

namespace tl {

RingtoneService::RingtoneService(SoundOutputFactory factory)
    : sound_(std::move(factory))
{
}

void RingtoneService::start(RingtoneKind kind)
{
    if (playing_)
        return;
    playing_ = true;
    sound_.play(
        kind == RingtoneKind::Incoming ? QStringLiteral("sounds/ringtone.mp3") : QStringLiteral("sounds/ringback.mp3"),
        true);
}

void RingtoneService::stop()
{
    playing_ = false;
    sound_.stop();
}

} // namespace tl
