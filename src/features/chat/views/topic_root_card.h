#pragma once

#include "src/features/chat/views/message_action_rules.h"
#include "src/features/chat/widgets/bot_post_card.h"

namespace tl {

// A thread's root post at the top of its page: the post's card (sender, time, content by type,
// reactions) with the "Bài viết gốc" badge in its top right corner. A tap opens its sheet.
class TopicRootCard : public BotPostCard {
public:
    TopicRootCard(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env);

    static QString badgeText() { return QStringLiteral("Bài viết gốc"); }
    QRectF badgeRect(int width) const;
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;
};

// The root post's sheet, below its reaction row: answer the post, copy and edit text, recall
// one's own post, hide it. Nobody deletes a root post here, administrators included.
QList<MsgMenuItem> topicRootSheetItems(const Message& root, bool mine);

} // namespace tl
