#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "platform/state/providers.h"
#include "src/core/models/file_metadata.h"
#include "src/features/chat/media_window/media_window_payload.h"

class QWidget;

namespace tl {
namespace channels {
class BinaryMessenger;
}
namespace state {
class ProviderContainer;
}
struct GroupWithPreview;

// The main window's end of the media window: creates it hidden once, turns a chat's gallery or a
// caller's list of media into a payload, delivers it, and serves the window's "ready" and
// "forward". Only this end writes to the backend.
class MediaWindowController : public QObject {
    Q_OBJECT
public:
    MediaWindowController(state::ProviderContainer& container, channels::BinaryMessenger* messenger);
    ~MediaWindowController() override;

    void attach();
    void dispose();

    // Opens the chat's media at `idToShow`; `fallback` (the tapped item) takes its place in time
    // when the gallery does not hold it. Throws when the gallery cannot be loaded.
    QCoro::Task<> openForGroup(QString groupId, QString idToShow, std::optional<MediaWindowItem> fallback);
    // Opens any list of media (task pictures), every chat offered as a forward target.
    QCoro::Task<> openForItems(QList<MediaWindowItem> items, QString idToShow, QString title);
    // The window's id, creating the window hidden on first use; throws when it cannot be made.
    QCoro::Task<qint64> ensureWindow();

    std::optional<MediaWindowPayload> lastPayload() const { return last_; }
    std::optional<qint64> windowId() const { return windowId_; }

    // Forward targets from the chat list, `exclude` left out; none while the list has no value.
    static QList<MediaWindowForwardTarget> forwardTargets(const QList<GroupWithPreview>& chats, const QString& exclude);

private:
    QCoro::Task<qint64> createWindow();
    QCoro::Task<> send(MediaWindowPayload payload);
    QCoro::Task<QVariant> handleOutbound(QString method, QVariant arguments);
    QCoro::Task<> forward(QString requestText);
    QList<MediaWindowForwardTarget> currentTargets(const QString& exclude) const;

    state::ProviderContainer& container_;
    QPointer<channels::BinaryMessenger> messenger_;
    std::optional<qint64> windowId_;
    bool creating_ = false;
    std::optional<MediaWindowPayload> last_;
    bool attached_ = false;
};

// None unless the main window's start-up provides one (provideMediaWindow).
extern const state::Provider<std::shared_ptr<MediaWindowController>> mediaWindowControllerProvider;

// The main window's controller on its messenger, and the chat's media taps routed to it.
void provideMediaWindow(state::ProviderContainer& container, channels::BinaryMessenger* messenger);

// The entry points other screens call with any widget of the main window. Each does nothing in
// a window without a controller; failures are logged, never thrown at the caller.
QCoro::Task<> openChatMediaWindow(
    QWidget* context, QString groupId, QString idToShow, std::optional<MediaWindowItem> fallback);
// Task pictures and videos (ids "task-<i>"), opened at `index`.
QCoro::Task<> openMediaWindowForItems(QWidget* context, QList<MediaWindowItem> items, int index, QString title);

// The item a bubble passes along with its tap.
MediaWindowItem mediaWindowFallbackItem(const QDateTime& time, const FileMetadata& file, const QString& id,
    const std::optional<QString>& senderAvatarUrl, const QString& senderName, const QString& type);

} // namespace tl
