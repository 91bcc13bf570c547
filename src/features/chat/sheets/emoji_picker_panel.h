#pragma once

#include <QPixmap>
#include <QVector>
#include <QWidget>

class QScrollArea;

namespace tl {

// The grid of one emoji category: one painted widget whose glyphs are pixmaps made once per
// category, size and pixel ratio.
class EmojiGrid : public QWidget {
    Q_OBJECT
public:
    explicit EmojiGrid(QWidget* parent = nullptr);
    void setCategory(int index);
    int category() const { return category_; }
    int columns() const;
    qreal cellSize() const;
    // In this widget's coordinates; an empty rect outside the category.
    QRectF cellRect(int index) const;
    int cellAt(QPointF point) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void tapped(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QVector<QPixmap>& glyphs(qreal dpr) const;
    int columnsFor(int width) const;

    int category_ = 0;
    int hovered_ = -1;
    int pressed_ = -1;
    // Per category: the glyphs at the ratio they were made for.
    mutable QVector<QVector<QPixmap>> glyphs_;
    mutable QVector<qreal> glyphsDpr_;
};

// The built-in emoji in seven categories behind a row of tabs; every tap is reported and the
// panel never closes itself. Each opening starts on the first category.
class EmojiPickerPanel : public QWidget {
    Q_OBJECT
public:
    explicit EmojiPickerPanel(int height, QWidget* parent = nullptr);
    int category() const;
    void setCategory(int index);
    EmojiGrid* grid() const { return grid_; }
    // The tab's rect in this widget's coordinates.
    QRect tabRect(int index) const;

signals:
    void emojiTapped(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    EmojiGrid* grid_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

} // namespace tl
