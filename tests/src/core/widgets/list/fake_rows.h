#pragma once

#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"

#include <QPainter>

#include <memory>
#include <vector>

namespace tl::list::test {

// A row whose height depends on the width like wrapped text (base height at 400 px, taller when
// narrower) and that counts its layouts. A link sits in its top-left corner, an action (7) in its
// top-right corner.
class FakeRow : public ListRow {
public:
    // A fixed row keeps its base height at every width.
    explicit FakeRow(int base, bool fixed = false)
        : base_(base)
        , fixed_(fixed)
    {
    }
    void setBase(int base)
    {
        base_ = base;
        invalidateLayout();
    }
    static int heightAt(int base, int width) { return std::max(1, base * 400 / std::max(1, width)); }

    mutable int layouts = 0;
    mutable int laidOutWidth = -1;
    mutable int paints = 0;
    QString link = QStringLiteral("https://example.com/a");

    void paint(QPainter& painter, const RowPaintContext& context) const override
    {
        ++paints;
        painter.fillRect(QRect(0, 0, context.width, context.height), context.hovered ? Qt::gray : Qt::white);
    }
    QString linkAt(QPoint p, int) const override { return QRect(0, 0, 60, 16).contains(p) ? link : QString(); }
    int actionAt(QPoint p, int width) const override { return QRect(width - 30, 0, 30, 16).contains(p) ? 7 : 0; }
    int textPositionAt(QPoint p, int) const override { return p.x() / 10; }

protected:
    QSize computeNaturalSize() const override { return QSize(400, base_); }
    int computeHeight(int width) const override
    {
        ++layouts;
        laidOutWidth = width;
        return fixed_ ? base_ : heightAt(base_, width);
    }

private:
    int base_;
    bool fixed_;
};

class FakeSource : public ListSource {
public:
    std::vector<std::unique_ptr<FakeRow>> rows;
    int selected = -1;

    int rowCount() const override { return int(rows.size()); }
    const ListRow& rowAt(int index) const override { return *rows[size_t(index)]; }
    RowFlags rowFlags(int index) const override { return {.selected = index == selected}; }
    FakeRow& row(int index) { return *rows[size_t(index)]; }

    // Inserts `count` rows of base height `base` at `at` (the view is not told).
    void insert(int at, int count, int base, bool fixed = false)
    {
        for (int k = 0; k < count; ++k)
            rows.insert(rows.begin() + at + k, std::make_unique<FakeRow>(base, fixed));
    }
    void remove(int at, int count) { rows.erase(rows.begin() + at, rows.begin() + at + count); }
};

} // namespace tl::list::test
