/*
 * Builds the wide-window frame around the signed-in app's pages. DesktopChrome stacks an AppTopBar
 * over a row made of a DesktopNavRail, a one-pixel separator and the page, and lays a TopBarShadow
 * just under the bar. The chrome follows the router: each location change is reduced to its path
 * and passed to setPath, which hands it to the rail for selection and picks the top bar's back and
 * task-save actions. The rail keeps badge counts and an admin flag from watched providers, and its
 * rebuild recomputes selection, badges and admin visibility from them after any change. A
 * LayoutModeWatcher shows or hides the bar, rail, separator and shadow together as the window
 * turns wide or narrow.
 */
#include "src/app/desktop_chrome.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/app/app_shell.h"
#include "src/app/app_version.h"
#include "src/app/eased_value.h"
#include "src/app/top_bar_controls.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/small_inputs.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/assistant/providers/local_agent.h"
#include "src/features/calendar/providers/today_event_count.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/leaves/providers/pending_approval_count.h"
#include "src/features/tasks/providers/task_providers.h"

namespace tl {

namespace {

// `a` towards `b` by `t`, alpha included (a transparent start fades in rather than greying).
QColor mixColors(const QColor& a, const QColor& b, qreal t)
{
    // Interpolates each channel linearly: t = 0 gives a, t = 1 gives b, and t = 0.25 takes a red
    // of 0.2 towards 0.6 to 0.3.
    const auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    QColor c;
    c.setRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())), float(mix(a.blueF(), b.blueF())),
        float(mix(a.alphaF(), b.alphaF())));
    return c;
}

// Returns the outline-variant colour at the opacity for the current theme. The top bar's bottom
// line passes 0.7 for both themes; the column separator passes 0.6 dark and 0.9 light.
QColor lineColor(const AppTheme& t, qreal darkOpacity, qreal lightOpacity)
{
    return AppColors::withOpacity(t.scheme.outlineVariant, t.isDark() ? darkOpacity : lightOpacity);
}

