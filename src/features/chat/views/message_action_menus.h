#pragma once

#include "src/core/models/message.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/chat/views/message_action_rules.h"

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace tl {

namespace state {
class ProviderContainer;
}

// Shows `menu` at `globalPos` and completes when it has closed, with the data of the chosen
// action (none when dismissed). The menu deletes itself.
QCoro::Task<std::optional<QString>> execKeyedMenu(QMenu* menu, QPoint globalPos);

// The per-message actions of a chat room: the hover bar's reaction popup and more menu, the
// right-click menu, the long-press sheet, the one dispatcher they all end in, copying a picture
// and the edit history dialog. It holds the reply target, the message under edit and the id of
// the message whose menu is open; the composer listens to it for the first two.
class MessageActionMenus : public QObject {
    Q_OBJECT
public:
    MessageActionMenus(QWidget* page, state::ProviderContainer& container, QString groupId);

    // Read once per opening: own message, reply blocked, comment wording, selected text.
    MsgRoomFacts roomFacts(const Message& message) const;
    // The text selected with the pointer inside a message ("" when none), for the menu's copy.
    void setSelectedTextOf(std::function<QString(const QString& messageId)> of) { selectedTextOf_ = std::move(of); }

    // The right-click menu at the pointer; completes when the chosen action has finished.
    QCoro::Task<> showMsgContextMenu(Message message, QPoint globalPos);
    // The hover bar's more menu, at the button's top left.
    QCoro::Task<> showMoreMenu(Message message, QPoint globalTopLeft);
    // The hover bar's quick reactions, one row 48 px above the button's top.
    QCoro::Task<> showQuickReactions(Message message, QPoint globalButtonTopLeft);
    // The long-press sheet (a dialog of at most 360 when wide); returns at once.
    void showMessageMenu(const Message& message);
    // A page whose messages have a sheet of their own (a thread's root) answers here, and its
    // edits take the markdown form; a message it answers nothing for gets the room's sheet.
    using SheetItemsFor = std::function<std::optional<QList<MsgMenuItem>>(const Message&)>;
    void setSheetItemsFor(SheetItemsFor itemsFor) { sheetItemsFor_ = std::move(itemsFor); }
    // Carries out one action. Edits from the sheet take the stored text, from menus its
    // markdown form.
    QCoro::Task<> handleMsgAction(MsgAction action, Message message, bool fromSheet = false);
    QCoro::Task<> handleMsgAction(QString key, Message message);
    QCoro::Task<> copyMessageImage(Message message);
    void showEditHistoryDialog(const QString& messageId);
    void react(const Message& message, const QString& key);

    const std::optional<Message>& replyTo() const { return replyTo_; }
    const std::optional<Message>& editing() const { return editing_; }
    const QString& menuOpenId() const { return menuOpenId_; }
    // Drops the reply target (a topic room opens the thread instead).
    void clearReply();
    // The popup menu on screen (tests choose from it).
    QMenu* openMenu() const { return menu_; }
    ModalRoute* openSheet() const { return sheet_; }

signals:
    void replyToChanged();
    void editingChanged();
    // The composer's text becomes `text`, caret at its end.
    void inputTextRequested(const QString& text);
    void inputFocusRequested();
    void menuOpenIdChanged(const QString& id);
    // A quick reaction from the hover bar was chosen: the bar goes until the pointer moves on.
    void hoverCleared();

private:
    QCoro::Task<std::optional<QString>> execMenu(QMenu* menu, QPoint globalPos);
    QMenu* buildMenu(const QList<MsgMenuItem>& items);
    QWidget* buildSheet(ModalRoute* route, const Message& message, const QList<MsgMenuItem>& items);
    QCoro::Task<> runSheet(Message message, QList<MsgMenuItem> items, bool fromSheet);
    void setMenuOpenId(const QString& id);

    QPointer<QWidget> page_;
    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    std::optional<Message> replyTo_;
    std::optional<Message> editing_;
    QString menuOpenId_;
    QPointer<QMenu> menu_;
    QPointer<ModalRoute> sheet_;
    SheetItemsFor sheetItemsFor_;
    std::function<QString(const QString&)> selectedTextOf_;
};

} // namespace tl
