#pragma once

namespace tl {

// The vendored fonts and images alone, safe while painting (icons, emoji draw from inside the
// current style). The app's widget style follows at the next turn of the event loop;
// `ensureAppResources` (theme_host.h) installs it at once.
void ensureAppAssets();

} // namespace tl
