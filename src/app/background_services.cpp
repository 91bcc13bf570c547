#include "src/app/background_services.h"

#include "platform/os/autostart.h"
#include "platform/os/tray_icon.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/app/in_app_notifier.h"
#include "src/app/splash.h"
#include "src/app/startup_steps.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/background_scans.h"
#include "src/core/providers/desktop_services.h"
#include "src/core/providers/presence.h"
#include "src/core/services/autostart_service.h"
#include "src/core/services/qt_sound_output.h"
#include "src/core/services/tray_service.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/features/call/providers/call_state.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/updates/providers/update_providers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QWidget>

namespace tl {

namespace {

// The main window of the container, for the tray's close prevention.
inline const state::Provider<QPointer<QWidget>> mainWindowProvider {
    [](state::Ref&) { return QPointer<QWidget> {}; }, state::ProviderOptions {.name = "mainWindowProvider"}};

AutostartService autostartService()
{
    return AutostartService(os::AutostartEntry(), QCoreApplication::applicationFilePath());
}

} // namespace

QImage renderAppMark(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintAppMark(p, QRectF(0, 0, size, size));
    return image;
}

void provideDesktopServices(state::ProviderContainer& container, QWidget* window)
{
    QPointer<QWidget> main(window);
    container.overrideWith(mainWindowProvider, [main](state::Ref&) { return main; });
    container.overrideWith(soundOutputFactoryProvider, [](state::Ref&) { return qtSoundOutputFactory(); });
    container.overrideWith(desktopNotificationsProvider, [](state::Ref&) {
        return std::shared_ptr<os::DesktopNotifications>(
            os::createDesktopNotifications([](const QString& title, const QString& body) {
                os::TrayIcon* icon = TrayService::instance().icon();
                return icon && icon->showMessage(title, body);
            }));
    });
    QPointer<state::ProviderContainer> c(&container);
    container.overrideWith(pushHooksProvider, [main, c](state::Ref&) {
        PushHooks hooks;
        hooks.bringToFront = [main] { bringAppWindowToFront(main); };
        hooks.isWide = [main] { return isWideLayout(main.data()); };
        hooks.selectTask = [c](const QString& taskId) {
            if (c)
                c->notifier(selectedTaskProvider)->setState(taskId);
        };
        return hooks;
    });
    container.overrideWith(taskNotificationSinkProvider, [c](state::Ref&) -> TaskNotificationSink {
        return [c](const QString& title, const QString& body, const QString& taskId) {
            if (c)
                c->read(pushServiceProvider)->showTaskNotification(title, body, taskId);
        };
    });
    container.overrideWith(updateEnvironmentProvider, [c](state::Ref& ref) {
        // The manifest lives with the backend the window's client was made for at start-up: its
        // settings are not read a second time.
        UpdateEnvironment env = [&ref] {
            try {
                return UpdateEnvironment::standard(backendClient(ref).options().url);
            } catch (const std::exception&) {
                return UpdateEnvironment::standard();
            }
        }();
        env.inCall = [c] { return c && c->read(activeCallProvider).has_value(); };
        return env;
    });
    container.overrideWith(authServicesProvider, [c](state::Ref&) {
        AuthController::Services services;
        services.unregisterPushToken = [c](QString userId) -> QCoro::Task<> {
            if (!c)
                co_return;
            supabase::SupabaseClient* client = c->read(backendClientProvider);
            co_await c->read(pushServiceProvider)->unregisterToken(client, userId);
        };
        return services;
    });
}

void fillBackgroundSteps(StartupSteps& steps, state::Ref& ref)
{
    QPointer<state::ProviderContainer> c(&ref.container());
    steps.initNotifications = [c]() -> QCoro::Task<> {
        if (c)
            co_await c->read(pushServiceProvider)->init();
    };
    // Only the program itself starts with the session (never a test executable).
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != QStringLiteral("teamlume")) {
        steps.initTray = [c]() -> QCoro::Task<> {
            if (c)
                TrayService::instance().init(nullptr, c->read(mainWindowProvider), {});
            co_return;
        };
    } else {
        steps.applyAutostartDefault = []() -> QCoro::Task<> {
            QSettings settings;
            autostartService().applyDefaultOnFirstRun(settings);
            co_return;
        };
        steps.ensureAutostartUpToDate = [] { autostartService().ensureUpToDate(); };
        steps.initTray = [c]() -> QCoro::Task<> {
            if (!c)
                co_return;
            TrayService::instance().init(os::createSystemTrayIcon(), c->read(mainWindowProvider), renderAppMark(64));
        };
    }
    steps.checkUpdates = [c]() -> QCoro::Task<> {
        if (!c)
            co_return;
        QSettings prefs;
        UpdateInfoService::checkAndNotify(
            prefs, c->read(updateEnvironmentProvider).packageInfo(), *c->read(pushServiceProvider));
    };
    steps.attachRouter = [](routing::Router& router, state::ProviderContainer& container) {
        container.read(pushServiceProvider)->attachRouter(&router);
    };
}

void watchBackgroundServices(QWidget* owner, state::ProviderContainer& container)
{
    state::watch(owner, container, presenceProvider, [](const PresenceState&) {});
    state::watch(owner, container, lastSeenWriterProvider, [](const std::shared_ptr<LastSeenWriter>&) {});
    state::watch(owner, container, deadlineScanProvider, [](const std::shared_ptr<DeadlineScanner>&) {});
    state::watch(owner, container, inAppNotifierProvider, [](const std::shared_ptr<InAppNotifier>&) {});
}

} // namespace tl
