/*
 * Turns one chat message into a list row that measures, paints and answers hits without child
 * widgets. The constructor classifies the message through bubble::dispatch and builds every text
 * block, label and content it can show. buildLayout places them for one row width into a Layout
 * that layoutFor caches, and paint, linkAt, actionAt, the text cursors and the chip queries all
 * read that same Layout. Media and HTML bodies are rendered into images kept in two process-wide
 * caches, keyed by everything they show. selStart_ and selEnd_ index the one part that
 * selectable() names.
 */
#include "src/features/chat/widgets/message_bubble.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/emoji.h"
#include "src/core/widgets/emoji_text.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/user_avatar.h"
#include "src/core/widgets/video_poster.h"
#include "src/features/chat/widgets/bubble_frame.h"
#include "src/features/chat/widgets/bubble_text_selection.h"
#include "src/features/chat/widgets/html_sanitizer.h"
#include "src/features/chat/widgets/linkable_text.h"
#include "src/features/chat/widgets/linkable_text_parser.h"
#include "src/features/chat/widgets/video_thumbnail.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace tl {

using namespace Qt::StringLiterals;
using bubble::Body;
using bubble::Piece;

namespace {

// Fixed sizes: the reply quote box holds the quoted name and its preview in 36 px, and 4 px
// separate a body from its footer.
constexpr qreal kQuoteHeight = 36, kFooterGap = 4;
// Link schemes of mentions. A live mention is "tl-mention:" plus the name, an everybody mention
// "tl-mention-all:" plus the name; linkedText and isLiveLink spell the second one out too.
const QLatin1StringView kMentionScheme("tl-mention:");
const QLatin1StringView kEveryoneScheme("tl-mention-all:");

// Resources named by a message's HTML are never fetched, whatever the sanitiser let through.
class ClosedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // An empty variant for every resource means images and other URLs named in the HTML stay
    // unloaded.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The composed media of the rows, per message, state of its pictures, size, pixel ratio and
// colours, so a row built again finds them; bounded, as a tall grid at 2x weighs megabytes.
QCache<QString, QImage>& composedMedia()
{
    // Costs are in KiB, so the cache holds about 48 MiB. QCache owns inserted images and deletes
    // them when it evicts them.
    static QCache<QString, QImage> cache(48 * 1024); // cost in KiB
    return cache;
}

// HTML bodies drawn once per document, width, pixel ratio, position and colours: laying a
// document's lines out again on every paint costs more than the rest of a bubble.
QCache<QString, QImage>& htmlPictures()
{
    // Same scheme, with about 16 MiB for HTML pictures.
    static QCache<QString, QImage> cache(16 * 1024); // cost in KiB
    return cache;
}

std::unique_ptr<list::TextBlock> block(const QString& text, const TextStyle& style)
{
    return std::make_unique<list::TextBlock>(text, style.font(), style.lineHeight());
}

std::unique_ptr<list::TextBlock> block(const QString& text, qreal px, int weight, bool italic = false)
{
    QFont f = appFont(px, weight);
    f.setItalic(italic);
    return std::make_unique<list::TextBlock>(text, f);
}

// The soft line under a sticker or buzz card, in the light theme only.
QColor cardShadow(bool dark)
{
    // The dark theme gets an invalid colour.
    return dark ? QColor() : QColor::fromRgba(0x0F101828);
}

// Text without antialiased shapes: link underlines drawn antialiased go through the raster
// engine's threaded fills, which cost more than the glyphs.
void drawBlock(
    QPainter& p, const list::TextBlock& block, QPointF at, int width, const QColor& color, const QColor& link)
{
    // Only the antialiasing hint is saved and put back, which is lighter than a full save/restore
    // per block.
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    block.draw(p, at, width, color, link);
    p.setRenderHint(QPainter::Antialiasing, aa);
}

QCoro::Task<> fetchPoster(std::shared_ptr<VideoPosterSource> source, QString url, std::function<void()> done)
{
    // The source is held through the await by the by-value shared_ptr. done runs only when bytes
    // came back; the bubble reads the poster on a later posterImage call, not here.
    const auto bytes = co_await source->get(url);
    if (bytes && done)
        done();
}

} // namespace

QString mentionLink(const QString& name)
{
    // An everybody name always gets the inert scheme, whoever asks: "All" becomes
    // "tl-mention-all:All".
    return (linkable::isEveryone(name) ? QString(kEveryoneScheme) : QString(kMentionScheme)) + name;
}

std::optional<QString> mentionFromLink(const QString& link)
{
    // "tl-mention-all:" does not start with "tl-mention:" (a hyphen follows "tl-mention" there),
    // so only live mentions yield a name.
    if (link.startsWith(kMentionScheme))
        return link.mid(kMentionScheme.size());
    return std::nullopt;
}

// Rectangles outside the piece are in row coordinates. An empty rectangle means the part is
// absent, which paint and the hit tests check before use. A width of −1 marks a layout never
// built.
struct MessageBubble::Layout {
    int width = -1;
    int height = 0;
    QRectF avatar, outerName, forwarded, piece;
    // Inside the piece, relative to its top-left corner.
    QRectF innerName, quote, body, bodyText, edited, footer, media, caption, frameBar, tile, label, subLabel, pill,
        content;
    QList<QRectF> tiles;
    qreal bodyWidth = 0;
};

