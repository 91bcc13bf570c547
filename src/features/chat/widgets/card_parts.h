#pragma once

// The body items every card builder makes, and its reads of the card's keys with the cards'
// defaults. Only the card builders include this.

#include "src/features/chat/widgets/card_metadata.h"
#include "src/features/chat/widgets/card_rules.h"
#include "src/features/chat/widgets/card_view.h"

#include <QJsonValue>

namespace tl::cards::parts {

using namespace Qt::StringLiterals;

inline const QColor kGreenDark(0xFF4ADE80);
inline const QColor kAmber(0xFFD97706);
inline const QColor kGrey(0xFF9CA3AF);

inline QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

using Type = CardItem::Type;

inline CardItem title(const QString& text)
{
    return CardItem {.type = Type::Title, .text = text};
}
inline CardItem pill(const QString& text, const QColor& color)
{
    return CardItem {.type = Type::Pill, .text = text, .color = color};
}
inline CardItem chips(QList<Badge> list)
{
    return CardItem {.type = Type::Chips, .chips = std::move(list)};
}
inline CardItem chip(const QString& icon, const QString& text, const QColor& color)
{
    return chips({Badge {color, text, icon}});
}
inline CardItem bar(QList<CardButton> buttons)
{
    return CardItem {.type = Type::Bar, .buttons = std::move(buttons)};
}
inline CardItem openButton(const QString& label, const QColor& color, bool enabled, bool filled = false)
{
    return CardItem {.type = Type::OpenButton, .text = label, .color = color, .filled = filled, .enabled = enabled};
}
// The pill of the first row whose status matches; none when no row does.
struct StatusPill {
    QLatin1StringView status;
    QString label;
    QColor color;
};
inline void addStatusPill(CardView& v, const QString& status, const QList<StatusPill>& rows)
{
    for (const StatusPill& r : rows)
        if (status == r.status) {
            v.body << CardItem {.type = CardItem::Type::Pill, .text = r.label, .color = r.color};
            return;
        }
}

inline CardItem quote(const QString& text)
{
    return CardItem {.type = Type::Quote, .text = u"“"_s + text + u"”"_s};
}

// Reads of the card's keys with the cards' defaults.
struct Keys {
    const CardMetadata& m;
    QString text(const char* key, const QString& fallback = {}) const
    {
        return m.text(QString::fromLatin1(key), fallback);
    }
    std::optional<QString> opt(const char* key) const { return m.text(QString::fromLatin1(key)); }
    QJsonValue value(const char* key) const { return m.map().value(QLatin1String(key)); }
    std::optional<QDateTime> date(const char* key) const { return parseDeadlineDate(value(key)); }
    bool flag(const char* key) const { return m.flag(QString::fromLatin1(key)); }
};

} // namespace tl::cards::parts
