#pragma once

#include "src/core/models/profile.h"
#include "src/features/chat/views/member_info_rules.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;

namespace tl {

class ModalRoute;
namespace state {
class ProviderContainer;
}

// Opens the member information dialog of `profile` in the room `groupId` (every viewer right
// off, as the chat room opens it); completes when it closes.
QCoro::Task<> showMemberInfoDialog(QWidget* context, QString groupId, Profile profile);
// The same with the opener's rights (the group information page).
QCoro::Task<> showMemberInfoDialog(QWidget* context, QString groupId, Profile profile, MemberInfoRights rights);

// Mutes or unmutes one member's notifications in one group, asking first before muting; toasts
// the outcome while `context` lives. Never raises.
QCoro::Task<> toggleMemberMute(QWidget* context, state::ProviderContainer& container, bool mutedNow,
    QString displayName, QString groupId, QString userId);

// One member in the context of one chat: avatar, name, role, quick actions, the joined day and
// the groups shared with the viewer (for system administrators: the backend's list of the
// member's groups, with adding to a group). Loads once when opened.
class MemberInfoDialog : public QWidget {
    Q_OBJECT
public:
    MemberInfoDialog(state::ProviderContainer& container, QString groupId, Profile profile, MemberInfoRights rights,
        ModalRoute* route);

    bool isLoading() const { return loading_; }
    bool isBusy() const { return busy_; }
    bool showsQuickActions() const { return quickActions_ != nullptr; }
    MemberRoleButton roleButton() const { return shownRoleButton_; }
    QWidget* muteCard() const { return muteCard_; }
    void selectAdminTab(int tab);
    void setGroupQuery(const QString& query);
    const std::optional<QList<AdminGroupRow>>& adminRows() const { return adminRows_; }
    // Texts of the scrolling part, for tests.
    QStringList bodyTexts() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();
    QCoro::Task<> loadData();
    QCoro::Task<> openDm();
    QCoro::Task<> addToGroup(AdminGroupRow row);
    QCoro::Task<> setRole(QString role);
    void rebuildRoleButton();
    void openChat(const QString& groupId);
    void rebuildBody();
    QWidget* adminSection();
    void setBusy(bool busy);

    state::ProviderContainer& container_;
    QString groupId_;
    Profile profile_;
    MemberInfoRights rights_;
    bool targetIsAdmin_ = false;
    QPointer<ModalRoute> route_;
    bool loading_ = true;
    bool busy_ = false;
    std::optional<QDateTime> joined_;
    QList<GroupWithPreview> shared_;
    std::optional<QList<AdminGroupRow>> adminRows_;
    int adminTab_ = 0;
    QString groupQuery_;
    QSet<QString> adding_;
    QWidget* quickActions_ = nullptr;
    QWidget* muteCard_ = nullptr;
    QVBoxLayout* roleHolder_ = nullptr;
    QPointer<QWidget> roleButton_;
    MemberRoleButton shownRoleButton_ = MemberRoleButton::None;
    QVBoxLayout* bodyColumn_ = nullptr;
    QPointer<QWidget> body_;
};

} // namespace tl
