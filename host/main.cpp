// The executable: one process for the main window and every sub-window.
#include "host/host.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <exception>
#include <unistd.h>

// The updater in the application module ends the process through this export after it has
// started an installer: at once, exit code 0, nothing torn down.
extern "C" Q_DECL_EXPORT int ForceQuitNow()
{
    _exit(0);
}

namespace {

void (*uiErrorHandler)(const char*) = nullptr;

// An exception that escapes an event or paint handler goes to the module's handler, which logs
// it; the program goes on. Without a handler it ends the program as before.
class HostApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            if (!uiErrorHandler)
                throw;
            uiErrorHandler(error.what());
            return false;
        }
    }
};

} // namespace

// The application module installs its UI error handler through this export.
extern "C" Q_DECL_EXPORT void TeamLumeSetUiErrorHandler(void (*handler)(const char*))
{
    uiErrorHandler = handler;
}

int main(int argc, char** argv)
{
    // Qt's GStreamer media backend crashes on some systems when a player opens a file; the
    // FFmpeg one plays everything the program needs. An explicit choice still wins.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");

    HostApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("teamlume"));
    QApplication::setOrganizationName(QStringLiteral("TeamLume"));

    tl::host::Host host;
    QString error;
    const QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    if (!host.loadModule(dataDir, &error)) {
        std::fprintf(stderr, "teamlume: %s\n", qPrintable(error));
        return 2;
    }
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    host.createMainWindow(arguments);
    return app.exec();
}
