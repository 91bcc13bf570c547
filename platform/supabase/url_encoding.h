#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tl::supabase {

// Percent-encodes a query key or value: letters, digits and "*-._" stay, a blank becomes
// %20, everything else (UTF-8 bytes) becomes %XX. Unambiguous for every server.
QByteArray encodeQueryComponent(const QString& text);

// "k=v&k=v" from ordered pairs, each side encoded.
QByteArray buildQuery(const QList<QPair<QString, QString>>& pairs);

// Percent-encodes each segment of an object path, keeping the "/" between segments.
QByteArray encodePath(const QString& path);

// A value inside a PostgREST list ("in.(…)", "or=(…)"): wrapped in double quotes, with "\" and
// '"' escaped, when it holds a reserved character (, . : ( ) " \ or a blank) or is empty.
QString quotePostgrestValue(const QString& value);

// A value inside a Postgres array literal ("cs.{…}").
QString quoteArrayElement(const QString& value);

// Removes blanks outside double quotes from a column list, as the REST API expects.
QString cleanColumns(const QString& columns);

} // namespace tl::supabase
