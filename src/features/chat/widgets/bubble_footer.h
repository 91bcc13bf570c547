#pragma once

#include "src/core/models/message.h"
#include "src/features/chat/widgets/message_bubble_rules.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;

namespace tl {

// The reaction chips of a message: each group's emoji at 13 px, 3 px, its count; 4 px apart, no
// background. Counts are white on media, green when the user reacted, muted otherwise.
class ReactionChips {
public:
    ReactionChips() = default;
    ReactionChips(const QList<MessageReaction>& reactions, const QString& currentUserId);

    bool isEmpty() const { return groups_.isEmpty(); }
    const QList<bubble::ReactionGroup>& groups() const { return groups_; }
    qreal width() const { return width_; }
    static qreal height() { return 18; }
    // The chip rectangles for the row placed at `topLeft`.
    QList<QRectF> chipRects(QPointF topLeft) const;
    void paint(QPainter& p, QPointF topLeft, bool onMedia, const QColor& mutedCount, qreal dpr) const;

private:
    QList<bubble::ReactionGroup> groups_;
    QList<bool> mine_;
    QList<qreal> chipWidths_;
    QList<QStaticText> counts_; // laid out once, drawn many times
    qreal width_ = 0;
};

// The footer of a bubble: time, the own message's delivery mark, the reactions.
class BubbleFooter {
public:
    BubbleFooter() = default;
    BubbleFooter(bool own, const QString& time, const QList<MessageReaction>& reactions, const QString& currentUserId,
        bool pending, bool sentMark);

    qreal naturalWidth() const;
    static qreal height() { return 18; }
    const ReactionChips& chips() const { return chips_; }
    // The chips' top-left corner in a footer of `width` placed at the origin.
    QPointF chipsOrigin(qreal width) const;
    void paint(
        QPainter& p, QPointF topLeft, qreal width, const QColor& textColor, const QColor& chipMuted, qreal dpr) const;

    static const QFont& timeFont();

private:
    bool own_ = false;
    QString time_;
    ReactionChips chips_;
    enum class Mark { None, Clock, Check } mark_ = Mark::None;
    qreal timeWidth_ = 0;
    QStaticText timeText_;
};

} // namespace tl
