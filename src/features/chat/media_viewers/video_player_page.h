#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "src/features/chat/media_viewers/pointer_drag.h"

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace tl {

class GuardTimer;
class MediaVideoView;
class VideoPlayer;
class VideoSeekBar;

// One video over the whole main window: title and size, mute, download and close above, the
// shared seek bar below, a large play button in the middle. The controls fade out 3 s into
// playback and come back on a tap, a pause or the end. Escape, the close button or a drag
// downwards closes it; the background fades as the video is dragged.
class VideoPlayerPage : public QWidget {
    Q_OBJECT
public:
    using TimerStarter = std::function<std::unique_ptr<GuardTimer>(
        std::chrono::milliseconds delay, bool periodic, std::function<void()> fire)>;
    static constexpr std::chrono::milliseconds kHideAfter {3000};

    VideoPlayerPage(QString title, qint64 size, QString url, QWidget* parent = nullptr);
    ~VideoPlayerPage() override;

    // Pushes the page over the window holding `context`; nothing comes back.
    static void open(QWidget* context, const QString& title, qint64 size, const QString& url);

    VideoPlayer* player() const { return player_.get(); }
    VideoSeekBar* seekBar() const { return seekBar_; }
    MediaVideoView* videoView() const { return video_; }
    // "close", "mute", "download".
    QAbstractButton* button(const QString& name) const { return buttons_.value(name); }
    QLabel* sizeLabel() const { return sizeLabel_; }
    // Whether the controls are meant to be visible (a drag hides them without changing this).
    bool controlsVisible() const { return controlsVisible_; }
    // Whether they are on screen now: visible and the page not dragged.
    bool controlsShown() const;
    bool isMuted() const { return muted_; }
    bool isSaving() const { return saving_; }
    qreal dragOffset() const { return offset_; }
    bool isDragged() const;
    // Tests fire the hide timer by hand (a QTimer unless set, before the page is shown).
    void setTimerStarter(TimerStarter starter) { startTimer_ = std::move(starter); }

    void togglePlayPause();
    void seekBy(qint64 stepMs);
    void toggleMute();
    void toggleControls();
    // The vertical drag of the whole page, in logical pixels; the velocity in pixels per second.
    void dragStart();
    void dragUpdate(qreal dy);
    void dragEnd(qreal velocity);
    // Streams the video into Downloads (never over a file there), with its toasts.
    QCoro::Task<> save();

signals:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Shade;
    class SavingRing;
    void start();
    void scheduleHide();
    void setControlsVisible(bool visible);
    void updateControls();
    void setOffset(qreal offset);
    void layoutVideo();
    void refreshButtons();
    qreal dragProgress() const;

    QString title_;
    qint64 size_ = 0;
    QString url_;
    std::unique_ptr<VideoPlayer> player_;
    MediaVideoView* video_ = nullptr;
    VideoSeekBar* seekBar_ = nullptr;
    Shade* top_ = nullptr;
    Shade* bottom_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    SavingRing* ring_ = nullptr;
    QHash<QString, QAbstractButton*> buttons_;
    TimerStarter startTimer_;
    std::unique_ptr<GuardTimer> hideTimer_;
    QVariantAnimation* snapBack_ = nullptr;
    bool started_ = false;
    bool controlsVisible_ = true;
    bool shownBefore_ = true; // what updateControls last applied
    bool muted_ = false;
    bool saving_ = false;
    qreal offset_ = 0;
    PointerDrag drag_;
};

} // namespace tl
