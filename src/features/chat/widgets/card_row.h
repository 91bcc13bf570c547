#pragma once

#include "src/features/chat/widgets/card_view.h"
#include "src/features/chat/widgets/message_bubble.h"

#include <QHash>

#include <memory>

namespace tl {

// Which card bars are running an action, by message id: kept by the room's history, so a row
// rebuilt or scrolled away keeps its busy state and one action runs per card.
class CardBarStates {
public:
    // The running button's index; -1 while the card's bar is idle.
    int running(const QString& messageId) const { return running_.value(messageId, -1); }
    bool busy(const QString& messageId) const { return running_.contains(messageId); }
    // False when the card already runs an action (the tap is ignored).
    bool start(const QString& messageId, int index);
    void finish(const QString& messageId) { running_.remove(messageId); }
    bool anyBusy() const { return !running_.isEmpty(); }

private:
    QHash<QString, int> running_;
};

// A card message (or a call log) of a room's history: the card frame, its header and body items,
// laid out once per width (texts elided and cut there) and painted as one cached picture per
// width, pixel ratio and busy button; the action bar reads its busy state from the room's
// CardBarStates.
class CardRow : public MessageBubble {
public:
    // The row's own actions, as BubbleAction::Content with these above the low byte.
    enum Action { Open = 1, BarButton = 16, DocRow = 64 };

    CardRow(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env,
        std::shared_ptr<const CardBarStates> bars);
    ~CardRow() override;

    bool isCallLog() const { return callLog_; }
    // Whether one of the bar's buttons is running its action.
    bool barBusy() const;
    const cards::CardView& view() const { return view_; }
    const cards::CallLogView& callView() const { return call_; }
    QRectF cardRect(int width) const;
    // Boxes of the body items (row coordinates) and of a bar button.
    QRectF itemRect(int width, int item) const;
    QRectF barButtonRect(int width, int index) const;
    QRectF openButtonRect(int width) const;
    // The text body item `item` shows at `width`: cut with an ellipsis at its line limit.
    QString shownText(int width, int item) const;

    void paint(QPainter& painter, const list::RowPaintContext& context) const override;
    QString linkAt(QPoint, int) const override { return {}; }
    int actionAt(QPoint point, int width) const override;
    int textPositionAt(QPoint, int) const override { return -1; }

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;

private:
    struct Layout;
    const Layout& layoutFor(int width) const;
    void paintCallLog(QPainter& p, const Layout& l) const;
    void paintCard(QPainter& p, const Layout& l, int running) const;

    bool callLog_ = false;
    cards::CardView view_;
    cards::CallLogView call_;
    std::shared_ptr<const CardBarStates> bars_;
    std::vector<std::unique_ptr<list::TextBlock>> blocks_; // one per body item (null when none)
    mutable std::unique_ptr<Layout> layout_;
    quint64 frameKey_ = 0; // the row's picture in the bounded frame cache
};

} // namespace tl
