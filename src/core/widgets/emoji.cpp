/*
 * Turns the picker's space-separated emoji strings into category lists and one flat list, and
 * tests a grapheme cluster against a set built from that list. Image paths come from the cluster's
 * code points. emojiAwareSpans splits text into plain runs and known emoji; emojiPixmap renders an
 * emoji's resource image to a square pixmap, caching rendered sizes and remembering paths with no
 * usable image.
 */
#include "src/core/widgets/emoji.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>

#include "src/core/theme/app_assets.h"

using namespace Qt::StringLiterals;

namespace tl {

namespace {

struct RawCategory {
    QString tab;
    QString emoji;
};

const QList<RawCategory>& rawCategories()
{
    static const QList<RawCategory> raw = {
    {u"😀"_s, u"😀 😃 😄 😁 😆 😅 😂 🤣 🥲 😊 😇 🙂 🙃 😉 😌 😍 🥰 😘 😗 😙 😚 😋 😛 😝 😜 🤪 🤨 🧐 🤓 😎 🥳 🤩 😏 😒 😞 😔 😟 😕 🙁 ☹️ 😣 😖 😫 😩 🥺 😢 😭 😤 😠 😡 🤬 🤯 😳 🥵 🥶 😱 😨 😰 😥 😓 🤗 🤔 🤭 🤫 🤥 😶 😐 😑 😬 🙄 😯 😦 😧 😮 😲 🥱 😴 🤤 😪 😵 🤐 🥴 🤢 🤮 🤧 😷 🤒 🤕 😈 👿 💀 💩 🤡 👻 👽 🤖"_s},
    {u"👍"_s, u"👋 🤚 🖐️ ✋ 🖖 👌 🤌 🤏 ✌️ 🤞 🤟 🤘 🤙 👈 👉 👆 👇 ☝️ 👍 👎 ✊ 👊 🤛 🤜 👏 🙌 👐 🤲 🙏 ✍️ 💅 🤳 💪 🦾 🦵 🦶 👂 👃 🧠 👀 👁️ 👅 👄 💋"_s},
    {u"❤️"_s, u"❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 ❣️ 💕 💞 💓 💗 💖 💘 💝 💟 ♥️ 💌 💢 💥 💫 💦 💨 🔥 ✨ 🌟 ⭐ 💯 💤"_s},
    {u"🐶"_s, u"🐶 🐱 🐭 🐹 🐰 🦊 🐻 🐼 🐨 🐯 🦁 🐮 🐷 🐸 🐵 🙈 🙉 🙊 🐔 🐧 🐦 🐤 🦄 🐝 🦋 🐢 🐍 🐠 🐬 🐳 🐙 🦀 🌸 🌹 🌻 🌷 🌲 🌴 🌵 🍀 🍁 🌙 ☀️ ⛅ 🌈 ⚡ ❄️ 💧"_s},
    {u"🍔"_s, u"🍏 🍎 🍐 🍊 🍋 🍌 🍉 🍇 🍓 🫐 🍒 🍑 🥭 🍍 🥥 🥝 🍅 🥑 🌽 🥕 🍞 🧀 🍔 🍟 🍕 🌭 🥪 🌮 🍿 🧂 🍳 🥚 🍜 🍝 🍣 🍱 🍩 🍪 🎂 🍰 🧁 🍫 🍬 🍭 🍦 🍯 ☕ 🍵 🧋 🍺 🍻 🥂 🍷 🥤"_s},
    {u"⚽"_s, u"⚽ 🏀 🏈 ⚾ 🎾 🏐 🏉 🎱 🏓 🏸 🥅 ⛳ 🏆 🥇 🥈 🥉 🎮 🕹️ 🎲 🎯 🎳 🎸 🎹 🎺 🎻 🥁 🎤 🎧 🎬 🎨 🎉 🎊 🎈 🎁 🎀 🎵 🎶 🚀 ✈️ 🚗 🏠"_s},
    {u"✅"_s, u"✅ ❌ ⭕ ❎ ✔️ ☑️ ❓ ❗ ‼️ ⁉️ 💯 🔔 🔕 📌 📎 ✏️ 📝 📚 📅 ⏰ 💡 🔦 📱 💻 ⌚ 📷 🔋 💰 💎 🔑 🔒 🔓 🔧 🔨 ⚙️ 🆗 🆕 🆒 🔝 ➕ ➖ ♻️ ⚠️ 🚫 🉑 💊 🩹"_s},
    };
    return raw;
}

const QSet<QString>& knownSet()
{
    // Built on first use from knownEmoji; both are function-local statics, so the list is complete
    // before the set copies it.
    static const QSet<QString> set(knownEmoji().cbegin(), knownEmoji().cend());
    return set;
}

QString codePointName(const QString& emoji)
{
    QStringList parts;
    for (char32_t cp : emoji.toUcs4()) {
        // Both variation selectors are dropped, so a cluster typed with or without one maps to the
        // same file: code points 0x2764 and 0xFE0F give emoji_u2764.svg.
        if (cp == 0xFE0E || cp == 0xFE0F)
            continue;
        parts.append(QString::number(quint32(cp), 16));
    }
    return u"emoji_u"_s + parts.join(u'_') + u".svg"_s;
}

}  // namespace

const QList<EmojiCategory>& emojiCategories()
{
    static const QList<EmojiCategory> categories = [] {
        QList<EmojiCategory> out;
        for (const RawCategory& r : rawCategories())
            out.append({r.tab, r.emoji.split(u' ', Qt::SkipEmptyParts)});
        return out;
    }();
    return categories;
}

const QStringList& knownEmoji()
{
    static const QStringList all = [] {
        QStringList out;
        for (const EmojiCategory& c : emojiCategories())
            out += c.emoji;
        return out;
    }();
    return all;
}

bool isKnownEmoji(const QString& cluster) { return knownSet().contains(cluster); }

QString emojiAssetPath(const QString& emoji) { return u"assets/emoji/"_s + codePointName(emoji); }

QString emojiResourcePath(const QString& emoji) { return u":/teamlume/emoji/"_s + codePointName(emoji); }

QList<EmojiSpan> emojiAwareSpans(const QString& text, std::optional<qreal> fontSize)
{
    QList<EmojiSpan> spans;
    if (text.isEmpty())
        return spans;
    const qreal size = fontSize.value_or(14);
    // Cutting at grapheme boundaries keeps an emoji made of several code points, such as one with
    // a joiner or skin tone, in one cluster so it matches the set as a whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype bufferStart = 0;
    while (true) {
        const qsizetype end = finder.toNextBoundary();
        if (end < 0)
            break;
        const QString cluster = text.mid(start, end - start);
        // Plain clusters pile up from bufferStart and are flushed as one run just before the next
        // known emoji or after the loop. For "hi X!" with X known this gives "hi ", X, "!".
        if (isKnownEmoji(cluster)) {
            if (start > bufferStart)
                spans.append({false, text.mid(bufferStart, start - bufferStart), size});
            spans.append({true, cluster, size});
            bufferStart = end;
        }
        start = end;
    }
    if (bufferStart < text.size())
        spans.append({false, text.mid(bufferStart), size});
    return spans;
}

QPixmap emojiPixmap(const QString& emoji, qreal logicalSize, qreal dpr)
{
    // Each entry costs its image's bytes, 4 per pixel, within 24 MiB: a 20 px emoji at ratio 2
    // renders at 40 px and costs 6400.
    static QCache<QString, QPixmap> cache(24 * 1024 * 1024);   // cost in bytes
    static QSet<QString> missing;
    const int side = qMax(1, qRound(logicalSize * dpr));
    const QString path = emojiResourcePath(emoji);
    // Missing paths are remembered for every size, so an emoji without an image is looked up on
    // disk once.
    if (missing.contains(path))
        return {};
    const QString key = path + u'|' + QString::number(side);
    if (QPixmap* hit = cache.object(key)) {
        QPixmap pm = *hit;
        // The key holds the pixel side, not the ratio, so a cached hit is tagged with the ratio
        // asked for now.
        pm.setDevicePixelRatio(dpr);
        return pm;
    }
    ensureAppAssets();
    if (!QFile::exists(path)) {
        missing.insert(path);
        return {};
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        missing.insert(path);
        return {};
    }
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(0, 0, side, side));
    }
    QPixmap pm = QPixmap::fromImage(std::move(img));
    cache.insert(key, new QPixmap(pm), side * side * 4);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

}  // namespace tl
