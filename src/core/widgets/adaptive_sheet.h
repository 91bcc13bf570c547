#pragma once

#include <QColor>
#include <QVariant>

#include <optional>

#include <QCoro/QCoroTask>

#include "src/core/widgets/modal_route.h"

namespace tl {

// The named arguments of showAdaptiveSheet. Each applies to one form and is ignored by the other,
// except the background colour.
struct AdaptiveSheetOptions {
    std::optional<QColor> backgroundColor; // both
    std::optional<qreal> dialogMaxHeight; // dialog: 0.85 × the window height when absent
    qreal dialogMaxWidth = 420; // dialog
    bool dialogScrollable = false; // dialog
    bool isScrollControlled = false; // sheet
    std::optional<qreal> shapeTopRadius; // sheet: the theme's 20 when absent
    bool showDragHandle = false; // sheet
    bool useSafeArea = false; // sheet
    QString accessibleName;
};

// Opens `builder`'s content as a centred dialog when the window is wide (≥ 900 logical pixels)
// and as a modal bottom sheet when narrow, and returns the route (its `closed` signal carries the
// value the content popped, or an invalid QVariant when dismissed).
ModalRoute* openAdaptiveSheet(QWidget* context, const ModalBuilder& builder, const AdaptiveSheetOptions& options = {});

// The same, awaited: completes with the popped value, or an invalid QVariant when dismissed.
QCoro::Task<QVariant> showAdaptiveSheet(QWidget* context, ModalBuilder builder, AdaptiveSheetOptions options = {});

// Awaits a route's closing value.
QCoro::Task<QVariant> routeResult(ModalRoute* route);

} // namespace tl
