#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <any>
#include <optional>

namespace tl::routing {

// Everything a page is given about the location that opened it.
struct RouteState {
    QString location; // as navigated to: path plus query
    QString path; // decoded, without the query
    QString matchedPattern; // the route's pattern, such as "/chat/:groupId"
    QHash<QString, QString> pathParameters;
    QHash<QString, QString> queryParameters; // a key given twice keeps its last value
    QList<QPair<QString, QString>> queryItems; // every key and value, in order
    std::any extra; // passed along in memory, outside the location
    QString error; // set only for the error page

    QString pathParameter(const QString& name) const { return pathParameters.value(name); }
    QString query(const QString& name, const QString& fallback = {}) const
    {
        return queryParameters.value(name, fallback);
    }
    std::optional<QString> optionalQuery(const QString& name) const
    {
        auto it = queryParameters.constFind(name);
        return it == queryParameters.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    // A whole number from the query, or `fallback` when missing or not a whole number.
    int queryInt(const QString& name, int fallback = 0) const;
    template <typename T> const T* extraAs() const { return std::any_cast<T>(&extra); }
};

// A path pattern: segments, of which those beginning with ':' are required parameters.
class RoutePattern {
public:
    explicit RoutePattern(const QString& pattern);
    const QString& text() const { return text_; }
    // The parameters when `segments` (decoded) match the whole pattern.
    std::optional<QHash<QString, QString>> match(const QStringList& segments) const;

private:
    QString text_;
    QStringList segments_;
};

// Splits a location into its decoded path segments and query.
struct ParsedLocation {
    QString location;
    QString path;
    QStringList segments;
    QHash<QString, QString> queryParameters;
    QList<QPair<QString, QString>> queryItems;
};
ParsedLocation parseLocation(const QString& location);

// "/search" + {{"groupId", "a b"}} -> "/search?groupId=a%20b"; each path segment is given encoded.
QString buildLocation(const QString& path, const QList<QPair<QString, QString>>& query = {});
// Percent-encodes one path segment (an id that may hold '/', '?', spaces ...).
QString encodeSegment(const QString& segment);

} // namespace tl::routing
