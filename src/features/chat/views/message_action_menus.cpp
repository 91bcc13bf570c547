/*
 * Drives every message action surface of one chat page: the right-click menu, the hover "more"
 * menu, the quick-reaction strip and the adaptive bottom sheet. Each builds its entries from
 * msgMenuItems using facts read from the provider container, awaits the key the user picks, then
 * hands it to handleMsgAction. That method changes the reply and edit state through signals or
 * awaits the chat action services and reports the result with toasts. Because every surface is
 * awaited, each coroutine re-checks through QPointers that this object and the page still exist
 * before continuing, and menuOpenId_ marks the message whose context menu is open.
 */
#include "src/features/chat/views/message_action_menus.h"

#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/text_format_utils.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/emoji.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/views/chat_action_services.h"
#include "src/features/chat/views/edit_history_dialog.h"
#include "src/features/chat/widgets/message_bubble_rules.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <memory>

namespace tl {

namespace {

// Background of the action sheet when the theme is dark; light themes use the scheme's surface
// colour.
constexpr QRgb kSheetDark = 0xFF1F2C34;

// Falls back to a pixel ratio of 1.0 without a parent; the emoji also becomes the text and
// accessible name, so the button can be found by it.
QToolButton* emojiButton(const QString& emoji, qreal size, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIconSize(QSize(int(size), int(size)));
    b->setIcon(QIcon(emojiPixmap(emoji, size, parent ? parent->devicePixelRatioF() : 1.0)));
    b->setText(emoji);
    b->setAccessibleName(emoji);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Waits for a write, then says whether it worked (while the page lives): never success after a
// failure.
QCoro::Task<> reportWrite(QCoro::Task<> write, QPointer<QWidget> page, QString done, QString failed)
{
    // Only std::exception counts as failure; an await that completes normally is a success.
    bool ok = true;
    try {
        co_await std::move(write);
    } catch (const std::exception&) {
        ok = false;
    }
    // The page may have closed during the write, so no toast is shown then.
    if (!page)
        co_return;
    if (ok)
        showAppSuccess(page, done);
    else
        showAppError(page, failed);
}

} // namespace

// Parented to the page, so it is destroyed together with it.
MessageActionMenus::MessageActionMenus(QWidget* page, state::ProviderContainer& container, QString groupId)
    : QObject(page)
    , page_(page)
    , container_(&container)
    , groupId_(std::move(groupId))
{
}

MsgRoomFacts MessageActionMenus::roomFacts(const Message& message) const
{
    MsgRoomFacts facts;
    // Without a container every fact keeps its default.
    if (!container_)
        return facts;
    const QString me = container_->read(currentUserIdProvider).value_or(QString());
    // An empty current-user id never marks a message as one's own, even one with an empty sender.
    facts.own = !me.isEmpty() && message.senderId == me;
    const std::optional<GroupWithPreview> entry = container_->read(groupByIdProvider(groupId_));
    std::optional<GroupType> type;
    std::optional<QString> peer;
    if (entry) {
        type = entry->group.type.value();
        if (entry->isDm())
            peer = entry->dmPeerUserId;
    }
    std::optional<QList<Profile>> members;
    const auto value = container_->read(groupMembersProvider(groupId_));
    // Members are passed only when the provider holds a value without an error; otherwise
    // isReplyBlocked receives no member list.
    if (value.hasValue() && !value.hasError())
        members = value.value();
    facts.replyBlocked = isReplyBlocked(type, me, members, peer);
    facts.commentWording = usesCommentWording(type);
    // With no selection callback installed, text never counts as selected.
    facts.textSelected = selectedTextOf_ && !selectedTextOf_(message.id).isEmpty();
    return facts;
}

void MessageActionMenus::setMenuOpenId(const QString& id)
{
    // The signal fires only on a real change, so repeated calls with the same id are silent.
    if (menuOpenId_ == id)
        return;
    menuOpenId_ = id;
    emit menuOpenIdChanged(id);
}

QMenu* MessageActionMenus::buildMenu(const QList<MsgMenuItem>& items)
{
    auto* menu = new QMenu(page_);
    // The menu deletes itself on close; each entry's data carries its action key for
    // execKeyedMenu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("messageMenu"));
    for (const MsgMenuItem& item : items) {
        if (!item.danger) {
            menu->addAction(item.label)->setData(msgActionKey(item.action));
        } else {
            // QMenu draws all its entries in one colour: a destructive entry is a red button
            // inside the menu that chooses its action as a plain entry would.
            auto* action = new QWidgetAction(menu);
            action->setData(msgActionKey(item.action));
            action->setText(item.label);
            auto* button = new QPushButton(item.label, menu);
            button->setObjectName(QStringLiteral("danger_") + msgActionKey(item.action));
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 6px 24px; "
                                                 "color: %1; } QPushButton:hover { background: rgba(127,127,127,40); }")
                                      .arg(QColor::fromRgba(kDangerRed).name()));
            action->setDefaultWidget(button);
            // The button emits the menu's triggered signal with its action, just as a plain entry
            // would, so the key is recorded before the menu closes.
            connect(button, &QPushButton::clicked, menu, [menu, action] {
                emit menu->triggered(action);
                menu->close();
            });
            menu->addAction(action);
        }
        if (item.dividerAfter)
            menu->addSeparator();
    }
    return menu;
}

