#pragma once

// The chat list's pure rules: which conversations a filter and a query keep, and what a row's
// second line reads.

#include <QList>
#include <QString>

#include "src/core/models/group_with_preview.h"
#include "src/core/utils/vn_search.h"

namespace tl {

// The chips of the chat list, in their order.
enum class ChatFilter { All, Unread, Groups, Direct };
inline constexpr ChatFilter kChatFilters[]
    = {ChatFilter::All, ChatFilter::Unread, ChatFilter::Groups, ChatFilter::Direct};

QString chatFilterLabel(ChatFilter filter);
// The title of the empty view when the filter leaves nothing.
QString chatFilterEmptyTitle(ChatFilter filter);
bool chatFilterKeeps(ChatFilter filter, const GroupWithPreview& group);

// The conversations shown, as indices into `groups` (in their order): the filter, then empty
// direct chats dropped unless selected, then the query on the folded names (one per group).
QList<int> visibleConversations(const QList<GroupWithPreview>& groups, const QList<VnSearchText>& names,
    ChatFilter filter, const VnQuery& query, const QString& selectedId);

// The preview line of a row (without a draft); "" when there is nothing to show.
QString chatRowPreview(const GroupWithPreview& group, const QString& me);
// A draft as the row shows it: white space runs folded to one space, trimmed; else the
// attachments' label.
QString chatRowDraft(const QString& textDraft, const QString& attachmentLabel);

// The kind of a conversation under its name in the long-press sheet.
QString chatKindLabel(GroupType type);

} // namespace tl
