/*
 * Wires a chat room's message list to its actions. It owns the action menus, the multi-selection
 * with its bar, and a hover bar of quick buttons, and connects the list view's hover, click,
 * context-menu, link and action signals to them. Row flags handed to the history mark selected and
 * menu-open messages at paint time. An event filter on the view and its viewport turns a left
 * press held still for kLongPressMs into the message sheet and routes the view's key presses to
 * the selection. linkComposer is called separately; it joins the menus' reply, edit and text
 * requests to a composer and lets the composer's Escape and Ctrl+C act on the selection.
 */
#include "src/features/chat/views/chat_room_actions.h"
#include "src/features/chat/views/history_jumps.h"

#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/wide_layout.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/sheets/reaction_list_sheet.h"
#include "src/features/chat/views/chat_action_services.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/composer/chat_composer.h"
#include "src/features/chat/views/composer/composer_input.h"
#include "src/features/chat/views/link_menu.h"
#include "src/features/chat/views/message_action_menus.h"
#include "src/features/chat/views/message_hover_bar.h"
#include "src/features/chat/views/message_selection.h"
#include "src/features/chat/views/selection_bar.h"
#include "src/features/chat/views/user_actions_popup.h"
#include "src/features/chat/widgets/bubble_actions.h"
#include "src/features/chat/widgets/bubble_text_selection.h"
#include "src/features/chat/widgets/message_bubble.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

namespace tl {

namespace {
// Gap in pixels between a bubble piece's edge and the hover bar beside it.
constexpr int kHoverInset = 8;
}

ChatRoomActions::ChatRoomActions(
    QWidget* page, state::ProviderContainer& container, QString groupId, ChatRoomHistory* history)
    : QObject(page)
    , page_(page)
    , container_(&container)
    , groupId_(std::move(groupId))
    , history_(history)
{
    // The menus, the selection and its bar are QObject children of the page, so the page deletes
    // them. The hover bar is a child of the viewport, so its geometry is set in the viewport's
    // coordinates.
    menus_ = new MessageActionMenus(page, container, groupId_);
    selection_ = new MessageSelection(page, container);
    bar_ = new SelectionBar(selection_, page);
    list::ListView* view = history->view();
    hoverBar_ = new MessageHoverBar(view->viewport());
    hoverBar_->hide();

    // The history reads these flags for each message it paints. That is why the selection and
    // open-menu changes below only need a viewport repaint.
    history->setRowFlagsFor([this](const Message& m) { return rowFlags(m); });
    connect(selection_, &MessageSelection::changed, this, &ChatRoomActions::repaint);
    connect(menus_, &MessageActionMenus::menuOpenIdChanged, this, &ChatRoomActions::repaint);
    connect(menus_, &MessageActionMenus::hoverCleared, this, &ChatRoomActions::hideHoverBar);

    connect(view, &list::ListView::rowHovered, this, &ChatRoomActions::hover);
    // A scroll moves rows under a pointer that stays put, so the hover bar is recomputed for
    // whichever row is now hovered.
    connect(view, &list::ListView::scrolled, this, [this] {
        if (history_)
            hover(history_->view()->hoveredRow());
    });
    connect(view, &list::ListView::rowContextMenu, this,
        [this](int row, const list::RowHit&, QPoint globalPos) { contextMenu(row, globalPos); });
    // Ctrl+click toggles a message in the multi-selection, and only in the wide layout; a plain
    // click does nothing here.
    connect(view, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers modifiers) {
        const MessageBubble* bubble = bubbleAt(row);
        if (bubble && (modifiers & Qt::ControlModifier) && kit::isWide(page_))
            selection_->toggle(bubble->message());
    });
    // In the narrow layout a double click opens the message sheet, the same one a long press
    // opens.
    connect(view, &list::ListView::rowDoubleClicked, this, [this](int row) {
        if (!kit::isWide(page_))
            openSheetAt(row);
    });

