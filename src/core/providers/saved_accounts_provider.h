#pragma once

#include <QList>

#include "platform/state/providers.h"
#include "src/core/services/saved_accounts_service.h"

namespace tl {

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
