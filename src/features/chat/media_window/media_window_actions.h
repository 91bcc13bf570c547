#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "platform/state/providers.h"
#include "src/features/chat/media_window/media_window_payload.h"

namespace tl {

// Hands a prepared file to the desktop: on Linux the file manager opens at it (there is no share
// sheet). A provider of the media window so tests record what would be shared.
using MediaShareHook = std::function<bool(const QString& path)>;
extern const state::Provider<MediaShareHook> mediaShareHookProvider;

// What the media window does with the item it shows; each reports with a toast on `body` while
// it is still on screen.
namespace media_actions {

// Asks the main window to post the item into a chat the user picks among `targets`.
QCoro::Task<> forward(QPointer<QWidget> body, MediaWindowItem item, QList<MediaWindowForwardTarget> targets);
// Save dialog, then streams the file to the chosen place (or Downloads, never over a file).
QCoro::Task<> download(QPointer<QWidget> body, MediaWindowItem item);
QCoro::Task<> copy(QPointer<QWidget> body, MediaWindowItem item);
QCoro::Task<> share(QPointer<QWidget> body, MediaWindowItem item);

// `name` in `dir`, or "name (1).ext", "name (2).ext"… when taken.
QString freePath(const QString& dir, const QString& name);

} // namespace media_actions
} // namespace tl
