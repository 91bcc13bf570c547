#include "src/app/app_shell.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "platform/routing/post_frame.h"
#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/app/route_pages.h"
#include "src/app/router.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/small_inputs.h"
#include "src/features/call/providers/call_state.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/media_window_warm_up.h"
#include "src/features/tasks/providers/task_providers.h"

namespace tl {

int ExpandSignalNotifier::signal()
{
    const int before = state();
    setState(before + 1);
    return before;
}

const int AppShell::kDestinations[5] = {0, 1, 2, 5, 3};

int AppShell::destinationForBranch(int branch)
{
    for (int i = 0; i < 5; ++i) {
        if (kDestinations[i] == branch)
            return i;
    }
    return 0;
}

AppShell::AppShell(state::ProviderContainer& container, routing::Router& router,
    routing::StatefulNavigationShell* shell, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
    , shell_(shell)
{
    setObjectName(QStringLiteral("AppShell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    shell_->setParent(body_);
    bodyLayout->addWidget(shell_);
    // The guard adds nothing; it stays in both layouts so crossing the breakpoint reparents nothing.
    guard_ = new InactivityGuard(body_, this);
    column->addWidget(guard_, 1);
    bottomBar_ = new BottomNavBar(this);
    column->addWidget(bottomBar_);

    // The signed-in services live at least as long as the shell; their values are not used.
    state::watch(this, container_, appVisibilityProvider, [](const AppVisibilityState&) {});
    state::watch(this, container_, callEventListenerProvider, [](const int&) {});
    state::watch(
        this, container_, notifUnreadCountProvider, [this](const qint64& n) { bottomBar_->setCount(0, int(n)); });
    state::watch(
        this, container_, chatUnreadCountProvider, [this](const qint64& n) { bottomBar_->setCount(1, int(n)); });
    state::watch(this, container_, myTaskCountProvider, [this](const qint64& n) { bottomBar_->setCount(2, n); });
    state::listen(this, container_, callEndedStateProvider,
        [this](const std::optional<std::optional<CallEndedState>>&, const std::optional<CallEndedState>& next) {
            if (!next || mode_->isWide() || !container_.read(callMinimizedProvider))
                return;
            container_.notifier(callMinimizedProvider)->setState(false);
            if (router_)
                pushCallScreen(*router_);
        });

    transition_ = new QVariantAnimation(this);
    transition_->setDuration(220);
    transition_->setEasingCurve(QEasingCurve::OutCubic);
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (fade_)
            fade_->setOpacity(v.toReal());
        body_->layout()->setContentsMargins(0, int((1 - v.toReal()) * 10), 0, 0);
    });
    connect(transition_, &QVariantAnimation::finished, this, [this] {
        // The effect costs a full repaint per frame; it exists only while the branch fades in.
        if (fade_ && shell_->graphicsEffect() == fade_)
            shell_->setGraphicsEffect(nullptr);
        fade_ = nullptr;
        body_->layout()->setContentsMargins(0, 0, 0, 0);
    });

    mode_ = new LayoutModeWatcher(this);
    connect(mode_, &LayoutModeWatcher::wideChanged, this, [this] { relayout(); });
    connect(bottomBar_, &BottomNavBar::destinationTapped, this, [this](int destination) {
        const int branch = kDestinations[destination];
        shell_->goBranch(branch, branch == shell_->currentIndex());
    });
    connect(shell_, &routing::StatefulNavigationShell::currentIndexChanged, this,
        [this](int index) { onBranchChanged(index); });
    lastIndex_ = shell_->currentIndex();
    relayout();
    routing::addPostFrameCallback(this, [this] { warmUpMediaWindow(this); });
}

void AppShell::onBranchChanged(int index)
{
    relayout();
    if (index != lastIndex_ && !mode_->isWide() && isVisible()) {
        fade_ = new QGraphicsOpacityEffect(shell_);
        fade_->setOpacity(0);
        shell_->setGraphicsEffect(fade_);
        transition_->stop();
        transition_->start();
    }
    lastIndex_ = index;
}

void AppShell::relayout()
{
    const bool wide = mode_->isWide();
    const int index = shell_->currentIndex();
    const bool wantSplit = wide && (index == 0 || index == 1);
    auto* bodyLayout = static_cast<QVBoxLayout*>(body_->layout());
    if (wantSplit && !split_) {
        bodyLayout->removeWidget(shell_);
        split_ = new ResizableSplitView(container_, shell_, new ChatDetailPane(container_), body_);
        bodyLayout->addWidget(split_);
        shell_->show();
    } else if (!wantSplit && split_) {
        // A branch without the split, or the narrow layout, discards it: it starts at 360 again.
        QWidget* master = split_->takeMaster();
        bodyLayout->removeWidget(split_);
        split_->hide();
        split_->deleteLater();
        split_ = nullptr;
        master->setParent(body_);
        bodyLayout->addWidget(master);
        master->show();
    }
    bottomBar_->setVisible(!wide);
    bottomBar_->setSelected(destinationForBranch(index));
}

namespace {

struct Destination {
    const char* label;
    const char* icon;
};
const Destination kBarItems[5] = {{"Bot", "cpu"}, {"Chat", "chats"}, {"Nhiệm vụ", "check-circle"},
    {"Tài liệu", "file-text"}, {"Khác", "squares-four"}};

} // namespace

BottomNavBar::BottomNavBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BottomNavBar"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BottomNavBar::sizeHint() const
{
    return {360, 64};
}

void BottomNavBar::setSelected(int destination)
{
    if (selected_ != destination) {
        selected_ = destination;
        update();
    }
}

void BottomNavBar::setCount(int destination, int count)
{
    if (counts_[destination] != count) {
        counts_[destination] = count;
        update();
    }
}

QString BottomNavBar::badgeText(int destination) const
{
    return countBadgeText(counts_[destination], 5).value_or(QString());
}

QRect BottomNavBar::destinationRect(int destination) const
{
    const int w = width() / 5;
    return {destination * w, 1, destination == 4 ? width() - 4 * w : w, height() - 1};
}

void BottomNavBar::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.components.navBarBackground.isValid() ? t.components.navBarBackground : t.scheme.surface);
    p.fillRect(QRectF(0, 0, width(), 1), AppColors::withOpacity(t.scheme.outlineVariant, 0.6));
    for (int i = 0; i < 5; ++i) {
        const QRect r = destinationRect(i);
        const bool selected = i == selected_;
        const QColor color = selected ? QColor::fromRgba(AppColors::brand) : t.mutedText;
        const QRectF icon(r.center().x() - 12, r.top() + 10, 24, 24);
        AppIcons::paint(&p, icon, QString::fromLatin1(kBarItems[i].icon), color,
            selected ? AppIcons::Style::Solid : AppIcons::Style::Outline);
        paintCountBadge(&p, QPointF(icon.right() - 6, icon.top() + 2), counts_[i], 5);
        p.setFont(appFont(12 * t.textScale, selected ? 600 : 500));
        p.setPen(color);
        p.drawText(QRectF(r.left(), icon.bottom() + 4, r.width(), 18), Qt::AlignHCenter | Qt::AlignTop,
            QString::fromUtf8(kBarItems[i].label));
    }
}

