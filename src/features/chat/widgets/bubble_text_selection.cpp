/*
 * Lets the user select text within one message bubble of a list by dragging, copy it with the copy
 * shortcut, and drop it with Escape or a new press. One event filter on the viewport follows
 * press, move and release, and one on the list handles keys. The selection is held as message id,
 * row and two document positions, and is pushed into the bubble, which paints it and reports its
 * text. A timer scrolls while a drag stays in an edge zone, and rowsRebuilt finds the message
 * again after the rows change. The free functions serve rich-text bodies: hit test, selected text
 * and drawing.
 */
#include "src/features/chat/widgets/bubble_text_selection.h"

#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/widgets/message_bubble.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>

namespace tl {

// Above the text gives position 0 and below it the last position; in between, an exact hit returns
// -1 off the text, while a clamped one takes the nearest position.
int htmlCursorAt(QTextDocument& doc, const QPointF& in, qreal height, bool clamped)
{
    if (in.y() < 0)
        return 0;
    if (in.y() >= height)
        return doc.characterCount() - 1;
    return doc.documentLayout()->hitTest(in, clamped ? Qt::FuzzyHit : Qt::ExactHit);
}

QString htmlSelectedText(QTextDocument& doc, int start, int end)
{
    QTextCursor cursor(&doc);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Paragraph and line separators of the document become line breaks.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
}

// Only a range with start below end is drawn, with the selection colour as its background, so
// callers pass the smaller position first.
void drawHtml(QPainter& p, QTextDocument& doc, const QRectF& clip, const QColor& text, const QColor& link, int start,
    int end, const QColor& selection)
{
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, text);
    ctx.palette.setColor(QPalette::Link, link);
    ctx.clip = clip;
    if (end > start) {
        QAbstractTextDocumentLayout::Selection range;
        range.cursor = QTextCursor(&doc);
        range.cursor.setPosition(start);
        range.cursor.setPosition(end, QTextCursor::KeepAnchor);
        range.format.setBackground(selection);
        ctx.selections.append(range);
    }
    doc.documentLayout()->draw(&p, ctx);
}

// Parented to the view, so it is destroyed with it. Mouse events reach the viewport and keys reach
// the list, hence the two filters; the 16 ms timer gives about 60 scroll steps a second.
BubbleTextSelection::BubbleTextSelection(list::ListView* view, BubbleAt bubbleAt, RowOf rowOf)
    : QObject(view)
    , view_(view)
    , bubbleAt_(std::move(bubbleAt))
    , rowOf_(std::move(rowOf))
{
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    autoScroll_.setInterval(16);
    connect(&autoScroll_, &QTimer::timeout, this, &BubbleTextSelection::autoScrollStep);
}

BubbleTextSelection::~BubbleTextSelection() = default;

MessageBubble* BubbleTextSelection::current() const
{
    // A row out of range, or a row that now shows another message, yields null, so an outdated row
    // never selects in the wrong bubble.
    if (!view_ || row_ < 0 || !view_->source() || row_ >= view_->source()->rowCount())
        return nullptr;
    MessageBubble* b = bubbleAt_(row_);
    return b && b->message().id == messageId_ ? b : nullptr;
}

void BubbleTextSelection::apply()
{
    // Caches the text that rowsRebuilt compares against, and repaints the row.
    if (MessageBubble* b = current()) {
        b->setTextSelection(anchor_, end_);
        text_ = b->selectedText();
        view_->updateRow(row_);
    }
}

QString BubbleTextSelection::selectedText() const
{
    const MessageBubble* b = hasSelection() ? current() : nullptr;
    return b ? b->selectedText() : QString();
}

void BubbleTextSelection::extendTo(QPoint at)
{
    if (MessageBubble* b = current()) {
        // The viewport point is moved into row coordinates; clamped, so a pointer past the text
        // still gets the nearest position.
        end_ = b->textCursorAt(at - view_->rowRect(row_).topLeft(), view_->viewport()->width(), true);
        apply();
    }
}

// How far the pointer is into the scroll zone at either edge (negative: the top); only a drag
// heading that way counts, so a press near an edge does not set the list moving.
int BubbleTextSelection::overshoot() const
{
    const int height = view_->viewport()->height();
    // A pointer 10 px past the top zone's inner edge while moving up gives -10; below, the sign is
    // positive.
    if (lastAt_.y() < kScrollZone && lastAt_.y() < pressAt_.y())
        return lastAt_.y() - kScrollZone;
    if (lastAt_.y() > height - kScrollZone && lastAt_.y() > pressAt_.y())
        return lastAt_.y() - (height - kScrollZone);
    return 0;
}

