#pragma once

#include "src/features/chat/widgets/card_view.h"

namespace tl::cards {

// The duty cards (assignment, review, swap request, and the notices of results, swaps,
// cancelled days and roster changes), drawn from one table of their looks into `view`. Any kind
// that is not a duty card draws as the card of being added to the roster.
void buildDutyCard(CardView& view, const CardMetadata& meta, CardKind kind, const CardContext& context);

} // namespace tl::cards
