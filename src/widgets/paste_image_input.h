#pragma once

// A text input whose keyboard paste (Ctrl+V, Shift+Insert) delivers copied image files, a
// copied bitmap or copied rich text in the form the feature needs, and plain text as usual.
// Works with QLineEdit, QTextEdit and QPlainTextEdit.

#include "src/core/utils/pasted_image.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QMimeData;

namespace tl {

using PasteImagesHandler = std::function<void(const QList<PastedImage>&)>;
using PasteFilesHandler = std::function<void(const QStringList&)>;

class PasteImageInput : public QWidget {
    Q_OBJECT
public:
    // `child` is the text input, or a component that holds text inputs (a styled field, a
    // composer): a keyboard paste in any text input inside it, also one added later, runs the
    // paste action on that input (its text and selection are the "controller"). The child is
    // laid out inside this widget unchanged. With `onFiles`, every copied file list goes there as
    // it is; without it, the image files among them go to `onImages`.
    PasteImageInput(
        QWidget* child, PasteImagesHandler onImages, PasteFilesHandler onFiles = {}, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }

    // The paste action, as a keyboard paste runs it, on `field` (by default the focused text input
    // inside the child, else the first one). Completes when the paste has been applied.
    QCoro::Task<> paste(QWidget* field = nullptr);

signals:
    void pasteFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget);
    QWidget* defaultField() const;
    bool insideNestedInput(const QWidget* field) const;

    QPointer<QWidget> child_;
    PasteImagesHandler onImages_;
    PasteFilesHandler onFiles_;
};

// The setting of a text input that accepts images inserted by an input method or dropped as
// raw data: the MIME types it allows and what it does with one inserted item.
struct InsertedContent {
    QString mimeType;
    QByteArray data;
};
struct ContentInsertionConfig {
    QStringList allowedMimeTypes;
    std::function<void(const InsertedContent&)> onContentInserted;

    // Hands the first allowed format of `mime` to onContentInserted; false when none is there.
    bool insert(const QMimeData* mime) const;
};
// Accepts image/png, image/jpeg, image/gif, image/webp and image/bmp; an item whose bytes are
// not empty and are a recognised image goes to `onImages` as a list of one.
ContentInsertionConfig imageContentInsertionConfig(PasteImagesHandler onImages);

// The context menu of a text input. Where the platform has a system menu for text fields, that
// menu with "Dán ảnh" (running `pasteImage`) first; on desktops the standard editing menu
// ("Cắt", "Sao chép", "Dán", "Chọn tất cả" as they apply) without the extra item.
bool platformHasSystemTextMenu();
QMenu* buildPasteContextMenu(
    QWidget* field, std::function<void()> pasteImage, bool systemMenu = platformHasSystemTextMenu());
// Makes `field` show that menu on right click.
void installPasteContextMenu(QWidget* field, std::function<void()> pasteImage);

} // namespace tl