// One item of the rail: icon, label and count badge; selected, hovered or plain.
class RailItem : public QAbstractButton {
public:
    // The label is also the accessible name and the text that DesktopNavRail::item, itemLabels and
    // selectedLabel match or return. Both shades start at 0 and ease over 200 ms.
    RailItem(const QString& icon, const QString& label, QWidget* parent)
        : QAbstractButton(parent)
        , icon_(icon)
    {
        setText(label);
        setObjectName(QStringLiteral("railItem"));
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        selectedShade_ = new EasedValue(this, 200, EasedValue::easeInOut());
        hoverShade_ = new EasedValue(this, 200, EasedValue::easeInOut());
    }
    // Repaints only on a real change, because rebuild sets the count of every item each time any
    // input changes.
    void setCount(int count)
    {
        if (count_ != count) {
            count_ = count;
            update();
        }
    }
    int count() const { return count_; }
    // Only the background eases towards the new state; paintEvent reads selected_ directly for the
    // icon style, the colours and the font weight.
    void setSelected(bool selected)
    {
        if (selected_ != selected) {
            selected_ = selected;
            selectedShade_->setTarget(selected ? 1 : 0);
            update();
        }
    }
    bool isSelected() const { return selected_; }
    // How far the background has eased towards the selected and the hovered shade (0 to 1).
    qreal selectedShade() const { return selectedShade_->value(); }
    qreal hoverShade() const { return hoverShade_->value(); }
    QSize sizeHint() const override { return {200, 52}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // For a 200 by 52 item the box spans x 8 to 192 and y 4 to 48, so the 20-pixel icon sits
        // at x 20 to 40, centred on y 26.
        const QRectF box = QRectF(rect()).adjusted(8, 4, -8, -4);
        const AppTokens::ShellColors colors = AppTokens::shell(t.isDark());
        // The background eases between plain, hovered and selected; icon and label switch at once.
        const QColor background = mixColors(AppColors::withOpacity(colors.itemHover, hoverShade_->value()),
            colors.itemSelected, selectedShade_->value());
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        p.fillPath(path, background);
        const QColor fg = selected_ ? QColor::fromRgba(AppColors::brand) : t.strongText;
        const QRectF iconRect(box.left() + 12, box.center().y() - 10, 20, 20);
        AppIcons::paint(&p, iconRect, icon_, selected_ ? fg : t.scheme.onSurfaceVariant,
            selected_ ? AppIcons::Style::Solid : AppIcons::Style::Outline);
        // The size follows the theme's text scale, so a scale of 1.2 gives 16.8.
        QFont font = appFont(14 * t.textScale, selected_ ? 600 : 400);
        p.setFont(font);
        p.setPen(fg);
        const QFontMetricsF fm(font);
        qreal right = box.right() - 12;
        // When countBadgeText yields text for the count, the badge is that text's width in an
        // 11-size bold font plus 12. It is drawn ending at the box's right inset, and the label's
        // right edge moves left by that width plus an 8-pixel gap.
        if (const auto badge = countBadgeText(count_, 5)) {
            const qreal w = QFontMetricsF(appFont(11, 700)).horizontalAdvance(*badge) + 12;
            paintCountBadge(&p, QPointF(right - w, box.center().y()), count_, 5);
            right -= w + 8;
        }
        // The label starts 8 pixels after the icon. In a 200-wide item without a badge, it runs
        // from 48 to 180, so 132 pixels, and longer labels are elided at the right.
        const qreal left = iconRect.right() + 8;
        p.drawText(QRectF(left, box.top(), right - left, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
            fm.elidedText(text(), Qt::ElideRight, right - left));
    }
    // The hover shade eases towards 1 on enter and back to 0 on leave; EasedValue repaints the
    // item on each frame.
    void enterEvent(QEnterEvent*) override { hoverShade_->setTarget(1); }
    void leaveEvent(QEvent*) override { hoverShade_->setTarget(0); }

private:
    QString icon_;
    int count_ = 0;
    bool selected_ = false;
    EasedValue* selectedShade_ = nullptr;
    EasedValue* hoverShade_ = nullptr;
};

// A thin line inset 16 pixels on both sides.
class SectionDivider : public QWidget {
public:
    // The widget is one pixel tall while the paint fills `thickness` pixels. With antialiasing, a
    // thickness of 0.5 gives a faint half-covered line.
    explicit SectionDivider(qreal thickness, qreal opacity, QWidget* parent)
        : QWidget(parent)
        , thickness_(thickness)
        , opacity_(opacity)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme& t = AppTheme::of(this);
        p.fillRect(QRectF(16, 0, width() - 32, thickness_), AppColors::withOpacity(t.scheme.outlineVariant, opacity_));
    }

private:
    qreal thickness_;
    qreal opacity_;
};

// One row of the rail. countSlot indexes DesktopNavRail::counts_; index is compared with
// railIndexForPath; a non-null prefix instead selects the item when the path starts with it.
// expand fires the main sidebar's expand signal before navigating.
struct RailEntry {
    const char* label;
    const char* icon;
    int countSlot; // -1: none
    int index; // rail index, or -1 when selected by prefix
    const char* prefix;
    const char* location;
    bool expand;
};

// clang-format off
const RailEntry kMain[] = {
    {"Thông báo Bot", "cpu", 0, 0, nullptr, "/notifications", true},
    {"Tin nhắn", "chats", 1, 1, nullptr, "/chat", true},
    {"Nhiệm vụ", "check-circle", 2, 2, nullptr, "/tasks", true},
    {"Tài liệu", "file-text", -1, 3, nullptr, "/documents", false},
    {"Đơn xin phép", "calendar-dots", 3, -1, "/leaves", "/leaves", false},
    {"Lịch", "calendar", 4, -1, "/calendar", "/calendar", false},
};
// The assistant is selected by prefix, while settings and administration use rail indexes 4 and 5.
// rebuild hides index 5 unless the profile is an admin.
const RailEntry kSystem[] = {
    {"Trợ lý AI", "sparkle", -1, -1, "/assistant", "/assistant", false},
    {"Cài đặt", "gear", -1, 4, nullptr, "/settings", false},
    {"Quản trị", "shield-check", -1, 5, nullptr, "/admin", false},
};
// clang-format on

} // namespace

