/*
 * Loads the application module and creates host windows, calling the module's entry with each
 * window's definition before showing it. createMainWindow calls the entry without a check, so
 * loadModule must have succeeded first. The constructor routes the window registry's create
 * requests to createSubWindow, and the main window's sub-window channel sets the flag that makes
 * the next sub-window the media window.
 */
#include "host/host.h"

#include <QDir>
#include <QFileInfo>

#include <QCoro/QCoroTask>

namespace tl::host {

Host::Host()
{
    channels::MultiWindow::instance().setFactory(
        [this](const QString& argument, bool hidden) { return createSubWindow(argument, hidden); });
}

Host::~Host()
{
    // Clears the factory so the registry never calls back into a destroyed Host.
    channels::MultiWindow::instance().setFactory({});
    // The QPointer is null if the window was already closed and deleted; deleting null does
    // nothing.
    delete mainWindow_.data();
}

bool Host::loadModule(const QString& dataDir, QString* error)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("app.so"));
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("application module not found: %1").arg(path);
        return false;
    }
    module_.setFileName(path);
    module_.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!module_.load()) {
        *error = QStringLiteral("cannot load the application module %1: %2").arg(path, module_.errorString());
        return false;
    }
    entry_ = reinterpret_cast<ModuleEntry>(module_.resolve("teamlume_module_main"));
    if (!entry_) {
        *error = QStringLiteral("the application module %1 has no entry point").arg(path);
        return false;
    }
    return true;
}

HostWindow* Host::createMainWindow(const QStringList& entryArguments)
{
    Q_UNUSED(entryArguments);
    auto* window = new HostWindow(channels::kMainWindowId, QString());
    window->setWindowTitle(QStringLiteral("teamlume"));
    window->move(10, 10);
    window->resize(1280, 720);
    mainWindow_ = window;
    installSubWindowChannel(window->messenger());
    const channels::WindowDefinition definition = window->definition();
    // The definition is a local, so its address is valid only during this call.
    entry_(&definition);
    window->show();
    return window;
}

qint64 Host::createSubWindow(const QString& argument, bool hidden)
{
    // Without a loaded module this answers -1, the same answer the registry gives when no factory
    // is set.
    if (!entry_)
        return -1;
    const qint64 id = nextWindowId_++;
    auto* window = new HostWindow(id, argument);
    window->setWindowTitle(QStringLiteral("teamlume"));
    // The hint is consumed: only the first sub-window created after it becomes the media window.
    if (nextIsMedia_) {
        window->setWindowFlag(Qt::Tool, true);
        mediaWindow_ = window;
        nextIsMedia_ = false;
    }
    const channels::WindowDefinition definition = window->definition();
    entry_(&definition);
    if (!hidden)
        window->show();
    return id;
}

void Host::installSubWindowChannel(channels::BinaryMessenger* messenger)
{
    // The temporary channel only registers the handler on the messenger; the handler outlives it.
    channels::MethodChannel(QStringLiteral("teamlume/subwindow"), messenger, channels::ChannelSide::Host)
        .setMethodCallHandler([this](channels::MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method == QStringLiteral("hint")) {
                if (call.arguments.typeId() == QMetaType::QString)
                    nextIsMedia_ = call.arguments.toString() == QStringLiteral("media");
            } else if (call.method == QStringLiteral("revealMedia")) {
                HostWindow* media = mediaWindow_;
                if (media && media->windowFlags().testFlag(Qt::Tool)) {
                    media->hide();
                    // The new flags take effect through hiding and showing the window again. With
                    // Tool cleared, the check above fails next time, so this happens once.
                    media->setWindowFlag(Qt::Tool, false);
                    media->show();
                }
            }
            co_return QVariant();
        });
}

} // namespace tl::host
