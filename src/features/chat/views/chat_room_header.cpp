/*
 * Builds the room page's header bar: back button when routed, an avatar inside an animated ring, a
 * title that shortens with an ellipsis, a coloured subtitle with a status dot, and the call and
 * information buttons. roomHeaderLook is a pure function that turns what the header watches (group
 * entry, member count, active call, the peer's presence and last-seen, a clock) into a
 * RoomHeaderLook. refresh reads the active call, recomputes that look and pushes it into every
 * widget. The constructor's three provider watches, the two listens followPeer opens for a direct
 * chat's peer, and a one-minute timer all end in refresh. Each refresh ends by reapplying
 * setSearchOpen, so button visibility follows the newest look.
 */
#include "src/features/chat/views/chat_room_header.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/presence.h"
#include "src/core/theme/app_colors.h"
#include "src/core/utils/relative_time.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/call/providers/call_state.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/views/chat_action_services.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tl {

namespace {

// The avatar's outer radius, giving a fixed 40×40 box; the ring animates between 0 and kRing
// pixels inside that box.
constexpr qreal kAvatarRadius = 20;
constexpr qreal kRing = 2;
const QColor kOnlineGreen = QColor::fromRgb(0x22C55E);

// Ring::None gives an invalid QColor, and callers use isValid as "no ring": the dot hides, the
// subtitle takes the theme colour and the ring fades to zero width.
QColor ringColour(RoomHeaderLook::Ring ring)
{
    switch (ring) {
    case RoomHeaderLook::Ring::Call:
        return AppColors::dangerColor;
    case RoomHeaderLook::Ring::Online:
        return kOnlineGreen;
    case RoomHeaderLook::Ring::None:
        break;
    }
    return {};
}

// A small filled circle in the subtitle's colour.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    // Set directly by refresh, which calls update afterwards; refresh hides the dot whenever this
    // colour is invalid.
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(rect());
    }
};

// Starts a call unless one is under way anywhere; the controller's reason is shown while the
// header still exists.
QCoro::Task<> startCallFrom(
    QPointer<ChatRoomHeader> header, QPointer<state::ProviderContainer> container, QString groupId, bool video)
{
    // The container is a QPointer and may be gone by the time the button's click runs this.
    if (!container)
        co_return;
    // Any active call in the container blocks a new one, not only a call in this room.
    if (container->read(activeCallProvider)) {
        showAppInfo(header, QStringLiteral("Bạn đang trong một cuộc gọi khác."));
        co_return;
    }
    CallController* calls = container->notifier(activeCallProvider);
    // The header may be destroyed while the call starts, so the failure is shown only if the
    // QPointer still holds it.
    const std::optional<QString> failure = co_await calls->startCall(groupId, video);
    if (header && failure)
        showAppError(header, *failure);
}

} // namespace