// The checks run in order and the first match wins. "/group-info/7" gives 1, and "/leaves/new"
// gives -1 because leaves are selected by prefix instead. "/call-panel" gives 6, which no item
// carries, so nothing is highlighted.
int railIndexForPath(const QString& path)
{
    auto starts = [&](const char* prefix) { return path.startsWith(QLatin1String(prefix)); };
    if (starts("/notifications"))
        return 0;
    if (starts("/tasks"))
        return 2;
    if (starts("/documents"))
        return 3;
    if (starts("/settings"))
        return 4;
    if (starts("/admin"))
        return 5;
    if (starts("/call-panel"))
        return 6;
    if (starts("/chat") || starts("/group-info") || starts("/search") || starts("/create-group"))
        return 1;
    return -1;
}

// Completes without awaiting anything, but watchers still receive an AsyncValue. For a version
// name N and build number B the text is "vN+B".
const state::FutureProvider<QString> appVersionProvider {
    [](state::Ref&) -> QCoro::Task<QString> {
        co_return QStringLiteral("v") + QString::fromLatin1(kAppVersionName) + QStringLiteral("+")
            + QString::number(kAppBuildNumber);
    },
    state::ProviderOptions {.name = "appVersionProvider"}};

DesktopNavRail::DesktopNavRail(state::ProviderContainer& container, routing::Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
{
    setObjectName(QStringLiteral("DesktopNavRail"));
    // Matches the 200-pixel width of RailItem's sizeHint.
    setFixedWidth(200);
    // The local agent starts with the first frame of the signed-in app and stays.
    state::listen(this, container_, localAgentProvider, [](const std::optional<int>&, const int&) {});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionLabel(QStringLiteral("Chính"), QMargins(16, 4, 16, 4), this));
    // Each item keeps its rail index, prefix and count slot as Qt properties, so rebuild can read
    // them back from findChildren without a separate table.
    auto addItems = [&](const auto& entries) {
        for (const RailEntry& e : entries) {
            auto* item = new RailItem(QString::fromLatin1(e.icon), QString::fromUtf8(e.label), this);
            item->setProperty("railIndex", e.index);
            item->setProperty("railPrefix", e.prefix ? QString::fromLatin1(e.prefix) : QString());
            item->setProperty("countSlot", e.countSlot);
            const QString location = QString::fromLatin1(e.location);
            const bool expand = e.expand;
            // The location and the expand flag are copied into the click handler, so each item
            // navigates to its own entry's location.
            connect(item, &QAbstractButton::clicked, this, [this, location, expand] { go(location, expand); });
            column->addWidget(item);
        }
    };
    addItems(kMain);
    column->addSpacing(4);
    column->addWidget(new SectionDivider(0.5, 0.5, this));
    column->addSpacing(4);
    column->addWidget(new SectionLabel(QStringLiteral("Hệ thống"), QMargins(16, 4, 16, 4), this));
    addItems(kSystem);
    column->addStretch(1);
    auto* footerLine = new SectionDivider(1, 0.5, this);
    footerLine->setObjectName(QStringLiteral("versionDivider"));
    column->addWidget(footerLine);
    auto* version = new ThemedLabel(QString(), TextSlot::LabelSmall, this);
    version->setObjectName(QStringLiteral("versionText"));
    version->setAlignment(Qt::AlignCenter);
    version->setColorFn([](const AppTheme& t) { return AppColors::withOpacity(t.text.labelSmall.color, 0.45); });
    column->addSpacing(8);
    column->addWidget(version);
    column->addSpacing(8);
    // The footer line and the version stay hidden until appVersionProvider delivers a value.
    footerLine->hide();
    version->hide();

    // The count type is taken from the provider's element type, so each provider's number is
    // converted to int into its slot. Every change rebuilds all items.
    auto watchCount = [this](int slot, const auto& provider) {
        using Count = typename std::decay_t<decltype(provider)>::Element::ValueType;
        state::watch(this, container_, provider, [this, slot](const Count& count) {
            // For example, three unread chats set counts_[1] to 3, and rebuild gives the chat
            // item, whose countSlot is 1, a badge for 3.
            counts_[slot] = int(count);
            rebuild();
        });
    };
    watchCount(0, notifUnreadCountProvider);
    watchCount(1, chatUnreadCountProvider);
    watchCount(2, myTaskCountProvider);
    watchCount(3, pendingApprovalCountProvider);
    watchCount(4, todayEventCountProvider);
    state::watch(this, container_, currentProfileProvider, [this](const std::optional<Profile>& profile) {
        // Without a profile the user counts as not an admin, so the administration item hides.
        isAdmin_ = profile && profile->isAdmin();
        rebuild();
    });
    state::watch(
        this, container_, appVersionProvider, [this, version, footerLine](const state::AsyncValue<QString>& v) {
            // Loading and error states leave the footer hidden; only a value shows the line and
            // the text.
            if (const QString* text = v.valueOrNull()) {
                version_ = *text;
                version->setText(*text);
                version->show();
                footerLine->show();
            }
        });
}

