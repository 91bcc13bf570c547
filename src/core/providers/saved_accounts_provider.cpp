#include "src/core/providers/saved_accounts_provider.h"

namespace tl {

QCoro::Task<QList<SavedAccount>> SavedAccountsNotifier::build()
{
    co_return co_await SavedAccountsService::list();
}

QCoro::Task<> SavedAccountsNotifier::refresh()
{
    auto life = lifetime();
    auto accounts = co_await SavedAccountsService::list();
    if (life)
        setData(std::move(accounts));
}

QCoro::Task<> SavedAccountsNotifier::remove(QString userId)
{
    auto life = lifetime();
    co_await SavedAccountsService::remove(std::move(userId));
    if (life)
        co_await refresh();
}

} // namespace tl
