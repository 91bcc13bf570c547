#pragma once

// The full view of a picture the composer holds: black, the picture fitted, zoomed by the wheel
// or a pinch (0.8 to 4 times), dragged to pan, reset by a double click; Escape, the close
// button or a tap closes it.

#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

class QTimer;

namespace tl {

class ModalRoute;

class FullImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 0.8;
    static constexpr qreal kMaxScale = 4.0;
    static constexpr qreal kWheelStep = 1.2;

    FullImageView(QImage image, ModalRoute* route, QWidget* parent = nullptr);

    // A dialog that closes only by its button, Escape or a tap outside it turns this off.
    void setClosesOnTap(bool on) { closesOnTap_ = on; }
    // The picture at its own size, with room for the close button.
    QSize sizeHint() const override;
    QTransform transform() const { return transform_; }
    qreal scale() const;
    void zoomBy(qreal factor, QPointF focal);
    void resetView();
    // Where the picture sits at scale 1.
    QRectF fittedRect() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void done();

    QImage image_;
    QPointer<ModalRoute> route_;
    QWidget* close_ = nullptr;
    QTransform transform_;
    QPointF pressAt_;
    QPointF dragFrom_;
    bool pressed_ = false;
    bool dragged_ = false;
    bool skipRelease_ = false;
    bool closesOnTap_ = true;
    // A tap closes once it is clear that no second tap makes it a double click.
    QTimer* tapClose_ = nullptr;
};

// Opens the full view over the window of `context`; returns at once.
void showFullImage(QWidget* context, const QImage& image);

} // namespace tl
