// Voice clips through a real sound server: run inside tests/support/with-pulseaudio (a private
// PulseAudio with a null sink and a null source). Records, checks the file with ffprobe,
// plays it back from disk and over HTTP; the refusals need no sound server.
#include "src/core/services/aac_config_fixup.h"
#include "src/core/services/app_temp_dir.h"
#include "src/core/services/audio_recorder_service.h"
#include "src/core/services/voice_clip_player.h"

#include "support/coro_wait.h"
#include "support/scripted_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {

QJsonObject probe(const QString& path)
{
    QProcess process;
    process.start(
        QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

QStringList voiceFiles()
{
    return QDir(appTempDir()).entryList({QStringLiteral("voice_*.m4a")}, QDir::Files);
}

} // namespace

class TestVoice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cleanup() { qunsetenv("CORVANE_NO_MEDIA_FOUNDATION"); }

    // The host marks missing media components with "1"; only that value refuses, before the
    // recorder is touched (no file appears).
    void mediaComponentsSwitch_data()
    {
        QTest::addColumn<QByteArray>("value"); // empty: unset
        QTest::addColumn<bool>("records");
        QTest::newRow("missing") << QByteArray("1") << false;
        QTest::newRow("other value") << QByteArray("0") << true;
        QTest::newRow("unset") << QByteArray() << true;
    }
    void mediaComponentsSwitch()
    {
        requireSoundServer();
        QFETCH(QByteArray, value);
        QFETCH(bool, records);
        if (!value.isEmpty())
            qputenv("CORVANE_NO_MEDIA_FOUNDATION", value);
        AudioRecorderService recorder;
        const QStringList before = voiceFiles();
        QCOMPARE(test::wait(recorder.start()), records);
        QCOMPARE(recorder.currentPath().has_value(), records);
        if (records) {
            test::wait(recorder.cancel());
            QCOMPARE(recorder.currentPath(), std::nullopt);
        }
        QCOMPARE(voiceFiles(), before);
        QCOMPARE(test::wait(recorder.stop()), std::nullopt);
    }

    void recordsAndPlaysBack()
    {
        requireSoundServer();
        AudioRecorderService recorder;
        QVERIFY(test::wait(recorder.start()));
        QTest::qWait(2000);
        const auto path = test::wait(recorder.stop());
        QVERIFY(path.has_value());
        recorder.dispose();

        // In the user's own folder, named by the time.
        const QFileInfo file(*path);
        QCOMPARE(file.absolutePath(), QFileInfo(appTempDir()).absoluteFilePath());
        QCOMPARE(QFileInfo(appTempDir()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY2(QRegularExpression(QStringLiteral("^voice_\\d{13}\\.m4a$")).match(file.fileName()).hasMatch(),
            qPrintable(file.fileName()));

        const QJsonObject info = probe(*path);
        QVERIFY2(!info.isEmpty(), "ffprobe cannot read the recording");
        QVERIFY(info[u"format"][u"format_name"].toString().contains(u"m4a"));
        const QJsonObject audio = info[u"streams"][0].toObject();
        QCOMPARE(audio[u"codec_name"].toString(), QStringLiteral("aac"));
        QCOMPARE(audio[u"profile"].toString(), QStringLiteral("LC"));
        QCOMPARE(audio[u"sample_rate"].toString(), QStringLiteral("44100"));
        QCOMPARE(audio[u"channels"].toInt(), 2);
        const double seconds = info[u"format"][u"duration"].toString().toDouble();
        QVERIFY2(seconds > 1.5 && seconds < 3.5, qPrintable(QString::number(seconds)));
        QVERIFY(!withAacConfig([&] {
            QFile f(*path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }()));
        // The null source gives silence, which the encoder packs far below the 96 kbit/s asked
        // for, so the rate itself is not checked here.

        // Played from disk: the position moves, a pause is no end, the end fires once.
        VoiceClipPlayer player;
        QSignalSpy positions(&player, &VoiceClipPlayer::positionChanged);
        QSignalSpy durations(&player, &VoiceClipPlayer::durationChanged);
        QSignalSpy playing(&player, &VoiceClipPlayer::playingChanged);
        QSignalSpy completed(&player, &VoiceClipPlayer::completed);
        test::wait(player.playFile(*path));
        QVERIFY(player.isPlaying());
        QTRY_VERIFY(player.position() > 300);
        player.pause();
        QTRY_VERIFY(!player.isPlaying());
        const qint64 pausedAt = player.position();
        QTest::qWait(800);
        QCOMPARE(completed.count(), 0);
        QVERIFY(player.position() - pausedAt < 100);
        player.resume();
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 10000);
        QTest::qWait(500);
        QCOMPARE(completed.count(), 1);
        QVERIFY(!durations.isEmpty());
        QVERIFY(qAbs(durations.last().at(0).toLongLong() - qint64(seconds * 1000)) < 300);
        QVERIFY(positions.count() >= 3);
        QVERIFY(!playing.isEmpty() && playing.first().at(0).toBool());

        // Over HTTP, then the same player once more: a second end fires a second time.
        QFile clip(*path);
        QVERIFY(clip.open(QIODevice::ReadOnly));
        const QByteArray body = clip.readAll();
        test::ScriptedServer server;
        QVERIFY(server.listen());
        server.on("GET", "/voice.m4a", [body](const test::ScriptedRequest&) {
            test::ScriptedResponse response;
            response.headers = {{"Content-Type", "audio/mp4"}};
            response.body = body;
            return response;
        });
        test::wait(player.playUrl(QUrl(server.url().toString() + QStringLiteral("/voice.m4a"))));
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 2, 10000);
        player.dispose();
    }

    // Addresses from message metadata: http(s) only; media the engine cannot play is the
    // caller's failure.
    void refusedClips_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("udp") << "udp://127.0.0.1:5004";
        QTest::newRow("rtp") << "rtp://127.0.0.1:5004";
        QTest::newRow("data") << "data:audio/mp4;base64,AAAA";
        QTest::newRow("no host") << "http:///voice.m4a";
        QTest::newRow("not a clip") << "garbage";
    }
    void refusedClips()
    {
        requireSoundServer();
        QFETCH(QString, address);
        VoiceClipPlayer player;
        QSignalSpy completed(&player, &VoiceClipPlayer::completed);
        if (address == u"garbage") {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("bad.m4a"));
            QFile bad(path);
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write(QByteArray(4096, '\x11'));
            bad.close();
            QVERIFY_THROWS_EXCEPTION(VoicePlaybackError, test::wait(player.playFile(path)));
        } else {
            QVERIFY_THROWS_EXCEPTION(VoicePlaybackError, test::wait(player.playUrl(QUrl(address))));
        }
        QVERIFY(!player.isPlaying());
        QCOMPARE(completed.count(), 0);
    }

    // Files that need no decoder configuration, or cannot take one, stay as they are; the
    // recorder's own files, which lack it, are checked in recordsAndPlaysBack.
    void aacConfig_data()
    {
        QTest::addColumn<QStringList>("encoder"); // ffmpeg options making the file; empty: not MPEG-4
        QTest::addColumn<int>("keep"); // bytes of it kept; 0: all
        QTest::newRow("has its configuration") << QStringList {"-c:a", "aac"} << 0;
        QTest::newRow("has it, index first") << QStringList {"-c:a", "aac", "-movflags", "+faststart"} << 0;
        QTest::newRow("cut inside the index") << QStringList {"-c:a", "aac", "-movflags", "+faststart"} << 200;
        QTest::newRow("not MPEG-4") << QStringList {} << 0;
    }
    void aacConfig()
    {
        QFETCH(QStringList, encoder);
        QFETCH(int, keep);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.m4a"));
        if (encoder.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1000, 'm'));
        } else {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                QStringList {"-v", "error", "-f", "lavfi", "-i", "sine=d=1:r=44100", "-ac", "2"} + encoder
                    + QStringList {path});
            QVERIFY(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
        }
        if (keep > 0)
            QVERIFY(QFile::resize(path, keep));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        QVERIFY(!addAacConfig(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Run without a sound server (ctest: test_voice_no_device): no input device, no recording.
    // The FFmpeg backend's finishing thread queues its own deletion and then returns; the main loop
    // may reach the deletion first. A recorder in the process lets such a thread end instead of
    // aborting ("Destroyed while thread is still running").
    void selfDeletingThreadEndsFirst()
    {
        AudioRecorderService recorder;
        class Finisher : public QThread {
        protected:
            void run() override
            {
                deleteLater();
                QThread::msleep(300);
            }
        };
        QPointer<QThread> finisher = new Finisher;
        finisher->start();
        QTRY_VERIFY(finisher.isNull());
    }

    void noInputDevice()
    {
        if (qEnvironmentVariableIsSet("TL_PULSEAUDIO"))
            QSKIP("a sound server with an input is running");
        AudioRecorderService recorder;
        QCOMPARE(test::wait(recorder.start()), false);
        QCOMPARE(test::wait(recorder.stop()), std::nullopt);
    }

private:
    void requireSoundServer()
    {
        if (!qEnvironmentVariableIsSet("TL_PULSEAUDIO"))
            QSKIP("needs tests/support/with-pulseaudio");
    }
};

QTEST_MAIN(TestVoice)
#include "test_voice.moc"
