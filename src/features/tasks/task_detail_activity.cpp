/*
 * Shows a task's activity log as painted list rows. TaskActivityLogView starts watching
 * taskActivityProvider only when first shown. On each value it rebuilds every ActivityRow into its
 * Source, which the ListView reads by index. Each row paints the actor's avatar, a sentence with
 * the actor's name in the strong colour, and the time beneath it.
 */
#include "src/features/tasks/task_detail_activity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/task_activity_log.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/list/text_block.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/task_detail_rules.h"

namespace tl {

namespace {

// Row geometry in pixels: avatar side, gap between avatar and text, and horizontal and vertical
// padding.
constexpr qreal kAvatar = 28;
constexpr qreal kGap = 10;
constexpr qreal kPadX = 20;
constexpr qreal kPadY = 5;

// Actor name, a space and the action label, plus " → detail" when a detail exists. The name always
// starts the string, so the row can mark the range from 0 to the name's length.
QString sentenceOf(const TaskActivityLog& a)
{
    QString s = a.actor.displayName + u' ' + activityActionLabel(a.action);
    if (a.detail)
        s += QStringLiteral(" → ") + *a.detail;
    return s;
}

class ActivityRow : public list::ListRow {
public:
    // Both text blocks are laid out once in the small body font; the sentence marks its first
    // displayName.size() characters.
    ActivityRow(const TaskActivityLog& a, const AppTheme& t, ImageLoader* images)
        : a_(a)
        , images_(images)
        , textColor_(t.strongText)
        , mutedColor_(t.mutedText)
        , sentence_(sentenceOf(a), t.text.bodySmall.font(), t.text.bodySmall.lineHeight(),
              {{0, int(a.actor.displayName.size()), QString()}})
        , time_(Formatters::chatListTime(a.createdAt), t.text.bodySmall.font(), t.text.bodySmall.lineHeight())
    {
    }
    QString sentence() const { return sentence_.text(); }

    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        const QRectF avatar(kPadX, kPadY, kAvatar, kAvatar);
        avatar::paintFromLoader(
            &p, avatar, images_, c.devicePixelRatio, a_.actor.avatarUrl.value_or(QString()), a_.actor.displayName);
        const qreal x = kPadX + kAvatar + kGap;
        const int w = textWidth(c.width);
        // The actor's name is the block's one marked range, drawn in the strong colour.
        sentence_.draw(p, QPointF(x, kPadY), w, mutedColor_, textColor_);
        // The time starts 2 px below the sentence's wrapped height at the same width, the same
        // spacing computeHeight uses.
        time_.draw(p, QPointF(x, kPadY + sentence_.heightForWidth(w) + 2), w, mutedColor_, mutedColor_);
    }

protected:
    QSize computeNaturalSize() const override
    {
        // Unwrapped width: 40 padding + 28 avatar + 10 gap = 78, plus the sentence's natural
        // width; 44 is the one-line height.
        return {int(kPadX * 2 + kAvatar + kGap) + sentence_.naturalWidth(), 44};
    }
    int computeHeight(int width) const override
    {
        const int w = textWidth(width);
        // Height is the taller of the avatar and the two text blocks, plus vertical padding.
        // Example: sentence 16 and time 16 give 16+2+16 = 34 > 28, so the row is 34+10 = 44.
        return int(std::max<qreal>(kAvatar, sentence_.heightForWidth(w) + 2 + time_.heightForWidth(w)) + 2 * kPadY);
    }

private:
    // Space left for text after padding, avatar and gap, never below 60. Width 400 gives
    // 400−40−28−10 = 322, and width 100 gives 60.
    int textWidth(int width) const { return std::max(60, int(width - kPadX * 2 - kAvatar - kGap)); }
    TaskActivityLog a_;
    ImageLoader* images_ = nullptr;
    QColor textColor_, mutedColor_;
    list::TextBlock sentence_;
    list::TextBlock time_;
};

} // namespace

// Owns the rows; the list view only borrows them through rowAt, where at() throws on an
// out-of-range index.
class TaskActivityLogView::Source : public list::ListSource {
public:
    std::vector<std::unique_ptr<ActivityRow>> rows;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows.at(size_t(index)); }
};

TaskActivityLogView::TaskActivityLogView(state::ProviderContainer& container, const QString& taskId, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , taskId_(taskId)
    , source_(std::make_unique<Source>())
{
    // The progress bar and empty label start hidden until the watch decides; the view is held to
    // its top edge.
    setObjectName(QStringLiteral("taskActivity"));
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(10);
    auto* head = new QWidget(this);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(20, 0, 20, 0);
    auto* icon = new QLabel(head);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("clock-counter-clockwise"), 18, t.mutedText, devicePixelRatioF()));
    row->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Nhật ký hoạt động"), head);
    QFont f = t.text.titleSmall.font();
    f.setBold(true);
    title->setFont(f);
    row->addWidget(title, 1);
    column->addWidget(head);
    loading_ = new QProgressBar(this);
    // Range 0..0 makes the bar indeterminate.
    loading_->setRange(0, 0);
    loading_->setMaximumHeight(3);
    loading_->setTextVisible(false);
    loading_->hide();
    column->addWidget(loading_);
    empty_ = new QLabel(QStringLiteral("Chưa có hoạt động nào"), this);
    empty_->setObjectName(QStringLiteral("activityEmpty"));
    empty_->setContentsMargins(20, 0, 20, 0);
    empty_->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
    empty_->hide();
    column->addWidget(empty_);
    view_ = new list::ListView(this);
    view_->setObjectName(QStringLiteral("activityView"));
    view_->setStickyEdge(list::Edge::Top);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSource(source_.get());
    column->addWidget(view_, 1);
}

TaskActivityLogView::~TaskActivityLogView()
{
    // Detaches the view first: source_ is destroyed with the members before QWidget deletes the
    // child view, which would otherwise still point at it.
    view_->setSource(nullptr);
}

int TaskActivityLogView::rowCount() const
{
    return source_->rowCount();
}

QString TaskActivityLogView::sentenceAt(int row) const
{
    // An out-of-range row gives an empty string instead of throwing.
    return row >= 0 && row < rowCount() ? source_->rows.at(size_t(row))->sentence() : QString();
}

void TaskActivityLogView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The log loads the first time the tab is shown.
    if (!watching_)
        watchRows();
}

void TaskActivityLogView::watchRows()
{
    // Set before watching, so repeated shows never subscribe twice.
    watching_ = true;
    state::watch(
        this, container_, taskActivityProvider(taskId_), [this](const state::AsyncValue<QList<TaskActivityLog>>& v) {
            // The bar shows only while loading with nothing to display yet.
            loading_->setVisible(v.isLoading() && !v.hasValue());
            if (!v.hasValue()) {
                // An error with no value clears the list and hides the empty label; plain loading
                // keeps the current rows.
                if (v.hasError()) {
                    source_->rows.clear();
                    view_->reset();
                    empty_->hide();
                }
                return;
            }
            const AppTheme& t = AppTheme::of(this);
            ImageLoader* images = ImageLoader::of(this);
            std::vector<std::unique_ptr<ActivityRow>> rows;
            rows.reserve(size_t(v.value().size()));
            for (const TaskActivityLog& a : v.value())
                rows.push_back(std::make_unique<ActivityRow>(a, t, images));
            // Rows are rebuilt in full on each value and swapped in before reset, so the view
            // never reads a half-filled source.
            source_->rows = std::move(rows);
            view_->reset();
            empty_->setVisible(source_->rows.empty());
        });
}

} // namespace tl
