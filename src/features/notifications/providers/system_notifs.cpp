/*
 * Loads the signed-in user's newest notifications from the "notifications" table and keeps them as
 * this notifier's state. The mark-read methods copy that state, swap the matching entries for
 * markedRead copies, publish the copy with setData and then send the update. A failed backend
 * write is swallowed, so the local change stays. markReadForTask changes only local state and
 * sends nothing.
 */
#include "src/features/notifications/providers/system_notifs.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"

namespace tl {

namespace {

// The stored read time is UTC text in ISO 8601 form with milliseconds. Local entries are marked
// with a local QDateTime instead.
QString utcNowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

int unreadCount(const QList<AppNotification>& notifications)
{
    int count = 0;
    for (const AppNotification& n : notifications)
        count += n.isRead() ? 0 : 1;
    return count;
}

QCoro::Task<QList<AppNotification>> SystemNotifsNotifier::build()
{
    // The id is watched, not read, so build runs again when the signed-in user changes. With no
    // user the result is an empty list.
    const std::optional<QString> userId = ref().watch(currentUserIdProvider);
    if (!userId)
        co_return QList<AppNotification> {};
    const QString id = *userId;
    const QJsonValue rows = co_await backendClient(ref())
                                .from(QStringLiteral("notifications"))
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("user_id"), id)
                                .order(QStringLiteral("created_at"), {.ascending = false})
                                .limit(kLimit);
    QList<AppNotification> out;
    for (const QJsonValue& row : rows.toArray())
        out.append(AppNotification::fromMap(row.toObject()));
    co_return out;
}

QList<AppNotification> SystemNotifsNotifier::current() const
{
    // While the list is loading or has failed, an empty list stands in. The mark methods then have
    // nothing to change.
    return state().valueOr({});
}

QCoro::Task<> SystemNotifsNotifier::markRead(QString id)
{
    QList<AppNotification> list = current();
    const QDateTime now = QDateTime::currentDateTime();
    for (AppNotification& n : list) {
        if (n.id == id)
            n = n.markedRead(now);
    }
    // Published before the request so the row shows as read at once. The request's outcome does
    // not change what is shown.
    setData(list);
    try {
        QJsonObject values {{QStringLiteral("read_at"), utcNowText()}};
        co_await backendClient(ref()).from(QStringLiteral("notifications")).update(values).eq(QStringLiteral("id"), id);
    } catch (const std::exception&) {
    }
}

void SystemNotifsNotifier::markReadForTask(const QString& taskId)
{
    // Returns early while nothing is loaded. Otherwise setData would replace the loading or error
    // state with an empty list.
    if (!state().hasValue())
        return;
    QList<AppNotification> list = current();
    const QDateTime now = QDateTime::currentDateTime();
    for (AppNotification& n : list)
        if (!n.isRead() && n.taskId == taskId)
            n = n.markedRead(now);
    setData(list);
}

QCoro::Task<> SystemNotifsNotifier::markAllRead()
{
    QList<AppNotification> list = current();
    QStringList unread;
    for (const AppNotification& n : list) {
        if (!n.isRead())
            unread << n.id;
    }
    // With nothing unread there is no local change and no request.
    if (unread.isEmpty())
        co_return;
    const QDateTime now = QDateTime::currentDateTime();
    for (AppNotification& n : list)
        n = n.markedRead(now);
    setData(list);
    try {
        QJsonObject values {{QStringLiteral("read_at"), utcNowText()}};
        // One update with an "in" filter on the collected ids covers every unread row.
        co_await backendClient(ref())
            .from(QStringLiteral("notifications"))
            .update(values)
            .in(QStringLiteral("id"), unread);
    } catch (const std::exception&) {
    }
}

} // namespace tl
