/*
 * Draws a bot or topic post as a rounded card in the message list: a header, one kind of content
 * chosen by `kindOf`, an optional caption, wrapping reaction chips, and a comments section with
 * the last three comments and the thread and comment links. `layoutFor` computes every rectangle
 * for a width and keeps it in `layout_` until the width changes. `paint`, `linkAt`,
 * `textCursorAt`, `actionAt` and the avatar rects all read that layout, so hit areas match what is
 * drawn. HTML goes through a lazily built `QTextDocument` and is painted from opaque tiles held in
 * a process-wide cache bounded by bytes, keyed by the card's serial, which the destructor purges.
 * Fill and stroke are split into a straight middle and two rounded ends, so a tall card costs only
 * its clipped part.
 */
#include "src/features/chat/widgets/bot_post_card.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/widgets/bot_post_rules.h"
#include "src/features/chat/widgets/bubble_text_selection.h"
#include "src/features/chat/widgets/html_sanitizer.h"
#include "src/features/chat/widgets/linkable_text.h"
#include "src/features/chat/widgets/video_thumbnail.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <atomic>

using namespace Qt::StringLiterals;

namespace tl {

namespace {
// `kSide` and `kVertical` are the row's margins around the card, `kPadX` and `kPadY` the card's
// inner padding, and `kHeader` the header row's height.
constexpr qreal kSide = 12, kVertical = 6, kPadX = 14, kPadY = 12, kHeader = 26;

// A 14 px text size with a 21 px line.
constexpr qreal kTextPx = 14, kTextLine = kTextPx * 1.5, kRadius = 14;
constexpr int kTileHeight = 512; // logical pixels of rendered HTML per tile

// `Recalled` and `Grid` are decided before the content type, in `kindOf`.
enum class ContentKind { Recalled, Grid, Html, Image, Video, File, Text };

// Rendered stretches of bot HTML, shared by every card of the process and bounded by their bytes:
// a repaint copies tiles instead of laying out and shaping the document's text again.
struct TileKey {
    // Each card gets its own serial from `nextSerial`, so two cards with the same HTML never share
    // or evict each other's tiles by key.
    quint64 card = 0;
    int width = 0;
    // The device pixel ratio is rounded to hundredths, e.g. 1.25 becomes 125, so it can be a
    // whole-number key.
    int dpr = 0; // × 100
    int index = 0;
    // Opaque tiles are filled with this colour, so a highlighted card or a theme change draws into
    // different tiles.
    QRgb surface = 0; // the card's colour under the text: tiles are opaque
    bool operator==(const TileKey&) const = default;
};
size_t qHash(const TileKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.card, k.width, k.dpr, k.index, k.surface);
}
QCache<TileKey, QImage>& htmlTiles()
{
    // The cost unit is KiB, so the bound is 48 MiB. Example: a 512×512 logical tile at ratio 2 has
    // 1024×1024 pixels of 4 bytes, a cost of 4096.
    static QCache<TileKey, QImage> cache(48 * 1024); // cost in KiB
    return cache;
}
// The atomic increment hands every card a distinct serial, starting at 1.
std::atomic<quint64> nextSerial {1};

QFont textFont()
{
    return appFont(kTextPx);
}

// The parts of a rounded card that lie in `clip`: the straight middle as plain rectangles, the
// rounded ends through the path clipped to them, so a tall card costs only what shows of it.
struct CardParts {
    QRectF middle, top, bottom;
};
CardParts cardParts(const QRectF& card, const QRectF& clip)
{
    // The middle leaves out a `kRadius`-high strip at each end. The end rects reach 1 px past the
    // sides, and the bottom one 2 px lower, so antialiased edges and the stroke fall inside them.
    // Each part is empty when the clip misses it.
    return {QRectF(card.left(), card.top() + kRadius, card.width(), card.height() - 2 * kRadius).intersected(clip),
        QRectF(card.left() - 1, card.top() - 1, card.width() + 2, kRadius + 1).intersected(clip),
        QRectF(card.left() - 1, card.bottom() - kRadius, card.width() + 2, kRadius + 2).intersected(clip)};
}

void fillCard(QPainter& p, const QPainterPath& frame, const CardParts& parts, const QColor& colour)
{
    // The straight middle is filled as a plain rectangle; only the ends pay for filling the
    // rounded path, clipped to each end.
    if (!parts.middle.isEmpty())
        fillInBands(p, parts.middle.toAlignedRect(), colour);
    for (const QRectF& end : {parts.top, parts.bottom}) {
        if (end.isEmpty())
            continue;
        p.save();
        p.setClipRect(end, Qt::IntersectClip);
        p.fillPath(frame, colour);
        p.restore();
    }
}

void strokeCard(
    QPainter& p, const QPainterPath& frame, const QRectF& card, const CardParts& parts, const QColor& colour)
{
    if (!parts.middle.isEmpty()) {
        // The 1-px pen centred on the sides covers half of the two columns at each side, as the
        // stroke of the outline would.
        QColor half = colour;
        half.setAlphaF(colour.alphaF() * 0.5f);
        const QRect rows = parts.middle.toAlignedRect();
        // Four 1-px columns at half alpha, two around each side, imitate the antialiased 1-px
        // stroke of the outline along the middle.
        for (const int x : {int(card.left()) - 1, int(card.left()), int(card.right()) - 1, int(card.right())})
            fillInBands(p, QRect(x, rows.top(), 1, rows.height()), half);
    }
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    // The ends draw the whole frame clipped to their strip, so the corners get a true rounded
    // stroke.
    for (const QRectF& end : {parts.top, parts.bottom}) {
        if (end.isEmpty())
            continue;
        p.save();
        p.setClipRect(end, Qt::IntersectClip);
        p.drawPath(frame);
        p.restore();
    }
}

// One line of a comment: the text, simplified and cut to `width` with an ellipsis, keeping the
// live links of what stays (a cut link still opens its whole address).
std::unique_ptr<list::TextBlock> commentBlock(const QString& text, const QFont& font, qreal width)
{
    // Whitespace is collapsed first, so a multi-line comment becomes one line before it is cut.
    const LinkedText linked = linkedText(linkable::parse(text.simplified()), false);
    const QString shown = QFontMetricsF(font).elidedText(linked.shown, Qt::ElideRight, width);
    // When the text is cut, the last character shown is the ellipsis, so one fewer original
    // character is kept. Example: 7 shown including "…" gives kept = 6, and a link at 4 of length
    // 10 shrinks to length 2 with its full url.
    const int kept = shown == linked.shown ? int(shown.size()) : int(shown.size()) - 1;
    QList<list::TextBlock::Link> links;
    for (const list::TextBlock::Link& link : linked.links) {
        // Links that start at or after the cut are dropped.
        if (link.start < kept)
            links.append({link.start, std::min(link.length, kept - link.start), link.url});
    }
    return std::make_unique<list::TextBlock>(shown, font, 0, links);
}

ContentKind kindOf(const Message& m)
{
    // Recalled wins over every content type, and a multi-image message is a grid whatever its
    // type.
    if (m.recalled)
        return ContentKind::Recalled;
    if (m.isMultiImage())
        return ContentKind::Grid;
    switch (m.contentType.value()) {
    case ContentType::Html:
        return ContentKind::Html;
    case ContentType::Image:
        return ContentKind::Image;
    case ContentType::Video:
        return ContentKind::Video;
    case ContentType::File:
        return ContentKind::File;
    default:
        return ContentKind::Text;
    }
}
} // namespace

