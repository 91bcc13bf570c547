/*
 * Draws a video player's frames inside the widget, keeping the poster on top until the player
 * reports its first frame and then fading the frames in by animating opacity_. setPlayer moves the
 * player's signals over to repaints and resets the poster and the fade. paintEvent reads the
 * player's current frame and state on every paint, so the widget keeps no frame of its own.
 * centreMark picks the middle overlay from the player's state, setCentreMarkShown can turn it off,
 * and a left-button release inside the widget only emits toggleRequested and never drives the
 * player itself.
 */
#include "src/features/chat/media_window/media_video_view.h"

#include "src/core/services/video_player.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/video_poster.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace tl {

MediaVideoView::MediaVideoView(QWidget* parent)
    : QWidget(parent)
{
    poster_ = new VideoPoster(QString(), BoxFit::Contain, new QWidget, std::nullopt, this);
    // The poster is sized to the whole widget in resizeEvent and lets mouse events through, so
    // clicks still reach mouseReleaseEvent while it covers the frames.
    poster_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Animates from 0 to 1 over 180 ms; each step stores the value in opacity_ and repaints, and
    // paintEvent applies it to the frame only.
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(180);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toReal();
        update();
    });
    setCursor(Qt::PointingHandCursor);
}

void MediaVideoView::setPlayer(VideoPlayer* player, const QString& posterUrl)
{
    // Dropping every connection from the previous player stops its signals from repainting this
    // widget or hiding the poster once another player is shown.
    if (player_)
        disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    poster_->setUrl(posterUrl);
    poster_->setVisible(true);
    // Opacity is reset and any running fade is stopped, so a new player fades in from zero and an
    // animation left over from the old one cannot raise opacity_.
    opacity_ = 0;
    fade_->stop();
    if (player_) {
        connect(player_, &VideoPlayer::firstFrameShown, this, [this] {
            fade_->start();
            poster_->hide();
        });
        for (auto signal : {&VideoPlayer::frameChanged, &VideoPlayer::completed})
            connect(player_, signal, this, qOverload<>(&QWidget::update));
        connect(player_, &VideoPlayer::playingChanged, this, qOverload<>(&QWidget::update));
        connect(player_, &VideoPlayer::bufferingChanged, this, qOverload<>(&QWidget::update));
        // A player that already has a frame will not send firstFrameShown again, so its frames
        // show at full opacity at once, with no fade.
        if (player_->hasFirstFrame()) {
            opacity_ = 1;
            poster_->hide();
        }
    }
    update();
}

QString MediaVideoView::centreMark() const
{
    // The spinner wins over play and replay: having no player, having no frame yet, or buffering
    // each show it whether or not the player is playing.
    if (!player_ || !player_->hasFirstFrame() || player_->isBuffering())
        return QStringLiteral("spinner");
    if (player_->isPlaying())
        return {};
    return player_->isCompleted() ? QStringLiteral("replay") : QStringLiteral("play");
}

void MediaVideoView::setCentreMarkShown(bool shown)
{
    if (markShown_ != shown) {
        markShown_ = shown;
        update();
    }
}

void MediaVideoView::resizeEvent(QResizeEvent*)
{
    poster_->setGeometry(rect());
}

void MediaVideoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (player_ && player_->hasFirstFrame()) {
        const QImage frame = player_->currentFrame();
        if (!frame.isNull()) {
            // The frame is fitted inside the widget and centred; for example, a 1920x1080 frame in
            // an 800x600 widget becomes 800x450 at (0, 75).
            const QSizeF size = QSizeF(frame.size()).scaled(QSizeF(QWidget::size()), Qt::KeepAspectRatio);
            const QRectF target(
                (width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
            p.setOpacity(opacity_);
            p.drawImage(target, frame);
            // Opacity goes back to 1 so the centre mark drawn below is never faded along with the
            // frame.
            p.setOpacity(1);
        }
    }
    const QString mark = markShown_ ? centreMark() : QString();
    const QPointF c = QRectF(rect()).center();
    if (mark == QLatin1String("spinner")) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 3));
        // Arc angles are in sixteenths of a degree: a static arc starting at the top (90°) and
        // sweeping 270°, with radius 16 around the centre.
        p.drawArc(QRectF(c.x() - 16, c.y() - 16, 32, 32), 90 * 16, 270 * 16);
    } else if (!mark.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(c, 32, 32);
        // A 32x32 icon centred on a dark disc of radius 32; any mark other than "replay" draws the
        // play icon.
        AppIcons::paint(&p, QRectF(c.x() - 16, c.y() - 16, 32, 32),
            mark == QLatin1String("replay") ? QStringLiteral("arrow-clockwise") : QStringLiteral("play"), Qt::white,
            AppIcons::Style::Solid);
    }
}

void MediaVideoView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must land inside the widget, so a press that is dragged out and released outside
    // does not toggle playback.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit toggleRequested();
}

} // namespace tl
