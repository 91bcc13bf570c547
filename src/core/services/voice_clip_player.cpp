/*
 * Plays voice clips through a media player on its own thread, so opening a clip never blocks the
 * caller. The caller-side object mirrors position, duration and playing state from the worker's
 * queued signals. open() posts the address with a fresh ticket, then polls until the worker's
 * opened signal brings that ticket back with or without an error, for at most 30 seconds. Pause,
 * resume and seek are posted to the worker and do nothing after dispose(), which detaches the
 * worker and lets it delete itself and end its thread.
 */
#include "src/core/services/voice_clip_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QThread>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <chrono>

namespace tl {
namespace {

using namespace std::chrono_literals;

// How long open() waits for a clip to play or fail before it reports that the clip did not start
// in time.
constexpr auto kOpenLimit = 30s;

// The answer to one open, received on the caller's thread.
class OpenAnswer : public QObject {
    Q_OBJECT
public:
    // Set only by take(); open() polls this flag instead of waiting on ready().
    bool answered = false;
    QString error;

    void take(const QString& failure)
    {
        answered = true;
        error = failure;
        emit ready();
    }

signals:
    void ready();
};

} // namespace

// Owns the media player on the player thread and reports what it does.
class VoiceClipPlayer::Worker : public QObject {
    Q_OBJECT
public:
    // Invoked through a queued call after moveToThread, so the player and output are made as the
    // worker's children on the player thread.
    void init()
    {
        output_ = new QAudioOutput(this);
        player_ = new QMediaPlayer(this);
        player_->setAudioOutput(output_);
        connect(player_, &QMediaPlayer::positionChanged, this, &Worker::positionChanged);
        connect(player_, &QMediaPlayer::durationChanged, this, &Worker::durationChanged);
        connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            emit playingChanged(state == QMediaPlayer::PlayingState);
            settle();
        });
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                emit completed();
            settle();
        });
        connect(player_, &QMediaPlayer::errorOccurred, this, [this] { settle(); });
    }

    void open(const QUrl& url, quint64 ticket)
    {
        // A later open overwrites this ticket; the earlier open then gets no answer and ends at
        // the time limit.
        pending_ = ticket;
        player_->setSource(url);
        // The ffmpeg backend opens the media in setSource: a clip it cannot read is known here,
        // before play() reports a playing state.
        if (!settle(false))
            player_->play();
        // Answers now if play() has already reached the playing state or the end; otherwise a
        // later state, status or error signal calls settle() again.
        settle();
    }

    QMediaPlayer* player() const { return player_; }

signals:
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void playingChanged(bool playing);
    void completed();
    void opened(quint64 ticket, QString error);

private:
    // Answers the open in progress once it plays or fails; true when it answered.
    bool settle(bool startedCounts = true)
    {
        // Zero means no open is waiting; tickets start at 1 because they are made with a
        // pre-increment.
        if (!pending_)
            return false;
        QString error;
        if (player_->error() != QMediaPlayer::NoError)
            error = player_->errorString().isEmpty() ? QStringLiteral("playback error") : player_->errorString();
        else if (player_->mediaStatus() == QMediaPlayer::InvalidMedia)
            error = QStringLiteral("the clip cannot be played");
        else if (!startedCounts
            || (player_->playbackState() != QMediaPlayer::PlayingState
                && player_->mediaStatus() != QMediaPlayer::EndOfMedia))
            return false;
        const quint64 ticket = pending_;
        // Cleared before emitting, so a signal raised by stop() below finds nothing to answer and
        // the open is answered only once.
        pending_ = 0;
        // A clip that failed leaves the player stopped, reported before the failure itself.
        if (!error.isEmpty())
            player_->stop();
        emit opened(ticket, error);
        return true;
    }

    QAudioOutput* output_ = nullptr;
    QMediaPlayer* player_ = nullptr;
    quint64 pending_ = 0;
};