// The room's name on one line, cut with an ellipsis when the header is too narrow for it; the
// full name is then its tooltip. Cut only once laid out, so a hidden header keeps the whole name.
class ElidedTitle : public ThemedLabel {
public:
    using ThemedLabel::ThemedLabel;
    // Returning on equal text avoids a relayout; updateGeometry is needed because sizeHint is
    // computed from full_.
    void setFullText(const QString& text)
    {
        if (text == full_)
            return;
        full_ = text;
        updateGeometry();
        elide();
    }
    // Asks for the whole name, and gives it all up when the row is short.
    QSize sizeHint() const override
    {
        const QSize base = ThemedLabel::sizeHint();
        // The width is the full text's advance plus margins plus one pixel, the same amount elide
        // subtracts, so at this width nothing is cut: margin 0 and advance 120 give a hint of 121,
        // and elide then allows 120.
        return {fontMetrics().horizontalAdvance(full_) + 2 * margin() + 1, base.height()};
    }
    // A zero minimum width lets the layout squeeze the title instead of pushing the call buttons
    // out of the header.
    QSize minimumSizeHint() const override { return {0, ThemedLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        ThemedLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent* event) override
    {
        ThemedLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            elide();
    }
    void showEvent(QShowEvent* event) override
    {
        ThemedLabel::showEvent(event);
        elide();
    }

private:
    void elide()
    {
        // A hidden or zero-width label keeps the whole name, so it is never cut to a width that is
        // not yet real.
        const QString shown = isVisible() && width() > 0
            ? fontMetrics().elidedText(full_, Qt::ElideRight, width() - 2 * margin() - 1)
            : full_;
        if (shown != text())
            setText(shown);
        // The tooltip appears only when the name was cut; an empty string clears an earlier one.
        const QString tip = shown != full_ ? full_ : QString();
        if (tip != toolTip())
            setToolTip(tip);
    }
    QString full_;
};

// The avatar inside its ring: the outer size stays, the avatar gives up the ring's width.
class RingedAvatar : public QWidget {
public:
    RingedAvatar(UserAvatar* avatar, QWidget* parent)
        : QWidget(parent)
        , avatar_(avatar)
    {
        // Reparented into the ring widget, so the ring and the avatar share one fixed 40×40 box.
        avatar_->setParent(this);
        setFixedSize(int(kAvatarRadius * 2), int(kAvatarRadius * 2));
        anim_ = new QVariantAnimation(this);
        anim_->setDuration(200);
        // Each animation frame moves the ring's width through place, resizing the avatar along
        // with it.
        connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { place(v.toReal()); });
        place(0);
    }
    void setRing(const QColor& colour)
    {
        // An invalid colour keeps the previous one, so a disappearing ring fades out in its last
        // colour.
        if (colour.isValid())
            colour_ = colour;
        const qreal target = colour.isValid() ? kRing : 0;
        // Adding 1 to both sides avoids comparing against zero, which qFuzzyCompare does not
        // handle; with the target unchanged, as from Online to Call (both 2), only a repaint for
        // the new colour is needed.
        if (qFuzzyCompare(target + 1, targetWidth_ + 1))
            return update();
        targetWidth_ = target;
        anim_->stop();
        // Starting from the current width lets a reversal in mid-animation continue smoothly from
        // where it stands.
        anim_->setStartValue(width_);
        anim_->setEndValue(target);
        anim_->start();
    }
    qreal ringWidth() const { return width_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (width_ <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour_, width_));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen width so the whole stroke stays inside the widget's rect.
        p.drawEllipse(QRectF(rect()).adjusted(width_ / 2, width_ / 2, -width_ / 2, -width_ / 2));
    }

private:
    void place(qreal ring)
    {
        width_ = ring;
        UserAvatar::Fields f = avatar_->fields();
        // The avatar gives up what the ring takes: a ring of 2 leaves a radius of 18; setFields
        // runs only when the radius really changed.
        f.radius = kAvatarRadius - ring;
        if (!qFuzzyCompare(f.radius, avatar_->fields().radius))
            avatar_->setFields(f);
        // The inset is rounded: a ring of 1.4 during the animation gives an inset of 1 and a 38×38
        // avatar.
        const int inset = int(std::lround(ring));
        avatar_->setGeometry(inset, inset, width() - 2 * inset, height() - 2 * inset);
        update();
    }

    UserAvatar* avatar_;
    QVariantAnimation* anim_ = nullptr;
    QColor colour_;
    qreal width_ = 0;
    qreal targetWidth_ = 0;
};

