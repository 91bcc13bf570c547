#pragma once

// A task's pictures open in the media window, like a chat's.

#include <QList>
#include <QString>

class QDateTime;

namespace tl {

namespace state {
class ProviderContainer;
}
struct MediaWindowItem;
struct TaskMediaItem;

// The media window's items for a task's media records, in order, with ids "task-<i>".
QList<MediaWindowItem> taskMediaWindowItems(const QList<TaskMediaItem>& records, const QDateTime& now);

// Installs the main window's `taskMediaOpenerProvider`.
void provideTaskMedia(state::ProviderContainer& container);

} // namespace tl
