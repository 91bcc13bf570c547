#include "src/core/widgets/tuned_video.h"

#include <QMediaPlayer>
#include <QPointer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <chrono>

namespace tl {
namespace {

bool settled(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
    case QMediaPlayer::InvalidMedia:
        return true;
    default:
        return false;
    }
}

} // namespace

QCoro::Task<> openTunedVideo(QMediaPlayer* player, QUrl url)
{
    QPointer<QMediaPlayer> guard(player);
    if (!guard)
        co_return;
    guard->setSource(url);
    guard->play();
    // Qt's players take their buffering from the backend; there are no engine properties to tune.
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (guard && !settled(guard->mediaStatus()) && guard->error() == QMediaPlayer::NoError
        && std::chrono::steady_clock::now() < deadline) {
        co_await QCoro::sleepFor(20ms); // polled: QCoro's signal wait with a time-out is unsafe when both meet
    }
}

} // namespace tl
