/*
 * Builds the top bar's notification bell, account pill and task save button, each fed by provider
 * state through state::watch. The bell keeps its own copy of the system notifications and their
 * unread count, repaints on every change, and rebuilds an open popup in place. Tapping a popup row
 * marks that notification read and routes to its task or chat. The account pill shows the last
 * word of the profile name and opens a menu whose entries navigate, or confirm and sign out. The
 * save button mirrors whatever save callback the task form header publishes.
 */
#include "src/app/top_bar_controls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/app/eased_value.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/anchored_popup.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/small_inputs.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/notifications/providers/system_notifs.h"
#include "src/features/notifications/widgets/notif_row.h"
#include "src/features/tasks/providers/task_providers.h"

namespace tl {

namespace {

// Caps the popup list at ten rows. Older notifications are reached through the footer's history
// route.
constexpr int kPopupRows = 10;

// The kit's divider, indented `left` and `right` pixels.
QWidget* divider(QWidget* parent, int left = 0, int right = 0)
{
    // Equal insets use the kit divider directly. Unequal ones wrap it in a 1-pixel-high box whose
    // margins give the indents, as the popup rows' 72 left and 12 right do.
    if (left == right)
        return new Divider(parent, left);
    auto* box = new QWidget(parent);
    box->setFixedHeight(1);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(left, 0, right, 0);
    row->addWidget(new Divider(box));
    return box;
}

// A row of a popup menu: 20-pixel icon, 12 pixels, the label.
class MenuRow : public QAbstractButton {
public:
    MenuRow(const QString& icon, const QString& label, bool danger, QWidget* parent)
        : QAbstractButton(parent)
        , icon_(icon)
        , danger_(danger)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        // The fixed 44-pixel height centers the 20-pixel icon drawn at y 12.
        setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // underMouse is only re-evaluated because the enter and leave handlers below call update.
        if (underMouse())
            p.fillRect(rect(), AppColors::withOpacity(t.strongText, 0.05));
        const QColor color = danger_ ? t.scheme.error : t.strongText;
        // A danger row paints both icon and label in the error color. Other rows use the muted
        // variant for the icon and strong text for the label.
        AppIcons::paint(&p, QRectF(16, 12, 20, 20), icon_, danger_ ? color : t.scheme.onSurfaceVariant);
        p.setFont(appFont(14 * t.textScale, 500));
        p.setPen(color);
        // The label starts at 48, past the 16-pixel margin, the 20-pixel icon and a 12-pixel gap,
        // and keeps 16 pixels clear on the right.
        p.drawText(QRectF(48, 0, width() - 64, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString icon_;
    bool danger_;
};

} // namespace

SystemNotifButton::SystemNotifButton(state::ProviderContainer& container, routing::Router& router, QWidget* parent)
    : QAbstractButton(parent)
    , container_(container)
    , router_(&router)
{
    setObjectName(QStringLiteral("systemNotifButton"));
    setToolTip(QStringLiteral("Thông báo hệ thống"));
    setAccessibleName(QStringLiteral("Thông báo hệ thống"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
    hover_ = new EasedValue(this, 140, QEasingCurve::Linear);
    connect(this, &QAbstractButton::clicked, this, [this] { togglePopup(); });
    // Each new value replaces the local copy. A loading or failed value reads as an empty list,
    // which clears the badge and shows the empty state in an open popup.
    state::watch(this, container_, systemNotifsProvider, [this](const state::AsyncValue<QList<AppNotification>>& v) {
        notifications_ = v.valueOr({});
        unread_ = tl::unreadCount(notifications_);
        update();
        // Only an open popup is rebuilt. A closed one is built fresh on the next toggle.
        if (popup_)
            fillPopup();
    });
}

QString SystemNotifButton::badgeText() const
{
    // The 5 is the limit passed to countBadgeText; when that gives no text the result is an empty
    // string.
    return countBadgeText(unread_, 5).value_or(QString());
}

void SystemNotifButton::togglePopup()
{
    // A click while the popup is open closes it instead of opening a second one.
    if (popup_) {
        popup_->dismiss();
        return;
    }
    popup_ = AnchoredPopup::open(this, buildPopup(), {.width = 380, .offset = 8, .radius = 14, .animateEntry = true});
    // Clearing the pointer on close lets the next click open a new popup. Being a QPointer, popup_
    // also clears if the popup is destroyed.
    connect(popup_, &AnchoredPopup::closed, this, [this] { popup_ = nullptr; });
}

QWidget* SystemNotifButton::buildPopup()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("systemNotifPopup"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // popupBody_ must be set before fillPopup, which returns early without it.
    popupBody_ = content;
    fillPopup();
    return content;
}

void SystemNotifButton::fillPopup()
{
    QWidget* content = popupBody_;
    if (!content)
        return;
    // The cast holds because buildPopup gives the body a QVBoxLayout with no margins or spacing.
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    // The old rows go at once (a tapped button may still be on the stack, so they die later).
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // Deleting the layout item does not delete its widget; deleteLater above does that.
        delete item;
    }

    auto* header = new QWidget(content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 8, 12);
    headerRow->setSpacing(8);
    auto* title = new ThemedLabel(QStringLiteral("Thông báo hệ thống"), TextSlot::TitleMedium, header);
    title->setSizeOverride(16);
    title->setWeightOverride(700);
    title->setMinimumWidth(0);
    // The Ignored horizontal policy lets the title shrink, so the pill and the mark-all button
    // keep their width.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(title, 1);
    if (unread_ > 0) {
        auto* pill = new ThemedLabel(QString::number(unread_) + QStringLiteral(" mới"), TextSlot::LabelSmall, header);
        pill->setObjectName(QStringLiteral("unreadPill"));
        pill->setColor(Qt::white);
        pill->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;padding:1px 6px;")
                                .arg(QColor::fromRgba(AppColors::brand).name()));
        headerRow->addWidget(pill, 0, Qt::AlignVCenter);
    }
    if (!notifications_.isEmpty()) {
        auto* markAll = textButton(QStringLiteral("Đánh dấu đã đọc"), header);
        markAll->setObjectName(QStringLiteral("markAllRead"));
        markAll->setIcon(AppIcons::icon(QStringLiteral("check-circle"), QColor::fromRgba(AppColors::brand)));
        markAll->setStyleSheet(QStringLiteral("padding:4px 6px;font-size:13px;"));
        // Pinning the minimum width to the size hint keeps the header from squeezing the button's
        // label.
        markAll->setMinimumWidth(markAll->sizeHint().width());
        connect(
            markAll, &QPushButton::clicked, this, [this] { container_.notifier(systemNotifsProvider)->markAllRead(); });
        headerRow->addWidget(markAll);
    }
    column->addWidget(header);
    column->addWidget(divider(content));

    // With no notifications the popup ends at the empty state, with no list and no footer.
    if (notifications_.isEmpty()) {
        auto* empty = new QWidget(content);
        empty->setObjectName(QStringLiteral("emptyNotifs"));
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(16, 32, 16, 32);
        auto* icon = new QLabel(empty);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("bell"), 40,
            AppColors::withOpacity(AppTheme::of(this).mutedText, 0.4), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(icon);
        auto* text = new ThemedLabel(QStringLiteral("Chưa có thông báo"), TextSlot::BodyMedium, empty);
        text->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(text);
        column->addWidget(empty);
        return;
    }

    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("notifList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The height is the sum of row hints plus one pixel per divider, capped at 460. For example,
    // ten 60-pixel rows and nine dividers give 609, so the area is 460 tall and scrolls.
    const int count = std::min<int>(kPopupRows, notifications_.size());
    int height = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            rows->addWidget(divider(list, 72, 12));
            height += 1;
        }
        // The notification is copied into the tap lambda, so the callback stays valid after
        // notifications_ is replaced.
        const AppNotification n = notifications_[i];
        auto* row = new NotifRow({.notification = n, .onTap = [this, n] { openNotification(n); }}, list);
        rows->addWidget(row);
        height += row->sizeHint().height();
    }
    scroll->setWidget(list);
    scroll->setFixedHeight(std::min(height, 460));
    column->addWidget(scroll);

