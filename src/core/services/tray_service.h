#pragma once

#include <QObject>

namespace tl {

// A process-wide flag with change notification.
class WindowVisibleFlag : public QObject {
    Q_OBJECT
public:
    bool value() const { return value_; }
    // Notifies only when the value changes.
    void set(bool value);

signals:
    void changed(bool value);

private:
    bool value_ = true;
};

// The tray of the main window. `windowVisible` tells whether the main window is shown: true at
// start, false while closing it has hidden it to the tray; the tray drives it.
class TrayService {
public:
    static WindowVisibleFlag& windowVisible();
};

} // namespace tl
