/*
 * An editing widget made of a toolbar of named buttons, a Canvas that shows the picture scaled to
 * fit, and a hidden line edit for text. Canvas converts left-button press, move and release
 * positions to picture pixels with toImage and passes them to press, move and release on the page.
 * These build either a crop rectangle or a mark in progress, and release hands the result to
 * document_. refresh updates the undo button and repaints after each document change. commitText
 * runs before a tool change, a new text placement and finishing, so typed text is not lost.
 */
#include "platform/image_editor/image_editor_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tl::image_editor {

// Reaches the page's private state directly, through friendship.
class ImageEditorPage::Canvas : public QWidget {
public:
    explicit Canvas(ImageEditorPage* page)
        : QWidget(page)
        , page_(page)
    {
        // With tracking off, move events arrive only while a button is held, so move runs only
        // during a drag.
        setMouseTracking(false);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x18, 0x18, 0x1b));
        const QRectF r = page_->imageRect();
        if (r.isEmpty())
            return;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture and its marks are painted as they are: rendering them into one picture
        // would copy the whole picture on every paint, that is on every pointer move of a stroke.
        p.drawImage(r, page_->document_.image());
        // The marks, the one in progress too, are drawn in picture pixels.
        p.save();
        p.translate(r.topLeft());
        // s is canvas pixels per picture pixel. Marks are painted in picture coordinates under
        // this transform, so their stroke widths scale with the displayed picture.
        const qreal s = r.width() / page_->document_.size().width();
        p.scale(s, s);
        paintAnnotations(p, page_->document_.annotations());
        if (page_->drawing_)
            paintAnnotation(p, *page_->drawing_);
        p.restore();
        if (page_->cropDrag_) {
            const QRectF c(
                page_->toCanvas(page_->cropDrag_->topLeft()), page_->toCanvas(page_->cropDrag_->bottomRight()));
            // Both rectangles go into one path, and the default odd-even fill leaves their overlap
            // (the kept area) unpainted, so only the part outside the crop is dimmed.
            QPainterPath outside;
            outside.addRect(r);
            outside.addRect(c.normalized());
            p.fillPath(outside, QColor(0, 0, 0, 120));
            p.setPen(QPen(Qt::white, 1, Qt::DashLine));
            p.drawRect(c.normalized());
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            page_->press(page_->toImage(e->position()));
    }
    void mouseMoveEvent(QMouseEvent* e) override { page_->move(page_->toImage(e->position())); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            page_->release(page_->toImage(e->position()));
    }

private:
    ImageEditorPage* page_;
};

ImageEditorPage::ImageEditorPage(const QImage& image, QWidget* parent)
    : QWidget(parent)
    , document_(image)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    // Creates a button, adds it to the bar and records it in buttons_ under name; button() and
    // refresh look buttons up by these names.
    const auto add = [&](const QString& name, const QString& label, bool checkable) {
        auto* b = new QToolButton(this);
        b->setText(label);
        b->setCheckable(checkable);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        bar->addWidget(b);
        buttons_.insert(name, b);
        return b;
    };
    // Each tool gets a checkable button, and setTool keeps exactly the current tool's button
    // checked.
    const std::pair<const char*, std::pair<const char*, Tool>> tools[]
        = {{"crop", {"Cắt", Tool::Crop}}, {"pen", {"Bút", Tool::Pen}}, {"arrow", {"Mũi tên", Tool::Arrow}},
            {"rectangle", {"Hình chữ nhật", Tool::Rectangle}}, {"text", {"Chữ", Tool::Text}}};
    for (const auto& [name, labelTool] : tools) {
        const Tool t = labelTool.second;
        connect(add(QString::fromLatin1(name), QString::fromUtf8(labelTool.first), true), &QToolButton::clicked, this,
            [this, t] { setTool(t); });
    }
    connect(add(QStringLiteral("rotate"), QStringLiteral("Xoay"), false), &QToolButton::clicked, this, [this] {
        document_.rotateClockwise();
        refresh();
    });
    // After undo, refresh disables the button once the stack is empty.
    connect(add(QStringLiteral("undo"), QStringLiteral("Hoàn tác"), false), &QToolButton::clicked, this, [this] {
        document_.undo();
        refresh();
    });
    bar->addStretch(1);
    connect(add(QStringLiteral("cancel"), QStringLiteral("Huỷ"), false), &QToolButton::clicked, this,
        &ImageEditorPage::cancelled);
    // Any text still in the input is committed first, so it is part of the PNG.
    connect(add(QStringLiteral("done"), QStringLiteral("Xong"), false), &QToolButton::clicked, this, [this] {
        commitText();
        emit finished(document_.toPng());
    });
    column->addLayout(bar);
    canvas_ = new Canvas(this);
    column->addWidget(canvas_, 1);
    // The input is a child of the canvas, so a move to canvas coordinates places it over the
    // clicked point.
    textInput_ = new QLineEdit(canvas_);
    textInput_->hide();
    connect(textInput_, &QLineEdit::returnPressed, this, &ImageEditorPage::commitText);
    // Runs last because it looks up each tool button by name and calls commitText, which returns
    // early only while textInput_ is null.
    setTool(Tool::Pen);
}

