/*
 * Wraps a child widget so that a paste into any of its text fields can become images, files,
 * Markdown or plain text. Event filters on the child and on all its descendants (including ones
 * added later) catch the paste shortcut in editable fields and start the paste() coroutine.
 * paste() runs the field's own paste first for clipboards without HTML, then checks in order for
 * file paths, a bitmap, HTML to convert to Markdown and plain text; when files or an image are
 * handed to a callback, it undoes that first paste. The file also builds the field's context menus
 * and the MIME-based image insertion config.
 */
#include "src/widgets/paste_image_input.h"

#include "src/core/utils/text_format_utils.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tl {
namespace {

// The text and selection of a text input, the value a paste changes.
struct TextValue {
    // Selection bounds are character offsets into text; equal bounds mean a caret with no
    // selection.
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;

    // The paste compares whole values to tell whether the field changed since a snapshot: text,
    // selection start and selection end must all be equal.
    bool operator==(const TextValue&) const = default;
};

template <typename Edit> TextValue documentValue(const Edit* edit)
{
    const QTextCursor cursor = edit->textCursor();
    return {edit->toPlainText(), cursor.selectionStart(), cursor.selectionEnd()};
}

// Widgets that are not line, text or plain-text edits yield an empty text with a caret at 0.
TextValue valueOf(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field)) {
        if (line->hasSelectedText())
            return {line->text(), line->selectionStart(), line->selectionEnd()};
        // With no selection, both bounds are the caret, so start equals end.
        return {line->text(), line->cursorPosition(), line->cursorPosition()};
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(field))
        return documentValue(edit);
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(field))
        return documentValue(edit);
    return {};
}

// Positions are clamped to the document, so out-of-range offsets cannot move the cursor past its
// end.
template <typename Edit> void replaceInDocument(Edit* edit, int start, int end, const QString& text)
{
    QTextCursor cursor(edit->document());
    // The character count includes the document's final paragraph separator, so "abc" counts 4 and
    // the last valid position is 3.
    const int length = edit->document()->characterCount() - 1;
    cursor.setPosition(qBound(0, start, length));
    cursor.setPosition(qBound(0, end, length), QTextCursor::KeepAnchor);
    cursor.insertText(text);
    edit->setTextCursor(cursor);
}

// Replaces [start, end) by `text` as one undoable edit and leaves the caret after it.
void replaceRange(QWidget* field, int start, int end, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        const int length = int(line->text().size());
        start = qBound(0, start, length);
        // The end is clamped to at least the start: start 2 and end 1 become an insertion at 2
        // that replaces nothing.
        end = qBound(start, end, length);
        // Selecting the range and then inserting replaces it through the line edit's own editing,
        // so the change joins its undo history.
        line->setSelection(start, end - start);
        line->insert(text);
    } else if (auto* edit = qobject_cast<QTextEdit*>(field)) {
        replaceInDocument(edit, start, end, text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(field)) {
        replaceInDocument(edit, start, end, text);
    }
}

void setSelection(QWidget* field, int start, int end)
{
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        if (start == end)
            line->setCursorPosition(start);
        else
            line->setSelection(start, end - start);
        return;
    }
    // Both document-based edits have the same cursor API, so one generic lambda serves both.
    auto apply = [&](auto* edit) {
        QTextCursor cursor = edit->textCursor();
        const int length = edit->document()->characterCount() - 1;
        cursor.setPosition(qBound(0, start, length));
        cursor.setPosition(qBound(0, end, length), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    };
    if (auto* edit = qobject_cast<QTextEdit*>(field))
        apply(edit);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(field))
        apply(edit);
}

// Restores a snapshot: the whole text is replaced only when it differs, then the selection is set
// again from the snapshot.
void setValue(QWidget* field, const TextValue& value)
{
    const TextValue current = valueOf(field);
    if (current.text != value.text)
        replaceRange(field, 0, int(current.text.size()), value.text);
    setSelection(field, value.selectionStart, value.selectionEnd);
}

