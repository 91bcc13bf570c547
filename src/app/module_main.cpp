/*
 * Decides from each window's definition what runs in it and starts it. Media and call sub-windows
 * go to their own entries. The main window gets its theme, its provider overrides and then the
 * asynchronous start-up sequence. runMainStartup reads StartupSteps from the container and runs
 * each step that is set, in a fixed order, logging each result. A failed backend block skips the
 * notification step. The root CorvaneApp goes into the window before afterFirstFrame is awaited.
 * Step failures are logged and never rethrown, so start-up always reaches the tray step.
 */
#include "src/app/module_main.h"

#include "platform/state/provider_container.h"
#include "src/app/background_services.h"
#include "src/app/corvane_app.h"
#include "src/app/router.h"
#include "src/app/startup_steps.h"
#include "src/app/supabase_setup.h"
#include "src/app/task_media_opener.h"
#include "src/app/ui_error_handler.h"
#include "src/app/window_argument.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/file_download_service.h"
#include "src/core/services/video_poster_service.h"
#include "src/core/theme/theme_host.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/html_attachment_opener.h"
#include "src/core/widgets/video_poster.h"
#include "src/core/widgets/window_context.h"
#include "src/features/call/call_window/call_window_app.h"
#include "src/features/chat/media_window/media_window_app.h"
#include "src/features/chat/media_window/media_window_manager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

