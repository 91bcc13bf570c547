#pragma once

// The desktop pieces the background services of the main window use, as providers of the
// window's container: the app's start-up gives the real ones (Qt Multimedia, the session bus's
// notification service, the main window), tests give fakes. The defaults do nothing.

#include <memory>

#include "platform/os/desktop_notifications.h"
#include "platform/state/providers.h"
#include "src/core/providers/push_service.h"
#include "src/core/services/alarm_service.h"
#include "src/core/services/ringtone_service.h"
#include "src/core/services/sound_fx.h"

namespace tl {

inline const state::Provider<SoundOutputFactory> soundOutputFactoryProvider {
    [](state::Ref&) { return SoundOutputFactory {}; }, state::ProviderOptions {.name = "soundOutputFactoryProvider"}};

inline const state::Provider<std::shared_ptr<os::DesktopNotifications>> desktopNotificationsProvider {
    [](state::Ref&) { return std::shared_ptr<os::DesktopNotifications> {}; },
    state::ProviderOptions {.name = "desktopNotificationsProvider"}};

inline const state::Provider<PushHooks> pushHooksProvider {
    [](state::Ref&) { return PushHooks {}; }, state::ProviderOptions {.name = "pushHooksProvider"}};

// The window's notifications and their taps.
inline const state::Provider<std::shared_ptr<PushService>> pushServiceProvider {
    [](state::Ref& ref) {
        return std::make_shared<PushService>(
            ref.read(desktopNotificationsProvider), ref.read(soundOutputFactoryProvider), ref.read(pushHooksProvider));
    },
    state::ProviderOptions {.name = "pushServiceProvider"}};

// The urgent alert's looping sound.
inline const state::Provider<std::shared_ptr<AlarmService>> alarmServiceProvider {
    [](state::Ref& ref) { return std::make_shared<AlarmService>(ref.read(soundOutputFactoryProvider)); },
    state::ProviderOptions {.name = "alarmServiceProvider"}};

// The calls' ringtone and ringback.
inline const state::Provider<std::shared_ptr<RingtoneService>> ringtoneServiceProvider {
    [](state::Ref& ref) { return std::make_shared<RingtoneService>(ref.read(soundOutputFactoryProvider)); },
    state::ProviderOptions {.name = "ringtoneServiceProvider"}};

} // namespace tl
