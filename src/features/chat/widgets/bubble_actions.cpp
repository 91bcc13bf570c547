#include "src/features/chat/widgets/bubble_actions.h"

#include "platform/state/widget_watch.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/widgets/bubble_openers.h"
#include "src/features/chat/widgets/message_bubble.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace tl {

void activateBubbleAction(
    list::ListView* view, int row, const MessageBubble& bubble, int action, const MessageBubbleCallbacks& cb)
{
    const Message& m = bubble.message();
    const int index = bubbleActionIndex(action);
    switch (bubbleActionKind(action)) {
    case BubbleAction::Avatar: {
        const QRect avatar = bubble.avatarRect(view->viewport()->width());
        if (avatar.isEmpty() || !cb.onAvatar)
            return;
        const QPoint centre = view->rowRect(row).topLeft() + avatar.center();
        cb.onAvatar(view->viewport()->mapTo(view->window(), centre));
        return;
    }
    case BubbleAction::Quote:
        if (cb.onReplyQuote)
            cb.onReplyQuote();
        return;
    case BubbleAction::EditedMark:
        if (cb.onEditHistory)
            cb.onEditHistory();
        return;
    case BubbleAction::Reaction: {
        const auto groups = bubble::groupReactions(m.reactions);
        if (index < groups.size() && cb.onReactionList)
            cb.onReactionList(groups[index].key, m.reactions);
        return;
    }
    case BubbleAction::Image:
    case BubbleAction::Video: {
        auto* container = state::containerOf(view);
        const auto opener = container ? container->read(chatMediaOpenerProvider) : nullptr;
        if (!opener)
            return;
        if (bubbleActionKind(action) == BubbleAction::Video) {
            if (const auto f = bubble::fileOf(m))
                opener->openVideo(view, f->url, f->fileName, f->fileSize);
            return;
        }
        ChatMediaRequest r;
        r.groupId = m.groupId;
        r.messageId = m.id;
        r.createdAt = m.createdAt;
        r.senderAvatarUrl = m.sender.avatarUrl.value_or(QString());
        r.senderName = m.sender.displayName;
        if (m.isMultiImage()) {
            const auto files = bubble::filesOf(m);
            if (!files || files->isEmpty())
                return;
            const int i = qBound(0, index, int(files->size()) - 1);
            r.file = files->at(i);
            r.itemId = bubble::imageItemId(m.id, i);
        } else {
            const auto f = bubble::fileOf(m);
            if (!f)
                return;
            r.file = *f;
            r.itemId = m.id;
        }
        opener->openImage(view, r);
        return;
    }
    case BubbleAction::None:
    case BubbleAction::Content: // the room's bubble states act on their own bodies
        return;
    }
}

void activateBubbleLink(QWidget* context, const QString& link, const MessageBubbleCallbacks& cb)
{
    if (const auto name = mentionFromLink(link)) {
        if (cb.onMention)
            cb.onMention(*name);
        return;
    }
    openMessageLink(context, link);
}

ReactionTooltips::ReactionTooltips(list::ListView* view, BubbleAt bubbleAt)
    : QObject(view)
    , view_(view)
    , bubbleAt_(std::move(bubbleAt))
{
    rest_.setSingleShot(true);
    rest_.setInterval(400);
    connect(&rest_, &QTimer::timeout, this, [this] { show(); });
    view->viewport()->installEventFilter(this);
    view->viewport()->setMouseTracking(true);
}

bool ReactionTooltips::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        at_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!shown_.isEmpty()) {
            QToolTip::hideText();
            shown_.clear();
        }
        if (wide_)
            rest_.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
        rest_.stop();
        QToolTip::hideText();
        shown_.clear();
        break;
    case QEvent::ToolTip:
        return true; // ours come from the rest timer
    default:
        break;
    }
    return false;
}

void ReactionTooltips::show()
{
    if (!view_ || !wide_)
        return;
    const int row = view_->rowAt(at_);
    const MessageBubble* bubble = row >= 0 ? bubbleAt_(row) : nullptr;
    if (!bubble)
        return;
    const QRect rowRect = view_->rowRect(row);
    const int width = view_->viewport()->width();
    const int action = bubble->actionAt(at_ - rowRect.topLeft(), width);
    if (bubbleActionKind(action) != BubbleAction::Reaction)
        return;
    const int index = bubbleActionIndex(action);
    const QRectF chip = bubble->chipRect(width, index).translated(rowRect.topLeft());
    shown_ = bubble->chipTooltip(index);
    const QPoint above = view_->viewport()->mapToGlobal(QPoint(int(chip.left()), int(chip.top()) - 28));
    QToolTip::showText(above, shown_, view_->viewport());
}

} // namespace tl