void BottomNavBar::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < 5; ++i) {
        if (destinationRect(i).contains(event->position().toPoint())) {
            emit destinationTapped(i);
            return;
        }
    }
}

namespace {

// A vertical line in the middle of a strip the user drags sideways.
class DragHandle : public QWidget {
public:
    DragHandle(int width, qreal darkOpacity, qreal lightOpacity, std::function<void(qreal)> onDrag, QWidget* parent)
        : QWidget(parent)
        , darkOpacity_(darkOpacity)
        , lightOpacity_(lightOpacity)
        , onDrag_(std::move(onDrag))
    {
        setFixedWidth(width);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()),
            AppColors::withOpacity(t.scheme.outlineVariant, t.isDark() ? darkOpacity_ : lightOpacity_));
    }
    void mousePressEvent(QMouseEvent* event) override { lastX_ = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const qreal x = event->globalPosition().x();
        onDrag_(x - lastX_);
        lastX_ = x;
    }

private:
    qreal darkOpacity_;
    qreal lightOpacity_;
    std::function<void(qreal)> onDrag_;
    qreal lastX_ = 0;
};

} // namespace

ResizableSplitView::ResizableSplitView(
    state::ProviderContainer& container, QWidget* master, QWidget* detail, QWidget* parent)
    : QWidget(parent)
    , master_(master)
    , detail_(detail)
{
    setObjectName(QStringLiteral("ResizableSplitView"));
    master_->setParent(this);
    detail_->setParent(this);
    handle_ = new DragHandle(
        16, 0.6, 0.9, [this](qreal delta) { dragBy(delta); }, this);
    handle_->setObjectName(QStringLiteral("splitHandle"));
    state::listen(this, container, mainSidebarExpandSignalProvider, [this](const std::optional<int>&, const int&) {
        if (std::abs(width_ - kMin) < 2) {
            width_ = kInitial;
            place();
        }
    });
    place();
}

