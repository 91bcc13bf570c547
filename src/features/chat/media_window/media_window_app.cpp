/*
 * Starts the media sub-window. runMediaWindowApp gives the window a dark theme, sets it up as a
 * sub-window whose close only clears the payload and hides it, installs the channel handler, adds
 * the root widget and only then announces that the window is ready. The handler is the only way a
 * payload comes in: "open" decodes the text, stores a new shared payload in
 * mediaWindowPayloadProvider and brings the window forward, while "closed" clears the payload and
 * hides the window. The handler and the close callback both hold the window and container through
 * QPointer, so calls that arrive after either is gone do nothing.
 */
#include "src/features/chat/media_window/media_window_app.h"

#include "platform/channels/method_channel.h"
#include "platform/state/provider_container.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/sub_window.h"
#include "src/core/widgets/window_context.h"
#include "src/features/chat/media_window/media_window_ipc.h"
#include "src/features/chat/media_window/media_window_ui.h"

#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tl {

// The controller's build returns null, so the payload is empty until the first "open".
const state::NotifierProvider<MediaWindowPayloadController> mediaWindowPayloadProvider {
    state::ProviderOptions {.name = "mediaWindowPayloadProvider"}};

namespace {

void installHandler(WindowContext* context)
{
    QPointer<QWidget> window(context->window());
    QPointer<state::ProviderContainer> container(&context->container());
    channels::WindowChannel(media_ipc::channelName(), context->messenger())
        .setMethodCallHandler([window, container](channels::MethodCall call, qint64) -> QCoro::Task<QVariant> {
            if (!window || !container)
                co_return QVariant();
            if (call.method == u"open"_s) {
                // A non-string argument is answered with a bad_argument error and leaves the
                // window unchanged.
                if (call.arguments.typeId() != QMetaType::QString)
                    throw channels::PlatformError(u"bad_argument"_s, u"open takes the payload text"_s);
                MediaWindowPayload payload;
                try {
                    payload = MediaWindowPayload::decode(call.arguments.toString().toUtf8());
                } catch (const MediaPayloadError& e) {
                    throw channels::PlatformError(u"bad_payload"_s, QString::fromUtf8(e.what()));
                }
                // The payload is stored before show, so the root widget can already read it when
                // the window appears.
                container->notifier(mediaWindowPayloadProvider)
                    ->set(std::make_shared<const MediaWindowPayload>(std::move(payload)));
                window->show();
                window->raise();
                window->activateWindow();
            } else if (call.method == u"closed"_s) {
                container->notifier(mediaWindowPayloadProvider)->set(nullptr);
                window->hide();
            }
            co_return QVariant();
        });
}

} // namespace

void runMediaWindowApp(WindowContext* context)
{
    QPointer<QWidget> window(context->window());
    QPointer<state::ProviderContainer> container(&context->container());
    // The window's own theme, dark, set before any widget paints (it also installs the app's
    // style once, which must not happen in the middle of a paint).
    ThemeHost::install(window, ThemeMode::Dark, 1.0, ThemeReach::WindowOnly);
    prepareSubWindow(context,
        {.size = QSize(1180, 760),
            .minimumSize = QSize(820, 520),
            .transparent = false,
            .onCloseRequest = [window, container] {
                // The window lives for the whole run: a close forgets and hides.
                if (container)
                    container->notifier(mediaWindowPayloadProvider)->set(nullptr);
                if (window)
                    window->hide();
            }});
    // The handler is installed before the ready announcement below, so an "open" sent in reply to
    // "ready" always finds a handler.
    installHandler(context);
    // An existing layout is reused; otherwise a margin-free vertical layout is created for the
    // root widget.
    auto* layout = window->layout();
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(new MediaWindowRoot(context->container(), window));
    announceSubWindowReady(context, media_ipc::channelName());
}

} // namespace tl
