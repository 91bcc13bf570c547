#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "src/features/chat/views/composer/composer_services.h"

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace tl {
namespace image_editor {
class ImageEditorPage;
}

// The dark page on which the pictures picked for a chat are looked at before anything is
// uploaded: page through them, remove some, edit one, write the caption, send. It uploads
// nothing itself: `sendRequested` hands `result()` to whoever opened it.
class SendImagePreviewPage : public QWidget {
    Q_OBJECT
public:
    SendImagePreviewPage(QList<PreviewImage> images, const QString& caption, QWidget* parent = nullptr);

    const QList<PreviewImage>& images() const { return images_; }
    int currentIndex() const { return index_; }
    void setCurrentIndex(int index);
    // Removes one picture; removing the only one closes the page with nothing.
    void remove(int index);
    // Opens the image editor over the page on the current picture, once it is read (nothing
    // when it cannot be read).
    void editCurrent();
    ImagePreviewResult result() const;
    // The picture of an entry as the page shows it, null while it is read: read once per entry
    // on a worker, decoded once there at a bounded size (the editor gets the full picture).
    QImage imageAt(int index);
    // The paged picture area: a horizontal drag swipes to the neighbour.
    QWidget* canvas() const;

    QPlainTextEdit* captionInput() const { return caption_; }
    QLabel* counter() const { return counter_; }
    QWidget* strip() const;
    // "close", "edit", "send", "previous", "next".
    QAbstractButton* button(const QString& name) const { return buttons_.value(name); }
    image_editor::ImageEditorPage* editor() const { return editor_; }
    // Where a thumbnail lies in the strip, and its remove button.
    QRect thumbRect(int index) const;
    QRect thumbRemoveRect(int index) const;
    void setClock(std::function<qint64()> nowMs) { nowMs_ = std::move(nowMs); }

signals:
    void sendRequested();
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    class Strip;
    class SendFab;
    // What one entry's file gave: its bytes (read once), the picture shown and its thumbnail.
    struct Picture {
        QByteArray bytes;
        QImage shown;
        QImage thumb;
    };
    static Picture readPicture(const PreviewImage& entry);
    // The entry's picture when read; an empty one (and the read started) before.
    const Picture& pictureAt(int index);
    QFuture<Picture> readOf(int index);
    QCoro::Task<> openEditor();
    void refresh();

    QList<PreviewImage> images_;
    QList<int> keys_; // one per entry: the picture cache's key, new for an edited picture
    QHash<int, Picture> pictures_;
    QHash<int, QFuture<Picture>> reads_; // the one pending read of an entry
    bool opening_ = false; // the editor waits for its picture
    int nextKey_ = 0;
    int index_ = 0;
    std::function<qint64()> nowMs_;
    Canvas* canvas_ = nullptr;
    Strip* strip_ = nullptr;
    SendFab* send_ = nullptr;
    QLabel* counter_ = nullptr;
    QPlainTextEdit* caption_ = nullptr;
    QHash<QString, QAbstractButton*> buttons_;
    image_editor::ImageEditorPage* editor_ = nullptr;
};

// Opens the page over the whole window on the picked pictures; the answer, or nothing when the
// user backs out.
QCoro::Task<std::optional<ImagePreviewResult>> showSendImagePreview(
    QWidget* context, QStringList paths, QString caption);

} // namespace tl