// Returns true for any widget that is not a known text field, so callers never write to such a
// widget.
bool isReadOnly(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->isReadOnly();
    if (const auto* edit = qobject_cast<const QTextEdit*>(field))
        return edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(field))
        return edit->isReadOnly();
    return true;
}

bool isTextField(const QWidget* field)
{
    return qobject_cast<const QLineEdit*>(field) || qobject_cast<const QTextEdit*>(field)
        || qobject_cast<const QPlainTextEdit*>(field);
}

// Calls the field's own paste slot by name, synchronously, so the field has changed by the time
// this returns.
void standardPaste(QWidget* field)
{
    QMetaObject::invokeMethod(field, "paste", Qt::DirectConnection);
}

// Emits pasteFinished however the paste action ends.
struct FinishSignal {
    // Held as a QPointer: if the wrapper is destroyed while the coroutine is suspended, no signal
    // is emitted.
    QPointer<PasteImageInput> input;
    // Runs when the coroutine frame is destroyed, so every co_return, early or late, emits the
    // signal exactly once.
    ~FinishSignal()
    {
        if (input)
            emit input->pasteFinished();
    }
};

} // namespace

PasteImageInput::PasteImageInput(
    QWidget* child, PasteImagesHandler onImages, PasteFilesHandler onFiles, QWidget* parent)
    : QWidget(parent)
    , child_(child)
    , onImages_(std::move(onImages))
    , onFiles_(std::move(onFiles))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
        // Focus given to the wrapper goes to the child, so the wrapper can stand in a layout where
        // the child used to be.
        setFocusProxy(child);
        watch(child);
    }
}

// Filters the widget and everything under it; later children are added through the ChildAdded
// events this filter also receives.
void PasteImageInput::watch(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* descendant : widget->findChildren<QWidget*>())
        descendant->installEventFilter(this);
}

// The field a paste with no target uses: the child itself if it is a text field, otherwise the
// focused text field inside it, otherwise the first one findChildren returns, or null if there is
// none.
QWidget* PasteImageInput::defaultField() const
{
    if (!child_)
        return nullptr;
    if (isTextField(child_))
        return child_;
    QWidget* focused = QApplication::focusWidget();
    if (focused && child_->isAncestorOf(focused) && isTextField(focused))
        return focused;
    for (QWidget* descendant : child_->findChildren<QWidget*>()) {
        if (isTextField(descendant))
            return descendant;
    }
    return nullptr;
}

// The nearest wrapper handles a paste, as with nested shortcuts.
bool PasteImageInput::insideNestedInput(const QWidget* field) const
{
    // Walks up from the field and stops at this wrapper; a wrapper met on the way means the field
    // belongs to the inner wrapper, so this one leaves the key press alone.
    for (const QWidget* w = field->parentWidget(); w && w != this; w = w->parentWidget()) {
        if (qobject_cast<const PasteImageInput*>(w))
            return true;
    }
    return false;
}

