#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "platform/state/providers.h"
#include "src/core/models/app_notification.h"

namespace tl {

// The signed-in user's system notifications, newest first, at most 50 ("notifications").
class SystemNotifsNotifier : public state::AsyncNotifier<QList<AppNotification>> {
public:
    static constexpr int kLimit = 50;

    // Read now here, then stored; failures of the write are ignored.
    QCoro::Task<> markRead(QString id);
    // Every listed notification read now; the unread rows stored in one request.
    QCoro::Task<> markAllRead();
    // Local only: the task's unread notifications read now (its page has told the backend).
    void markReadForTask(const QString& taskId);

protected:
    QCoro::Task<QList<AppNotification>> build() override;

private:
    QList<AppNotification> current() const;
};

inline const state::AsyncNotifierProvider<SystemNotifsNotifier> systemNotifsProvider {
    state::ProviderOptions {.name = "systemNotifsProvider"}};

// The notifications without a read time.
int unreadCount(const QList<AppNotification>& notifications);

} // namespace tl
