#pragma once

#include <QImage>

#include "platform/state/providers.h"

class QWidget;

namespace tl {

struct StartupSteps;

// Gives the main window's container its desktop pieces: Qt Multimedia for sounds, the session
// bus's notifications (the tray balloon without them), the window to bring forward and task
// notifications through the push service.
void provideDesktopServices(state::ProviderContainer& container, QWidget* window);

// The start-up entries of the notifications, autostart and tray, and the router hand-over.
void fillBackgroundSteps(StartupSteps& steps, state::Ref& ref);

// Watches presence, the last-seen writer, the reminder scan and the in-app notifier for as long
// as `owner` (the routed app) lives: started at its first build after sign-in, rebuilt on a
// change of user, stopped at sign-out.
void watchBackgroundServices(QWidget* owner, state::ProviderContainer& container);

// The app's mark (the splash's tile with the chat icon) at `size` pixels, for the tray.
QImage renderAppMark(int size);

} // namespace tl
