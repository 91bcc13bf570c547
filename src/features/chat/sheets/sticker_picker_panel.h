#pragma once

#include <QWidget>

#include <optional>

#include "src/core/models/status_sticker.h"

namespace tl {

// The eighteen status stickers as chips in a wrapping flow, painted in one widget.
class StickerFlow : public QWidget {
    Q_OBJECT
public:
    explicit StickerFlow(QWidget* parent = nullptr);
    // The chip of sticker `index` (table order) at the current width.
    QRectF chipRect(int index) const;
    int chipAt(QPointF point) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void tapped(const tl::StatusSticker& sticker);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QRectF> layoutFor(int width) const;

    QList<qreal> chipWidths_;
    QList<QRectF> rects_;
    int pressed_ = -1;
};

// The status-sticker panel: header, divider and the chips; 340 px high and no drag handle when
// no height is given. It only reports the tapped sticker.
class StickerPickerPanel : public QWidget {
    Q_OBJECT
public:
    explicit StickerPickerPanel(std::optional<int> height = std::nullopt, QWidget* parent = nullptr);
    bool hasDragHandle() const { return handle_; }
    StickerFlow* flow() const { return flow_; }
    // Top margin of the header (10 under the handle, 16 without it).
    int headerTop() const { return handle_ ? 10 : 16; }

signals:
    void stickerTapped(const tl::StatusSticker& sticker);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool handle_ = false;
    StickerFlow* flow_ = nullptr;
};

} // namespace tl