struct BotPostCard::Layout {
    // A width of −1 matches no real width, so the first `layoutFor` call always builds a layout.
    int width = -1;
    int height = 0;
    // Sections a card lacks stay as null rects; paint and the hit tests skip them through
    // `isEmpty` or `contains`.
    QRectF card, header, content, caption, reactions, divider, more, actions, threadLink, commentLink;
    QList<QRectF> cells; // grid cells or the single picture / video / file box
    QList<QRectF> chips;
    QList<QRectF> commentRows;
    QList<QRectF> commentTexts; // each comment's own text, beside its author
    // Parallel to `commentRows` and `commentTexts`; a null entry marks a recalled comment, drawn
    // as plain italic text.
    std::vector<std::unique_ptr<list::TextBlock>> commentBlocks;
    qreal contentWidth = 0;
    // `pictureLayoutStale` compares this with the loader's current failure state, to tell when the
    // layout must be rebuilt.
    bool pictureFailed = false; // a single picture laid out as its error box
};

BotPostCard::BotPostCard(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env,
    QList<Message> comments, bool isTopicPost, bool canComment)
    : MessageBubble(std::move(message), flags, std::move(env))
    , comments_(std::move(comments))
    , topic_(isTopicPost)
    , canComment_(canComment)
    , serial_(nextSerial++)
{
    const ContentKind kind = kindOf(this->message());
    // HTML passes through `botpost::sanitizeHtml` and then `HtmlSanitizer`; only HTML cards keep a
    // non-empty `html_`, which the HTML-specific branches test.
    if (kind == ContentKind::Html)
        html_ = HtmlSanitizer::sanitize(botpost::sanitizeHtml(this->message().content));
    if (kind == ContentKind::Text) {
        const LinkedText linked = linkedText(linkable::parse(this->message().content), false);
        postText_ = std::make_unique<list::TextBlock>(linked.shown, textFont(), kTextLine, linked.links);
    }
    // Pictures, grids (the first file's) and videos carry their caption below.
    std::optional<FileMetadata> captioned;
    // For a grid, the caption comes from the first file only.
    if (kind == ContentKind::Grid) {
        if (const auto files = bubble::filesOf(this->message()); files && !files->isEmpty())
            captioned = files->first();
    } else if (kind == ContentKind::Image || kind == ContentKind::Video) {
        captioned = bubble::fileOf(this->message());
    }
    // A caption that is missing or blank after trimming gets no block, and so no layout space.
    if (captioned && !captioned->caption.value_or(QString()).trimmed().isEmpty())
        caption_ = std::make_unique<list::TextBlock>(*captioned->caption, textFont(), kTextLine);
}

BotPostCard::~BotPostCard()
{
    // Only HTML cards ever put tiles into the cache.
    if (html_.isEmpty())
        return;
    QCache<TileKey, QImage>& tiles = htmlTiles();
    // `keys()` returns a copy, so removing entries inside the loop is fine; the cost grows with
    // the number of tiles cached by all cards.
    for (const TileKey& k : tiles.keys()) {
        if (k.card == serial_)
            tiles.remove(k);
    }
}

QSize BotPostCard::computeNaturalSize() const
{
    // Fixed; the real height comes from `computeHeight` for a given width.
    return {320, 120};
}

int BotPostCard::computeHeight(int width) const
{
    return layoutFor(width).height;
}

QRectF BotPostCard::cardRect(int width) const
{
    return layoutFor(width).card;
}

