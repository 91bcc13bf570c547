#include "src/core/providers/chat_selection.h"

namespace tl {

void SelectedChatController::select(const std::optional<QString>& groupId)
{
    if (groupId == state())
        return;
    setState(groupId);
    // A thread of the previous chat must never stay open beside the new one.
    if (auto* topic = ref().notifier(topicDetailProvider))
        topic->close();
}

bool ChatInfoOpenController::toggle()
{
    const bool open = !state();
    setState(open);
    return open;
}

bool ChatInfoOpenController::close()
{
    setState(false);
    return false;
}

} // namespace tl
