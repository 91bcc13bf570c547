/*
 * Wraps a list::ListView so a sheet can hand it a whole vector of rows at once and let it size
 * itself to them. The private Source adapter answers the view's row queries straight from the
 * owner's `rows_`, so the rows are never copied and the view must be reset after each replacement.
 * sizeHint adds up the row heights until `maxHeight_`, so the widget grows with short lists and
 * the view scrolls once that cap is reached.
 */
#include "src/features/chat/sheets/sheet_list.h"

#include <QVBoxLayout>

#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"

namespace tl {

// Holds only a reference to its owner, so every count and row the view asks for reflects the
// current `rows_`.
class SheetList::Source : public list::ListSource {
public:
    explicit Source(const SheetList& owner)
        : owner_(owner)
    {
    }
    int rowCount() const override { return owner_.rowCount(); }
    const list::ListRow& rowAt(int index) const override { return owner_.rowAt(index); }

private:
    const SheetList& owner_;
};

SheetList::SheetList(int maxHeight, QWidget* parent)
    : QWidget(parent)
    , source_(std::make_unique<Source>(*this))
    , maxHeight_(maxHeight)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new list::ListView(this);
    view_->setStickyEdge(list::Edge::Top);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSource(source_.get());
    layout->addWidget(view_);
    connect(
        view_, &list::ListView::rowClicked, this, [this](int index, Qt::KeyboardModifiers) { emit rowClicked(index); });
    connect(view_, &list::ListView::actionActivated, this, &SheetList::actionActivated);
    // The repaint hookup is made only when a loader is found for this widget; without one,
    // pictures that arrive later show only on the next ordinary repaint.
    if (auto* images = ImageLoader::of(this))
        connect(images, &ImageLoader::finished, this, &SheetList::repaint);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

SheetList::~SheetList()
{
    // `source_` is destroyed with the members, before the QWidget base deletes the child view, so
    // the view must drop its pointer first.
    view_->setSource(nullptr);
}

// The view is reset after the swap because it reads rows through Source; updateGeometry lets the
// layout ask for the new summed height.
void SheetList::setRows(std::vector<std::unique_ptr<list::ListRow>> rows)
{
    rows_ = std::move(rows);
    view_->reset();
    updateGeometry();
}

void SheetList::repaint()
{
    view_->viewport()->update();
}

QSize SheetList::sizeHint() const
{
    // Before the first layout the width is 0, so heights are measured at 400.
    const int w = width() > 0 ? width() : 400;
    int h = 0;
    for (const auto& row : rows_) {
        h += row->heightForWidth(w);
        // Stops at the cap: with rows 60 px high and maxHeight 150, the sum runs 60, 120, 180 and
        // {w, 150} is returned.
        if (h >= maxHeight_)
            return {w, maxHeight_};
    }
    return {w, h};
}

QSize SheetList::minimumSizeHint() const
{
    // A list of rows totalling 50 px asks for at least 50; anything taller asks for at least 120.
    return {80, std::min(sizeHint().height(), 120)};
}

} // namespace tl