QTextDocument* BotPostCard::document(qreal width) const
{
    // The document is built once and laid out again only when the width changes. `docWidth_`
    // records the last width, which the selection helpers reuse.
    if (!doc_) {
        doc_ = std::make_unique<QTextDocument>();
        doc_->setDocumentMargin(0);
        doc_->setDefaultFont(appFont(14));
        // Links take the card's green: the importer would give them the application's link colour,
        // unreadable on the dark card.
        doc_->setDefaultStyleSheet(u"a { color: #0E9F5D; }"_s);
        doc_->setHtml(html_);
    }
    if (docWidth_ != width) {
        doc_->setTextWidth(width);
        docWidth_ = width;
    }
    return doc_.get();
}

QStringList BotPostCard::commentLines() const
{
    QStringList out;
    const qsizetype n = comments_.size();
    // With more than three comments, a leading line counts the hidden ones: 5 comments give "2"
    // hidden, then comments 3–5, then the action line.
    if (n > 3)
        out.append(u"Xem thêm %1 phản hồi…"_s.arg(n - 3));
    for (qsizetype i = std::max<qsizetype>(0, n - 3); i < n; ++i) {
        const Message& c = comments_[i];
        out.append(c.sender.displayName + u"  "_s + (c.recalled ? u"Bình luận đã thu hồi"_s : c.content));
    }
    // The action line holds the reply count, the separator only when both parts exist, and the
    // comment prompt only for users who may comment; it can end up empty.
    QString actions;
    if (n > 0)
        actions = QString::number(n) + u" phản hồi"_s;
    if (n > 0 && canComment_)
        actions += u"  ·  "_s;
    if (canComment_)
        actions += n > 0 ? u"Thêm bình luận"_s : u"Bình luận"_s;
    out.append(actions);
    return out;
}

const BotPostCard::Layout& BotPostCard::layoutFor(int width) const
{
    // A layout is reused only for the same width; any other width rebuilds it and drops the old
    // one.
    if (layout_ && layout_->width == width)
        return *layout_;
    auto l = std::make_unique<Layout>();
    l->width = width;
    const BubbleEnvironment& env = *environment();
    // The card is at least 80 px wide. Example: width 400 gives a card at x 12, 376 wide, with
    // content at x 26, 348 wide; the header sits at y 18 and the content at y 54.
    l->card = QRectF(kSide, kVertical, std::max<qreal>(80, width - 2 * kSide), 0);
    const qreal x = l->card.left() + kPadX;
    const qreal w = l->card.width() - 2 * kPadX;
    l->contentWidth = w;
    qreal y = l->card.top() + kPadY;
    l->header = QRectF(x, y, w, kHeader);
    y += kHeader + 10;
    const qreal maxH = botpost::mediaMaxHeight(env.wide, 1000);
    const Message& m = message();
    const auto file = bubble::fileOf(m);
    switch (kindOf(m)) {
    case ContentKind::Recalled: {
        // The height is measured with room for wrapping, then taken ×1.2 and rounded up.
        const QRectF r = QFontMetricsF(textFont()).boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, recalledText_);
        l->content = QRectF(x, y, w, std::ceil(r.height() * 1.2));
        break;
    }
    case ContentKind::Text:
        l->content = QRectF(x, y, w, postText_->heightForWidth(int(w)));
        break;
    case ContentKind::Html:
        l->content = QRectF(x, y, w, std::ceil(document(w)->size().height()));
        break;
    case ContentKind::Grid: {
        // The cell count comes from the file count; the height follows the grid's aspect ratio,
        // capped at `maxH`. The cells are moved into card coordinates.
        const int shown = botpost::gridShown(int(bubble::filesOf(m).value_or(QList<FileMetadata> {}).size()));
        const qreal h = std::min(w / botpost::gridAspect(shown), qreal(maxH));
        l->content = QRectF(x, y, w, h);
        for (const QRectF& c : botpost::gridCells(shown, w, h))
            l->cells.append(c.translated(x, y));
        break;
    }
    case ContentKind::Image: {
        // Without file metadata, `content` stays null: `y` does not move and the caption is
        // skipped.
        if (!file)
            break;
        qreal bw = w, bh = maxH;
        l->pictureFailed = env.images && env.images->hasFailed(file->url);
        // A failed load lays out an 80 px error box across the width.
        if (l->pictureFailed) {
            bh = 80;
        } else if (file->width.value_or(0) >= 1 && file->height.value_or(0) >= 1) {
            const qreal aspect = qreal(*file->width) / qreal(*file->height);
            bh = std::min(w / aspect, qreal(maxH));
            bw = std::min(w, bh * aspect);
        }
        l->content = QRectF(x, y, w, bh);
        l->cells.append(QRectF(x + (w - bw) / 2, y, bw, bh));
        break;
    }
    case ContentKind::Video:
        if (!file)
            break;
        // Videos take 16:9 of the width, capped at `maxH`.
        l->content = QRectF(x, y, w, std::min(w * 9 / 16, qreal(maxH)));
        l->cells.append(l->content);
        break;
    case ContentKind::File:
        if (!file)
            break;
        l->content = QRectF(x, y, w, 52);
        l->cells.append(l->content);
        break;
    }
    // `y` moves past the content only when some content was laid out.
    y = l->content.isNull() ? y : l->content.bottom();
    if (caption_ && !l->content.isNull()) {
        l->caption = QRectF(x, y + 6, w, caption_->heightForWidth(int(w)));
        y = l->caption.bottom();
    }
    // Reaction pills, wrapping.
    const QList<bubble::ReactionGroup> groups = bubble::groupReactions(m.reactions);
    if (!groups.isEmpty()) {
        y += 10;
        qreal cx = x;
        const QFontMetricsF fm(appFont(12, 600));
        for (const bubble::ReactionGroup& g : groups) {
            // Chip width = 8 padding + 16 emoji + 4 gap + count width + 8 padding.
            const qreal cw = 8 + 16 + 4 + fm.horizontalAdvance(QString::number(g.reactions.size())) + 8;
            // A chip that would overflow wraps to a new 28 px line, unless it is the first on its
            // line, which stays put even when too wide.
            if (cx + cw > x + w && cx > x) {
                cx = x;
                y += 24 + 4;
            }
            l->chips.append(QRectF(cx, y, cw, 24));
            cx += cw + 6;
        }
        y += 24;
    }
    // Comments. A card that neither lists comments nor takes them (a thread's root) ends here.
    const qsizetype n = comments_.size();
    // With no comments and no right to comment, the card ends after the content and reactions: no
    // divider and no action row.
    if (n == 0 && !canComment_) {
        l->card.setHeight(std::ceil(y + kPadY - l->card.top()));
        l->height = int(std::ceil(l->card.bottom() + kVertical));
        layout_ = std::move(l);
        return *layout_;
    }
    y += 10;
    l->divider = QRectF(x, y, w, 1);
    y += 1;
    if (n > 0) {
        y += 6;
        if (n > 3) {
            l->more = QRectF(x, y, w, 18);
            y += 18;
        }
        const QFont bold = appFont(12, 700), body = appFont(12);
        // Only the last three comments get rows, each 36 px high with 8 px above it.
        for (qsizetype i = std::max<qsizetype>(0, n - 3); i < n; ++i) {
            y += 8;
            const QRectF row(x, y, w, 36);
            l->commentRows.append(row);
            const Message& cm = comments_[i];
            const qreal tx = row.left() + 30, tw = row.width() - 30;
            // The author's name and two spaces take at most the whole text width. The comment text
            // starts after them, 18 px high and at least 1 px wide.
            const qreal ww = std::min(tw, QFontMetricsF(bold).horizontalAdvance(cm.sender.displayName + u"  "_s));
            const QRectF text(tx + ww, row.top(), std::max<qreal>(1, tw - ww), 18);
            l->commentTexts.append(text);
            // Recalled comments get no block; `paint` and `linkAt` test for that null.
            l->commentBlocks.push_back(cm.recalled ? nullptr : commentBlock(cm.content, body, text.width()));
            y += 36;
        }
        y += 4;
    }
    y += 6;
    l->actions = QRectF(x, y, w, 20);
    const QFontMetricsF am(appFont(12, 600));
    qreal ax = x;
    if (n > 0) {
        const qreal tw = am.horizontalAdvance(QString::number(n) + u" phản hồi"_s);
        l->threadLink = QRectF(ax, y, tw, 20);
        // The advance of the separator between the two links is reserved here; `paint` draws the
        // dot centred in that gap.
        ax += tw + am.horizontalAdvance(u"  ·  "_s);
    }
    if (canComment_)
        l->commentLink = QRectF(ax, y, 15 + 6 + am.horizontalAdvance(n > 0 ? u"Thêm bình luận"_s : u"Bình luận"_s), 20);
    y += 20;
    l->card.setHeight(std::ceil(y + kPadY - l->card.top())); // whole pixels: the card is filled in parts
    l->height = int(std::ceil(l->card.bottom() + kVertical));
    layout_ = std::move(l);
    return *layout_;
}

