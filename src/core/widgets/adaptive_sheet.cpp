#include "src/core/widgets/adaptive_sheet.h"

#include <QTimer>

#include <QPointer>

#include <QCoro/QCoroSignal>

#include "src/core/widgets/wide_layout.h"

namespace tl {

ModalRoute* openAdaptiveSheet(QWidget* context, const ModalBuilder& builder, const AdaptiveSheetOptions& options)
{
    ModalRoute::Options o;
    o.backgroundColor = options.backgroundColor;
    o.accessibleName = options.accessibleName;
    if (kit::isWide(context)) {
        o.form = ModalRoute::Form::Dialog;
        o.maxWidth = options.dialogMaxWidth;
        o.maxHeight = options.dialogMaxHeight;
        o.scrollable = options.dialogScrollable;
        o.radius = 20;
        // Lists and forms fill the dialog's width, as their rows stretch across it.
        o.expandWidth = true;
    } else {
        o.form = ModalRoute::Form::Sheet;
        o.scrollControlled = options.isScrollControlled;
        o.showDragHandle = options.showDragHandle;
        o.useSafeArea = options.useSafeArea;
        if (options.shapeTopRadius)
            o.topRadius = *options.shapeTopRadius;
    }
    return ModalRoute::open(context, builder, o);
}

QCoro::Task<QVariant> routeResult(ModalRoute* route)
{
    if (!route)
        co_return QVariant();
    if (route->isClosing())
        co_return route->result();
    // A route also closes (with nothing) when its window goes away, announcing it from its
    // destructor. Awaiting the route's own signal would lose that announcement with the route,
    // and the caller would wait forever: the relay lives in this frame instead.
    QVariant value;
    QTimer relay;
    relay.setSingleShot(true);
    QObject::connect(route, &ModalRoute::closed, &relay, [&value, &relay](const QVariant& result) {
        value = result;
        relay.start(0);
    });
    co_await qCoro(&relay, &QTimer::timeout);
    co_return value;
}

QCoro::Task<QVariant> showAdaptiveSheet(QWidget* context, ModalBuilder builder, AdaptiveSheetOptions options)
{
    ModalRoute* route = openAdaptiveSheet(context, builder, options);
    co_return co_await routeResult(route);
}

} // namespace tl
