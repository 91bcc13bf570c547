/*
 * Pure helpers for the chat sheets: each takes model values and returns text, lists or flags
 * without touching any widget. The forward helpers read images through filesOf, so a file list
 * that cannot be read turns into an empty list rather than an exception. The reaction helpers
 * group reactions by their stored value and order the groups against bubble::reactionEmojis(). The
 * seen-by helpers split members with hasSeen, which allows one second of tolerance, and put the
 * latest readers first.
 */
#include "src/features/chat/sheets/sheet_rules.h"

#include <QJsonArray>

#include <algorithm>

#include "src/core/models/record_read_error.h"
#include "src/core/utils/formatters.h"
#include "src/features/chat/widgets/message_bubble_rules.h"

using namespace Qt::StringLiterals;

namespace tl::sheets {

namespace {

// A malformed image set forwards as none rather than failing the whole send.
QList<FileMetadata> filesOf(const Message& m)
{
    try {
        // An absent file list also becomes empty, so callers only need to test isEmpty.
        return m.files().value_or(QList<FileMetadata> {});
    } catch (const RecordReadError&) {
        return {};
    }
}

QString captionOf(const FileMetadata& f)
{
    return f.caption.value_or(QString());
}

} // namespace

QList<ForwardTarget> forwardCandidates(
    const QList<GroupWithPreview>& groups, const QSet<QString>& disabledUserIds, const QString& sourceGroupId)
{
    QList<ForwardTarget> out;
    out.reserve(groups.size());
    for (const GroupWithPreview& g : groups) {
        const GroupType type = g.group.type.value();
        // Bot and topic rooms are never offered as targets.
        if (type == GroupType::Bot || type == GroupType::Topic)
            continue;
        if (g.group.id == sourceGroupId)
            continue;
        // A direct chat is dropped only when its peer id is known and is in the disabled set; a
        // direct chat with no peer id stays.
        if (g.isDm() && g.dmPeerUserId && disabledUserIds.contains(*g.dmPeerUserId))
            continue;
        const QString name = g.displayName();
        // The folded search text is built here once per candidate, so filtering on each keystroke
        // does not fold again.
        out.append({g, name, VnSearchText(name)});
    }
    return out;
}

QList<int> filterTargets(const QList<ForwardTarget>& candidates, const QString& query)
{
    // The query is trimmed and lower-cased once; an empty or all-space query keeps every index.
    const VnQuery q(query.trimmed().toLower());
    QList<int> out;
    out.reserve(candidates.size());
    for (int i = 0; i < candidates.size(); ++i) {
        // Returns positions into `candidates`, so the caller keeps a single list and only
        // re-filters indices.
        if (q.isEmpty() || q.matches(candidates.at(i).search))
            out.append(i);
    }
    return out;
}

QJsonObject forwardMetadata(const Message& message)
{
    // The forwarded flag is set in every case, even when the message has no file.
    QJsonObject map {{u"forwarded"_s, true}};
    // For a multi-image message the whole file list goes under "files", and the first file's
    // caption is lifted to the top level when it is not empty; a single file's keys are instead
    // merged flat into the map.
    if (message.isMultiImage()) {
        const QList<FileMetadata> files = filesOf(message);
        QJsonArray list;
        for (const FileMetadata& f : files)
            list.append(f.toJson());
        map.insert(u"files"_s, list);
        if (!files.isEmpty() && !captionOf(files.first()).isEmpty())
            map.insert(u"caption"_s, captionOf(files.first()));
    } else if (const auto file = message.file()) {
        const QJsonObject keys = file->toJson();
        for (auto it = keys.begin(); it != keys.end(); ++it)
            map.insert(it.key(), it.value());
    }
    return map;
}

std::optional<QString> forwardThumbnail(const Message& message)
{
    if (message.isMultiImage()) {
        const QList<FileMetadata> files = filesOf(message);
        if (!files.isEmpty())
            return files.first().url;
        return std::nullopt;
    }
    // Only an image message gives a thumbnail; a video or file message returns none.
    if (message.contentType == ContentType::Image) {
        if (const auto file = message.file())
            return file->url;
    }
    return std::nullopt;
}

QString forwardCaption(const Message& message)
{
    if (message.isMultiImage()) {
        const QList<FileMetadata> files = filesOf(message);
        if (!files.isEmpty() && !captionOf(files.first()).isEmpty())
            return captionOf(files.first());
        // With no caption, zero or one file gives the single-image label and more give a count: 3
        // files → "3 ảnh/video".
        return files.size() <= 1 ? u"Hình ảnh"_s : u"%1 ảnh/video"_s.arg(files.size());
    }
    if (const auto file = message.file(); file && !captionOf(*file).isEmpty())
        return captionOf(*file);
    // Otherwise falls back to the chat list's preview for the content type.
    return Formatters::messagePreview(message.content, message.contentType.value());
}

QString forwardIcon(const Message& message)
{
    switch (message.contentType.value()) {
    case ContentType::Video:
        return u"video-camera"_s;
    case ContentType::Audio:
        return u"microphone"_s;
    case ContentType::File:
        return u"file-text"_s;
    case ContentType::Poll:
        return u"chart-bar"_s;
    default:
        // Every other content type, image included, takes the chat icon.
        return u"chat-text"_s;
    }
}

ForwardSummary forwardSummary(int selected, int succeeded, const QString& firstName)
{
    // The order of the tests matters. 0 of 3 → error; 1 of 1 → the target's name; 3 of 3 → the
    // count as success; 2 of 3 falls through to "2/3" as an error.
    if (succeeded <= 0)
        return {u"Chuyển tiếp thất bại"_s, AppToastType::Error};
    if (selected == 1 && succeeded == 1)
        return {u"Đã chuyển tiếp tới \"%1\""_s.arg(firstName), AppToastType::Success};
    if (succeeded >= selected)
        return {u"Đã chuyển tiếp tới %1 cuộc trò chuyện"_s.arg(succeeded), AppToastType::Success};
    // Some copies are missing: the user must not read this as done.
    return {u"Đã chuyển tiếp tới %1/%2 cuộc trò chuyện"_s.arg(succeeded).arg(selected), AppToastType::Error};
}

QString pinnedPreview(const Message& message)
{
    // The kinds read as the chat list's preview; other contents (HTML too) as stored.
    const ContentType type = message.contentType.value();
    // These kinds show a generic preview in place of their stored content.
    const bool shownAsKind = type == ContentType::Image || type == ContentType::Video || type == ContentType::File
        || type == ContentType::Audio || type == ContentType::Poll;
    if (shownAsKind)
        return Formatters::messagePreview(message.content, type);
    // An empty content shows a placeholder instead of a blank row.
    return message.content.isEmpty() ? u"(Tin nhắn trống)"_s : message.content;
}

QString pinnedTitle(int count)
{
    // A count of 0 or less omits the parenthesised number.
    return count > 0 ? u"Tin nhắn đã ghim (%1)"_s.arg(count) : u"Tin nhắn đã ghim"_s;
}

QList<ReactionTab> reactionTabs(const QList<MessageReaction>& reactions)
{
    // First pass: one tab per distinct value in first-occurrence order, with counts; [a, b, a] →
    // [{a,2},{b,1}].
    QList<ReactionTab> byOccurrence;
    for (const MessageReaction& r : reactions) {
        auto it = std::find_if(
            byOccurrence.begin(), byOccurrence.end(), [&](const ReactionTab& t) { return t.emoji == r.emoji; });
        if (it == byOccurrence.end())
            byOccurrence.append({r.emoji, 1});
        else
            ++it->count;
    }
    QList<ReactionTab> tabs;
    tabs.reserve(byOccurrence.size());
    // Second pass: the reaction-set keys present, in the set's order; third pass: the other values
    // in their first-occurrence order. If b is a key and a is not, [{a,2},{b,1}] becomes
    // [{b,1},{a,2}].
    for (const bubble::ReactionEmoji& key : bubble::reactionEmojis()) {
        for (const ReactionTab& t : byOccurrence) {
            if (t.emoji == key.key)
                tabs.append(t);
        }
    }
    for (const ReactionTab& t : byOccurrence) {
        const bool isKey = std::any_of(bubble::reactionEmojis().begin(), bubble::reactionEmojis().end(),
            [&](const bubble::ReactionEmoji& k) { return t.emoji == k.key; });
        if (!isKey)
            tabs.append(t);
    }
    return tabs;
}

std::optional<QString> effectiveReaction(const QList<ReactionTab>& tabs, const std::optional<QString>& selected)
{
    // No selection, or a value with no tab or a zero count, gives none, so the sheet falls back to
    // showing all reactions.
    if (!selected)
        return std::nullopt;
    for (const ReactionTab& t : tabs) {
        if (t.emoji == *selected && t.count > 0)
            return selected;
    }
    return std::nullopt;
}

QList<MessageReaction> reactionRows(const QList<MessageReaction>& reactions, const std::optional<QString>& selected)
{
    // Without a selection the reactions are returned unchanged, order included.
    if (!selected)
        return reactions;
    QList<MessageReaction> out;
    for (const MessageReaction& r : reactions) {
        if (r.emoji == *selected)
            out.append(r);
    }
    return out;
}

QString reactionGlyph(const QString& value)
{
    return bubble::reactionEmoji(value);
}

bool hasSeen(const MemberRead& member, const QDateTime& createdAt)
{
    // A member with no read time has not seen the message. Created at 10:00:00.500, read at
    // 09:59:59.600: adding 1 s gives 10:00:00.600, which is not earlier, so the member counts as
    // seen.
    return member.lastReadAt && member.lastReadAt->addMSecs(1000) >= createdAt;
}

SeenSplit splitSeen(const QList<MemberRead>& members, const QDateTime& createdAt)
{
    SeenSplit split;
    // Each member lands in exactly one list, in input order.
    for (const MemberRead& m : members)
        (hasSeen(m, createdAt) ? split.seen : split.notSeen).append(m);
    // Newest read time first; stable_sort keeps equal times in input order. Every seen member has
    // a read time, so the createdAt fallback is never used here.
    std::stable_sort(split.seen.begin(), split.seen.end(), [&](const MemberRead& a, const MemberRead& b) {
        return a.lastReadAt.value_or(createdAt) > b.lastReadAt.value_or(createdAt);
    });
    return split;
}

} // namespace tl::sheets
