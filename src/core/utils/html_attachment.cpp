#include "src/core/utils/html_attachment.h"

#include "src/core/utils/file_types.h"

#include <QDebug>
#include <QDesktopServices>

namespace tl {
namespace {

HtmlAttachmentHooks& storedHooks()
{
    static HtmlAttachmentHooks hooks;
    return hooks;
}

} // namespace

void setHtmlAttachmentHooks(HtmlAttachmentHooks hooks)
{
    storedHooks() = std::move(hooks);
}

const HtmlAttachmentHooks& htmlAttachmentHooks()
{
    return storedHooks();
}

QString encodeUriComponent(const QString& value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding("!~*'()"));
}

QString htmlViewerLocation(const QString& url, const QString& name)
{
    return QStringLiteral("/view-html?url=") + encodeUriComponent(url) + QStringLiteral("&name=")
        + encodeUriComponent(name);
}

QCoro::Task<> openHtmlAttachment(QPointer<QWidget> context, QString name, QString url)
{
    co_await openHtmlAttachment(std::move(context), std::move(name), std::move(url), htmlAttachmentHooks());
}

QCoro::Task<> openHtmlAttachment(QPointer<QWidget> context, QString name, QString url, HtmlAttachmentHooks hooks)
{
    const QString location = htmlViewerLocation(url, name);
    bool opened = false;
    if (hooks.saveHtmlPreview) {
        try {
            const QString path = co_await hooks.saveHtmlPreview(url, safeFileName(name, QStringLiteral("trang.html")));
            const auto launch
                = hooks.launchUrl ? hooks.launchUrl : std::function<bool(const QUrl&)>(&QDesktopServices::openUrl);
            opened = !path.isEmpty() && launch(QUrl::fromLocalFile(path));
        } catch (const std::exception& e) {
            qDebug().noquote() << "[html_attachment] preview failed:" << e.what();
        } catch (...) {
            qDebug().noquote() << "[html_attachment] preview failed";
        }
    }
    if (opened || !context)
        co_return;
    if (hooks.pushLocation)
        hooks.pushLocation(context.data(), location);
    else
        qDebug().noquote() << "[html_attachment] no navigator for" << location;
}

} // namespace tl
