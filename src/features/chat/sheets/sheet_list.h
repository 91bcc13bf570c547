#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "src/core/widgets/list/list_row.h"

namespace tl {

namespace list {
class ListView;
}

// A painted list inside a sheet or dialog: as high as its rows up to a limit, then it scrolls.
// The sheets replace all rows at once; their lists are short and rebuilt per change.
class SheetList : public QWidget {
    Q_OBJECT
public:
    explicit SheetList(int maxHeight, QWidget* parent = nullptr);
    ~SheetList() override;

    void setRows(std::vector<std::unique_ptr<list::ListRow>> rows);
    int rowCount() const { return int(rows_.size()); }
    const list::ListRow& rowAt(int index) const { return *rows_.at(size_t(index)); }
    list::ListView* view() const { return view_; }
    // Repaints after a picture arrived.
    void repaint();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void rowClicked(int index);
    void actionActivated(int index, int action);

private:
    class Source;
    std::vector<std::unique_ptr<list::ListRow>> rows_;
    std::unique_ptr<Source> source_;
    list::ListView* view_ = nullptr;
    int maxHeight_;
};

} // namespace tl
