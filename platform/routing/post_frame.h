#pragma once

#include <QObject>

#include <functional>

namespace tl::routing {

// Runs `callback` once the event loop has finished the current round of events (layout and
// painting of what was just shown included). Dropped if `context` dies first.
void addPostFrameCallback(QObject* context, std::function<void()> callback);

} // namespace tl::routing