void DesktopNavRail::setPath(const QString& path)
{
    path_ = path;
    rebuild();
}

// The one place where selection, badges and admin visibility are derived, from path_, counts_ and
// isAdmin_. Each of those inputs calls it after changing.
void DesktopNavRail::rebuild()
{
    const int index = railIndexForPath(path_);
    for (auto* item : findChildren<RailItem*>()) {
        const int itemIndex = item->property("railIndex").toInt();
        const QString prefix = item->property("railPrefix").toString();
        // Items without a prefix match on a non-negative index equal to the path's index; items
        // with a prefix match on the path's start. With path "/tasks/3", index 2 selects the tasks
        // item, and "/calendar/today" selects the calendar item by its prefix.
        item->setSelected(prefix.isEmpty() ? (itemIndex >= 0 && itemIndex == index) : path_.startsWith(prefix));
        const int slot = item->property("countSlot").toInt();
        // Items with countSlot -1 always get a count of 0.
        item->setCount(slot >= 0 ? counts_[slot] : 0);
        if (itemIndex == 5)
            item->setVisible(isAdmin_);
    }
}

// For expanding entries the signal fires before navigation. If the router is gone, only the signal
// fires.
void DesktopNavRail::go(const QString& location, bool expandSignal)
{
    if (expandSignal)
        container_.notifier(mainSidebarExpandSignalProvider)->signal();
    if (router_)
        router_->go(location);
}

// isHidden checks only the item's own flag. The hidden administration item is left out, but items
// are still listed while the whole rail is hidden in the narrow layout.
QStringList DesktopNavRail::itemLabels() const
{
    QStringList out;
    for (auto* item : findChildren<RailItem*>()) {
        if (!item->isHidden())
            out << item->text();
    }
    return out;
}

// Also finds hidden items. Returns null when no label matches.
QWidget* DesktopNavRail::item(const QString& label) const
{
    for (auto* item : findChildren<RailItem*>()) {
        if (item->text() == label)
            return item;
    }
    return nullptr;
}

// Returns the first visible selected item, or an empty string when none is, as on "/call-panel" or
// "/whats-new".
QString DesktopNavRail::selectedLabel() const
{
    for (auto* item : findChildren<RailItem*>()) {
        if (item->isSelected() && !item->isHidden())
            return item->text();
    }
    return {};
}

QString DesktopNavRail::versionText() const
{
    return version_;
}

void DesktopNavRail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const AppTheme& t = AppTheme::of(this);
    p.fillRect(rect(), AppTokens::shell(t.isDark()).frame);
}

namespace {

// A round icon button of the top bar: hover tint, tooltip, click cursor.
class TopBarIconBtn : public QAbstractButton {
public:
    // Fixed at 40 by 40. The hover fraction eases linearly over 140 ms and is passed to
    // paintTopBarIcon, which draws the button.
    TopBarIconBtn(const QString& icon, const QString& tooltip, QWidget* parent)
        : QAbstractButton(parent)
        , icon_(icon)
    {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
        hover_ = new EasedValue(this, 140, QEasingCurve::Linear);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintTopBarIcon(p, this, icon_, hover_->value());
    }
    void enterEvent(QEnterEvent*) override { hover_->setTarget(1); }
    void leaveEvent(QEvent*) override { hover_->setTarget(0); }

private:
    QString icon_;
    EasedValue* hover_ = nullptr;
};

// The top bar's two soft shadows, laid over whatever lies under the bar's lower edge: a wide faint
// one and a close darker one. None in the dark theme, where the bar is set apart by its colour.
class TopBarShadow : public QWidget {
public:
    // The shadow widget's height in placeShadow, and the extent of the wide gradient.
    static constexpr int kDepth = 8;

