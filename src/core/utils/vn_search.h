#pragma once

// Vietnamese accent folding for every search field. Folding is one table lookup per UTF-16 unit;
// lists searched on every keystroke keep a VnSearchText per row and build one VnQuery per query.

#include <QString>

namespace tl {

// Lower-cases, drops combining marks U+0300..U+036F and folds the precomposed Vietnamese letters
// (and "đ") to a, e, i, o, u, y, d. Other letters (ç, ñ …) stay as they are.
QString normalizeVn(const QString& text);

// The people search key of the task screens: lower case, the 67 precomposed Vietnamese letters
// folded to their base letter ("đ" to "d"); combining marks and every other character stay, so a
// name written with separate marks is found only by a query written the same way.
QString vnSearchKey(const QString& text);

// Substring test: a query without accents matches accent-insensitively, a query with accents
// must match the lower-cased text literally. The query is lower-cased, not trimmed.
bool vnContains(const QString& text, const QString& query);

// A row's searchable text, folded once.
struct VnSearchText {
    QString lower;
    QString folded;

    VnSearchText() = default;
    explicit VnSearchText(const QString& text);
};

// A query prepared once for many rows.
class VnQuery {
public:
    explicit VnQuery(const QString& query);

    bool matches(const VnSearchText& text) const;
    bool matches(const QString& text) const;
    bool isEmpty() const { return lowered_.isEmpty(); }

private:
    QString lowered_;
    bool accented_ = false;
};

} // namespace tl
