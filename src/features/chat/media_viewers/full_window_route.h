#pragma once

#include "src/core/widgets/modal_route.h"

namespace tl {

// A modal route that covers the whole window holding `context` (no margin, no corners) on
// `background`: the main window's picture viewer and send preview. Escape closes it with nothing.
ModalRoute* openFullWindowRoute(QWidget* context, const ModalBuilder& builder, const QColor& background);

} // namespace tl
