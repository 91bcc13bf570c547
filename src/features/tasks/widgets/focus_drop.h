#pragma once

// Takes the keyboard focus away from a text input of a form when the user presses anywhere
// else inside the form, as touch screens do (Qt keeps it while the press hits a widget that
// takes no focus).

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tl {

class FocusDrop : public QObject {
public:
    FocusDrop(QWidget* scope, QList<QWidget*> inputs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* scope_;
    QList<QPointer<QWidget>> inputs_;
};

} // namespace tl