QCoro::Task<std::optional<QString>> execKeyedMenu(QMenu* menu, QPoint globalPos)
{
    // Shared between the slot and the coroutine so the choice outlives the menu's deletion; it
    // stays empty when the menu is dismissed.
    auto chosen = std::make_shared<std::optional<QString>>();
    // Using the menu as context drops the connection when the menu is destroyed.
    QObject::connect(menu, &QMenu::triggered, menu, [chosen](QAction* a) { *chosen = a->data().toString(); });
    QPointer<QMenu> alive(menu);
    menu->popup(globalPos);
    // Polled: the menu closes by a choice, a click elsewhere or Escape.
    while (alive && alive->isVisible())
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // The menu may already be gone through WA_DeleteOnClose; otherwise it is deleted later rather
    // than inside its own event handling.
    if (alive)
        alive->deleteLater();
    co_return *chosen;
}

QCoro::Task<std::optional<QString>> MessageActionMenus::execMenu(QMenu* menu, QPoint globalPos)
{
    // Records the menu being shown before the wait starts.
    menu_ = menu;
    return execKeyedMenu(menu, globalPos);
}

QCoro::Task<> MessageActionMenus::showMsgContextMenu(Message message, QPoint globalPos)
{
    if (!page_)
        co_return;
    QPointer<MessageActionMenus> self(this);
    QMenu* menu = buildMenu(msgMenuItems(MsgMenuKind::Context, message, roomFacts(message)));
    // The message stays marked as having its menu open until the choice returns.
    setMenuOpenId(message.id);
    const std::optional<QString> key = co_await execMenu(menu, globalPos);
    // This object or its page may have been destroyed while the menu was open.
    if (!self || !self->page_)
        co_return;
    self->setMenuOpenId(QString());
    if (key)
        co_await self->handleMsgAction(*key, message);
}

QCoro::Task<> MessageActionMenus::showMoreMenu(Message message, QPoint globalTopLeft)
{
    if (!page_)
        co_return;
    QPointer<MessageActionMenus> self(this);
    QMenu* menu = buildMenu(msgMenuItems(MsgMenuKind::HoverMore, message, roomFacts(message)));
    const std::optional<QString> key = co_await execMenu(menu, globalTopLeft);
    // Unlike the context menu, the hover menu never sets the open-menu id.
    if (self && self->page_ && key)
        co_await self->handleMsgAction(*key, message);
}

QCoro::Task<> MessageActionMenus::showQuickReactions(Message message, QPoint globalButtonTopLeft)
{
    if (!page_)
        co_return;
    QPointer<MessageActionMenus> self(this);
    auto* menu = new QMenu(page_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("quickReactions"));
    auto* row = new QWidget(menu);
    row->setFixedHeight(40);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(2);
    for (const bubble::ReactionEmoji& r : bubble::reactionEmojis()) {
        auto* b = emojiButton(r.emoji, 24, row);
        b->setObjectName(QString(r.key));
        const QString key(r.key);
        // Each click makes a new QAction owned by the menu to carry the reaction key through
        // triggered.
        connect(b, &QToolButton::clicked, menu, [menu, key] {
            auto* a = new QAction(menu);
            a->setData(key);
            emit menu->triggered(a);
            menu->close();
        });
        layout->addWidget(b);
    }
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(row);
    menu->addAction(action);
    // Pops up 48 px above the button's top-left, so the 40 px row sits above the button.
    const std::optional<QString> key = co_await execMenu(menu, globalButtonTopLeft - QPoint(0, 48));
    if (!self || !self->page_ || !key)
        co_return;
    self->react(message, *key);
    // The hover state is cleared only after a reaction was chosen.
    emit self->hoverCleared();
}

