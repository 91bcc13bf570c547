#include "src/core/utils/vn_search.h"

#include <array>
#include <memory>

namespace tl {
namespace {

// A combining mark itself never comes out of the table, so it can mark "drop".
constexpr char16_t kDrop = 0x0300;

// Each precomposed lower-case Vietnamese letter and the base letter it folds to.
constexpr std::u16string_view kVietnameseLetters[] = {
    u"àáạảãâầấậẩẫăằắặẳẵ",
    u"èéẹẻẽêềếệểễ",
    u"ìíịỉĩ",
    u"òóọỏõôồốộổỗơờớợởỡ",
    u"ùúụủũưừứựửữ",
    u"ỳýỵỷỹ",
    u"đ",
};
constexpr char16_t kBases[] = {u'a', u'e', u'i', u'o', u'u', u'y', u'd'};

// For every BMP unit: its folded form, kDrop for combining marks; surrogates map to themselves
// and are handled as pairs.
const std::array<char16_t, 0x10000>& foldTable()
{
    static const auto table = [] {
        auto base = std::make_unique<std::array<char16_t, 0x10000>>();
        base->fill(0);
        for (size_t g = 0; g < std::size(kVietnameseLetters); ++g) {
            for (const char16_t letter : kVietnameseLetters[g])
                (*base)[letter] = kBases[g];
        }
        auto t = std::make_unique<std::array<char16_t, 0x10000>>();
        for (uint c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c)) {
                (*t)[c] = char16_t(c);
                continue;
            }
            const char16_t lower = char16_t(QChar::toLower(c));
            if (lower >= 0x300 && lower <= 0x36F)
                (*t)[c] = kDrop;
            else
                (*t)[c] = (*base)[lower] ? (*base)[lower] : lower;
        }
        return t;
    }();
    return *table;
}

// Only the precomposed letters, by their lower-case form; 0 for every other unit.
const std::array<char16_t, 0x10000>& letterTable()
{
    static const auto table = [] {
        auto t = std::make_unique<std::array<char16_t, 0x10000>>();
        t->fill(0);
        for (size_t g = 0; g < std::size(kVietnameseLetters); ++g) {
            for (const char16_t letter : kVietnameseLetters[g])
                (*t)[letter] = kBases[g];
        }
        return t;
    }();
    return *table;
}

} // namespace

QString vnSearchKey(const QString& text)
{
    const auto& table = letterTable();
    QString out = text.toLower();
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Surrogates are never in the table, so pairs pass through whole.
        if (const char16_t base = table[d[i]])
            d[i] = base;
    }
    return out;
}

QString normalizeVn(const QString& text)
{
    const auto& table = foldTable();
    QString out(text.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, src[i + 1]));
            if (QChar::requiresSurrogates(lower)) {
                dst[w++] = QChar::highSurrogate(lower);
                dst[w++] = QChar::lowSurrogate(lower);
            } else {
                dst[w++] = char16_t(lower);
            }
            ++i;
            continue;
        }
        const char16_t f = table[c];
        if (f != kDrop)
            dst[w++] = f;
    }
    out.truncate(w);
    return out;
}

VnSearchText::VnSearchText(const QString& text)
    : lower(text.toLower())
    , folded(normalizeVn(text))
{
}

VnQuery::VnQuery(const QString& query)
    : lowered_(query.toLower())
    , accented_(normalizeVn(lowered_) != lowered_)
{
}

bool VnQuery::matches(const VnSearchText& text) const
{
    return accented_ ? text.lower.contains(lowered_) : text.folded.contains(lowered_);
}

bool VnQuery::matches(const QString& text) const
{
    return accented_ ? text.toLower().contains(lowered_) : normalizeVn(text).contains(lowered_);
}

bool vnContains(const QString& text, const QString& query)
{
    return VnQuery(query).matches(text);
}

} // namespace tl