bool PasteImageInput::eventFilter(QObject* watched, QEvent* event)
{
    // A text input may be put inside the child after it was wrapped (a composer that swaps its
    // editor); its pastes are ours too.
    if (event->type() == QEvent::ChildAdded) {
        QObject* added = static_cast<QChildEvent*>(event)->child();
        if (added->isWidgetType())
            watch(static_cast<QWidget*>(added));
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        auto* field = static_cast<QWidget*>(watched);
        // Only editable text fields inside the child that belong to no inner wrapper are taken
        // over; any other key press goes on to the widget unchanged.
        if (child_ && (field == child_ || child_->isAncestorOf(field)) && isTextField(field) && !isReadOnly(field)
            && !insideNestedInput(field)) {
            // The coroutine starts at once and is not awaited; returning true stops the field from
            // running its own paste as well.
            paste(field);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> PasteImageInput::paste(QWidget* target)
{
    FinishSignal finish {this};
    // Kept in a QPointer because the field can be destroyed while the coroutine waits for
    // conversions.
    QPointer<QWidget> field = target ? target : defaultField();
    if (!field || !isTextField(field))
        co_return;
    // Copies: this widget may be gone when an await returns.
    const PasteImagesHandler onImages = onImages_;
    const PasteFilesHandler onFiles = onFiles_;

    const TextValue before = valueOf(field);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    // Both clipboard forms are read up front, before any await, so a clipboard change during a
    // conversion does not change what is pasted.
    const QString html = mime && mime->hasHtml() ? mime->html() : QString();
    const QString plain = mime && mime->hasText() ? mime->text() : QString();
    const bool rich = !html.isEmpty();

    // Without HTML the field's own paste runs first, so text appears at once; the later branches
    // undo it if files or an image take over.
    if (!rich)
        standardPaste(field);
    // With HTML no standard paste ran, so this equals before, and restoring is then a no-op.
    const TextValue afterStandardPaste = valueOf(field);
    // Undo what the standard paste put in, unless the user has typed since.
    auto restoreBefore = [&] {
        if (field && valueOf(field) == afterStandardPaste)
            setValue(field, before);
    };

    // Files come first: a copied file often carries its name as text too, and that text is undone.
    const QStringList files = clipboardFilePaths(mime);
    if (!files.isEmpty()) {
        restoreBefore();
        // A files handler takes the paths unchanged; only without one are the files turned into
        // images.
        if (onFiles) {
            onFiles(files);
            co_return;
        }
        const QList<PastedImage> images = co_await imagesFromFiles(files);
        if (!images.isEmpty() && onImages)
            onImages(images);
        co_return;
    }

    // A bitmap is tried next; the standard paste is undone only if the bitmap converts into an
    // image.
    ClipboardBitmap bitmap = takeClipboardBitmap(mime);
    if (!bitmap.isEmpty()) {
        const std::optional<PastedImage> image = co_await pastedImageFromBitmap(std::move(bitmap));
        if (image) {
            restoreBefore();
            if (onImages)
                onImages({*image});
            co_return;
        }
    }

    if (rich) {
        // The conversion is asynchronous, so the field may be gone when it returns and is checked
        // again.
        const QString markdown = co_await TextFormatUtils::htmlToMarkdownAsync(html);
        if (!field)
            co_return;
        if (!markdown.isEmpty()) {
            const TextValue now = valueOf(field);
            // If the field is as it was before the paste, the Markdown replaces the original
            // selection; if the user moved the caret or typed meanwhile, it goes at the current
            // selection.
            if (now == before)
                replaceRange(field, before.selectionStart, before.selectionEnd, markdown);
            else
                replaceRange(field, now.selectionStart, now.selectionEnd, markdown);
            co_return;
        }
    }

    // Plain text is the last resort, inserted only if nothing above changed the field's text: for
    // example when HTML gave empty Markdown, or when the field's own paste added nothing.
    if (field && valueOf(field).text == before.text && !plain.isEmpty()) {
        const TextValue now = valueOf(field);
        replaceRange(field, now.selectionStart, now.selectionEnd, plain);
    }
}

// ---------------------------------------------------------------------------------------------

bool ContentInsertionConfig::insert(const QMimeData* mime) const
{
    // Returns whether the data was handed on; without data or a callback nothing is consumed.
    if (!mime || !onContentInserted)
        return false;
    // The allowed types are tried in list order and only the first present one is delivered, so
    // the list order sets the preference.
    for (const QString& type : allowedMimeTypes) {
        if (mime->hasFormat(type)) {
            onContentInserted({type, mime->data(type)});
            return true;
        }
    }
    return false;
}

// Accepts the common image MIME types and passes each insertion on as one pasted image.
ContentInsertionConfig imageContentInsertionConfig(PasteImagesHandler onImages)
{
    ContentInsertionConfig config;
    config.allowedMimeTypes = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
        QStringLiteral("image/webp"), QStringLiteral("image/bmp")};
    config.onContentInserted = [onImages = std::move(onImages)](const InsertedContent& content) {
        if (content.data.isEmpty() || !onImages)
            return;
        // The type comes from the data's own contents, not from the MIME type it was delivered
        // under; data that is empty or not recognised is dropped without a call.
        const auto type = recognisedImageType(content.data);
        if (!type)
            return;
        onImages({PastedImage {content.data, type->extension, type->mimeType}});
    };
    return config;
}

// ---------------------------------------------------------------------------------------------

bool platformHasSystemTextMenu()
{
    // No system text menu is reported here, so callers that pass this value build the custom menu.
    return false;
}

namespace {

QMenu* standardMenu(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line->createStandardContextMenu();
    if (auto* edit = qobject_cast<QTextEdit*>(field))
        return edit->createStandardContextMenu();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field))
        return edit->createStandardContextMenu();
    // A widget that is no known text field gets an empty menu with the field as its parent.
    return new QMenu(field);
}

} // namespace

