#pragma once

#include <QHash>
#include <QWidget>

#include <optional>

#include "platform/image_editor/image_edit_document.h"

class QAbstractButton;
class QLineEdit;

namespace tl::image_editor {

// The image editor: crop, turn, pen, arrow, rectangle and text over a picture, with undo.
// "Xong" hands back the result as PNG bytes, "Huỷ" hands back nothing.
class ImageEditorPage : public QWidget {
    Q_OBJECT
public:
    enum class Tool { Pen, Arrow, Rectangle, Text, Crop };

    explicit ImageEditorPage(const QImage& image, QWidget* parent = nullptr);

    ImageEditDocument& document() { return document_; }
    Tool tool() const { return tool_; }
    void setTool(Tool tool);
    // The toolbar's buttons: "crop", "rotate", "pen", "arrow", "rectangle", "text", "undo",
    // "cancel", "done".
    QAbstractButton* button(const QString& name) const { return buttons_.value(name); }
    QWidget* canvas() const;
    QLineEdit* textInput() const { return textInput_; }
    // Where a picture pixel lies on the canvas, and back.
    QPointF toCanvas(QPointF imagePoint) const;
    QPointF toImage(QPointF canvasPoint) const;

signals:
    void finished(QByteArray png);
    void cancelled();

private:
    class Canvas;
    friend class Canvas;
    void press(QPointF at);
    void move(QPointF at);
    void release(QPointF at);
    void commitText();
    void refresh();
    QRectF imageRect() const;

    ImageEditDocument document_;
    Tool tool_ = Tool::Pen;
    std::optional<Annotation> drawing_;
    std::optional<QRectF> cropDrag_;
    QPointF textAt_;
    Canvas* canvas_ = nullptr;
    QLineEdit* textInput_ = nullptr;
    QHash<QString, QAbstractButton*> buttons_;
};

} // namespace tl::image_editor
