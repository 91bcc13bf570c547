/*
 * Opens an HTML attachment by asking the hooks for a local copy of the page and handing its path
 * to the system launcher. Only when that yields nothing does it push the in-app viewer location
 * onto the window's navigation. The first overload reads the hooks from the window's state
 * container and defers to the second.
 */
#include "src/core/widgets/html_attachment_opener.h"

#include "platform/state/widget_watch.h"
#include "src/core/utils/file_types.h"
#include "src/core/utils/html_attachment.h"

#include <QDebug>
#include <QDesktopServices>

namespace tl {

QCoro::Task<> openHtmlAttachment(QPointer<QWidget> context, QString name, QString url, QString taskId)
{
    auto* container = state::containerOf(context.data());
    // Without a container the hooks stay unset, so the second form skips the local copy and only
    // logs that there is no navigator.
    HtmlAttachmentHooks hooks = container ? container->read(htmlAttachmentHooksProvider) : HtmlAttachmentHooks {};
    co_await openHtmlAttachment(
        std::move(context), std::move(name), std::move(url), std::move(hooks), std::move(taskId));
}

QCoro::Task<> openHtmlAttachment(
    QPointer<QWidget> context, QString name, QString url, HtmlAttachmentHooks hooks, QString taskId)
{
    // Built from the name as sent, not from the reduced file name that the local copy receives.
    const QString location = htmlViewerLocation(url, name, taskId);
    bool opened = false;
    if (hooks.saveHtmlPreview) {
        try {
            const QString path = co_await hooks.saveHtmlPreview(url, safeFileName(name, QStringLiteral("trang.html")));
            // Without a launch hook, the Qt desktop launcher opens the file.
            const auto launch
                = hooks.launchUrl ? hooks.launchUrl : std::function<bool(const QUrl&)>(&QDesktopServices::openUrl);
            opened = !path.isEmpty() && launch(QUrl::fromLocalFile(path));
        } catch (const std::exception& e) {
            qDebug().noquote() << "[html_attachment] preview failed:" << e.what();
        } catch (...) {
            qDebug().noquote() << "[html_attachment] preview failed";
        }
    }
    // The widget may be destroyed while the copy is awaited; with no widget there is no window to
    // navigate, so the call ends quietly.
    if (opened || !context)
        co_return;
    if (hooks.pushLocation)
        hooks.pushLocation(context.data(), location);
    else
        qDebug().noquote() << "[html_attachment] no navigator for" << location;
}

} // namespace tl
