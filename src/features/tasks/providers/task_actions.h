#pragma once

// The one write facade of tasks once they exist: status, deletion, comments, attachments,
// people, due date, subtasks, and the deadline calls; every write logs and refreshes as the
// task screens expect.

#include "platform/state/providers.h"
#include "src/core/models/task_activity_log.h"
#include "src/core/models/task_attachment.h"
#include "src/core/models/task_checklist_item.h"
#include "src/features/tasks/providers/task_list.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace tl {

namespace supabase {
class SupabaseClient;
}

// The task of that id in the signed-in user's list; none while it loads or when not listed.
extern const state::ProviderFamily<TaskList::Entry, QString> taskByIdProvider;
extern const state::FutureProviderFamily<QList<TaskActivityLog>, QString> taskActivityProvider;
extern const state::FutureProviderFamily<QList<TaskAttachment>, QString> taskAttachmentsProvider;
extern const state::FutureProviderFamily<QList<TaskChecklistItem>, QString> taskChecklistProvider;
// The open task's detail channel: its subtask, attachment and activity lists reload when their
// rows change on any device. True while the channel is open (false without a backend client);
// the channel closes when nothing watches it.
extern const state::ProviderFamily<bool, QString> taskDetailRealtimeProvider;

// The object path of a stored file to remove with its attachment row: only for a non-link row
// whose URL's origin is the backend's and whose decoded path stays inside the bucket.
std::optional<QString> attachmentStoragePath(const QString& url, const QUrl& backend, const QString& mimeType);

class TaskActions {
public:
    explicit TaskActions(state::ProviderContainer* container);

    QCoro::Task<> changeStatus(QString taskId, QString status);
    QCoro::Task<> deleteTask(QString taskId);
    QCoro::Task<> addComment(QString taskId, QString userId, QString content,
        std::optional<QString> attachment = std::nullopt, std::optional<QString> parentId = std::nullopt);
    QCoro::Task<> addAttachment(
        QString taskId, QString userId, QString fileName, qint64 size, QString mimeType, QString url);
    QCoro::Task<> deleteAttachment(QString taskId, QString attachmentId);
    QCoro::Task<> updateOwners(QString taskId, QStringList ownerIds, std::optional<QString> summary = std::nullopt);
    QCoro::Task<> updateAssignees(
        QString taskId, QStringList assigneeIds, std::optional<QString> summary = std::nullopt);
    QCoro::Task<> updateDueDate(QString taskId, std::optional<QDateTime> due, QString summary);

    QCoro::Task<> addChecklistItem(QString taskId, QString title, std::optional<QString> description = std::nullopt,
        std::optional<QString> assigneeId = std::nullopt, std::optional<QDateTime> due = std::nullopt);
    QCoro::Task<> updateChecklistItem(QString taskId, QString subtaskId, QString title,
        std::optional<QString> description = std::nullopt, std::optional<QString> assigneeId = std::nullopt,
        std::optional<QDateTime> due = std::nullopt);
    QCoro::Task<> deleteChecklistItem(QString taskId, QString subtaskId, QString title);
    QCoro::Task<> changeChecklistStatus(QString taskId, QString subtaskId, QString status);
    QCoro::Task<> claimChecklistItem(QString taskId, QString subtaskId, QString title);

    // Deadline calls: the procedure's code, or "error"; they never throw.
    QCoro::Task<QString> requestExtension(
        QString taskId, QDateTime newDue, QString reason, std::optional<QString> messageId = std::nullopt);
    QCoro::Task<QString> confirmDeadline(
        QString taskId, std::optional<QString> messageId = std::nullopt, bool reportDone = false);
    QCoro::Task<QString> decideExtension(QString taskId, bool approve, std::optional<QString> messageId = std::nullopt);
    QCoro::Task<QString> cancelExtension(QString taskId);
    QCoro::Task<QString> remindMember(QString taskId, QString memberId);

private:
    supabase::SupabaseClient& client() const;
    std::optional<QString> userId() const;
    QCoro::Task<> refreshList();
    QCoro::Task<> log(QString taskId, QString action, QString detail, std::optional<QJsonObject> metadata);
    QCoro::Task<> logStatusChange(QString taskId, std::optional<QString> from, QString to, bool cascaded);
    QCoro::Task<> ensureTaskAssignee(QString taskId, QString userId);
    QCoro::Task<> syncParentStatus(QString taskId, bool cascaded, bool subtaskCompleted);
    QCoro::Task<> notifySubtaskClaimed(QString taskId, QString claimer, QString subtaskTitle);
    QCoro::Task<QString> deadlineRpc(QString taskId, QString name, QJsonObject params, QSet<QString> refreshOn);
    void afterSubtaskWrite(const QString& taskId);

    // The window's container, which may close while a write is on the wire: every step after a
    // wait goes through these, which stop quietly (or throw, where a value is needed) once it is gone.
    state::ProviderContainer& container() const;
    template <typename P> void invalidate(const P& provider)
    {
        if (container_)
            container_->invalidate(provider);
    }

    QPointer<state::ProviderContainer> container_;
    QSet<QString> inFlight_;
};

extern const state::Provider<std::shared_ptr<TaskActions>> taskActionsProvider;

} // namespace tl
