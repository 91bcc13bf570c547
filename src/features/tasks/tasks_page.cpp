/*
 * Builds the tasks screen for the current width class and rebuilds it whenever LayoutModeWatcher
 * reports a crossing. The wide body is a TasksDesktopView; the narrow body is a title bar over a
 * TasksMobileView, plus a floating create button placed over the page by hand.
 */
#include "src/features/tasks/tasks_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/features/tasks/views/tasks_desktop_view.h"
#include "src/features/tasks/views/tasks_mobile_view.h"

namespace tl {

namespace {

// The small round create button of the narrow page.
class CreateFab : public QAbstractButton {
public:
    explicit CreateFab(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("createTaskFab"));
        setToolTip(QStringLiteral("Tạo nhiệm vụ"));
        setAccessibleName(QStringLiteral("Tạo nhiệm vụ"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // A faint shadow ellipse, shifted down, sits under the button body.
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(QRectF(rect()).adjusted(2, 4, -2, 0));
        // Darkened while pressed; the 20-pixel plus icon at (14, 12) sits near the centre of the
        // body ellipse spanning (2, 1) to (46, 45). The body uses the same RGB value as
        // kTaskGreen.
        p.setBrush(QColor::fromRgb(0x0E9F5D).darker(isDown() ? 115 : 100));
        p.drawEllipse(QRectF(rect()).adjusted(2, 1, -2, -3));
        AppIcons::paint(&p, QRectF(14, 12, 20, 20), QStringLiteral("plus"), Qt::white);
    }
};

} // namespace

TasksPage::TasksPage(state::ProviderContainer& container, TaskNavigation nav, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , nav_(std::move(nav))
{
    setObjectName(QStringLiteral("TasksPage"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    watcher_ = new LayoutModeWatcher(this);
    connect(watcher_, &LayoutModeWatcher::wideChanged, this, [this](bool wide) { build(wide); });
    // built_ starts at -1, so this first call always builds.
    build(watcher_->isWide());
}

void TasksPage::build(bool wide)
{
    // Repeated reports of the same width class keep the existing widgets.
    if (built_ == int(wide))
        return;
    built_ = int(wide);
    // The watcher may tell us in the middle of a paint of the old body: it goes later.
    for (QWidget* old : {body_.data(), fab_.data()}) {
        if (old) {
            old->hide();
            layout()->removeWidget(old);
            old->deleteLater();
        }
    }
    if (wide) {
        desktop_ = new TasksDesktopView(container_, nav_, this);
        body_ = desktop_;
    } else {
        auto* page = new QWidget(this);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(16, 10, 8, 4);
        auto* title = new QLabel(QStringLiteral("Nhiệm vụ"), page);
        title->setObjectName(QStringLiteral("tasksTitle"));
        title->setFont(AppTheme::of(this).components.appBarTitle.font());
        bar->addWidget(title, 1);
        // No bell function, or one returning null, leaves the title alone in the bar.
        if (nav_.bell) {
            if (QWidget* bell = nav_.bell(page))
                bar->addWidget(bell);
        }
        column->addLayout(bar);
        mobile_ = new TasksMobileView(container_, nav_, page);
        column->addWidget(mobile_, 1);
        body_ = page;
        // The button is a child of the page itself, outside the layout, so it floats over the
        // list; raise keeps it above the new body.
        auto* fab = new CreateFab(this);
        connect(fab, &QAbstractButton::clicked, this, [this] {
            if (nav_.push)
                nav_.push(QStringLiteral("/tasks/new"));
        });
        fab_ = fab;
    }
    layout()->addWidget(body_);
    if (fab_) {
        fab_->show();
        fab_->raise();
        placeFab();
    }
}

void TasksPage::placeFab()
{
    if (fab_)
        fab_->move(width() - fab_->width() - 20, height() - fab_->height() - 20);
}

void TasksPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button is outside any layout, so every resize has to move it.
    placeFab();
}

} // namespace tl
