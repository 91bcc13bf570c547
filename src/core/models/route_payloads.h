#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace tl {

// The extras of the full-window routes: each route opens only with its own payload.

// "/alarm": an urgent alert.
struct AlarmPayload {
    QString title;
    QString body;
};

// "/buzz": a member buzzed the user in a chat.
struct BuzzPayload {
    QString senderName;
    QString groupId;
};

// "/screenshot-editor": the captured image with the window and monitor rectangles.
struct ScreenshotPayload {
    QImage image;
    QList<QRect> windows;
    QList<QRect> monitors;
};

} // namespace tl
