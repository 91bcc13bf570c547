/*
 * Builds the in-app viewer path for an HTML attachment, with the URL and name percent-encoded as
 * UTF-8 so only unreserved characters stay bare.
 */
#include "src/core/utils/html_attachment.h"

namespace tl {

QString encodeUriComponent(const QString& value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding("!~*'()"));
}

QString htmlViewerLocation(const QString& url, const QString& name, const QString& taskId)
{
    const QString base = taskId.isEmpty() ? QString() : QStringLiteral("/tasks/") + taskId;
    return base + QStringLiteral("/view-html?url=") + encodeUriComponent(url) + QStringLiteral("&name=")
        + encodeUriComponent(name);
}

} // namespace tl
