/*
 * A full-window player for one video URL: the player comes from the window's provider container
 * when that supplies a factory, else a QtVideoPlayer is made, and both the view and the seek bar
 * are pointed at it. A top bar (close, title, size, mute, download) and a bottom bar holding the
 * seek bar fade together; while playing they hide after a delay that each interaction restarts.
 * Pointer events go through `drag_`: a drag moves `offset_`, which shrinks and shifts the video
 * and lightens the backdrop, then either closes the page or animates back to zero. A tap instead
 * toggles playback or the bars. `save` streams the file into Downloads and swaps the download
 * button for a spinning ring meanwhile.
 */
#include "src/features/chat/media_viewers/video_player_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/file_download_service.h"
#include "src/core/services/realtime_guard.h"
#include "src/core/services/video_player.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/file_types.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_toast.h"
#include "src/features/chat/media_viewers/full_window_route.h"
#include "src/features/chat/media_window/media_video_view.h"
#include "src/features/chat/media_window/media_window_actions.h"
#include "src/features/chat/media_window/video_seek_bar.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

// Heights of the top and bottom shades, laid out in resizeEvent.
constexpr int kTopHeight = 96;
constexpr int kBottomHeight = 64;
// A release more than this many pixels below rest, or faster downwards than kCloseVelocity as the
// drag tracker reports it, closes the page.
constexpr qreal kCloseOffset = 120;
constexpr qreal kCloseVelocity = 900;
// One arrow key press seeks five seconds.
constexpr qint64 kSeekStepMs = 5000;

} // namespace

// A bar of the controls over a dark shade that fades out towards the video. It fades in and out
// through an opacity effect that exists only while it runs: a resting bar is drawn directly (no
// offscreen copy of the bar under every video frame) or hidden.
class VideoPlayerPage::Shade : public QWidget {
public:
    Shade(bool top, QWidget* parent)
        : QWidget(parent)
        , top_(top)
    {
    }
    // Turns mouse transparency on at once when hiding, so taps reach the page during the fade-out.
    // If a fade is running it continues from its current opacity; otherwise a bar already in the
    // wanted state is left alone.
    void fadeTo(bool shown)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        qreal from = shown ? 0.0 : 1.0;
        if (fade_) {
            from = effect_->opacity();
            fade_->stop();
        } else if (isVisible() == shown) {
            return;
        }
        effect_ = new QGraphicsOpacityEffect(this);
        effect_->setOpacity(from);
        setGraphicsEffect(effect_);
        show();
        // On a first fade fade_ is null and this does nothing; otherwise it drops the stopped
        // animation, whose effect setGraphicsEffect has already replaced.
        delete fade_;
        fade_ = new QPropertyAnimation(effect_, "opacity", this);
        fade_->setDuration(200);
        fade_->setStartValue(from);
        fade_->setEndValue(shown ? 1.0 : 0.0);
        // At the end the effect is removed, so a resting bar paints directly. deleteLater, because
        // the animation is still emitting this signal.
        connect(fade_, &QPropertyAnimation::finished, this, [this, shown] {
            fade_->deleteLater();
            fade_ = nullptr;
            setGraphicsEffect(nullptr);
            effect_ = nullptr;
            setVisible(shown);
        });
        fade_->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Runs from the bar's outer edge (top or bottom of the page) at alpha 150 to transparent
        // at the edge facing the video.
        QLinearGradient g(0, top_ ? 0 : height(), 0, top_ ? height() : 0);
        g.setColorAt(0, QColor(0, 0, 0, 150));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), g);
    }

private:
    bool top_;
    QPointer<QGraphicsOpacityEffect> effect_;
    QPropertyAnimation* fade_ = nullptr;
};

