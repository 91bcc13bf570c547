/*
 * Connects task media to the viewers, and task comment authors to the chats, by overriding two
 * providers in a container. taskMediaWindowItems maps task media records one-to-one into media
 * window items. It fills in defaults for missing names, MIME types and timestamps. The opener
 * sends a video to the full-window player and pictures to the media window, titled by the task.
 * The chat access bundle reads and refreshes the group list, and opens a chat by selecting it in
 * the wide layout or by pushing its route.
 */
#include "src/app/task_media_opener.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>

#include "platform/state/provider_container.h"
#include "src/app/router.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/features/chat/media_viewers/video_player_page.h"
#include "src/features/chat/media_window/media_window_manager.h"
#include "src/features/chat/media_window/media_window_payload.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/task_comment_dialogs.h"
#include "src/features/tasks/task_media_viewer.h"

namespace tl {

QList<MediaWindowItem> taskMediaWindowItems(const QList<TaskMediaItem>& records, const QDateTime& now)
{
    QList<MediaWindowItem> out;
    out.reserve(records.size());
    for (int i = 0; i < records.size(); ++i) {
        const TaskMediaItem& m = records.at(i);
        MediaWindowItem item;
        // Ids are positional, so "task-2" is the third record. The window's starting index must
        // follow the same order.
        item.id = QStringLiteral("task-%1").arg(i);
        item.type = m.isVideo ? QStringLiteral("video") : QStringLiteral("image");
        item.url = m.url;
        item.fileName = m.name.isEmpty() ? QStringLiteral("file") : m.name;
        item.fileSize = m.size;
        item.mimeType
            = !m.mime.isEmpty() ? m.mime : (m.isVideo ? QStringLiteral("video/mp4") : QStringLiteral("image/jpeg"));
        // The metadata keeps the raw name and MIME type even when they are empty, unlike fileName
        // and mimeType above.
        item.metadata = QJsonObject {{QStringLiteral("url"), m.url}, {QStringLiteral("file_name"), m.name},
            {QStringLiteral("file_size"), m.size}, {QStringLiteral("mime_type"), m.mime}};
        item.senderName = m.senderName;
        if (!m.senderAvatarUrl.isEmpty())
            item.senderAvatarUrl = m.senderAvatarUrl;
        // Every record without a creation time gets the same `now`, formatted as ISO 8601 with
        // milliseconds.
        item.createdAt = (m.createdAt ? *m.createdAt : now).toString(Qt::ISODateWithMs);
        out.append(item);
    }
    return out;
}

void provideTaskMedia(state::ProviderContainer& container)
{
    // The captured container pointer is dereferenced whenever the opener or the chat access runs,
    // so the container must outlive both.
    container.overrideWith(taskMediaOpenerProvider, [c = &container](state::Ref&) {
        return TaskMediaOpener([c](QWidget* context, int index, const QList<TaskMediaItem>& records,
                                   const QString& taskId) {
            if (records.isEmpty())
                return;
            // An out-of-range index falls back to the first record, so index 7 with three records
            // opens record 0.
            if (index < 0 || index >= records.size())
                index = 0;
            // A video plays on the full-window page; pictures open in the media window.
            if (records[index].isVideo) {
                const TaskMediaItem& video = records[index];
                VideoPlayerPage::open(
                    context, video.name.isEmpty() ? QStringLiteral("Video") : video.name, video.size, video.url);
                return;
            }
            // The task's title names the window. An unknown task id gives the fallback title.
            const TaskList::Entry task = c->read(taskByIdProvider(taskId));
            const QString title = task ? task->title : QStringLiteral("Phương tiện");
            // All records go to the window, videos included, and the tapped index picks the first
            // item shown.
            openMediaWindowForItems(context, taskMediaWindowItems(records, QDateTime::currentDateTime()), index, title);
        });
    });
    // A comment author's card reaches the chats through the chat area's own state.
    container.overrideWith(taskChatAccessProvider, [c = &container](state::Ref&) {
        TaskChatAccess a;
        // A group list that is still loading or has failed reads as empty.
        a.groups = [c] { return c->read(allGroupsProvider).valueOr(GroupList()).entries(); };
        a.refresh = [c] { c->notifier(allGroupsProvider)->refresh(); };
        a.open = [c](QWidget* context, const QString& groupId) {
            // A null context counts as narrow and takes the route path.
            if (context && isWideLayout(context)) {
                c->notifier(selectedChatProvider)->select(groupId);
                return;
            }
            // With no active router the call does nothing.
            if (const QPointer<routing::Router> router = c->read(activeRouterProvider))
                router->push(QStringLiteral("/chat/") + groupId);
        };
        return a;
    });
}

} // namespace tl
