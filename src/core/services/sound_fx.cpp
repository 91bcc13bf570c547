/*
 * Plays sounds bundled in the Qt resource system through one SoundOutput per SoundFx, created the
 * first time it is needed. `play` maps the asset path under the resource prefix, checks that it
 * exists, creates the output from the factory on first use and hands it a qrc URL. Every failure
 * in `play` or `stop` is caught and logged.
 */
#include "src/core/services/sound_fx.h"

#include <QDebug>
#include <QFile>

// The sounds are compiled into this static library: register them before the first use.
static void initSoundResources()
{
    // The static initializer runs `Q_INIT_RESOURCE` once per process, however many SoundFx are
    // built.
    static const bool done = [] {
        Q_INIT_RESOURCE(sounds);
        return true;
    }();
    Q_UNUSED(done);
}

namespace tl {

SoundFx::SoundFx(SoundOutputFactory factory)
    : factory_(std::move(factory))
{
    initSoundResources();
}

QString SoundFx::resourcePath(const QString& assetPath)
{
    return QStringLiteral(":/teamlume/") + assetPath;
}

void SoundFx::play(const QString& assetPath, bool loop)
{
    try {
        const QString resource = resourcePath(assetPath);
        if (!QFile::exists(resource))
            throw std::runtime_error("không có tệp âm thanh");
        // A missing factory, or one that returns null, leaves `output_` empty, so the next `play`
        // tries the factory again.
        if (!output_ && factory_)
            output_ = factory_();
        if (!output_)
            throw std::runtime_error("không có trình phát");
        output_->play(QUrl(QStringLiteral("qrc") + resource), loop);
    } catch (const std::exception& error) {
        qDebug().noquote()
            << QStringLiteral("SoundFx.play lỗi (%1): %2").arg(assetPath, QString::fromUtf8(error.what()));
    }
}

void SoundFx::stop()
{
    try {
        if (output_)
            output_->stop();
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("SoundFx.stop lỗi: ") + QString::fromUtf8(error.what());
    }
}

} // namespace tl