MessageBubble::MessageBubble(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env)
    : message_(std::move(message))
    , flags_(flags)
    , env_(std::move(env))
    , meta_(message_.metadata)
{
    const AppTheme& t = env_->theme;
    const MessageRowStyle& s = t.lists.message;
    dispatch_ = bubble::dispatch(message_, meta_);
    body_ = bubble::bodyOf(message_);
    file_ = bubble::fileOf(message_);
    files_ = bubble::filesOf(message_).value_or(QList<FileMetadata> {});
    // A valid env_->now replaces the clock, so the timestamp is formatted against the
    // environment's time.
    const QDateTime now = env_->now.isValid() ? env_->now : QDateTime::currentDateTime();
    timeText_ = Formatters::messageTimestamp(message_.createdAt, now);
    footer_
        = BubbleFooter(flags_.own, timeText_, message_.reactions, env_->currentUserId, flags_.pending, flags_.sentMark);
    const QString name = message_.sender.displayName;
    const bool inner = bubble::showsInnerName(dispatch_, flags_.firstOfRun, flags_.own, flags_.groupNames);
    // One block serves both places; buildLayout decides whether it shows outside or inside the
    // bubble.
    if (inner || bubble::showsOuterName(dispatch_, flags_.firstOfRun, flags_.own, flags_.groupNames))
        name_ = block(name, 12, 700);
    if (flags_.authorBadge)
        badge_ = block(u"Tác giả"_s, 10, 700);
    if (meta_.forwarded() && !message_.recalled)
        forwardedLabel_
            = block(flags_.own ? u"Bạn đã chuyển tiếp một tin nhắn"_s : u"Tin nhắn được chuyển tiếp"_s, 12, 400, true);

    // Rich content exists only for polls and for framed file or audio cards that have a file. It
    // is never built for recalled messages, and only when the environment provides contents.
    if (env_->contents && !message_.recalled
        && (dispatch_.piece == Piece::Poll
            || (dispatch_.piece == Piece::Framed && (body_ == Body::FileCard || body_ == Body::Audio) && file_)))
        content_ = env_->contents->contentFor(message_, flags_.own, t);

    // These pieces draw only their own labels and footer. They return before any quote, edited
    // mark, caption or body is built.
    switch (dispatch_.piece) {
    case Piece::SystemLine:
        text_ = block(message_.content, 12, 500);
        return;
    case Piece::BigThumbsUp:
        return;
    case Piece::Sticker:
        label_ = block(dispatch_.sticker->label, 16, 700);
        return;
    case Piece::Buzz:
        label_ = block(u"Thông báo khẩn cấp"_s, 15.5, 800);
        subLabel_ = block(flags_.own ? u"Bạn đã hối trả lời gấp"_s : u"Cần bạn trả lời gấp"_s, 12.5, 500);
        return;
    default:
        break;
    }
    if (body_ != Body::Recalled && message_.replyInfo) {
        quoteName_ = block(message_.replyInfo->displayName, 12, 600);
        quotePreview_ = std::make_unique<EmojiTextLayout>(
            Formatters::messagePreview(message_.replyInfo->content, message_.replyInfo->contentType.value()),
            appFont(12), 12, 1);
    }
    if (bubble::showsEditedMark(message_))
        edited_ = block(u"đã chỉnh sửa"_s, 11, 400, true);
    // Reactions on a media message without a caption go on a pill over the media instead of into
    // the footer. chipRect and chipTooltip pick the pill whenever it holds chips.
    if (dispatch_.media && dispatch_.caption.isEmpty() && !message_.reactions.isEmpty())
        pillChips_ = ReactionChips(message_.reactions, env_->currentUserId);
    // A caption is built only when there is a picture URL to hang it under.
    if (!dispatch_.caption.isEmpty() && (body_ == Body::Image || body_ == Body::ImageGrid)) {
        const bool hasUrl = body_ == Body::ImageGrid ? !files_.isEmpty() : (file_ && !file_->url.isEmpty());
        if (hasUrl)
            caption_ = block(dispatch_.caption, s.text);
    }
    switch (body_) {
    case Body::Recalled: {
        QFont f = s.text.font();
        f.setItalic(true);
        text_ = std::make_unique<list::TextBlock>(u"Tin nhắn đã được thu hồi"_s, f, s.text.lineHeight());
        break;
    }
    case Body::Html:
        sanitizedHtml_ = HtmlSanitizer::sanitize(message_.content);
        break;
    case Body::TaskAction:
        text_ = block(message_.content, s.text);
        break;
    case Body::FileCard:
    case Body::Audio:
        // Without the room's card state, the file's name and size stand for the card.
        if (content_)
            break;
        // Shown as "name · size" when no card content is available.
        if (file_)
            text_ = block(file_->fileName + u" · "_s + Formatters::fileSize(file_->fileSize), s.text);
        else if (body_ == Body::Audio)
            text_ = block(message_.content, s.text);
        break;
    case Body::Text: {
        // Mentions are tappable here; everybody mentions still come out inert through mentionLink.
        const LinkedText linked = linkedText(linkable::parse(message_.content), true);
        text_ = std::make_unique<list::TextBlock>(linked.shown, s.text.font(), s.text.lineHeight(), linked.links);
        break;
    }
    default:
        break;
    }
}

MessageBubble::~MessageBubble() = default;

QColor MessageBubble::fill() const
{
    const MessageRowStyle& s = env_->theme.lists.message;
    return flags_.own && !message_.recalled ? s.bubbleMine : s.bubbleOther;
}

QColor MessageBubble::textColor() const
{
    const MessageRowStyle& s = env_->theme.lists.message;
    return flags_.own && !message_.recalled ? s.textMine : s.textOther;
}

qreal MessageBubble::mediaWidth() const
{
    const qreal max = bubble::chatMediaMaxWidth(env_->windowWidth, body_ == Body::ImageGrid);
    if (flags_.thumbTiles && (body_ == Body::Image || body_ == Body::ImageGrid)) {
        qreal right = bubble::kThumbTile;
        // With small tiles the width is the rightmost tile edge, never less than one tile.
        for (const QRectF& r : bubble::thumbTiles(body_ == Body::ImageGrid ? int(files_.size()) : 1, max))
            right = std::max(right, r.right());
        return right;
    }
    return max;
}

QSizeF MessageBubble::mediaSize() const
{
    const qreal w = mediaWidth();
    if (flags_.thumbTiles && (body_ == Body::Image || body_ == Body::ImageGrid)) {
        const int n = body_ == Body::ImageGrid ? int(files_.size()) : 1;
        const QList<QRectF> tiles = bubble::thumbTiles(n, w);
        return tiles.isEmpty() ? QSizeF() : QSizeF(w, tiles.last().bottom());
    }
    switch (body_) {
    case Body::ImageGrid:
        return files_.isEmpty() ? QSizeF() : bubble::gridSize(int(files_.size()), w);
    case Body::Image:
        if (!file_ || file_->url.isEmpty())
            return {};
        // An unknown size keeps a 4:3 box, so the picture's arrival moves nothing.
        return bubble::imageBox(*file_, w).value_or(QSizeF(w, w * 0.75));
    case Body::Video:
        // A video keeps 16:9: 320 px wide gives 180 px high.
        return file_ ? QSizeF(w, w * 9 / 16) : QSizeF();
    default:
        return {};
    }
}

QTextDocument* MessageBubble::htmlFor(qreal width) const
{
    // The document is built once from the sanitised HTML and kept for every later width.
    if (!html_) {
        html_ = std::make_unique<ClosedDocument>();
        html_->setUndoRedoEnabled(false);
        html_->setDocumentMargin(0);
        html_->setDefaultFont(env_->theme.lists.message.text.font());
        html_->setHtml(sanitizedHtml_);
    }
    // setTextWidth lays the whole document out again, so it runs only when the width differs from
    // the last one. htmlWidth_ also lets the selection methods reuse that width.
    if (htmlWidth_ != width) {
        html_->setTextWidth(width);
        htmlWidth_ = width;
    }
    return html_.get();
}

QSize MessageBubble::computeNaturalSize() const
{
    // Laid out 100000 px wide so no text wraps, and 14 px are added to the piece's right edge.
    // This replaces the cached layout, so the next paint at the row width builds it again.
    const Layout& l = layoutFor(100000);
    return QSize(int(std::ceil(l.piece.right())) + 14, l.height);
}

int MessageBubble::computeHeight(int width) const
{
    return layoutFor(width).height;
}

const MessageBubble::Layout& MessageBubble::layoutFor(int width) const
{
    if (!layout_)
        layout_ = std::make_unique<Layout>();
    // One layout is cached, for the last width asked. It is reset before building because absent
    // parts are recognised by empty rectangles, which a previous width's rectangles would
    // otherwise fill.
    if (layout_->width != width) {
        *layout_ = Layout {};
        buildLayout(*layout_, width);
        layout_->width = width;
    }
    return *layout_;
}

void MessageBubble::buildLayout(Layout& l, int width) const
{
    const MessageRowStyle& s = env_->theme.lists.message;
    const QMarginsF pad = s.padding;
    const QMarginsF bp = s.bubblePadding;
    const bool thumbs = dispatch_.piece == Piece::BigThumbsUp;
    // A run's first row and the big thumbs up take the run's top gap; the thumbs up also keeps
    // only 2 px below.
    qreal y = (flags_.firstOfRun || thumbs) ? s.runTop : pad.top();
    const qreal bottom = thumbs ? 2 : pad.bottom();

    if (dispatch_.piece == Piece::SystemLine) {
        // A centred pill with 12 px side and 6 px vertical padding. A 400 px row gives maxW 336; a
        // 500 px text is cut to 312 px, so the pill is 336 px wide and starts at x 32.
        const qreal maxW = std::max<qreal>(40, width - 64);
        const qreal tw = std::min<qreal>(text_->naturalWidth(), maxW - 24);
        const qreal th = text_->heightForWidth(int(std::ceil(tw)));
        const qreal bw = tw + 24, bh = th + 12;
        l.piece = QRectF((width - bw) / 2, y, bw, bh);
        l.bodyText = QRectF(12, 6, tw, th);
        l.height = int(std::ceil(l.piece.bottom() + bottom));
        return;
    }

    const bool other = !flags_.own;
    const qreal column = other ? s.avatarSize + s.avatarGap : 0;
    // Others' rows keep a column for the avatar, and the space left is never under 40 px.
    const qreal avail = std::max<qreal>(40, width - pad.left() - pad.right() - column);
    // The name line: the sender's name, and the author badge beside it (alone on one's own).
    const bool outerName
        = (name_ && bubble::showsOuterName(dispatch_, flags_.firstOfRun, flags_.own, flags_.groupNames))
        || (badge_ && flags_.own && bubble::showsOuterName(dispatch_, flags_.firstOfRun, false, flags_.groupNames));
    if (outerName) {
        const qreal h = name_ ? std::max<qreal>(16, name_->heightForWidth(int(avail))) : 16;
        const qreal w = std::min<qreal>(nameLineWidth(), avail);
        l.outerName = QRectF(flags_.own ? width - pad.right() - w : pad.left() + 44, y, w, h);
        y += h + 2;
    }
    if (forwardedLabel_) {
        // An 11 px icon, a 4 px gap, then the label.
        const qreal w = 11 + 4 + forwardedLabel_->naturalWidth();
        const qreal x = other ? pad.left() + 40 : width - pad.right() - w;
        l.forwarded = QRectF(x, y, w, 16);
        y += 18;
    }

    qreal bw = 0, bh = 0;
    if (content_ && content_->replacesFrame()) {
        // A content that replaces the frame is sized for the narrower of the bubble maximum and
        // the space left.
        const QSizeF size = content_->size(std::min<qreal>(bubble::bubbleMaxWidth(env_->windowWidth), avail));
        bw = std::ceil(size.width());
        bh = std::ceil(size.height());
        l.content = QRectF(0, 0, bw, bh);
    } else
        switch (dispatch_.piece) {
        case Piece::BigThumbsUp:
            bw = bh = 42;
            break;
        case Piece::Sticker:
        case Piece::Buzz: {
            const bool sticker = dispatch_.piece == Piece::Sticker;
            const qreal maxW = std::min<qreal>(sticker ? 260 : 272, avail);
            // Text room is maxW less a 12 px margin, the 40 px tile, a 12 px gap and a 14 px
            // margin: a 260 px sticker leaves 182 px.
            const qreal textMax = std::max<qreal>(20, maxW - 12 - 40 - 12 - 14);
            qreal tw = std::min<qreal>(label_->naturalWidth(), textMax);
            if (subLabel_)
                tw = std::max(tw, std::min<qreal>(subLabel_->naturalWidth(), textMax));
            const qreal lh = label_->heightForWidth(int(std::ceil(tw)));
            const qreal sh = subLabel_ ? 1 + subLabel_->heightForWidth(int(std::ceil(tw))) : 0;
            const qreal bodyH = std::max<qreal>(40, lh + sh);
            // The card is at least wide enough for the footer with its 12 and 14 px margins.
            bw = std::min(maxW, std::max(12 + 40 + 12 + tw + 14, footer_.naturalWidth() + 26));
            l.tile = QRectF(12, 12, 40, 40);
            // Label and sub-label are centred vertically on a body at least as tall as the 40 px
            // tile.
            const qreal textTop = 12 + (bodyH - lh - sh) / 2;
            l.label = QRectF(64, textTop, bw - 64 - 14, lh);
            if (subLabel_)
                l.subLabel = QRectF(64, textTop + lh + 1, bw - 64 - 14, sh - 1);
            l.footer = QRectF(12, 12 + bodyH + 8, bw - 26, BubbleFooter::height());
            bh = l.footer.bottom() + 10;
            break;
        }
        default: {
            const bool media = body_ == Body::Image || body_ == Body::ImageGrid || body_ == Body::Video;
            // Small tiles don't set the bubble's width: their name and caption may take a text's.
            const qreal maxW = std::min<qreal>(dispatch_.media && !flags_.thumbTiles
                    ? mediaWidth() + 2
                    : qreal(bubble::bubbleMaxWidth(env_->windowWidth)),
                avail);
            const qreal maxInner = std::max<qreal>(20, maxW - bp.left() - bp.right());
            // A forwarded message without a quote gets a side bar and an 11 px indent.
            const bool framed = meta_.forwarded() && !message_.replyInfo && body_ != Body::Recalled;
            const qreal frameIndent = framed ? 11 : 0;
            // Room for the leading icon, as paintFramed draws it: a 15 px prohibit icon plus 6, or
            // an 18 px check icon plus 8.
            const qreal iconIndent = body_ == Body::Recalled ? 15 + 6 : body_ == Body::TaskAction ? 18 + 8 : 0;
            const bool innerName
                = (name_ && bubble::showsInnerName(dispatch_, flags_.firstOfRun, flags_.own, flags_.groupNames))
                || (badge_ && flags_.own
                    && bubble::showsInnerName(dispatch_, flags_.firstOfRun, false, flags_.groupNames));
            const bool footer = bubble::showsFooter(dispatch_);
            const QSizeF mediaBox = media ? mediaSize() : QSizeF();

            // The intrinsic width: the widest child, within the maximum.
            qreal need = 0;
            if (innerName)
                need = std::max<qreal>(need, nameLineWidth());
            if (quoteName_)
                need = std::max<qreal>(
                    need, 11 + std::max<qreal>(quoteName_->naturalWidth(), quotePreview_->naturalWidth()));
            // With media, the text does not widen the bubble; the caption counts instead.
            if (text_ && !media)
                need = std::max<qreal>(need, frameIndent + iconIndent + text_->naturalWidth());
            if (content_)
                need = std::max<qreal>(need, frameIndent + content_->size(maxInner - frameIndent).width());
            // The document's ideal width when laid out at the widest allowed width.
            if (body_ == Body::Html)
                need = std::max<qreal>(need, frameIndent + htmlFor(maxInner - frameIndent)->idealWidth());
            if (edited_)
                need = std::max<qreal>(need, frameIndent + 14 + edited_->naturalWidth());
            if (caption_)
                need = std::max<qreal>(need, caption_->naturalWidth());
            if (footer)
                need = std::max<qreal>(need, footer_.naturalWidth());
            // The widest child plus padding, at least the media plus its border or 40 px, and at
            // most maxW. A 120 px text with 12 px padding on each side gives 144.
            bw = std::min(maxW, std::max<qreal>(need + bp.left() + bp.right(), media ? mediaBox.width() + 2 : 40));
            // Small tiles may be narrower than their reactions.
            if (flags_.thumbTiles && media && !pillChips_.isEmpty())
                bw = std::max<qreal>(bw, pillChips_.width() + 16 + 12);
            bw = std::ceil(bw);
            const qreal inner = bw - bp.left() - bp.right();

            qreal by = 0;
            const bool headed = innerName || quoteName_;
            // Media without a name or quote start flush at the bubble's 1 px border; everything
            // else starts below the top padding.
            if (!media || headed)
                by = bp.top();
            if (innerName) {
                // The name line is at least 16 px tall when a badge shares it; a badge alone takes
                // 16 px.
                const qreal h = name_ ? std::max<qreal>(badge_ ? 16 : 0, name_->heightForWidth(int(inner))) : 16;
                l.innerName = QRectF(bp.left(), by, inner, h);
                by += h + 2;
            }
            if (quoteName_) {
                l.quote = QRectF(bp.left(), by, inner, kQuoteHeight);
                by += kQuoteHeight + 6;
            }
            if (media) {
                if (!headed)
                    by = 1;
                l.media = QRectF(1, by, mediaBox.width(), mediaBox.height());
                if (flags_.thumbTiles && body_ == Body::ImageGrid) {
                    // Tiles are stored in piece coordinates, offset by the media's corner.
                    for (const QRectF& r : bubble::thumbTiles(int(files_.size()), mediaBox.width()))
                        l.tiles.append(r.translated(l.media.topLeft()));
                } else if (body_ == Body::ImageGrid && !files_.isEmpty()) {
                    for (const QRectF& r : bubble::gridTiles(int(files_.size()), mediaBox.width()))
                        l.tiles.append(r.translated(l.media.topLeft()));
                }
                by = l.media.bottom();
                if (caption_) {
                    by += 6;
                    const qreal h = caption_->heightForWidth(int(inner));
                    l.caption = QRectF(bp.left(), by, inner, h);
                    by += h;
                }
                if (!pillChips_.isEmpty() && !l.media.isEmpty()) {
                    const qreal pw = pillChips_.width() + 16, ph = ReactionChips::height() + 8;
                    // The pill sits 6 px inside the media's bottom edge: at the right for one's
                    // own full-size media, at the left otherwise.
                    const qreal px = flags_.own && !flags_.thumbTiles ? l.media.right() - 6 - pw : l.media.left() + 6;
                    l.pill = QRectF(px, l.media.bottom() - 6 - ph, pw, ph);
                }
            } else {
                const qreal bodyTop = by;
                const qreal textW = inner - frameIndent - iconIndent;
                qreal th = 0;
                // Measured at inner − frameIndent, the same width paintFramed later asks htmlFor
                // for, so the document is not laid out twice.
                if (body_ == Body::Html)
                    th = htmlFor(inner - frameIndent)->size().height();
                else if (content_)
                    th = content_->size(textW).height();
                else if (text_)
                    th = text_->heightForWidth(int(std::max<qreal>(1, textW)));
                l.body = QRectF(bp.left() + frameIndent, by, inner - frameIndent, th);
                // bodyText leaves out the icon's room while body keeps it, and the icon is painted
                // at body's left edge.
                l.bodyText = QRectF(bp.left() + frameIndent + iconIndent, by, textW, th);
                l.bodyWidth = textW;
                if (content_)
                    l.content = l.bodyText;
                by += th;
                if (edited_) {
                    by += 2;
                    // The edited mark reserves 14 px for its icon before the text and is 15 px
                    // high.
                    l.edited = QRectF(bp.left() + frameIndent, by, 14 + edited_->naturalWidth(), 15);
                    by += 15;
                }
                // The bar spans the body and the edited mark.
                if (framed)
                    l.frameBar = QRectF(bp.left(), bodyTop, 3, by - bodyTop);
            }
            if (footer) {
                by += kFooterGap;
                l.footer = QRectF(bp.left(), by, inner, BubbleFooter::height());
                by += BubbleFooter::height() + bp.bottom();
            } else {
                by += media ? 1 : bp.bottom();
            }
            bh = std::ceil(by);
            break;
        }
        }
    // Others' pieces start after the avatar column; one's own are right-aligned.
    const qreal x = other ? pad.left() + column : width - pad.right() - bw;
    l.piece = QRectF(x, y, bw, bh);
    if (other && flags_.firstOfRun)
        l.avatar = QRectF(pad.left(), y, s.avatarSize, s.avatarSize);
    // The row is as tall as the taller of the piece and the avatar, plus the bottom gap.
    l.height = int(std::ceil(std::max(l.piece.bottom(), l.avatar.bottom()) + bottom));
}

