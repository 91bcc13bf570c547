#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace tl {

// One stadium-shaped chip of the chat list's filter bar; checked is the active filter.
class FilterChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit FilterChip(const QString& label, QWidget* parent = nullptr);
    static constexpr int kAnimationMs = 200;

    QSize sizeHint() const override;
    // 0 plain, 1 selected; between the two while the selection eases in or out.
    qreal selection() const { return selection_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* animation_ = nullptr;
    qreal selection_ = 0;
};

} // namespace tl
