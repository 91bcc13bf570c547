#include "src/app/module_main.h"

#include "src/app/window_argument.h"
#include "src/app/window_context.h"
#include "src/features/call/call_window/call_window_app.h"
#include "src/features/chat/media_window/media_window_app.h"

#include <QDebug>
#include <QPalette>
#include <QWidget>

namespace tl {

WindowKind windowKindForArgument(const QString& argument)
{
    if (argument.isEmpty())
        return WindowKind::Main;
    return subWindowType(argument) == QStringLiteral("media_window") ? WindowKind::Media : WindowKind::Call;
}

namespace {

void runMainWindow(WindowContext* context)
{
    // The root component takes this window over once the shell exists; until then the window
    // shows an empty page in the window colour.
    QWidget* window = context->window();
    window->setAutoFillBackground(true);
    window->setBackgroundRole(QPalette::Window);
}

}  // namespace

WindowContext* moduleMain(const channels::WindowDefinition& definition)
{
    auto* context = new WindowContext(definition);
    switch (windowKindForArgument(definition.argument)) {
    case WindowKind::Media:
        runMediaWindowApp(context);
        break;
    case WindowKind::Call:
        runCallWindowApp(context);
        break;
    case WindowKind::Main:
        runMainWindow(context);
        break;
    }
    return context;
}

}  // namespace tl
