#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include "src/features/chat/media_viewers/pointer_drag.h"
#include "src/features/chat/providers/chat_media_provider.h"

class QAbstractButton;
class QVariantAnimation;

namespace tl {
namespace image_editor {
class ImageEditorPage;
}
class MediaImageView;

// The main window's viewer of one chat's pictures, over the page that opened it: the painted
// picture of the media window (zoom, pan), arrows and Escape, and save, copy, forward and edit
// on the picture on screen. An edited picture is sent into the chat or saved.
class ImageViewerPage : public QWidget {
    Q_OBJECT
public:
    ImageViewerPage(
        QString groupId, QList<ChatMediaItem> images, const QString& firstId, bool actions, QWidget* parent = nullptr);

    int currentIndex() const { return index_; }
    const QList<ChatMediaItem>& images() const { return images_; }
    void goTo(int index);
    MediaImageView* imageView() const { return view_; }
    // "close", "download", "options", "previous", "next".
    QAbstractButton* button(const QString& name) const { return buttons_.value(name); }
    bool isBusy() const { return busy_; }
    image_editor::ImageEditorPage* editor() const { return editor_; }
    // Runs a menu entry by its value: "save", "forward", "copy", "edit"; others do nothing.
    void runMenu(const QString& value);
    // Dragging the picture at rest closes the viewer: the vertical offset so far (logical
    // pixels), and the opacity of the background and the top bar it gives.
    qreal dragOffset() const { return dragY_; }
    qreal backgroundOpacity() const;
    void dragBy(qreal dy);
    // Past 110 px down, or flicked down (over 700 px/s) past 16 px, closes; else glides back.
    void endDrag(qreal velocity);

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> runAction(QString value);
    QCoro::Task<> edit();
    QCoro::Task<> afterEdit(QByteArray edited);
    void closeEditor();
    QCoro::Task<> sendEdited(QByteArray png);
    void showMenu(const QPoint& globalPos, bool withSave);
    void refresh();
    void setDrag(qreal dy);

    QString groupId_;
    QList<ChatMediaItem> images_;
    bool actions_ = false;
    int index_ = 0;
    bool busy_ = false;
    MediaImageView* view_ = nullptr;
    QHash<QString, QAbstractButton*> buttons_;
    image_editor::ImageEditorPage* editor_ = nullptr;
    QWidget* topBar_ = nullptr;
    QVariantAnimation* glide_ = nullptr;
    qreal dragY_ = 0;
    PointerDrag drag_; // of the picture at rest
};

// Opens the viewer over the whole window holding `context`, at `firstId` (the first picture when
// no picture has that id).
void openImageViewer(QWidget* context, const QString& groupId, const QList<ChatMediaItem>& images,
    const QString& firstId, bool actions = true);

} // namespace tl
