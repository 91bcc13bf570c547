#pragma once

#include <QSize>
#include <QString>

#include <functional>

class QColor;

namespace tl {

class WindowContext;

// How a sub-window is shown before its root runs: size, minimum size, background and a hidden
// title bar. The close button does not close it; the window that opened it decides.
struct SubWindowOptions {
    QSize size;
    QSize minimumSize;
    bool transparent = false; // otherwise black
    // Called instead of closing (the media window hides itself); by default a close does nothing.
    std::function<void()> onCloseRequest;
};

void prepareSubWindow(WindowContext* context, const SubWindowOptions& options);

// Announces "ready" to the main window on `channel`, ignoring any failure.
void announceSubWindowReady(WindowContext* context, const QString& channel);

} // namespace tl
