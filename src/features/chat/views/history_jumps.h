#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QVariantAnimation;

namespace tl {

class ChatRoomHistory;
class MessagesNotifier;

// Moving through a room's history to a given message: a loaded row is reached directly (its y is
// known), aligned at 0.3 of the viewport over 350 ms, and flashes; a message not loaded yet is
// fetched with the stretch between it and the loaded ones, and the jump continues once the list
// holds it. Stretches the room remembers as unloaded are fetched as they come near the screen.
class HistoryJumps : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kAlignment = 0.3;
    static constexpr int kScrollMs = 350;
    static constexpr int kFadeStartMs = 1800; // the flash starts fading
    static constexpr int kFadeMs = 700;
    static constexpr int kClearMs = 2500; // the flash is gone

    explicit HistoryJumps(ChatRoomHistory* history);

    // Highlights the message and brings it into view; the flash runs its course even when the
    // message has no row.
    void highlightAndScroll(const QString& messageId);
    // Brings a loaded message into view without a flash (search hits); false when it has no row.
    bool scrollIntoView(const QString& messageId);
    // A reply quote's jump: straight there when loaded, else the room loads the message and the
    // jump waits for it (and waits for ever when the message cannot be loaded).
    void jumpTo(const QString& messageId);
    // Waits for a message: once the list holds it, `arrival` runs after the current event.
    void waitFor(const QString& messageId);
    // What a waited-for message does on arrival; a flash unless the page says otherwise.
    void setArrival(std::function<void(const QString&)> arrival) { arrival_ = std::move(arrival); }
    // A page that shows some messages elsewhere (a topic room's comments, in their thread) takes
    // their flashes: `divert` answers true for a message it has sent on.
    void setDivert(std::function<bool(const QString&)> divert) { divert_ = std::move(divert); }
    // Sends a message shown elsewhere on (its thread reaches and flashes it); false when it is
    // shown here or nowhere.
    bool divert(const QString& messageId) { return divert_ && divert_(messageId); }
    // A thread's quicker flash: placed higher, gone sooner.
    void setTiming(qreal alignment, int fadeStartMs, int clearMs);

    const QString& pendingId() const { return pendingId_; }
    const QString& highlightedId() const { return highlightId_; }
    bool isFading() const { return fading_; }
    // The flash over the message's row now (transparent when none).
    QColor highlightTint(const QString& messageId) const;

    // Told by the history after each change of its rows and each scroll.
    void listChanged();
    void checkStretches();

signals:
    // A message's flash starts (again).
    void flashStarted(const QString& messageId);

private:
    void repaintHighlighted();
    MessagesNotifier* notifier() const;
    QCoro::Task<> load(QString messageId);
    QCoro::Task<> loadStretch(qsizetype index);

    QPointer<ChatRoomHistory> history_;
    std::function<void(const QString&)> arrival_;
    std::function<bool(const QString&)> divert_;
    qreal alignment_ = kAlignment;
    int fadeStartMs_ = kFadeStartMs;
    int clearMs_ = kClearMs;
    QString pendingId_;
    QString highlightId_;
    bool fading_ = false;
    bool stretchLoading_ = false;
    bool stretchFailed_ = false; // until the list changes
    QVariantAnimation* fade_ = nullptr;
};

} // namespace tl
