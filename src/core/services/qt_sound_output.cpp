/*
 * Plays one sound at a time through a QMediaPlayer wired to its own QAudioOutput; the factory
 * makes a fresh player on each call.
 */
#include "src/core/services/qt_sound_output.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace tl {

namespace {

class QtSoundOutput : public SoundOutput {
public:
    QtSoundOutput() { player_.setAudioOutput(&audio_); }

    void play(const QUrl& source, bool loop) override
    {
        audio_.setVolume(1.0);
        player_.setLoops(loop ? QMediaPlayer::Infinite : 1);
        // Stopping first makes a repeated play start again from the beginning.
        player_.stop();
        player_.setSource(source);
        player_.play();
    }

    void stop() override { player_.stop(); }

private:
    QAudioOutput audio_;
    QMediaPlayer player_;
};

} // namespace

SoundOutputFactory qtSoundOutputFactory()
{
    return [] { return std::make_unique<QtSoundOutput>(); };
}

} // namespace tl
