/*
 * Shows the urgent alarm page on top of AlertPage: a title, a body and one dismiss button. The
 * alarm service starts in the constructor and is stopped both in dismiss and in the destructor, so
 * the sound ends however the page goes away. The refuses-pop property keeps the router from
 * popping the page until dismiss clears it.
 */
#include "src/features/notifications/views/alarm_screen.h"

#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "src/core/providers/desktop_services.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace tl {

AlarmScreen::AlarmScreen(
    state::ProviderContainer& container, const AlarmPayload& payload, std::function<void()> close, QWidget* parent)
    : AlertPage(QStringLiteral("THÔNG BÁO KHẨN CẤP"), std::chrono::milliseconds(700), parent)
    , alarm_(container.read(alarmServiceProvider))
    , push_(container.read(pushServiceProvider))
    , close_(std::move(close))
{
    setObjectName(QStringLiteral("AlarmScreen"));
    // Set while the alarm is live; dismiss clears it again before it closes the route.
    setProperty(routing::kRefusesPopProperty, true);
    setFocusPolicy(Qt::StrongFocus);
    addText(payload.title, 20, true, 2)->setObjectName(QStringLiteral("alarmTitle"));
    addText(payload.body, 16, false, 6)->setObjectName(QStringLiteral("alarmBody"));
    auto* off = new AlertButton(QStringLiteral("TẮT THÔNG BÁO"), true);
    off->setObjectName(QStringLiteral("alarmDismiss"));
    addButton(off);
    connect(off, &QAbstractButton::clicked, this, &AlarmScreen::dismiss);
    alarm_->start();
}

AlarmScreen::~AlarmScreen()
{
    alarm_->stop();
}

void AlarmScreen::dismiss()
{
    alarm_->stop();
    push_->cancelAlarm();
    // Cleared before close_ runs, so the route can be popped by that call.
    setProperty(routing::kRefusesPopProperty, false);
    if (close_)
        close_();
}

void AlarmScreen::keyPressEvent(QKeyEvent* event)
{
    // No way back from the keyboard; the button is the only way out.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        return;
    }
    AlertPage::keyPressEvent(event);
}

void AlarmScreen::mousePressEvent(QMouseEvent* event)
{
    // Every press is accepted here, so no mouse button, the back button included, passes to the
    // widgets below.
    event->accept();
}

} // namespace tl