    explicit TopBarShadow(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("topBarShadow"));
        // Mouse events pass through to the rail and the page under the shadow.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (AppTheme::of(this).isDark())
            return;
        QPainter p(this);
        // Fills a band from the top edge down to `depth`, fading from black at the given opacity
        // to transparent.
        const auto fall = [&](int depth, qreal opacity) {
            QLinearGradient g(0, 0, 0, depth);
            g.setColorAt(0, QColor(0, 0, 0, int(255 * opacity)));
            g.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(QRectF(0, 0, width(), depth), g);
        };
        // The wide band is 8 pixels at alpha int(255 × 0.05) = 12. The close band is painted over
        // its first 2 pixels at alpha 10, darkening the area just under the bar's edge.
        fall(kDepth, 0.05);
        fall(2, 0.04);
    }
};

} // namespace

AppTopBar::AppTopBar(state::ProviderContainer& container, routing::Router& router, QWidget* parent)
    : QWidget(parent)
    , router_(&router)
{
    setObjectName(QStringLiteral("AppTopBar"));
    // The bottom margin of 1 keeps the children clear of the one-pixel line that paintEvent draws
    // along the bottom.
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 1);
    row->setSpacing(0);
    auto* brand = new ThemedLabel(QStringLiteral("TeamLume"), TextSlot::TitleLarge, this);
    brand->setSizeOverride(18);
    brand->setWeightOverride(800);
    row->addWidget(brand);

    // A short vertical rule plus the back button. The box stays hidden until setPageActions
    // receives a back action.
    backBox_ = new QWidget(this);
    auto* backRow = new QHBoxLayout(backBox_);
    backRow->setContentsMargins(12, 0, 0, 0);
    backRow->setSpacing(4);
    auto* rule = new QWidget(backBox_);
    rule->setFixedSize(1, 20);
    rule->setAutoFillBackground(true);
    rule->setBackgroundRole(QPalette::Mid);
    backRow->addWidget(rule);
    auto* back = new TopBarIconBtn(QStringLiteral("arrow-left"), QStringLiteral("Quay lại"), backBox_);
    back->setObjectName(QStringLiteral("backButton"));
    backRow->addWidget(back);
    // Reads back_ at click time, so setPageActions can swap the action without reconnecting the
    // button.
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (back_)
            back_();
    });
    row->addWidget(backBox_);
    backBox_->hide();
    row->addStretch(1);

    taskSave_ = new TaskSaveAction(container, this);
    row->addWidget(taskSave_);
    taskSave_->hide();
    search_ = new TopBarIconBtn(QStringLiteral("magnifying-glass"), QStringLiteral("Tìm kiếm"), this);
    search_->setObjectName(QStringLiteral("searchButton"));
    // The cast is needed because search_ is stored as a plain QWidget pointer.
    connect(static_cast<QAbstractButton*>(search_), &QAbstractButton::clicked, this, [this] {
        if (router_)
            router_->push(QStringLiteral("/search"));
    });
    row->addWidget(search_);
    bell_ = new SystemNotifButton(container, router, this);
    row->addWidget(bell_);
    row->addSpacing(4);
    account_ = new AccountMenuButton(container, router, this);
    row->addWidget(account_);
    row->addSpacing(4);
}

// An empty function hides the back box. For example, "/tasks/new" comes with the save action and a
// back action, while "/chat" comes with neither.
void AppTopBar::setPageActions(bool taskSave, std::function<void()> back)
{
    back_ = std::move(back);
    backBox_->setVisible(bool(back_));
    taskSave_->setVisible(taskSave);
}

// Returns null while the back box is hidden, even though the button itself still exists.
QWidget* AppTopBar::backButton() const
{
    return backBox_->isHidden() ? nullptr : backBox_->findChild<QWidget*>(QStringLiteral("backButton"));
}

void AppTopBar::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.fillRect(rect(), AppTokens::shell(t.isDark()).frame);
    // A one-pixel rule along the bar's bottom edge, at 0.7 opacity in both themes.
    p.fillRect(QRectF(0, height() - 1, width(), 1), lineColor(t, 0.7, 0.7));
}

