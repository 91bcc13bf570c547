#pragma once

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "src/core/widgets/modal_route.h"

namespace tl {

// The standard alert dialog: title, the content component or else the message as plain text, and
// the action buttons along the bottom in the given order. Open it with showAppDialog.
class AppDialog : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::optional<QString> title;
        std::optional<QString> message;
        QWidget* content = nullptr; // takes precedence over the message
        QList<QWidget*> actions;
    };
    explicit AppDialog(const Fields& fields, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

// The dialog's two kinds of button.
namespace AppDialogAction {
// A filled button in the brand green, red when destructive; without a handler it is disabled but
// keeps its colour. `child` replaces the label when given.
QPushButton* primary(
    const QString& label, std::function<void()> onPressed = {}, QWidget* child = nullptr, bool destructive = false);
// An outlined button; without a handler it closes the topmost dialog of `context`'s window with
// the value false.
QPushButton* cancel(
    QWidget* context, const QString& label = QStringLiteral("Huỷ"), std::function<void()> onPressed = {});
} // namespace AppDialogAction

// Opens a dialog (AppDialog or any content) over `context`'s window: dismissible by a click
// outside or Escape, corner radius 20, at most 560 wide.
ModalRoute* openAppDialog(QWidget* context, const ModalBuilder& builder);
QCoro::Task<QVariant> showAppDialog(QWidget* context, ModalBuilder builder);

struct ConfirmOptions {
    QString cancelLabel = QStringLiteral("Huỷ");
    bool destructive = false;
    QString icon = QStringLiteral("warning-circle"); // an exclamation mark in a circle
};

// The app's one confirmation: a green header with the icon and title, the message, and a
// confirm button (two thirds, red when destructive) beside a cancel button (one third).
ModalRoute* openAppConfirm(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel,
    const ConfirmOptions& options = {});
// True only when the confirm button was pressed; false for cancel, a click outside, Escape.
QCoro::Task<bool> showAppConfirm(
    QWidget* context, QString title, QString message, QString confirmLabel, ConfirmOptions options = {});

} // namespace tl
