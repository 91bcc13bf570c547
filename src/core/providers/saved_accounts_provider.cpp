/*
 * Loads, refreshes and removes the remembered accounts through the saved-accounts service,
 * publishing each new list as the notifier's data.
 */
#include "src/core/providers/saved_accounts_provider.h"

namespace tl {

QCoro::Task<QList<SavedAccount>> SavedAccountsNotifier::build()
{
    const auto accounts = ref().watch(savedAccountsServiceProvider);
    co_return co_await accounts->list();
}

QCoro::Task<> SavedAccountsNotifier::refresh()
{
    // The notifier may be disposed during the await; the lifetime taken first decides whether the
    // result is still stored.
    auto life = lifetime();
    const auto service = ref().read(savedAccountsServiceProvider);
    auto accounts = co_await service->list();
    if (life)
        setData(std::move(accounts));
}

QCoro::Task<> SavedAccountsNotifier::remove(QString userId)
{
    auto life = lifetime();
    const auto service = ref().read(savedAccountsServiceProvider);
    co_await service->remove(std::move(userId));
    // The list is read again only if the notifier outlived the removal.
    if (life)
        co_await refresh();
}

} // namespace tl
