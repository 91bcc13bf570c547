#pragma once

#include <QLibrary>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "host/host_window.h"

namespace tl::host {

// The process side of the program: loads the application module, opens the main window and
// every sub-window the module asks for, and runs the module's entry in each.
class Host {
public:
    using ModuleEntry = void (*)(const channels::WindowDefinition*);

    Host();
    ~Host();

    // Loads "app.so" from `dataDir`. On failure returns false and sets `error`.
    bool loadModule(const QString& dataDir, QString* error);

    // Creates the main window "teamlume" at (10, 10), 1280 x 720, and runs the entry in it.
    HostWindow* createMainWindow(const QStringList& entryArguments);

    // Opens a sub-window with `argument` and runs the entry in it; returns its id. A hidden one
    // is left for the module to show.
    qint64 createSubWindow(const QString& argument, bool hidden = false);

    HostWindow* mainWindow() const { return mainWindow_; }
    HostWindow* mediaWindow() const { return mediaWindow_; }

    // The native channel "teamlume/subwindow" of the main window: "hint" ("media" makes the next
    // sub-window the media window: a tool window without a taskbar button) and "revealMedia"
    // (gives that window its taskbar button, once).
    void installSubWindowChannel(channels::BinaryMessenger* messenger);

private:
    QLibrary module_;
    ModuleEntry entry_ = nullptr;
    QPointer<HostWindow> mainWindow_;
    QPointer<HostWindow> mediaWindow_;
    bool nextIsMedia_ = false;
    qint64 nextWindowId_ = channels::kMainWindowId + 1;
};

} // namespace tl::host
