#pragma once

#include <QString>
#include <QVariantMap>

#include <any>
#include <functional>
#include <optional>

#include "src/core/widgets/state_views.h"

class QWidget;

namespace tl {

namespace state {
class ProviderContainer;
}
namespace routing {
struct RouteState;
class Router;
} // namespace routing

// Stands in for a page whose feature is not built yet: an empty state with the page's title.
// It keeps the page's name and what the route gave it, so the route table can be checked.
class RoutePlaceholder : public EmptyState {
    Q_OBJECT
public:
    RoutePlaceholder(
        const QString& pageName, const QString& title, QVariantMap arguments = {}, QWidget* parent = nullptr);
    const QString& pageName() const { return pageName_; }
    const QVariantMap& arguments() const { return arguments_; }

private:
    QString pageName_;
    QVariantMap arguments_;
};

// The page of a location that no route matches (or whose route refused it): a way back to "/chat".
QWidget* routeErrorPage(const routing::RouteState& state, std::function<void()> goBack);

// The pages of the routes, one factory each; an owner replaces its placeholder by its page.
namespace pages {

QWidget* notifications(state::ProviderContainer& c);
QWidget* chatList(state::ProviderContainer& c);
QWidget* tasks(state::ProviderContainer& c);
QWidget* moreTab(state::ProviderContainer& c);
QWidget* admin(state::ProviderContainer& c);
QWidget* documents(state::ProviderContainer& c);
QWidget* callPanel(state::ProviderContainer& c);

QWidget* chatRoom(state::ProviderContainer& c, const QString& groupId, bool embedded,
    const std::optional<QString>& jumpTo = {}, const std::optional<QString>& search = {});
QWidget* search(state::ProviderContainer& c, const std::optional<QString>& groupId);
QWidget* systemNotifications(state::ProviderContainer& c);
QWidget* createGroup(state::ProviderContainer& c, const QString& kind);
QWidget* groupInfo(state::ProviderContainer& c, const QString& groupId, bool embedded);
// The pane's thread (embedded) or the page pushed over the room.
QWidget* topicDetail(
    state::ProviderContainer& c, const QString& groupId, const QString& rootMessageId, bool embedded = true);
QWidget* botStats(state::ProviderContainer& c, const QString& groupId);
QWidget* chatMedia(state::ProviderContainer& c, const QString& groupId, int tab);
QWidget* leaves(state::ProviderContainer& c);
QWidget* leaveForm(state::ProviderContainer& c);
QWidget* leaveDetail(state::ProviderContainer& c, const QString& id);
QWidget* calendar(state::ProviderContainer& c);
// The extra value is the form's draft when it holds an EventFormDraft.
QWidget* eventForm(state::ProviderContainer& c, const std::optional<QString>& eventId,
    const std::optional<QString>& dutyRosterId, const std::any& extra);
QWidget* eventDetail(state::ProviderContainer& c, const QString& id);
QWidget* dutyRosterReport(state::ProviderContainer& c, const QString& id);
QWidget* dutyRosterDetail(state::ProviderContainer& c, const QString& id);
QWidget* taskForm(state::ProviderContainer& c, const std::optional<QString>& taskId);
QWidget* taskDetail(state::ProviderContainer& c, const QString& taskId, bool embedded);
QWidget* taskHtmlViewer(state::ProviderContainer& c, const std::optional<QString>& taskId, const QString& url,
    const std::optional<QString>& name);
QWidget* settings(state::ProviderContainer& c);
QWidget* profile(state::ProviderContainer& c);
QWidget* notificationSettings(state::ProviderContainer& c);
QWidget* members(state::ProviderContainer& c);
QWidget* networkDebug(state::ProviderContainer& c);
QWidget* whatsNew(state::ProviderContainer& c);
QWidget* agentSettings(state::ProviderContainer& c);
QWidget* assistant(state::ProviderContainer& c);

QWidget* alarm(state::ProviderContainer& c, const QString& title, const QString& body);
QWidget* buzz(state::ProviderContainer& c, const QString& senderName, const QString& groupId);
QWidget* call(state::ProviderContainer& c);
QWidget* incomingCall(state::ProviderContainer& c, const QString& callId);
QWidget* screenshotEditor(state::ProviderContainer& c, int windowCount, int monitorCount);

} // namespace pages

} // namespace tl