    column->addWidget(divider(content));
    auto* footer = new QPushButton(QStringLiteral("Xem tất cả lịch sử hoạt động"), content);
    footer->setObjectName(QStringLiteral("seeAll"));
    footer->setFlat(true);
    footer->setCursor(Qt::PointingHandCursor);
    footer->setMinimumHeight(44);
    footer->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;font-size:13px;font-weight:600;border:none;background:transparent;}")
            .arg(QColor::fromRgba(AppColors::brand).name()));
    // The footer closes the popup before routing to the inbox.
    connect(footer, &QPushButton::clicked, this, [this] {
        if (popup_)
            popup_->dismiss();
        if (router_)
            router_->go(QStringLiteral("/inbox"));
    });
    column->addWidget(footer);
    // A rebuild can change the content's height, so an open popup is resized to match.
    if (popup_)
        popup_->adjustSize();
}

void SystemNotifButton::openNotification(const AppNotification& notification)
{
    if (popup_)
        popup_->dismiss();
    // Only unread notifications call markRead. Reading happens before the router check, so it
    // still happens when the router is gone.
    if (!notification.isRead())
        container_.notifier(systemNotifsProvider)->markRead(notification.id);
    const bool wide = isWideLayout(this);
    QPointer<routing::Router> router = router_;
    if (!router)
        return;
    const QString taskId = notification.taskId.value_or(QString());
    const QString groupId = notification.groupId.value_or(QString());
    // A task id takes precedence over a group id. A notification with neither does nothing beyond
    // closing and marking read.
    if (!taskId.isEmpty()) {
        // In the wide layout the task is selected through its provider and the list route shows
        // it. In the narrow layout the detail route is pushed over the task list, with the id
        // passed through routing::encodeSegment.
        if (wide) {
            container_.notifier(selectedTaskProvider)->setState(taskId);
            router->go(QStringLiteral("/tasks"));
        } else {
            router->go(QStringLiteral("/tasks"));
            router->push(QStringLiteral("/tasks/") + routing::encodeSegment(taskId));
        }
        return;
    }
    if (groupId.isEmpty())
        return;
    // Narrow layouts go straight to the chat's own route.
    if (!wide) {
        router->go(QStringLiteral("/chat/") + routing::encodeSegment(groupId));
        return;
    }
    container_.notifier(selectedChatProvider)->select(groupId);
    const std::optional<GroupWithPreview> group = container_.read(groupByIdProvider(groupId));
    // In the wide layout the chat is selected first. A bot group then opens under the
    // notifications route, and any other group, or one not yet in the group list, opens under the
    // chat route.
    const bool bot = group && group->group.type == GroupType::Bot;
    router->go(bot ? QStringLiteral("/notifications") : QStringLiteral("/chat"));
}

void SystemNotifButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The eased hover value scales the disc's tint, and the badge is anchored at (22, 10) with the
    // same limit of five as badgeText.
    paintTopBarIcon(p, this, QStringLiteral("bell"), hover_->value());
    paintCountBadge(&p, QPointF(22, 10), unread_, 5);
}

void paintTopBarIcon(QPainter& p, const QAbstractButton* button, const QString& icon, qreal hover)
{
    const AppTheme& t = AppTheme::of(button);
    p.setRenderHint(QPainter::Antialiasing);
    // At zero hover the disc is skipped. At full hover it is strong text at 6% opacity.
    if (hover > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(t.strongText, 0.06 * hover));
        p.drawEllipse(QRectF(button->rect()));
    }
    // Nine pixels on each side of the 22-pixel icon fill the bell's fixed 40-pixel size.
    AppIcons::paint(&p, QRectF(9, 9, 22, 22), icon, t.mutedText);
}

qreal SystemNotifButton::hoverValue() const
{
    return hover_->value();
}

void SystemNotifButton::enterEvent(QEnterEvent*)
{
    // The EasedValue moves toward this target over 140 ms, and leaveEvent sets it back to 0.
    hover_->setTarget(1);
}

void SystemNotifButton::leaveEvent(QEvent*)
{
    hover_->setTarget(0);
}

