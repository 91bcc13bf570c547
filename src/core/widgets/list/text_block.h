#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTextLayout>

#include <vector>

class QPainter;

namespace tl::list {

// A paragraph (or several, split at '\n') laid out for painted rows: wraps at word boundaries,
// or anywhere inside a word longer than the line. The app's known emoji are drawn from its
// images in the flow of the text, like EmojiTextLayout; other emoji and Vietnamese marks come from
// the font fallbacks. The layout, its shaped glyphs and the emoji images are kept for the last
// width (and pixel ratio), so a repaint only draws and a hit test only looks up.
class TextBlock {
public:
    // A link over text positions [start, start + length) of the original text.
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
    // The position in the original text of the character at a point relative to the block's
    // top-left corner, -1 outside the text.
    int positionAt(QPointF point, int width) const;
    QString linkAt(QPointF point, int width) const;
    // The cursor position (between characters, in the original text) nearest to a point: above
    // the block it is 0, below it the end, beside a line that line's start or end. For selections.
    int cursorAt(QPointF point, int width) const;
    // Fills the boxes of the original text positions [start, end) laid out at `width`.
    void drawSelection(QPainter& painter, QPointF topLeft, int width, int start, int end, const QColor& color) const;

private:
    struct Run {
        QGlyphRun glyphs;
        bool link = false;
    };
    struct Emoji {
        int pos = 0; // in the laid-out text
        QString text;
        QRectF box; // for the current width
    };
    void layoutFor(int width) const;
    bool inLink(int displayPos, int* end) const;
    int displayPosition(int original) const;

    QString text_;
    QFont font_;
    qreal fontPx_ = 14;
    qreal lineHeight_ = 0;
    QList<Link> links_;
    std::vector<int> toOriginal_; // laid-out position -> original position (one past the end too)
    std::vector<std::pair<int, int>> linkSpans_; // laid-out [start, end) of each link
    mutable std::vector<Emoji> emoji_;
    mutable QTextLayout layout_;
    mutable int width_ = -1;
    mutable int height_ = 0;
    mutable int naturalWidth_ = -1;
    mutable std::vector<Run> runs_;
    mutable std::vector<QLineF> underlines_;
    mutable std::vector<QPixmap> pixmaps_;
    mutable qreal pixmapsDpr_ = 0;
};

} // namespace tl::list
