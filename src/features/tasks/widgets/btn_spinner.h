#pragma once

// The small turning ring a button shows in place of its label while its action runs.

#include <QColor>
#include <QWidget>

class QPushButton;
class QTimer;

namespace tl {

class BtnSpinner : public QWidget {
    Q_OBJECT
public:
    explicit BtnSpinner(const QColor& colour, QWidget* parent = nullptr);
    QColor colour() const { return colour_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    int angle_ = 0;
    QTimer* timer_ = nullptr;
};

// Empties `button`'s label and centres a spinner of `colour` in it.
BtnSpinner* showBtnSpinner(QPushButton* button, const QColor& colour);

} // namespace tl
