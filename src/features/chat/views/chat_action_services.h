#pragma once

#include "platform/state/providers.h"
#include "src/core/models/message.h"
#include "src/core/models/profile.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace tl {

namespace state {
class ProviderContainer;
}

// What the room's message actions reach outside the page: the room's writes (through its
// MessagesNotifier), the clipboard, picture bytes, the forward and member dialogs, the text page,
// the narrow layout's navigation and the direct-chat call. One object per window; tests override
// the provider with a recording subclass.
class ChatActionServices {
public:
    virtual ~ChatActionServices() = default;

    // Writes of the room: each raises what the notifier raises.
    virtual QCoro::Task<> setPinned(
        state::ProviderContainer& container, QString groupId, QString messageId, bool pinned);
    virtual QCoro::Task<> recall(state::ProviderContainer& container, QString groupId, QString messageId);
    // True when the backend accepted it.
    virtual QCoro::Task<bool> hideForMe(state::ProviderContainer& container, QString groupId, QString messageId);
    virtual QCoro::Task<> addReaction(
        state::ProviderContainer& container, QString groupId, QString messageId, QString key);

    virtual void copyText(const QString& text);
    // False for empty bytes, bytes that are no picture, or a clipboard that refused them.
    virtual bool copyImage(const QByteArray& bytes);
    // The bytes of a picture from the window's image cache, downloaded when missing; raises on a
    // failed download.
    virtual QCoro::Task<QByteArray> imageBytes(QWidget* context, QString url);

    // The forward dialog for a message, awaited until it closes (nothing until that dialog lands).
    virtual QCoro::Task<> openForwardDialog(QWidget* context, Message message, QString groupId);
    // The member information dialog, awaited until it closes.
    virtual QCoro::Task<> openMemberInfo(QWidget* context, QString groupId, Profile profile);
    // The whole text of a message as selectable text, awaited until closed.
    virtual QCoro::Task<> openTextPage(QWidget* context, QString text);
    // Narrow layouts open a chat by pushing its route.
    virtual void pushRoute(QWidget* context, const QString& location);
    // "create_dm_group": the direct chat with `userId` (existing or new), within `timeoutMs`.
    virtual QCoro::Task<QString> createDmGroup(state::ProviderContainer& container, QString userId, int timeoutMs);
};

extern const state::Provider<std::shared_ptr<ChatActionServices>> chatActionServicesProvider;

// The pushes of narrow layouts, given by the app (its router); none leaves the push undone.
using ChatRoutePush = std::shared_ptr<const std::function<void(const QString& location)>>;
extern const state::Provider<ChatRoutePush> chatRoutePushProvider;

} // namespace tl
