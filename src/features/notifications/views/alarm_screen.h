#pragma once

#include <functional>
#include <memory>

#include "src/core/models/route_payloads.h"
#include "src/features/notifications/views/alert_page.h"

namespace tl {

namespace state {
class ProviderContainer;
}
class AlarmService;
class PushService;

// "/alarm": the urgent alert over the whole window with its looping sound until "TẮT THÔNG BÁO".
// Refuses every way back (Escape, the mouse's back button, the router's pop).
class AlarmScreen : public AlertPage {
    Q_OBJECT
public:
    // `close` closes the page's route.
    AlarmScreen(state::ProviderContainer& container, const AlarmPayload& payload, std::function<void()> close,
        QWidget* parent = nullptr);
    ~AlarmScreen() override;

    void dismiss();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<AlarmService> alarm_;
    std::shared_ptr<PushService> push_;
    std::function<void()> close_;
};

} // namespace tl
