#pragma once

#include <QPointer>

#include "src/core/services/video_player.h"
#include <QWidget>

class QVariantAnimation;

namespace tl {

class VideoPoster;

// A playing video of the media window: the poster until the first frame, then the frames
// (contained, faded in over 180 ms), and in the middle a spinner while it loads or buffers, or
// the play/replay button while it does not play. A click toggles playback.
class MediaVideoView : public QWidget {
    Q_OBJECT
public:
    explicit MediaVideoView(QWidget* parent = nullptr);

    // The player to show (none: only the poster); the poster of `url`.
    void setPlayer(VideoPlayer* player, const QString& posterUrl);
    VideoPlayer* player() const { return player_; }
    // What the middle shows: "spinner", "play", "replay" or "" (while playing).
    QString centreMark() const;
    // The full-screen page hides the middle mark while the video is dragged.
    void setCentreMarkShown(bool shown);

signals:
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<VideoPlayer> player_;
    VideoPoster* poster_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    qreal opacity_ = 0;
    bool markShown_ = true;
};

} // namespace tl