RoomHeaderLook roomHeaderLook(const std::optional<GroupWithPreview>& entry, std::optional<qsizetype> memberCount,
    const CallState* call, bool peerOnline, const std::optional<QDateTime>& peerLastSeen, const QDateTime& now)
{
    RoomHeaderLook look;
    // Without an entry the room is still loading, and its type stays empty.
    look.title = entry ? entry->displayName() : QStringLiteral("Đang tải…");
    const std::optional<GroupType> type
        = entry ? std::optional<GroupType>(entry->group.type.value()) : std::optional<GroupType> {};
    // An empty type compares unequal to all three, so a room still loading shows its call buttons.
    look.callButtons = type != GroupType::Bot && type != GroupType::Topic && type != GroupType::Announcement;
    // An active call in this very room overrides the type-based subtitle and the presence ring,
    // and returns early.
    if (call && call->phase == CallPhase::Active && entry && call->groupId == entry->group.id) {
        look.ring = RoomHeaderLook::Ring::Call;
        look.subtitle = call->video ? QStringLiteral("Cuộc gọi video đang diễn ra")
                                    : QStringLiteral("Cuộc gọi thoại đang diễn ra");
        return look;
    }
    // A missing type falls through to the default branch, where the member count shows once known.
    switch (type.value_or(GroupType::Normal)) {
    case GroupType::Bot:
        look.subtitle = QStringLiteral("Kênh thông báo");
        break;
    case GroupType::Announcement:
        look.subtitle = QStringLiteral("Kênh thông báo nội bộ");
        break;
    case GroupType::Topic:
        look.subtitle = QStringLiteral("Kênh chủ đề");
        break;
    case GroupType::Dm:
        if (peerOnline) {
            look.ring = RoomHeaderLook::Ring::Online;
            look.subtitle = QStringLiteral("Đang hoạt động");
        } else if (peerLastSeen) {
            // A direct chat with the peer offline and no last-seen time leaves the subtitle empty,
            // which refresh then hides.
            look.subtitle = QStringLiteral("Hoạt động ") + relativeTime(*peerLastSeen, QStringLiteral("vi"), now);
        }
        break;
    default:
        if (memberCount)
            look.subtitle = QString::number(*memberCount) + QStringLiteral(" thành viên");
        break;
    }
    return look;
}