QWidget* ImageEditorPage::canvas() const
{
    return canvas_;
}

void ImageEditorPage::setTool(Tool tool)
{
    commitText();
    tool_ = tool;
    const std::pair<const char*, Tool> names[] = {{"crop", Tool::Crop}, {"pen", Tool::Pen}, {"arrow", Tool::Arrow},
        {"rectangle", Tool::Rectangle}, {"text", Tool::Text}};
    for (const auto& [name, t] : names)
        buttons_.value(QString::fromLatin1(name))->setChecked(t == tool);
}

QRectF ImageEditorPage::imageRect() const
{
    const QSizeF image = document_.size();
    if (image.isEmpty() || canvas_->width() <= 0)
        return {};
    // The picture is fitted into the canvas minus a 12-pixel margin on each side, keeping its
    // aspect ratio, and then centred. For example, a 1000×500 picture on a 524×424 canvas has
    // 500×400 of room, fits at 500×250 and sits at (12, 87).
    const QSizeF fitted = image.scaled(QSizeF(canvas_->size()) - QSizeF(24, 24), Qt::KeepAspectRatio);
    return {(canvas_->width() - fitted.width()) / 2, (canvas_->height() - fitted.height()) / 2, fitted.width(),
        fitted.height()};
}

QPointF ImageEditorPage::toCanvas(QPointF p) const
{
    const QRectF r = imageRect();
    // Uses the same scale as paintEvent. The width ratio alone is enough because the aspect ratio
    // is kept.
    const qreal s = r.width() / document_.size().width();
    return r.topLeft() + p * s;
}

QPointF ImageEditorPage::toImage(QPointF p) const
{
    const QRectF r = imageRect();
    // With no picture or a canvas of zero width, every point maps to the origin.
    if (r.isEmpty())
        return {};
    const qreal s = r.width() / document_.size().width();
    return (p - r.topLeft()) / s;
}

void ImageEditorPage::press(QPointF at)
{
    switch (tool_) {
    case Tool::Crop:
        // A crop drag starts as a zero-size rectangle. move drags its bottom-right corner, which
        // may end up above or left of the start, so it is normalized on release.
        cropDrag_ = QRectF(at, at);
        break;
    case Tool::Text:
        commitText();
        textAt_ = at;
        textInput_->clear();
        textInput_->move(toCanvas(at).toPoint());
        textInput_->show();
        textInput_->setFocus();
        break;
    // Pen, Arrow and Rectangle share this path, and each mark starts with the pressed point.
    default: {
        Annotation a;
        a.kind = tool_ == Tool::Pen ? Annotation::Kind::Pen
            : tool_ == Tool::Arrow  ? Annotation::Kind::Arrow
                                    : Annotation::Kind::Rectangle;
        a.points = {at};
        drawing_ = a;
    }
    }
    canvas_->update();
}

void ImageEditorPage::move(QPointF at)
{
    if (cropDrag_)
        cropDrag_->setBottomRight(at);
    if (drawing_) {
        // Pen keeps every point. Arrow and rectangle keep exactly two, the start and the current
        // end, by replacing the last point once there are two.
        if (drawing_->kind == Annotation::Kind::Pen || drawing_->points.size() < 2)
            drawing_->points.append(at);
        else
            drawing_->points.last() = at;
    }
    canvas_->update();
}

void ImageEditorPage::release(QPointF at)
{
    // The release position is applied first, so a click without motion still gives a mark with two
    // equal points.
    move(at);
    if (cropDrag_) {
        // toAlignedRect rounds outward to whole pixels. document_.crop then ignores a rectangle
        // that is empty after clipping or covers the whole picture.
        document_.crop(cropDrag_->normalized().toAlignedRect());
        cropDrag_.reset();
    }
    if (drawing_) {
        document_.add(*drawing_);
        drawing_.reset();
    }
    refresh();
}

void ImageEditorPage::commitText()
{
    // There is nothing to commit before the input exists or while it is hidden.
    if (!textInput_ || !textInput_->isVisible())
        return;
    const QString text = textInput_->text().trimmed();
    textInput_->hide();
    // Empty or whitespace-only text is discarded without adding an undo step.
    if (text.isEmpty())
        return;
    Annotation a;
    a.kind = Annotation::Kind::Text;
    // The text sits at the pressed point in picture pixels, with the Annotation's default colour
    // and font size.
    a.points = {textAt_};
    a.text = text;
    document_.add(a);
    refresh();
}

void ImageEditorPage::refresh()
{
    buttons_.value(QStringLiteral("undo"))->setEnabled(document_.canUndo());
    canvas_->update();
}

} // namespace tl::image_editor
