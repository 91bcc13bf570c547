/*
 * Records what background services ask of the desktop so tests can read it back from public
 * fields: sound outputs append play and stop events to one shared log, the notifications fake
 * keeps each shown request and cancelled id, and the tray fake stores its icon, tooltip, menu and
 * visibility. Each fake also has a method that emits the signal a user action would.
 */
#pragma once

// Fakes of the desktop pieces behind the background services: sounds, notifications, the tray
// icon and timers driven by hand.

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/os/desktop_notifications.h"
#include "platform/os/tray_icon.h"
#include "src/core/services/realtime_guard.h"
#include "src/core/services/sound_fx.h"
#include "tests/support/manual_timers.h"

namespace tl::test {

// Every play ("play:<file>[:loop]") and stop of every output, in order.
struct SoundLog {
    QStringList events;
    // Each call of the returned factory makes a new output holding a raw pointer to this log, so
    // the log must outlive every output and every copy of the factory.
    SoundOutputFactory factory()
    {
        return [this] {
            struct Output : SoundOutput {
                explicit Output(SoundLog* log)
                    : log_(log)
                {
                }
                void play(const QUrl& source, bool loop) override
                {
                    // Only the URL's file name is kept; a looping source ending in ring.wav logs
                    // "play:ring.wav:loop".
                    log_->events << QStringLiteral("play:") + source.fileName()
                            + (loop ? QStringLiteral(":loop") : QString());
                }
                void stop() override { log_->events << QStringLiteral("stop"); }
                SoundLog* log_;
            };
            return std::make_unique<Output>(this);
        };
    }
};

class FakeNotifications : public os::DesktopNotifications {
public:
    std::vector<os::NotificationRequest> shown;
    QList<int> cancelled;
    // Always reports success.
    bool show(const os::NotificationRequest& request) override
    {
        shown.push_back(request);
        return true;
    }
    void cancel(int id) override { cancelled << id; }
    void click(const QString& payload) { emit activated(payload); }
};

class FakeTrayIcon : public os::TrayIcon {
public:
    bool available = true;
    bool visible = false;
    QList<os::TrayMenuItem> menu;
    QString toolTip;
    QIcon icon;
    bool isAvailable() const override { return available; }
    void setIcon(const QIcon& i) override { icon = i; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const QList<os::TrayMenuItem>& items) override { menu = items; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    // A balloon succeeds only while the icon is shown; its text is discarded.
    bool showMessage(const QString&, const QString&) override { return visible; }
    void click() { emit clicked(); }
    void choose(const QString& key) { emit menuTriggered(key); }
};

} // namespace tl::test