ChatRoomHeader::ChatRoomHeader(state::ProviderContainer& container, QString groupId, bool embedded, QWidget* parent)
    : QWidget(parent)
    , container_(&container)
    , groupId_(std::move(groupId))
    , embedded_(embedded)
{
    setObjectName(QStringLiteral("chatRoomHeader"));
    // Runs only while a relative last-seen time is on screen; refresh starts and stops it.
    lastSeenTick_ = new QTimer(this);
    lastSeenTick_->setObjectName(QStringLiteral("chatRoomLastSeenTick"));
    lastSeenTick_->setInterval(60'000);
    connect(lastSeenTick_, &QTimer::timeout, this, &ChatRoomHeader::refresh);
    layout_ = new QHBoxLayout(this);
    // An embedded header has no back button, so it gets the wider left margin.
    layout_->setContentsMargins(embedded_ ? 16 : 8, 10, 12, 10);
    layout_->setSpacing(4);
    if (!embedded_) {
        back_ = new IconButton(QStringLiteral("arrow-left"), QStringLiteral("Quay lại"), this);
        back_->setObjectName(QStringLiteral("chatRoomBack"));
        connect(back_, &QAbstractButton::clicked, this, [this] {
            if (onBack_)
                onBack_();
        });
        layout_->addWidget(back_);
    }

    titleRow_ = new QWidget(this);
    titleRow_->setObjectName(QStringLiteral("chatRoomTitleRow"));
    titleRow_->setCursor(Qt::PointingHandCursor);
    titleRow_->installEventFilter(this);
    auto* row = new QHBoxLayout(titleRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Tapping the avatar opens the information, just like releasing the mouse over the title row.
    avatar_ = new UserAvatar({.radius = kAvatarRadius, .onTap = [this] { openInfo(); }});
    ring_ = new RingedAvatar(avatar_, titleRow_);
    row->addWidget(ring_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // ThemedLabel shows names as plain text, never markup.
    title_ = new ElidedTitle(QString(), TextSlot::TitleMedium, titleRow_);
    title_->setWeightOverride(600);
    title_->setObjectName(QStringLiteral("chatRoomTitle"));
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    texts->addWidget(title_);
    // A widget, not a nested layout: hidden, it leaves the title the row's whole width (an
    // empty layout would still cap its column at zero).
    subtitleBox_ = new QWidget(titleRow_);
    auto* subtitleRow = new QHBoxLayout(subtitleBox_);
    subtitleRow->setContentsMargins(0, 0, 0, 0);
    subtitleRow->setSpacing(6);
    dot_ = new StatusDot(subtitleBox_);
    subtitleRow->addWidget(dot_);
    subtitle_ = new ThemedLabel(QString(), TextSlot::BodySmall, subtitleBox_);
    subtitle_->setObjectName(QStringLiteral("chatRoomSubtitle"));
    // Ignored horizontally, so a long subtitle never widens the header; it is clipped instead.
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitleRow->addWidget(subtitle_, 1);
    texts->addWidget(subtitleBox_);
    row->addLayout(texts, 1);
    layout_->addWidget(titleRow_, 1);

    voiceCall_ = new IconButton(QStringLiteral("phone"), QStringLiteral("Gọi thoại"), this);
    videoCall_ = new IconButton(QStringLiteral("video-camera"), QStringLiteral("Gọi video"), this);
    info_ = new IconButton(QStringLiteral("info"), QStringLiteral("Thông tin"), this);
    for (IconButton* b : {voiceCall_, videoCall_, info_})
        layout_->addWidget(b);
    // A guarded copy of the container for the click handlers, passed on to startCallFrom, which
    // checks it before use.
    QPointer<state::ProviderContainer> c = container_;
    connect(voiceCall_, &QAbstractButton::clicked, this,
        [this, c] { startCallFrom(QPointer<ChatRoomHeader>(this), c, groupId_, false); });
    connect(videoCall_, &QAbstractButton::clicked, this,
        [this, c] { startCallFrom(QPointer<ChatRoomHeader>(this), c, groupId_, true); });
    connect(info_, &QAbstractButton::clicked, this, &ChatRoomHeader::openInfo);

    state::watch(this, container, groupByIdProvider(groupId_), [this](const std::optional<GroupWithPreview>& entry) {
        entry_ = entry;
        // A non-direct room passes nullopt, which drops any peer subscriptions left over from an
        // earlier entry.
        followPeer(entry && entry->group.type == GroupType::Dm ? entry->dmPeerUserId : std::nullopt);
        refresh();
    });
    state::watch(
        this, container, groupMembersProvider(groupId_), [this](const state::AsyncValue<QList<Profile>>& members) {
            // Only a loaded member list gives a count; loading or failure leaves nullopt and no
            // count line.
            memberCount_ = members.hasValue() ? std::optional<qsizetype>(members.value().size()) : std::nullopt;
            refresh();
        });
    state::watch(this, container, activeCallProvider, [this](const std::optional<CallState>&) { refresh(); });
}

ChatRoomHeader::~ChatRoomHeader() = default;

QLabel* ChatRoomHeader::titleLabel() const
{
    return title_;
}

QLabel* ChatRoomHeader::subtitleLabel() const
{
    return subtitle_;
}

qreal ChatRoomHeader::ringWidth() const
{
    return ring_->ringWidth();
}

// Presence and last-seen are watched only for a direct chat's peer, and again when it changes.
void ChatRoomHeader::followPeer(const std::optional<QString>& peer)
{
    // The same peer returns early, so every update of the group entry does not resubscribe.
    if (peer == peer_ || !container_)
        return;
    peer_ = peer;
    // Old subscriptions and values are cleared first, so a room that stops being a direct chat
    // shows no stale presence.
    onlineWatch_.reset();
    lastSeenWatch_.reset();
    peerOnline_ = false;
    peerLastSeen_.reset();
    if (!peer)
        return;
    // Current values are read first, then listened to for later changes.
    peerOnline_ = container_->read(isUserOnlineProvider(*peer));
    peerLastSeen_ = container_->read(userLastSeenProvider(*peer));
    onlineWatch_ = std::make_unique<state::ProviderSubscription<bool>>(
        container_->listen(isUserOnlineProvider(*peer), [this](const std::optional<bool>&, const bool& online) {
            peerOnline_ = online;
            refresh();
        }));
    lastSeenWatch_ = std::make_unique<state::ProviderSubscription<std::optional<QDateTime>>>(
        container_->listen(userLastSeenProvider(*peer),
            [this](const std::optional<std::optional<QDateTime>>&, const std::optional<QDateTime>& seen) {
                peerLastSeen_ = seen;
                refresh();
            }));
}

void ChatRoomHeader::refresh()
{
    if (!container_)
        return;
    // The call state is read here, not from the watch's argument, so every trigger of refresh sees
    // the same current value.
    const std::optional<CallState> call = container_->read(activeCallProvider);
    // now_, when set, replaces the system clock so the relative time can be checked at a fixed
    // instant.
    const QDateTime now = now_ ? now_() : QDateTime::currentDateTime();
    look_ = roomHeaderLook(entry_, memberCount_, call ? &*call : nullptr, peerOnline_, peerLastSeen_, now);
    title_->setFullText(look_.title);
    // Only a relative time ages: "Đang hoạt động", counts and call lines wait for their providers.
    const bool ages = peer_ && !peerOnline_ && peerLastSeen_ && look_.ring == RoomHeaderLook::Ring::None;
    // Started or stopped only when the wanted state differs, so a running minute timer is not
    // restarted on each refresh.
    if (ages != lastSeenTick_->isActive())
        ages ? lastSeenTick_->start() : lastSeenTick_->stop();
    subtitle_->setText(look_.subtitle);
    const QColor colour = ringColour(look_.ring);
    // The ring colour also colours the subtitle, green for online and the danger colour during a
    // call.
    if (colour.isValid())
        subtitle_->setColorFn([colour](const AppTheme&) { return colour; });
    else
        subtitle_->setColorFn([](const AppTheme& t) { return t.scheme.onSurfaceVariant; });
    // The cast holds because dot_ is always the StatusDot made in the constructor.
    static_cast<StatusDot*>(dot_)->colour = colour;
    dot_->setVisible(colour.isValid() && !look_.subtitle.isEmpty());
    dot_->update();
    subtitle_->setVisible(!look_.subtitle.isEmpty());
    subtitleBox_->setVisible(!look_.subtitle.isEmpty());
    ring_->setRing(colour);
    UserAvatar::Fields f = avatar_->fields();
    f.displayName = entry_ ? entry_->displayName() : QString();
    f.avatarUrl = entry_ ? entry_->displayAvatar().value_or(QString()) : QString();
    // A direct chat or a room still loading gets no group icon, only its name and picture.
    const bool dmOrUnknown = !entry_ || entry_->group.type == GroupType::Dm;
    f.icon = dmOrUnknown ? QString() : groupAvatarIcon(entry_->group.type.value());
    // Fields are set only when the name, picture or icon changed, avoiding needless avatar updates
    // on every refresh.
    if (f.displayName != avatar_->fields().displayName || f.avatarUrl != avatar_->fields().avatarUrl
        || f.icon != avatar_->fields().icon)
        avatar_->setFields(f);
    // Reapplied because look_.callButtons may have changed while the search bar state stayed the
    // same.
    setSearchOpen(searchOpen_);
}

void ChatRoomHeader::setSearchOpen(bool open)
{
    searchOpen_ = open;
    titleRow_->setVisible(!open);
    voiceCall_->setVisible(!open && look_.callButtons);
    videoCall_->setVisible(!open && look_.callButtons);
    info_->setVisible(!open);
}

// Embedded, the pane's information panel opens or closes; routed, the information page is pushed.
void ChatRoomHeader::openInfo()
{
    if (!container_)
        return;
    if (embedded_) {
        // Embedded, each press toggles the panel, so a second tap closes it.
        container_->notifier(chatInfoOpenProvider)->toggle();
        return;
    }
    const ChatRoutePush push = container_->read(chatRoutePushProvider);
    // The route push may be unset or empty; then nothing opens.
    if (push && *push)
        (*push)(QStringLiteral("/group-info/") + groupId_);
}

bool ChatRoomHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == titleRow_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // The release must land inside the row, so pressing and then dragging out does not open
        // the information; a handled release is consumed.
        if (e->button() == Qt::LeftButton && titleRow_->rect().contains(e->position().toPoint())) {
            openInfo();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl
