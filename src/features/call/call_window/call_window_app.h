#pragma once

namespace tl {
class WindowContext;

// The whole entry of a call sub-window.
void runCallWindowApp(WindowContext* context);
}  // namespace tl