void MessageBubble::paintRowTint(QPainter& p, const list::RowPaintContext& c, bool highlight)
{
    const QRect row(0, 0, c.width, c.height);
    if (highlight && c.highlighted)
        p.fillRect(row, c.styles.list.highlight);
    if (c.selected) // the brand green at 8 %
        p.fillRect(row, AppColors::withOpacity(QColor::fromRgba(AppColors::brand), 0.08));
}

void MessageBubble::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const Layout& l = layoutFor(c.width);
    const AppTheme& t = env_->theme;
    p.save();
    // Antialiasing is on for shapes; drawBlock turns it off around each text block.
    p.setRenderHint(QPainter::Antialiasing);
    paintRowTint(p, c);
    if (dispatch_.piece == Piece::SystemLine) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(QColor(Qt::black), 0.28));
        p.drawRoundedRect(l.piece, 14, 14);
        text_->draw(
            p, l.piece.topLeft() + l.bodyText.topLeft(), int(std::ceil(l.bodyText.width())), Qt::white, Qt::white);
        p.restore();
        return;
    }
    const QColor variant = t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
    if (swipe_ != 0) {
        // The reply disc grows and fades in the gap the message leaves.
        const qreal progress = std::clamp(std::abs(swipe_) / 52.0, 0.0, 1.0);
        const bool armed = std::abs(swipe_) >= 52;
        // Progress grows linearly up to 52 px of swipe. At 26 px the disc is 25.5 px wide and half
        // opaque; from 52 px it is armed and takes the brand colour.
        const qreal size = 34 * (0.5 + 0.5 * progress);
        // The disc is centred 35 px from the edge the swipe uncovers.
        const qreal cx = swipe_ > 0 ? 18 + 17 : c.width - 18 - 17;
        const QRectF disc(cx - size / 2, c.height / 2.0 - size / 2, size, size);
        p.setOpacity(progress);
        p.setPen(Qt::NoPen);
        p.setBrush(armed ? AppColors::brandColor : t.scheme.surfaceContainerHighest);
        p.drawEllipse(disc);
        const qreal icon = 19 * (0.5 + 0.5 * progress);
        AppIcons::paint(&p, QRectF(disc.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
            u"arrow-bend-up-left"_s, armed ? QColor(Qt::white) : variant);
        p.setOpacity(1);
        // The row tint stays put, and everything painted after this moves with the swipe.
        p.translate(swipe_, 0);
    }
    if (!l.avatar.isEmpty()) {
        const QString url = message_.sender.avatarUrl.value_or(QString());
        QImage image;
        if (!url.isEmpty() && env_->images) {
            const int dw = avatar::decodeWidth(c.devicePixelRatio, env_->theme.lists.message.avatarSize / 2);
            image = env_->images->peek(url, dw);
            // A missing avatar is requested, and the initials stand in until it is decoded.
            if (image.isNull())
                env_->images->request(url, dw);
        }
        if (!image.isNull())
            avatar::paintImage(&p, l.avatar, image);
        else
            avatar::paintInitials(&p, l.avatar, message_.sender.displayName);
    }
    if (!l.outerName.isEmpty())
        paintNameLine(p, l.outerName);
    if (!l.forwarded.isEmpty()) {
        AppIcons::paint(&p, QRectF(l.forwarded.left(), l.forwarded.top() + 2, 11, 11), u"arrow-square-out"_s, variant);
        drawBlock(p, *forwardedLabel_, l.forwarded.topLeft() + QPointF(15, 0), int(l.forwarded.width()), variant, {});
    }
    // From here on, coordinates are relative to the piece.
    p.translate(l.piece.topLeft());
    switch (dispatch_.piece) {
    case Piece::BigThumbsUp:
        AppIcons::paint(&p, QRectF(0, 0, 42, 42), u"thumbs-up"_s, AppColors::brandColor, AppIcons::Style::Solid);
        break;
    case Piece::Sticker:
        paintSticker(p, l, c.devicePixelRatio);
        break;
    case Piece::Buzz:
        paintBuzz(p, l, c.devicePixelRatio);
        break;
    default:
        // A content that replaces the frame paints its own background.
        if (content_ && content_->replacesFrame())
            content_->paint(p, l.content, t.scheme.onSurface, c.devicePixelRatio);
        else
            paintFramed(p, l, c.devicePixelRatio);
        break;
    }
    p.restore();
}