    // Builds a bubble's callbacks at activation time, for that row's message. Each callback holds
    // a QPointer to this object and checks it first, since it may run after this object is gone.
    const auto callbacks = [this](const Message& message) {
        MessageBubbleCallbacks cb;
        QPointer<ChatRoomActions> self(this);
        cb.onAvatar = [self, message](QPoint windowPos) {
            if (!self || !self->page_ || !self->container_)
                return;
            const QPoint global = self->page_->window()->mapToGlobal(windowPos);
            showUserActionsDialog(self->page_, global, self->groupId_, message, *self->container_);
        };
        cb.onMention = [self](const QString& name) {
            if (self && self->page_ && self->container_)
                openMentionedUser(self->page_, *self->container_, self->groupId_, name);
        };
        cb.onEditHistory = [self, message] {
            if (self && message.edited && !message.recalled)
                self->menus_->showEditHistoryDialog(message.id);
        };
        // Who reacted with what; the viewer's own row takes that reaction back (a toggle).
        cb.onReactionList = [self, id = message.id](const QString& key, const QList<MessageReaction>& reactions) {
            if (!self || !self->page_ || !self->container_)
                return;
            // The remover captures a QPointer to the container and copies of the ids, not self. It
            // still works, or does nothing once the container is gone, even after this object is
            // destroyed.
            QPointer<state::ProviderContainer> container = self->container_;
            const auto onRemove = [container, groupId = self->groupId_, id](const QString& emoji) {
                if (container)
                    container->read(chatActionServicesProvider)->addReaction(*container, groupId, id, emoji);
            };
            showReactionList(self->page_, container->read(currentUserIdProvider), key, reactions, onRemove);
        };
        // The quote jump is offered only when the message quotes something. The target is the
        // history's quote target when a history exists, and otherwise the message's replyTo.
        if (const auto target = self->history_ ? self->history_->quoteTargetOf(message) : message.replyTo) {
            const QString id = *target;
            cb.onReplyQuote = [self, id] {
                if (self && self->history_)
                    self->history_->jumps()->jumpTo(id);
            };
        }
        return cb;
    };
    // Action indices and links are resolved by shared helpers, with callbacks built fresh for the
    // activated row's message.
    connect(view, &list::ListView::actionActivated, this, [this, callbacks](int row, int action) {
        if (const MessageBubble* bubble = bubbleAt(row))
            activateBubbleAction(history_->view(), row, *bubble, action, callbacks(bubble->message()));
    });
    connect(view, &list::ListView::linkActivated, this, [this, callbacks](int row, const QString& link) {
        if (const MessageBubble* bubble = bubbleAt(row))
            activateBubbleLink(page_, link, callbacks(bubble->message()));
    });

    // Reply acts on whichever row is hovered at click time.
    connect(hoverBar_, &MessageHoverBar::replyClicked, this, [this] {
        if (const MessageBubble* bubble = bubbleAt(history_ ? history_->view()->hoveredRow() : -1))
            menus_->handleMsgAction(MsgAction::Reply, bubble->message());
    });
    // Returns the hovered row's message only while it is still the one the bar was set up for
    // (hoveredId_). A click after the rows changed under the bar then does nothing.
    const auto hoveredMessage = [this]() -> std::optional<Message> {
        if (!history_)
            return std::nullopt;
        const auto& entries = history_->view();
        for (int row : {entries->hoveredRow()})
            if (const MessageBubble* bubble = bubbleAt(row); bubble && bubble->message().id == hoveredId_)
                return bubble->message();
        return std::nullopt;
    };
    connect(hoverBar_, &MessageHoverBar::reactionClicked, this, [this, hoveredMessage] {
        if (const auto m = hoveredMessage())
            menus_->showQuickReactions(*m, hoverBar_->reactionButton()->mapToGlobal(QPoint(0, 0)));
    });
    connect(hoverBar_, &MessageHoverBar::moreClicked, this, [this, hoveredMessage] {
        if (const auto m = hoveredMessage())
            menus_->showMoreMenu(*m, hoverBar_->moreButton()->mapToGlobal(QPoint(0, 0)));
    });

    // The right-click menu copies what the pointer selected inside that message.
    QPointer<BubbleTextSelection> text(history->textSelection());
    // The menus ask for selected text by message id. Text selected inside a different bubble
    // yields an empty string.
    menus_->setSelectedTextOf([text](const QString& messageId) {
        return text && text->messageId() == messageId ? text->selectedText() : QString();
    });
    // A swipe answers like the reply of the menus, where they would offer it.
    history->setSwipeReply([this](const Message& m) { return !m.pending && !hideReplyFor(m); },
        [this](const Message& m) { menus_->handleMsgAction(MsgAction::Reply, m); });

