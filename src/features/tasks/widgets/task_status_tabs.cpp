/*
 * Two painted tabs in a rounded container that read and write the status of the task list filter.
 * A click does not highlight its tab directly. It writes a new filter into taskFilterProvider. The
 * watch on that provider then calls show, so the highlight always follows the filter, including
 * changes made elsewhere.
 */
#include "src/features/tasks/widgets/task_status_tabs.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_theme.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/task_tile_rules.h"

namespace tl {

class TaskStatusTab : public QAbstractButton {
public:
    TaskStatusTab(const QString& label, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Not checkable: the active look lives in active_ and is set only by the parent through
        // setActive.
        setCheckable(false);
    }
    void setActive(bool active)
    {
        active_ = active;
        update();
    }
    bool isActive() const { return active_; }
    QSize sizeHint() const override
    {
        QFont f = AppTheme::of(this).text.labelLarge.font();
        f.setWeight(QFont::Bold);
        // Measured in bold, the active weight, plus 32 px padding, so the width does not change
        // when a tab becomes active.
        return {QFontMetrics(f).horizontalAdvance(text()) + 32, 34};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (active_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 18));
            // A faint shadow shifted 1 px down (top inset 4 and bottom inset 2, against 3 and 3)
            // sits under the card-coloured pill drawn next.
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 4, -3, -2), 8, 8);
            p.setBrush(t.components.cardColor);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8, 8);
        }
        QFont f = t.text.labelLarge.font();
        f.setWeight(active_ ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(active_ ? QColor::fromRgba(kTaskGreen) : t.mutedText);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool active_ = false;
};

TaskStatusTabs::TaskStatusTabs(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("TaskStatusTabs"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    doing_ = new TaskStatusTab(QStringLiteral("Đang làm"), this);
    doing_->setObjectName(QStringLiteral("taskTabDoing"));
    done_ = new TaskStatusTab(QStringLiteral("Đã xong"), this);
    done_->setObjectName(QStringLiteral("taskTabDone"));
    row->addWidget(doing_);
    row->addWidget(done_);
    // The new filter is a copyWith of the current one with the tapped status; clicking the tab
    // that is already active writes nothing.
    const auto tap = [this](const QString& status) {
        // The active tab does nothing.
        if (status != active_)
            container_.notifier(taskFilterProvider)->setState(container_.read(taskFilterProvider).copyWith(status));
    };
    connect(doing_, &QAbstractButton::clicked, this, [tap] { tap(QStringLiteral("doing")); });
    connect(done_, &QAbstractButton::clicked, this, [tap] { tap(QStringLiteral("done")); });
    // The only path that updates active_ and the tab looks: each filter change passes its status
    // to show.
    state::watch(this, container_, taskFilterProvider, [this](const TaskFilter& f) { show(f.status); });
}

void TaskStatusTabs::show(const QString& status)
{
    // Any status other than "done", including an empty one, shows as "doing"; e.g. "all"
    // highlights Đang làm.
    active_ = status == u"done" ? QStringLiteral("done") : QStringLiteral("doing");
    doing_->setActive(active_ == u"doing");
    done_->setActive(active_ == u"done");
}

void TaskStatusTabs::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.scheme.surfaceContainerHigh);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace tl