void BotPostCard::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const Layout& l = layoutFor(c.width);
    const BubbleEnvironment& env = *environment();
    const AppTheme& t = env.theme;
    const bool dark = t.isDark();
    const QColor onSurface = t.scheme.onSurface;
    const QColor variant = t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : onSurface;
    const Message& m = message();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // `false` keeps the row tint off the card; the tint is applied as the card's own surface
    // colour below.
    paintRowTint(p, c, false); // the highlight fills the card itself
    QPainterPath frame;
    frame.addRoundedRect(l.card, kRadius, kRadius);
    const CardParts parts = cardParts(l.card, QRectF(c.clip));
    // The frame is filled one pixel lower, clipped to the bottom part, before the card's fill, so
    // only the sliver below the lower edge stays visible.
    if (!dark && !parts.bottom.isEmpty()) {
        // The shadow shows only below the card's lower edge.
        p.save();
        p.setClipRect(parts.bottom, Qt::IntersectClip);
        p.fillPath(frame.translated(0, 1), QColor::fromRgba(0x14101828));
        p.restore();
    }
    // This colour is also part of the HTML tile key, so highlighted and normal cards use separate
    // tiles.
    const QColor surface = c.highlighted ? c.styles.list.highlight
        : dark                           ? QColor(0x1C, 0x2D, 0x3E)
                                         : QColor(Qt::white);
    fillCard(p, frame, parts, surface);

    // Header.
    const QRectF badge(l.header.left(), l.header.top(), 26, 26);
    // Topic posts show the sender's initials; bot posts show a branded badge.
    if (topic_) {
        avatar::paintInitials(&p, badge, m.sender.displayName);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::brandColor);
        p.drawRoundedRect(badge, 8, 8);
        AppIcons::paint(&p, badge.adjusted(6, 6, -6, -6), u"cpu"_s, Qt::white, AppIcons::Style::Solid);
    }
    const QString name = m.sender.displayName.isEmpty() ? u"Bot Thông báo"_s : m.sender.displayName;
    const QFont nf = appFont(13, 700);
    p.setFont(nf);
    p.setPen(topic_ ? (dark ? QColor(Qt::white) : QColor(0x11, 0x18, 0x27)) : AppColors::brandColor);
    const qreal nameX = badge.right() + 8;
    const qreal nameW = QFontMetricsF(nf).horizontalAdvance(name);
    // The name is cut to leave 80 px of the header for the time.
    p.drawText(QRectF(nameX, l.header.top(), l.header.right() - nameX, 26), Qt::AlignVCenter,
        QFontMetricsF(nf).elidedText(name, Qt::ElideRight, l.header.right() - nameX - 80));
    const QString time
        = Formatters::messageTimestamp(m.createdAt, env.now.isValid() ? env.now : QDateTime::currentDateTime());
    p.setFont(appFont(11));
    if (topic_) {
        p.setPen(AppColors::withOpacity(variant, 0.7));
        p.drawText(QRectF(nameX + nameW + 8, l.header.top(), 120, 26), Qt::AlignVCenter, time);
    } else {
        p.setPen(variant);
        p.drawText(l.header, Qt::AlignVCenter | Qt::AlignRight, time);
    }

    // Content.
    const auto file = bubble::fileOf(m);
    const int decode = botpost::decodeWidth(env.windowWidth, 1.0, c.devicePixelRatio);
    // Paints the cached image when the loader has it at this decode width. On a miss it asks for a
    // load and paints a placeholder; a later repaint shows the picture.
    const auto picture = [&](const QRectF& box, const QString& url, int decodeWidth) {
        QImage image;
        if (env.images && !url.isEmpty()) {
            image = env.images->peek(url, decodeWidth);
            if (image.isNull())
                env.images->request(url, decodeWidth);
        }
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        p.save();
        p.setClipPath(clip);
        if (image.isNull()) {
            p.fillRect(box, QColor(0xF1, 0xF3, 0xF5));
            AppIcons::paint(
                &p, QRectF(box.center() - QPointF(14, 14), QSizeF(28, 28)), u"image"_s, AppColors::brandColor);
        } else {
            p.drawImage(box, image, bubble::coverSource(image.size(), box.size()));
        }
        p.restore();
    };
    switch (kindOf(m)) {
    case ContentKind::Recalled: {
        QFont f = appFont(14);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(variant);
        p.drawText(l.content, Qt::TextWordWrap, recalledText_);
        break;
    }
    case ContentKind::Text:
        if (hasTextSelection())
            postText_->drawSelection(p, l.content.topLeft(), int(l.content.width()), selectionStart(), selectionEnd(),
                t.lists.message.textSelection);
        postText_->draw(p, l.content.topLeft(), int(l.content.width()), onSurface, t.lists.message.link);
        break;
    case ContentKind::Html:
        paintHtml(p, l, c, onSurface, surface);
        break;
    case ContentKind::Grid: {
        const QList<FileMetadata> files = bubble::filesOf(m).value_or(QList<FileMetadata> {});
        const int gridDecode = botpost::decodeWidth(env.windowWidth, 0.5, c.devicePixelRatio);
        for (int i = 0; i < l.cells.size() && i < files.size(); ++i)
            picture(l.cells[i], files[i].url, gridDecode);
        // When there are more files than cells, the last cell gets a dark overlay with "+N", N
        // being the files not shown.
        const int rest = int(files.size()) - int(l.cells.size());
        if (rest >= 1 && !l.cells.isEmpty()) {
            const QRectF last = l.cells.last();
            QPainterPath clip;
            clip.addRoundedRect(last, 8, 8);
            p.fillPath(clip, QColor(0, 0, 0, 138));
            p.setFont(appFont(20, 700));
            p.setPen(Qt::white);
            p.drawText(last, Qt::AlignCenter, u"+"_s + QString::number(rest));
        }
        break;
    }
    case ContentKind::Image:
        if (file && !l.cells.isEmpty())
            picture(l.cells.first(), file->url, decode);
        break;
    case ContentKind::Video:
        if (file && !l.cells.isEmpty())
            paintVideoTile(p, l.cells.first(), QImage(), file->fileName);
        break;
    case ContentKind::File:
        if (file && !l.cells.isEmpty()) {
            const QRectF box = l.cells.first();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE6, 0xF7, 0xEE));
            p.drawRoundedRect(box, 8, 8);
            AppIcons::paint(
                &p, QRectF(box.left() + 12, box.center().y() - 14, 28, 28), u"file-text"_s, AppColors::brandColor);
            const QFont ff = appFont(14, 600);
            const qreal tx = box.left() + 12 + 28 + 10, tw = box.right() - 12 - tx;
            p.setFont(ff);
            p.setPen(AppColors::brandColor);
            p.drawText(QRectF(tx, box.top() + 8, tw, 20), Qt::AlignVCenter,
                QFontMetricsF(ff).elidedText(file->fileName, Qt::ElideRight, tw));
            p.setFont(appFont(12));
            p.setPen(variant);
            p.drawText(QRectF(tx, box.top() + 28, tw, 16), Qt::AlignVCenter, Formatters::fileSize(file->fileSize));
        }
        break;
    }

    // The selection is painted before the text so that the glyphs lie on top of it.
    if (caption_ && !l.caption.isEmpty() && hasTextSelection())
        caption_->drawSelection(p, l.caption.topLeft(), int(l.caption.width()), selectionStart(), selectionEnd(),
            t.lists.message.textSelection);
    if (caption_ && !l.caption.isEmpty())
        caption_->draw(p, l.caption.topLeft(), int(l.caption.width()), onSurface, onSurface);

    // Reactions.
    const QList<bubble::ReactionGroup> groups = bubble::groupReactions(m.reactions);
    // Chips and groups are paired by index; both come from `groupReactions` in the same order as
    // in the layout.
    for (int i = 0; i < l.chips.size() && i < groups.size(); ++i) {
        const QRectF r = l.chips[i];
        p.setPen(QPen(AppColors::withOpacity(AppColors::brandColor, 0.25), 1));
        p.setBrush(dark ? AppColors::withOpacity(AppColors::brandColor, 0.15) : QColor(0xE6, 0xF7, 0xEE));
        p.drawRoundedRect(r, 12, 12);
        p.setFont(appFont(14));
        p.setPen(onSurface);
        p.drawText(
            QRectF(r.left() + 8, r.top(), 18, r.height()), Qt::AlignVCenter, bubble::reactionEmoji(groups[i].key));
        p.setFont(appFont(12, 600));
        p.setPen(AppColors::brandColor);
        p.drawText(QRectF(r.left() + 8 + 20, r.top(), r.width() - 28, r.height()), Qt::AlignVCenter,
            QString::number(groups[i].reactions.size()));
    }

    // Comments.
    if (!l.divider.isEmpty())
        p.fillRect(l.divider,
            AppColors::withOpacity(t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : variant, 0.4));
    const QStringList lines = commentLines();
    int line = 0;
    if (!l.more.isEmpty()) {
        p.setFont(appFont(12, 500));
        p.setPen(AppColors::withOpacity(AppColors::brandColor, 0.75));
        p.drawText(l.more, Qt::AlignVCenter, lines[line++]);
    }
    const qsizetype n = comments_.size();
    for (int i = 0; i < l.commentRows.size(); ++i) {
        // Rows show the last comments: with 5 comments and 3 rows, row 0 is comment 2.
        const Message& cm = comments_[n - l.commentRows.size() + i];
        const QRectF r = l.commentRows[i];
        avatar::paintFromLoader(&p, QRectF(r.left(), r.top(), 22, 22), env.images, c.devicePixelRatio,
            cm.sender.avatarUrl.value_or(QString()), cm.sender.displayName);
        const qreal tx = r.left() + 30, tw = r.width() - 30;
        const QFont bold = appFont(12, 700);
        p.setFont(bold);
        p.setPen(dark ? QColor(Qt::white) : QColor(0x11, 0x18, 0x27));
        const QString who = cm.sender.displayName + u"  "_s;
        const qreal ww = std::min(tw, QFontMetricsF(bold).horizontalAdvance(who));
        p.drawText(QRectF(tx, r.top(), ww, 18), Qt::AlignVCenter, who);
        QFont body = appFont(12);
        body.setItalic(cm.recalled);
        const QRectF textBox = l.commentTexts[i];
        if (const list::TextBlock* block = l.commentBlocks[size_t(i)].get()) {
            // The one-line text is centred in its 18 px box. Its width is the one `linkAt` uses,
            // so link hits match what is drawn.
            const qreal top = textBox.top() + (textBox.height() - QFontMetricsF(body).height()) / 2;
            block->draw(p, QPointF(textBox.left(), top), int(std::ceil(textBox.width())) + 1,
                dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x18, 0x27), t.lists.message.link);
        } else {
            p.setFont(body);
            p.setPen(variant);
            p.drawText(textBox, Qt::AlignVCenter, u"Bình luận đã thu hồi"_s);
        }
        // The time, then the reply label with its icon; the label acts as the preview does.
        const QColor muted = AppColors::withOpacity(variant, 0.65);
        const QFont timeFont = appFont(10);
        const QString time
            = Formatters::messageTimestamp(cm.createdAt, env.now.isValid() ? env.now : QDateTime::currentDateTime());
        const QRectF meta(tx, r.top() + 20, tw, 14);
        p.setFont(timeFont);
        p.setPen(muted);
        p.drawText(meta, Qt::AlignVCenter, time);
        const qreal ix = meta.left() + QFontMetricsF(timeFont).horizontalAdvance(time) + 12;
        AppIcons::paint(&p, QRectF(ix, meta.center().y() - 5.5, 11, 11), u"chats"_s, muted);
        p.setFont(appFont(11, 600));
        p.drawText(QRectF(ix + 15, meta.top(), std::max<qreal>(0, meta.right() - ix - 15), meta.height()),
            Qt::AlignVCenter, u"Trả lời"_s);
        ++line;
    }
    if (!l.threadLink.isEmpty()) {
        p.setFont(appFont(12, 600));
        p.setPen(AppColors::brandColor);
        p.drawText(l.threadLink, Qt::AlignVCenter, QString::number(n) + u" phản hồi"_s);
        if (!l.commentLink.isEmpty()) {
            p.setPen(variant);
            // The dot is centred in the gap between the thread link and the comment link.
            p.drawText(QRectF(l.threadLink.right(), l.actions.top(), l.commentLink.left() - l.threadLink.right(), 20),
                Qt::AlignCenter, u"·"_s);
        }
    }
    if (!l.commentLink.isEmpty()) {
        const QColor cc = AppColors::withOpacity(AppColors::brandColor, 0.75);
        AppIcons::paint(&p, QRectF(l.commentLink.left(), l.commentLink.top() + 2.5, 15, 15), u"chat-circle"_s, cc);
        p.setFont(appFont(12, 500));
        p.setPen(cc);
        p.drawText(l.commentLink.adjusted(21, 0, 0, 0), Qt::AlignVCenter, n > 0 ? u"Thêm bình luận"_s : u"Bình luận"_s);
    }

    // The search mark or jump flash lies under the row, where the opaque card hides it.
    if (env.cardTint) {
        // The tint is drawn over the finished content and under the border, with the same
        // part-wise fill as the card.
        if (const QColor tint = env.cardTint(m.id); tint.isValid() && tint.alpha() > 0)
            fillCard(p, frame, parts, tint);
    }
    const QColor border = dark
        ? AppColors::withOpacity(QColor(Qt::white), 0.05)
        : AppColors::withOpacity(t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : onSurface, 0.35);
    strokeCard(p, frame, l.card, parts, border);
    p.restore();
}

