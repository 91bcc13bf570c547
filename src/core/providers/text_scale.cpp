#include "src/core/providers/text_scale.h"

#include <QSettings>

namespace tl {

double TextScaleController::build()
{
    // One small read of the local store; the first page is drawn at the user's size, not at 1.0.
    const QVariant stored = QSettings().value(QLatin1String(kStorageKey));
    bool ok = false;
    const double scale = stored.toDouble(&ok);
    return ok ? scale : 1.0;
}

void TextScaleController::setScale(double scale)
{
    setState(scale);
    QSettings().setValue(QLatin1String(kStorageKey), scale);
}

} // namespace tl