// The small white ring in place of the download button while the video is saved.
class VideoPlayerPage::SavingRing : public QWidget {
public:
    explicit SavingRing(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
        spin_ = new QVariantAnimation(this);
        spin_->setStartValue(0);
        spin_->setEndValue(360);
        spin_->setDuration(900);
        // A loop count of -1 repeats with no end; showEvent and hideEvent keep it running only
        // while the ring is visible.
        spin_->setLoopCount(-1);
        connect(spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent*) override { spin_->start(); }
    void hideEvent(QHideEvent*) override { spin_->stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        // QPainter arc angles are in sixteenths of a degree; the negated angle makes the gap turn
        // clockwise.
        const int start = -spin_->currentValue().toInt() * 16;
        // An 18 px circle centred in the 40 × 40 widget (11 + 9 = 20), drawn as 270 of its 360
        // degrees.
        p.drawArc(QRectF(11, 11, 18, 18), start, 270 * 16);
    }

private:
    QVariantAnimation* spin_;
};

VideoPlayerPage::VideoPlayerPage(QString title, qint64 size, QString url, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , size_(size)
    , url_(std::move(url))
    , startTimer_(startQtTimer)
{
    setObjectName(u"videoPlayerPage"_s);
    setFocusPolicy(Qt::StrongFocus);

    video_ = new MediaVideoView(this);
    // The page takes the pointer: a tap, the centre button and the drag are its own.
    video_->setAttribute(Qt::WA_TransparentForMouseEvents);

    top_ = new Shade(true, this);
    auto* topRow = new QHBoxLayout(top_);
    topRow->setContentsMargins(12, 10, 12, 10);
    topRow->setSpacing(8);
    topRow->setAlignment(Qt::AlignTop);
    QToolButton* close = overlayIconButton(top_, u"x"_s, u"Đóng"_s, false);
    buttons_.insert(u"close"_s, close);
    connect(close, &QToolButton::clicked, this, &VideoPlayerPage::closeRequested);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    titleLabel_ = new QLabel(top_);
    titleLabel_->setStyleSheet(u"color:white;font-weight:600;"_s);
    // Ignored width keeps a long title from widening the bar; resizeEvent elides the text to fit.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The size line appears only for a positive size.
    sizeLabel_ = new QLabel(size_ > 0 ? Formatters::fileSize(size_) : QString(), top_);
    sizeLabel_->setStyleSheet(u"color:rgba(255,255,255,0.7);font-size:11px;"_s);
    sizeLabel_->setVisible(size_ > 0);
    names->addWidget(titleLabel_);
    names->addWidget(sizeLabel_);
    QToolButton* mute = overlayIconButton(top_, u"speaker-high"_s, u"Tắt tiếng"_s, false);
    buttons_.insert(u"mute"_s, mute);
    connect(mute, &QToolButton::clicked, this, &VideoPlayerPage::toggleMute);
    QToolButton* download = overlayIconButton(top_, u"download-simple"_s, u"Tải xuống"_s, false);
    buttons_.insert(u"download"_s, download);
    connect(download, &QToolButton::clicked, this, [this] { save(); });
    // Hidden until a save starts; refreshButtons swaps it with the download button.
    ring_ = new SavingRing(top_);
    ring_->hide();
    topRow->addWidget(close);
    topRow->addLayout(names, 1);
    topRow->addWidget(mute);
    topRow->addWidget(download);
    topRow->addWidget(ring_);

    bottom_ = new Shade(false, this);
    auto* bottomRow = new QVBoxLayout(bottom_);
    bottomRow->setContentsMargins(16, 12, 16, 12);
    bottomRow->setAlignment(Qt::AlignBottom);

    // Animates offset_ from wherever the drag left it back to 0; each frame goes through
    // setOffset, so layout, bars and backdrop follow.
    snapBack_ = new QVariantAnimation(this);
    snapBack_->setDuration(200);
    snapBack_->setEasingCurve(QEasingCurve::OutCubic);
    snapBack_->setEndValue(0.0);
    connect(snapBack_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toReal()); });
}

VideoPlayerPage::~VideoPlayerPage()
{
    // Cancels the pending hide before any member is torn down.
    hideTimer_.reset();
    // The bar and the view hold the player by a guarded pointer; the player goes last.
    delete seekBar_;
    video_->setPlayer(nullptr, QString());
}

void VideoPlayerPage::open(QWidget* context, const QString& title, qint64 size, const QString& url)
{
    openFullWindowPage<VideoPlayerPage>(context, [&] { return new VideoPlayerPage(title, size, url); });
}

void VideoPlayerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The player comes from the window's container, known once the page sits in its window.
    if (!started_)
        start();
}

void VideoPlayerPage::start()
{
    // Set first, so a later show (after a hide) never makes a second player.
    started_ = true;
    auto* container = state::containerOf(this);
    // With no container or no factory provided, the page falls back to its own QtVideoPlayer.
    const VideoPlayerFactory factory = container ? container->read(videoPlayerFactoryProvider) : VideoPlayerFactory();
    player_ = factory ? factory() : std::make_unique<QtVideoPlayer>();
    video_->setPlayer(player_.get(), url_);
    QPointer<VideoPlayerPage> self(this);
    // While the user scrubs, the auto-hide is cancelled; afterwards it is restarted. Both
    // callbacks check a guarded pointer, since they may run after the page is gone.
    seekBar_ = new VideoSeekBar(
        player_.get(),
        [self] {
            if (self)
                self->hideTimer_.reset();
        },
        [self] {
            if (self)
                self->scheduleHide();
        },
        bottom_);
    bottom_->layout()->addWidget(seekBar_);
    seekBar_->show(); // made after the page was shown
    // Playback starting with the bars up starts their countdown.
    connect(player_.get(), &VideoPlayer::playingChanged, this, [this](bool playing) {
        if (playing && controlsVisible_)
            scheduleHide();
    });
    // At the end of the video the bars come back and stay.
    connect(player_.get(), &VideoPlayer::completed, this, [this] {
        hideTimer_.reset();
        setControlsVisible(true);
    });
    player_->open(QUrl(url_));
    // The timer hides the bars only if the video is playing when it fires.
    scheduleHide();
}

