#pragma once

#include "src/core/models/message.h"
#include "src/features/chat/widgets/card_metadata.h"
#include "src/features/chat/widgets/card_rules.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What a card message shows, decided from the message alone: the frame's header, the body items
// in order, the dimming and the action bar. The card row paints it; tests read it.
namespace tl::cards {

// The look of a bar button.
enum class BtnStyle { Primary, Outline, Danger };

// What a bar button does; each is one call of a write facade with the card message's id.
enum class CardAction {
    None,
    Commit, // TaskActions::confirmDeadline, reportDone false
    ReportDone, // TaskActions::confirmDeadline, reportDone true
    RequestExtend, // the extension sheet, then TaskActions::requestExtension
    ApproveExtension,
    RejectExtension,
    ApproveLeave,
    RejectLeave, // the reject dialog first
    DutyReportDone,
    DutyReviewDone,
    DutyReviewMissed,
    AcceptSwap,
    DeclineSwap,
};

struct CardButton {
    CardAction action = CardAction::None;
    QString label;
    QString icon;
    BtnStyle style = BtnStyle::Primary;
    bool operator==(const CardButton&) const = default;
};

struct CardDoc {
    QString name; // "Tài liệu" when empty
    QString emoji;
    QString url; // empty: the row does nothing
    bool operator==(const CardDoc&) const = default;
};

struct CardItem {
    enum class Type {
        Title, // 15.5 px bold, two lines
        Text, // secondary text (creator line, preview, reason line)
        Quote, // a tinted box with the text between curly quotes
        Chips, // a wrapping row of chips
        Pill, // a status pill
        Bar, // the action bar
        OpenButton, // outlined (or filled) full-width open button
        SmallOpen, // the small text button under a bar
        Doc, // a document row
    };
    Type type = Type::Text;
    QString text;
    QColor color; // pill, chips' default, button colour
    QList<Badge> chips;
    QList<CardButton> buttons;
    bool filled = false; // OpenButton: filled with the colour
    bool enabled = true; // OpenButton, SmallOpen
    int maxLines = 0; // Text: 0 = no limit
    CardDoc doc;
    bool operator==(const CardItem&) const = default;
};

struct CardView {
    QColor accent;
    QColor iconColor;
    QColor border;
    QString icon;
    QString label;
    QString subtitle;
    QList<CardItem> body;
    qreal opacity = 1;
    QString route; // where the open buttons lead; empty: disabled
    // The subject the bar acts on (task, leave request, duty log or swap); empty: the bar does nothing.
    QString subjectId;
    std::optional<QDateTime> due; // the due the extension sheet starts from

    const CardItem* find(CardItem::Type type) const;
    QList<CardButton> barButtons() const;
};

// What the card needs besides its message.
struct CardContext {
    bool own = false;
    bool senderName = false; // the bubble's sender-name flag
    QString userId; // empty when signed out
    bool dark = false;
    QDateTime now;
};

CardView buildCardView(const Message& message, const CardMetadata& meta, CardKind kind, const CardContext& context);

// The call log's two lines, accent and icon.
struct CallLogView {
    QColor accent;
    QString icon;
    QString first;
    QString second;
    bool firstInSenderColor = false;
    bool operator==(const CallLogView&) const = default;
};
CallLogView buildCallLogView(const Message& message, const CardMetadata& meta, bool senderName, const QDateTime& now);

// The text of an error code of a task card's action.
QString deadlineErrText(const QString& code);

} // namespace tl::cards
