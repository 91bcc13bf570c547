#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <stdexcept>

#include <QCoro/QCoroTask>

class QThread;

namespace tl {

struct VoicePlaybackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Plays one voice clip at a time for a voice bubble (opening another replaces it). Its four
// streams are signals: position and duration in milliseconds, whether it plays, and one
// `completed` each time playback reaches the end (a pause is not an end). The player lives on a
// thread of its own: Qt 6.4's ffmpeg player opens an address synchronously, which must not
// stall the window.
class VoiceClipPlayer : public QObject {
    Q_OBJECT
public:
    explicit VoiceClipPlayer(QObject* parent = nullptr);
    ~VoiceClipPlayer() override;

    // Open the clip and play it; completes once it plays. Only http(s) addresses are opened
    // (a message's metadata must not reach local files or other protocols); an address refused
    // or media the engine cannot play throws VoicePlaybackError.
    QCoro::Task<> playUrl(QUrl url);
    QCoro::Task<> playFile(QString path);
    void pause();
    void resume();
    void seek(qint64 positionMs);
    void dispose();

    qint64 position() const;
    qint64 duration() const;
    bool isPlaying() const;

signals:
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void playingChanged(bool playing);
    void completed();

private:
    class Worker;
    QCoro::Task<> open(QUrl url);

    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;
    quint64 tickets_ = 0;
    qint64 position_ = 0;
    qint64 duration_ = 0;
    bool playing_ = false;
};

} // namespace tl
