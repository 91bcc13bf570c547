#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl::backend {

// HS256 tokens, the only kind the backend issues and accepts.
class Jwt {
public:
    static QByteArray sign(const QJsonObject& claims, const QByteArray& secret);

    enum class Error { None, Malformed, BadSignature, Expired };
    // Checks the signature and, when present, the expiry. Returns the claims on success.
    static std::optional<QJsonObject> verify(const QByteArray& token, const QByteArray& secret, Error* error = nullptr);
};

} // namespace tl::backend