bool VideoPlayerPage::isDragged() const
{
    // Anything past one pixel counts as a drag; snapBack_ ends at exactly 0.
    return qAbs(offset_) > 1;
}

bool VideoPlayerPage::controlsShown() const
{
    return controlsVisible_ && !isDragged();
}

qreal VideoPlayerPage::dragProgress() const
{
    // Distance pulled over half the height, clamped to 0..1: height 800, offset 200 gives 0.5. A
    // zero height gives 0.
    return height() > 0 ? qBound<qreal>(0, qAbs(offset_) / (height() / 2.0), 1) : 0;
}

void VideoPlayerPage::scheduleHide()
{
    // Replaces any pending countdown, so only the latest one can hide the bars.
    hideTimer_.reset();
    QPointer<VideoPlayerPage> self(this);
    hideTimer_ = startTimer_(kHideAfter, false, [self] {
        if (self && self->player_ && self->player_->isPlaying())
            self->setControlsVisible(false);
    });
}

void VideoPlayerPage::setControlsVisible(bool visible)
{
    controlsVisible_ = visible;
    updateControls();
}

void VideoPlayerPage::updateControls()
{
    // The bars stay hidden during a drag whatever controlsVisible_ says; the centre mark hides
    // then too.
    const bool shown = controlsShown();
    video_->setCentreMarkShown(!isDragged());
    // Fades start only when the shown state changes, so repeated calls from every drag frame do
    // not restart them.
    if (shown == shownBefore_)
        return;
    shownBefore_ = shown;
    top_->fadeTo(shown);
    bottom_->fadeTo(shown);
}

void VideoPlayerPage::toggleControls()
{
    setControlsVisible(!controlsVisible_);
    if (controlsVisible_ && player_ && player_->isPlaying())
        scheduleHide();
}

void VideoPlayerPage::togglePlayPause()
{
    if (!player_)
        return;
    // A finished video restarts from zero; a playing one pauses and keeps the bars up; otherwise
    // it plays.
    if (player_->isCompleted()) {
        player_->seek(0);
        player_->play();
        scheduleHide();
    } else if (player_->isPlaying()) {
        player_->pause();
        // Paused, the controls stay until the next tap or playback.
        hideTimer_.reset();
        if (!controlsVisible_)
            setControlsVisible(true);
    } else {
        player_->play();
        scheduleHide();
    }
}

void VideoPlayerPage::seekBy(qint64 stepMs)
{
    if (!player_)
        return;
    // Clamped to 0 below and, once the duration is known, to the duration above: position 3000
    // with step -5000 seeks to 0.
    qint64 target = qMax<qint64>(0, player_->position() + stepMs);
    if (player_->duration() > 0)
        target = qMin(target, player_->duration());
    player_->seek(target);
    scheduleHide();
}

void VideoPlayerPage::toggleMute()
{
    // The flag flips even without a player, so the icon still follows the taps.
    muted_ = !muted_;
    if (player_)
        player_->setVolume(muted_ ? 0 : 100);
    refreshButtons();
    scheduleHide();
}

void VideoPlayerPage::refreshButtons()
{
    QAbstractButton* mute = buttons_.value(u"mute"_s);
    mute->setIcon(AppIcons::icon(muted_ ? u"speaker-slash"_s : u"speaker-high"_s, Qt::white));
    mute->setToolTip(muted_ ? u"Bật tiếng"_s : u"Tắt tiếng"_s);
    buttons_.value(u"download"_s)->setVisible(!saving_);
    ring_->setVisible(saving_);
}

// Stops a running snap-back so it does not fight the finger, and keeps the bars from hiding
// mid-drag.
void VideoPlayerPage::dragStart()
{
    snapBack_->stop();
    hideTimer_.reset();
}

void VideoPlayerPage::dragUpdate(qreal dy)
{
    // The first upward step is damped: from 0, dy -50 gives -20.
    qreal next = offset_ + dy;
    // Pulled upwards the video resists.
    if (next < 0)
        next *= 0.4;
    setOffset(next);
}

