#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "src/core/models/group_with_preview.h"
#include "src/core/models/message.h"

namespace tl {

namespace supabase {
class SupabaseClient;
}
namespace state {
class ProviderContainer;
}

// Inserts one forwarded copy of `message` into each target, one after the other in the given
// order, and hands each stored row to the window's group list (when it has one). A refused
// insert is skipped. Gives the number of copies stored. Takes nothing from a widget, so a
// dialog dismissed meanwhile does not stop it.
QCoro::Task<int> forwardCopies(supabase::SupabaseClient* client, QPointer<state::ProviderContainer> container,
    Message message, QList<GroupWithPreview> targets);

} // namespace tl
