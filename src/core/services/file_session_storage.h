#pragma once

#include <QString>

#include "platform/supabase/session.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tl {

// Keeps the signed-in session of the backend client in "session.json" in the per-user
// application-support folder, with a backup of the previous session and an atomic
// replacement on every write. Never throws to its caller: failures are logged.
class FileSessionStorage : public supabase::SessionStore {
public:
    // `backendUrl` names the preference key older installations kept the session under;
    // `folder` overrides the application-support folder (empty: ask the platform).
    explicit FileSessionStorage(QString backendUrl, QString folder = {});
    QCoro::Task<> initialize() override;
    QCoro::Task<bool> hasAccessToken() const override;
    QCoro::Task<std::optional<QString>> accessToken() const override;
    QCoro::Task<> persistSession(QString session) override;
    QCoro::Task<> removePersistedSession() override;

    // True when a session file exists on disk but neither file holds a usable session.
    bool sessionRestoreFailed() const { return restoreFailed_; }

    // A usable session: a JSON object with text "access_token", "token_type", "refresh_token"
    // and a "user" object whose "id" is a text. Expiry is the client's business.
    static bool isUsable(const QByteArray& text);

    // "sb-" + the first label of the backend host + "-auth-token".
    static QString legacyPrefsKey(const QString& backendUrl);

    QString mainPath() const { return mainPath_; }
    QString backupPath() const { return mainPath_.isEmpty() ? QString() : mainPath_ + QStringLiteral(".bak"); }

private:
    void write(const QString& session);
    std::optional<QString> readLegacy() const;
    void removeLegacy() const;

    QString backendUrl_;
    QString folderOverride_;
    bool restoreFailed_ = false;
    std::optional<QString> cached_;
    QString mainPath_;
};

}  // namespace tl
