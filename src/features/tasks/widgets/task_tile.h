#pragma once

#include <QFont>
#include <QPointer>

#include "src/core/models/task.h"
#include "src/core/widgets/list/list_row.h"
#include "src/features/tasks/task_tile_rules.h"

namespace tl {

class ImageLoader;

// One task card of the task lists, painted: priority dot, title (struck through when done),
// unread badge, comment or description preview, people, subtask progress and due date.
// Fixed height; the look is decided once when the row is built.
class TaskTile : public list::ListRow {
public:
    static constexpr int kHeight = 112;

    TaskTile(std::shared_ptr<const Task> task, const QDateTime& now, QPointer<ImageLoader> images);

    const Task& task() const { return *task_; }
    const std::shared_ptr<const Task>& entry() const { return task_; }
    const TaskTileLook& look() const { return look_; }
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;

private:
    void paintPeople(QPainter& p, const list::RowPaintContext& c, const QRectF& box) const;

    std::shared_ptr<const Task> task_;
    TaskTileLook look_;
    QList<MiniProfile> people_;
    QPointer<ImageLoader> images_;
};

// The small filled circle of a priority.
void paintPriorityDot(QPainter& painter, const QPointF& centre, qreal radius, const QColor& color);

} // namespace tl
