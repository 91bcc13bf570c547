#pragma once

#include "src/core/models/group_with_preview.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QTimer;

namespace tl {

class IconButton;
class ThemedLabel;
class UserAvatar;
struct CallState;
struct Profile;
namespace state {
class ProviderContainer;
class Subscription;
} // namespace state

// The room header's subtitle, its colour's reason and the avatar ring, from what the header
// watches (pure, so the table of cases needs no widget).
struct RoomHeaderLook {
    enum class Ring { None, Online, Call };
    QString title;
    QString subtitle;
    Ring ring = Ring::None;
    bool callButtons = true;
    bool operator==(const RoomHeaderLook&) const = default;
};
RoomHeaderLook roomHeaderLook(const std::optional<GroupWithPreview>& entry, std::optional<qsizetype> memberCount,
    const CallState* call, bool peerOnline, const std::optional<QDateTime>& peerLastSeen,
    const QDateTime& now = QDateTime::currentDateTime());

// The room page's header bar: back (routed only), the tappable avatar, name and subtitle that open
// the room's information, the call buttons and the information button. The page puts its search
// button and search bar in through `titleRow()` and `infoButton()`.
class ChatRoomHeader : public QWidget {
    Q_OBJECT
public:
    ChatRoomHeader(state::ProviderContainer& container, QString groupId, bool embedded, QWidget* parent = nullptr);
    ~ChatRoomHeader() override;

    QWidget* titleRow() const { return titleRow_; }
    QLabel* titleLabel() const;
    QLabel* subtitleLabel() const;
    UserAvatar* avatar() const { return avatar_; }
    IconButton* backButton() const { return back_; }
    IconButton* voiceCallButton() const { return voiceCall_; }
    IconButton* videoCallButton() const { return videoCall_; }
    IconButton* infoButton() const { return info_; }
    const RoomHeaderLook& look() const { return look_; }
    // The ring's share of the avatar's outer size (animated towards 2 px or 0).
    qreal ringWidth() const;
    // The search bar replaces the title row and the actions.
    void setSearchOpen(bool open);
    void setBackAction(std::function<void()> back) { onBack_ = std::move(back); }
    // The room's full name (the title label may show it cut with an ellipsis).
    QString fullTitle() const { return look_.title; }
    // A direct chat's "Hoạt động … trước" is read again every minute while it shows; the clock
    // and the timer are open to tests.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    QTimer* lastSeenTick() const { return lastSeenTick_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followPeer(const std::optional<QString>& peer);
    void refresh();
    void openInfo();

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    bool embedded_ = false;
    bool searchOpen_ = false;
    std::function<void()> onBack_;
    QHBoxLayout* layout_ = nullptr;
    QWidget* subtitleBox_ = nullptr;
    QWidget* titleRow_ = nullptr;
    class RingedAvatar* ring_ = nullptr;
    UserAvatar* avatar_ = nullptr;
    class ElidedTitle* title_ = nullptr;
    QWidget* dot_ = nullptr;
    ThemedLabel* subtitle_ = nullptr;
    IconButton* back_ = nullptr;
    IconButton* voiceCall_ = nullptr;
    IconButton* videoCall_ = nullptr;
    IconButton* info_ = nullptr;

    std::optional<GroupWithPreview> entry_;
    std::optional<qsizetype> memberCount_;
    std::optional<QString> peer_;
    bool peerOnline_ = false;
    std::optional<QDateTime> peerLastSeen_;
    std::unique_ptr<state::Subscription> onlineWatch_;
    std::unique_ptr<state::Subscription> lastSeenWatch_;
    RoomHeaderLook look_;
    std::function<QDateTime()> now_;
    QTimer* lastSeenTick_ = nullptr;
};

} // namespace tl
