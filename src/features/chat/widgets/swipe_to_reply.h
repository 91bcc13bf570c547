#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QVariantAnimation;

namespace tl {

namespace list {
class ListView;
}
class MessageBubble;

// Drag a message of a history sideways to answer it: the row follows the pointer up to 72 px (to
// the right for other members' messages, to the left for one's own), arms at 52 px and, released
// armed, asks for the reply once; the row then slides back in 220 ms. Taps and clicks that never
// become a horizontal drag stay with the list.
class SwipeToReply : public QObject {
public:
    static constexpr qreal kMaxDrag = 72, kArm = 52;
    using BubbleAt = std::function<MessageBubble*(int row)>;
    SwipeToReply(list::ListView* view, BubbleAt bubbleAt, std::function<void(int row)> onReply);
    ~SwipeToReply() override;

    int draggedRow() const { return row_; }
    bool isArmed() const { return armed_; }
    // Light haptic on arming: nothing to feel on a desktop, counted for tests.
    int armings() const { return armings_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOffset(qreal dx);
    void release();

    QPointer<list::ListView> view_;
    BubbleAt bubbleAt_;
    std::function<void(int)> onReply_;
    QVariantAnimation* return_ = nullptr;
    int row_ = -1;
    bool toRight_ = true;
    bool dragging_ = false;
    bool armed_ = false;
    int armings_ = 0;
    QPoint start_;
    qreal dx_ = 0;
    qreal releasedAt_ = 0;
};

} // namespace tl
