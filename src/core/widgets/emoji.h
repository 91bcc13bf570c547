#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

// The emoji the app draws from its own images rather than the system font: exactly the emoji of
// the picker's seven categories, in the picker's order, each stored as typed (variation
// selector included where the picker lists one).
struct EmojiCategory {
    QString tab; // the tab's emoji
    QStringList emoji;
};
const QList<EmojiCategory>& emojiCategories();
const QStringList& knownEmoji(); // all categories in order (362 entries)
bool isKnownEmoji(const QString& cluster); // tested on the whole cluster text

// "assets/emoji/emoji_u<code points>.svg": lower-case hex without leading zeros joined by "_",
// variation selectors left out, joiners and skin tones kept.
QString emojiAssetPath(const QString& emoji);
// The same image inside the app's resources.
QString emojiResourcePath(const QString& emoji);

// One run of an emoji-aware text: plain text, or a single known emoji drawn as a glyph.
struct EmojiSpan {
    bool isGlyph = false;
    QString text;
    qreal glyphSize = 14;
    bool operator==(const EmojiSpan&) const = default;
};
// Cuts `text` by grapheme clusters into plain runs and known emoji; glyphs take the style's font
// size, 14 when it has none. Empty text gives no spans.
QList<EmojiSpan> emojiAwareSpans(const QString& text, std::optional<qreal> fontSize = std::nullopt);

// The emoji's image at `logicalSize` for a pixel ratio, or a null pixmap when it has no image
// (or a broken one). Cached per emoji, size and ratio.
QPixmap emojiPixmap(const QString& emoji, qreal logicalSize, qreal devicePixelRatio);

} // namespace tl
