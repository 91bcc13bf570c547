#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "platform/state/providers.h"
#include "platform/supabase/realtime_channel.h"
#include "src/core/models/group_with_preview.h"
#include "src/core/services/realtime_guard.h"
#include "src/features/chat/providers/chat_data_environment.h"
#include "src/features/chat/providers/group_list.h"

namespace tl {

// The backend operations of the group list. The default reaches the window's backend client;
// tests replace it through groupListBackendProvider.
struct GroupListBackend {
    // The full load for a user; `isViewing(groupId)` zeroes the count of the chat on screen.
    std::function<QCoro::Task<QList<GroupWithPreview>>(QString userId, std::function<bool(const QString&)> isViewing)>
        fetch;
    // Whether the user has a member row in the group.
    std::function<QCoro::Task<bool>(QString groupId, QString userId)> isMember;
    // Updates the user's own row of "group_members".
    std::function<QCoro::Task<>(QString groupId, QString userId, QJsonObject values)> updateMemberRow;
    // The RPC "mark_group_read" (through retryBackoff).
    std::function<QCoro::Task<>(QString groupId)> markGroupRead;
    // The realtime client for the channels; none opens no channel.
    supabase::RealtimeClient* realtime = nullptr;
};

extern const state::Provider<GroupListBackend> groupListBackendProvider;

// The signed-in user's group list with previews, unread counts and own settings, kept current
// from the "groups-preview" channel; the user's reads are synchronised across devices over
// "read-sync:" + user id.
class AllGroupsNotifier : public state::AsyncNotifier<GroupList> {
public:
    static constexpr std::chrono::milliseconds kReconcileDebounce {2000};
    static constexpr std::chrono::milliseconds kReconcileMaxWait {10000};
    static constexpr int kRejoinPauseBoundMs = 3000;
    static constexpr qint64 kForegroundReloadAfterMs = 60000;
    static constexpr qint64 kMarkReadIntervalMs = 2000;
    static constexpr qint64 kMemberReloadIntervalMs = 60000;

    ~AllGroupsNotifier() override;

    // Reloads the whole list; one run at a time, requests during a run collapse into one more
    // pass. Completes when the run (with that pass) has finished.
    QCoro::Task<> refresh();

    // The user's own settings, applied at once and written; a failed write is undone by a reload.
    QCoro::Task<> setMute(QString groupId, bool muted, std::optional<QDateTime> until = std::nullopt);
    QCoro::Task<> setPinned(QString groupId, bool pinned);
    QCoro::Task<> setTag(QString groupId, std::optional<QString> tagId);
    // After a tag was deleted: no entry carries it any more (local only).
    void clearTagLocally(const QString& tagId);

    // A new stored message (a "messages" row): the chat room after a send and the forward dialog
    // call this besides the channel. True when an entry of the list was updated.
    bool applyIncomingMessage(const QJsonObject& row);
    // An edit or recall of one message (a row with "group_id" and optionally "id", "created_at",
    // "content", "content_type", "metadata", "recalled").
    void applyMessageUpdate(const QJsonObject& row);

    // The user reads the group: the count drops at once; the backend hears of it at most once per
    // 2 s per group (one trailing call while the room stays on screen); other devices through
    // the read-sync broadcast. Callers need not wait.
    QCoro::Task<> markRead(QString groupId);

    // Realtime handlers (public for tests that feed events by hand).
    void onMessageInsert(const supabase::PostgresChangePayload& change);
    void onMessageUpdate(const supabase::PostgresChangePayload& change);
    void onMemberChange(const supabase::PostgresChangePayload& change);
    void onReadSynced(const QJsonObject& message);
    void onRejoined();

protected:
    QCoro::Task<GroupList> build() override;

private:
    QCoro::Task<GroupList> fetch(QString userId);
    QCoro::Task<> refreshLoop(std::shared_ptr<struct RefreshRun> run);
    void subscribe(const QString& userId);
    void dispose();
    void scheduleReconcile();
    QCoro::Task<> reconcileIfMember(QString groupId);
    void watchForeground();
    void setLocalUnread(const QString& groupId);
    void applyMyMemberUpdate(const QString& groupId, const QJsonObject& row);
    void applyPeerMemberUpdate(const QString& groupId, const std::optional<QString>& userId, const QJsonObject& row);
    QCoro::Task<> writeSetting(QString groupId, QJsonObject values);
    // The list with one entry changed (when the list holds it).
    void patchEntry(const QString& groupId, const GroupWithPreview::Changes& changes, bool reposition);
    std::optional<QString> userId();
    bool isViewing(const QString& groupId);
    std::optional<QString> senderNameFromCache(const std::optional<QString>& senderId, const QString& me);
    const GroupList* list() const;
    void publish(GroupList list);

    ChatDataEnvironment env_;
    QPointer<state::ProviderContainer> container_;
    GroupListBackend backend_;
    std::unique_ptr<RealtimeGuard> previewGuard_;
    std::unique_ptr<RealtimeGuard> readSyncGuard_;
    std::unique_ptr<GuardTimer> reconcileTimer_;
    std::optional<QDateTime> firstReconcileRequest_;
    std::shared_ptr<struct RefreshRun> running_;
    std::unique_ptr<GuardTimer> rejoinTimer_;
    QHash<QString, QDateTime> lastReadCall_;
    QHash<QString, QDateTime> lastMemberListReload_;
    QHash<QString, std::shared_ptr<GuardTimer>> trailingReadTimers_;
    QSet<QString> notMine_;
    QSet<QString> membershipChecks_;
    std::shared_ptr<void> resumedWatch_;
    std::optional<QDateTime> leftForegroundAt_;
    bool resumed_ = true;
};

inline const state::AsyncNotifierProvider<AllGroupsNotifier> allGroupsProvider {
    state::ProviderOptions {.name = "allGroupsProvider"}};

// Entries of type "normal", "dm" or "topic", in list order; loading and error pass through.
extern const state::Provider<state::AsyncValue<QList<GroupWithPreview>>> chatGroupsProvider;
// Unread sums: chats (muted included), and "bot" notification channels. 0 without data.
extern const state::Provider<qint64> chatUnreadCountProvider;
extern const state::Provider<qint64> notifUnreadCountProvider;
// One group's entry; none without data or such a group. Tells its watchers only when that entry
// changed.
extern const state::ProviderFamily<std::optional<GroupWithPreview>, QString> groupByIdProvider;
// The direct-conversation peer's last read time of one group.
extern const state::ProviderFamily<std::optional<QDateTime>, QString> dmPeerLastReadProvider;

} // namespace tl
