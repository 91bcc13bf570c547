#pragma once

#include "src/core/models/file_metadata.h"
#include "src/core/models/message.h"
#include "src/core/models/status_sticker.h"
#include "src/features/chat/widgets/card_metadata.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The decisions of a message bubble, apart from drawing: which piece draws a message, which body
// a framed bubble holds, the media sizes and the reaction groups. Pure functions of the message.
namespace tl::bubble {

// What draws a message, in the order the rules are tried.
enum class Piece { Poll, CallLog, Card, SystemLine, Buzz, Sticker, BigThumbsUp, Framed };
// The body of a framed bubble.
enum class Body { Recalled, ImageGrid, Image, Video, FileCard, Audio, Html, TaskAction, Text };
// A framed bubble's look: media without caption or quote gets an outline and no fill.
enum class Frame { Outline, Filled };

struct Dispatch {
    Piece piece = Piece::Framed;
    std::optional<CardKind> card; // for Piece::Card
    std::optional<StatusSticker> sticker; // for Piece::Sticker
    bool media = false;
    QString caption; // trimmed; images only
};

// The message's files, read defensively: a broken entry gives none rather than an error.
std::optional<FileMetadata> fileOf(const Message& message);
std::optional<QList<FileMetadata>> filesOf(const Message& message);

Dispatch dispatch(const Message& message, const CardMetadata& metadata);
Body bodyOf(const Message& message);
Frame frameOf(const Dispatch& d, const Message& message);
// Sender names: inside the bubble, and above it (media and stickers).
bool showsInnerName(const Dispatch& d, bool firstOfRun, bool own, bool groupNames);
bool showsOuterName(const Dispatch& d, bool firstOfRun, bool own, bool groupNames);
bool showsFooter(const Dispatch& d);
bool showsEditedMark(const Message& message);

// Media widths (logical pixels) for a window width, and the pixel width pictures decode at.
int chatMediaMaxWidth(int windowWidth, bool grid = false);
int chatMediaDecodeWidth(qreal width, qreal devicePixelRatio);
int bubbleMaxWidth(int windowWidth);
// A single picture's box: the file's aspect within maxWidth × 1.4 maxWidth; none when its size
// is unknown (then it takes the full width at the picture's own height).
std::optional<QSizeF> imageBox(const FileMetadata& file, qreal maxWidth);
// The grid of a multi-image message: tiles of the shown images (at most five), in order.
QSizeF gridSize(int count, qreal width);
QList<QRectF> gridTiles(int count, qreal width);
inline int gridShown(int count)
{
    return qBound(1, count, 5);
}
inline int gridExtra(int count)
{
    return count > 5 ? count - 5 : 0;
}
// A thread's pictures: fixed square tiles in rows that wrap within maxWidth, each count laid out
// with every picture shown (no "+n" tile).
inline constexpr qreal kThumbTile = 96;
inline constexpr qreal kThumbGap = 6;
QList<QRectF> thumbTiles(int count, qreal maxWidth);
// The part of a picture that covers a box, centred.
QRectF coverSource(const QSizeF& image, const QSizeF& box);
// Media item ids shared with the room's media list.
QString imageItemId(const QString& messageId, int index);

QColor senderColor(const QString& senderId);

// The chat's six reactions: stored keys and the emoji drawn for them, in tab order.
struct ReactionEmoji {
    QLatin1StringView key;
    QString emoji;
};
const QList<ReactionEmoji>& reactionEmojis();
// The emoji of a key; any other stored value is drawn as it is.
QString reactionEmoji(const QString& key);

struct ReactionGroup {
    QString key;
    QList<MessageReaction> reactions;
    bool includes(const QString& userId) const;
    // The emoji, two blanks and the names in order ("Người dùng" for a reaction without one).
    QString tooltip() const;
};
// Grouped by key, groups in the order of their key's first appearance.
QList<ReactionGroup> groupReactions(const QList<MessageReaction>& reactions);

} // namespace tl::bubble
