/*
 * Plays a video on a thread of its own and hands the UI thread both state and decoded frames as
 * images. Each opening gets a fresh ticket. The Worker stamps every report with that ticket, and
 * the UI-side player drops any report whose ticket is no longer current, so a late report of an
 * earlier video never changes the state of the new one. Control calls are posted to the Worker as
 * queued lambdas. Frames pass through a mutex-guarded slot that the UI thread empties.
 */
#include "src/core/services/video_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QMutex>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <utility>

namespace tl {

// The provider yields a factory, not a player, so each call makes a fresh QtVideoPlayer that its
// caller owns.
const state::Provider<VideoPlayerFactory> videoPlayerFactoryProvider {
    [](state::Ref&) -> VideoPlayerFactory { return [] { return std::make_unique<QtVideoPlayer>(); }; },
    state::ProviderOptions {.name = "videoPlayerFactoryProvider"}};

// Owns the media player on the player thread; everything it reports is stamped with the ticket
// of the opening it belongs to, so a late report of an earlier video is dropped.
class QtVideoPlayer::Worker : public QObject {
    Q_OBJECT
public:
    // Runs on the player thread through the queued call in the constructor, so the audio output,
    // sink and player are made as children of the worker on the thread the worker lives on.
    void init()
    {
        output_ = new QAudioOutput(this);
        sink_ = new QVideoSink(this);
        player_ = new QMediaPlayer(this);
        player_->setAudioOutput(output_);
        player_->setVideoSink(sink_);
        connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) { emit position(ticket_, ms); });
        connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) { emit duration(ticket_, ms); });
        connect(player_, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState s) { emit playing(ticket_, s == QMediaPlayer::PlayingState); });
        connect(player_, &QMediaPlayer::bufferProgressChanged, this,
            [this](float progress) { emit buffered(ticket_, qint64(progress * player_->duration())); });
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            emit buffering(ticket_,
                status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::LoadingMedia
                    || status == QMediaPlayer::StalledMedia);
            // Status changes are checked for end and for failure on top of the buffering flag, so
            // one status can report both.
            if (status == QMediaPlayer::EndOfMedia)
                emit ended(ticket_);
            if (status == QMediaPlayer::InvalidMedia)
                emit error(ticket_, player_->errorString());
        });
        connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { emit error(ticket_, text); });
        connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // Converted here so the UI thread only paints.
            QImage image = frame.toImage();
            if (image.isNull())
                return;
            {
                const QMutexLocker lock(&frameLock_);
                latest_ = std::move(image);
                // The ticket is stored with the image, so the UI thread can tell a frame of an
                // earlier opening from one of the current opening.
                latestTicket_ = ticket_;
            }
            // One notice until the UI thread takes the frame: a busy UI skips frames instead of
            // queueing every decoded picture.
            if (!framePending_.exchange(true))
                emit frameReady();
        });
    }
    void open(const QUrl& url, quint64 ticket)
    {
        // Set before setSource, because the reports that setSource itself causes must already
        // carry the new ticket.
        ticket_ = ticket;
        player_->setSource(url);
        player_->play();
    }
    QMediaPlayer* player() const { return player_; }
    QAudioOutput* output() const { return output_; }
    // The newest frame and the opening it belongs to; called from the UI thread.
    std::pair<quint64, QImage> takeFrame()
    {
        const QMutexLocker lock(&frameLock_);
        // Cleared under the same lock as the swap, so a frame decoded after this point raises a
        // new notice.
        framePending_ = false;
        // The slot is left empty, so a second notice for a frame already taken yields a null
        // image, which the UI side ignores.
        return {latestTicket_, std::exchange(latest_, QImage())};
    }

signals:
    void position(quint64 ticket, qint64 ms);
    void duration(quint64 ticket, qint64 ms);
    void buffered(quint64 ticket, qint64 ms);
    void playing(quint64 ticket, bool on);
    void buffering(quint64 ticket, bool on);
    void ended(quint64 ticket);
    void error(quint64 ticket, QString text);
    void frameReady();

private:
    QAudioOutput* output_ = nullptr;
    QVideoSink* sink_ = nullptr;
    QMediaPlayer* player_ = nullptr;
    // Read and written only on the player thread; the UI side keeps its own counter.
    quint64 ticket_ = 0;
    QMutex frameLock_;
    QImage latest_;
    quint64 latestTicket_ = 0;
    // Set on the player thread and cleared on the UI thread, hence atomic.
    std::atomic<bool> framePending_ = false;
};

