// Posters and voice clips from the local backend's object store: a video and a clip made here
// are uploaded as the chat does, then captured and played from their public addresses.
// Runs inside tests/support/with-pulseaudio with the tlb_backend fixture.
#include "backend/backend_client.h"
#include "backend/local_object_store.h"
#include "src/core/services/s3_service.h"
#include "src/core/services/video_poster_service.h"
#include "src/core/services/voice_clip_player.h"
#include "support/coro_wait.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;
namespace bt = tl::backend::test;

// Each test builds its input with the ffmpeg command line, uploads it to the backend's object
// store and then reaches it only through the returned public address.
class TestMediaE2E : public QObject {
    Q_OBJECT

    bt::Env env_;
    // Holds the generated media files until the test object is destroyed; each file is named by
    // the caller, and "-y" lets ffmpeg overwrite one left by an earlier case.
    QTemporaryDir dir_;

    ObjectStoreSettings store() const { return bt::localObjectStore(env_); }

    // Makes a file with ffmpeg and uploads it; gives its public address.
    QString makeAndUpload(const QStringList& ffmpegArgs, const QString& name, const QString& mime)
    {
        const QString path = dir_.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
            QStringList {"-hide_banner", "-loglevel", "error", "-y"} + ffmpegArgs + QStringList {path});
        // An ffmpeg run that takes longer than 60 s or exits non-zero yields an empty address,
        // which the callers' startsWith(u"http") check turns into a test failure.
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // A fresh S3Service per upload, built from the fixture's local store settings; every file
        // goes under the "chat/media-e2e" prefix.
        S3Service s3(store());
        const FileMetadata meta
            = test::wait(s3.upload(file.readAll(), name, QStringLiteral("chat/media-e2e"), mime), 60000);
        return meta.url;
    }

private slots:
    void initTestCase()
    {
        // Qt's test mode points the standard locations at test-only directories, so the run leaves
        // the user's real ones alone.
        QStandardPaths::setTestModeEnabled(true);
        env_ = bt::Env::load();
        // Without a loaded environment carrying an S3 secret key no case can upload, so the whole
        // run stops here with the fixture hint.
        QVERIFY2(env_.ok && !env_.s3SecretKey.isEmpty(), "backend-test.env is missing (fixture tlb_backend)");
        QVERIFY(dir_.isValid());
    }

    void posterOfUploadedVideo()
    {
        // Two seconds of solid blue at 1280x720 and 25 fps in H.264 with faststart; the file name
        // has spaces and non-ASCII letters, so the address must survive encoding.
        const QString url = makeAndUpload({"-f", "lavfi", "-i", "color=c=blue:s=1280x720:r=25:d=2", "-c:v", "libx264",
                                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-movflags", "+faststart"},
            QStringLiteral("Quay màn hình.mp4"), QStringLiteral("video/mp4"));
        QVERIFY(url.startsWith(u"http"));
        QTemporaryDir cache;
        // An empty cache forces the poster to come from the uploaded video rather than an earlier
        // run.
        VideoPosterService posters({.cacheDir = cache.path()});
        const auto poster = test::wait(posters.get(url), 30000);
        QVERIFY(poster.has_value());
        QImage image;
        QVERIFY(image.loadFromData(*poster, "JPEG"));
        // 480x270 keeps the 16:9 shape of the 1280x720 source.
        QCOMPARE(image.size(), QSize(480, 270));
    }

    void playsUploadedClip()
    {
        if (!qEnvironmentVariableIsSet("TL_PULSEAUDIO"))
            QSKIP("needs tests/support/with-pulseaudio");
        const QString url
            = makeAndUpload({"-f", "lavfi", "-i", "sine=d=1:r=44100", "-ac", "2", "-c:a", "aac", "-b:a", "96k"},
                QStringLiteral("voice_1.m4a"), QStringLiteral("audio/mp4"));
        QVERIFY(url.startsWith(u"http"));
        VoiceClipPlayer player;
        QSignalSpy completed(&player, &VoiceClipPlayer::completed);
        test::wait(player.playUrl(QUrl(url)), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 10000);
        // The reported duration must lie within 200 ms of the one-second clip.
        QVERIFY(qAbs(player.duration() - 1000) < 200);
    }
};

QTEST_MAIN(TestMediaE2E)
#include "test_media_e2e.moc"
