/*
 * Parses locations into decoded path segments and query pairs, matches path patterns against those
 * segments, and builds encoded locations. Segments are split on '/' before they are decoded, and
 * query text also reads '+' as a space. Building encodes every reserved character, so values parse
 * back as they were given.
 */
#include "platform/routing/route_match.h"

#include <QUrl>

namespace tl::routing {

namespace {

// '+' means a space only in the query: the path segment "a+b" stays "a+b", while the query value
// "a+b" becomes "a b".
QString decodeComponent(QString text, bool plusIsSpace)
{
    if (plusIsSpace)
        text.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

// The text is trimmed first, so " 42 " gives 42; "4x" or a missing name (empty text) gives
// fallback.
int RouteState::queryInt(const QString& name, int fallback) const
{
    bool ok = false;
    const int v = queryParameters.value(name).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

RoutePattern::RoutePattern(const QString& pattern)
    : text_(pattern)
    , segments_(pattern.split(u'/', Qt::SkipEmptyParts))
{
}

// The segment counts must be equal, literal segments must match exactly and with case, and a
// parameter needs a non-empty segment: "/chat/:groupId" against ["chat", "a b"] gives {groupId: "a
// b"}.
std::optional<QHash<QString, QString>> RoutePattern::match(const QStringList& segments) const
{
    if (segments.size() != segments_.size())
        return std::nullopt;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < segments_.size(); ++i) {
        const QString& p = segments_[i];
        if (p.startsWith(u':')) {
            if (segments[i].isEmpty())
                return std::nullopt;
            params.insert(p.mid(1), segments[i]);
        } else if (p != segments[i]) {
            return std::nullopt;
        }
    }
    return params;
}

// The fragment is dropped first, then the query is split off: "/chat/a%2Fb?x=1&x=2#top" gives
// segments ["chat", "a/b"], path "/chat/a/b", items (x,1),(x,2) and x=2 in queryParameters; a pair
// without '=' gets a null value.
ParsedLocation parseLocation(const QString& location)
{
    ParsedLocation out;
    out.location = location;
    QString rest = location;
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest.truncate(hash);
    QString query;
    const qsizetype q = rest.indexOf(u'?');
    if (q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    // Segments are split before decoding, so an encoded '/' stays inside its segment.
    const QStringList raw = rest.split(u'/', Qt::SkipEmptyParts);
    for (const QString& s : raw)
        out.segments << decodeComponent(s, false);
    out.path = u'/' + out.segments.join(u'/');
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString key = decodeComponent(eq >= 0 ? pair.left(eq) : pair, true);
        const QString value = eq >= 0 ? decodeComponent(pair.mid(eq + 1), true) : QString();
        out.queryItems.append({key, value});
        out.queryParameters.insert(key, value);
    }
    return out;
}

QString encodeSegment(const QString& segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString buildLocation(const QString& path, const QList<QPair<QString, QString>>& query)
{
    QString out = path;
    QChar sep = u'?';
    for (const auto& [k, v] : query) {
        out += sep + QString::fromLatin1(QUrl::toPercentEncoding(k)) + u'='
            + QString::fromLatin1(QUrl::toPercentEncoding(v));
        sep = u'&';
    }
    return out;
}

} // namespace tl::routing
