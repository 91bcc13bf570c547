#pragma once

#include <QList>
#include <QWidget>

namespace tl {

// A small wrapping row of chips, 6 px apart both ways; its height follows its width.
class ChipFlow : public QWidget {
public:
    using QWidget::QWidget;
    void add(QWidget* chip);
    void clear();
    const QList<QWidget*>& chips() const { return chips_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int w, bool move) const;
    QList<QWidget*> chips_;
};

} // namespace tl
