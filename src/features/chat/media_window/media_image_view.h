#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QWidget>

class QPushButton;
class QTimer;

namespace tl {

class ImageLoader;

// One network picture, painted: decoded once at the size it is shown at, then zoomed, panned
// and turned by a QTransform (never a decode per wheel step). Once the zoom shows it larger than
// it was decoded, one full-size decode runs off the UI thread and replaces it. A load without
// progress for 12 s, a failed download or bytes that are no picture show the error box with
// its reason and "Thử lại".
class MediaImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 1.0;
    static constexpr qreal kMaxScale = 6.0;
    static constexpr int kStallMs = 12000;

    enum class Phase { Empty, Loading, Ready, Failed };

    explicit MediaImageView(QWidget* parent = nullptr);

    void setUrl(const QString& url);
    QString url() const { return url_; }
    Phase phase() const { return phase_; }
    // The reason the error box shows ("" unless failed).
    QString failureReason() const;

    // Zoom and pan, in widget coordinates.
    QTransform transform() const { return transform_; }
    qreal scale() const { return scaleOf(transform_); }
    void zoomBy(qreal factor, std::optional<QPointF> focal = std::nullopt);
    void resetView();
    int quarterTurns() const { return quarterTurns_; }
    void rotate(); // one quarter turn clockwise
    // The width the shown picture was decoded at (0 = full size).
    int decodeWidth() const { return decodeWidth_; }
    // Loads again after a failure (also what "Thử lại" does, through the window's retry tick).
    void retry();
    QPushButton* retryButton() const { return retryButton_; }
    // Tests shorten the 12 s of silence that count as a stall.
    void setStallTimeout(int ms);
    // A page dragging the picture to close it: moved down by `dy`, scaled about the centre; the
    // zoom is unchanged. The backdrop behind the picture (the window's near-black by default).
    void setDragDisplacement(qreal dy, qreal scale);
    void setBackdrop(const QColor& colour);
    // What a double click at scale 1 does: zoom by `factor` about the centre (the media window:
    // 2.4) or about the pointer (the main window's viewer: 2.6).
    void setDoubleClickZoom(qreal factor, bool aboutPointer);

    // The largest scale factor of `m` on either axis.
    static qreal scaleOf(const QTransform& m);
    // `current` zoomed by `factor` about `focal`, the scale kept within 1…6; identity at 1.
    static QTransform zoomed(const QTransform& current, qreal factor, QPointF focal);
    // The stall or error text the error box shows: line breaks as spaces, at most 160 characters.
    static QString reasonText(const QString& error);

signals:
    void retryRequested();
    void contextMenuWanted(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ImageLoader* loader() const;
    void start();
    void requestAt(int width);
    void onFinished(const QString& url, int width, bool ok);
    void markFailed(const QString& error);
    void maybeSharpen();
    void setTransform(const QTransform& m);
    QTransform clampPan(const QTransform& m) const;
    QRectF fittedRect() const; // the picture's place at scale 1, before the turn
    int wantedWidth() const;
    void layoutRetry();

    QString url_;
    Phase phase_ = Phase::Empty;
    QImage image_;
    int decodeWidth_ = -1;
    int pendingWidth_ = -1;
    bool stalled_ = false;
    QString error_;
    QTransform transform_;
    int quarterTurns_ = 0;
    QPointF dragFrom_;
    bool dragging_ = false;
    QTimer* stallTimer_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QPointer<ImageLoader> connectedLoader_;
    qreal displaceY_ = 0;
    qreal displaceScale_ = 1;
    QColor backdrop_ {0x0b, 0x0b, 0x0d};
    qreal doubleClickZoom_ = 2.4;
    bool doubleClickAtPointer_ = false;
};

} // namespace tl
