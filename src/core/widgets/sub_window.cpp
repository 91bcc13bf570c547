/*
 * Sets up a frameless sub-window and tells the main window when it is ready. prepareSubWindow
 * sizes the window, gives it a translucent or black background and installs a CloseGuard on it, so
 * a close request runs the caller's callback instead of closing. announceSubWindowReady starts a
 * coroutine that sends "ready" to the main window over a WindowChannel and discards any failure.
 */
#include "src/core/widgets/sub_window.h"

#include "src/core/widgets/window_context.h"

#include <QCloseEvent>
#include <QColor>
#include <QPalette>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace tl {
namespace {

class CloseGuard : public QObject {
public:
    CloseGuard(QObject* parent, std::function<void()> onClose)
        : QObject(parent)
        , onClose_(std::move(onClose))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only closes of the guard's own parent are swallowed; the guard is both parented to the
        // window and installed on it.
        if (event->type() == QEvent::Close && watched == parent()) {
            // Ignoring the event keeps the window open, and returning true stops other handlers
            // from seeing it.
            event->ignore();
            if (onClose_)
                onClose_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClose_;
};

// The channel is a by-value parameter, so the coroutine frame holds its own copy across the
// suspension; the returned task is not awaited by the caller.
QCoro::Task<> sendReady(channels::WindowChannel channel)
{
    try {
        co_await channel.invokeMethod(channels::kMainWindowId, QStringLiteral("ready"));
    } catch (...) {
        // The main window may not listen yet; it asks again when it needs the window.
    }
}

} // namespace

void prepareSubWindow(WindowContext* context, const SubWindowOptions& options)
{
    QWidget* window = context->window();
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setMinimumSize(options.minimumSize);
    window->resize(options.size);
    if (options.transparent) {
        window->setAttribute(Qt::WA_TranslucentBackground, true);
    } else {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, Qt::black);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    // The guard is parented to the window and dies with it; with an empty onCloseRequest a close
    // is simply ignored.
    window->installEventFilter(new CloseGuard(window, options.onCloseRequest));
}

void announceSubWindowReady(WindowContext* context, const QString& channel)
{
    sendReady(channels::WindowChannel(channel, context->messenger()));
}

} // namespace tl
