#pragma once

#include <QAbstractButton>

namespace tl {

// One stadium-shaped chip of the chat list's filter bar; checked is the active filter.
class FilterChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit FilterChip(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tl
