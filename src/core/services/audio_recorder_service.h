#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace tl {

// Voice clips of one chat room screen: AAC-LC in MPEG-4 at 96 kbit/s, 44.1 kHz, stereo, from the
// default input device, into "voice_<epoch ms>.m4a" in the user's own temporary folder.
// Recording is refused where the host found the media components missing
// (CORVANE_NO_MEDIA_FOUNDATION=1) and where no input device exists: Qt 6.4 has no permission
// request, so "may the microphone be used" means "is there one".
class AudioRecorderService : public QObject {
    Q_OBJECT
public:
    static constexpr int kBitRate = 96000;
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    explicit AudioRecorderService(QObject* parent = nullptr);
    ~AudioRecorderService() override;

    // True once recording runs; false when refused. A recorder failure while starting throws.
    QCoro::Task<bool> start();
    // The recorded file, or none; never throws.
    QCoro::Task<std::optional<QString>> stop();
    // Stops and deletes the recording; never throws.
    QCoro::Task<> cancel();
    void dispose();

    std::optional<QString> currentPath() const { return currentPath_; }

private:
    void ensureRecorder();
    QCoro::Task<> settle();

    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QAudioInput> input_;
    std::unique_ptr<QMediaRecorder> recorder_;
    std::optional<QString> currentPath_;
};

} // namespace tl
