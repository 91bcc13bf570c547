#include "src/app/module_main.h"

#include "platform/state/provider_container.h"
#include "src/app/corvane_app.h"
#include "src/app/supabase_setup.h"
#include "src/app/window_argument.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/file_download_service.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/html_attachment_opener.h"
#include "src/core/widgets/window_context.h"
#include "src/features/call/call_window/call_window_app.h"
#include "src/features/chat/media_window/media_window_app.h"

#include <QDebug>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "src/core/theme/theme_host.h"

namespace tl {

WindowKind windowKindForArgument(const QString& argument)
{
    if (argument.isEmpty())
        return WindowKind::Main;
    return subWindowType(argument) == QStringLiteral("media_window") ? WindowKind::Media : WindowKind::Call;
}

namespace {

QCoro::Task<> startMainWindow(QPointer<WindowContext> context)
{
    try {
        Formatters::install();
        qDebug().noquote() << "main: Formatters OK";
        co_await initSupabase();
        qDebug().noquote() << "main: supabase OK";
    } catch (const std::exception& error) {
        qDebug().noquote() << QString::fromUtf8("main: init error: ") + QString::fromUtf8(error.what());
    }
    if (!context || !context->window())
        co_return;
    QWidget* window = context->window();
    auto* layout = window->layout();
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(new CorvaneApp(context->container(), window));
}

// HTML attachments open from the window's download service: a prepared copy in the browser.
void provideHtmlAttachmentHooks(state::ProviderContainer& container)
{
    container.overrideWith(htmlAttachmentHooksProvider, [](state::Ref& ref) {
        HtmlAttachmentHooks hooks;
        std::shared_ptr<FileDownloadService> downloads = ref.watch(fileDownloadServiceProvider);
        hooks.saveHtmlPreview
            = [downloads](const QString& url, const QString& name) { return downloads->saveHtmlPreview(url, name); };
        return hooks;
    });
}

void runMainWindow(WindowContext* context)
{
    QWidget* window = context->window();
    window->setAutoFillBackground(true);
    window->setBackgroundRole(QPalette::Window);
    ThemeHost::install(window);
    provideBackend(context->container());
    provideHtmlAttachmentHooks(context->container());
    startMainWindow(context);
}

} // namespace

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

} // namespace tl
