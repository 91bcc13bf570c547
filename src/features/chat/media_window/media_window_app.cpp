#include "src/features/chat/media_window/media_window_app.h"

#include "src/core/widgets/sub_window.h"
#include "src/core/widgets/window_context.h"

namespace tl {

void runMediaWindowApp(WindowContext* context)
{
    prepareSubWindow(context, {.size = QSize(1180, 760), .minimumSize = QSize(820, 520), .transparent = false});
    announceSubWindowReady(context, QStringLiteral("teamlume/media_window"));
}

}  // namespace tl
