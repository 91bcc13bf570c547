/*
 * Issues and checks compact HS256 tokens. sign base64url-encodes a fixed header and the compact
 * JSON claims, joins them with a dot and appends an HMAC-SHA256 of that text under the secret.
 * verify splits a token into three parts and requires the header to name HS256. It then recomputes
 * the signature over the first two parts as received and compares it in constant time, before
 * decoding the claims and checking the optional expiry.
 */
#include "backend/gateway/jwt.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace tl::backend {

namespace {
// Base64url without trailing '=' padding, used for every encode and decode, so a recomputed
// signature matches the text sign produced byte for byte.
constexpr auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The loop visits every byte whatever differs, so its time depends only on the length; unequal
// lengths return at once, revealing only the length.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QByteArray Jwt::sign(const QJsonObject& claims, const QByteArray& secret)
{
    const QByteArray header = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})").toBase64(b64);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(b64);
    const QByteArray input = header + '.' + payload;
    const QByteArray sig = QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256).toBase64(b64);
    return input + '.' + sig;
}

std::optional<QJsonObject> Jwt::verify(const QByteArray& token, const QByteArray& secret, Error* error)
{
    auto fail = [&](Error e) -> std::optional<QJsonObject> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
        return fail(Error::Malformed);
    const auto header = QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], b64));
    if (!header.isObject() || header.object().value("alg").toString() != QLatin1String("HS256"))
        return fail(Error::Malformed);
    // The signature covers the header and payload text exactly as received, so any change to
    // either part fails here.
    const QByteArray expected
        = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret, QCryptographicHash::Sha256).toBase64(b64);
    if (!constantTimeEqual(expected, parts[2]))
        return fail(Error::BadSignature);
    const auto payload = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], b64));
    if (!payload.isObject())
        return fail(Error::Malformed);
    const QJsonObject claims = payload.object();
    // Checked only after the signature; a token whose exp equals the current second is already
    // expired, and one without exp never expires here.
    if (claims.contains("exp") && claims.value("exp").toDouble() <= double(QDateTime::currentSecsSinceEpoch()))
        return fail(Error::Expired);
    if (error)
        *error = Error::None;
    return claims;
}

} // namespace tl::backend
