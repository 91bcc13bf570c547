#pragma once

#include <QByteArray>
#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "src/core/widgets/video_poster.h"

template <typename T> class QPromise;

namespace tl {

// Still frames of videos for the chat and the galleries, made on this machine: a hidden player
// opens the video, the frame at 0.5 s is shrunk in a worker to a JPEG of at most 480 px and kept
// in memory and in the disk cache "corvane_video_posters" of the user's own temporary folder.
// One capture per URL at a time, at most two at once (the rest wait in order); a video that
// failed gives none until the program restarts. One per window, as its VideoPosterSource.
class VideoPosterService : public QObject, public VideoPosterSource {
    Q_OBJECT
public:
    // Makes the poster of one URL, or none; tests put their own in place of the player.
    using CaptureFunction = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

    struct Options {
        QString cacheDir; // empty: "corvane_video_posters" in appTempDir()
        std::chrono::milliseconds captureLimit {20000};
        // Posters held in memory, in bytes; the least recently used leave first and come back from disk.
        qint64 memoryBudget = 32 * 1024 * 1024;
        CaptureFunction capture; // empty: the media player
    };

    static constexpr int kMaxWidth = 480;
    static constexpr int kJpegQuality = 78;
    static constexpr int kSlots = 2;

    VideoPosterService();
    explicit VideoPosterService(Options options);
    ~VideoPosterService() override;

    std::optional<QByteArray> peek(const QString& url) override;
    QCoro::Task<std::optional<QByteArray>> get(QString url) override;

    bool hasFailed(const QString& url) const { return failed_.contains(url); }
    int runningCaptures() const { return running_; }
    // The disk cache file of a URL ("<sha1 of the URL>.jpg"), or empty without a cache folder.
    QString cacheFile(const QString& url);

    // The worker steps: decode, narrow to 480 px, JPEG 78. Undecodable bytes or a null image give none.
    static std::optional<QByteArray> shrink(const QByteArray& encoded);
    static std::optional<QByteArray> shrinkImage(const QImage& frame);

    // Capture players still open in this process, also those given up at the time limit while
    // stuck opening their address (they end when the connection does).
    static int playersAlive();

    // The player capture: the frame at 0.5 s of an http(s) video, shrunk; none after `limit`.
    static QCoro::Task<std::optional<QByteArray>> captureWithPlayer(QString url, std::chrono::milliseconds limit);

private:
    QCoro::Task<std::optional<QByteArray>> load(QString url);
    QCoro::Task<> acquire();
    void release();
    void remember(const QString& url, const QByteArray& poster);

    Options options_;
    QCache<QString, QByteArray> memory_;
    QHash<QString, QFuture<std::optional<QByteArray>>> inFlight_;
    QSet<QString> failed_;
    int running_ = 0;
    std::deque<std::shared_ptr<QPromise<void>>> waiting_;
    std::optional<QString> cacheDir_;
    bool cacheDirTried_ = false;
};

} // namespace tl
