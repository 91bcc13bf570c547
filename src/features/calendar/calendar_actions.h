#pragma once

// The calendar's one write facade: each operation is one backend call answering a result code.
// Nothing throws and nothing is shown here; on "ok" the calendar's fetching providers are
// invalidated so every open calendar screen reads again.

#include "platform/state/providers.h"
#include "src/core/models/calendar_event.h"
#include "src/core/models/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tl {

namespace state {
class ProviderContainer;
}

// The fields of a new or edited event, as the form sends them.
struct EventFields {
    QString title;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    QStringList memberIds;
    std::optional<QString> description;
    std::optional<QString> location;
    EventRecurrence recur;
    EventCategory category = EventCategory::Other;
};

struct CreateEventResult {
    QString code;
    std::optional<QString> id; // as the backend reported it, whatever the code
};

class CalendarActions {
public:
    explicit CalendarActions(state::ProviderContainer* container);

    QCoro::Task<CreateEventResult> createEvent(EventFields fields);
    QCoro::Task<QString> updateEvent(QString eventId, EventFields fields);
    QCoro::Task<QString> deleteEvent(QString eventId);
    // "bad_arg" at once, without a call, for an empty list.
    QCoro::Task<QString> skipOccurrences(QString eventId, QList<QDateTime> starts);
    QCoro::Task<QString> unskipOccurrences(QString eventId, QList<QDateTime> starts);

    // The parameters of create_calendar_event in their order (update puts "p_event_id" first).
    static json::OrderedFields eventParams(const EventFields& fields);
    // The reply's text "code", else "error".
    static QString resultCode(const QJsonValue& reply);
    // UTC with milliseconds and "Z": 2025-06-02T02:00:00.000Z.
    static QString utcText(const QDateTime& time);

private:
    QCoro::Task<QString> bulk(QString rpc, QString eventId, QList<QDateTime> starts);

    QPointer<state::ProviderContainer> container_;
};

// One CalendarActions per window, kept for the container's life (which owns it).
extern const state::Provider<CalendarActions*> calendarActionsProvider;

} // namespace tl
