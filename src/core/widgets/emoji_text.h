#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <optional>

#include "src/core/theme/app_theme.h"

namespace tl {

// One emoji drawn from the app's image in a square of `size` logical pixels; when it has no
// image, the emoji text itself, centred, at a font size equal to the size.
class EmojiGlyph : public QWidget {
    Q_OBJECT
public:
    EmojiGlyph(const QString& emoji, qreal size, QWidget* parent = nullptr);
    QString emoji() const { return emoji_; }
    bool hasImage() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString emoji_;
    qreal size_;
};

// Lays out an emoji-aware text: known emoji become glyph images in the flow of the text, aligned
// to the middle of the line; at most `maxLines` lines, the last cut with an ellipsis. Usable from
// painted delegates; EmojiText wraps it in a widget.
class EmojiTextLayout {
public:
    EmojiTextLayout(const QString& text, const QFont& font, qreal fontPx, int maxLines = 0);
    ~EmojiTextLayout();

    // Lays out for a width and returns the size taken.
    QSizeF layout(qreal width);
    qreal naturalWidth() const; // one line, unbounded
    void draw(QPainter* painter, const QPointF& topLeft, const QColor& color) const;
    int lineCount() const;
    bool isElided() const { return elided_; }
    QString text() const { return text_; }

private:
    struct Glyph {
        int pos; // index of the placeholder in the display string
        QString emoji;
    };
    void build();

    QString text_;
    QFont font_;
    qreal fontPx_;
    int maxLines_;
    QString display_; // known emoji replaced by one placeholder each
    QList<Glyph> glyphs_;
    std::unique_ptr<QTextLayout> layout_;
    std::unique_ptr<QTextLayout> lastLine_; // the elided last line
    int lastLineStart_ = -1;
    QList<QGlyphRun> runs_; // the visible lines' glyphs, shaped once per layout
    mutable QList<QPixmap> glyphPixmaps_; // per glyph, for the pixel ratio last drawn at
    mutable qreal pixmapsDpr_ = 0;
    int visibleLines_ = 0;
    bool elided_ = false;
    qreal width_ = -1;
    QSizeF size_;
};

// A one-block text whose known emoji are drawn as glyphs, with a line limit and an ellipsis.
class EmojiText : public QWidget {
    Q_OBJECT
public:
    EmojiText(const QString& text, std::optional<TextStyle> style = std::nullopt, int maxLines = 1,
        QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setStyle(std::optional<TextStyle> style);
    bool isElided() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TextStyle resolved() const;
    void rebuild();

    QString text_;
    std::optional<TextStyle> style_;
    int maxLines_;
    mutable std::unique_ptr<EmojiTextLayout> layout_;
};

} // namespace tl
