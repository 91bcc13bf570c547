#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/channels/multi_window.h"

class QWidget;

namespace tl {

namespace state {
class ProviderContainer;
}

// Everything a window's engine holds as its own singletons lives here, so the main window,
// the call window and the media window share nothing but their window channels.
// Owned by the window's top-level widget; dies with it.
class WindowContext : public QObject {
    Q_OBJECT
public:
    explicit WindowContext(const channels::WindowDefinition& definition);
    ~WindowContext() override;

    qint64 windowId() const { return definition_.id; }
    const QString& argument() const { return definition_.argument; }
    bool isMainWindow() const { return definition_.argument.isEmpty(); }
    QWidget* window() const { return definition_.window; }
    channels::BinaryMessenger* messenger() const { return definition_.messenger; }

    // The window's provider container, made on first use and attached to the window so that
    // every widget inside finds it.
    state::ProviderContainer& container();

    // The context of the window that holds `widget`, or null outside any window.
    static WindowContext* of(const QWidget* widget);

private:
    channels::WindowDefinition definition_;
    state::ProviderContainer* container_ = nullptr;
};

}  // namespace tl
