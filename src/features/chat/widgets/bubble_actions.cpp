/*
 * Turns a bubble's action codes and links into callbacks. activateBubbleAction splits the code
 * into a kind and an index. It then calls the matching callback in MessageBubbleCallbacks, or the
 * media opener read from the view's state container; a missing callback or opener makes the action
 * do nothing. reactionTipAt maps the pointer to a reaction chip's tooltip and rectangle.
 * ReactionTooltips feeds that into RowTooltips only while a shared flag is true.
 */
#include "src/features/chat/widgets/bubble_actions.h"

#include "platform/state/widget_watch.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/widgets/bubble_openers.h"
#include "src/features/chat/widgets/message_bubble.h"

namespace tl {

void activateBubbleAction(
    list::ListView* view, int row, const MessageBubble& bubble, int action, const MessageBubbleCallbacks& cb)
{
    const Message& m = bubble.message();
    const int index = bubbleActionIndex(action);
    switch (bubbleActionKind(action)) {
    case BubbleAction::Avatar: {
        // The rectangle is in row coordinates at the viewport's width; an empty rectangle means
        // the bubble shows no avatar.
        const QRect avatar = bubble.avatarRect(view->viewport()->width());
        if (avatar.isEmpty() || !cb.onAvatar)
            return;
        // Adding the row's top-left corner turns the centre into viewport coordinates, which are
        // then mapped into the window for the callback.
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
        // The index counts grouped reactions, and an index past the last group is ignored.
        const auto groups = bubble::groupReactions(m.reactions);
        if (index < groups.size() && cb.onReactionList)
            cb.onReactionList(groups[index].key, m.reactions);
        return;
    }
    case BubbleAction::Image:
    case BubbleAction::Video: {
        // With no container, or no opener provided in it, images and videos open nothing.
        auto* container = state::containerOf(view);
        const auto opener = container ? container->read(chatMediaOpenerProvider) : nullptr;
        if (!opener)
            return;
        // A video opens straight from its file's URL, name and size, with no ChatMediaRequest.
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
            // The index is clamped into the file list, so index 5 with three files opens the third
            // file.
            const int i = qBound(0, index, int(files->size()) - 1);
            r.file = files->at(i);
            // Each image of a grid gets an item id derived from the message id and its position; a
            // single image uses the message id itself.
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

// Mention links never reach openMessageLink, even when no onMention callback is set.
void activateBubbleLink(QWidget* context, const QString& link, const MessageBubbleCallbacks& cb)
{
    if (const auto name = mentionFromLink(link)) {
        if (cb.onMention)
            cb.onMention(*name);
        return;
    }
    openMessageLink(context, link);
}

std::optional<RowTip> reactionTipAt(const MessageBubble& bubble, QPoint inRow, int width)
{
    const int action = bubble.actionAt(inRow, width);
    if (bubbleActionKind(action) != BubbleAction::Reaction)
        return std::nullopt;
    const int index = bubbleActionIndex(action);
    return RowTip {bubble.chipTooltip(index), bubble.chipRect(width, index), 400};
}

// Built this way, tips are always on, because the delegated constructor gets a fresh flag set to
// true.
ReactionTooltips::ReactionTooltips(list::ListView* view, BubbleAt bubbleAt)
    : ReactionTooltips(view, std::move(bubbleAt), std::make_shared<bool>(true))
{
}

ReactionTooltips::ReactionTooltips(list::ListView* view, BubbleAt bubbleAt, std::shared_ptr<bool> wide)
    : RowTooltips(view,
        [bubbleAt = std::move(bubbleAt), wide](int row, QPoint inRow, int width) -> std::optional<RowTip> {
            // The flag is read on every hover, so whoever shares it can switch tips off; while it
            // is false, bubbleAt is not called.
            const MessageBubble* bubble = *wide ? bubbleAt(row) : nullptr;
            return bubble ? reactionTipAt(*bubble, inRow, width) : std::nullopt;
        })
    , wide_(std::move(wide))
{
}

} // namespace tl