void MessageActionMenus::react(const Message& message, const QString& key)
{
    if (!container_)
        return;
    const auto services = container_->read(chatActionServicesProvider);
    // Services are read per call; the reaction is started without waiting for its result.
    services->addReaction(*container_, groupId_, message.id, key);
}

void MessageActionMenus::showMessageMenu(const Message& message)
{
    // A caller-supplied item list replaces the default one and is run with fromSheet false, which
    // changes how Edit fills the input. runSheet is started but not awaited here.
    if (sheetItemsFor_)
        if (const auto own = sheetItemsFor_(message)) {
            runSheet(message, *own, false);
            return;
        }
    runSheet(message, msgMenuItems(MsgMenuKind::Sheet, message, roomFacts(message)), true);
}

QWidget* MessageActionMenus::buildSheet(ModalRoute* route, const Message& message, const QList<MsgMenuItem>& items)
{
    const AppTheme& theme = AppTheme::of(page_);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("messageSheet"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, theme.isDark() ? QColor::fromRgba(kSheetDark) : theme.scheme.surface);
    panel->setPalette(pal);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    // Recalled messages get no reaction row.
    if (!message.recalled) {
        auto* reactions = new QWidget(panel);
        auto* row = new QHBoxLayout(reactions);
        row->setContentsMargins(12, 4, 12, 8);
        for (const bubble::ReactionEmoji& r : bubble::reactionEmojis()) {
            auto* b = emojiButton(r.emoji, 30, reactions);
            b->setObjectName(QStringLiteral("react_") + QString(r.key));
            const QString key = QStringLiteral("react:") + QString(r.key);
            // Reaction buttons close the sheet with a "react:"-prefixed result, which runSheet
            // tells apart from action keys.
            connect(b, &QToolButton::clicked, route, [route, key] { route->pop(key); });
            row->addWidget(b, 1, Qt::AlignCenter);
        }
        column->addWidget(reactions);
        column->addWidget(new Divider(panel));
    }
    for (const MsgMenuItem& item : items) {
        const QColor ink = item.danger ? QColor::fromRgba(kDangerRed) : theme.strongText;
        auto* b = new QPushButton(AppIcons::icon(item.icon, ink), item.label, panel);
        b->setObjectName(QStringLiteral("sheet_") + msgActionKey(item.action));
        b->setFlat(true);
        b->setIconSize(QSize(22, 22));
        b->setMinimumHeight(48);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 20px; border: none; color: %1; }")
                             .arg(ink.name(QColor::HexArgb)));
        const QString key = msgActionKey(item.action);
        connect(b, &QPushButton::clicked, route, [route, key] { route->pop(key); });
        column->addWidget(b);
        if (item.dividerAfter)
            column->addWidget(new Divider(panel));
    }
    column->addSpacing(8);
    return panel;
}

QCoro::Task<> MessageActionMenus::runSheet(Message message, QList<MsgMenuItem> items, bool fromSheet)
{
    if (!page_)
        co_return;
    QPointer<MessageActionMenus> self(this);
    AdaptiveSheetOptions options;
    options.showDragHandle = true;
    options.useSafeArea = true;
    options.backgroundColor = QColor(Qt::transparent);
    options.isScrollControlled = true;
    options.dialogMaxWidth = 360;
    options.accessibleName = QStringLiteral("messageActions");
    ModalRoute* route = openAdaptiveSheet(
        page_, [this, message, items](ModalRoute* r) { return buildSheet(r, message, items); }, options);
    sheet_ = route;
    // An invalid result means the sheet closed without a choice.
    const QVariant result = co_await routeResult(route);
    if (!self || !self->page_ || !result.isValid())
        co_return;
    const QString key = result.toString();
    if (key.startsWith(QLatin1String("react:"))) {
        // mid(6) drops the six-character "react:" prefix, so "react:like" becomes "like".
        self->react(message, key.mid(6));
        co_return;
    }
    if (const auto action = msgActionFromKey(key))
        co_await self->handleMsgAction(*action, message, fromSheet);
}

QCoro::Task<> MessageActionMenus::handleMsgAction(QString key, Message message)
{
    // Keys that name no action are ignored.
    if (const auto action = msgActionFromKey(key))
        co_await handleMsgAction(*action, message, false);
}

