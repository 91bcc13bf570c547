#pragma once

// The live comment list of one task: loaded once, kept current by the task's comment channel,
// and the writes that change existing comments (edit, delete, like).

#include "platform/state/providers.h"
#include "platform/supabase/realtime_channel.h"
#include "src/core/models/task_comment.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tl {

namespace supabase {
class SupabaseClient;
}

class TaskCommentsNotifier : public state::AsyncNotifier<QList<TaskComment>> {
public:
    explicit TaskCommentsNotifier(const QString& taskId);
    ~TaskCommentsNotifier() override;

    QCoro::Task<> editComment(QString commentId, QString content);
    QCoro::Task<> deleteComment(QString commentId);
    QCoro::Task<> toggleLike(QString commentId, QString userId);

    // Applies a fetched or removed comment: to the list, or to the buffer while the first load runs.
    void applyUpsert(const TaskComment& comment, bool insert);
    void applyDelete(const QString& commentId);

protected:
    QCoro::Task<QList<TaskComment>> build() override;

private:
    struct Pending {
        enum class Kind { Insert, Update, Delete } kind;
        TaskComment comment;
        QString id;
    };

    QList<TaskComment> current() const;
    QCoro::Task<std::optional<TaskComment>> fetchOne(QString commentId);
    QCoro::Task<> onChange(supabase::PostgresChangePayload event);
    QCoro::Task<QList<TaskComment>> loadAll(supabase::SupabaseClient* client);
    QCoro::Task<> addMissed();
    void subscribe();
    static QList<TaskComment> merged(QList<TaskComment> list, const QList<Pending>& pending);

    QString taskId_;
    // The client of the last load, else the window's (throws when it has none).
    supabase::SupabaseClient& writer();
    supabase::SupabaseClient* client_ = nullptr;
    std::shared_ptr<supabase::RealtimeChannel> channel_;
    bool loading_ = true;
    // Events that arrive before the first load's rows, merged into them by id.
    QList<Pending> pending_;
    // Comments removed here, so a read that answers after a removal cannot bring one back.
    QSet<QString> removed_;
};

// One earlier version of a comment; the backend writes these whenever a comment's text changes.
struct CommentEditHistoryEntry {
    QString id;
    QString oldContent;
    QDateTime editedAt; // local time
    bool operator==(const CommentEditHistoryEntry&) const = default;
};

// The earlier versions of a comment, newest first. A row missing a field or with an unreadable
// time fails the whole list.
extern const state::FutureProviderFamily<QList<CommentEditHistoryEntry>, QString> commentEditHistoryProvider;

inline const state::AsyncNotifierProviderFamily<TaskCommentsNotifier, QString> taskCommentsProvider {
    state::ProviderOptions {.autoDispose = true, .name = "taskCommentsProvider"}};

} // namespace tl
