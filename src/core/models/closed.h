#pragma once

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <iterator>
#include <optional>

namespace tl {

// The backend words of a closed set, in the order of the enumerators of E. Specialised beside
// each enum as `static constexpr QLatin1StringView words[] = {...};`; when the set keeps unknown
// words, E::Unknown is the enumerator right after the last word.
template <typename E> struct ClosedWords;

// The enumerator of a known word (case-sensitive), or none.
template <typename E> std::optional<E> closedFromText(const QString& text)
{
    constexpr auto& words = ClosedWords<E>::words;
    for (std::size_t i = 0; i < std::size(words); ++i) {
        if (text == words[i])
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// The word of a known enumerator; the empty text for E::Unknown.
template <typename E> QString closedText(E value)
{
    constexpr auto& words = ClosedWords<E>::words;
    const auto i = static_cast<std::size_t>(value);
    return i < std::size(words) ? QString(words[i]) : QString();
}

// One value of a closed set of backend words. A known word becomes its enumerator; any other
// word reads as E::Unknown and keeps its text, so it can still be shown and written back as the
// backend wrote it. Code compares the enumerator, never the text.
template <typename E> class Closed {
public:
    // Implicit, so a record's default and a copy's change are written as the enumerator.
    Closed(E value = E {})
        : value_(value)
    {
    }

    static Closed fromText(const QString& text)
    {
        static_assert(static_cast<std::size_t>(E::Unknown) == std::size(ClosedWords<E>::words),
            "E::Unknown must follow the last word");
        if (const auto known = closedFromText<E>(text))
            return Closed(*known);
        Closed c(E::Unknown);
        c.raw_ = text;
        return c;
    }

    E value() const { return value_; }
    bool isUnknown() const { return value_ == E::Unknown; }
    // The word to show or write back: the set's word, or the unknown word as it was read.
    QString text() const { return value_ == E::Unknown ? raw_ : closedText(value_); }

    friend bool operator==(const Closed& a, E b) { return a.value_ == b; }
    friend bool operator==(const Closed& a, const Closed& b) { return a.value_ == b.value_ && a.raw_ == b.raw_; }

private:
    E value_;
    QString raw_; // only for E::Unknown
};

// The state of a record that is live until it is withdrawn (an event, a duty roster): only
// "active" is live.
enum class RecordStatus { Active, Unknown };

template <> struct ClosedWords<RecordStatus> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("active")};
};

} // namespace tl
