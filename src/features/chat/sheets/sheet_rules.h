#pragma once

// The decisions of the chat's sheets and pickers as pure functions: which chats a message may be
// forwarded to, what a forwarded copy carries, how the forward summary reads, the pinned row's
// text, the reaction tabs and the seen split.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "src/core/models/group_with_preview.h"
#include "src/core/models/message.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/app_toast.h"
#include "src/features/chat/providers/read_state.h"

namespace tl::sheets {

// ---- forward ----

// A chat as a forward target, its name folded once for every keystroke after.
struct ForwardTarget {
    GroupWithPreview group;
    QString name;
    VnSearchText search;
};

// The chats that may receive a copy, in list order: no bot or topic rooms, not the source chat,
// no direct chat with a disabled colleague.
QList<ForwardTarget> forwardCandidates(
    const QList<GroupWithPreview>& groups, const QSet<QString>& disabledUserIds, const QString& sourceGroupId);
// The candidates' indices that the query (lower-cased and trimmed) keeps.
QList<int> filterTargets(const QList<ForwardTarget>& candidates, const QString& query);

// The one metadata map of every copy: the forwarded flag and the file description(s), each passed
// through the FileMetadata reader and writer; nothing else of the source is copied.
QJsonObject forwardMetadata(const Message& message);

// The thumbnail URL and caption of the forward preview box.
std::optional<QString> forwardThumbnail(const Message& message);
QString forwardCaption(const Message& message);
// The preview's icon by content type.
QString forwardIcon(const Message& message);

// The summary toast after sending `succeeded` of `selected` copies; `firstName` is the target's
// name when one was selected. Only a full success takes the success look.
struct ForwardSummary {
    QString text;
    AppToastType type = AppToastType::Success;
    bool operator==(const ForwardSummary&) const = default;
};
ForwardSummary forwardSummary(int selected, int succeeded, const QString& firstName);

// ---- pinned ----

// The one-line text of a pinned message's row.
QString pinnedPreview(const Message& message);
// "Tin nhắn đã ghim ({n})", without the count when there is none.
QString pinnedTitle(int count);

// ---- reactions ----

// The tabs after "Tất cả": the reaction-set keys that have reactions, in their order, then the
// other values in order of first occurrence.
struct ReactionTab {
    QString emoji; // the stored value
    int count = 0;
    bool operator==(const ReactionTab&) const = default;
};
QList<ReactionTab> reactionTabs(const QList<MessageReaction>& reactions);
// The selection that applies: the chosen value when it has reactions, none otherwise.
std::optional<QString> effectiveReaction(const QList<ReactionTab>& tabs, const std::optional<QString>& selected);
// The rows under the effective selection, in the given order.
QList<MessageReaction> reactionRows(const QList<MessageReaction>& reactions, const std::optional<QString>& selected);
// The value as drawn: a reaction-set key's emoji, any other value unchanged.
QString reactionGlyph(const QString& value);

// ---- seen by ----

// A member has seen a message created at `createdAt` when last read + 1 s is not earlier.
bool hasSeen(const MemberRead& member, const QDateTime& createdAt);
struct SeenSplit {
    QList<MemberRead> seen; // latest reader first
    QList<MemberRead> notSeen; // in the given order
};
SeenSplit splitSeen(const QList<MemberRead>& members, const QDateTime& createdAt);

} // namespace tl::sheets
