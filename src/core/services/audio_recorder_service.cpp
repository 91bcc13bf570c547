#include "src/core/services/audio_recorder_service.h"

#include "src/core/services/aac_config_fixup.h"
#include "src/core/services/app_temp_dir.h"
#include "src/core/utils/media_support.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QThread>

#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <QCoro/QCoroSignal>

#include <chrono>
#include <stdexcept>

namespace tl {
namespace {

using namespace std::chrono_literals;

constexpr auto kStateLimit = 5s;

// Qt 6.4's FFmpeg backend finishes a recording on a helper thread that, as its last act, asks the
// main loop to delete it. When the main loop gets there before the thread has returned, Qt aborts
// the process ("QThread: Destroyed while thread is still running"). This filter lets such a
// thread finish first; it only ever waits for a thread whose deletion is already queued.
class FinishingThreadGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DeferredDelete) {
            if (auto* thread = qobject_cast<QThread*>(watched); thread && thread->isRunning())
                thread->wait();
        }
        return false;
    }
};

void guardFinishingThreads()
{
    static QPointer<FinishingThreadGuard> guard;
    if (guard || !QCoreApplication::instance())
        return;
    guard = new FinishingThreadGuard(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(guard);
}

} // namespace

AudioRecorderService::AudioRecorderService(QObject* parent)
    : QObject(parent)
{
    ensureRecorder();
}

AudioRecorderService::~AudioRecorderService() = default;

void AudioRecorderService::ensureRecorder()
{
    if (recorder_)
        return;
    guardFinishingThreads();
    session_ = std::make_unique<QMediaCaptureSession>();
    input_ = std::make_unique<QAudioInput>();
    recorder_ = std::make_unique<QMediaRecorder>();
    session_->setAudioInput(input_.get());
    session_->setRecorder(recorder_.get());
}

QCoro::Task<bool> AudioRecorderService::start()
{
    if (!kVoiceRecordSupported())
        co_return false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        co_return false;
    const QString folder = appTempDir();
    if (folder.isEmpty())
        throw std::runtime_error("no private temporary folder");
    QPointer<AudioRecorderService> self(this);
    ensureRecorder();
    input_->setDevice(device);

    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    format.setVideoCodec(QMediaFormat::VideoCodec::Unspecified);
    recorder_->setMediaFormat(format);
    recorder_->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    recorder_->setAudioBitRate(kBitRate);
    recorder_->setAudioSampleRate(kSampleRate);
    recorder_->setAudioChannelCount(kChannels);
    // Qt offers no switches for gain control, echo cancellation or noise suppression: the
    // device's signal is recorded as it comes.
    const QString path = QDir(folder).filePath(QStringLiteral("voice_%1.m4a").arg(QDateTime::currentMSecsSinceEpoch()));
    recorder_->setOutputLocation(QUrl::fromLocalFile(path));

    QString failure;
    auto onError = connect(
        recorder_.get(), &QMediaRecorder::errorOccurred, this, [&failure](QMediaRecorder::Error, const QString& text) {
            failure = text.isEmpty() ? QStringLiteral("error") : text;
        });
    recorder_->record();
    const auto deadline = std::chrono::steady_clock::now() + kStateLimit;
    while (self && recorder_->recorderState() != QMediaRecorder::RecordingState && failure.isEmpty()
        && recorder_->error() == QMediaRecorder::NoError && std::chrono::steady_clock::now() < deadline) {
        // Polled: QCoro's signal wait with a time-out is unsafe when both meet.
        co_await QCoro::sleepFor(20ms);
    }
    if (!self)
        co_return false;
    disconnect(onError);
    if (failure.isEmpty() && recorder_->error() != QMediaRecorder::NoError)
        failure = recorder_->errorString();
    if (!failure.isEmpty() || recorder_->recorderState() != QMediaRecorder::RecordingState) {
        recorder_->stop();
        throw std::runtime_error(
            (failure.isEmpty() ? QStringLiteral("the recorder did not start") : failure).toStdString());
    }
    currentPath_ = path;
    co_return true;
}

QCoro::Task<> AudioRecorderService::settle()
{
    QPointer<AudioRecorderService> self(this);
    const auto deadline = std::chrono::steady_clock::now() + kStateLimit;
    while (self && recorder_ && recorder_->recorderState() != QMediaRecorder::StoppedState
        && std::chrono::steady_clock::now() < deadline) {
        // Polled: QCoro's signal wait with a time-out is unsafe when both meet.
        co_await QCoro::sleepFor(20ms);
    }
}

QCoro::Task<std::optional<QString>> AudioRecorderService::stop()
{
    QPointer<AudioRecorderService> self(this);
    std::optional<QString> result = currentPath_;
    try {
        // Nothing records (never started, failed, cancelled or stopped): the remembered path.
        if (!recorder_ || recorder_->recorderState() == QMediaRecorder::StoppedState)
            co_return result;
        recorder_->stop();
        co_await settle();
        if (!self || !recorder_)
            co_return result;
        const QString actual = recorder_->actualLocation().toLocalFile();
        if (!actual.isEmpty())
            result = actual;
        if (result) {
            QFuture<bool> fixed = QtConcurrent::run(&addAacConfig, *result);
            co_await fixed;
        }
    } catch (...) {
    }
    co_return result;
}

QCoro::Task<> AudioRecorderService::cancel()
{
    QPointer<AudioRecorderService> self(this);
    try {
        if (recorder_) {
            recorder_->stop();
            co_await settle();
            if (!self)
                co_return;
            if (recorder_) {
                const QString actual = recorder_->actualLocation().toLocalFile();
                if (!actual.isEmpty())
                    QFile::remove(actual);
            }
        }
        if (currentPath_)
            QFile::remove(*currentPath_);
    } catch (...) {
    }
    if (self)
        currentPath_.reset();
}

void AudioRecorderService::dispose()
{
    if (recorder_)
        recorder_->stop();
    session_.reset();
    recorder_.reset();
    input_.reset();
}

} // namespace tl