QWidget* ResizableSplitView::takeMaster()
{
    QWidget* master = master_;
    master_ = nullptr;
    return master;
}

void ResizableSplitView::dragBy(qreal delta)
{
    width_ = std::clamp(width_ + delta, kMin, kMax);
    place();
}

void ResizableSplitView::resizeEvent(QResizeEvent*)
{
    place();
}

void ResizableSplitView::place()
{
    const int w = int(width_);
    if (master_)
        master_->setGeometry(0, 0, w, height());
    handle_->setGeometry(w, 0, 16, height());
    detail_->setGeometry(w + 16, 0, std::max(0, width() - w - 16), height());
}

ChatDetailPane::ChatDetailPane(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("ChatDetailPane"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto again = [this](const auto&) { rebuild(); };
    state::watch(this, container_, selectedChatProvider, again);
    state::watch(this, container_, chatInfoOpenProvider, again);
    state::watch(this, container_, topicDetailProvider, again);
}

void ChatDetailPane::dragDividerBy(qreal delta)
{
    panelWidth_ = std::clamp(panelWidth_ - delta, 260.0, 560.0);
    if (panel_)
        panel_->setFixedWidth(int(panelWidth_));
}

void ChatDetailPane::rebuild()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    const std::optional<QString> chatId = container_.read(selectedChatProvider);
    QString chatKey = chatId ? QStringLiteral("chat-") + *chatId : QStringLiteral("empty");
    QString panelKey;
    if (chatId) {
        if (const auto topic = container_.read(topicDetailProvider))
            panelKey = QStringLiteral("topic-") + topic->id;
        else if (container_.read(chatInfoOpenProvider))
            panelKey = QStringLiteral("info-") + *chatId;
    }
    if (chatKey != chatKey_) {
        chatKey_ = chatKey;
        if (chat_) {
            row->removeWidget(chat_);
            chat_->deleteLater();
        }
        QWidget* chat = chatId ? pages::chatRoom(container_, *chatId, true)
                               : new EmptyState(QStringLiteral("chats"), QStringLiteral("Bắt đầu cuộc trò chuyện"),
                                   QStringLiteral("Chọn một cuộc trò chuyện từ danh sách bên trái hoặc tạo nhóm mới "
                                                  "để bắt đầu trao đổi."));
        if (!chatId)
            chat->setObjectName(QStringLiteral("chatDetailEmpty"));
        chat->setAutoFillBackground(true);
        chat_ = chat;
        row->insertWidget(0, chat, 1);
    }
    if (panelKey != panelKey_) {
        panelKey_ = panelKey;
        if (panel_) {
            row->removeWidget(panel_);
            panel_->deleteLater();
        }
        if (divider_) {
            row->removeWidget(divider_);
            divider_->deleteLater();
        }
        if (!panelKey.isEmpty() && chatId) {
            QWidget* panel = nullptr;
            if (panelKey.startsWith(QLatin1String("topic-")))
                panel = pages::topicDetail(container_, *chatId, container_.read(topicDetailProvider)->id);
            else
                panel = pages::groupInfo(container_, *chatId, true);
            auto* divider = new DragHandle(
                10, 0.5, 0.5, [this](qreal delta) { dragDividerBy(delta); }, this);
            divider->setObjectName(QStringLiteral("rightPanelDivider"));
            panel->setFixedWidth(int(panelWidth_));
            row->addWidget(divider);
            row->addWidget(panel);
            divider_ = divider;
            panel_ = panel;
        }
    }
}

} // namespace tl
