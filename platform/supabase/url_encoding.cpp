/*
 * Percent-encodes query components and URL paths byte by byte over UTF-8. It also prepares values
 * for PostgREST filter and select text, quoting values that contain separator characters and
 * stripping whitespace from column lists outside double quotes.
 */
#include "platform/supabase/url_encoding.h"

namespace tl::supabase {

namespace {

bool keepsAsIs(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
        || c == '.' || c == '_';
}

QByteArray percentEncode(const QByteArray& bytes, bool keepSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2);
    for (const char c : bytes) {
        // Only unreserved ASCII passes through. Every other byte, including each byte of a
        // multi-byte UTF-8 character, becomes %XX in upper-case hex, so a space is "%20".
        if (keepsAsIs(c) || c == '~' || (keepSlash && c == '/')) {
            out.append(c);
        } else {
            const auto u = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[u >> 4]);
            out.append(hex[u & 0xF]);
        }
    }
    return out;
}

bool needsQuotes(const QString& value, QStringView reserved)
{
    // An empty value is always quoted, so it is written as "" rather than vanishing from the
    // filter.
    if (value.isEmpty())
        return true;
    for (const QChar c : value) {
        if (c.isSpace() || reserved.contains(c))
            return true;
    }
    return false;
}

QString quoted(const QString& value)
{
    QString escaped = value;
    // Backslashes are escaped before quotes; in the other order, the backslash added for each
    // quote would be doubled. a"b becomes "a\"b".
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QByteArray encodeQueryComponent(const QString& text)
{
    return percentEncode(text.toUtf8(), false);
}

QByteArray buildQuery(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray out;
    for (const auto& [key, value] : pairs) {
        if (!out.isEmpty())
            out.append('&');
        out.append(encodeQueryComponent(key));
        out.append('=');
        out.append(encodeQueryComponent(value));
    }
    return out;
}

QByteArray encodePath(const QString& path)
{
    return percentEncode(path.toUtf8(), true);
}

QString quotePostgrestValue(const QString& value)
{
    return needsQuotes(value, u",.:()\"\\") ? quoted(value) : value;
}

QString quoteArrayElement(const QString& value)
{
    return needsQuotes(value, u",{}\"\\") ? quoted(value) : value;
}

QString cleanColumns(const QString& columns)
{
    QString out;
    out.reserve(columns.size());
    bool inQuotes = false;
    for (const QChar c : columns) {
        // The quote character itself is kept and only toggles the state: id, "my col" becomes
        // id,"my col".
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        if (c.isSpace() && !inQuotes)
            continue;
        out.append(c);
    }
    return out;
}

} // namespace tl::supabase
