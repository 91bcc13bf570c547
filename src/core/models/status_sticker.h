#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tl {

// One of the eighteen built-in status stickers a member can send instead of a typed message.
struct StatusSticker {
    QString key;
    QString label;
    QString emoji;
    QColor color; // opaque

    // Every sticker in the order the picker shows them.
    static const QList<StatusSticker>& all();

    // The emoji, one space and the label: the content of a sticker message.
    QString previewText() const { return emoji + QLatin1Char(' ') + label; }
    QColor labelOnLight() const;
    QColor labelOnDark() const;
    QColor labelColor(bool darkBackground) const { return darkBackground ? labelOnDark() : labelOnLight(); }
    // The sticker colour at the given opacity (0..1) laid over the background.
    QColor tintOn(const QColor& background, double opacity) const;
};

// The sticker whose key equals the given one exactly, or none.
std::optional<StatusSticker> stickerByKey(const std::optional<QString>& key);

// Source-over compositing of foreground over background.
QColor alphaBlend(const QColor& foreground, const QColor& background);

} // namespace tl
