#pragma once

// Starting a player the way every video screen does (settings in src/core/utils/media_support.h).

#include <QUrl>

#include <QCoro/QCoroTask>

class QMediaPlayer;

namespace tl {

// Opens the URL and starts playback at once; completes when the media is loaded (or reported
// invalid, or the player is gone).
QCoro::Task<> openTunedVideo(QMediaPlayer* player, QUrl url);

} // namespace tl