// Builds either the field's standard menu with an image-paste action added, or a short custom menu
// holding only the actions that apply to the field's current state.
QMenu* buildPasteContextMenu(QWidget* field, std::function<void()> pasteImage, bool systemMenu)
{
    QMenu* menu = nullptr;
    if (systemMenu) {
        menu = standardMenu(field);
        auto* pasteImageAction = new QAction(QStringLiteral("Dán ảnh"), menu);
        QObject::connect(pasteImageAction, &QAction::triggered, menu, [pasteImage] {
            if (pasteImage)
                pasteImage();
        });
        const QList<QAction*> actions = menu->actions();
        // The image-paste action goes above the first standard action, or is appended if the menu
        // is empty.
        menu->insertAction(actions.isEmpty() ? nullptr : actions.first(), pasteImageAction);
    } else {
        menu = new QMenu(field);
        const TextValue value = valueOf(field);
        const bool editable = !isReadOnly(field);
        const auto* line = qobject_cast<const QLineEdit*>(field);
        // Any echo mode other than Normal hides the text, as for passwords, so cut and copy are
        // left out for it.
        const bool obscured = line && line->echoMode() != QLineEdit::Normal;
        const bool hasSelection = value.selectionStart != value.selectionEnd;
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const bool clipboardHasText = clipboard && !clipboard->text().isEmpty();
        // Select-all is offered only when the text is not empty and not already fully selected.
        const bool allSelected = value.selectionStart == 0 && value.selectionEnd == value.text.size();
        // Each action looks the field up through a QPointer when it is triggered, so a field
        // destroyed while the menu is open is not called.
        QPointer<QWidget> target(field);
        auto invoke = [target](const char* slot) {
            return [target, slot] {
                if (target)
                    QMetaObject::invokeMethod(target, slot, Qt::DirectConnection);
            };
        };
        if (editable && !obscured && hasSelection)
            QObject::connect(menu->addAction(QStringLiteral("Cắt")), &QAction::triggered, menu, invoke("cut"));
        if (!obscured && hasSelection)
            QObject::connect(menu->addAction(QStringLiteral("Sao chép")), &QAction::triggered, menu, invoke("copy"));
        if (editable && clipboardHasText)
            QObject::connect(menu->addAction(QStringLiteral("Dán")), &QAction::triggered, menu, invoke("paste"));
        if (!value.text.isEmpty() && !allSelected)
            QObject::connect(
                menu->addAction(QStringLiteral("Chọn tất cả")), &QAction::triggered, menu, invoke("selectAll"));
    }
    // The menu deletes itself when closed, so the caller does not own it after popup.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

// Replaces the field's context menu with one built anew on each request, so its actions match the
// selection and clipboard at that moment.
void installPasteContextMenu(QWidget* field, std::function<void()> pasteImage)
{
    if (!field)
        return;
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(field, &QWidget::customContextMenuRequested, field, [field, pasteImage](const QPoint& pos) {
        QMenu* menu = buildPasteContextMenu(field, pasteImage);
        // A menu with no actions, for example on an empty read-only field, is deleted instead of
        // showing an empty popup.
        if (menu->actions().isEmpty()) {
            menu->deleteLater();
            return;
        }
        // Scroll areas report the position in their viewport.
        const auto* area = qobject_cast<QAbstractScrollArea*>(field);
        menu->popup(area ? area->viewport()->mapToGlobal(pos) : field->mapToGlobal(pos));
    });
}

} // namespace tl