AccountMenuButton::AccountMenuButton(state::ProviderContainer& container, routing::Router& router, QWidget* parent)
    : QAbstractButton(parent)
    , container_(container)
    , router_(&router)
{
    setObjectName(QStringLiteral("accountMenuButton"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 10, 4);
    row->setSpacing(0);
    avatar_ = new UserAvatar({.radius = 14}, this);
    // The avatar lets clicks through, so the whole pill acts as one button.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar_);
    row->addStretch(1);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
    // Each auth change refreshes the cached name, email and avatar URL. Without a profile the pill
    // shows the loading text and the avatar gets no name.
    state::watch(this, container_, authControllerProvider, [this](const AuthState& auth) {
        hasProfile_ = auth.profile.has_value();
        displayName_ = auth.profile ? auth.profile->displayName : QStringLiteral("Đang tải…");
        email_ = auth.session ? auth.session->user.value(QStringLiteral("email")).toString() : QString();
        avatarUrl_ = auth.profile ? auth.profile->avatarUrl.value_or(QString()) : QString();
        static_cast<UserAvatar*>(avatar_)->setFields(
            {.avatarUrl = avatarUrl_, .displayName = auth.profile ? displayName_ : QString(), .radius = 14});
        setToolTip(displayName_);
        setAccessibleName(displayName_);
        // updateGeometry is needed because sizeHint depends on the shown name's width.
        updateGeometry();
        update();
    });
}

QString AccountMenuButton::shownName() const
{
    // Without a profile the whole placeholder is shown. Otherwise the last space-separated word is
    // shown, so a three-word name shows its third word.
    if (!hasProfile_)
        return displayName_;
    const QStringList words = displayName_.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? displayName_ : words.last();
}

QSize AccountMenuButton::sizeHint() const
{
    const qreal text = QFontMetricsF(appFont(13 * AppTheme::of(this).textScale, 600)).horizontalAdvance(shownName());
    // The width adds the 4-pixel margin, the 28-pixel avatar, an 8-pixel gap, the text, 4 before
    // the 12-pixel caret and 10 on the right. For example, a 60-pixel name gives 126.
    return {int(4 + 28 + 8 + text + 4 + 12 + 10), 36};
}

void AccountMenuButton::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel insets keep the 1-pixel border inside the widget's rectangle.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Dark themes tint the pill with white, and light themes with the primary color.
    const QColor tint = t.isDark() ? QColor(Qt::white) : t.scheme.primary;
    p.setPen(QPen(AppColors::withOpacity(tint, 0.10), 1));
    p.setBrush(AppColors::withOpacity(tint, 0.05));
    p.drawRoundedRect(pill, 20, 20);
    const QFont font = appFont(13 * t.textScale, 600);
    p.setFont(font);
    p.setPen(t.strongText);
    // The text starts at the same 4 + 28 + 8 used by sizeHint, and the caret follows 4 pixels
    // after the text.
    const qreal left = 4 + 28 + 8;
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(shownName());
    p.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shownName());
    AppIcons::paint(
        &p, QRectF(left + textWidth + 4, height() / 2.0 - 6, 12, 12), QStringLiteral("caret-down"), t.mutedText);
}

