#pragma once

// The task form's description: a growing text input that also collects images (paste, copied
// files, drop, the menu's paste-image action, "Thêm ảnh"), shown as thumbnails below it. Images
// stay in memory until the form saves.

#include <QWidget>

#include "src/core/utils/pasted_image.h"
#include "src/features/tasks/task_form_rules.h"

class QPlainTextEdit;

namespace tl {

class DescImageThumbs;

class TaskDescriptionField : public QWidget {
    Q_OBJECT
public:
    explicit TaskDescriptionField(QWidget* parent = nullptr);

    QPlainTextEdit* input() const { return input_; }
    QString text() const;
    void setText(const QString& text);
    const QList<DescImage>& images() const { return images_; }
    void setImages(const QList<DescImage>& images);
    void removeImage(int index);

    // A dropped file: its path and, when the drop carried it, its content.
    struct DroppedFile {
        QString path;
        std::optional<QByteArray> content;
    };
    void addDroppedFiles(const QList<DroppedFile>& files);
    void addPastedPaths(const QStringList& paths);
    void addPastedImages(const QList<PastedImage>& images);
    bool isDragging() const { return dragging_; }
    DescImageThumbs* thumbs() const { return thumbs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pickImages();
    // An image file's content: skipped when empty, refused with its toast when too large.
    void takeFile(QList<DescImage>& accepted, const QByteArray& bytes, const DescFileName& name);
    QCoro::Task<> pasteFromMenu();
    void setDragging(bool dragging);
    void fitHeight();

    QPlainTextEdit* input_ = nullptr;
    QWidget* overlay_ = nullptr;
    DescImageThumbs* thumbs_ = nullptr;
    QList<DescImage> images_;
    bool dragging_ = false;
};

// The thumbnails: 84 px squares, a tap opens the full view, the x removes the image.
class DescImageThumbs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 84;
    explicit DescImageThumbs(QWidget* parent = nullptr);
    void setImages(const QList<DescImage>& images);
    QRect thumbRect(int i) const;
    QRect removeRect(int i) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void removeRequested(int index);
    void openRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int perRow(int width) const;
    QList<QImage> decoded_;
    QList<DescImage> images_;
};

} // namespace tl
