#pragma once

#include <QFuture>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "platform/state/providers.h"
#include "src/features/chat/providers/chat_data_environment.h"

namespace tl {

// The composer text of each room for the signed-in user, kept across room switches and restarts
// under "chat_drafts_" + user id in the preference store (one JSON object, written 600 ms after
// the last change). State: group id → draft text (never blank).
class ChatDraftsController : public state::Notifier<QMap<QString, QString>> {
public:
    static constexpr std::chrono::milliseconds kWriteDelay {600};

    ~ChatDraftsController() override;

    // Completes once the stored drafts of the current user are restored (or restoring gave up).
    QCoro::Task<> ensureLoaded();
    // The room's draft, "" when none.
    QString draftOf(const QString& groupId) const { return working_.value(groupId); }
    // Records the composer text of a room; blank text removes the draft.
    void setDraft(const QString& groupId, const QString& text);
    // Writes the drafts now.
    QCoro::Task<> flush();

    static QString storageKey(const QString& userId) { return QStringLiteral("chat_drafts_") + userId; }

protected:
    QMap<QString, QString> build() override;

private:
    static QCoro::Task<> restore(
        QPointer<ChatDraftsController> self, QString key, std::shared_ptr<QPromise<void>> done);
    static void write(const QString& key, const QMap<QString, QString>& drafts);

    ChatDataEnvironment env_;
    QMap<QString, QString> working_;
    std::unique_ptr<GuardTimer> writeTimer_;
    std::optional<QString> key_;
    QFuture<void> restored_;
};

inline const state::NotifierProvider<ChatDraftsController> chatDraftsProvider {
    state::ProviderOptions {.name = "chatDraftsProvider"}};

} // namespace tl
