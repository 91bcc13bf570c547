#include "src/features/chat/views/chat_room_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/read_state.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/composer/chat_composer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tl {

ChatRoomPage::ChatRoomPage(state::ProviderContainer& container, QString groupId, bool embedded,
    std::optional<QString> jumpTo, std::optional<QString> search, QWidget* parent)
    : QWidget(parent)
    , container_(&container)
    , groupId_(std::move(groupId))
    , embedded_(embedded)
    , jumpTo_(std::move(jumpTo))
    , search_(std::move(search))
{
    setObjectName(QStringLiteral("ChatRoomPage"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("chatRoomHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 10, 16, 10);
    // ThemedLabel shows names as plain text, never markup, in the theme's title style.
    auto* title = new ThemedLabel(QString(), TextSlot::TitleMedium, header);
    title->setWeightOverride(600);
    title_ = title;
    title_->setObjectName(QStringLiteral("chatRoomTitle"));
    headerLayout->addWidget(title_, 1);
    layout->addWidget(header);
    layout->addWidget(new Divider(this));

    history_ = new ChatRoomHistory(container, groupId_, this);
    layout->addWidget(history_, 1);
    connect(history_, &ChatRoomHistory::firstPainted, this, &ChatRoomPage::markRead);
    // The composer: every send of the room, with its previews, banner and mention list.
    composer_ = new ChatComposer(container, groupId_, this);
    layout->addWidget(composer_);

    container.notifier(currentChatIdProvider)->setState(groupId_);
    // The name comes from the group list (an entry missing there shows no name).
    state::watch(this, container, allGroupsProvider, [this](const state::AsyncValue<GroupList>& groups) {
        const GroupWithPreview* entry = groups.hasValue() ? groups.value().find(groupId_) : nullptr;
        title_->setText(entry ? entry->group.name : QString());
    });
}

ChatRoomPage::~ChatRoomPage()
{
    if (container_)
        leaveCurrentChat(*container_, groupId_);
}

void ChatRoomPage::markRead()
{
    if (container_)
        container_->notifier(allGroupsProvider)->markRead(groupId_);
}

} // namespace tl
