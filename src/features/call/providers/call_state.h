#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "platform/state/providers.h"

namespace tl {

// Listens for call events while the signed-in shell is mounted; no value of its own.
inline const state::Provider<int> callEventListenerProvider {
    [](state::Ref&) { return 0; }, state::ProviderOptions {.autoDispose = true, .name = "callEventListenerProvider"}};

// The end of a call, shown on the full call page.
struct CallEndedState {
    QString callId;
    bool operator==(const CallEndedState&) const = default;
};
inline const state::StateProvider<std::optional<CallEndedState>> callEndedStateProvider {
    [](state::Ref&) { return std::optional<CallEndedState> {}; },
    state::ProviderOptions {.name = "callEndedStateProvider"}};

// Whether the in-app call view is minimised; expanding sets it to false.
inline const state::StateProvider<bool> callMinimizedProvider {
    [](state::Ref&) { return false; }, state::ProviderOptions {.name = "callMinimizedProvider"}};

// The id of the call ringing on this device, or none. The in-app notifier sets it; the call
// window's bridge shows the ringing call from it.
class IncomingCallController : public state::Notifier<std::optional<QString>> {
public:
    void ring(const QString& callId) { setState(callId); }
    // Clears only when `callId` is the one ringing.
    void clear(const QString& callId)
    {
        if (state() == callId)
            setState(std::nullopt);
    }

protected:
    std::optional<QString> build() override { return std::nullopt; }
};
inline const state::NotifierProvider<IncomingCallController> incomingCallProvider {{.name = "incomingCallProvider"}};

enum class CallPhase { Ringing, Connecting, Active };

// The call active in this window. Until the call pages land it holds no call and accepts none.
struct CallState {
    QString callId;
    QString groupId;
    bool video = false; // call type "video"
    CallPhase phase = CallPhase::Ringing;
    bool operator==(const CallState&) const = default;
};
class CallController : public state::Notifier<std::optional<CallState>> {
public:
    bool isAcceptingCall(const QString& callId) const { return accepting_ && accepting_ == callId; }
    // Places an outgoing call in `groupId`: nothing once it rings, else why not. This window has
    // no media engine until the call pages land, so every placement fails with its reason.
    QCoro::Task<std::optional<QString>> startCall(QString groupId, bool video)
    {
        Q_UNUSED(groupId);
        Q_UNUSED(video);
        if (state())
            co_return QStringLiteral("Đang trong một cuộc gọi khác");
        co_return QStringLiteral("Lỗi gọi: chưa có bộ máy cuộc gọi");
    }

protected:
    std::optional<CallState> build() override { return std::nullopt; }

private:
    std::optional<QString> accepting_;
};
inline const state::NotifierProvider<CallController> activeCallProvider {{.name = "activeCallProvider"}};

} // namespace tl
