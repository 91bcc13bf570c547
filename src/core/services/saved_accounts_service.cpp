/*
 * Keeps the remembered sign-in accounts as one compact JSON array under `kKey` in a SecureStore
 * and reads them back newest first. `readStored` parses tolerantly: a store that cannot be read
 * gives nullopt, while bad content or bad entries only log and give what could be read. `save` and
 * `remove` go through `readForChange`, which refuses to write when the store could not be read.
 * `updateIfSaved` and `clearPassword` read through `list` and rewrite only when the user is found.
 * `write` deletes the key for an empty list and swallows store errors, so no task here throws.
 */
#include "src/core/services/saved_accounts_service.h"

#include "src/core/services/secure_store.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <stdexcept>

namespace tl {
namespace {

// Only a JSON string counts; a missing key, a null or a number all give nullopt.
std::optional<QString> optionalText(const QJsonObject& json, const QString& key)
{
    const QJsonValue v = json.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// This is the inverse of `optionalText`: an absent value is written as JSON null, which
// `optionalText` reads back as nullopt.
QJsonValue orNull(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

void logReadFailure(const QString& error)
{
    qDebug().noquote() << QStringLiteral("[saved_accounts] đọc thất bại: %1").arg(error);
}

} // namespace

// Fields left as nullopt keep their old values. `clearAvatarUrl` wins over a new `avatarUrl` when
// both are given, and the password can only be cleared here, never replaced.
SavedAccount SavedAccount::copyWith(const Changes& c) const
{
    SavedAccount copy = *this;
    if (c.identifier)
        copy.identifier = *c.identifier;
    if (c.displayName)
        copy.displayName = *c.displayName;
    if (c.clearAvatarUrl)
        copy.avatarUrl.reset();
    else if (c.avatarUrl)
        copy.avatarUrl = c.avatarUrl;
    if (c.clearPassword)
        copy.password.reset();
    return copy;
}

QJsonObject SavedAccount::toJson() const
{
    return {
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("password"), orNull(password)},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("avatar_url"), orNull(avatarUrl)},
        // A local time without offset, as it was always stored.
        {QStringLiteral("saved_at"), savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
    };
}

// Only `user_id` and `identifier` are required. A missing or unparsable `saved_at` becomes the
// epoch, so that entry sorts after the others.
SavedAccount SavedAccount::fromJson(const QJsonObject& json)
{
    const QJsonValue userId = json.value(QStringLiteral("user_id"));
    const QJsonValue identifier = json.value(QStringLiteral("identifier"));
    if (!userId.isString() || !identifier.isString())
        throw std::runtime_error("saved account without user_id or identifier");
    SavedAccount account;
    account.userId = userId.toString();
    account.identifier = identifier.toString();
    account.password = optionalText(json, QStringLiteral("password"));
    account.displayName = optionalText(json, QStringLiteral("display_name")).value_or(QString());
    account.avatarUrl = optionalText(json, QStringLiteral("avatar_url"));
    // Text without an offset is read as local time, which matches how `toJson` writes it.
    QDateTime savedAt = QDateTime::fromString(json.value(QStringLiteral("saved_at")).toString(), Qt::ISODateWithMs);
    if (!savedAt.isValid())
        savedAt = QDateTime::fromMSecsSinceEpoch(0);
    account.savedAt = savedAt.toLocalTime();
    return account;
}

SavedAccountsService::SavedAccountsService(std::shared_ptr<SecureStore> store)
    : store_(std::move(store))
{
}

QCoro::Task<QList<SavedAccount>> SavedAccountsService::list() const
{
    // An unreadable store collapses into an empty list here, so callers cannot tell it apart from
    // having no accounts.
    co_return (co_await readStored()).value_or(QList<SavedAccount>());
}

QCoro::Task<std::optional<QList<SavedAccount>>> SavedAccountsService::readStored() const
{
    QList<SavedAccount> accounts;
    std::optional<QString> stored;
    // Two try blocks keep the cases apart: a store failure gives nullopt, so no change is allowed,
    // while bad content gives an empty list that a later write may replace.
    try {
        stored = co_await store_->read(kKey);
    } catch (const std::exception& e) {
        logReadFailure(QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    try {
        // No entry, or an empty string, means no accounts have been saved yet.
        if (!stored || stored->isEmpty())
            co_return accounts;
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error(error.errorString().toStdString());
        if (!doc.isArray())
            throw std::runtime_error("saved accounts are not a list");
        // One unreadable entry is skipped rather than taking the others with it: the next
        // save writes back only what could be read, and the rest must survive that.
        for (const QJsonValue& element : doc.array()) {
            try {
                if (!element.isObject())
                    throw std::runtime_error("saved account is not an object");
                accounts.append(SavedAccount::fromJson(element.toObject()));
            } catch (const std::exception& e) {
                logReadFailure(QString::fromUtf8(e.what()));
            }
        }
    } catch (const std::exception& e) {
        // Content that is not a list of accounts holds nothing to keep: the next change replaces it.
        logReadFailure(QString::fromUtf8(e.what()));
        co_return QList<SavedAccount>();
    }
    // The sort is stable, so entries with equal `savedAt`, such as two entries both at the epoch,
    // keep their stored order.
    std::stable_sort(accounts.begin(), accounts.end(),
        [](const SavedAccount& a, const SavedAccount& b) { return a.savedAt > b.savedAt; });
    co_return accounts;
}

QCoro::Task<std::optional<QList<SavedAccount>>> SavedAccountsService::readForChange() const
{
    auto stored = co_await readStored();
    // The store could not be read at all: writing a list built from nothing would wipe every
    // remembered account, so the change is dropped instead.
    if (!stored)
        qDebug().noquote() << QStringLiteral("[saved_accounts] ghi thất bại: %1")
                                  .arg(QStringLiteral("không đọc được danh sách đã lưu"));
    co_return stored;
}

QCoro::Task<> SavedAccountsService::write(QList<SavedAccount> accounts) const
{
    try {
        if (accounts.isEmpty()) {
            // An empty list deletes the entry instead of storing an empty array.
            co_await store_->remove(kKey);
            co_return;
        }
        QJsonArray array;
        for (const SavedAccount& account : accounts)
            array.append(account.toJson());
        co_await store_->write(kKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[saved_accounts] ghi thất bại: %1").arg(QString::fromUtf8(e.what()));
    }
}

// Any entry with the same `userId` is dropped and the new one is put first, so saving an account
// again never makes a duplicate. On the next read `readStored` re-sorts by `savedAt`, so the
// account's place comes from its timestamp, not from this prepend.
QCoro::Task<> SavedAccountsService::save(SavedAccount account) const
{
    auto stored = co_await readForChange();
    if (!stored)
        co_return;
    QList<SavedAccount> accounts = std::move(*stored);
    accounts.removeIf([&](const SavedAccount& a) { return a.userId == account.userId; });
    accounts.prepend(account);
    co_await write(accounts);
}

// Removing the last account makes `write` delete the key entirely.
QCoro::Task<> SavedAccountsService::remove(QString userId) const
{
    auto stored = co_await readForChange();
    if (!stored)
        co_return;
    QList<SavedAccount> accounts = std::move(*stored);
    accounts.removeIf([&](const SavedAccount& a) { return a.userId == userId; });
    co_await write(accounts);
}

QCoro::Task<> SavedAccountsService::updateIfSaved(QString userId, std::optional<QString> identifier,
    std::optional<QString> displayName, std::optional<QString> avatarUrl, bool clearAvatarUrl) const
{
    // This reads through `list`, so an unreadable store looks empty and the user is not found.
    // Nothing is then written, which keeps this path from wiping the stored accounts.
    QList<SavedAccount> accounts = co_await list();
    const auto it
        = std::find_if(accounts.begin(), accounts.end(), [&](const SavedAccount& a) { return a.userId == userId; });
    if (it == accounts.end())
        co_return;
    *it = it->copyWith({.identifier = identifier,
        .displayName = displayName,
        .avatarUrl = avatarUrl,
        .clearAvatarUrl = clearAvatarUrl});
    co_await write(accounts);
}

// Only the stored password is dropped. The entry stays for quick sign-in, and `hasPassword` then
// reports false.
QCoro::Task<> SavedAccountsService::clearPassword(QString userId) const
{
    QList<SavedAccount> accounts = co_await list();
    const auto it
        = std::find_if(accounts.begin(), accounts.end(), [&](const SavedAccount& a) { return a.userId == userId; });
    if (it == accounts.end())
        co_return;
    *it = it->copyWith({.clearPassword = true});
    co_await write(accounts);
}

} // namespace tl
