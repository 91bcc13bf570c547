#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QColor;
class QPainter;
class QPointF;
class QRectF;
class QTextDocument;

namespace tl {

namespace list {
class ListView;
}
class MessageBubble;

// The pointer selection in a row's HTML document (a bubble's HTML body, a post card's HTML), laid
// out `height` high: the cursor position nearest to `in` (relative to the document's top left; -1
// off the text unless `clamped`), the selected text with line breaks, and the document drawn at
// the painter's origin with the range [start, end) in the selection colour.
int htmlCursorAt(QTextDocument& doc, const QPointF& in, qreal height, bool clamped);
QString htmlSelectedText(QTextDocument& doc, int start, int end);
void drawHtml(QPainter& p, QTextDocument& doc, const QRectF& clip, const QColor& text, const QColor& link, int start,
    int end, const QColor& selection);

// Selecting text inside one bubble with the pointer: a press on a bubble's text and a drag
// select from there, held to that bubble's text whatever the pointer crosses; Ctrl+C copies it;
// any other press clears it. A press with Ctrl stays with the message multi-selection, and a
// press that never moves stays a click (links, chips and the row's own actions keep working).
class BubbleTextSelection : public QObject {
public:
    // Below this distance a press and release is a click, not a selection.
    static constexpr int kDragStart = 4;
    // A drag this close to the viewport's top or bottom edge, or beyond it, scrolls the list
    // (faster the further out) and keeps extending the selection.
    static constexpr int kScrollZone = 24;
    using BubbleAt = std::function<MessageBubble*(int row)>;
    using RowOf = std::function<int(const QString& messageId)>;
    BubbleTextSelection(list::ListView* view, BubbleAt bubbleAt, RowOf rowOf);
    ~BubbleTextSelection() override;

    bool hasSelection() const { return !messageId_.isEmpty() && end_ != anchor_; }
    const QString& messageId() const { return messageId_; }
    QString selectedText() const;
    void clear();
    bool isAutoScrolling() const { return autoScroll_.isActive(); }
    // Puts the selected text on the clipboard; false when nothing is selected.
    bool copy();
    // After the rows were rebuilt: the selection moves to the message's new row while its text
    // is the same, else it goes.
    void rowsRebuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageBubble* current() const;
    void apply();
    void extendTo(QPoint at);
    int overshoot() const;
    void autoScrollStep();

    QPointer<list::ListView> view_;
    BubbleAt bubbleAt_;
    RowOf rowOf_;
    QString messageId_;
    QString text_; // the selected text, to know the rebuilt row still shows it
    int row_ = -1;
    int anchor_ = 0;
    int end_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressAt_;
    QPoint lastAt_;
    QTimer autoScroll_;
};

} // namespace tl
