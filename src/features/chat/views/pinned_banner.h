#pragma once

#include "platform/state/providers.h"
#include "src/core/models/message.h"
#include "src/features/chat/providers/message_list.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tl {

namespace state {
class ProviderContainer;
}

// The room's pinned-messages dialog, supplied by the chat dialogs: opened over `context` for the
// group, with unpin buttons when allowed; choosing an entry calls `jump` with its id while the
// dialog stays open. Nothing until the dialog is plugged in.
struct PinnedDialogRequest {
    QWidget* context = nullptr;
    QString groupId;
    bool canUnpin = false;
    std::function<void(const QString& messageId)> jump;
};
using PinnedDialogOpener = std::function<void(const PinnedDialogRequest&)>;
extern const state::Provider<PinnedDialogOpener> pinnedDialogOpenerProvider;

// The loaded messages that are pinned and not recalled, in the list's newest-first order.
QList<std::shared_ptr<const Message>> pinnedMessagesOf(const MessageList& list);
// The banner's one-line text: a label for media and polls, the stored content as it is
// (markup included, shown as plain text), "(Tin nhắn trống)" when empty.
QString pinnedPreview(const Message& message);

// A strip above the history showing the first pinned message of the loaded history: a tap jumps
// to it, the "N ghim" chip opens the room's pinned dialog (its unpin buttons for organisation
// administrators). It follows the room's messages by itself and hides while nothing is pinned or
// while the page says the room is read-only.
class PinnedBanner : public QWidget {
    Q_OBJECT
public:
    PinnedBanner(state::ProviderContainer& container, QString groupId, QWidget* parent = nullptr);

    void setSuppressed(bool suppressed);
    const QList<std::shared_ptr<const Message>>& pinned() const { return pinned_; }
    QString previewText() const;
    QString chipText() const;
    QRect chipRect() const;
    void openDialog();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void jumpRequested(const QString& messageId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateVisibility();

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    QList<std::shared_ptr<const Message>> pinned_;
    bool suppressed_ = false;
};

} // namespace tl
