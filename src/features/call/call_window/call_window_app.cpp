/*
 * Prepares the call sub-window at 510×720 (minimum 450×630, transparent), then announces it ready
 * under the call window's identifier.
 */
#include "src/features/call/call_window/call_window_app.h"

#include "src/core/widgets/sub_window.h"
#include "src/core/widgets/window_context.h"

namespace tl {

void runCallWindowApp(WindowContext* context)
{
    prepareSubWindow(context, {.size = QSize(510, 720), .minimumSize = QSize(450, 630), .transparent = true});
    announceSubWindowReady(context, QStringLiteral("teamlume/call_window"));
}

}  // namespace tl
