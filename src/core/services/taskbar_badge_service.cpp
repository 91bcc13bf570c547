/*
 * Keeps a process-wide counter that clamps negative counts to 0 and emits `countChanged` only when
 * the stored value really changes.
 */
#include "src/core/services/taskbar_badge_service.h"

#include <algorithm>

namespace tl {

TaskbarBadgeService& TaskbarBadgeService::instance()
{
    static TaskbarBadgeService service;
    return service;
}

void TaskbarBadgeService::set(int count)
{
    count = std::max(count, 0);
    if (count == count_)
        return;
    count_ = count;
    emit countChanged(count);
}

} // namespace tl
