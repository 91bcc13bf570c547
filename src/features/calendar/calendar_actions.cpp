/*
 * Turns calendar edits into backend RPC calls and reduces each reply to a result code. Every
 * operation first copies the container pointer into a local QPointer. It then awaits callRpc with
 * a procedure name and a JSON parameter object. A missing reply, or one without a text "code",
 * becomes "error", and only an "ok" code invalidates the calendar providers through refresh.
 * eventParams builds the field list that create and update share, bulk serves both skip and
 * unskip, and calendarActionsProvider makes one instance per provider container.
 */
#include "src/features/calendar/calendar_actions.h"

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/features/calendar/providers/calendar_providers.h"
#include "src/features/calendar/rpc_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tl {

namespace {

// Copies the ordered pairs into a QJsonObject, whose keys are kept sorted, so the pair order does
// not survive this step; a repeated key keeps the later value because insert replaces.
QJsonObject toObject(const json::OrderedFields& fields)
{
    QJsonObject o;
    for (const auto& [key, value] : fields)
        o.insert(key, value);
    return o;
}

// Invalidates the lists and, for an event, its detail and skips; does not wait for the reads.
void refresh(state::ProviderContainer* container, const std::optional<QString>& eventId)
{
    // The container is held through a QPointer by every caller, so a window closed while the call
    // was in flight arrives here as null and nothing is invalidated.
    if (!container)
        return;
    container->invalidate(myEventsProvider);
    container->invalidate(eventSkipsProvider);
    // Without an id (createEvent whose reply had no "event_id") only the two list providers are
    // read again.
    if (eventId) {
        container->invalidate(eventDetailProvider(*eventId));
        container->invalidate(eventSkipsForProvider(*eventId));
    }
}

} // namespace

// The provider hands out a raw pointer; the object stays alive only because the dispose hook's
// lambda holds a copy of the shared_ptr.
const state::Provider<CalendarActions*> calendarActionsProvider {
    [](state::Ref& ref) {
        auto owned = std::make_shared<CalendarActions>(&ref.container());
        ref.onDispose([owned] {}); // the hook keeps it until the container drops it
        return owned.get();
    },
    state::ProviderOptions {.name = "calendarActionsProvider"}};

CalendarActions::CalendarActions(state::ProviderContainer* container)
    : container_(container)
{
}

