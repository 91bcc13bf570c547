#pragma once

#include "src/features/chat/views/composer/composer_rules.h"

#include <QTextEdit>

#include <functional>

namespace tl {

// The composer's text field: plain text only, 1 to 5 lines high and then scrolling. It keeps the
// mention ranges in step with every change (by the texts' common prefix) and draws the live
// styling as extra formats of the text layout, set again only on the blocks whose stretches
// changed. Keys go to `keyHandler` first; what it leaves reaches the field as usual.
class ComposerInput : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5;
    static constexpr int kFontPx = 16;
    static constexpr int kMarkerPx = 14;

    explicit ComposerInput(QWidget* parent = nullptr);

    std::function<bool(QKeyEvent*)> keyHandler;

    QString text() const { return text_; }
    // Replaces the whole text (no mention ranges survive) with a collapsed caret at `caret`
    // (the end when negative).
    void setText(const QString& text, int caret = -1);
    const QList<TextRange>& mentionRanges() const { return ranges_; }
    void addMentionRange(int start, int end);
    int restyledBlocks() const { return restyledBlocks_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After every change of the text or the selection (the design's value listener).
    void valueChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    void onContentsChanged();
    void restyle();
    void updateHeight();

    QString text_;
    QList<TextRange> ranges_;
    QList<StyleRange> styles_;
    bool replacing_ = false;
    bool restyling_ = false;
    int restyledBlocks_ = 0;
    int lastHeight_ = 0;
};

} // namespace tl
