/*
 * Keeps lists of failure timestamps per account and per address under one mutex. allowed prunes
 * expired stamps before counting, and failed stamps both keys. succeeded clears only the account,
 * so failures per address still count.
 */
#include "backend/gateway/sign_in_throttle.h"

#include <QMutexLocker>

namespace tl::backend {

void SignInThrottle::prune(Failures& f, const QString& key, qint64 nowMs)
{
    auto it = f.find(key);
    if (it == f.end())
        return;
    // With the default 300000 ms window and nowMs 400000, stamps at or before 100000 drop, and an
    // emptied key is erased.
    it->removeIf([&](qint64 t) { return t <= nowMs - limits_.windowMs; });
    if (it->isEmpty())
        f.erase(it);
}

bool SignInThrottle::allowed(const QString& account, const QString& address, qint64 nowMs)
{
    QMutexLocker lock(&mutex_);
    prune(accounts_, account, nowMs);
    prune(addresses_, address, nowMs);
    return accounts_.value(account).size() < limits_.perAccount
        && addresses_.value(address).size() < limits_.perAddress;
}

void SignInThrottle::failed(const QString& account, const QString& address, qint64 nowMs)
{
    QMutexLocker lock(&mutex_);
    // Keys of long-gone failures would otherwise pile up.
    if (accounts_.size() + addresses_.size() > 10000) {
        for (const QString& k : accounts_.keys())
            prune(accounts_, k, nowMs);
        for (const QString& k : addresses_.keys())
            prune(addresses_, k, nowMs);
    }
    accounts_[account].append(nowMs);
    addresses_[address].append(nowMs);
}

void SignInThrottle::succeeded(const QString& account)
{
    QMutexLocker lock(&mutex_);
    accounts_.remove(account);
}

} // namespace tl::backend
