#include "src/core/services/voice_clip_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <chrono>

namespace tl {
namespace {

using namespace std::chrono_literals;

constexpr auto kOpenLimit = 30s;

bool started(const QMediaPlayer& player)
{
    return player.playbackState() == QMediaPlayer::PlayingState || player.mediaStatus() == QMediaPlayer::EndOfMedia;
}

} // namespace

VoiceClipPlayer::VoiceClipPlayer(QObject* parent)
    : QObject(parent)
    , output_(std::make_unique<QAudioOutput>())
    , player_(std::make_unique<QMediaPlayer>())
{
    player_->setAudioOutput(output_.get());
    connect(player_.get(), &QMediaPlayer::positionChanged, this, &VoiceClipPlayer::positionChanged);
    connect(player_.get(), &QMediaPlayer::durationChanged, this, &VoiceClipPlayer::durationChanged);
    connect(player_.get(), &QMediaPlayer::playbackStateChanged, this,
        [this](QMediaPlayer::PlaybackState state) { emit playingChanged(state == QMediaPlayer::PlayingState); });
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit completed();
    });
}

VoiceClipPlayer::~VoiceClipPlayer() = default;

QCoro::Task<> VoiceClipPlayer::playUrl(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        throw VoicePlaybackError("only http(s) addresses are played");
    co_await open(std::move(url));
}

QCoro::Task<> VoiceClipPlayer::playFile(QString path)
{
    co_await open(QUrl::fromLocalFile(path));
}

QCoro::Task<> VoiceClipPlayer::open(QUrl url)
{
    if (!player_)
        throw VoicePlaybackError("the player is disposed");
    QPointer<VoiceClipPlayer> self(this);
    QMediaPlayer* player = player_.get();
    player->setSource(url);
    player->play();
    const auto deadline = std::chrono::steady_clock::now() + kOpenLimit;
    while (self && player_ && !started(*player_) && player_->error() == QMediaPlayer::NoError
        && player_->mediaStatus() != QMediaPlayer::InvalidMedia && std::chrono::steady_clock::now() < deadline) {
        co_await qCoro(player, &QMediaPlayer::mediaStatusChanged, 200ms);
    }
    if (!self || !player_)
        co_return;
    if (player_->error() != QMediaPlayer::NoError)
        throw VoicePlaybackError(player_->errorString().toStdString());
    if (player_->mediaStatus() == QMediaPlayer::InvalidMedia)
        throw VoicePlaybackError("the clip cannot be played");
    if (!started(*player_))
        throw VoicePlaybackError("the clip did not start in time");
}

void VoiceClipPlayer::pause()
{
    if (player_)
        player_->pause();
}

void VoiceClipPlayer::resume()
{
    if (player_ && player_->playbackState() == QMediaPlayer::PausedState)
        player_->play();
}

void VoiceClipPlayer::seek(qint64 positionMs)
{
    if (player_)
        player_->setPosition(qMax<qint64>(0, positionMs));
}

void VoiceClipPlayer::dispose()
{
    if (!player_)
        return;
    player_->stop();
    player_->disconnect(this);
    player_.reset();
    output_.reset();
}

qint64 VoiceClipPlayer::position() const
{
    return player_ ? player_->position() : 0;
}

qint64 VoiceClipPlayer::duration() const
{
    return player_ ? player_->duration() : 0;
}

bool VoiceClipPlayer::isPlaying() const
{
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

} // namespace tl
