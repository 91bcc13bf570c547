/*
 * Turns a task's description image addresses into media records, shows them as a wrapping grid of
 * rounded thumbnails, and hands a tapped one to whatever opener the widget's provider container
 * supplies. thumbRect and heightForWidth use the same per-row count, so the height reserved by the
 * layout matches where cells are painted and hit-tested. Pictures come from ImageLoader while
 * painting, and a finished load of one of the widget's addresses triggers a repaint.
 */
#include "src/features/tasks/task_media_viewer.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/task.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/image_loader.h"
#include "src/features/tasks/task_detail_rules.h"

namespace tl {

namespace {
// Cell size and gap in logical pixels; the grid maths and the decode width all derive from them.
constexpr int kThumbW = 150;
constexpr int kThumbH = 112;
constexpr int kGap = 8;

} // namespace

const state::Provider<TaskMediaOpener> taskMediaOpenerProvider {
    [](state::Ref&) {
        // The default ignores an index outside the list and any address isWebAddress rejects.
        return TaskMediaOpener([](QWidget*, int index, const QList<TaskMediaItem>& items, const QString&) {
            if (index < 0 || index >= items.size() || !isWebAddress(items.at(index).url))
                return;
            QDesktopServices::openUrl(QUrl(items.at(index).url));
        });
    },
    state::ProviderOptions {.name = "taskMediaOpenerProvider"}};

void openTaskMedia(QWidget* context, int index, const QList<TaskMediaItem>& items, const QString& taskId)
{
    // A widget outside any provider container, or a container holding an empty opener, makes the
    // tap do nothing.
    state::ProviderContainer* c = state::containerOf(context);
    if (!c)
        return;
    const TaskMediaOpener open = c->read(taskMediaOpenerProvider);
    if (open)
        open(context, index, items, taskId);
}

QList<TaskMediaItem> descriptionMediaItems(const Task& task, const QStringList& urls)
{
    // Every record is credited to the assigner when present, else the creator; with neither, the
    // avatar stays empty and the name falls back to a fixed label.
    const std::optional<MiniProfile> sender = task.assigner ? task.assigner : task.creator;
    QList<TaskMediaItem> out;
    for (int i = 0; i < urls.size(); ++i) {
        TaskMediaItem m;
        m.createdAt = task.createdAt;
        m.mime = QStringLiteral("image/jpeg");
        // Numbered from 1 in address order, e.g. the third address becomes "mo-ta-3.jpg"; the mime
        // is always JPEG, and isVideo and size keep their defaults.
        m.name = QStringLiteral("mo-ta-%1.jpg").arg(i + 1);
        m.senderAvatarUrl = sender ? sender->avatarUrl.value_or(QString()) : QString();
        m.senderName = sender ? sender->displayName : QStringLiteral("Mô tả nhiệm vụ");
        m.url = urls.at(i);
        out.append(m);
    }
    return out;
}

DescriptionImages::DescriptionImages(const Task& task, const QStringList& urls, QWidget* parent)
    : QWidget(parent)
    , taskId_(task.id)
    , items_(descriptionMediaItems(task, urls))
{
    setObjectName(QStringLiteral("descriptionImages"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    ImageLoader* images = ImageLoader::of(this);
    connect(images, &ImageLoader::finished, this, [this](const QString& url) {
        for (const TaskMediaItem& m : items_)
            if (m.url == url)
                update();
    });
}

QRect DescriptionImages::thumbRect(int index) const
{
    // Cells per row are the width plus one gap divided by a cell plus gap, never below one: width
    // 320 gives (320+8)/158 = 2, so index 3 lands at (158, 120).
    const int perRow = std::max(1, (std::max(width(), kThumbW) + kGap) / (kThumbW + kGap));
    return {(index % perRow) * (kThumbW + kGap), (index / perRow) * (kThumbH + kGap), kThumbW, kThumbH};
}

int DescriptionImages::heightForWidth(int width) const
{
    const int perRow = std::max(1, (std::max(width, kThumbW) + kGap) / (kThumbW + kGap));
    // Rows round up; e.g. 3 items at 2 per row give 2 rows and 2×112 + 8 = 232, and no items give
    // height 0.
    const int rows = (int(items_.size()) + perRow - 1) / perRow;
    return rows * kThumbH + std::max(0, rows - 1) * kGap;
}

void DescriptionImages::resizeEvent(QResizeEvent* event)
{
    // A new width can change the row count, so the layout must ask heightForWidth again.
    updateGeometry();
    QWidget::resizeEvent(event);
}

void DescriptionImages::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ImageLoader* images = ImageLoader::of(this);
    // Decoding at the cell width in device pixels, e.g. 300 on a 2× screen, keeps thumbnails
    // sharp.
    const int decode = int(kThumbW * devicePixelRatioF());
    for (int i = 0; i < items_.size(); ++i) {
        const QRect r = thumbRect(i);
        QPainterPath clip;
        clip.addRoundedRect(r, 10, 10);
        p.save();
        p.setClipPath(clip);
        p.fillRect(r, t.scheme.surfaceContainerHigh);
        const QString& url = items_.at(i).url;
        // Only web addresses are read; anything else shows the failed box.
        const ImageLoader::State state = isWebAddress(url) ? images->request(url, decode) : ImageLoader::State::Failed;
        const QImage img = images->peek(url, decode);
        if (!img.isNull()) {
            // Expanding covers the whole cell and the rounded clip trims the centred overflow;
            // while still loading only the background fill shows.
            const QSizeF s = img.size().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height());
            p.drawImage(target, img);
        } else if (state == ImageLoader::State::Failed) {
            AppIcons::paint(
                &p, QRectF(r.center() - QPointF(14, 14), QSizeF(28, 28)), QStringLiteral("image"), t.mutedText);
        }
        p.restore();
    }
}

void DescriptionImages::mouseReleaseEvent(QMouseEvent* event)
{
    // The first cell holding the release point opens the whole list at that index.
    for (int i = 0; i < items_.size(); ++i)
        if (thumbRect(i).contains(event->position().toPoint())) {
            openTaskMedia(this, i, items_, taskId_);
            return;
        }
}

} // namespace tl
