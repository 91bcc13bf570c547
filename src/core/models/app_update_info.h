#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

// One entry of the update manifest (camelCase keys). "versionCode" and "size" count only as
// JSON integers: 15.0 is a real number and no version code. QJsonDocument reads 15.0 as an
// integer, so manifests should be read from their bytes with the *Bytes readers.
struct AppUpdateInfo {
    qint64 versionCode = 0;
    QString versionName;
    std::optional<QString> versionFull;
    std::optional<QString> date;
    std::optional<QString> title;
    QString notes;
    QStringList items;
    bool mandatory = false;
    std::optional<QString> url;
    std::optional<qint64> size;
    std::optional<QString> sha256; // lower-case hexadecimal

    // None when "versionCode" is not an integer; throws RecordReadError for a present text key
    // that is not text or a "mandatory" that is not a boolean.
    static std::optional<AppUpdateInfo> fromJson(const QJsonObject& entry);
    static std::optional<AppUpdateInfo> fromJsonBytes(const QByteArray& document);
    // A list, an object with a "versions" list, or a single entry; anything else gives an empty
    // list. Highest versionCode first. Throws RecordReadError on a type error of an entry (and,
    // for bytes, on text that is not JSON).
    static QList<AppUpdateInfo> listFromJson(const QJsonValue& document);
    static QList<AppUpdateInfo> listFromJsonBytes(const QByteArray& document);

    // The release notes as points: the items, else the lines of the notes without bullet marks.
    QStringList bullets() const;
};

} // namespace tl
