#pragma once

#include <QString>

#include "src/core/widgets/list/list_source.h"

#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace tl {

class ListBodySwitch;
class ThemedLabel;
namespace list {
class ListRow;
class ListView;
} // namespace list

// The frame the pages of chat rows share (the chat list, the notification channels): a column
// without margins, the narrow layout's top bar, and the painted list with its state views.
struct ListPageTop {
    QVBoxLayout* column = nullptr;
    QWidget* bar = nullptr; // the narrow layout's; the wide one has the shell's chrome instead
    ThemedLabel* title = nullptr;
};
// The bar holds the title, the page's own buttons (`ownButtons` adds them to the row) and the
// shell's actions (`topBarActions`), made in that order.
ListPageTop addListPageTop(QWidget* page, const QString& barName, const QString& title,
    const std::function<QWidget*(QWidget*)>& topBarActions,
    const std::function<void(QWidget* bar, QHBoxLayout* row)>& ownButtons = {});

// The page's list of chat rows (sticky at the top) in a stack whose other views `body` switches
// to; it takes the column's remaining height.
list::ListView* addListPageBody(QWidget* page, QVBoxLayout* column, const QString& listName, list::ListSource* source,
    std::unique_ptr<ListBodySwitch>& body);

// The rows of such a page, each under a key (`Entry` has a QString `key` and a
// std::unique_ptr<list::ListRow> `row`); the row whose key is `selectedId` is drawn selected.
template <typename Entry>
class KeyedRows : public list::ListSource {
public:
    std::vector<Entry> rows;
    QString selectedId;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows[std::size_t(index)].row; }
    list::RowFlags rowFlags(int index) const override
    {
        return {.selected = !selectedId.isEmpty() && rows[std::size_t(index)].key == selectedId};
    }
};

} // namespace tl