QString CalendarActions::utcText(const QDateTime& time)
{
    // toUTC moves the instant into UTC before formatting, so 2025-06-02 09:00 at +07:00 is sent as
    // "2025-06-02T02:00:00.000Z" whatever the machine's zone.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString CalendarActions::resultCode(const QJsonValue& reply)
{
    // For a reply that is not an object, toObject() is empty and the lookup is undefined; both
    // checks are needed, so {"code":"ok"} gives "ok" while {"code":1} or an array gives "error".
    const QJsonValue code = reply.toObject().value(QStringLiteral("code"));
    return reply.isObject() && code.isString() ? code.toString() : QStringLiteral("error");
}

json::OrderedFields CalendarActions::eventParams(const EventFields& f)
{
    // An empty member list is still sent, as an empty JSON array.
    QJsonArray members;
    for (const QString& id : f.memberIds)
        members.append(id);
    // p_repeat_until goes out as JSON null when the recurrence has no end date, not as an empty
    // string.
    return {
        {QLatin1StringView("p_title"), f.title},
        {QLatin1StringView("p_start_at"), utcText(f.start)},
        {QLatin1StringView("p_end_at"), utcText(f.end)},
        {QLatin1StringView("p_all_day"), f.allDay},
        {QLatin1StringView("p_member_ids"), members},
        {QLatin1StringView("p_description"), textOrNull(f.description)},
        {QLatin1StringView("p_location"), textOrNull(f.location)},
        {QLatin1StringView("p_repeat_freq"), f.recur.repeatFreq.text()},
        {QLatin1StringView("p_repeat_interval"), f.recur.repeatInterval},
        {QLatin1StringView("p_repeat_until"),
            f.recur.repeatUntil ? QJsonValue(utcText(*f.recur.repeatUntil)) : QJsonValue(QJsonValue::Null)},
        {QLatin1StringView("p_category"), closedText(f.category)},
    };
}

QCoro::Task<CreateEventResult> CalendarActions::createEvent(EventFields fields)
{
    // The pointer is copied before the await, and after it only locals and static helpers are
    // used, so the resumed coroutine never reads this object's members.
    const QPointer<state::ProviderContainer> container = container_;
    const std::optional<QJsonValue> reply
        = co_await callRpc(container, QStringLiteral("create_calendar_event"), toObject(eventParams(fields)));
    // No reply at all gives "error" with no id.
    if (!reply)
        co_return CreateEventResult {QStringLiteral("error"), std::nullopt};
    CreateEventResult result {resultCode(*reply), std::nullopt};
    // The id is read whatever the code, so a non-"ok" reply can still carry one.
    if (reply->isObject()) {
        const QJsonValue id = reply->toObject().value(QStringLiteral("event_id"));
        if (id.isString())
            result.id = id.toString();
    }
    // Only a successful create refreshes; with result.id unset, refresh reloads the lists but no
    // event detail.
    if (result.code == QLatin1String("ok"))
        refresh(container.data(), result.id);
    co_return result;
}

QCoro::Task<QString> CalendarActions::updateEvent(QString eventId, EventFields fields)
{
    const QPointer<state::ProviderContainer> container = container_;
    json::OrderedFields params = eventParams(fields);
    // The event id is put in front of the shared create fields, so update sends create's
    // parameters plus "p_event_id".
    params.prepend({QLatin1StringView("p_event_id"), eventId});
    const std::optional<QJsonValue> reply
        = co_await callRpc(container, QStringLiteral("update_calendar_event"), toObject(params));
    // Same reduction as createEvent: no reply is "error", otherwise the reply's code.
    const QString code = reply ? resultCode(*reply) : QStringLiteral("error");
    if (code == QLatin1String("ok"))
        refresh(container.data(), eventId);
    co_return code;
}

QCoro::Task<QString> CalendarActions::deleteEvent(QString eventId)
{
    const QPointer<state::ProviderContainer> container = container_;
    QJsonObject params;
    params.insert(QStringLiteral("p_event_id"), eventId);
    const std::optional<QJsonValue> reply
        = co_await callRpc(container, QStringLiteral("delete_calendar_event"), params);
    const QString code = reply ? resultCode(*reply) : QStringLiteral("error");
    if (code == QLatin1String("ok"))
        refresh(container.data(), eventId);
    co_return code;
}

QCoro::Task<QString> CalendarActions::skipOccurrences(QString eventId, QList<QDateTime> starts)
{
    // Skip and unskip differ only in the procedure name passed to bulk.
    return bulk(QStringLiteral("skip_calendar_occurrences"), std::move(eventId), std::move(starts));
}

QCoro::Task<QString> CalendarActions::unskipOccurrences(QString eventId, QList<QDateTime> starts)
{
    return bulk(QStringLiteral("unskip_calendar_occurrences"), std::move(eventId), std::move(starts));
}

QCoro::Task<QString> CalendarActions::bulk(QString rpc, QString eventId, QList<QDateTime> starts)
{
    const QPointer<state::ProviderContainer> container = container_;
    QJsonArray texts;
    // Each occurrence start is sent as UTC text; duplicates are sent as given.
    for (const QDateTime& s : starts)
        texts.append(utcText(s));
    // The emptiness test on the converted list is the same as on starts, and returns before any
    // call is made.
    if (texts.isEmpty())
        co_return QStringLiteral("bad_arg");
    const QJsonObject params {{QStringLiteral("p_event_id"), eventId}, {QStringLiteral("p_starts"), texts}};
    const std::optional<QJsonValue> reply = co_await callRpc(container, rpc, params);
    const QString code = reply ? resultCode(*reply) : QStringLiteral("error");
    if (code == QLatin1String("ok"))
        refresh(container.data(), eventId);
    co_return code;
}

} // namespace tl
