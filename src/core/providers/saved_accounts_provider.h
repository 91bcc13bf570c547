#pragma once

#include <QList>

#include <memory>

#include "platform/state/providers.h"
#include "src/core/services/saved_accounts_service.h"

namespace tl {

// The operating system's credential store; tests override it with a MemorySecureStore.
inline const state::Provider<std::shared_ptr<SecureStore>> secureStoreProvider {
    [](state::Ref&) -> std::shared_ptr<SecureStore> { return std::make_shared<KeychainSecureStore>(); },
    state::ProviderOptions {.name = "secureStoreProvider"}};

// The remembered accounts in the window's secure store.
inline const state::Provider<std::shared_ptr<SavedAccountsService>> savedAccountsServiceProvider {
    [](state::Ref& ref) { return std::make_shared<SavedAccountsService>(ref.watch(secureStoreProvider)); },
    state::ProviderOptions {.name = "savedAccountsServiceProvider"}};

// The remembered accounts for the screens, newest first.
class SavedAccountsNotifier : public state::AsyncNotifier<QList<SavedAccount>> {
public:
    // Reads the list again; the old list stays shown until the new one is there.
    QCoro::Task<> refresh();
    QCoro::Task<> remove(QString userId);

protected:
    QCoro::Task<QList<SavedAccount>> build() override;
};

inline const state::AsyncNotifierProvider<SavedAccountsNotifier> savedAccountsProvider {
    state::ProviderOptions {.name = "savedAccountsProvider"}};

} // namespace tl
