#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "platform/state/providers.h"

namespace tl {

// The group id of the chat room on screen in this window. The room page sets it when it opens
// and, when it closes, clears it only while it still holds its own id.
inline const state::StateProvider<std::optional<QString>> currentChatIdProvider {
    [](state::Ref&) { return std::optional<QString>(); }, state::ProviderOptions {.name = "currentChatIdProvider"}};

// Clears the chat on screen when it is still `groupId` (a page opened meanwhile keeps its own).
void leaveCurrentChat(state::ProviderContainer& container, const QString& groupId);

// Whether `groupId` is the chat on screen while the application is resumed.
bool isViewingChat(state::ProviderContainer& container, const QString& groupId);

// One member's read state in a group.
struct MemberRead {
    QString userId;
    QString displayName = QStringLiteral("Người dùng");
    std::optional<QString> avatarUrl;
    std::optional<QDateTime> lastReadAt;

    bool operator==(const MemberRead&) const = default;
};

// One member's notification mute in a group.
struct MemberMute {
    bool muted = false;
    std::optional<QDateTime> mutedUntil;

    bool isMuted(const QDateTime& now) const { return muted && (!mutedUntil || *mutedUntil > now); }
    bool isMuted() const { return isMuted(QDateTime::currentDateTime()); }
    bool operator==(const MemberMute&) const = default;
};

// The read times of every member of one group but the signed-in user, in the backend's order.
// Fed by the group list's channel (no channel of its own).
class GroupReadStatesNotifier : public state::AsyncNotifier<QList<MemberRead>> {
public:
    explicit GroupReadStatesNotifier(QString groupId)
        : groupId_(std::move(groupId))
    {
    }
    // The live notifier of `groupId` in `container`, if some screen keeps one.
    static GroupReadStatesNotifier* live(state::ProviderContainer& container, const QString& groupId);

    void applyReadState(const QString& userId, const std::optional<QDateTime>& readAt);
    void refetch();

protected:
    QCoro::Task<QList<MemberRead>> build() override;

private:
    QString groupId_;
    QString me_;
};

// The notification mutes of every member of one group (the signed-in user included).
class GroupMemberMutesNotifier : public state::AsyncNotifier<QHash<QString, MemberMute>> {
public:
    explicit GroupMemberMutesNotifier(QString groupId)
        : groupId_(std::move(groupId))
    {
    }
    static GroupMemberMutesNotifier* live(state::ProviderContainer& container, const QString& groupId);

    void applyMute(const QString& userId, bool muted, const std::optional<QDateTime>& until);
    void refetch();
    // A manager turns a member's notifications off or on; undone when the write fails, and the
    // failure reaches the caller.
    QCoro::Task<> setMemberMute(QString userId, bool muted);

protected:
    QCoro::Task<QHash<QString, MemberMute>> build() override;

private:
    QString groupId_;
};

inline const state::AsyncNotifierProviderFamily<GroupReadStatesNotifier, QString> groupReadStatesProvider {
    state::ProviderOptions {.autoDispose = true, .name = "groupReadStatesProvider"}};
inline const state::AsyncNotifierProviderFamily<GroupMemberMutesNotifier, QString> groupMemberMutesProvider {
    state::ProviderOptions {.autoDispose = true, .name = "groupMemberMutesProvider"}};

} // namespace tl
