#pragma once

#include <QColor>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "src/core/widgets/list/list_row.h"

namespace tl {

class EmojiTextLayout;
class ImageLoader;

// What one person row of the chat's sheets shows: the pinned messages, the reactions and the
// seen-by lists share it.
struct SheetPersonRowData {
    QString avatarUrl;
    QString name;
    qreal avatarRadius = 20;
    qreal avatarOpacity = 1;
    int nameWeight = 500;
    bool nameMuted = false; // on-surface-variant instead of on-surface
    QString nameTag; // "Bạn", in green after the name
    QString trailingText; // a time on the right of the name line
    QString subtitle; // emoji drawn as images
    int subtitleLines = 1;
    QString trailingEmoji; // a glyph at the end, 20 px
    bool closeButton = false; // a trailing X (action 1)
    // A removable row: the subtitle and the background turn red under the pointer.
    bool removable = false;
};

// The action of the trailing X.
inline constexpr int kSheetRowCloseAction = 1;

class SheetPersonRow : public list::ListRow {
public:
    SheetPersonRow(SheetPersonRowData data, QPointer<ImageLoader> images);
    ~SheetPersonRow() override;
    const SheetPersonRowData& data() const { return data_; }
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;
    int actionAt(QPoint point, int width) const override;

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;

private:
    qreal textLeft() const;
    qreal textRight(int width) const;
    QRectF closeRect(int width, int height) const;

    SheetPersonRowData data_;
    QPointer<ImageLoader> images_;
    std::unique_ptr<EmojiTextLayout> subtitle_;
    mutable qreal subtitleWidth_ = -1;
};

// A section heading in upper case ("ĐÃ XEM · 3").
class SheetSectionRow : public list::ListRow {
public:
    explicit SheetSectionRow(const QString& text);
    QString text() const { return text_; }
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;

private:
    QString text_;
};

} // namespace tl
