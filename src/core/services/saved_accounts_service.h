#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "src/core/services/secure_store.h"

namespace tl {

// An account remembered on this computer for quick sign-in.
struct SavedAccount {
    QString userId;
    QString identifier;
    std::optional<QString> password;
    QString displayName;
    std::optional<QString> avatarUrl;
    QDateTime savedAt;

    bool hasPassword() const { return password && !password->isEmpty(); }

    struct Changes {
        std::optional<QString> identifier;
        std::optional<QString> displayName;
        std::optional<QString> avatarUrl;
        bool clearAvatarUrl = false;
        bool clearPassword = false;
    };
    SavedAccount copyWith(const Changes& changes) const;

    QJsonObject toJson() const;
    // Throws std::runtime_error when "user_id" or "identifier" is not a text.
    static SavedAccount fromJson(const QJsonObject& json);

    bool operator==(const SavedAccount&) const = default;
};

// The remembered accounts, one JSON array under "saved_accounts" in the secure store,
// newest first. No operation throws: failures are logged. Callers keep the service alive until
// an operation ends (the window's savedAccountsServiceProvider hands out shared ones).
class SavedAccountsService {
public:
    explicit SavedAccountsService(std::shared_ptr<SecureStore> store);

    QCoro::Task<QList<SavedAccount>> list() const;
    QCoro::Task<> save(SavedAccount account) const;
    QCoro::Task<> remove(QString userId) const;
    QCoro::Task<> updateIfSaved(QString userId, std::optional<QString> identifier = {},
        std::optional<QString> displayName = {}, std::optional<QString> avatarUrl = {},
        bool clearAvatarUrl = false) const;
    QCoro::Task<> clearPassword(QString userId) const;

    static inline const QString kKey = QStringLiteral("saved_accounts");

private:
    // The stored list, or nothing when the store itself could not be read.
    QCoro::Task<std::optional<QList<SavedAccount>>> readStored() const;
    QCoro::Task<std::optional<QList<SavedAccount>>> readForChange() const;
    QCoro::Task<> write(QList<SavedAccount> accounts) const;

    std::shared_ptr<SecureStore> store_;
};

} // namespace tl
