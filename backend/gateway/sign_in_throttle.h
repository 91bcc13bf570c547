#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

namespace tl::backend {

// Counts failed password sign-ins per account and per client address within a sliding window;
// over either limit, sign-in is refused before the password is checked. Safe across threads.
class SignInThrottle {
public:
    struct Limits {
        int perAccount = 10;
        int perAddress = 100; // every local client shares the loopback address
        qint64 windowMs = 5 * 60 * 1000;
    };

    SignInThrottle() = default;
    explicit SignInThrottle(Limits limits)
        : limits_(limits)
    {
    }

    bool allowed(const QString& account, const QString& address, qint64 nowMs);
    void failed(const QString& account, const QString& address, qint64 nowMs);
    void succeeded(const QString& account);

private:
    using Failures = QHash<QString, QList<qint64>>;
    void prune(Failures& f, const QString& key, qint64 nowMs);

    Limits limits_;
    QMutex mutex_;
    Failures accounts_;
    Failures addresses_;
};

} // namespace tl::backend
