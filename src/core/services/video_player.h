#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

#include "platform/state/providers.h"

class QThread;

namespace tl {

// A video player as the viewers use it: open and play, pause, seek, volume, and its streams as
// signals. The first frame is reported once per opening; frames arrive as images on the UI
// thread. Tests use a fake; the windows get QtVideoPlayer.
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the address and starts playing at once (http(s) and local files only).
    virtual void open(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    // 0 … 100.
    virtual void setVolume(int volume) = 0;

    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual qint64 bufferedPosition() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isBuffering() const = 0;
    virtual bool isCompleted() const = 0;
    virtual bool hasFirstFrame() const = 0;
    virtual QImage currentFrame() const = 0;

signals:
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void completed();
    void firstFrameShown();
    void frameChanged();
    void failed(QString error);
};

// Qt Multimedia (FFmpeg backend) on a thread of its own: Qt 6.4's player opens a network
// address synchronously inside setSource, which must not stall the window. Frames are turned
// into images on that thread. Qt has no engine properties, so nothing is tuned.
class QtVideoPlayer : public VideoPlayer {
    Q_OBJECT
public:
    explicit QtVideoPlayer(QObject* parent = nullptr);
    ~QtVideoPlayer() override;

    void open(const QUrl& url) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    void setVolume(int volume) override;
    qint64 position() const override { return position_; }
    qint64 duration() const override { return duration_; }
    qint64 bufferedPosition() const override { return buffered_; }
    bool isPlaying() const override { return playing_; }
    bool isBuffering() const override { return buffering_; }
    bool isCompleted() const override { return completed_; }
    bool hasFirstFrame() const override { return firstFrame_; }
    QImage currentFrame() const override { return frame_; }

private:
    class Worker;
    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;
    qint64 position_ = 0;
    qint64 duration_ = 0;
    qint64 buffered_ = 0;
    bool playing_ = false;
    bool buffering_ = false;
    bool completed_ = false;
    bool firstFrame_ = false;
    quint64 ticket_ = 0;
    QImage frame_;
};

using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>()>;
// A QtVideoPlayer unless overridden.
extern const state::Provider<VideoPlayerFactory> videoPlayerFactoryProvider;

} // namespace tl
