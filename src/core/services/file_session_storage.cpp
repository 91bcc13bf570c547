/*
 * Keeps the backend session text in session.json, with session.json.bak holding the previous copy.
 * initialize must run first: it sets mainPath_ and loads the first usable copy, trying the main
 * file and then the backup. When files exist but neither is usable it flags a failed restore; when
 * there are no files it moves a session over from the older QSettings key. cached_ answers
 * hasAccessToken and accessToken without touching the disk. Each write copies the main file to the
 * backup, writes a ".tmp" file with owner-only permissions, syncs it and renames it over the main
 * file.
 */
#include "src/core/services/file_session_storage.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tl {
namespace {

// Read and write for the owner alone, like mode 0600.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A missing, unreadable or unusable file all give nullopt, so callers move on to the next source
// in the same way.
std::optional<QString> readValid(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    if (!FileSessionStorage::isUsable(text))
        return std::nullopt;
    return QString::fromUtf8(text);
}

QString systemError()
{
    // Must be called right after the failing call, before anything else can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

FileSessionStorage::FileSessionStorage(QString backendUrl, QString folder)
    : backendUrl_(std::move(backendUrl)), folderOverride_(std::move(folder))
{
}

bool FileSessionStorage::isUsable(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // Only the types are checked, so empty strings pass, while "user": {"id": 5} fails.
    return o.value(QStringLiteral("access_token")).isString() && o.value(QStringLiteral("token_type")).isString()
        && o.value(QStringLiteral("refresh_token")).isString() && o.value(QStringLiteral("user")).isObject()
        && o.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).isString();
}

QString FileSessionStorage::legacyPrefsKey(const QString& backendUrl)
{
    const QString host = QUrl(backendUrl).host();
    return QStringLiteral("sb-") + host.section(QLatin1Char('.'), 0, 0) + QStringLiteral("-auth-token");
}

QCoro::Task<> FileSessionStorage::initialize()
{
    QString folder = folderOverride_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a folder, mainPath_ stays empty, so persistSession does nothing and backupPath() is
    // empty.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qDebug().noquote() << QStringLiteral("[session] không lấy được thư mục lưu: %1")
                                  .arg(folder.isEmpty() ? QStringLiteral("no application-support folder") : folder);
        co_return;
    }
    mainPath_ = QDir(folder).filePath(QStringLiteral("session.json"));

    cached_ = readValid(mainPath_);
    // The backup is used when the main file is missing or does not parse as a usable session.
    if (!cached_)
        cached_ = readValid(backupPath());
    if (cached_)
        co_return;
    // Existing but unusable files are not replaced by the older preference value; the failure is
    // only flagged.
    if (QFileInfo::exists(mainPath_) || QFileInfo::exists(backupPath())) {
        restoreFailed_ = true;
        co_return;
    }
    if (const auto legacy = readLegacy()) {
        cached_ = legacy;
        write(*legacy);
        // The old key is removed only once the new file exists, so a failed write leaves it for
        // the next start.
        if (QFileInfo::exists(mainPath_))
            removeLegacy();
    }
}

QCoro::Task<bool> FileSessionStorage::hasAccessToken() const
{
    co_return cached_.has_value();
}

QCoro::Task<std::optional<QString>> FileSessionStorage::accessToken() const
{
    std::optional<QString> copy = cached_;  // never `co_return cached_`: GCC 12 would move from it
    co_return copy;
}

QCoro::Task<> FileSessionStorage::persistSession(QString session)
{
    // Before a folder is known, the session is neither cached nor written.
    if (mainPath_.isEmpty())
        co_return;
    // The cache is set before the write, so a failed write (only logged) still leaves the session
    // in use for this run.
    cached_ = session;
    write(session);
}

void FileSessionStorage::write(const QString& session)
{
    const QString tmpPath = mainPath_ + QStringLiteral(".tmp");
    auto fail = [](const QString& error) {
        qDebug().noquote() << QStringLiteral("[session] ghi phiên thất bại: %1").arg(error);
    };

    if (QFileInfo::exists(mainPath_)) {
        // QFile::copy does not overwrite an existing target, so the old backup must be removed
        // first.
        QFile::remove(backupPath());
        QFile source(mainPath_);
        // When the backup cannot be made, nothing new is written and the main file stays as it
        // was.
        if (!source.copy(backupPath())) {
            fail(source.errorString());
            return;
        }
        QFile::setPermissions(backupPath(), kOwnerOnly);
    }

    QFile tmp(tmpPath);
    // A stale .tmp file is removed so that open creates a new file, and the owner-only permissions
    // passed to open take effect.
    QFile::remove(tmpPath);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)) {
        fail(tmp.errorString());
        return;
    }
    const QByteArray bytes = session.toUtf8();
    // fsync puts the data on disk before the rename, so the renamed file is never empty after a
    // crash.
    if (tmp.write(bytes) != bytes.size() || !tmp.flush() || ::fsync(tmp.handle()) != 0) {
        fail(tmp.errorString());
        tmp.close();
        QFile::remove(tmpPath);
        return;
    }
    tmp.close();
    // rename(2) replaces the old file in one step: a reader sees the old or the new session, whole.
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(mainPath_).constData()) != 0) {
        fail(systemError());
        return;
    }
}

QCoro::Task<> FileSessionStorage::removePersistedSession()
{
    cached_.reset();
    restoreFailed_ = false;
    if (!mainPath_.isEmpty()) {
        // Stops at the first file that cannot be removed, so the backup stays if the main file
        // could not be removed; the older key is still cleared below.
        for (const QString& path : {mainPath_, backupPath()}) {
            QFile file(path);
            if (file.exists() && !file.remove()) {
                qDebug().noquote() << QStringLiteral("[session] xoá phiên thất bại: %1").arg(file.errorString());
                break;
            }
        }
    }
    removeLegacy();
    co_return;
}

std::optional<QString> FileSessionStorage::readLegacy() const
{
    QSettings settings;
    if (settings.status() != QSettings::NoError) {
        qDebug().noquote() << QStringLiteral("[session] đọc phiên bản cũ thất bại: %1").arg(int(settings.status()));
        return std::nullopt;
    }
    const QVariant value = settings.value(legacyPrefsKey(backendUrl_));
    // A value of any other type, or one that is not a usable session, is ignored.
    if (value.typeId() != QMetaType::QString || !isUsable(value.toString().toUtf8()))
        return std::nullopt;
    return value.toString();
}

void FileSessionStorage::removeLegacy() const
{
    QSettings settings;
    settings.remove(legacyPrefsKey(backendUrl_));
    // sync writes the removal now, so the status check below reflects it.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qDebug().noquote() << QStringLiteral("[session] xoá phiên bản cũ thất bại: %1").arg(int(settings.status()));
}

}  // namespace tl
