/*
 * Decides how a message is shown, without drawing it. dispatch tries its rules in order and
 * returns the first piece that matches; only the later pieces get the media flag and trimmed
 * caption filled in. bodyOf, frameOf and the shows* tests then read that Dispatch together with
 * the message. The size helpers turn a window width into media and bubble widths and lay out
 * picture grids and thumb tiles, and the reaction helpers map stored keys to emoji and group
 * reactions by key. Every file read goes through fileOf or filesOf.
 */
#include "src/features/chat/widgets/message_bubble_rules.h"

#include "src/core/models/record_read_error.h"
#include "src/core/utils/file_types.h"
#include "src/core/widgets/user_avatar.h"

#include <QtMath>

#include <algorithm>

namespace tl::bubble {

using namespace Qt::StringLiterals;

std::optional<FileMetadata> fileOf(const Message& message)
{
    // A RecordReadError from a malformed file record becomes nullopt, so callers treat a broken
    // entry like a message with no file.
    try {
        return message.file();
    } catch (const RecordReadError&) {
        return std::nullopt;
    }
}

std::optional<QList<FileMetadata>> filesOf(const Message& message)
{
    try {
        return message.files();
    } catch (const RecordReadError&) {
        return std::nullopt;
    }
}

namespace {

bool isVideoMessageFile(const Message& m)
{
    const auto f = fileOf(m);
    // A file counts as video by its name and MIME type; an unreadable file is never video.
    return f && isVideoFile(f->fileName, f->mimeType);
}

bool isMedia(const Message& m)
{
    // A recalled message is never media, so dispatch leaves its caption empty and frameOf gives it
    // a fill.
    if (m.recalled)
        return false;
    switch (m.contentType.value()) {
    case ContentType::Image:
    case ContentType::Video:
        return true;
    case ContentType::File:
        return isVideoMessageFile(m);
    default:
        return false;
    }
}

QString captionOf(const Message& m)
{
    if (m.contentType != ContentType::Image)
        return {};
    // A multi-image message takes the caption of its first file; an unreadable or empty list gives
    // none.
    if (m.isMultiImage()) {
        const auto files = filesOf(m);
        return files && !files->isEmpty() ? files->first().caption.value_or(QString()).trimmed() : QString();
    }
    const auto f = fileOf(m);
    return f ? f->caption.value_or(QString()).trimmed() : QString();
}

} // namespace

Dispatch dispatch(const Message& m, const CardMetadata& meta)
{
    Dispatch d;
    const auto kind = meta.kind();
    // The first matching rule returns at once. A recalled poll skips this rule and, with no other
    // match, ends up Framed.
    if (m.contentType == ContentType::Poll && !m.recalled) {
        d.piece = Piece::Poll;
        return d;
    }
    // This test ignores recalled, so a call record stays a CallLog even after recall.
    if (m.contentType == ContentType::System && kind == CardKind::Call) {
        d.piece = Piece::CallLog;
        return d;
    }
    if (!m.recalled && kind && isCardKind(*kind)) {
        d.piece = Piece::Card;
        d.card = kind;
        return d;
    }
    if (m.contentType == ContentType::System) {
        d.piece = Piece::SystemLine;
        return d;
    }
    // Only the pieces below get media and caption; the pieces returned above keep media false and
    // the caption empty.
    d.media = isMedia(m);
    d.caption = d.media ? captionOf(m) : QString();
    if (!m.recalled && kind == CardKind::Buzz) {
        d.piece = Piece::Buzz;
    } else if (const auto sticker
        = !m.recalled && kind == CardKind::Sticker ? stickerByKey(meta.stickerKey()) : std::nullopt) {
        d.piece = Piece::Sticker;
        d.sticker = sticker;
    } else if (m.contentType == ContentType::Text && !m.recalled && m.content.trimmed() == u"👍"_s) {
        d.piece = Piece::BigThumbsUp;
    } else {
        d.piece = Piece::Framed;
    }
    return d;
}

Body bodyOf(const Message& m)
{
    if (m.recalled)
        return Body::Recalled;
    // The multi-image test comes before the content-type switch, so it wins over the type.
    if (m.isMultiImage())
        return Body::ImageGrid;
    switch (m.contentType.value()) {
    case ContentType::Image:
        return Body::Image;
    case ContentType::Video:
        return Body::Video;
    case ContentType::File:
        return isVideoMessageFile(m) ? Body::Video : Body::FileCard;
    case ContentType::Audio:
        return Body::Audio;
    case ContentType::Html:
        return Body::Html;
    case ContentType::TaskAction:
        return Body::TaskAction;
    default:
        return Body::Text;
    }
}

Frame frameOf(const Dispatch& d, const Message& m)
{
    // Example: an image with no caption and no reply gets Outline; adding a caption or a reply
    // makes it Filled.
    return d.media && d.caption.isEmpty() && !m.replyInfo ? Frame::Outline : Frame::Filled;
}

bool showsInnerName(const Dispatch& d, bool firstOfRun, bool own, bool groupNames)
{
    // Bare media never get the inner name; showsOuterName puts their name above the bubble
    // instead.
    return d.piece == Piece::Framed && firstOfRun && !own && groupNames && (!d.media || !d.caption.isEmpty());
}

bool showsOuterName(const Dispatch& d, bool firstOfRun, bool own, bool groupNames)
{
    return firstOfRun && !own && groupNames && ((d.piece == Piece::Framed && d.media) || d.piece == Piece::Sticker);
}

bool showsFooter(const Dispatch& d)
{
    return !d.media || !d.caption.isEmpty();
}

bool showsEditedMark(const Message& m)
{
    return m.edited && !m.recalled && m.contentType == ContentType::Text;
}

int chatMediaMaxWidth(int w, bool grid)
{
    // Example: a window of 600 gives 444 for a single picture, capped to 330, and 480 for a grid,
    // capped to 360. A window of 250 gives 185 and 200, both raised to 220.
    if (w >= 900)
        return grid ? 400 : 360;
    return grid ? qBound(220, int(w * 0.8), 360) : qBound(220, int(w * 0.74), 330);
}

int chatMediaDecodeWidth(qreal width, qreal dpr)
{
    // The logical width times dpr, kept within 1..1080. For example, 330 at dpr 2 decodes at 660,
    // and at dpr 4 it is capped at 1080.
    return qRound(qBound<qreal>(1, width * dpr, 1080));
}

QList<QRectF> thumbTiles(int count, qreal maxWidth)
{
    QList<QRectF> out;
    // n tiles need n−1 gaps. With maxWidth 300, (300+6)/102 gives 3 columns; there is always at
    // least one column, even when maxWidth is narrower than a tile.
    const int columns = std::max(1, int((maxWidth + kThumbGap) / (kThumbTile + kThumbGap)));
    // A zero or negative count reserves nothing, and the loop adds no tiles.
    out.reserve(std::max(0, count));
    for (int i = 0; i < count; ++i)
        out.append(QRectF((i % columns) * (kThumbTile + kThumbGap), (i / columns) * (kThumbTile + kThumbGap),
            kThumbTile, kThumbTile));
    return out;
}

int bubbleMaxWidth(int windowWidth)
{
    // 68% of the window, capped at 440; for example, a 500 window gives 340.
    return qBound(0, int(0.68 * windowWidth), 440);
}

std::optional<QSizeF> imageBox(const FileMetadata& f, qreal maxW)
{
    if (!f.width || !f.height || *f.width < 1 || *f.height < 1)
        return std::nullopt;
    const qreal aspect = qreal(*f.width) / qreal(*f.height);
    qreal w = maxW;
    qreal h = w / aspect;
    // A tall picture is capped at 1.4 × maxW high and its width narrowed to keep the aspect.
    // Example: a 1000×2000 file at maxW 300 first gets 300×600, then 210×420.
    if (h > 1.4 * maxW) {
        h = 1.4 * maxW;
        w = h * aspect;
    }
    return QSizeF(w, h);
}

QSizeF gridSize(int count, qreal w)
{
    switch (gridShown(count)) {
    case 1:
        return {w, w};
    case 2:
        return {w, w / 1.5};
    case 3:
        return {w, w / 1.2};
    case 4:
        return {w, w / 0.9};
    default:
        // From five pictures on: a 16:9 top tile over two rows of two tiles, each w/2 high, with
        // 2-pixel gaps. gridTiles must place its tiles at these same heights.
        return {w, 0.5625 * w + 2 + w / 2 + 2 + w / 2};
    }
}

QList<QRectF> gridTiles(int count, qreal w)
{
    const QSizeF size = gridSize(count, w);
    // Two columns share w after the 2-pixel gap; for example, w 300 gives half 149.
    const qreal g = 2, half = (w - g) / 2;
    switch (gridShown(count)) {
    case 1:
        return {QRectF(QPointF(0, 0), size)};
    case 2:
        return {QRectF(0, 0, half, size.height()), QRectF(half + g, 0, half, size.height())};
    case 3: {
        // Three pictures: one full-height tile on the left, and two stacked on the right that
        // split the height minus the gap.
        const qreal hh = (size.height() - g) / 2;
        return {QRectF(0, 0, half, size.height()), QRectF(half + g, 0, half, hh), QRectF(half + g, hh + g, half, hh)};
    }
    case 4: {
        const qreal hh = (size.height() - g) / 2;
        return {QRectF(0, 0, half, hh), QRectF(half + g, 0, half, hh), QRectF(0, hh + g, half, hh),
            QRectF(half + g, hh + g, half, hh)};
    }
    default: {
        const qreal top = 0.5625 * w, row = w / 2;
        return {QRectF(0, 0, w, top), QRectF(0, top + g, half, row), QRectF(half + g, top + g, half, row),
            QRectF(0, top + g + row + g, half, row), QRectF(half + g, top + g + row + g, half, row)};
    }
    }
}

QRectF coverSource(const QSizeF& image, const QSizeF& box)
{
    // An empty image or box returns the whole image; this keeps the scale below from dividing by
    // zero.
    if (image.isEmpty() || box.isEmpty())
        return QRectF(QPointF(0, 0), image);
    // The larger ratio makes the image cover the box, and the source is the box in image pixels,
    // centred. Example: a 400×200 image in a 100×100 box scales by 0.5, giving a 200×200 source at
    // x 100.
    const qreal scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF src(box.width() / scale, box.height() / scale);
    return QRectF(QPointF((image.width() - src.width()) / 2, (image.height() - src.height()) / 2), src);
}

QString imageItemId(const QString& messageId, int index)
{
    return messageId + "_img"_L1 + QString::number(index);
}

QColor senderColor(const QString& senderId)
{
    static constexpr QRgb palette[8]
        = {0xFF1FA463, 0xFFE8732C, 0xFF2F80ED, 0xFF9B51E0, 0xFF13A8A8, 0xFFD14D72, 0xFFC99A2B, 0xFF5B6EE1};
    // The avatar's name hash: stable across runs, unlike qHash.
    return QColor::fromRgba(palette[avatar::nameColorIndex(senderId)]);
}

const QList<ReactionEmoji>& reactionEmojis()
{
    static const QList<ReactionEmoji> set = {
        {"thumbs_up"_L1, u"👍"_s},
        {"heart"_L1, u"❤️"_s},
        {"laugh"_L1, u"😂"_s},
        {"wow"_L1, u"😮"_s},
        {"sad"_L1, u"😢"_s},
        {"angry"_L1, u"😡"_s},
    };
    return set;
}

QString reactionEmoji(const QString& key)
{
    for (const ReactionEmoji& r : reactionEmojis()) {
        if (key == r.key)
            return r.emoji;
    }
    return key;
}

bool ReactionGroup::includes(const QString& userId) const
{
    // An empty id never matches, even against a reaction whose userId is also empty.
    if (userId.isEmpty())
        return false;
    for (const MessageReaction& r : reactions) {
        if (r.userId == userId)
            return true;
    }
    return false;
}

QString ReactionGroup::tooltip() const
{
    QStringList names;
    for (const MessageReaction& r : reactions)
        names << (r.displayName && !r.displayName->isEmpty() ? *r.displayName : u"Người dùng"_s);
    return reactionEmoji(key) + "  "_L1 + names.join(", "_L1);
}

QList<ReactionGroup> groupReactions(const QList<MessageReaction>& reactions)
{
    QList<ReactionGroup> groups;
    for (const MessageReaction& r : reactions) {
        // A linear search over the groups keeps them in the order each emoji first appears.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const ReactionGroup& g) { return g.key == r.emoji; });
        if (it == groups.end())
            groups.append({r.emoji, {r}});
        else
            it->reactions.append(r);
    }
    return groups;
}

} // namespace tl::bubble