VoiceClipPlayer::VoiceClipPlayer(QObject* parent)
    : QObject(parent)
    , thread_(new QThread)
    , worker_(new Worker)
{
    worker_->moveToThread(thread_);
    // The thread deletes itself once it ends; the worker is deleted by the lambda in dispose().
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    // These reports carry no ticket, so any report still on its way from an earlier clip also
    // updates the mirrored values.
    connect(worker_, &Worker::positionChanged, this, [this](qint64 ms) {
        position_ = ms;
        emit positionChanged(ms);
    });
    connect(worker_, &Worker::durationChanged, this, [this](qint64 ms) {
        duration_ = ms;
        emit durationChanged(ms);
    });
    connect(worker_, &Worker::playingChanged, this, [this](bool playing) {
        playing_ = playing;
        emit playingChanged(playing);
    });
    connect(worker_, &Worker::completed, this, &VoiceClipPlayer::completed);
    thread_->start();
    QMetaObject::invokeMethod(worker_, &Worker::init);
}

VoiceClipPlayer::~VoiceClipPlayer()
{
    dispose();
}

QCoro::Task<> VoiceClipPlayer::playUrl(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    // A network clip needs http(s) and a host; local paths come in through playFile instead.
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
    if (!worker_)
        throw VoicePlaybackError("the player is disposed");
    QPointer<VoiceClipPlayer> self(this);
    const quint64 ticket = ++tickets_;
    OpenAnswer answer;
    // The answer object is the connection's context, so the connection ends when answer goes out
    // of scope at the end of the coroutine.
    connect(worker_, &Worker::opened, &answer, [&answer, ticket](quint64 answered, const QString& error) {
        if (answered == ticket)
            answer.take(error);
    });
    QMetaObject::invokeMethod(worker_, [worker = worker_, url, ticket] { worker->open(url, ticket); });
    const auto deadline = std::chrono::steady_clock::now() + kOpenLimit;
    while (!answer.answered && std::chrono::steady_clock::now() < deadline)
        co_await QCoro::sleepFor(10ms); // polled: QCoro's signal wait with a time-out is unsafe when both meet
    // If this object was destroyed during the wait, the open ends quietly instead of throwing.
    if (!self)
        co_return;
    if (!answer.answered || !answer.error.isEmpty()) {
        // The worker stops a clip that failed; its reports of that may still be on their way.
        playing_ = false;
        throw VoicePlaybackError(
            answer.answered ? answer.error.toStdString() : std::string("the clip did not start in time"));
    }
    // Set here without waiting for the queued playingChanged report, so isPlaying() is true as
    // soon as open() returns.
    playing_ = true;
}

void VoiceClipPlayer::pause()
{
    if (worker_)
        QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->player()->pause(); });
}

void VoiceClipPlayer::resume()
{
    if (worker_)
        QMetaObject::invokeMethod(worker_, [worker = worker_] {
            // Only a paused clip restarts; a stopped or finished clip stays as it is.
            if (worker->player()->playbackState() == QMediaPlayer::PausedState)
                worker->player()->play();
        });
}

void VoiceClipPlayer::seek(qint64 positionMs)
{
    if (worker_)
        QMetaObject::invokeMethod(
            worker_, [worker = worker_, positionMs] { worker->player()->setPosition(qMax<qint64>(0, positionMs)); });
}

void VoiceClipPlayer::dispose()
{
    if (!worker_)
        return;
    // Cut first, so no report the worker still emits reaches this object after dispose().
    worker_->disconnect(this);
    // The player ends on its own thread, which then ends too; nothing here waits for it.
    QMetaObject::invokeMethod(worker_, [worker = worker_] {
        if (worker->player())
            worker->player()->stop();
        // Deleted on its own thread, then the loop is asked to quit, which raises finished and
        // deletes the thread.
        delete worker;
        QThread::currentThread()->quit();
    });
    worker_ = nullptr;
    thread_ = nullptr;
    playing_ = false;
}

// The getters return values mirrored from queued reports, so they can trail the player by one pass
// of the event loop.
qint64 VoiceClipPlayer::position() const
{
    return position_;
}

qint64 VoiceClipPlayer::duration() const
{
    return duration_;
}

bool VoiceClipPlayer::isPlaying() const
{
    return playing_;
}

} // namespace tl

#include "voice_clip_player.moc"