bubble::Corners MessageBubble::frameCorners() const
{
    const MessageRowStyle& s = env_->theme.lists.message;
    const qreal r = s.bubbleRadius, tail = s.bubbleTailRadius;
    // A run's first and last rows get the full radius at their top and bottom on the tail side,
    // and inner rows get the tail radius there. One's own and others' bubbles put these on
    // opposite sides.
    const qreal top = flags_.firstOfRun ? r : tail, low = flags_.lastOfRun ? r : tail;
    return flags_.own ? bubble::Corners {r, top, low, r} : bubble::Corners {top, r, r, low};
}

void MessageBubble::paintFramed(QPainter& p, const Layout& l, qreal dpr) const
{
    const AppTheme& t = env_->theme;
    const MessageRowStyle& s = t.lists.message;
    // Outlined frames are border only. Filled ones get the bubble colour and, in the light theme,
    // a soft shadow.
    const bool outline = bubble::frameOf(dispatch_, message_) == bubble::Frame::Outline;
    const QColor text = textColor();
    p.setPen(Qt::NoPen);
    bubble::FrameLook look {frameCorners()};
    if (outline) {
        const QColor line = t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : t.scheme.onSurface;
        look.border = AppColors::withOpacity(line, 0.7);
    } else {
        look.fill = fill();
        if (!t.isDark())
            look.shadow = QColor::fromRgba(0x14000000);
    }
    bubble::paintFrame(p, QRectF(QPointF(0, 0), l.piece.size()), look);
    p.save();
    if (!l.innerName.isEmpty())
        paintNameLine(p, l.innerName);
    if (!l.quote.isEmpty()) {
        p.fillRect(QRectF(l.quote.left(), l.quote.top(), 3, l.quote.height()),
            flags_.own ? AppColors::withOpacity(QColor(Qt::white), 0.55) : AppColors::brandColor);
        drawBlock(p, *quoteName_, l.quote.topLeft() + QPointF(11, 1), int(l.quote.width() - 11), text, {});
        quotePreview_->layout(l.quote.width() - 11);
        quotePreview_->draw(&p, l.quote.topLeft() + QPointF(11, 19), AppColors::withOpacity(text, 0.65));
    }
    if (!l.frameBar.isEmpty())
        p.fillRect(l.frameBar, flags_.own ? AppColors::withOpacity(text, 0.45) : AppColors::brandColor);
    const int textW = int(std::ceil(l.bodyText.width()));
    switch (body_) {
    case Body::Recalled:
        AppIcons::paint(
            &p, QRectF(l.body.left(), l.body.top() + 3, 15, 15), u"prohibit"_s, AppColors::withOpacity(text, 0.6));
        drawBlock(p, *text_, l.bodyText.topLeft(), textW, AppColors::withOpacity(text, 0.6), {});
        break;
    case Body::TaskAction:
        AppIcons::paint(&p, QRectF(l.body.left(), l.body.top() + 1, 18, 18), u"check-circle"_s, text);
        drawBlock(p, *text_, l.bodyText.topLeft(), textW, text, s.link);
        break;
    case Body::Html: {
        // The cached picture needs an opaque fill under it. Outlined bubbles, and any case the
        // picture refuses, fall back to drawing the document, which also draws the selection.
        if (!outline && paintHtmlPicture(p, l, text, s.link, dpr))
            break;
        p.save();
        p.translate(l.body.topLeft());
        drawHtml(p, *htmlFor(l.body.width()), QRectF(0, 0, l.body.width(), l.body.height()), text, s.link, selStart_,
            selEnd_, s.textSelection);
        p.restore();
        break;
    }
    case Body::Image:
    case Body::ImageGrid:
    case Body::Video:
        paintMedia(p, l, dpr);
        break;
    default:
        if (content_)
            content_->paint(p, l.content, text, dpr);
        else if (text_) {
            // The selection is painted before the text so the glyphs stay on top.
            if (hasTextSelection() && selectable() == Selectable::Body)
                text_->drawSelection(p, l.bodyText.topLeft(), textW, selStart_, selEnd_, s.textSelection);
            drawBlock(p, *text_, l.bodyText.topLeft(), textW, text, s.link);
        }
        break;
    }
    if (!l.edited.isEmpty()) {
        const QColor c = AppColors::withOpacity(text, 0.5);
        AppIcons::paint(&p, QRectF(l.edited.left(), l.edited.top() + 3, 10, 10), u"note-pencil"_s,
            AppColors::withOpacity(text, 0.45));
        drawBlock(p, *edited_, l.edited.topLeft() + QPointF(14, 0), int(l.edited.width()), c, {});
        // The underline shows only when the history can be opened, matching actionAt's EditedMark.
        if (flags_.editHistory) {
            const qreal base = l.edited.bottom() - 1.5;
            p.setPen(QPen(AppColors::withOpacity(text, 0.35), 1));
            p.drawLine(QPointF(l.edited.left() + 14, base), QPointF(l.edited.right(), base));
            p.setPen(Qt::NoPen);
        }
    }
    if (!l.caption.isEmpty()) {
        if (hasTextSelection() && selectable() == Selectable::Caption)
            caption_->drawSelection(
                p, l.caption.topLeft(), int(l.caption.width()), selStart_, selEnd_, s.textSelection);
        drawBlock(p, *caption_, l.caption.topLeft(), int(l.caption.width()), text, s.link);
    }
    if (!l.footer.isEmpty())
        footer_.paint(p, l.footer.topLeft(), l.footer.width(), text, t.scheme.onSurfaceVariant, dpr);
    p.restore();
}

bool MessageBubble::paintHtmlPicture(
    QPainter& p, const Layout& l, const QColor& text, const QColor& link, qreal dpr) const
{
    // Drawn on the bubble's own opaque colour at the same sub-pixel position, the picture holds
    // exactly the pixels the document would paint there.
    const QColor under = fill();
    const auto at = bubble::devicePoint(p, l.body.topLeft());
    // A moving swipe would leave a picture per position.
    if (hasTextSelection() || swipe_ != 0 || under.alpha() != 255 || !at)
        return false;
    // The device position splits into a whole pixel and a phase rounded to 1/64 px: x 10.37 gives
    // pixel 10 and phase 24/64 = 0.375. Positions whose phases round alike share a picture.
    const QPoint pixel(int(std::floor(at->x())), int(std::floor(at->y())));
    const QPointF phase = QPointF(std::round((at->x() - pixel.x()) * 64), std::round((at->y() - pixel.y()) * 64)) / 64;
    // One extra device pixel on each axis holds what the phase shift pushes past the body.
    const QSize size(int(std::ceil(l.body.width() * dpr)) + 1, int(std::ceil(l.body.height() * dpr)) + 1);
    constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    // A 1000 × 1100 device-pixel picture at 4 bytes a pixel is 4.4 MB, over the 4 MiB cap, so it
    // is drawn directly instead.
    if (qint64(size.width()) * size.height() * 4 > kMaxBytes)
        return false;
    // The key holds everything the pixels depend on: the HTML's hash, the body size, the pixel
    // ratio, the phase, the three colours and the font.
    const QString key = QString::number(qHash(sanitizedHtml_), 16) + u'|' + QString::number(l.body.width()) + u'x'
        + QString::number(l.body.height()) + u'|' + QString::number(dpr) + u'|' + QString::number(phase.x()) + u','
        + QString::number(phase.y()) + u'|' + QString::number(text.rgba(), 16) + u',' + QString::number(link.rgba(), 16)
        + u',' + QString::number(under.rgba(), 16) + u'|' + env_->theme.lists.message.text.font().key();
    const QImage* picture = htmlPictures().object(key);
    if (!picture) {
        auto image = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(dpr);
        image->fill(under);
        QPainter q(image.get());
        q.setRenderHints(p.renderHints());
        // The phase is in device pixels, and the painter works in logical units, hence the
        // division by the pixel ratio.
        q.translate(phase / dpr);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, text);
        ctx.palette.setColor(QPalette::Link, link);
        ctx.clip = QRectF(0, 0, l.body.width(), l.body.height());
        htmlFor(l.body.width())->documentLayout()->draw(&q, ctx);
        q.end();
        picture = image.get();
        const int cost = std::max(1, int(image->sizeInBytes() / 1024));
        // QCache deletes an object it refuses, such as one costing more than the whole cache, so
        // `picture` must not be used after a refusal.
        if (!htmlPictures().insert(key, image.release(), cost))
            return false;
    }
    // Copied at the whole device pixel found above; the phase is already inside the picture.
    bubble::drawPixels(p, pixel, *picture, true);
    return true;
}