    // The long press is a single-shot timer. eventFilter starts it on a left press over a row and
    // stops it on a move of more than 8 pixels, a release or a wheel. Its timeout opens the sheet
    // for pressRow_.
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] { openSheetAt(pressRow_); });
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
}

// Returns null for a negative or out-of-range row, when there is no history or source, and for a
// row that is not a message bubble (the dynamic_cast fails). Callers can therefore pass
// hoveredRow() or rowAt() results, including -1, straight in.
const MessageBubble* ChatRoomActions::bubbleAt(int row) const
{
    if (!history_ || row < 0)
        return nullptr;
    const list::ListSource* source = history_->view()->source();
    if (!source || row >= source->rowCount())
        return nullptr;
    return dynamic_cast<const MessageBubble*>(&source->rowAt(row));
}

list::RowFlags ChatRoomActions::rowFlags(const Message& message) const
{
    // An empty menuOpenId means no menu is open, and then no row is highlighted.
    return {.selected = selection_->contains(message.id),
        .highlighted = !menus_->menuOpenId().isEmpty() && menus_->menuOpenId() == message.id};
}

void ChatRoomActions::repaint()
{
    if (history_)
        history_->view()->viewport()->update();
}

bool ChatRoomActions::hideReplyFor(const Message& message) const
{
    // In a bot channel only a message that answers a topic root hides Reply, and replyBlocked is
    // ignored there. In every other room replyBlocked alone decides.
    const MsgRoomFacts facts = menus_->roomFacts(message);
    if (container_) {
        const auto entry = container_->read(groupByIdProvider(groupId_));
        // A bot channel takes comments on its root posts only.
        if (entry && entry->group.type == GroupType::Bot)
            return message.topicReplyTo().has_value();
    }
    return facts.replyBlocked;
}

// The bar shows only in the wide layout, and never for system messages, pending messages or
// non-bubble rows. Its buttons are rebuilt only when the hovered message changes or the bar was
// hidden, while its position is recomputed on every call.
void ChatRoomActions::hover(int row)
{
    const MessageBubble* bubble = bubbleAt(row);
    if (!bubble || !kit::isWide(page_) || bubble->message().contentType == ContentType::System
        || bubble->message().pending) {
        hideHoverBar();
        return;
    }
    const Message& m = bubble->message();
    if (hoveredId_ != m.id || !hoverBar_->isVisible()) {
        hoveredId_ = m.id;
        hoverBar_->setMessageId(m.id);
        hoverBar_->setButtons(hoverButtons(m, hideReplyFor(m)));
    }
    const QRect rowRect = history_->view()->rowRect(row);
    const QRect piece = bubble->pieceRect(rowRect.width()).translated(rowRect.topLeft());
    const QSize size = hoverBar_->sizeHint();
    const bool own = bubble->flags().own;
    // The bar sits left of the viewer's own bubbles and right of others', then is clamped into the
    // viewport. Example: viewport 400 wide, bar 120 wide, another's piece ending at 350: x = 358,
    // clamped to 280.
    int x = own ? piece.left() - size.width() - kHoverInset : piece.right() + kHoverInset;
    x = std::clamp(x, 0, std::max(0, history_->view()->viewport()->width() - size.width()));
    // The bar is lifted 4 pixels above the piece's top, but never above the viewport's top edge.
    const int y = std::max(0, piece.top() - 4);
    hoverBar_->setGeometry(QRect(QPoint(x, y), size));
    hoverBar_->show();
    hoverBar_->raise();
}

void ChatRoomActions::hideHoverBar()
{
    hoveredId_.clear();
    hoverBar_->hide();
}

// System and pending messages get no menu at all. A link under the pointer takes precedence and
// opens its own menu instead of the message menu.
void ChatRoomActions::contextMenu(int row, QPoint globalPos)
{
    const MessageBubble* bubble = bubbleAt(row);
    if (!bubble || bubble->message().contentType == ContentType::System || bubble->message().pending)
        return;
    list::ListView* view = history_->view();
    if (const auto url = linkUrlAt(view, view->viewport()->mapFromGlobal(globalPos))) {
        showLinkContextMenu(page_, *url, globalPos);
        return;
    }
    menus_->showMsgContextMenu(bubble->message(), globalPos);
}

