/*
 * Turns failed responses into the exception types the client throws. Each fromResponse parses the
 * body as JSON and picks that service's message and code fields. It falls back to the trimmed body
 * text, or to "HTTP <status>", when the body is not a JSON object or carries no message. Because
 * of this, a message built by fromResponse is never empty. The base type keeps the message both as
 * a QString and as the UTF-8 what() text.
 */
#include "platform/supabase/errors.h"

#include "platform/supabase/json_body.h"

#include <QJsonObject>

namespace tl::supabase {

namespace {

// Numbers become text too, so a numeric code 42 yields "42". Bools, nulls, arrays, objects and
// missing keys give an empty text, which callers treat as absent.
QString textOf(const QJsonObject& object, const char* key)
{
    const auto value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    return {};
}

// Keys are tried in the given order and the first non-empty value wins; for an auth body holding
// both "msg" and "message", "msg" is used.
QString firstText(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto text = textOf(object, key);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString fallbackMessage(int status, const QByteArray& body)
{
    const auto text = QString::fromUtf8(body).trimmed();
    // A body longer than 500 characters is not used as the message; a 502 with a long body gives
    // "HTTP 502" instead.
    if (!text.isEmpty() && text.size() <= 500)
        return text;
    return QStringLiteral("HTTP %1").arg(status);
}

} // namespace

SupabaseError::SupabaseError(const QString& message)
    : std::runtime_error(message.toStdString())
    , message_(message)
{
}

TimeoutError::TimeoutError(int timeoutMs)
    : SupabaseError(QStringLiteral("Request timed out after %1 ms").arg(timeoutMs))
    , timeoutMs_(timeoutMs)
{
}

PostgrestError::PostgrestError(QString code, const QString& message, QString details, QString hint, int status)
    : SupabaseError(message)
    , code_(std::move(code))
    , details_(std::move(details))
    , hint_(std::move(hint))
    , status_(status)
{
}

PostgrestError PostgrestError::fromResponse(int status, const QByteArray& body)
{
    const auto json = parseJsonBody(body);
    if (json && json->isObject()) {
        const auto object = json->toObject();
        const auto message = textOf(object, "message");
        // code, details and hint stay empty when the object lacks them; only the message gets a
        // fallback.
        return PostgrestError(textOf(object, "code"), message.isEmpty() ? fallbackMessage(status, body) : message,
            textOf(object, "details"), textOf(object, "hint"), status);
    }
    // A body that is not a JSON object gets the status number as its code, e.g. "503", next to the
    // fallback message.
    return PostgrestError(QString::number(status), fallbackMessage(status, body), {}, {}, status);
}

AuthError::AuthError(const QString& message, int status, QString code)
    : SupabaseError(message)
    , status_(status)
    , code_(std::move(code))
{
}

AuthError AuthError::fromResponse(int status, const QByteArray& body)
{
    const auto json = parseJsonBody(body);
    if (json && json->isObject()) {
        const auto object = json->toObject();
        // The service has answered in several shapes over its versions.
        auto message = firstText(object, {"msg", "message", "error_description", "error"});
        if (message.isEmpty())
            message = fallbackMessage(status, body);
        // The code is read from "error_code", else from "error". So when a body carries only
        // "error", that one text serves as both the message and the code.
        return AuthError(message, status, firstText(object, {"error_code", "error"}));
    }
    return AuthError(fallbackMessage(status, body), status);
}

StorageError::StorageError(const QString& message, int status, QString error)
    : SupabaseError(message)
    , status_(status)
    , error_(std::move(error))
{
}

StorageError StorageError::fromResponse(int status, const QByteArray& body)
{
    const auto json = parseJsonBody(body);
    if (json && json->isObject()) {
        const auto object = json->toObject();
        auto message = firstText(object, {"message", "error"});
        if (message.isEmpty())
            message = fallbackMessage(status, body);
        // "error" is kept as its own field even when it also became the message because "message"
        // was absent.
        return StorageError(message, status, textOf(object, "error"));
    }
    return StorageError(fallbackMessage(status, body), status);
}

FunctionsError::FunctionsError(int status, QByteArray body)
    : SupabaseError(QStringLiteral("Edge Function returned a non-2xx status code: %1").arg(status))
    , status_(status)
    , body_(std::move(body))
{
}

QJsonValue FunctionsError::json() const
{
    // A body that is not JSON comes back as a JSON string of its text; an empty body parses as
    // null.
    return parseJsonBody(body_).value_or(QJsonValue(QString::fromUtf8(body_)));
}

} // namespace tl::supabase
