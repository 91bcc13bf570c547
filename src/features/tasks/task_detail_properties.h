#pragma once

// The task's properties grid (status and priority, due date, members, creator, owners) with
// the editors owners and members may open, and the member picker they use.

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "src/core/models/profile.h"

namespace tl {

namespace state {
class ProviderContainer;
}
struct Task;

// The selection after a tap on `id`: kept ids keep their places, a new one goes to the end.
QStringList toggledSelection(QStringList selection, const QString& id);
// The ids added and removed between two selections, in the order of each list.
struct SelectionChange {
    QStringList added;
    QStringList removed;
    bool isEmpty() const { return added.isEmpty() && removed.isEmpty(); }
};
SelectionChange selectionChange(const QStringList& before, const QStringList& after);

// The member picker: the selected ids on "Xong", nothing on the close button or a dismissal.
QCoro::Task<std::optional<QStringList>> showAssigneePicker(QWidget* context, QList<Profile> members,
    QStringList preselected, QString title = QStringLiteral("Chọn thành viên"));

QWidget* buildPropertiesGrid(state::ProviderContainer& container, const Task& task, QWidget* parent);

} // namespace tl
