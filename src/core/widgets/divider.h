#pragma once

#include <QWidget>

namespace tl {

// A one-pixel rule in the theme's divider colour, optionally inset from both ends.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr, int inset = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int inset_;
};

} // namespace tl
