#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "platform/channels/channels_export.h"
#include "platform/channels/method_channel.h"

class QWidget;

namespace tl::channels {

// The main window is always window 0; sub-windows get increasing ids.
inline constexpr qint64 kMainWindowId = 0;

// What a window's module entry receives: its id, its argument (empty for the main window),
// its top-level widget and its messenger.
struct WindowDefinition {
    qint64 id = 0;
    QString argument;
    QWidget* window = nullptr;
    BinaryMessenger* messenger = nullptr;
};

// The process-wide multi-window support: the host installs the factory that opens a window
// and runs the module entry in it; the module asks for new windows and finds live ones.
class TL_CHANNELS_EXPORT MultiWindow {
public:
    using Factory = std::function<qint64(const QString& argument, bool hidden)>;

    static MultiWindow& instance();

    void setFactory(Factory factory);
    // Opens a window running the module entry with `argument`; -1 when no host can open one.
    // A hidden window stays hidden until its own code shows it (the media window warms up so).
    qint64 createWindow(const QString& argument, bool hidden = false);

    void registerWindow(BinaryMessenger* messenger);
    void unregisterWindow(qint64 id);
    BinaryMessenger* messenger(qint64 id) const;
    QList<qint64> windowIds() const;

private:
    Factory factory_;
    QHash<qint64, QPointer<BinaryMessenger>> windows_;
};

} // namespace tl::channels