void VideoPlayerPage::dragEnd(qreal velocity)
{
    // An upward drag leaves offset_ negative, so only a fast downward fling or a pull past 120 px
    // closes.
    if (offset_ > kCloseOffset || velocity > kCloseVelocity) {
        emit closeRequested();
        return;
    }
    snapBack_->stop();
    // Starts from the current offset, so the return is continuous.
    snapBack_->setStartValue(offset_);
    snapBack_->start();
    if (player_ && player_->isPlaying())
        scheduleHide();
}

void VideoPlayerPage::setOffset(qreal offset)
{
    offset_ = offset;
    layoutVideo();
    updateControls();
    update();
}

void VideoPlayerPage::layoutVideo()
{
    // Shrinks by up to 15 %: 800 × 600 at progress 0.5 scales by 0.925 to 740 × 555, centred and
    // then moved down by offset_.
    const qreal s = 1 - 0.15 * dragProgress();
    const QSizeF size = QSizeF(this->size()) * s;
    const QPointF topLeft((width() - size.width()) / 2, (height() - size.height()) / 2 + offset_);
    video_->setGeometry(QRectF(topLeft, size).toRect());
}

void VideoPlayerPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Alpha 255 at rest falls to 38 at full progress (255 × 0.15), letting what is under the page
    // show through.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * (1 - 0.85 * dragProgress()))));
}

void VideoPlayerPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    top_->setGeometry(0, 0, width(), kTopHeight);
    bottom_->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
    layoutVideo();
    // Leaves 200 px for the buttons beside the title, and at least 40 px for the text.
    titleLabel_->setText(titleLabel_->fontMetrics().elidedText(title_, Qt::ElideRight, qMax(40, width() - 200)));
}

void VideoPlayerPage::keyPressEvent(QKeyEvent* event)
{
    // A held key repeats: holding an arrow keeps seeking.
    switch (event->key()) {
    case Qt::Key_Escape:
        emit closeRequested();
        return;
    case Qt::Key_Space:
        togglePlayPause();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        seekBy(event->key() == Qt::Key_Left ? -kSeekStepMs : kSeekStepMs);
        return;
    default:
        // Other keys go to the base class.
        QWidget::keyPressEvent(event);
    }
}

void VideoPlayerPage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Takes focus, so Space and the arrows work after a click.
    setFocus();
    drag_.press(event->position(), qint64(event->timestamp()));
}

void VideoPlayerPage::mouseMoveEvent(QMouseEvent* event)
{
    const bool wasDragging = drag_.dragging;
    // Yields a step only once the tracker calls the gesture a drag; the first such step starts the
    // drag.
    const std::optional<qreal> dy = drag_.move(event->position(), qint64(event->timestamp()));
    if (!dy)
        return;
    if (!wasDragging)
        dragStart();
    dragUpdate(*dy);
}

void VideoPlayerPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (!drag_.pressed || event->button() != Qt::LeftButton)
        return;
    // A release gives a velocity only after a drag; otherwise it was a tap.
    if (const std::optional<qreal> velocity = drag_.release(qint64(event->timestamp()))) {
        dragEnd(*velocity);
        return;
    }
    const QString mark = video_->centreMark();
    const QPointF centre = QRectF(video_->geometry()).center();
    const QPointF d = event->position() - centre;
    // A tap within 32 px of the video's centre while it shows the play or replay mark toggles
    // playback; any other tap toggles the bars.
    if ((mark == u"play"_s || mark == u"replay"_s) && d.x() * d.x() + d.y() * d.y() <= 32 * 32)
        togglePlayPause();
    else
        toggleControls();
}

QCoro::Task<> VideoPlayerPage::save()
{
    // A second tap during a save is ignored; without a container nothing is saved.
    if (saving_)
        co_return;
    auto* container = state::containerOf(this);
    if (!container)
        co_return;
    // The page may be destroyed while the download is awaited; this is checked on resumption.
    QPointer<VideoPlayerPage> self(this);
    saving_ = true;
    refreshButtons();
    // A copy held across the suspension.
    const QString url = url_;
    // The title comes from another member: its last path segment, made safe, never over a file
    // already in Downloads.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // When no Downloads location is known, the temp directory is used.
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    const QString target = media_actions::freePath(dir, safeFileName(title_, u"video.mp4"_s));
    std::optional<QString> saved;
    try {
        const std::shared_ptr<FileDownloadService> downloads = container->read(fileDownloadServiceProvider);
        const FileDownloadService::Progress noProgress;
        // Streamed into "<target>.part" and renamed: no video in memory, no partial file.
        saved = co_await downloads->downloadToPath(url, target, noProgress, 30000);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // Only a living page restores its buttons and shows the result toast.
    saving_ = false;
    refreshButtons();
    if (saved)
        showAppSuccess(this, u"Đã lưu: "_s + *saved);
    else
        showAppError(this, u"Không lưu được video"_s);
}

} // namespace tl
