#pragma once

#include "src/features/chat/widgets/message_bubble.h"

#include <QList>

#include <memory>

class QTextDocument;

namespace tl {

namespace list {
class TextBlock;
}

// A root post of a bot room or a topic channel as a full-width card: header, content by type
// (sanitised HTML, pictures, video, file or text), wrapping reaction pills and the preview of its
// latest comments with their actions. Laid out once per width; the HTML is sanitised once per post
// and its rendering kept as tiles for the width and pixel ratio, so a repaint only copies them.
// Text posts and comments keep their web links live; their mentions are marked but inert.
class BotPostCard : public MessageBubble {
public:
    // The card's own actions, as BubbleAction::Content with these above the low byte.
    // CommentAvatar + i: the avatar of comments()[i].
    enum Action { OpenFile = 1, OpenThread = 2, Comment = 3, CommentAvatar = 16 };

    BotPostCard(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env,
        QList<Message> comments, bool isTopicPost, bool canComment);
    ~BotPostCard() override;

    const QString& sanitizedHtml() const { return html_; }
    QStringList commentLines() const; // for tests: "Xem thêm …", the shown comments, the actions
    QRectF cardRect(int width) const;
    const QList<Message>& comments() const { return comments_; }
    const QString& recalledText() const { return recalledText_; }
    // A topic post's author avatar (a bot's badge opens nothing); a shown comment's avatar.
    QRect avatarRect(int width) const override;
    QRect commentAvatarRect(int commentIndex, int width) const;
    // A single picture that failed to load is laid out as an 80-px error box: true when the
    // loader's word on the picture no longer matches the layout, so the owner rebuilds the row.
    bool pictureLayoutStale() const;

    void paint(QPainter& painter, const list::RowPaintContext& context) const override;
    // The card's surface between its rounded ends, while it is opaque (not under the menu's highlight).
    QRect opaqueRect(const list::RowPaintContext& context) const override;
    QString linkAt(QPoint point, int width) const override;
    int actionAt(QPoint point, int width) const override;
    int textPositionAt(QPoint, int) const override { return -1; }

    // The pointer selects in the post's body (text or HTML) or its caption; comments are not
    // selectable.
    bool hasSelectableText() const override;
    int textCursorAt(QPoint point, int width, bool clamped) const override;
    QString selectedText() const override;

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;
    // What a recalled post reads (a thread's root says it of a message, not of a notice).
    QString recalledText_ = QStringLiteral("Thông báo đã được thu hồi");
    int selectableLength() const override;

private:
    struct Layout;
    const Layout& layoutFor(int width) const;
    QTextDocument* document(qreal width) const;
    // The block the selection lives in with its box, for a text post or a caption; none for HTML.
    const list::TextBlock* selectableBlock(const Layout& l, QRectF* box) const;
    void paintHtml(
        QPainter& p, const Layout& l, const list::RowPaintContext& c, const QColor& text, const QColor& surface) const;

    QList<Message> comments_;
    bool topic_ = false;
    bool canComment_ = false;
    QString html_;
    std::unique_ptr<list::TextBlock> postText_; // a text post's content with its links
    std::unique_ptr<list::TextBlock> caption_; // a picture's, grid's or video's caption
    quint64 serial_ = 0; // names this card's HTML tiles in the shared cache
    mutable std::unique_ptr<QTextDocument> doc_;
    mutable qreal docWidth_ = -1;
    mutable std::unique_ptr<Layout> layout_;
};

} // namespace tl
