#pragma once

#include <QColor>

namespace tl::list {

class ListRow;

// Marks the owner keeps per row (selection, a jump's highlight); hover and press are the view's.
struct RowFlags {
    bool selected = false;
    bool highlighted = false;
    QColor tint; // laid over the row's whole width before the row paints (search marks, a jump's flash)
};

// The rows of a painted list, as its owner holds them. Rows are numbered from the top of the
// list. After changing them the owner tells the view (ListView::rowsInserted, rowsRemoved,
// rowsChanged, reset); a row must stay alive and unchanged until then.
class ListSource {
public:
    virtual ~ListSource() = default;
    virtual int rowCount() const = 0;
    virtual const ListRow& rowAt(int index) const = 0;
    virtual RowFlags rowFlags(int) const { return {}; }
    // The row's last measured height (-1: never measured), asked when rows arrive. A source that
    // builds its rows only when they are shown answers without building one.
    virtual int lastHeightOf(int index) const;
};

} // namespace tl::list
