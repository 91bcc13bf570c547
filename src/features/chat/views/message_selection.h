#pragma once

#include "src/core/models/message.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

class QKeyEvent;
class QWidget;

namespace tl {

namespace state {
class ProviderContainer;
}

// Several messages copied as one transcript, oldest first: "[time] name: text" per line, the
// time relative to `now`, a recalled message as "[Tin nhắn đã thu hồi]", every other content as
// stored; trailing blanks of the whole text removed.
QString selectionTranscript(const QList<Message>& oldestFirst, const QDateTime& now);

// The room's multi-selection (wide layouts, Ctrl+click): snapshots of the chosen messages kept
// oldest first, until copied, cleared or the page goes.
class MessageSelection : public QObject {
    Q_OBJECT
public:
    MessageSelection(QWidget* page, state::ProviderContainer& container);

    void toggle(const Message& message);
    void clear();
    bool isEmpty() const { return ids_.isEmpty(); }
    int count() const { return int(ids_.size()); }
    bool contains(const QString& id) const { return ids_.contains(id); }
    const QList<Message>& messages() const { return messages_; }

    // Copies the transcript, then says so and clears the selection (while the page lives).
    QCoro::Task<> copySelected();
    // For the composer's key handling: Escape clears and Ctrl+C copies while something is
    // selected; true when the key was used. With nothing selected the key is left alone.
    bool handleKey(const QKeyEvent* event);
    bool escape();
    bool copyShortcut();

    // The clock of the time stamps (tests fix it).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

signals:
    void changed();

private:
    QPointer<QWidget> page_;
    QPointer<state::ProviderContainer> container_;
    QSet<QString> ids_;
    QList<Message> messages_;
    std::function<QDateTime()> now_;
};

} // namespace tl
