#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace tl {

// One player of the media engine (audio only). Replacing the source stops what played before.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void play(const QUrl& source, bool loop) = 0;
    virtual void stop() = 0;
};

using SoundOutputFactory = std::function<std::unique_ptr<SoundOutput>()>;

// The player of the short sounds that ship with the app ("sounds/mess.mp3" …). Each owner has its
// own, so sounds of different owners play together while a new sound here replaces the last.
// Never fails: a missing sound or a broken player only logs.
class SoundFx {
public:
    explicit SoundFx(SoundOutputFactory factory);

    void play(const QString& assetPath, bool loop = false);
    void stop();

    // The resource of an asset path relative to "assets/".
    static QString resourcePath(const QString& assetPath);

private:
    SoundOutputFactory factory_;
    std::unique_ptr<SoundOutput> output_;
};

} // namespace tl
