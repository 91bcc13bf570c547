#pragma once

#include "platform/supabase/client_core.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace tl::supabase {

struct FileOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    QString cacheControl = QStringLiteral("3600");
    bool upsert = false;
};

// One bucket of the object storage. Paths are object names inside the bucket ("a/b.png").
class StorageBucket {
public:
    StorageBucket(std::shared_ptr<const ClientCore> core, QString bucket);

    // The object's address in a public bucket; no request.
    QString getPublicUrl(const QString& path) const;
    // Returns the stored key ("bucket/path").
    QCoro::Task<QString> upload(QString path, QByteArray data, FileOptions options = {}) const;
    QCoro::Task<QByteArray> download(QString path) const;
    // Returns the removed objects as the service lists them.
    QCoro::Task<QJsonArray> remove(QStringList paths) const;

private:
    std::shared_ptr<const ClientCore> core_;
    QString bucket_;
};

class StorageClient {
public:
    explicit StorageClient(std::shared_ptr<const ClientCore> core)
        : core_(std::move(core))
    {
    }
    StorageBucket from(const QString& bucket) const { return StorageBucket(core_, bucket); }

private:
    std::shared_ptr<const ClientCore> core_;
};

} // namespace tl::supabase
