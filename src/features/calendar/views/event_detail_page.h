#pragma once

#include "src/core/models/calendar_event.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tl {

namespace state {
class ProviderContainer;
}

// `EventDetailPage` ("/calendar/:id"): one event with its fields, participants and skipped
// occurrences; its creator edits, skips or restores occurrences and cancels an active event.
class EventDetailPage : public QWidget {
    Q_OBJECT
public:
    // `close` goes back to where the page was opened from.
    EventDetailPage(state::ProviderContainer& container, const QString& eventId, std::function<void()> close,
        QWidget* parent = nullptr);

    QString eventId() const { return eventId_; }
    QString message() const; // the centred text of the loading, missing or failed states
    QPushButton* editButton() const { return edit_; }
    QPushButton* manageButton() const { return manage_; }
    QPushButton* cancelButton() const { return cancel_; }
    QStringList rowLabels() const { return rowLabels_; }
    QStringList participantLabels() const { return participants_; }
    QStringList skippedLabels() const { return skipped_; }
    bool showsCancelledBanner() const { return banner_; }

    QCoro::Task<> cancelAll();
    QCoro::Task<> manageOccurrences();

private:
    std::optional<CalendarEvent> currentEvent() const;
    void rebuild();
    void push(const QString& location);

    state::ProviderContainer& container_;
    QString eventId_;
    std::function<void()> close_;
    QStackedWidget* stack_;
    QWidget* messagePage_;
    QWidget* body_ = nullptr;
    QString message_;
    QPushButton* edit_ = nullptr;
    QPushButton* manage_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QStringList rowLabels_;
    QStringList participants_;
    QStringList skipped_;
    bool banner_ = false;
};

} // namespace tl