namespace tl {

// Only an empty argument means the main window. Any other argument whose subWindowType is not
// "media_window" goes to the call entry, including an unrecognised sub-window type.
WindowKind windowKindForArgument(const QString& argument)
{
    if (argument.isEmpty())
        return WindowKind::Main;
    return subWindowType(argument) == QStringLiteral("media_window") ? WindowKind::Media : WindowKind::Call;
}

namespace {

void log(const QString& line)
{
    qDebug().noquote() << line;
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Steps 7 to 11 catch and log their own failures; a step that throws anyway must not stop the app.
template <typename F> QCoro::Task<> guarded(const char* name, F step)
{
    // The step is awaited inside the try, so a throw from the step's coroutine body is logged with
    // the step name. Only std::exception is caught.
    try {
        co_await step();
    } catch (const std::exception& error) {
        log(QStringLiteral("main: %1: ").arg(QString::fromUtf8(name)) + errorText(error));
    }
}

} // namespace

QCoro::Task<> runMainStartup(state::ProviderContainer& container, QPointer<QWidget> window)
{
    // StartupSteps is copied out of the provider, and every member is optional. A member that is
    // not set skips its step.
    const StartupSteps steps = container.read(startupStepsProvider);

    // Without a startupUrlFragment hook the fragment is an empty QString, which is still stored in
    // initialUrlFragmentProvider and logged.
    const QString fragment = steps.startupUrlFragment ? steps.startupUrlFragment() : QString();
    container.notifier(initialUrlFragmentProvider)->setState(fragment);
    log(QStringLiteral("main: initialUrlFragment=\"%1\"").arg(fragment));

    // The media engine is set up synchronously. A throw is logged with mediaEngineName, and
    // start-up goes on without it.
    if (steps.initMediaEngine) {
        try {
            steps.initMediaEngine();
        } catch (const std::exception& error) {
            log(QStringLiteral("main: ") + steps.mediaEngineName
                + QStringLiteral(" init lỗi (bỏ qua, video có thể không chạy): ") + errorText(error));
        }
    }

    installUiErrorHandler();

    // The guarded block: a failure skips its remaining sub-steps, also the notifications'
    // start-up that runs after the first frame.
    bool backendReady = false;
    // Formatters::install shares the try with the backend. If it throws, the backend is never
    // initialised and backendReady stays false.
    try {
        Formatters::install();
        log(QStringLiteral("main: Formatters OK"));
        // A custom initBackend replaces the default initSupabase.
        if (steps.initBackend)
            co_await steps.initBackend();
        else
            co_await initSupabase();
        log(QStringLiteral("main: supabase OK"));
        backendReady = true;
    } catch (const std::exception& error) {
        log(QStringLiteral("main: init error: ") + errorText(error));
        log(currentStackTrace());
    }

    // The root component before the services it does not need for its first frame: the window
    // shows its splash or sign-in page first, and the desktop services start behind it.
    if (window) {
        // An existing layout is reused. Otherwise a margin-free, spacing-free vertical layout is
        // made so the root component fills the window.
        auto* layout = window->layout();
        if (!layout) {
            layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        // This is skipped when the window is already gone, but afterFirstFrame is still called
        // with the null pointer.
        layout->addWidget(new CorvaneApp(container, window));
    }
    if (steps.afterFirstFrame)
        co_await steps.afterFirstFrame(window);

    // "push OK" is logged whenever the backend is ready, even when no initNotifications step is
    // set.
    if (backendReady) {
        try {
            if (steps.initNotifications)
                co_await steps.initNotifications();
            log(QStringLiteral("main: push OK"));
        } catch (const std::exception& error) {
            log(QStringLiteral("main: init error: ") + errorText(error));
            log(currentStackTrace());
        }
    }

    // This task is not awaited, so the screenshot, autostart and tray steps do not wait for the
    // update check.
    if (steps.checkUpdates)
        guarded("UpdateInfoService.checkAndNotify", steps.checkUpdates);
    if (steps.initScreenshotService)
        co_await guarded("ScreenshotService.init", steps.initScreenshotService);
    if (steps.applyAutostartDefault)
        co_await guarded("AutostartService.applyDefaultOnFirstRun", steps.applyAutostartDefault);
    // This step is synchronous, so it is caught here rather than through guarded.
    if (steps.ensureAutostartUpToDate) {
        try {
            steps.ensureAutostartUpToDate();
        } catch (const std::exception& error) {
            log(QStringLiteral("main: AutostartService.ensureUpToDate: ") + errorText(error));
        }
    }
    if (steps.initTray)
        co_await guarded("TrayService.init", steps.initTray);
}

QCoro::Task<> waitForFirstFrame(QPointer<QWidget> window, int limitMs)
{
    // Polled: the window is shown by the host after the entry returns, and its platform window
    // exists only from then on.
    QElapsedTimer waited;
    waited.start();
    // This returns once the window is visible with an exposed platform window, once the window is
    // destroyed, or after limitMs. It checks every 4 ms, and a limit of zero or less returns at
    // once.
    while (window && waited.elapsed() < limitMs) {
        const QWindow* handle = window->windowHandle();
        if (window->isVisible() && handle && handle->isExposed())
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(4));
    }
}

namespace {

// HTML attachments open from the window's download service: a prepared copy in the browser.
void provideHtmlAttachmentHooks(state::ProviderContainer& container)
{
    // The lambda captures the shared_ptr, so the download service lives at least as long as the
    // hooks.
    container.overrideWith(htmlAttachmentHooksProvider, [](state::Ref& ref) {
        HtmlAttachmentHooks hooks;
        std::shared_ptr<FileDownloadService> downloads = ref.watch(fileDownloadServiceProvider);
        hooks.saveHtmlPreview
            = [downloads](const QString& url, const QString& name) { return downloads->saveHtmlPreview(url, name); };
        return hooks;
    });
}

// Each window that shows videos makes its own posters (two captures at a time per window).
void provideVideoPosters(state::ProviderContainer& container)
{
    // The override is installed on one container, so each window that calls this gets its own
    // VideoPosterService.
    container.overrideWith(videoPosterSourceProvider,
        [](state::Ref&) -> std::shared_ptr<VideoPosterSource> { return std::make_shared<VideoPosterService>(); });
}

// The theme and every provider override are set before runMainStartup, so its provider reads and
// the root component it builds see them.
void runMainWindow(WindowContext* context)
{
    QWidget* window = context->window();
    window->setAutoFillBackground(true);
    window->setBackgroundRole(QPalette::Window);
    ThemeHost::install(window);
    state::ProviderContainer& container = context->container();
    provideBackend(container);
    provideHtmlAttachmentHooks(container);
    provideVideoPosters(container);
    provideMediaWindow(container, context->messenger());
    provideTaskMedia(container);
    provideRoutedApp(container);
    provideAppLifecycle(container, window);
    provideDesktopServices(container, window);
    // The returned task is not awaited. runMainWindow returns while start-up continues
    // asynchronously.
    runMainStartup(container, window);
}

} // namespace

WindowContext* moduleMain(const channels::WindowDefinition& definition)
{
    // The context is heap-allocated and is not deleted here. The caller receives it.
    auto* context = new WindowContext(definition);
    switch (windowKindForArgument(definition.argument)) {
    case WindowKind::Media:
        // Only media windows install their own poster provider before their entry. Call windows do
        // not.
        provideVideoPosters(context->container());
        runMediaWindowApp(context);
        break;
    case WindowKind::Call:
        runCallWindowApp(context);
        break;
    case WindowKind::Main:
        runMainWindow(context);
        break;
    }
    return context;
}

} // namespace tl
