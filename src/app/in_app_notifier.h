#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/state/providers.h"
#include "src/core/providers/background_scans.h"

namespace tl {

class RealtimeGuard;

// The realtime listener of the signed-in app ("in-app-notify"): a desktop notification with its
// ding for a message that concerns the user, the buzz page, the urgent alert page, and the ringing
// of an incoming call with its 45 s time-out, on whatever page is open.
class InAppNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRingTimeout {45};

    InAppNotifier(state::ProviderContainer& container, BackgroundEnvironment env);
    ~InAppNotifier() override;

    void start();
    // Also stops the ring this notifier started.
    void stop();

    // The change handlers; a row with a wrongly typed column is dropped with a log line.
    void onInsert(const QJsonObject& row);
    void onUrgentAlert(const QJsonObject& row);
    void onIncomingCall(const QJsonObject& row);
    void onCallEnded(const QJsonObject& row);
    void onMyParticipantChanged(const QJsonObject& row);

    bool buzzOpen() const { return buzzOpen_; }
    std::optional<QString> ringingCallId() const { return ringingCallId_; }

private:
    QCoro::Task<> handleInsert(QJsonObject row);
    QCoro::Task<QString> senderName(QString userId);
    QCoro::Task<> showBuzz(QString groupId, QString senderName);
    void startDesktopRing(const QString& callId);
    void stopDesktopRing(const QString& callId);
    void ringTimedOut(const QString& callId);
    void endIncoming(const QString& callId);
    bool inForeground() const;
    std::optional<QString> userId() const;
    void bringToFront();
    template <typename F> void guarded(const char* handler, F&& body);

    QPointer<state::ProviderContainer> container_;
    BackgroundEnvironment env_;
    std::unique_ptr<RealtimeGuard> guard_;
    QHash<QString, QString> names_;
    std::unique_ptr<GuardTimer> ringTimer_;
    std::optional<QString> ringingCallId_;
    bool buzzOpen_ = false;
};

// One notifier per signed-in user, watched by the routed app for its whole life.
extern const state::Provider<std::shared_ptr<InAppNotifier>> inAppNotifierProvider;

} // namespace tl
