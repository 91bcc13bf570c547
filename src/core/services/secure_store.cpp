/*
 * Implements SecureStore two ways: over qtkeychain jobs for the system credential store, and over
 * an in-memory hash for tests. Each keychain call builds one job for `service_`, runs it through
 * `runJob` and checks its error. EntryNotFound gives nullopt on read and is ignored on remove; any
 * other error throws SecureStoreError.
 */
#include "src/core/services/secure_store.h"

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace tl {
namespace {

template <typename Job> QCoro::Task<> runJob(Job* job)
{
    // Auto-delete is off because the caller's `unique_ptr` owns the job and still reads its error
    // and data after `finished` fires. A job deleted on finish would leave that pointer dangling.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : service_(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    // With the insecure fallback off, an unavailable keychain becomes an error instead of a
    // plain-file store.
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(job->errorString().toStdString());
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(job->errorString().toStdString());
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job.get());
    // Deleting a key that is not there counts as success, so removing twice is harmless.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError(job->errorString().toStdString());
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    // `failingReads` makes only reads throw, while writes and removes still succeed.
    if (failing || failingReads)
        throw SecureStoreError("no secure store");
    const auto it = entries.constFind(key);
    co_return it == entries.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    if (failing)
        throw SecureStoreError("no secure store");
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    if (failing)
        throw SecureStoreError("no secure store");
    entries.remove(key);
    co_return;
}

} // namespace tl
