#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>

#include <QCoro/QCoroTask>

#include "platform/state/providers.h"
#include "src/core/models/profile.h"
#include "src/core/widgets/kit_buttons.h"

#include <QMenu>

namespace tl {

namespace state {
class ProviderContainer;
}

// The "more" button at the end of a person's row in the administration lists: promote or
// demote, lock or unlock, delete the account (each confirmed first, written to the backend,
// the staff list refreshed and the outcome toasted), and start a new task. On one's own row
// only "Tạo nhiệm vụ" is offered. The backend accepts the account writes from administrators
// only; a refusal is reported like any failure.
class AccountActionMenu : public IconButton {
    Q_OBJECT
public:
    // `container` is the window's provider container; null finds it through the window.
    AccountActionMenu(
        const Profile& profile, bool isSelf, state::ProviderContainer* container = nullptr, QWidget* parent = nullptr);

    const Profile& profile() const { return profile_; }
    bool isSelf() const { return isSelf_; }
    // The values of the items offered, top to bottom ("toggle_role", "toggle_lock",
    // "delete_account", "create_task").
    QStringList itemValues() const;
    // Opens the pop-up menu under the button; the menu is returned while it is open.
    QMenu* openMenu();
    QMenu* menu() const { return menu_; }
    // What choosing the item `value` does.
    QCoro::Task<> handle(QString value);

private:
    QCoro::Task<> toggleRole();
    QCoro::Task<> toggleLock();
    QCoro::Task<> deleteAccount();
    state::ProviderContainer* container() const;

    Profile profile_;
    bool isSelf_;
    QPointer<QObject> containerOwner_;
    state::ProviderContainer* container_ = nullptr;
    QPointer<QMenu> menu_;
};

// How "Tạo nhiệm vụ" opens the new-task form over the current page; the routed app overrides
// this in the window's container. Unset, the item does nothing.
using PushRoute = std::function<void(QWidget* from, const QString& location)>;
inline const state::Provider<PushRoute> accountMenuPushRouteProvider {
    [](state::Ref&) { return PushRoute {}; }, state::ProviderOptions {.name = "accountMenuPushRouteProvider"}};

} // namespace tl
