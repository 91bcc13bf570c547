#pragma once

#include <QSet>
#include <QWidget>

#include <functional>

#include <QCoro/QCoroTask>

#include "src/core/models/message.h"

class QStackedLayout;

namespace tl {

class BrandHeader;
class ModalRoute;
class SheetList;
class ThemedLabel;
namespace state {
class ProviderContainer;
}

using PinnedJump = std::function<void(const Message& message)>;

// A room's pinned messages, newest first: a tap closes the dialog and then jumps; with the right
// the X unpins (the row goes at once and comes back when the write fails).
class PinnedMessagesDialog : public QWidget {
    Q_OBJECT
public:
    PinnedMessagesDialog(ModalRoute* route, state::ProviderContainer& container, QString groupId, bool canUnpin,
        PinnedJump onJump, QWidget* parent = nullptr);

    QString title() const;
    SheetList* list() const { return list_; }
    // The messages listed now.
    QList<Message> shown() const { return shown_; }
    // "list", "loading", "error" or "empty".
    QString bodyState() const { return bodyState_; }
    QCoro::Task<> unpin(QString messageId);

private:
    void render();

    ModalRoute* route_;
    state::ProviderContainer& container_;
    QString groupId_;
    bool canUnpin_;
    PinnedJump onJump_;
    QList<Message> loaded_;
    bool loading_ = true;
    bool failed_ = false;
    QSet<QString> unpinned_;
    QList<Message> shown_;
    QString bodyState_;
    BrandHeader* header_ = nullptr;
    QStackedLayout* body_ = nullptr;
    SheetList* list_ = nullptr;
    ThemedLabel* message_ = nullptr;
};

// Opens the dialog; `canUnpin` is true exactly for an administrator. Completes when it closes.
ModalRoute* openPinnedMessagesDialog(QWidget* context, const QString& groupId, bool canUnpin, PinnedJump onJump);
QCoro::Task<> showPinnedMessagesDialog(QWidget* context, QString groupId, bool canUnpin, PinnedJump onJump);

} // namespace tl
