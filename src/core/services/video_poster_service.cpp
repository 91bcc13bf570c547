#include "src/core/services/video_poster_service.h"

#include "src/core/services/app_temp_dir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMediaPlayer>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QThread>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <atomic>
#include <stdexcept>

namespace tl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool isWebAddress(const QString& url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// The waits below poll their condition: QCoro's wait for a signal with a time-out calls into its
// freed awaiter when the signal and the time-out meet (seen as a crash under load).
constexpr std::chrono::milliseconds kPollStep {10};

std::chrono::milliseconds remaining(Clock::time_point deadline)
{
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

// Frames reach the sink on the player's render thread; this keeps the newest one on the UI
// thread and tells when the first one with a picture has come.
class FrameCatcher : public QObject {
    Q_OBJECT
public:
    explicit FrameCatcher(QVideoSink* sink)
    {
        connect(sink, &QVideoSink::videoFrameChanged, this, &FrameCatcher::take, Qt::QueuedConnection);
    }
    bool hasFrame() const { return latest_.isValid() && latest_.width() >= 1; }
    const QVideoFrame& latest() const { return latest_; }

signals:
    void firstFrame();

private:
    void take(const QVideoFrame& frame)
    {
        if (!frame.isValid() || frame.width() < 1)
            return;
        const bool first = !hasFrame();
        latest_ = frame;
        if (first)
            emit firstFrame();
    }

    QVideoFrame latest_;
};

bool loaded(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia
        || status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
}

void throwOnError(const QMediaPlayer& player)
{
    if (player.error() != QMediaPlayer::NoError)
        throw std::runtime_error(player.errorString().toStdString());
    if (player.mediaStatus() == QMediaPlayer::InvalidMedia)
        throw std::runtime_error("invalid media");
}

// One capture on its own thread: Qt 6.4's ffmpeg player opens a network address synchronously
// in setSource, which must not stall the window. Ends its thread when done.
std::atomic<int> liveGrabbers {0};

class FrameGrabber : public QObject {
    Q_OBJECT
public:
    FrameGrabber() { ++liveGrabbers; }
    ~FrameGrabber() override { --liveGrabbers; }

    void start(QUrl url, Clock::time_point deadline)
    {
        [](QPointer<FrameGrabber> self, QUrl url, Clock::time_point deadline) -> QCoro::Task<> {
            std::optional<QByteArray> poster;
            QString error;
            try {
                poster = co_await grab(url, deadline);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            if (self)
                emit self->done(poster, error);
            QThread::currentThread()->quit();
        }(this, std::move(url), deadline);
    }

signals:
    void done(std::optional<QByteArray> poster, QString error);

private:
    static QCoro::Task<std::optional<QByteArray>> grab(QUrl url, Clock::time_point deadline)
    {
        // No audio output: the player is silent and opens no sound device.
        QMediaPlayer player;
        QVideoSink sink;
        player.setVideoSink(&sink);
        FrameCatcher catcher(&sink);
        player.setSource(url);
        while (!loaded(player.mediaStatus())) {
            throwOnError(player);
            if (remaining(deadline) == 0ms)
                throw std::runtime_error("timed out opening the video");
            co_await QCoro::sleepFor(qMin(remaining(deadline), kPollStep));
        }
        throwOnError(player);
        player.setPosition(500);
        player.play();
        while (!catcher.hasFrame()) {
            throwOnError(player);
            if (remaining(deadline) == 0ms)
                throw std::runtime_error("no picture within the time limit");
            co_await QCoro::sleepFor(qMin(remaining(deadline), kPollStep));
        }
        // A moment for the frame at the start position to replace any shown before the seek.
        co_await QCoro::sleepFor(300ms);
        player.pause();
        const QImage image = catcher.latest().toImage();
        player.stop();
        co_return VideoPosterService::shrinkImage(image);
    }
};

// The capture's answer, received on the UI thread.
class GrabResult : public QObject {
    Q_OBJECT
public:
    void take(std::optional<QByteArray> value, QString failure)
    {
        poster = std::move(value);
        error = std::move(failure);
        finished = true;
        emit ready();
    }

    std::optional<QByteArray> poster;
    QString error;
    bool finished = false;

signals:
    void ready();
};

} // namespace

int VideoPosterService::playersAlive()
{
    return liveGrabbers.load();
}

VideoPosterService::VideoPosterService()
    : VideoPosterService(Options {})
{
}

VideoPosterService::VideoPosterService(Options options)
    : options_(std::move(options))
{
    memory_.setMaxCost(qMax<qint64>(1, options_.memoryBudget));
    if (!options_.capture) {
        const auto limit = options_.captureLimit;
        options_.capture = [limit](QString url) { return captureWithPlayer(std::move(url), limit); };
    }
}

VideoPosterService::~VideoPosterService()
{
    // Loads still waiting for a slot end with nothing rather than hang their callers.
    for (const auto& waiter : waiting_)
        waiter->finish();
}

std::optional<QByteArray> VideoPosterService::peek(const QString& url)
{
    if (const QByteArray* poster = memory_.object(url))
        return *poster;
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> VideoPosterService::get(QString url)
{
    // Only web addresses: a message's metadata must not make the player open local files or
    // other protocols.
    if (url.isEmpty() || failed_.contains(url) || !isWebAddress(url))
        co_return std::nullopt;
    if (auto poster = peek(url))
        co_return poster;
    auto shared = inFlight_.value(url);
    if (!inFlight_.contains(url)) {
        auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
        promise->start();
        shared = promise->future();
        inFlight_.insert(url, shared);
        [](QPointer<VideoPosterService> self, QString url,
            std::shared_ptr<QPromise<std::optional<QByteArray>>> promise) -> QCoro::Task<> {
            std::optional<QByteArray> result;
            try {
                result = co_await self->load(url);
            } catch (...) {
            }
            if (self)
                self->inFlight_.remove(url);
            promise->addResult(result);
            promise->finish();
        }(this, url, promise);
    }
    co_await shared;
    co_return shared.isValid() && shared.resultCount() > 0 ? shared.result() : std::nullopt;
}

QString VideoPosterService::cacheFile(const QString& url)
{
    if (!cacheDirTried_) {
        cacheDirTried_ = true;
        QString dir = options_.cacheDir;
        if (dir.isEmpty()) {
            const QString temp = appTempDir();
            if (!temp.isEmpty())
                dir = QDir(temp).filePath(QStringLiteral("corvane_video_posters"));
        }
        if (!dir.isEmpty() && QDir().mkpath(dir))
            cacheDir_ = dir;
    }
    if (!cacheDir_)
        return {};
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(*cacheDir_).filePath(QString::fromLatin1(digest) + QStringLiteral(".jpg"));
}

void VideoPosterService::remember(const QString& url, const QByteArray& poster)
{
    memory_.insert(url, new QByteArray(poster), qMax<qsizetype>(1, poster.size()));
}

QCoro::Task<std::optional<QByteArray>> VideoPosterService::load(QString url)
{
    QPointer<VideoPosterService> self(this);
    const QString file = cacheFile(url);
    if (!file.isEmpty()) {
        QFile cached(file);
        if (cached.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = cached.readAll();
            // An empty file is a write that never finished: capture again.
            if (!bytes.isEmpty()) {
                remember(url, bytes);
                co_return bytes;
            }
        }
    }

    co_await acquire();
    if (!self)
        co_return std::nullopt;
    std::optional<QByteArray> poster;
    try {
        poster = co_await options_.capture(url);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("VideoPosterService: chụp lỗi ") + url + QStringLiteral(" — ")
                + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return std::nullopt;
    release();

    if (!poster || poster->isEmpty()) {
        failed_.insert(url);
        co_return std::nullopt;
    }
    remember(url, *poster);
    if (!file.isEmpty()) {
        // Written whole or not at all, so a crash leaves no half poster behind.
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly) && out.write(*poster) == poster->size())
            out.commit();
    }
    co_return poster;
}

QCoro::Task<> VideoPosterService::acquire()
{
    if (running_ < kSlots) {
        ++running_;
        co_return;
    }
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> turn = waiter->future();
    waiting_.push_back(std::move(waiter));
    co_await turn;
}

void VideoPosterService::release()
{
    if (!waiting_.empty()) {
        // The slot passes on to the longest waiter; the count stays.
        const auto next = waiting_.front();
        waiting_.pop_front();
        next->finish();
        return;
    }
    running_ = qMax(0, running_ - 1);
}

std::optional<QByteArray> VideoPosterService::shrink(const QByteArray& encoded)
{
    QBuffer buffer;
    buffer.setData(encoded);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    return shrinkImage(image);
}

std::optional<QByteArray> VideoPosterService::shrinkImage(const QImage& frame)
{
    if (frame.isNull() || frame.width() < 1)
        return std::nullopt;
    const QImage poster = frame.width() > kMaxWidth ? frame.scaledToWidth(kMaxWidth, Qt::SmoothTransformation) : frame;
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!poster.convertToFormat(QImage::Format_RGB32).save(&out, "JPEG", kJpegQuality) || jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

QCoro::Task<std::optional<QByteArray>> VideoPosterService::captureWithPlayer(
    QString url, std::chrono::milliseconds limit)
{
    if (!isWebAddress(url))
        co_return std::nullopt;
    const auto deadline = Clock::now() + limit;
    GrabResult result;
    auto* thread = new QThread;
    auto* grabber = new FrameGrabber;
    grabber->moveToThread(thread);
    QObject::connect(grabber, &FrameGrabber::done, &result, &GrabResult::take, Qt::QueuedConnection);
    QObject::connect(thread, &QThread::finished, grabber, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    QMetaObject::invokeMethod(grabber, [grabber, url, deadline] { grabber->start(QUrl(url), deadline); });
    // The worker keeps the same deadline; a grace period covers a player stuck opening the address,
    // which is then left to end on its own.
    while (!result.finished) {
        const auto left = remaining(deadline + 500ms);
        if (left == 0ms)
            throw std::runtime_error("timed out");
        co_await QCoro::sleepFor(qMin(left, kPollStep));
    }
    if (!result.error.isEmpty())
        throw std::runtime_error(result.error.toStdString());
    co_return result.poster;
}

} // namespace tl

#include "video_poster_service.moc"