QCoro::Task<> MessageActionMenus::handleMsgAction(MsgAction action, Message message, bool fromSheet)
{
    if (!page_ || !container_)
        co_return;
    QPointer<MessageActionMenus> self(this);
    // Copies are taken before any await, because this object can be destroyed while an action
    // runs.
    QPointer<QWidget> page(page_);
    QPointer<state::ProviderContainer> container(container_);
    const QString groupId = groupId_;
    const std::shared_ptr<ChatActionServices> services = container_->read(chatActionServicesProvider);
    switch (action) {
    case MsgAction::Reply:
        // Reply leaves any edit in progress untouched.
        replyTo_ = message;
        emit replyToChanged();
        emit inputFocusRequested();
        break;
    case MsgAction::Edit: {
        editing_ = message;
        // Editing clears the reply, so at most one of the two is pending after an edit starts.
        replyTo_.reset();
        emit editingChanged();
        emit replyToChanged();
        // From the sheet the stored content goes in unchanged; from the menus it is converted from
        // HTML to Markdown first.
        emit inputTextRequested(fromSheet ? message.content : TextFormatUtils::htmlToMarkdown(message.content));
        emit inputFocusRequested();
        break;
    }
    case MsgAction::History:
        showEditHistoryDialog(message.id);
        break;
    case MsgAction::Copy:
        services->copyText(TextFormatUtils::htmlToMarkdown(message.content));
        showAppSuccess(page, QStringLiteral("Đã sao chép"));
        break;
    case MsgAction::CopyImage:
        // The image copy starts without being awaited here.
        copyMessageImage(message);
        break;
    case MsgAction::CopySelection: {
        // An empty selection copies nothing and shows no toast.
        const QString text = selectedTextOf_ ? selectedTextOf_(message.id) : QString();
        if (!text.isEmpty()) {
            services->copyText(text);
            showAppSuccess(page, QStringLiteral("Đã sao chép"));
        }
        break;
    }
    case MsgAction::SelectText:
        co_await services->openTextPage(page, TextFormatUtils::htmlToMarkdown(message.content));
        break;
    case MsgAction::Forward:
        co_await services->openForwardDialog(page, message, groupId);
        break;
    case MsgAction::Pin: {
        // Pinning is a toggle on the message's current state.
        const bool pin = !message.pinned;
        co_await reportWrite(services->setPinned(*container, groupId, message.id, pin), page,
            pin ? QStringLiteral("Đã ghim tin nhắn") : QStringLiteral("Đã bỏ ghim"),
            QStringLiteral("Không thể thực hiện thao tác này"));
        break;
    }
    case MsgAction::Recall:
        co_await reportWrite(services->recall(*container, groupId, message.id), page,
            QStringLiteral("Đã thu hồi tin nhắn"), QStringLiteral("Thu hồi thất bại"));
        break;
    case MsgAction::Hide: {
        // Success only when the backend accepted it: the notifier has put the message back
        // otherwise, and saying it is gone would be false.
        bool ok = false;
        try {
            // A false answer and an exception both count as failure.
            ok = co_await services->hideForMe(*container, groupId, message.id);
        } catch (const std::exception&) {
            ok = false;
        }
        // No toast once the page has closed.
        if (!page)
            co_return;
        if (ok)
            showAppSuccess(page, QStringLiteral("Đã gỡ tin nhắn ở phía bạn"));
        else
            showAppError(page, QStringLiteral("Không thể thực hiện thao tác này"));
        break;
    }
    }
}

QCoro::Task<> MessageActionMenus::copyMessageImage(Message message)
{
    const std::optional<FileMetadata> file = message.file();
    // A set of pictures has no single file to copy.
    if (!file || message.isMultiImage() || !page_ || !container_)
        co_return;
    QPointer<QWidget> page(page_);
    const std::shared_ptr<ChatActionServices> services = container_->read(chatActionServicesProvider);
    bool ok = false;
    try {
        const QByteArray bytes = co_await services->imageBytes(page, file->url);
        // The toast follows copyImage's answer; a failed download falls into the catch.
        ok = services->copyImage(bytes);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!page)
        co_return;
    if (ok)
        showAppSuccess(page, QStringLiteral("Đã sao chép ảnh"));
    else
        showAppError(page, QStringLiteral("Không sao chép được ảnh"));
}

void MessageActionMenus::showEditHistoryDialog(const QString& messageId)
{
    if (page_ && container_)
        EditHistoryDialog::open(page_, *container_, messageId);
}

void MessageActionMenus::clearReply()
{
    // Nothing is emitted when no reply is pending.
    if (!replyTo_)
        return;
    replyTo_.reset();
    emit replyToChanged();
}

} // namespace tl
