/*
 * Draws the video tile and wraps it in a clickable widget. paintVideoTile clips to a rounded rect,
 * draws the poster cropped to cover the box (or black when there is none and fillBlack is set),
 * then a dimmed play disc in the centre and a bottom gradient bar with the elided title and an
 * expand icon. VideoThumbnail stacks a VideoPoster, given a black-filled widget, under an Overlay
 * that calls paintVideoTile with no poster and no fill, so only the marks are drawn on top. A left
 * release inside the widget emits opened() and asks the container's chat media opener to play the
 * video.
 */
#include "src/features/chat/widgets/video_thumbnail.h"

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/video_poster.h"
#include "src/features/chat/widgets/bubble_openers.h"
#include "src/features/chat/widgets/message_bubble_rules.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace tl {

void paintVideoTile(QPainter& p, const QRectF& box, const QImage& poster, const QString& title, bool fillBlack)
{
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    p.save();
    // IntersectClip keeps any clip the caller already set, so a tile inside a clipped row stays
    // within it.
    p.setClipPath(clip, Qt::IntersectClip);
    if (poster.isNull() && fillBlack)
        p.fillRect(box, Qt::black);
    else if (!poster.isNull())
        p.drawImage(box, poster, bubble::coverSource(poster.size(), box.size()));
    // For a 320×180 box at the origin the 52 px disc spans (134, 64) to (186, 116).
    const QRectF disc(box.center() - QPointF(26, 26), QSizeF(52, 52));
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(QColor(Qt::black), 0.55));
    p.drawEllipse(disc);
    AppIcons::paint(&p, QRectF(disc.center() - QPointF(16, 16), QSizeF(32, 32)), QStringLiteral("play"), Qt::white,
        AppIcons::Style::Solid);
    const QRectF bar(box.left(), box.bottom() - 30, box.width(), 30);
    QLinearGradient g(bar.bottomLeft(), bar.topLeft());
    g.setColorAt(0, AppColors::withOpacity(QColor(Qt::black), 0.65));
    g.setColorAt(1, Qt::transparent);
    p.fillRect(bar, g);
    p.setPen(Qt::white);
    p.setFont(appFont(11, 500));
    // 10 px in from the left and 30 px kept free on the right for the icon: a 320-wide bar gives a
    // 280 px title box, and the title is elided to that width.
    const QRectF titleBox(bar.left() + 10, bar.top() + 8, bar.width() - 10 - 30, bar.height() - 12);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(title, Qt::ElideRight, int(titleBox.width())));
    // The 16 px icon sits 8 px from the right edge, inside the 30 px the title leaves free.
    AppIcons::paint(&p, QRectF(bar.right() - 24, bar.top() + 10, 16, 16), QStringLiteral("arrows-out"), Qt::white);
    p.restore();
}

VideoThumbnail::VideoThumbnail(
    const QString& url, const QString& title, qint64 size, std::optional<int> width, QWidget* parent)
    : QWidget(parent)
    , url_(url)
    , title_(title)
    , size_(size)
    , width_(width)
{
    // The poster widget loads and fades the frame in; the overlay paints the tile's marks on it.
    auto* black = new QWidget;
    black->setAutoFillBackground(true);
    QPalette pal = black->palette();
    pal.setColor(QPalette::Window, Qt::black);
    black->setPalette(pal);
    poster_ = new VideoPoster(url, BoxFit::Cover, black, 640, this);
    overlay_ = new Overlay(title_, this);
    setCursor(Qt::PointingHandCursor);
    // Width 320 fixes the tile at 320×180; integer division truncates, so 100 gives 100×56.
    if (width_)
        setFixedSize(*width_, *width_ * 9 / 16);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize VideoThumbnail::sizeHint() const
{
    const int w = width_.value_or(320);
    return {w, w * 9 / 16};
}

void VideoThumbnail::resizeEvent(QResizeEvent*)
{
    poster_->setGeometry(rect());
    overlay_->setGeometry(rect());
    // Raised after each resize so the overlay stays painted above the poster.
    overlay_->raise();
}

void VideoThumbnail::Overlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An empty image with fillBlack false draws no background, leaving the poster widget visible
    // through the overlay.
    paintVideoTile(p, QRectF(rect()), {}, title_, false);
}

void VideoThumbnail::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the widget means the press was dragged off, and it opens nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    emit opened();
    auto* container = state::containerOf(this);
    // With no container or no opener, only opened() is emitted.
    if (const auto opener = container ? container->read(chatMediaOpenerProvider) : nullptr)
        opener->openVideo(this, url_, title_, size_);
}

} // namespace tl
