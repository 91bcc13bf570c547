#pragma once

#include <QDate>
#include <QHash>
#include <QWidget>

#include <memory>

#include "src/features/chat/media_window/media_window_app.h"

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace tl {
namespace state {
class ProviderContainer;
}
class MediaImageView;
class MediaRail;
class UserAvatar;
class MediaVideoView;
class VideoPlayer;
class VideoSeekBar;

// The media window's body: the current item (a painted picture or a video) with arrows, the
// bottom toolbar and the day rail; keys Escape, Space, arrows.
class MediaWindowBody : public QWidget {
    Q_OBJECT
public:
    explicit MediaWindowBody(state::ProviderContainer& container, QWidget* parent = nullptr);
    ~MediaWindowBody() override;

    int currentIndex() const { return index_; }
    const MediaWindowItem* currentItem() const;
    MediaPayloadPtr payload() const { return payload_; }
    bool railShown() const { return railShown_; }
    MediaImageView* imageView() const { return imageView_; }
    MediaRail* rail() const { return rail_; }
    MediaVideoView* videoView() const { return videoView_; }
    VideoPlayer* player() const { return player_.get(); }
    VideoSeekBar* seekBar() const { return seekBar_; }
    bool isMuted() const { return muted_; }
    void togglePlay();
    void toggleMute();
    // The toolbar's buttons by name ("forward", "download", "copy", "rotate", "zoomOut",
    // "zoomIn", "rail", "options", "previous", "next").
    QAbstractButton* button(const QString& name) const { return buttons_.value(name); }

    void goTo(int index);
    void toggleRail();
    void resetView();
    // Every failed picture of the window loads again (the centre and the rail alike).
    void retryFailedImages();
    // For tests: "today" of the day labels.
    void setToday(const QDate& today) { today_ = today; }

    void showContextMenu(const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyPayload(MediaPayloadPtr payload);
    void refresh();
    void syncVideo(const MediaWindowItem* item);
    void disposeVideo();
    void updatePlayButtons();
    QToolButton* addButton(QWidget* bar, const QString& name, const QString& icon, const QString& tip);

    MediaPayloadPtr payload_;
    int index_ = 0;
    bool railShown_ = true;
    QDate today_;
    QStackedWidget* centre_ = nullptr;
    MediaImageView* imageView_ = nullptr;
    MediaVideoView* videoView_ = nullptr;
    std::unique_ptr<VideoPlayer> player_;
    QString playingItemId_;
    bool muted_ = false;
    VideoSeekBar* seekBar_ = nullptr;
    QLayout* mainColumn_ = nullptr;
    QWidget* loading_ = nullptr;
    MediaRail* rail_ = nullptr;
    QWidget* toolbar_ = nullptr;
    UserAvatar* avatar_ = nullptr;
    QLabel* sender_ = nullptr;
    QLabel* time_ = nullptr;
    QHash<QString, QAbstractButton*> buttons_;
};

// The window's own title strip: the payload's title (drag to move, double-click to maximise),
// minimise, maximise/restore and close (which hides the window).
class MediaWindowTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit MediaWindowTitleBar(state::ProviderContainer& container, QWidget* parent = nullptr);
    QString title() const;
    QToolButton* maximizeButton() const { return maximize_; }
    QToolButton* closeButton() const { return close_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleMaximize();
    void updateMaximize();
    QLabel* title_ = nullptr;
    QToolButton* maximize_ = nullptr;
    QToolButton* close_ = nullptr;
};

// Title bar over body, on near black.
class MediaWindowRoot : public QWidget {
    Q_OBJECT
public:
    explicit MediaWindowRoot(state::ProviderContainer& container, QWidget* parent = nullptr);
    MediaWindowBody* body() const { return body_; }
    MediaWindowTitleBar* titleBar() const { return titleBar_; }

private:
    MediaWindowBody* body_ = nullptr;
    MediaWindowTitleBar* titleBar_ = nullptr;
};

} // namespace tl
