#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "src/core/models/group.h"

class QVariantAnimation;

namespace tl {

class ModalRoute;
class ImageLoader;

namespace avatar {
// The name's colour: h = h × 31 + u over the UTF-16 code units (64-bit, wrapping), made
// non-negative, modulo the eight-colour palette. The same in every run and window.
QColor nameColor(const QString& displayName);
int nameColorIndex(const QString& displayName);
// One or two upper-case initials by user-perceived character; "?" for a blank name.
QString initials(const QString& displayName);
// Pixel width a picture is decoded at: clamp(dpr × 2 × radius, 1, 1024), halves away from zero.
int decodeWidth(qreal devicePixelRatio, qreal radius);
// The ring width of a speaking avatar: clamp(radius × 0.1, 2, 4).
qreal speakingRingWidth(qreal radius);

// Painting shared by the widget and list delegates. Cached per look, size and pixel ratio.
void paintInitials(QPainter* painter, const QRectF& square, const QString& displayName);
void paintIcon(QPainter* painter, const QRectF& square, const QString& displayName, const QString& icon);
void paintNameColour(QPainter* painter, const QRectF& square, const QString& displayName);
void paintImage(QPainter* painter, const QRectF& square, const QImage& image);
// A painted list's face: the picture once the window's loader has it (asking for it
// otherwise), the initials meanwhile or without a picture.
void paintFromLoader(QPainter* painter, const QRectF& square, ImageLoader* images, qreal devicePixelRatio,
    const QString& url, const QString& displayName);
} // namespace avatar

// The icon of a group without a picture, by the group's kind.
QString groupAvatarIcon(GroupType kind);

// The circular picture of a person or group. With a picture URL it shows the image (decoded at
// the size on screen, through the window's image cache), a plain name-coloured circle while it
// loads and the initials if it fails; without one, an icon on the name's colour. A tap opens the
// picture full size unless the caller handles taps. Optionally pulses a green speaking ring.
class UserAvatar : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString avatarUrl;
        QString displayName;
        qreal radius = 20;
        QString icon; // shown without a picture; a user silhouette when empty
        bool noDiskCache = false;
        bool plainCircle = false;
        std::function<void()> onTap; // replaces the default tap behaviour
        bool speaking = false;
    };
    explicit UserAvatar(const Fields& fields, QWidget* parent = nullptr);

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }
    bool hasPicture() const { return !fields_.avatarUrl.isEmpty(); }
    bool isTappable() const;
    bool isLoaded() const { return !image_.isNull(); }
    bool hasFailed() const { return failed_; }
    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void load();
    void tap();
    void updateRing();

    Fields fields_;
    QImage image_;
    bool failed_ = false;
    int requestedWidth_ = 0;
    QMetaObject::Connection loaded_;
    QVariantAnimation* ring_ = nullptr;
    qreal ringValue_ = 0;
};

// The full-size view of a picture: black, 16 from the window edges, zoom with the wheel and pan
// by dragging; the close button "Đóng", a click anywhere, Escape and a click outside close it.
ModalRoute* showFullImage(QWidget* context, const QString& url);

} // namespace tl
