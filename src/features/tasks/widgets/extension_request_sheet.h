#pragma once

// The form a member fills to ask the task's owners for a later due date: quick choices from the
// baseline (the later of now and the current due date), a hand-picked date, and a reason. It
// sends nothing; the caller does.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tl {

struct ExtensionRequest {
    QDateTime newDue;
    QString reason; // trimmed, never empty
};

using ExtensionClock = std::function<QDateTime()>;

// The later of now and the current due date.
QDateTime extensionBaseline(const std::optional<QDateTime>& currentDue, const QDateTime& now);
// "HH:mm dd/MM".
QString formatDueShort(const QDateTime& time);

// Nothing when the user cancels or dismisses the sheet. `now` defaults to the system clock.
QCoro::Task<std::optional<ExtensionRequest>> showExtensionRequestSheet(
    QWidget* context, std::optional<QDateTime> currentDue, ExtensionClock now = {});

} // namespace tl
