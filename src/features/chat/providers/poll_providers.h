#pragma once

#include "platform/state/providers.h"
#include "src/core/models/poll.h"

#include <QList>
#include <QString>

#include <optional>

namespace tl {

// The votes of one poll, read again on every change of its rows (a plain channel, not guarded:
// a poll card lives only as long as it is shown).
extern const state::StreamProviderFamily<QList<PollVote>, QString> pollVotesProvider;
// The poll attached to a message, or none.
extern const state::StreamProviderFamily<std::optional<Poll>, QString> pollByMessageIdProvider;

} // namespace tl
