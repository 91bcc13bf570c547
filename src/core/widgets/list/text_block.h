#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace tl::list {

// A paragraph (or several, split at '\n') laid out for painted rows: wraps at word boundaries,
// or anywhere inside a word longer than the line; emoji and Vietnamese combining marks come from
// the font fallbacks. The layout is kept for the last width, so painting and hit tests reuse it.
class TextBlock {
public:
    struct Link {
        int start = 0;
        int length = 0;
        QString url;
    };

    TextBlock() = default;
    TextBlock(const QString& text, const QFont& font, qreal lineHeight = 0, QList<Link> links = {});
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }
    // The widest paragraph without wrapping, rounded up.
    int naturalWidth() const;
    int heightForWidth(int width) const;
    int lineCount(int width) const;

    // Paints the block laid out at `width` with its top-left corner at `topLeft`.
    void draw(QPainter& painter, QPointF topLeft, int width, const QColor& color, const QColor& linkColor) const;
    // The cursor position at a point relative to the block's top-left corner, -1 outside the text.
    int positionAt(QPointF point, int width) const;
    QString linkAt(QPointF point, int width) const;

private:
    void layoutFor(int width) const;

    QString text_;
    QFont font_;
    qreal lineHeight_ = 0;
    QList<Link> links_;
    mutable QTextLayout layout_;
    mutable int width_ = -1;
    mutable int height_ = 0;
    mutable int naturalWidth_ = -1;
    mutable QColor formatsColor_;
    mutable QList<QTextLayout::FormatRange> linkFormats_;
};

} // namespace tl::list
