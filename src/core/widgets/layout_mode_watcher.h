#pragma once

// The layout breakpoint as a widget sees it: the width of the window that holds it.

#include <QObject>
#include <QPointer>

#include "src/core/utils/layout_breakpoint.h"

class QWidget;

namespace tl {

// The width of the window that holds `context`.
bool isWideLayout(const QWidget* context);

// Tells a component when the window that holds it crosses the breakpoint, so it can rebuild.
class LayoutModeWatcher : public QObject {
    Q_OBJECT
public:
    explicit LayoutModeWatcher(QWidget* context);
    bool isWide() const { return wide_; }

signals:
    void wideChanged(bool wide);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void update();

    QPointer<QWidget> context_;
    QPointer<QWidget> window_;
    bool wide_ = false;
};

} // namespace tl
