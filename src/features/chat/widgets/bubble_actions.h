#pragma once

#include "src/core/models/message.h"
#include "src/features/chat/widgets/row_tooltips.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

namespace tl {

namespace list {
class ListView;
}
class MessageBubble;

// What the room does with a bubble's points; a missing callback leaves that point inert.
struct MessageBubbleCallbacks {
    std::function<void()> onReplyQuote;
    std::function<void()> onEditHistory;
    std::function<void(QPoint windowPos)> onAvatar; // the avatar's centre
    std::function<void(const QString& name)> onMention;
    // A reaction chip: the reaction list of the message, opened at that emoji key.
    std::function<void(const QString& key, const QList<MessageReaction>& reactions)> onReactionList;
};

// Carries out a bubble's action (ListView::actionActivated) or link (ListView::linkActivated):
// pictures and videos open through the window's media opener, links through the link opener (http,
// https and mailto only), mentions and the rest through the callbacks.
void activateBubbleAction(
    list::ListView* view, int row, const MessageBubble& bubble, int action, const MessageBubbleCallbacks& callbacks);
void activateBubbleLink(QWidget* context, const QString& link, const MessageBubbleCallbacks& callbacks);

// A reaction chip's tooltip at a point of the bubble's row: above the chip after 400 ms.
std::optional<RowTip> reactionTipAt(const MessageBubble& bubble, QPoint inRow, int width);

// The tooltips of reaction chips in a history, on a wide layout only.
class ReactionTooltips : public RowTooltips {
public:
    using BubbleAt = std::function<const MessageBubble*(int row)>;
    ReactionTooltips(list::ListView* view, BubbleAt bubbleAt);
    void setWide(bool wide) { *wide_ = wide; }

private:
    ReactionTooltips(list::ListView* view, BubbleAt bubbleAt, std::shared_ptr<bool> wide);
    std::shared_ptr<bool> wide_;
};

} // namespace tl
