#include "src/features/chat/widgets/bot_post_card.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/widgets/bot_post_rules.h"
#include "src/features/chat/widgets/html_sanitizer.h"
#include "src/features/chat/widgets/video_thumbnail.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace tl {

namespace {
constexpr qreal kSide = 12, kVertical = 6, kPadX = 14, kPadY = 12, kHeader = 26;

enum class ContentKind { Recalled, Grid, Html, Image, Video, File, Text };

ContentKind kindOf(const Message& m)
{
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
    int width = -1;
    int height = 0;
    QRectF card, header, content, reactions, divider, more, actions, threadLink, commentLink;
    QList<QRectF> cells; // grid cells or the single picture / video / file box
    QList<QRectF> chips;
    QList<QRectF> commentRows;
    qreal contentWidth = 0;
};

BotPostCard::BotPostCard(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env,
    QList<Message> comments, bool isTopicPost, bool canComment)
    : MessageBubble(std::move(message), flags, std::move(env))
    , comments_(std::move(comments))
    , topic_(isTopicPost)
    , canComment_(canComment)
{
    if (kindOf(this->message()) == ContentKind::Html)
        html_ = HtmlSanitizer::sanitize(botpost::sanitizeHtml(this->message().content));
}

BotPostCard::~BotPostCard() = default;

QSize BotPostCard::computeNaturalSize() const
{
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
    if (!doc_) {
        doc_ = std::make_unique<QTextDocument>();
        doc_->setDocumentMargin(0);
        doc_->setDefaultFont(appFont(14));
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
    if (n > 3)
        out.append(u"Xem thêm %1 phản hồi…"_s.arg(n - 3));
    for (qsizetype i = std::max<qsizetype>(0, n - 3); i < n; ++i) {
        const Message& c = comments_[i];
        out.append(c.sender.displayName + u"  "_s + (c.recalled ? u"Bình luận đã thu hồi"_s : c.content));
    }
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
    if (layout_ && layout_->width == width)
        return *layout_;
    auto l = std::make_unique<Layout>();
    l->width = width;
    const BubbleEnvironment& env = *environment();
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
    case ContentKind::Recalled:
    case ContentKind::Text: {
        const QString text = m.recalled ? u"Thông báo đã được thu hồi"_s : m.content;
        const QRectF r = QFontMetricsF(appFont(14)).boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, text);
        l->content = QRectF(x, y, w, std::ceil(r.height() * 1.2));
        break;
    }
    case ContentKind::Html:
        l->content = QRectF(x, y, w, std::ceil(document(w)->size().height()));
        break;
    case ContentKind::Grid: {
        const int shown = botpost::gridShown(int(bubble::filesOf(m).value_or(QList<FileMetadata> {}).size()));
        const qreal h = std::min(w / botpost::gridAspect(shown), qreal(maxH));
        l->content = QRectF(x, y, w, h);
        for (const QRectF& c : botpost::gridCells(shown, w, h))
            l->cells.append(c.translated(x, y));
        break;
    }
    case ContentKind::Image: {
        if (!file)
            break;
        qreal bw = w, bh = maxH;
        if (file->width.value_or(0) >= 1 && file->height.value_or(0) >= 1) {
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
    y = l->content.isNull() ? y : l->content.bottom();
    // Reaction pills, wrapping.
    const QList<bubble::ReactionGroup> groups = bubble::groupReactions(m.reactions);
    if (!groups.isEmpty()) {
        y += 10;
        qreal cx = x;
        const QFontMetricsF fm(appFont(12, 600));
        for (const bubble::ReactionGroup& g : groups) {
            const qreal cw = 8 + 16 + 4 + fm.horizontalAdvance(QString::number(g.reactions.size())) + 8;
            if (cx + cw > x + w && cx > x) {
                cx = x;
                y += 24 + 4;
            }
            l->chips.append(QRectF(cx, y, cw, 24));
            cx += cw + 6;
        }
        y += 24;
    }
    // Comments.
    y += 10;
    l->divider = QRectF(x, y, w, 1);
    y += 1;
    const qsizetype n = comments_.size();
    if (n > 0) {
        y += 6;
        if (n > 3) {
            l->more = QRectF(x, y, w, 18);
            y += 18;
        }
        for (qsizetype i = std::max<qsizetype>(0, n - 3); i < n; ++i) {
            y += 8;
            l->commentRows.append(QRectF(x, y, w, 36));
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
        ax += tw + am.horizontalAdvance(u"  ·  "_s);
    }
    if (canComment_)
        l->commentLink = QRectF(ax, y, 15 + 6 + am.horizontalAdvance(n > 0 ? u"Thêm bình luận"_s : u"Bình luận"_s), 20);
    y += 20;
    l->card.setHeight(y + kPadY - l->card.top());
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
    paintRowTint(p, c, false); // the highlight fills the card itself
    QPainterPath frame;
    frame.addRoundedRect(l.card, 14, 14);
    if (!dark)
        p.fillPath(frame.translated(0, 1), QColor::fromRgba(0x14101828));
    p.fillPath(frame, c.highlighted ? c.styles.list.highlight : dark ? QColor(0x1C, 0x2D, 0x3E) : QColor(Qt::white));
    const QColor border = dark
        ? AppColors::withOpacity(QColor(Qt::white), 0.05)
        : AppColors::withOpacity(t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : onSurface, 0.35);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);

    // Header.
    const QRectF badge(l.header.left(), l.header.top(), 26, 26);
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
        p.drawText(l.content, Qt::TextWordWrap, u"Thông báo đã được thu hồi"_s);
        break;
    }
    case ContentKind::Text:
        p.setFont(appFont(14));
        p.setPen(onSurface);
        p.drawText(l.content, Qt::TextWordWrap, m.content);
        break;
    case ContentKind::Html: {
        QTextDocument* doc = document(l.contentWidth);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, onSurface);
        ctx.palette.setColor(QPalette::Link, AppColors::brandColor);
        p.save();
        p.translate(l.content.topLeft());
        ctx.clip = QRectF(c.clip).translated(-l.content.topLeft()).intersected(QRectF(QPointF(0, 0), l.content.size()));
        doc->documentLayout()->draw(&p, ctx);
        p.restore();
        break;
    }
    case ContentKind::Grid: {
        const QList<FileMetadata> files = bubble::filesOf(m).value_or(QList<FileMetadata> {});
        const int gridDecode = botpost::decodeWidth(env.windowWidth, 0.5, c.devicePixelRatio);
        for (int i = 0; i < l.cells.size() && i < files.size(); ++i)
            picture(l.cells[i], files[i].url, gridDecode);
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

    // Reactions.
    const QList<bubble::ReactionGroup> groups = bubble::groupReactions(m.reactions);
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
    p.fillRect(
        l.divider, AppColors::withOpacity(t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : variant, 0.4));
    const QStringList lines = commentLines();
    int line = 0;
    if (!l.more.isEmpty()) {
        p.setFont(appFont(12, 500));
        p.setPen(AppColors::withOpacity(AppColors::brandColor, 0.75));
        p.drawText(l.more, Qt::AlignVCenter, lines[line++]);
    }
    const qsizetype n = comments_.size();
    for (int i = 0; i < l.commentRows.size(); ++i) {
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
        p.setFont(body);
        p.setPen(cm.recalled ? variant : dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x18, 0x27));
        const QString text = cm.recalled ? u"Bình luận đã thu hồi"_s : cm.content;
        p.drawText(QRectF(tx + ww, r.top(), tw - ww, 18), Qt::AlignVCenter,
            QFontMetricsF(body).elidedText(text.simplified(), Qt::ElideRight, tw - ww));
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
    p.restore();
}

QString BotPostCard::linkAt(QPoint point, int width) const
{
    const Layout& l = layoutFor(width);
    if (html_.isEmpty() || !l.content.contains(point))
        return {};
    return document(l.contentWidth)->documentLayout()->anchorAt(QPointF(point) - l.content.topLeft());
}

int BotPostCard::actionAt(QPoint point, int width) const
{
    const Layout& l = layoutFor(width);
    const QPointF at(point);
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
