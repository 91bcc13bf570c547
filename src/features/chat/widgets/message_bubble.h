#pragma once

#include "src/core/models/message.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/text_block.h"
#include "src/features/chat/widgets/bubble_content.h"
#include "src/features/chat/widgets/bubble_footer.h"
#include "src/features/chat/widgets/card_metadata.h"
#include "src/features/chat/widgets/message_bubble_rules.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

class QTextDocument;

namespace tl {

class ImageLoader;
class VideoPosterSource;
class EmojiTextLayout;
namespace bubble {
struct Corners;
}

// What the room gives all its bubbles: the theme, the window, the signed-in user and the picture
// sources. Rebuilt (with the rows) when the theme, text scale or layout changes.
struct BubbleEnvironment {
    AppTheme theme;
    int windowWidth = 1000;
    bool wide = true;
    QString currentUserId;
    QDateTime now; // for the time texts; the current time when invalid
    QPointer<ImageLoader> images;
    std::shared_ptr<VideoPosterSource> posters;
    // Called when a poster that was not in memory has arrived (the owner repaints).
    std::function<void()> mediaArrived;
    // The stateful bodies (file cards, voice clips, polls); without it they draw as plain text.
    std::shared_ptr<BubbleContentSource> contents;
    // The search mark or jump flash of a message, asked as it paints by a row whose opaque card
    // would hide the mark laid under it (bot and topic posts).
    std::function<QColor(const QString& messageId)> cardTint;
};

// The flags the room decides per message.
struct BubbleFlags {
    bool own = false;
    bool firstOfRun = true;
    bool groupNames = true;
    bool lastOfRun = true;
    bool pending = false;
    bool sentMark = false;
    bool editHistory = false; // the edited mark is tappable
    // Thread comments: the "Tác giả" badge beside the name (also alone on one's own comments),
    // and pictures as small square tiles.
    bool authorBadge = false;
    bool thumbTiles = false;
};

// What a point of a bubble acts on; a row's action is the kind in the low byte and an index
// (image or reaction chip) above it.
// Content: the stateful body's own action (BubbleContent::actionAt) above the low byte.
enum class BubbleAction { None, Avatar, Quote, EditedMark, Image, Video, Reaction, Content };
inline int encodeBubbleAction(BubbleAction a, int index = 0)
{
    return a == BubbleAction::None ? 0 : int(a) | (index << 8);
}
inline BubbleAction bubbleActionKind(int action)
{
    return BubbleAction(action & 0xFF);
}
inline int bubbleActionIndex(int action)
{
    return action >> 8;
}

// Links of a bubble's text that are mentions rather than web links.
QString mentionLink(const QString& name);
std::optional<QString> mentionFromLink(const QString& link);

// One message of a room's painted history: the dispatch of the message to its piece, the framed
// bubble with its contents, sticker, buzz, big thumbs-up and system line, laid out once per width
// and painted from that layout. Writes nothing: what a point acts on is told by the hit tests.
class MessageBubble : public list::ListRow {
public:
    MessageBubble(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env);
    ~MessageBubble() override;

    const Message& message() const { return message_; }
    const BubbleFlags& flags() const { return flags_; }
    const std::shared_ptr<const BubbleEnvironment>& environment() const { return env_; }
    const bubble::Dispatch& dispatch() const { return dispatch_; }
    bubble::Body body() const { return body_; }
    const CardMetadata& metadata() const { return meta_; }
    // The stateful body, when the room gave one.
    const BubbleContent* content() const { return content_.get(); }

    void paint(QPainter& painter, const list::RowPaintContext& context) const override;
    QString linkAt(QPoint point, int width) const override;
    int actionAt(QPoint point, int width) const override;
    int textPositionAt(QPoint point, int width) const override;

    // Boxes in row coordinates for a width: the avatar (empty when none), the piece the swipe
    // moves, and a reaction chip.
    virtual QRect avatarRect(int width) const;
    QRect pieceRect(int width) const;
    QRectF chipRect(int width, int index) const;
    QString chipTooltip(int index) const;
    // The text a user copies or opens in the text page.
    QString plainText() const;

