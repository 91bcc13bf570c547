#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;
class QTimer;
class QVariantAnimation;

namespace tl {

// The product mark: the brand tile with the chat icon, its corners and the icon's inset scaled to
// `tile` (the splash shows it at 84 px, the tray at 64).
void paintAppMark(QPainter& painter, const QRectF& tile);

// The page shown while the sign-in outcome is pending: the product mark, its name and a small
// progress circle, fading in and growing once over 520 ms. No controls.
class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(QWidget* parent = nullptr);
    qreal progress() const { return t_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* intro_ = nullptr;
    QTimer* spinner_ = nullptr;
    qreal t_ = 0;
    qreal spin_ = 0;
};

} // namespace tl