DesktopChrome::DesktopChrome(
    state::ProviderContainer& container, routing::Router& router, QWidget* page, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
{
    setObjectName(QStringLiteral("DesktopChrome"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    topBar_ = new AppTopBar(container, router, this);
    column->addWidget(topBar_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);
    rail_ = new DesktopNavRail(container, router, this);
    row->addWidget(rail_);
    separator_ = new QWidget(this);
    separator_->setFixedWidth(1);
    separator_->setObjectName(QStringLiteral("columnSeparator"));
    row->addWidget(separator_);
    // The chrome takes ownership of the page, and the stretch of 1 gives the page all the width
    // the rail and separator leave.
    page->setParent(this);
    row->addWidget(page, 1);
    // Created after the page so it stays above it.
    shadow_ = new TopBarShadow(this);

    mode_ = new LayoutModeWatcher(this);
    connect(mode_, &LayoutModeWatcher::wideChanged, this, [this] { applyLayoutMode(); });
    // Only the parsed path reaches setPath, so the rail and the top bar never see the rest of the
    // location.
    connect(&router, &routing::Router::locationChanged, this,
        [this](const QString& location) { setPath(routing::parseLocation(location).path); });
    // Applies the router's current location once, so the selection and the page actions are right
    // before the first change arrives.
    setPath(routing::parseLocation(router.currentLocation()).path);
    // Runs last, so visibility and the shadow's place match the window's mode from the start.
    applyLayoutMode();
}

// Reads the top bar's explicit hidden flag, which applyLayoutMode sets, so this reports the wide
// mode even before the chrome itself is shown.
bool DesktopChrome::isFramed() const
{
    return !topBar_->isHidden();
}

// "/tasks/12/edit" matches; "/tasks/new" does not, but hasTaskSaveAction accepts it separately.
bool DesktopChrome::isTaskEdit(const QString& path)
{
    return path.startsWith(QLatin1String("/tasks/")) && path.endsWith(QLatin1String("/edit"));
}

bool DesktopChrome::hasTaskSaveAction(const QString& path)
{
    return path == QLatin1String("/tasks/new") || isTaskEdit(path);
}

bool DesktopChrome::hasBackAction(const QString& path)
{
    return hasTaskSaveAction(path) || path == QLatin1String("/whats-new");
}

// For "/whats-new" the bar gets a back action without the save action; for "/tasks/new" it gets
// both; for any other path the back box hides.
void DesktopChrome::setPath(const QString& path)
{
    path_ = path;
    rail_->setPath(path);
    std::function<void()> back;
    if (hasBackAction(path)) {
        // The back action holds the router weakly, so a click after the router is gone does
        // nothing.
        QPointer<routing::Router> router = router_;
        back = [router] {
            if (router)
                router->pop();
        };
    }
    topBar_->setPageActions(hasTaskSaveAction(path), std::move(back));
}

void DesktopChrome::applyLayoutMode()
{
    const bool wide = mode_->isWide();
    topBar_->setVisible(wide);
    rail_->setVisible(wide);
    separator_->setVisible(wide);
    shadow_->setVisible(wide);
    // Runs after the visibility changes, because the shadow's vertical place depends on whether
    // the top bar shows.
    placeShadow();
}

// Keeps the shadow as wide as the chrome.
void DesktopChrome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeShadow();
}

void DesktopChrome::placeShadow()
{
    // Sits at y 56, the bar's fixed height, when the bar shows, and at 0 otherwise, with a height
    // of kDepth (8) across the full width.
    shadow_->setGeometry(0, topBar_->isHidden() ? 0 : topBar_->height(), width(), TopBarShadow::kDepth);
    // Re-raises the shadow on every placement, so it stays drawn above the page.
    shadow_->raise();
}

void DesktopChrome::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const AppTheme& t = AppTheme::of(this);
    p.fillRect(rect(), t.pageBackground);
    // The separator widget paints nothing itself, so the chrome fills the separator's rectangle
    // with the theme's line colour under it.
    if (!separator_->isHidden())
        p.fillRect(separator_->geometry(), lineColor(t, 0.6, 0.9));
}

} // namespace tl