    // Pointer selection inside the message's text: a text or HTML body, or a caption. textCursorAt gives the
    // cursor position nearest to a point of the row, -1 when the bubble has no selectable text;
    // with `clamped` false, also -1 outside the text itself.
    // A row that lays out its own text (a post's card) answers these for it.
    virtual bool hasSelectableText() const;
    virtual int textCursorAt(QPoint point, int width, bool clamped) const;
    // [start, end) of plainText(), painted in the theme's selection colour; an empty range clears.
    void setTextSelection(int start, int end);
    bool hasTextSelection() const { return selEnd_ > selStart_; }
    virtual QString selectedText() const;

    // Swipe to reply: only ordinary messages that are not recalled; others go right, own left.
    bool canSwipe() const;
    void setSwipeOffset(qreal dx) { swipe_ = dx; }
    qreal swipeOffset() const { return swipe_; }

    // Whether the row holds pictures or an HTML document made for painting (the history lets
    // far rows go with them).
    bool holdsCaches() const { return !mediaImage_.isNull() || !poster_.isNull() || html_; }

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;
    // The row's marks under everything else: the highlight of an open menu, and the tint of a
    // message chosen for copying. Every kind of message row paints them.
    static void paintRowTint(QPainter& p, const list::RowPaintContext& c, bool highlight = true);
    // The length of the selectable text, which bounds setTextSelection.
    virtual int selectableLength() const;
    int selectionStart() const { return selStart_; }
    int selectionEnd() const { return selEnd_; }

private:
    struct Layout;
    enum class Selectable { None, Body, Html, Caption };
    Selectable selectable() const;
    const Layout& layoutFor(int width) const;
    void buildLayout(Layout& l, int width) const;
    void paintFramed(QPainter& p, const Layout& l, qreal dpr) const;
    void paintMedia(QPainter& p, const Layout& l, qreal dpr) const;
    void paintSticker(QPainter& p, const Layout& l, qreal dpr) const;
    void paintBuzz(QPainter& p, const Layout& l, qreal dpr) const;
    void paintPicture(QPainter& p, const QRectF& box, const QString& url, int decodeWidth, bool grid) const;
    void paintNameLine(QPainter& p, const QRectF& line) const;
    qreal nameLineWidth() const;
    QImage posterImage(const QString& url) const;
    bool paintHtmlPicture(QPainter& p, const Layout& l, const QColor& text, const QColor& link, qreal dpr) const;
    QTextDocument* htmlFor(qreal width) const;
    qreal mediaWidth() const;
    QSizeF mediaSize() const;
    QColor fill() const;
    bubble::Corners frameCorners() const;
    QColor textColor() const;

    Message message_;
    BubbleFlags flags_;
    std::shared_ptr<const BubbleEnvironment> env_;
    CardMetadata meta_;
    bubble::Dispatch dispatch_;
    bubble::Body body_ = bubble::Body::Text;
    std::optional<FileMetadata> file_;
    QList<FileMetadata> files_;
    QString timeText_;
    BubbleFooter footer_;
    ReactionChips pillChips_; // over media without caption
    std::unique_ptr<list::TextBlock> text_; // body text, recalled text, task line or file line
    std::unique_ptr<list::TextBlock> caption_;
    std::unique_ptr<list::TextBlock> name_; // inner or outer sender name
    std::unique_ptr<list::TextBlock> badge_; // "Tác giả" beside it
    std::unique_ptr<list::TextBlock> label_; // sticker label or buzz title
    std::unique_ptr<list::TextBlock> subLabel_; // buzz line
    std::unique_ptr<list::TextBlock> forwardedLabel_;
    std::unique_ptr<list::TextBlock> edited_;
    std::unique_ptr<list::TextBlock> quoteName_;
    mutable std::unique_ptr<EmojiTextLayout> quotePreview_;
    QString sanitizedHtml_;
    mutable std::unique_ptr<QTextDocument> html_;
    mutable qreal htmlWidth_ = -1;
    mutable std::unique_ptr<Layout> layout_;
    std::unique_ptr<BubbleContent> content_;
    qreal swipe_ = 0;
    int selStart_ = 0, selEnd_ = 0;
    mutable QImage poster_;
    mutable bool posterAsked_ = false;
    // The composed media for mediaKey_, shared with the process-wide cache that a rebuilt row
    // finds it in.
    mutable QImage mediaImage_;
    mutable QString mediaKey_;
};

} // namespace tl
