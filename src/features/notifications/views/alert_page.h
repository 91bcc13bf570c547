#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <chrono>

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace tl {

// A full-width button of the red alert pages: white with red text, or plain white text.
class AlertButton : public QAbstractButton {
    Q_OBJECT
public:
    AlertButton(const QString& text, bool filled, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool filled_;
};

// The red full-window page of the urgent alert and the buzz: a pulsing white bell in a
// translucent circle, a caption, texts, and buttons at the bottom.
class AlertPage : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kRed = 0xFFDC2626;

    AlertPage(const QString& caption, std::chrono::milliseconds pulseHalf, QWidget* parent = nullptr);

    // A centred white text of at most `maxLines` lines.
    QLabel* addText(const QString& text, int pixelSize, bool bold, int maxLines);
    void addButton(AlertButton* button);
    qreal pulseScale() const { return scale_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* texts_;
    QVBoxLayout* buttons_;
    QVariantAnimation* pulse_;
    qreal scale_ = 1.0;
};

} // namespace tl
