#include "src/features/chat/media_viewers/full_window_route.h"

#include <QVBoxLayout>

namespace tl {

namespace {

// The route sizes a dialog by its content's hint, within the window: asking for more than any
// window gives all of it.
class FullWindowFrame : public QWidget {
public:
    explicit FullWindowFrame(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    QSize sizeHint() const override { return {100000, 100000}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

ModalRoute* openFullWindowRoute(QWidget* context, const ModalBuilder& builder, const QColor& background)
{
    ModalRoute::Options options;
    options.form = ModalRoute::Form::Dialog;
    options.backgroundColor = background;
    options.maxWidth = 100000;
    options.maxHeight = 100000;
    options.expandWidth = true;
    options.inset = {0, 0};
    options.radius = 0;
    options.barrierDismissible = true; // Escape; the surface covers the scrim
    return ModalRoute::open(
        context, [builder](ModalRoute* route) -> QWidget* { return new FullWindowFrame(builder(route)); }, options);
}

} // namespace tl
