#pragma once

#include <QWidget>

#include "platform/channels/multi_window.h"

namespace tl::host {

// A top-level window of the process with its own messenger; the module entry fills it.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow(qint64 id, QString argument);
    ~HostWindow() override;

    channels::WindowDefinition definition();
    channels::BinaryMessenger* messenger() const { return messenger_; }

private:
    qint64 id_;
    QString argument_;
    channels::BinaryMessenger* messenger_;
};

}  // namespace tl::host
