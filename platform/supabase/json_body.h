#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace tl::supabase {

// Parses a response body as any JSON value (object, array, text, number, bool, null).
// An empty body is null; text that is not JSON gives nothing. Strings keep their exact
// text, so timestamps keep every fractional digit the backend sent.
std::optional<QJsonValue> parseJsonBody(const QByteArray& body);

QByteArray toJsonBytes(const QJsonValue& value);

} // namespace tl::supabase
