/*
 * Shows the buzz alert: one line naming the sender, an open-chat button and a skip button. It
 * plays the urgent sound once and starts a kCloseAfter timer that closes the page. closePage and
 * openChat both go through finish, which sets closed_, drops the timer and stops the sound.
 * Whichever exit comes first wins, and later ones return early.
 */
#include "src/features/notifications/views/buzz_screen.h"

#include "platform/state/provider_container.h"
#include "src/core/providers/background_scans.h"
#include "src/core/providers/desktop_services.h"

#include <QLabel>
#include <QPointer>

namespace tl {

BuzzScreen::BuzzScreen(state::ProviderContainer& container, const BuzzPayload& payload, std::function<void()> close,
    std::function<void(const QString&)> openChat, QWidget* parent)
    : AlertPage(QStringLiteral("BÁO KHẨN CẤP"), std::chrono::milliseconds(550), parent)
    , payload_(payload)
    , sound_(container.read(soundOutputFactoryProvider))
    , close_(std::move(close))
    , openChat_(std::move(openChat))
{
    setObjectName(QStringLiteral("BuzzScreen"));
    addText(payload.senderName + QStringLiteral(" đang cần bạn trả lời gấp"), 20, true, 3)
        ->setObjectName(QStringLiteral("buzzText"));
    auto* open = new AlertButton(QStringLiteral("Mở đoạn chat"), true);
    open->setObjectName(QStringLiteral("buzzOpenChat"));
    auto* skip = new AlertButton(QStringLiteral("Bỏ qua"), false);
    skip->setObjectName(QStringLiteral("buzzSkip"));
    addButton(open);
    addButton(skip);
    connect(open, &QAbstractButton::clicked, this, &BuzzScreen::openChat);
    connect(skip, &QAbstractButton::clicked, this, &BuzzScreen::closePage);
    sound_.play(QStringLiteral("sounds/urgent.wav"));
    // The QPointer lets the timer's callback notice a page that is already deleted and do nothing.
    QPointer<BuzzScreen> self(this);
    closeTimer_ = container.read(backgroundEnvironmentProvider).startTimer(kCloseAfter, false, [self] {
        if (self)
            self->closePage();
    });
}

BuzzScreen::~BuzzScreen()
{
    closeTimer_.reset();
    sound_.stop();
}

void BuzzScreen::finish()
{
    closed_ = true;
    closeTimer_.reset();
    sound_.stop();
}

void BuzzScreen::closePage()
{
    if (closed_)
        return;
    // finish runs before close_, so closed_ is already set if closing leads back into this page.
    finish();
    if (close_)
        close_();
}

void BuzzScreen::openChat()
{
    if (closed_)
        return;
    finish();
    // Closing may delete this page: keep what comes after it.
    const auto close = close_;
    const auto open = openChat_;
    // The group id is copied as well, because payload_ goes away with the page.
    const QString groupId = payload_.groupId;
    // The alert's route is closed first, and only then does navigation go to the room.
    if (close)
        close();
    if (open)
        open(groupId);
}

} // namespace tl
