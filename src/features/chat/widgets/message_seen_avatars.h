#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace tl {

struct AppTheme;
class ImageLoader;

// One member who has read up to a message, as the cluster needs it.
struct SeenReader {
    QString userId;
    QString displayName;
    QString avatarUrl;
};

// The small right-aligned cluster of overlapping faces of who has read up to a message, with a
// "+N" disc for the rest: a painter, shared by the room's history and the chat list row. The
// first reader is the rightmost face and lies on top.
class MessageSeenAvatars {
public:
    MessageSeenAvatars() = default;
    MessageSeenAvatars(QList<SeenReader> readers, int maxShown, qreal radius);

    bool isEmpty() const { return readers_.isEmpty(); }
    int shown() const { return shown_; }
    int rest() const { return int(readers_.size()) - shown_; }
    // Faces, then the disc: zero when there are no readers.
    QSizeF size() const;
    qreal clusterWidth() const;
    // Face i's box and the disc's box, for the cluster's top-left corner at the origin.
    QRectF faceRect(int i) const;
    QRectF discRect() const;
    // The tooltip at a point relative to the top-left corner: a face's name, or the names of the
    // readers not shown, one per line.
    QString tooltipAt(QPointF point) const;
    void paint(QPainter& painter, QPointF topLeft, const AppTheme& theme, ImageLoader* images, qreal dpr) const;

private:
    QList<SeenReader> readers_;
    int shown_ = 0;
    qreal r_ = 7;
};

} // namespace tl