AnchoredPopup* AccountMenuButton::openMenu()
{
    // An open menu is dismissed first, then menu_ is replaced, so one menu is open at a time.
    if (menu_)
        menu_->dismiss();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("accountMenu"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);

    auto* header = new QWidget(content);
    header->setObjectName(QStringLiteral("accountHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 16, 12);
    headerRow->setSpacing(12);
    // The header shows the full display name and a 20-radius avatar, unlike the pill's last word
    // and 14.
    headerRow->addWidget(new UserAvatar({.avatarUrl = avatarUrl_, .displayName = displayName_, .radius = 20}, header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ThemedLabel(displayName_, TextSlot::TitleSmall, header);
    name->setObjectName(QStringLiteral("accountName"));
    name->setSizeOverride(15);
    name->setWeightOverride(700);
    texts->addWidget(name);
    if (!email_.isEmpty()) {
        auto* email = new ThemedLabel(email_, TextSlot::BodySmall, header);
        email->setObjectName(QStringLiteral("accountEmail"));
        email->setSizeOverride(12);
        email->setColorFn([](const AppTheme& t) { return t.mutedText; });
        texts->addWidget(email);
    }
    headerRow->addLayout(texts, 1);
    column->addWidget(header);
    column->addWidget(divider(content));
    // Each row's object name is its choice value. A click closes the menu before choose runs.
    auto addRow = [&](const char* value, const char* icon, const QString& label, bool danger) {
        auto* row = new MenuRow(QString::fromLatin1(icon), label, danger, content);
        row->setObjectName(QString::fromLatin1(value));
        const QString v = QString::fromLatin1(value);
        connect(row, &QAbstractButton::clicked, this, [this, v] {
            if (menu_)
                menu_->dismiss();
            // The returned task is not awaited here, so the logout path goes on by itself after
            // its confirmation.
            choose(v);
        });
        column->addWidget(row);
    };
    addRow("profile", "user", QStringLiteral("Hồ sơ"), false);
    addRow("settings", "gear", QStringLiteral("Cài đặt"), false);
    column->addWidget(divider(content));
    addRow("logout", "sign-out", QStringLiteral("Đăng xuất"), true);
    menu_ = AnchoredPopup::open(this, content, {.width = 240, .offset = 8, .radius = 14, .animateEntry = true});
    connect(menu_, &AnchoredPopup::closed, this, [this] { menu_ = nullptr; });
    return menu_;
}

QCoro::Task<> AccountMenuButton::choose(QString value)
{
    // The guard detects the button being destroyed while the confirmation dialog is open.
    QPointer<AccountMenuButton> self(this);
    if (value == QLatin1String("profile")) {
        if (router_)
            router_->push(QStringLiteral("/settings/profile"));
        co_return;
    }
    if (value == QLatin1String("settings")) {
        if (router_)
            router_->go(QStringLiteral("/settings"));
        co_return;
    }
    // Any value other than the three entries does nothing.
    if (value != QLatin1String("logout"))
        co_return;
    const bool yes = co_await showAppConfirm(
        this, QStringLiteral("Đăng xuất"), QStringLiteral("Bạn có chắc muốn đăng xuất?"), QStringLiteral("Đăng xuất"));
    if (!yes || !self)
        co_return;
    // Taking the reference before the await means the sign-out call does not read through this
    // after the guard check.
    state::ProviderContainer& container = container_;
    try {
        co_await container.notifier(authControllerProvider)->signOut();
    } catch (const std::exception&) {
        // The controller has already cleared the local session; the sign-in page shows either way.
    }
}

TaskSaveAction::TaskSaveAction(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TaskSaveAction"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    auto* button = filledButton(QStringLiteral("Lưu nhiệm vụ"), this);
    button->setObjectName(QStringLiteral("taskSaveButton"));
    row->addWidget(button);
    // Both lambdas share one callback slot, so a click always calls the latest save function the
    // header published.
    auto onSave = std::make_shared<std::function<void()>>();
    connect(button, &QPushButton::clicked, this, [onSave] {
        if (*onSave)
            (*onSave)();
    });
    state::watch(this, container, taskFormHeaderProvider,
        [this, button, onSave](const std::optional<TaskFormHeaderState>& header) {
            // No header hides the button. It is also disabled while saving or when no save
            // callback is set.
            button->setVisible(header.has_value());
            *onSave = header ? header->onSave : std::function<void()> {};
            button->setEnabled(header && !header->saving && header->onSave);
            updateGeometry();
        });
}

QAbstractButton* TaskSaveAction::button() const
{
    auto* b = findChild<QAbstractButton*>(QStringLiteral("taskSaveButton"));
    // A hidden button reads as none, so callers get null outside the task form routes.
    return b && !b->isHidden() ? b : nullptr;
}

} // namespace tl
