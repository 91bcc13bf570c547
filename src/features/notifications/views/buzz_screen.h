#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "src/core/models/route_payloads.h"
#include "src/core/services/realtime_guard.h"
#include "src/core/services/sound_fx.h"
#include "src/features/notifications/views/alert_page.h"

namespace tl {

namespace state {
class ProviderContainer;
}

// "/buzz": a colleague needs an answer now. Plays the alert once and closes itself after 3 s;
// "Mở đoạn chat" opens the room, "Bỏ qua" closes. Only the first way out counts.
class BuzzScreen : public AlertPage {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCloseAfter {3};

    // `close` pops the page when the router can; `openChat` goes to the room.
    BuzzScreen(state::ProviderContainer& container, const BuzzPayload& payload, std::function<void()> close,
        std::function<void(const QString& groupId)> openChat, QWidget* parent = nullptr);
    ~BuzzScreen() override;

    void closePage();
    void openChat();
    bool closed() const { return closed_; }

private:
    void finish();

    BuzzPayload payload_;
    SoundFx sound_;
    std::unique_ptr<GuardTimer> closeTimer_;
    std::function<void()> close_;
    std::function<void(const QString&)> openChat_;
    bool closed_ = false;
};

} // namespace tl
