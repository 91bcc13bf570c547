/*
 * Builds a real, shown main window for shell tests, whose signed-in state and notification list
 * come from static fields on two fake notifiers instead of a backend. The ShellWindow constructor
 * fills FakeAuth::initial, installs the theme, attaches its provider container to the window,
 * overrides the auth and system-notification providers with the fakes, then watches the router
 * provider and embeds the router's widget. Tests set FakeNotifs::initial before constructing a
 * ShellWindow, change state through auth() or the container, and call settle() or go() so routing
 * and providers catch up before checking widgets with find().
 */
#pragma once

// A signed-in main window without a backend: the authentication state and the notification
// list are set by the test, the router and the shell are the real ones.

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/app/router.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/notifications/providers/system_notifs.h"

namespace tl::test {

class FakeAuth : public AuthController {
public:
    // Read when the container first builds the controller, so it must be set before that; the
    // ShellWindow constructor does so.
    static inline AuthState initial;
    // Replaces the state of the live controller, as when the role changes after sign-in.
    void set(AuthState s) { setState(std::move(s)); }

protected:
    AuthState build() override { return initial; }
};

class FakeNotifs : public SystemNotifsNotifier {
public:
    static inline QList<AppNotification> initial;

protected:
    // Copies initial when the provider builds, so a test must set it before constructing
    // ShellWindow; later changes do not reach a built notifier.
    QCoro::Task<QList<AppNotification>> build() override
    {
        QList<AppNotification> list = initial;
        co_return list;
    }
};

// Always user u1 with fixed tokens and email; an empty name leaves the profile unset, as before it
// has loaded.
inline AuthState signedIn(const QString& name, const QString& role)
{
    AuthState s;
    supabase::Session session;
    session.accessToken = QStringLiteral("a");
    session.refreshToken = QStringLiteral("r");
    session.user = QJsonObject {
        {QStringLiteral("id"), QStringLiteral("u1")}, {QStringLiteral("email"), QStringLiteral("an@teamlume.vn")}};
    s.session = session;
    if (!name.isEmpty()) {
        Profile p;
        p.id = QStringLiteral("u1");
        p.displayName = name;
        p.role = Closed<ProfileRole>::fromText(role);
        s.profile = p;
    }
    return s;
}

// Notification i is created i minutes before now, so lower indexes are newer, and a read one gets
// the current time as its read time.
inline AppNotification notification(int i, bool read, const QString& type = QStringLiteral("task"))
{
    AppNotification n;
    n.id = QStringLiteral("n%1").arg(i);
    n.title = QStringLiteral("Thông báo %1").arg(i);
    n.body = QStringLiteral("Nội dung %1").arg(i);
    n.createdAt = QDateTime::currentDateTime().addSecs(-60 * i);
    n.type = Closed<NotificationType>::fromText(type);
    if (read)
        n.readAt = QDateTime::currentDateTime();
    return n;
}

struct ShellWindow {
    // Animations are turned off first so modal routes open and close at once.
    explicit ShellWindow(int width = 1280, const QString& role = QStringLiteral("member"),
        ThemeMode mode = ThemeMode::Light, const QString& name = QStringLiteral("Nguyễn Văn An"))
    {
        ModalRoute::setAnimationsEnabled(false);
        FakeAuth::initial = signedIn(name, role);
        ThemeHost::install(&window, mode);
        state::attachContainer(&window, &container);
        container.overrideWith(authControllerProvider, [] { return std::make_unique<FakeAuth>(); });
        container.overrideWith(systemNotifsProvider, [] { return std::make_unique<FakeNotifs>(); });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        holder = new QObject(&window);
        // The router is dereferenced right after this, so the watch must deliver it at once;
        // holder scopes the watch.
        state::watch(
            holder, container, routerProvider, [this](const std::shared_ptr<routing::Router>& r) { router = r; });
        window.layout()->addWidget(router->widget());
        window.resize(width, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    // Deleting holder first ends the watch, so the callback cannot write router while it is
    // released; the short wait then lets pending events run.
    ~ShellWindow()
    {
        delete holder;
        router.reset();
        QTest::qWait(1);
    }
    // Three passes let work queued by other queued work run before the test checks the window.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Valid only because the constructor overrode the auth provider with FakeAuth.
    FakeAuth* auth() { return static_cast<FakeAuth*>(container.notifier(authControllerProvider)); }
    // Returns the first visible match, so a widget that is kept but hidden counts as absent; null
    // when none.
    template <typename T> T* find(const QString& name = {}) const
    {
        for (T* w : window.findChildren<T*>(name)) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }
    void go(const QString& location)
    {
        router->go(location);
        settle();
    }

    QWidget window;
    state::ProviderContainer container;
    QObject* holder = nullptr;
    std::shared_ptr<routing::Router> router;
};

} // namespace tl::test
