#pragma once

// The one breakpoint between the narrow layout (one page, bottom bar, sheets) and the wide one
// (rail, dialogs, master-detail).

#include <QObject>
#include <QPointer>

class QWidget;

namespace tl {

inline constexpr double kWideLayoutMinWidth = 900.0;

// True from 900 logical pixels on; false for anything else, NaN included.
bool isWideLayout(double logicalWidth);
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
