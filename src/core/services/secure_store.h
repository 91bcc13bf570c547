#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tl {

// The operating system's credential store, behind one small interface so that tests can use a
// double where no store runs. Errors throw SecureStoreError; a missing entry is not an error.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The Secret Service (Linux) or the per-user protected store (Windows), through qtkeychain.
// Never falls back to a plain file.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("TeamLume"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};

// Keeps entries in memory; `failing` makes every call throw, as a store that is not there, and
// `failingReads` only the reads, as a store that is locked for a moment.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> entries;
    bool failing = false;
    bool failingReads = false;
};

} // namespace tl
