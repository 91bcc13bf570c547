#pragma once

#include "src/features/chat/views/message_action_rules.h"

#include <QWidget>

namespace tl {

class IconButton;

// The small pill over the hovered message (wide layouts): reaction, reply and more, as the
// message allows. The owner places it and handles its buttons.
class MessageHoverBar : public QWidget {
    Q_OBJECT
public:
    explicit MessageHoverBar(QWidget* parent = nullptr);

    void setButtons(const HoverButtons& buttons);
    IconButton* reactionButton() const { return reaction_; }
    IconButton* replyButton() const { return reply_; }
    IconButton* moreButton() const { return more_; }
    const QString& messageId() const { return messageId_; }
    void setMessageId(const QString& id) { messageId_ = id; }

signals:
    void reactionClicked();
    void replyClicked();
    void moreClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconButton* reaction_ = nullptr;
    IconButton* reply_ = nullptr;
    IconButton* more_ = nullptr;
    QString messageId_;
};

} // namespace tl