qreal MessageBubble::nameLineWidth() const
{
    const qreal name = name_ ? name_->naturalWidth() : 0;
    const qreal badge = badge_ ? badge_->naturalWidth() + 12 : 0;
    // An 80 px name and a 40 px badge take 80 + 6 + (40 + 12) = 138 px.
    return name + (name_ && badge_ ? 6 : 0) + badge;
}

void MessageBubble::paintNameLine(QPainter& p, const QRectF& line) const
{
    qreal x = line.left();
    if (name_) {
        const qreal w
            = std::min<qreal>(name_->naturalWidth(), line.width() - (badge_ ? badge_->naturalWidth() + 18 : 0));
        drawBlock(p, *name_, line.topLeft(), int(std::ceil(std::max<qreal>(1, w))) + 1,
            bubble::senderColor(message_.senderId), {});
        x += w + 6;
    }
    if (!badge_)
        return;
    // A 16 px chip centred vertically on the line, with 6 px of text padding on each side.
    const QRectF chip(x, line.top() + (line.height() - 16) / 2, badge_->naturalWidth() + 12, 16);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(AppColors::brandColor, 0.12));
    p.drawRoundedRect(chip, 8, 8);
    p.restore();
    drawBlock(p, *badge_, chip.topLeft() + QPointF(6, (16 - badge_->heightForWidth(int(chip.width()))) / 2),
        int(std::ceil(badge_->naturalWidth())) + 1, AppColors::brandColor, {});
}

void MessageBubble::paintPicture(QPainter& p, const QRectF& box, const QString& url, int decodeWidth, bool grid) const
{
    QImage image;
    ImageLoader::State state = ImageLoader::State::Loading;
    // A cached decode is used at once. Otherwise a request starts, and its state decides between
    // spinner and failure icon.
    if (!url.isEmpty() && env_->images) {
        image = env_->images->peek(url, decodeWidth);
        if (image.isNull())
            state = env_->images->request(url, decodeWidth);
    } else if (url.isEmpty() || !url.startsWith("http"_L1, Qt::CaseInsensitive)) {
        state = ImageLoader::State::Failed;
    }
    if (!image.isNull()) {
        p.drawImage(box, image, bubble::coverSource(image.size(), box.size()));
        return;
    }
    const bool failed = state == ImageLoader::State::Failed;
    // Grid tiles are opaque so the gaps between them stay visible; the dark theme gets dark tiles.
    const AppTheme& t = env_->theme;
    const MessageRowStyle& s = t.lists.message;
    const QColor tile = failed ? s.gridTileFailed : s.gridTile;
    // Single pictures wait on a translucent wash instead of the opaque grid tile.
    p.fillRect(box, grid ? tile : QColor::fromRgba(0x1F000000));
    if (failed) {
        const qreal size = grid ? 24 : 32;
        AppIcons::paint(&p, QRectF(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size)), u"image"_s,
            grid ? s.gridTileIcon : t.scheme.onSurfaceVariant);
    } else {
        // A still spinner: the list repaints when the picture arrives, not every frame.
        const qreal size = grid ? 20 : 22;
        p.setPen(QPen(env_->theme.scheme.onSurfaceVariant, 2));
        p.setBrush(Qt::NoBrush);
        // Angles are in 1/16 degree, so this draws a 270° arc starting at twelve o'clock.
        p.drawArc(QRectF(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size)), 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
    }
}

QImage MessageBubble::posterImage(const QString& url) const
{
    // Once poster_ holds a decoded image, no further lookups happen.
    if (!poster_.isNull() || !env_->posters || url.isEmpty())
        return poster_;
    if (const auto bytes = env_->posters->peek(url)) {
        QImage image = QImage::fromData(*bytes);
        // Posters wider than 640 px are scaled down once here, so each paint handles at most that
        // width.
        if (!image.isNull() && image.width() > 640)
            image = image.scaledToWidth(640, Qt::SmoothTransformation);
        poster_ = image;
    } else if (!posterAsked_) {
        // One fetch per bubble; later calls only peek again.
        posterAsked_ = true;
        fetchPoster(env_->posters, url, env_->mediaArrived);
    }
    return poster_;
}

