#include "platform/routing/post_frame.h"

#include <QCoreApplication>
#include <QTimer>

namespace tl::routing {

void addPostFrameCallback(QObject* context, std::function<void()> callback)
{
    // A zero timer fires only after the events already posted (layout and update requests) ran.
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(), std::move(callback));
}

} // namespace tl::routing