// Used by the long-press timeout and the narrow-layout double click. A row of -1 or one that no
// longer exists becomes nothing through bubbleAt.
void ChatRoomActions::openSheetAt(int row)
{
    const MessageBubble* bubble = bubbleAt(row);
    if (bubble && bubble->message().contentType != ContentType::System && !bubble->message().pending)
        menus_->showMessageMenu(bubble->message());
}

bool ChatRoomActions::handleComposerKey(const QKeyEvent* event)
{
    // Lets the composer offer its keys to the selection first; true means the selection consumed
    // the key.
    return selection_->handleKey(event);
}

bool ChatRoomActions::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the view itself can be consumed, when the selection handles them.
    // Viewport events always pass through.
    if (!history_)
        return false;
    list::ListView* view = history_->view();
    if (watched == view && event->type() == QEvent::KeyPress)
        return selection_->handleKey(static_cast<QKeyEvent*>(event));
    if (watched != view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Only a left press over a row arms the long press; any other button sets pressRow_ to -1.
        pressRow_ = e->button() == Qt::LeftButton ? view->rowAt(e->position().toPoint()) : -1;
        pressAt_ = e->position().toPoint();
        if (pressRow_ >= 0)
            longPress_.start();
        break;
    }
    case QEvent::MouseMove:
        // Moving more than 8 pixels (Manhattan length) from the press point cancels the long
        // press, so a drag does not open the sheet.
        if (longPress_.isActive()
            && (static_cast<QMouseEvent*>(event)->position().toPoint() - pressAt_).manhattanLength() > 8)
            longPress_.stop();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        longPress_.stop();
        break;
    case QEvent::Leave:
        // Leaving the viewport hides the bar, unless the pointer is over the bar itself.
        if (!hoverBar_->underMouse())
            hideHoverBar();
        break;
    default:
        break;
    }
    return false;
}

// The message actions and the composer meet here: reply and edit from any menu fill the
// composer; Escape and Ctrl+C in the composer act on the multi-selection.
void linkComposer(ChatRoomActions& actions, ChatComposer& composer_, std::optional<QString> threadRootId)
{
    // Each connection uses the composer or the menus as its context object, so Qt drops it when
    // that object is destroyed. The selection is reached through a QPointer, because the hooks may
    // run after it is gone.
    MessageActionMenus* menus = actions.menus();
    ChatComposer* composer = &composer_;
    QObject::connect(menus, &MessageActionMenus::replyToChanged, composer, [menus, composer, threadRootId] {
        // The composer's edit, not the menus' last one: an edit ends in the composer (sent or closed).
        if (composer->editing())
            return;
        // In a thread, answering the root post is what every comment does: no banner.
        std::optional<Message> target = menus->replyTo();
        if (target && threadRootId && target->id == *threadRootId)
            target.reset();
        composer->setReplyTo(target);
        // Inside a thread, every reply request also moves focus to the input.
        if (threadRootId)
            composer->focusInput();
    });
    QObject::connect(menus, &MessageActionMenus::editingChanged, composer, [menus, composer] {
        // Only the start of an edit is forwarded. When the menus' edit clears, the composer keeps
        // its own edit state.
        if (menus->editing())
            composer->startEdit(*menus->editing());
    });
    QObject::connect(menus, &MessageActionMenus::inputTextRequested, composer, [composer](const QString& text) {
        // The requested text replaces the input, and the cursor moves to its end so typing
        // continues after it.
        composer->input()->setPlainText(text);
        QTextCursor cursor = composer->input()->textCursor();
        cursor.movePosition(QTextCursor::End);
        composer->input()->setTextCursor(cursor);
    });
    QObject::connect(menus, &MessageActionMenus::inputFocusRequested, composer, &ChatComposer::focusInput);
    // Cancelling the reply in the composer also clears the menus' reply, so the two agree.
    QObject::connect(composer, &ChatComposer::replyCancelled, menus, &MessageActionMenus::clearReply);
    QPointer<MessageSelection> selection(actions.selection());
    // These hooks let the composer query and act on the multi-selection. Once the selection is
    // destroyed, it reads as empty and clear and copy do nothing.
    composer->setSelectionHooks({
        .hasSelection = [selection] { return selection && !selection->isEmpty(); },
        .clear =
            [selection] {
                if (selection)
                    selection->escape();
            },
        .copy =
            [selection] {
                if (selection)
                    selection->copyShortcut();
            },
    });
}

} // namespace tl