QtVideoPlayer::QtVideoPlayer(QObject* parent)
    : VideoPlayer(parent)
    , thread_(new QThread)
    , worker_(new Worker)
{
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    // Compares with the UI-side ticket, which open() bumps before it posts the new address, so
    // every report still queued from the old opening fails this test.
    const auto current = [this](quint64 t) { return t == ticket_; };
    connect(worker_, &Worker::position, this, [this, current](quint64 t, qint64 ms) {
        if (current(t)) {
            position_ = ms;
            emit positionChanged(ms);
        }
    });
    connect(worker_, &Worker::duration, this, [this, current](quint64 t, qint64 ms) {
        if (current(t)) {
            duration_ = ms;
            emit durationChanged(ms);
        }
    });
    connect(worker_, &Worker::buffered, this, [this, current](quint64 t, qint64 ms) {
        if (current(t))
            buffered_ = ms;
    });
    connect(worker_, &Worker::playing, this, [this, current](quint64 t, bool on) {
        // Only a real change is emitted; a move into playing also clears the completed flag set by
        // an earlier end.
        if (current(t) && on != playing_) {
            playing_ = on;
            if (on)
                completed_ = false;
            emit playingChanged(on);
        }
    });
    connect(worker_, &Worker::buffering, this, [this, current](quint64 t, bool on) {
        if (current(t) && on != buffering_) {
            buffering_ = on;
            emit bufferingChanged(on);
        }
    });
    connect(worker_, &Worker::ended, this, [this, current](quint64 t) {
        if (current(t)) {
            completed_ = true;
            emit completed();
        }
    });
    connect(worker_, &Worker::error, this, [this, current](quint64 t, const QString& text) {
        if (current(t))
            emit failed(text);
    });
    connect(worker_, &Worker::frameReady, this, [this, current] {
        // Called from the UI thread; the mutex inside takeFrame guards the slot against the
        // decoder.
        auto [t, image] = worker_->takeFrame();
        if (!current(t) || image.isNull())
            return;
        frame_ = image;
        // The first frame of each opening is reported once, because open() resets this flag.
        if (!firstFrame_) {
            firstFrame_ = true;
            emit firstFrameShown();
        }
        emit frameChanged();
    });
    thread_->start();
    QMetaObject::invokeMethod(worker_, &Worker::init);
}

QtVideoPlayer::~QtVideoPlayer()
{
    // Posted to the player thread, since the player may only be touched there; the worker itself
    // is deleted through the finished connection.
    QMetaObject::invokeMethod(worker_, [w = worker_] { w->player()->stop(); });
    thread_->quit();
    // Blocks until the player thread has ended, so the thread object can be deleted right after.
    thread_->wait();
    delete thread_;
}

void QtVideoPlayer::open(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Any other scheme fails at once, without changing the ticket or the current state.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && !url.isLocalFile()) {
        emit failed(QStringLiteral("unsupported address"));
        return;
    }
    const quint64 ticket = ++ticket_;
    // The state is reset on the UI thread before the open is posted, so readers see a clean player
    // at once and not the old video's values.
    position_ = duration_ = buffered_ = 0;
    playing_ = buffering_ = completed_ = firstFrame_ = false;
    frame_ = QImage();
    QMetaObject::invokeMethod(worker_, [w = worker_, url, ticket] { w->open(url, ticket); });
}

void QtVideoPlayer::play()
{
    QMetaObject::invokeMethod(worker_, [w = worker_] { w->player()->play(); });
}

void QtVideoPlayer::pause()
{
    QMetaObject::invokeMethod(worker_, [w = worker_] { w->player()->pause(); });
}

void QtVideoPlayer::seek(qint64 positionMs)
{
    // Cleared at once on the UI side, so isCompleted() is false straight after a seek away from
    // the end.
    completed_ = false;
    QMetaObject::invokeMethod(worker_, [w = worker_, positionMs] { w->player()->setPosition(positionMs); });
}

void QtVideoPlayer::setVolume(int volume)
{
    // Clamped and scaled to 0…1, e.g. 150 gives 1.0 and 35 gives 0.35.
    const float v = float(qBound(0, volume, 100)) / 100.0f;
    QMetaObject::invokeMethod(worker_, [w = worker_, v] { w->output()->setVolume(v); });
}

} // namespace tl

#include "video_player.moc"
