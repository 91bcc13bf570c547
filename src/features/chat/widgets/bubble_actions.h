#pragma once

#include "src/core/models/message.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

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

// The tooltips of reaction chips in a history: shown above a chip after the pointer has rested
// on it for 400 ms, on a wide layout only.
class ReactionTooltips : public QObject {
public:
    using BubbleAt = std::function<const MessageBubble*(int row)>;
    ReactionTooltips(list::ListView* view, BubbleAt bubbleAt);
    void setWide(bool wide) { wide_ = wide; }
    // The text shown now (empty when none), for tests.
    QString shownText() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    QPointer<list::ListView> view_;
    BubbleAt bubbleAt_;
    QTimer rest_;
    QPoint at_;
    bool wide_ = true;
    QString shown_;
};

} // namespace tl
