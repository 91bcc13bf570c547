#pragma once

namespace tl {
class WindowContext;

// The whole entry of a media sub-window.
void runMediaWindowApp(WindowContext* context);
}  // namespace tl
