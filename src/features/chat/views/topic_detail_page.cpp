/*
 * Assembles a topic thread page. The header has a back arrow when the page is pushed and a close
 * button when it is embedded. Below it sit the room history in thread mode, the selection bar from
 * ChatRoomActions placed above the history, and a composer bound to the root id. Two providers
 * drive the page: topicJumpProvider delivers comments to reach, which the page consumes and
 * clears, and the group entry picks the title. A tap on the root post's row opens its own sheet,
 * built by topicRootSheetItems, through the room's action menus.
 */
#include "src/features/chat/views/topic_detail_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/views/chat_room_actions.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/composer/chat_composer.h"
#include "src/features/chat/views/history_jumps.h"
#include "src/features/chat/views/message_action_menus.h"
#include "src/features/chat/views/selection_bar.h"
#include "src/features/chat/views/topic_jump.h"
#include "src/features/chat/views/topic_root_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tl {

TopicDetailPage::TopicDetailPage(state::ProviderContainer& container, QString groupId, QString rootId,
    std::optional<Message> root, bool embedded, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , container_(&container)
    , groupId_(std::move(groupId))
    , rootId_(std::move(rootId))
    , embedded_(embedded)
{
    setObjectName(QStringLiteral("TopicDetailPage"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("topicHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 12, 8);
    if (!embedded_) {
        auto* back = new IconButton(QStringLiteral("arrow-left"), QStringLiteral("Quay lại"), header);
        back->setObjectName(QStringLiteral("topicBack"));
        // onBack is captured by copy; an empty function makes the arrow do nothing.
        connect(back, &QAbstractButton::clicked, this, [onBack] {
            if (onBack)
                onBack();
        });
        headerRow->addWidget(back);
    }
    auto* title = new ThemedLabel(QStringLiteral("Chủ đề"), TextSlot::TitleMedium, header);
    title->setWeightOverride(700);
    title_ = title;
    title_->setObjectName(QStringLiteral("topicTitle"));
    headerRow->addWidget(title_, 1);
    if (embedded_) {
        close_ = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng"), header);
        close_->setObjectName(QStringLiteral("topicClose"));
        connect(close_, &QAbstractButton::clicked, this, [this] {
            // The close goes through the provider's notifier rather than this widget, and the
            // QPointer check skips it once the container is gone.
            if (container_)
                container_->notifier(topicDetailProvider)->close();
        });
        headerRow->addWidget(close_);
    }
    layout->addWidget(header);
    layout->addWidget(new Divider(this));

    history_ = new ChatRoomHistory(container, groupId_, this);
    history_->showThread(rootId_, std::move(root));
    layout->addWidget(history_, 1);
    actions_ = new ChatRoomActions(this, container, groupId_, history_);
    // Inserting at the history's index puts the selection bar directly above the history.
    layout->insertWidget(layout->indexOf(history_), actions_->selectionBar());
    composer_ = new ChatComposer(container, groupId_, rootId_, this);
    layout->addWidget(composer_);
    linkComposer(*actions_, *composer_, rootId_);
    // The root post has a sheet of its own, whether a tap or a long press asks for it.
    actions_->menus()->setSheetItemsFor([this](const Message& m) -> std::optional<QList<MsgMenuItem>> {
        // Only the root gets these items; every other message gets nullopt. mine is true only when
        // a signed-in user id equals the root's sender.
        if (m.id != rootId_ || !container_)
            return std::nullopt;
        const std::optional<QString> me = container_->read(currentUserIdProvider);
        return topicRootSheetItems(m, me && *me == m.senderId);
    });
    // A tap on the root post's card (not on its pictures or links) opens that sheet.
    connect(history_->view(), &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers modifiers) {
        // A long press has opened it already by the time the button comes up.
        if ((modifiers & Qt::ControlModifier) || actions_->menus()->openSheet())
            return;
        // Only a message row that holds the root opens the sheet; comments and other entry kinds
        // do nothing here.
        if (const auto root = rootAt(row))
            openRootSheet(*root);
    });
    // A comment another page sent here (a pinned comment, a notification): reached and flashed
    // once the thread holds it and has been painted.
    history_->jumps()->setTiming(0.25, 900, 1600);
    state::watch(this, container, topicJumpProvider, [this](const std::optional<TopicJump>& jump) {
        // A jump aimed at another root is left in place for that thread's page.
        if (!jump || jump->rootId != rootId_ || !container_)
            return;
        const QString id = jump->commentId;
        // The jump is cleared before acting, so each posted jump is acted on once.
        container_->notifier(topicJumpProvider)->setState(std::nullopt);
        jumpToComment(id);
    });
    // Opened to comment: the composer takes the keys at once.
    QTimer::singleShot(0, composer_, &ChatComposer::focusInput);

    // A bot room's posts take comments; every other room's are topics (also while unknown).
    state::watch(this, container, groupByIdProvider(groupId_), [this](const std::optional<GroupWithPreview>& entry) {
        const bool bot = entry && entry->group.type == GroupType::Bot;
        title_->setText(bot ? QStringLiteral("Bình luận") : QStringLiteral("Chủ đề"));
    });
}

std::optional<Message> TopicDetailPage::rootAt(int row) const
{
    const auto& entries = history_->entries();
    // Bounds and kind are checked first, so an out-of-range index or a non-message row yields
    // nothing.
    if (row < 0 || row >= entries.size() || entries[row].kind != HistoryEntry::Kind::Message)
        return std::nullopt;
    const Message& m = history_->messages().at(entries[row].messageIndex);
    // The root is returned by value, so the caller keeps it even if the history's list changes
    // afterwards.
    return m.id == rootId_ ? std::optional<Message>(m) : std::nullopt;
}

void TopicDetailPage::jumpToComment(const QString& commentId)
{
    // The QPointer turns a deferred call into a no-op if the history is destroyed before its first
    // paint.
    QPointer<ChatRoomHistory> history(history_);
    const auto go = [history, commentId] {
        if (history)
            history->jumps()->waitFor(commentId);
    };
    // If the history is already painted, the id is handed over at once; otherwise it is handed
    // over on the first paint through a single-shot connection, which is dropped if the page goes
    // first.
    if (history_->painted())
        go();
    else
        connect(history_, &ChatRoomHistory::firstPainted, this, go, Qt::SingleShotConnection);
}

void TopicDetailPage::openRootSheet(const Message& root)
{
    // Shown through the room's action menus, the same object whose item hook the constructor sets.
    actions_->menus()->showMessageMenu(root);
}

} // namespace tl
