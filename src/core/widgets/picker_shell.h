#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "src/core/models/mini_profile.h"

class QPainter;
class QVariantAnimation;

namespace tl {

class BrandHeader;
class ImageLoader;
struct AppTheme;

// How a picker row is drawn, shared by the tile widget and the painted rows of long pickers.
struct PickerTileLook {
    bool selected = false;
    qreal fill = 0; // selected background, 0 … 1
    qreal dot = 0; // selection mark, 0 … 1
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
};
// The row in `rect`: background, selection mark at the end, title and subtitle from `left`.
void paintPickerTile(QPainter& p, const QRectF& rect, const AppTheme& t, qreal left, const QString& title,
    const QString& subtitle, const PickerTileLook& look);
// A person's disc (radius 18 in a 1.6-px ring, 2 px apart) around `centre`; the picture when
// `image` is set, else the initials.
void paintPickerAvatar(
    QPainter& p, QPointF centre, const AppTheme& t, const MiniProfile& person, const QImage& image, bool selected);
// The same with the picture from `images` when it holds it; otherwise the picture is asked for
// (the row is repainted when it arrives) and the initials stand in.
void paintPickerAvatar(QPainter& p, QPointF centre, const AppTheme& t, const MiniProfile& person, ImageLoader* images,
    qreal devicePixelRatio, bool selected);

// The frame of every small picker sheet: a green header with the icon in a light circle, the
// title and subtitle in white and, in the dialog form only, a close button "Đóng"; the body below
// takes the remaining height.
class LeavePickerShell : public QWidget {
    Q_OBJECT
public:
    LeavePickerShell(
        const QString& icon, const QString& title, const QString& subtitle, QWidget* child, QWidget* parent = nullptr);
    BrandHeader* header() const { return header_; }
    QWidget* body() const { return child_; }
    bool hasCloseButton() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    BrandHeader* header_ = nullptr;
    QWidget* child_ = nullptr;
};

// One selectable picker row: leading picture, a one-line title, an optional one-line subtitle and
// the round selection mark at the end.
class LeavePickerTile : public QAbstractButton {
    Q_OBJECT
public:
    LeavePickerTile(
        QWidget* leading, const QString& title, const QString& subtitle, bool selected, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* leading_;
    QString title_;
    QString subtitle_;
    bool selected_;
    qreal dot_ = 0; // selection mark, animated over 140 ms
    qreal fill_ = 0; // background, animated over 200 ms
};

// A person's picture inside a picker row: radius 18 in a 1.6-px ring with a 2-px gap.
class LeavePickerAvatar : public QWidget {
    Q_OBJECT
public:
    LeavePickerAvatar(const MiniProfile& profile, bool selected, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }
    bool showsInitials() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    MiniProfile profile_;
    QMetaObject::Connection loaded_;
    bool selected_;
    QImage image_;
};

} // namespace tl
