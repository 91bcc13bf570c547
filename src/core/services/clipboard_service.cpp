/*
 * Decodes encoded image bytes with QImage and puts the image on the application clipboard.
 */
#include "src/core/services/clipboard_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace tl {

bool ClipboardService::copyImage(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    const QImage image = QImage::fromData(bytes);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Undecodable bytes give false without touching the clipboard.
    if (image.isNull() || !clipboard)
        return false;
    clipboard->setImage(image);
    return true;
}

} // namespace tl