void BubbleTextSelection::autoScrollStep()
{
    // Stops once the drag ends, the pointer leaves the zone, or the message's row is gone.
    const int over = view_ && dragging_ ? overshoot() : 0;
    if (over == 0 || !current()) {
        autoScroll_.stop();
        return;
    }
    // The step grows with depth and is capped at 40: over -10 scrolls 2 + 5 = 7 px up. The
    // selection is then extended to the last pointer, since the text has moved under it.
    const int step = std::min(40, 2 + std::abs(over) / 2);
    view_->scrollBy(over < 0 ? -step : step);
    extendTo(lastAt_);
}

void BubbleTextSelection::clear()
{
    autoScroll_.stop();
    // The bubble's painted selection is cleared while the row is still known, before the state is
    // forgotten.
    if (MessageBubble* b = current()) {
        b->setTextSelection(0, 0);
        view_->updateRow(row_);
    }
    messageId_.clear();
    text_.clear();
    row_ = -1;
    anchor_ = end_ = 0;
    pressed_ = dragging_ = false;
}

// Returns whether text was copied, so the copy shortcut is consumed only when there was something
// to copy.
bool BubbleTextSelection::copy()
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void BubbleTextSelection::rowsRebuilt()
{
    if (messageId_.isEmpty())
        return;
    // Kept only if, at the row now found by message id, the same positions give the same text as
    // the last apply; otherwise, as when the message has changed, it is cleared.
    const QString id = messageId_, text = text_;
    row_ = rowOf_(id);
    MessageBubble* b = current();
    if (!b) {
        clear();
        return;
    }
    b->setTextSelection(anchor_, end_);
    if (b->selectedText() != text)
        clear();
}

bool BubbleTextSelection::eventFilter(QObject* watched, QEvent* event)
{
    if (!view_)
        return false;
    if (watched == view_) {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->matches(QKeySequence::Copy))
            return copy();
        if (e->key() == Qt::Key_Escape && hasSelection()) {
            clear();
            return true;
        }
        return false;
    }
    if (watched != view_->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = e->position().toPoint();
        const int row = view_->rowAt(at);
        // A right click over the selection keeps it (the menu may copy it).
        if (e->button() == Qt::RightButton && hasSelection() && row == row_)
            return false;
        // Any other press drops the old selection first; a right or middle press, a Ctrl-click or
        // a press outside rows then starts none.
        clear();
        if (e->button() != Qt::LeftButton || (e->modifiers() & Qt::ControlModifier) || row < 0)
            return false;
        MessageBubble* b = bubbleAt_(row);
        const int width = view_->viewport()->width();
        const QPoint inRow = at - view_->rowRect(row).topLeft();
        // Unclamped: a press off the text gives -1 and starts no selection.
        const int pos = b ? b->textCursorAt(inRow, width, false) : -1;
        if (pos < 0)
            return false;
        messageId_ = b->message().id;
        row_ = row;
        anchor_ = end_ = pos;
        pressed_ = true;
        pressAt_ = at;
        // Ctrl+C reaches the list only while it has the focus.
        view_->setFocus(Qt::MouseFocusReason);
        // The press is not consumed, so the list still sees it as a possible click.
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(e->buttons() & Qt::LeftButton))
            return false;
        const QPoint at = e->position().toPoint();
        // Moves shorter than kDragStart stay with the list as part of a tap; once dragging, every
        // move extends.
        if (!dragging_ && (at - pressAt_).manhattanLength() < kDragStart)
            return false;
        MessageBubble* b = current();
        if (!b) {
            clear();
            return false;
        }
        dragging_ = true;
        lastAt_ = at;
        extendTo(at);
        // Started once; autoScrollStep stops it itself when scrolling no longer applies.
        if (overshoot() != 0 && !autoScroll_.isActive())
            autoScroll_.start();
        return true; // the drag belongs to the selection, not to a swipe
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || !pressed_)
            return false;
        pressed_ = false;
        const bool dragged = dragging_;
        dragging_ = false;
        autoScroll_.stop();
        // A press and release with no text selected leaves no state behind.
        if (!hasSelection())
            clear();
        // A drag that selected text is no click on the link or chip where it ended.
        return dragged;
    }
    default:
        return false;
    }
}

} // namespace tl