void BotPostCard::paintHtml(
    QPainter& p, const Layout& l, const list::RowPaintContext& c, const QColor& text, const QColor& surface) const
{
    // Only the part of the content inside the clip is painted; nothing is done when they do not
    // meet.
    const QRectF visible = QRectF(c.clip).intersected(l.content);
    if (visible.isEmpty())
        return;
    if (hasTextSelection()) {
        // The selection is drawn with the text, so the selected card's HTML is painted live (laid
        // out already) rather than from its tiles.
        const QRectF clip = visible.translated(-l.content.topLeft());
        p.save();
        p.translate(l.content.topLeft());
        p.setClipRect(clip, Qt::IntersectClip);
        drawHtml(p, *document(l.contentWidth), clip, text, AppColors::brandColor, selectionStart(), selectionEnd(),
            c.styles.message.textSelection);
        p.restore();
        return;
    }
    const qreal dpr = c.devicePixelRatio > 0 ? c.devicePixelRatio : 1.0;
    // The width is rounded so that sub-pixel differences between layouts reuse the same tiles.
    const TileKey base {serial_, int(std::round(l.contentWidth)), int(std::round(dpr * 100)), 0, surface.rgba()};
    // Opaque tiles on the card's colour copy faster than translucent ones blend.
    const bool opaque = surface.alpha() == 255;
    const qreal height = l.content.height();
    // Tile indices come from content-relative offsets. Example: content top 54, visible from 600
    // to 1300 gives first = ⌊546/512⌋ = 1 and last = ⌊1245.99/512⌋ = 2. The −0.01 keeps a bottom
    // that falls exactly on a boundary from pulling in the next tile.
    const int first = int((visible.top() - l.content.top()) / kTileHeight);
    const int last = int((visible.bottom() - l.content.top() - 0.01) / kTileHeight);
    for (int i = first; i <= last; ++i) {
        TileKey key = base;
        key.index = i;
        const qreal top = qreal(i) * kTileHeight;
        // The last tile is only as tall as what remains; the loop stops when nothing remains.
        const qreal h = std::min<qreal>(kTileHeight, height - top);
        if (h <= 0)
            break;
        QImage* tile = htmlTiles().object(key);
        if (!tile) {
            // Tiles are allocated in device pixels and tagged with the ratio, so they draw at
            // their logical size.
            auto image = std::make_unique<QImage>(int(std::ceil(l.contentWidth * dpr)), int(std::ceil(h * dpr)),
                opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
            image->setDevicePixelRatio(dpr);
            image->fill(opaque ? surface : QColor(Qt::transparent));
            QPainter tp(image.get());
            tp.setRenderHint(QPainter::Antialiasing);
            // Translating by −top, with the clip set to this tile's stretch, draws only that 512
            // px band of the document into the image.
            tp.translate(0, -top);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.palette.setColor(QPalette::Text, text);
            ctx.palette.setColor(QPalette::Link, AppColors::brandColor);
            ctx.clip = QRectF(0, top, l.contentWidth, h);
            document(l.contentWidth)->documentLayout()->draw(&tp, ctx);
            tp.end();
            // Cost is counted in KiB, at least 1, matching the cache's KiB bound.
            const qsizetype cost = std::max<qsizetype>(1, image->sizeInBytes() / 1024);
            tile = image.get();
            // The cache takes ownership of the image when it stores it and deletes it when the
            // insert fails, which is why the pointer is not used after a failure.
            if (!htmlTiles().insert(key, image.release(), cost))
                return; // larger than the whole cache: not kept, and not drawn this time either
        }
        p.drawImage(QPointF(l.content.left(), l.content.top() + top), *tile);
    }
}

QString BotPostCard::linkAt(QPoint point, int width) const
{
    const Layout& l = layoutFor(width);
    const QPointF at(point);
    // Inside the content, HTML anchors come straight from the document. Plain text returns only
    // links that `isLiveLink` accepts.
    if (l.content.contains(at)) {
        if (!html_.isEmpty())
            return document(l.contentWidth)->documentLayout()->anchorAt(at - l.content.topLeft());
        if (postText_) {
            const QString link = postText_->linkAt(at - l.content.topLeft(), int(l.content.width()));
            return isLiveLink(link) ? link : QString();
        }
        return {};
    }
    for (int i = 0; i < l.commentTexts.size(); ++i) {
        const list::TextBlock* block = l.commentBlocks[size_t(i)].get();
        if (!block || !l.commentTexts[i].contains(at))
            continue;
        // The same vertical centring as in `paint`, so the hit point maps onto the drawn line.
        const qreal top
            = l.commentTexts[i].top() + (l.commentTexts[i].height() - QFontMetricsF(appFont(12)).height()) / 2;
        const QString link
            = block->linkAt(at - QPointF(l.commentTexts[i].left(), top), int(std::ceil(l.commentTexts[i].width())) + 1);
        return isLiveLink(link) ? link : QString();
    }
    return {};
}

const list::TextBlock* BotPostCard::selectableBlock(const Layout& l, QRectF* box) const
{
    // At most one block is selectable: the post's text when there is any, else the caption. HTML
    // is handled separately by its callers.
    if (postText_ && !l.content.isNull()) {
        *box = l.content;
        return postText_.get();
    }
    if (caption_ && !l.caption.isEmpty()) {
        *box = l.caption;
        return caption_.get();
    }
    return nullptr;
}

bool BotPostCard::hasSelectableText() const
{
    return !html_.isEmpty() || (postText_ && !postText_->isEmpty()) || caption_;
}

int BotPostCard::textCursorAt(QPoint point, int width, bool clamped) const
{
    // Returns −1 when nothing selectable is hit. With `clamped`, points outside the box still map
    // to a cursor, e.g. while a drag goes past the text.
    const Layout& l = layoutFor(width);
    const QPointF at(point);
    if (!html_.isEmpty()) {
        if (l.content.isEmpty() || (!clamped && !l.content.contains(at)))
            return -1;
        return htmlCursorAt(*document(l.contentWidth), at - l.content.topLeft(), l.content.height(), clamped);
    }
    QRectF box;
    const list::TextBlock* block = selectableBlock(l, &box);
    if (!block || block->isEmpty() || (!clamped && !box.contains(at)))
        return -1;
    return block->cursorAt(at - box.topLeft(), int(box.width()));
}

int BotPostCard::selectableLength() const
{
    if (!html_.isEmpty())
        // The text does not depend on the width: any laid-out width will do.
        return document(docWidth_ > 0 ? docWidth_ : 400)->characterCount() - 1;
    if (postText_)
        return int(postText_->text().size());
    return caption_ ? int(caption_->text().size()) : 0;
}

QString BotPostCard::selectedText() const
{
    if (!hasTextSelection())
        return {};
    const int start = selectionStart(), end = selectionEnd();
    // Offsets follow the same scheme as `selectableLength`: document positions for HTML, string
    // indices otherwise.
    if (!html_.isEmpty())
        return htmlSelectedText(*document(docWidth_ > 0 ? docWidth_ : 400), start, end);
    const list::TextBlock* block = postText_ ? postText_.get() : caption_.get();
    return block ? block->text().mid(start, end - start) : QString();
}

QRect BotPostCard::opaqueRect(const list::RowPaintContext& c) const
{
    // A highlighted card reports no opaque area.
    if (c.highlighted)
        return {};
    const QRectF card = layoutFor(c.width).card;
    // The card's straight middle band, rounded inward to whole pixels. A card from y 6 to 206
    // gives rows 20 to 192; the result is empty when the card is too short for one.
    const int left = int(std::ceil(card.left())), top = int(std::ceil(card.top() + kRadius));
    const int right = int(std::floor(card.right())), bottom = int(std::floor(card.bottom() - kRadius));
    return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

bool BotPostCard::pictureLayoutStale() const
{
    // Only single pictures can change their layout with the load state: an 80 px error box versus
    // the sized picture.
    if (!layout_ || kindOf(message()) != ContentKind::Image || !environment()->images)
        return false;
    const auto file = bubble::fileOf(message());
    return file && layout_->pictureFailed != environment()->images->hasFailed(file->url);
}

QRect BotPostCard::avatarRect(int width) const
{
    // Only topic posts have a tappable avatar.
    if (!topic_)
        return {};
    const Layout& l = layoutFor(width);
    return QRectF(l.header.left(), l.header.top(), 26, 26).toAlignedRect();
}

QRect BotPostCard::commentAvatarRect(int commentIndex, int width) const
{
    const Layout& l = layoutFor(width);
    // `commentIndex` counts in the full `comments_` list. With 5 comments and 3 rows, index 2 is
    // row 0, and index 1 gives an empty rect.
    const int row = commentIndex - int(comments_.size() - l.commentRows.size());
    if (row < 0 || row >= l.commentRows.size())
        return {};
    const QRectF r = l.commentRows[row];
    return QRectF(r.left(), r.top(), 22, 22).toAlignedRect();
}

// Checks in order: the post avatar, the comment avatars (coded as `CommentAvatar` plus the index
// in `comments_`), the reaction chips, the content cells for the card's kind, then the comment and
// thread links. Returns 0 when nothing is hit.
int BotPostCard::actionAt(QPoint point, int width) const
{
    const Layout& l = layoutFor(width);
    const QPointF at(point);
    if (avatarRect(width).contains(point))
        return encodeBubbleAction(BubbleAction::Avatar);
    const int firstShown = int(comments_.size() - l.commentRows.size());
    for (int i = 0; i < l.commentRows.size(); ++i) {
        if (QRectF(l.commentRows[i].topLeft(), QSizeF(22, 22)).contains(at))
            return encodeBubbleAction(BubbleAction::Content, CommentAvatar + firstShown + i);
    }
    for (int i = 0; i < l.chips.size(); ++i) {
        if (l.chips[i].contains(at))
            return encodeBubbleAction(BubbleAction::Reaction, i);
    }
    switch (kindOf(message())) {
    case ContentKind::Grid:
        for (int i = 0; i < l.cells.size(); ++i) {
            if (l.cells[i].contains(at))
                return encodeBubbleAction(BubbleAction::Image, i);
        }
        break;
    case ContentKind::Image:
        if (!l.cells.isEmpty() && l.cells.first().contains(at))
            return encodeBubbleAction(BubbleAction::Image, 0);
        break;
    case ContentKind::Video:
        if (!l.cells.isEmpty() && l.cells.first().contains(at))
            return encodeBubbleAction(BubbleAction::Video);
        break;
    case ContentKind::File:
        if (!l.cells.isEmpty() && l.cells.first().contains(at))
            return encodeBubbleAction(BubbleAction::Content, OpenFile);
        break;
    default:
        break;
    }
    if (l.commentLink.contains(at))
        return encodeBubbleAction(BubbleAction::Content, Comment);
    if (l.threadLink.contains(at)
        || (!l.commentRows.isEmpty() && QRectF(l.divider.topLeft(), l.actions.topLeft()).contains(at)))
        return encodeBubbleAction(BubbleAction::Content, OpenThread);
    return 0;
}

} // namespace tl
