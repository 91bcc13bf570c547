#pragma once

// The object store's request signing (AWS Signature Version 4 for service "s3", a signed
// payload and an empty query) and the names it stores files under. Pure functions.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace tl::s3 {

// HMAC-SHA256 of the UTF-8 bytes of `text` under `key`.
QByteArray hmac(const QByteArray& key, const QString& text);
// 20250131T235959Z: the compact ISO 8601 form of a UTC time.
QString fmtDateTime(const QDateTime& utc);
// Vietnamese letters to their base letter, [A-Za-z0-9._-] kept, anything else "_"; a result of
// nothing but "_" is "file".
QString toAsciiFilename(const QString& name);
// prefix + "/" + stamp + "_" + the transliterated name.
QString objectKey(const QString& prefix, qint64 stampMs, const QString& fileName);

struct SigningInput {
    QString host; // the storage endpoint's host name
    QString region;
    QString accessKeyId;
    QByteArray signingSecret; // "AWS4" followed by the secret access key
    QString requestPath; // "/" + bucket + "/" + key
    QString mimeType;
    QByteArray payloadHash; // lower-case hexadecimal SHA-256 of the body
    QDateTime now; // UTC
};

// Content-Type, x-amz-date, x-amz-content-sha256 and Authorization, in this order.
QList<QPair<QByteArray, QByteArray>> buildSigV4Headers(const SigningInput& in);
// The canonical request and the string to sign, exposed for tests of the signature.
QByteArray canonicalRequest(const SigningInput& in);
QByteArray stringToSign(const SigningInput& in);

} // namespace tl::s3
