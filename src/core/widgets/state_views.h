#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;
class QTimer;

namespace tl {

// Fills a page or list that has nothing to show yet: an illustrated icon that pulses gently,
// a title, an optional explanation and an optional action; framed in a dashed card on request.
// Pulses once, out and back, each time it is shown.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& icon, const QString& title, const QString& subtitle = {}, QWidget* action = nullptr,
        bool framed = false, QWidget* parent = nullptr);
    bool isPulsing() const;
    // A still view (no pulse), for stand-ins that stay on screen for long.
    void setAnimated(bool animated);
    qreal pulseScale() const { return scale_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Illustration;
    // The pulse wakes only when the drawn circle changes by half a pixel, not every animation
    // frame: a page left on the empty state costs next to nothing while idle.
    void startPulse();
    void stopPulse();
    void pulseStep();
    Illustration* illustration_ = nullptr;
    QTimer* pulse_ = nullptr;
    qint64 pulseStartMs_ = 0;
    qreal scale_ = 0.92;
    bool framed_ = false;
    bool animated_ = true;
};

// A failed load: a cloud on a tinted circle, the message, and "Thử lại", which always shows.
class ErrorView : public QWidget {
    Q_OBJECT
public:
    ErrorView(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);
    QWidget* retryButton() const { return retry_; }

private:
    QWidget* retry_ = nullptr;
};

// A circular spinner (stroke 2.6) centred in the space; turns only while visible.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(QWidget* parent = nullptr);
    bool isSpinning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* spin_ = nullptr;
};

// Placeholder rows shaped like chat-list rows, fading together between 40 % and 100 %.
class SkeletonList : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonList(int rows = 9, QWidget* parent = nullptr);
    int rowCount() const { return rows_; }
    bool isPulsing() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int rows_;
    qreal opacity_ = 0.4;
    QVariantAnimation* pulse_ = nullptr;
};

// The dashed rounded outline of a framed empty state: dashes of 6 with gaps of 5 along each
// contour, the last dash cut at the contour's end, stroked 1.6 wide.
void paintDashedRRect(QPainter* painter, const QSizeF& size, const QColor& color);

} // namespace tl
