#pragma once

#include "src/core/widgets/list/list_source.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class QKeyEvent;
class QWidget;

namespace tl {

class ChatComposer;
class ChatRoomHistory;
struct Message;
class MessageActionMenus;
class MessageBubble;
class MessageHoverBar;
class MessageSelection;
class SelectionBar;
namespace state {
class ProviderContainer;
}

// Ties the room's message actions to its history: the hover bar over the hovered message (wide),
// right click (the link menu over a link, else the message menu), Ctrl+click selection (wide),
// long press and (narrow) double tap for the sheet, avatar, mention, link and edited-mark taps,
// and the row tints of the selection and of the message whose menu is open.
class ChatRoomActions : public QObject {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    ChatRoomActions(QWidget* page, state::ProviderContainer& container, QString groupId, ChatRoomHistory* history);

    MessageActionMenus* menus() const { return menus_; }
    MessageSelection* selection() const { return selection_; }
    SelectionBar* selectionBar() const { return bar_; }
    MessageHoverBar* hoverBar() const { return hoverBar_; }

    // For the composer's key handling: Escape and Ctrl+C while messages are selected.
    bool handleComposerKey(const QKeyEvent* event);
    // The tint of a message's row.
    list::RowFlags rowFlags(const Message& message) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const MessageBubble* bubbleAt(int row) const;
    void hover(int row);
    void hideHoverBar();
    void contextMenu(int row, QPoint globalPos);
    void openSheetAt(int row);
    bool hideReplyFor(const Message& message) const;
    void repaint();

    QPointer<QWidget> page_;
    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    QPointer<ChatRoomHistory> history_;
    MessageActionMenus* menus_ = nullptr;
    MessageSelection* selection_ = nullptr;
    SelectionBar* bar_ = nullptr;
    MessageHoverBar* hoverBar_ = nullptr;
    QString hoveredId_;
    QTimer longPress_;
    QPoint pressAt_;
    int pressRow_ = -1;
};

// Reply and edit from the menus fill the composer; its Escape and Ctrl+C reach the selection.
// In a thread (`threadRootId`), a reply to the root post is the composer's default target.
void linkComposer(ChatRoomActions& actions, ChatComposer& composer, std::optional<QString> threadRootId);

} // namespace tl