void MessageBubble::paintMedia(QPainter& p, const Layout& l, qreal dpr) const
{
    if (l.media.isEmpty())
        return;
    // Videos never use small tiles.
    const bool thumbs = flags_.thumbTiles && body_ != Body::Video;
    const int decode = bubble::chatMediaDecodeWidth(thumbs ? bubble::kThumbTile : mediaWidth(), dpr);
    // The media are composed once per state of their pictures (the bubble's rounded corners,
    // tiles, overlays) and then copied: a rounded clip over large fills is the costliest thing a
    // history paints. The picture is keyed by everything it shows, so a rebuilt row finds it.
    const bubble::Corners corners = frameCorners();
    QString key = message_.id + u'|' + QString::number(dpr) + u'|' + QString::number(l.media.width()) + u'x'
        + QString::number(l.media.height()) + u'@' + QString::number(l.media.top()) + u'|'
        + QString::number(corners.topLeft) + u',' + QString::number(corners.topRight) + u','
        + QString::number(corners.bottomRight) + u',' + QString::number(corners.bottomLeft) + u'|'
        + (thumbs ? u't' : u'f');
    // The theme's colours of waiting and failed tiles.
    const MessageRowStyle& style = env_->theme.lists.message;
    for (const QColor& c :
        {style.gridTile, style.gridTileFailed, style.gridTileIcon, env_->theme.scheme.onSurfaceVariant})
        key += QString::number(c.rgba(), 16) + u',';
    // Each picture adds its URL and a state letter: f without a loader or URL, l while not
    // decoded, r when ready. When a picture arrives the key changes and the media are composed
    // again.
    const auto stateOf = [&](const QString& url) {
        key += url;
        if (!env_->images || url.isEmpty())
            return u'f';
        return env_->images->peek(url, decode).isNull() ? u'l' : u'r';
    };
    if (body_ == Body::Image)
        key += stateOf(file_ ? file_->url : QString());
    else if (body_ == Body::ImageGrid)
        for (int i = 0; i < l.tiles.size(); ++i)
            key += stateOf(files_[i].url);
    else
        key += file_->url + file_->fileName + (posterImage(file_->url).isNull() ? u'l' : u'r');
    // When the bubble's own copy is stale, the shared cache is checked first; another build of
    // this row may already have put the image there.
    if (mediaKey_ != key || mediaImage_.isNull()) {
        if (const QImage* cached = composedMedia().object(key)) {
            mediaImage_ = *cached;
            mediaKey_ = key;
        }
    }
    if (mediaKey_ != key || mediaImage_.isNull()) {
        // Composed at the media's size in device pixels, starting transparent.
        auto image = std::make_unique<QImage>((l.media.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(dpr);
        image->fill(Qt::transparent);
        QPainter m(image.get());
        m.setRenderHint(QPainter::Antialiasing);
        m.setRenderHint(QPainter::SmoothPixmapTransform);
        // Painting then uses piece coordinates, so the bubble's rounded outline clips the media's
        // outer corners.
        m.translate(-l.media.topLeft());
        m.setClipPath(bubble::roundedPath(QRectF(QPointF(0, 0), l.piece.size()), corners));
        if (thumbs) {
            // Each small tile is clipped to its own 12 px rounded rectangle.
            const QList<QRectF> tiles = body_ == Body::Image ? QList<QRectF> {l.media} : l.tiles;
            for (int i = 0; i < tiles.size(); ++i) {
                QPainterPath clip;
                clip.addRoundedRect(tiles[i], 12, 12);
                m.save();
                m.setClipPath(clip, Qt::IntersectClip);
                paintPicture(
                    m, tiles[i], body_ == Body::Image ? (file_ ? file_->url : QString()) : files_[i].url, decode, true);
                m.restore();
            }
        } else if (body_ == Body::Image) {
            paintPicture(m, l.media, file_->url, decode, false);
        } else if (body_ == Body::ImageGrid) {
            // The grid as a whole gets 12 px rounded corners inside the bubble's outline.
            QPainterPath clip;
            clip.addRoundedRect(l.media, 12, 12);
            m.setClipPath(clip, Qt::IntersectClip);
            for (int i = 0; i < l.tiles.size(); ++i)
                paintPicture(m, l.tiles[i], files_[i].url, decode, true);
            const int extra = bubble::gridExtra(int(files_.size()));
            // When there are more files than tiles, the last tile is darkened and shows "+N".
            if (extra > 0 && !l.tiles.isEmpty()) {
                const QRectF last = l.tiles.last();
                m.fillRect(last, AppColors::withOpacity(QColor(Qt::black), 0.54));
                m.setPen(Qt::white);
                m.setFont(appFont(20, 700));
                m.drawText(last, Qt::AlignCenter, u"+"_s + QString::number(extra));
            }
        } else {
            paintVideoTile(m, l.media, posterImage(file_->url), file_->fileName);
        }
        m.end();
        // mediaImage_ keeps its own reference, so eviction from the cache does not take the
        // picture away from this bubble.
        mediaImage_ = *image;
        mediaKey_ = key;
        const int cost = std::max(1, int(image->sizeInBytes() / 1024));
        composedMedia().insert(key, image.release(), cost);
    }
    bubble::drawPicture(p, l.media.topLeft(), mediaImage_);
    // The reaction pill is not in the key; it is painted on top each time, so reaction changes do
    // not recompose the media.
    if (!l.pill.isEmpty()) {
        bubble::FrameLook pill {bubble::Corners::all(l.pill.height() / 2),
            AppColors::withOpacity(QColor(Qt::black), 0.6), {}, QColor::fromRgba(0x33000000)};
        pill.shadowRadius = 20;
        bubble::paintFrame(p, l.pill, pill);
        pillChips_.paint(p, l.pill.topLeft() + QPointF(8, 4), true, Qt::white, dpr);
    }
}

void MessageBubble::paintSticker(QPainter& p, const Layout& l, qreal dpr) const
{
    const AppTheme& t = env_->theme;
    const bool dark = t.isDark();
    const StatusSticker& st = *dispatch_.sticker;
    const QRectF box(QPointF(0, 0), l.piece.size());
    p.setPen(Qt::NoPen);
    // The card is tinted with the sticker's colour, more strongly in the dark theme.
    bubble::paintFrame(p, box,
        {bubble::Corners::all(18),
            st.tintOn(dark ? QColor::fromRgba(0xFF1A2332) : QColor(Qt::white), dark ? 0.16 : 0.05),
            AppColors::withOpacity(st.color, dark ? 0.34 : 0.18), cardShadow(dark)});
    bubble::paintFrame(
        p, l.tile, {bubble::Corners::all(12), AppColors::withOpacity(st.color, dark ? 0.26 : 0.13), {}, {}});
    // A 22 px emoji picture, or the emoji as text in the sticker's colour when no picture comes
    // back.
    const QPixmap pm = emojiPixmap(st.emoji, 22, dpr);
    if (!pm.isNull()) {
        p.drawPixmap(l.tile.center() - QPointF(11, 11), pm);
    } else {
        p.setPen(st.color);
        p.setFont(appFont(18));
        p.drawText(l.tile, Qt::AlignCenter, st.emoji);
        p.setPen(Qt::NoPen);
    }
    drawBlock(p, *label_, l.label.topLeft(), int(std::ceil(l.label.width())), st.labelColor(dark), {});
    footer_.paint(p, l.footer.topLeft(), l.footer.width(), t.lists.message.cardText, t.scheme.onSurfaceVariant, dpr);
}

void MessageBubble::paintBuzz(QPainter& p, const Layout& l, qreal dpr) const
{
    const AppTheme& t = env_->theme;
    const bool dark = t.isDark();
    const QRectF box(QPointF(0, 0), l.piece.size());
    const QColor base = dark ? QColor::fromRgba(0xFF1A2332) : QColor(Qt::white);
    p.setPen(Qt::NoPen);
    bubble::paintFrame(p, box,
        {bubble::Corners::all(18), alphaBlend(AppColors::withOpacity(AppColors::dangerColor, dark ? 0.18 : 0.06), base),
            AppColors::withOpacity(AppColors::dangerColor, dark ? 0.40 : 0.22), cardShadow(dark)});
    const QColor accent = dark ? alphaBlend(QColor::fromRgba(0x57FFFFFF), AppColors::dangerColor)
                               : alphaBlend(QColor::fromRgba(0x22000000), AppColors::dangerColor);
    const QColor textBase = t.lists.message.cardText;
    bubble::paintFrame(p, l.tile,
        {bubble::Corners::all(12), AppColors::withOpacity(AppColors::dangerColor, dark ? 0.28 : 0.14), {}, {}});
    AppIcons::paint(&p, QRectF(l.tile.center() - QPointF(11, 11), QSizeF(22, 22)), u"bell-ringing"_s, accent);
    drawBlock(p, *label_, l.label.topLeft(), int(std::ceil(l.label.width())), accent, {});
    subLabel_->draw(
        p, l.subLabel.topLeft(), int(std::ceil(l.subLabel.width())), AppColors::withOpacity(textBase, 0.7), {});
    footer_.paint(p, l.footer.topLeft(), l.footer.width(), textBase, t.scheme.onSurfaceVariant, dpr);
}

QString MessageBubble::linkAt(QPoint point, int width) const
{
    const Layout& l = layoutFor(width);
    const QPointF at = QPointF(point) - l.piece.topLeft();
    // Only points over the text area count. HTML anchors are resolved relative to body, plain-text
    // links relative to bodyText.
    if (!l.bodyText.contains(at) || l.body.isEmpty())
        return {};
    QString link;
    if (body_ == Body::Html) {
        QTextDocument* doc = htmlFor(l.body.width());
        link = doc->documentLayout()->anchorAt(at - l.body.topLeft());
    } else if (body_ == Body::Text && text_) {
        link = text_->linkAt(at - l.bodyText.topLeft(), int(std::ceil(l.bodyText.width())));
    }
    // A mention of everybody is drawn as one but acts as plain text.
    return isLiveLink(link) ? link : QString();
}

int MessageBubble::actionAt(QPoint point, int width) const
{
    const Layout& l = layoutFor(width);
    // The avatar is tested first because it lies outside the piece.
    if (l.avatar.contains(point))
        return encodeBubbleAction(BubbleAction::Avatar);
    if (!l.piece.contains(point))
        return 0;
    const QPointF at = QPointF(point) - l.piece.topLeft();
    // Tested in this order: content, reaction pill, footer chips, quote, edited mark, media; the
    // first hit wins.
    if (content_ && l.content.contains(at)) {
        const int action = content_->actionAt(at - l.content.topLeft(), l.content.size());
        if (action)
            return encodeBubbleAction(BubbleAction::Content, action);
    }
    if (!l.pill.isEmpty() && l.pill.contains(at)) {
        const QList<QRectF> chips = pillChips_.chipRects(l.pill.topLeft() + QPointF(8, 4));
        for (int i = 0; i < chips.size(); ++i) {
            // Each pill chip is hit 2 px wider and 4 px taller on every side.
            if (chips[i].adjusted(-2, -4, 2, 4).contains(at))
                return encodeBubbleAction(BubbleAction::Reaction, i);
        }
        // A miss inside the pill returns no action instead of reaching the media below it.
        return 0;
    }
    if (!l.footer.isEmpty() && l.footer.contains(at) && !footer_.chips().isEmpty()) {
        const QList<QRectF> chips
            = footer_.chips().chipRects(l.footer.topLeft() + footer_.chipsOrigin(l.footer.width()));
        for (int i = 0; i < chips.size(); ++i) {
            if (chips[i].contains(at))
                return encodeBubbleAction(BubbleAction::Reaction, i);
        }
    }
    if (!l.quote.isEmpty() && l.quote.contains(at))
        return encodeBubbleAction(BubbleAction::Quote);
    if (flags_.editHistory && !l.edited.isEmpty() && l.edited.contains(at))
        return encodeBubbleAction(BubbleAction::EditedMark);
    if (!l.media.isEmpty() && l.media.contains(at)) {
        if (body_ == Body::Video)
            return encodeBubbleAction(BubbleAction::Video);
        if (body_ == Body::Image)
            return encodeBubbleAction(BubbleAction::Image, 0);
        // Grid tiles return their index; a point in a gap between tiles falls through to 0.
        for (int i = 0; i < l.tiles.size(); ++i) {
            if (l.tiles[i].contains(at))
                return encodeBubbleAction(BubbleAction::Image, i);
        }
    }
    return 0;
}

int MessageBubble::textPositionAt(QPoint point, int width) const
{
    const Layout& l = layoutFor(width);
    const QPointF at = QPointF(point) - l.piece.topLeft();
    // Only plain-text bodies report positions; anything else gives −1.
    if (body_ != Body::Text || !text_ || !l.bodyText.contains(at))
        return -1;
    return text_->positionAt(at - l.bodyText.topLeft(), int(std::ceil(l.bodyText.width())));
}

MessageBubble::Selectable MessageBubble::selectable() const
{
    // Cards with content are never selectable. After that come the text body, the HTML body and a
    // media caption, in that order.
    if (content_)
        return Selectable::None;
    if (body_ == Body::Text && text_ && !text_->isEmpty())
        return Selectable::Body;
    if (body_ == Body::Html)
        return Selectable::Html;
    if (caption_ && !caption_->isEmpty() && (body_ == Body::Image || body_ == Body::ImageGrid || body_ == Body::Video))
        return Selectable::Caption;
    return Selectable::None;
}

bool MessageBubble::hasSelectableText() const
{
    return selectable() != Selectable::None;
}

int MessageBubble::textCursorAt(QPoint point, int width, bool clamped) const
{
    const Selectable part = selectable();
    if (part == Selectable::None)
        return -1;
    const Layout& l = layoutFor(width);
    const QPointF at = QPointF(point) - l.piece.topLeft();
    switch (part) {
    case Selectable::Body:
        // Clamped lookups accept points outside the part, so a drag can continue past its edge.
        if (!clamped && !l.bodyText.contains(at))
            return -1;
        return text_->cursorAt(at - l.bodyText.topLeft(), int(std::ceil(l.bodyText.width())));
    case Selectable::Caption:
        if (l.caption.isEmpty() || (!clamped && !l.caption.contains(at)))
            return -1;
        return caption_->cursorAt(at - l.caption.topLeft(), int(l.caption.width()));
    case Selectable::Html: {
        if (!clamped && !l.body.contains(at))
            return -1;
        return htmlCursorAt(*htmlFor(l.body.width()), at - l.body.topLeft(), l.body.height(), clamped);
    }
    case Selectable::None:
        break;
    }
    return -1;
}

int MessageBubble::selectableLength() const
{
    switch (selectable()) {
    case Selectable::Body:
        return int(text_->text().size());
    case Selectable::Caption:
        return int(caption_->text().size());
    case Selectable::Html:
        // The text does not depend on the width: any laid-out width will do.
        return htmlFor(htmlWidth_ > 0 ? htmlWidth_ : 400)->characterCount() - 1;
    case Selectable::None:
        break;
    }
    return 0;
}

void MessageBubble::setTextSelection(int start, int end)
{
    const int size = selectableLength();
    // The ends are ordered and clamped to the part's length: start 10 and end 3 on a 5-character
    // text give 3 and 5.
    selStart_ = std::clamp(std::min(start, end), 0, size);
    selEnd_ = std::clamp(std::max(start, end), 0, size);
}

QString MessageBubble::selectedText() const
{
    if (!hasTextSelection())
        return {};
    switch (selectable()) {
    case Selectable::Body:
        return text_->text().mid(selStart_, selEnd_ - selStart_);
    case Selectable::Caption:
        return caption_->text().mid(selStart_, selEnd_ - selStart_);
    case Selectable::Html:
        return htmlSelectedText(*htmlFor(htmlWidth_ > 0 ? htmlWidth_ : 400), selStart_, selEnd_);
    case Selectable::None:
        break;
    }
    return {};
}

QRect MessageBubble::avatarRect(int width) const
{
    return layoutFor(width).avatar.toAlignedRect();
}

QRect MessageBubble::pieceRect(int width) const
{
    return layoutFor(width).piece.toAlignedRect();
}

QRectF MessageBubble::chipRect(int width, int index) const
{
    const Layout& l = layoutFor(width);
    QList<QRectF> chips;
    // The pill's chips, when there is a pill, are the ones actionAt indexes; otherwise the
    // footer's. The rectangles are returned in row coordinates.
    if (!l.pill.isEmpty())
        chips = pillChips_.chipRects(l.pill.topLeft() + QPointF(8, 4));
    else if (!l.footer.isEmpty())
        chips = footer_.chips().chipRects(l.footer.topLeft() + footer_.chipsOrigin(l.footer.width()));
    if (index < 0 || index >= chips.size())
        return {};
    return chips[index].translated(l.piece.topLeft());
}

QString MessageBubble::chipTooltip(int index) const
{
    // The same choice as chipRect, so an index from actionAt names the same group.
    const auto& groups = pillChips_.isEmpty() ? footer_.chips().groups() : pillChips_.groups();
    return index >= 0 && index < groups.size() ? groups[index].tooltip() : QString();
}

bool MessageBubble::canSwipe() const
{
    if (message_.recalled)
        return false;
    switch (dispatch_.piece) {
    case Piece::SystemLine:
    case Piece::CallLog:
        return false;
    default:
        // Anything else can be swiped unless its content type is System.
        return message_.contentType != ContentType::System;
    }
}

QString MessageBubble::plainText() const
{
    if (body_ == Body::Html) {
        // A throw-away document built from freshly sanitised HTML, so html_ and its width stay
        // untouched.
        QTextDocument doc;
        doc.setHtml(HtmlSanitizer::sanitize(message_.content));
        return doc.toPlainText();
    }
    if (body_ == Body::Text && text_)
        return text_->text();
    return message_.content;
}

} // namespace tl
