/*
 * Reads chat messages and their reactions from backend rows and answers questions about a
 * message's content. Message::fromJson reads fields through JsonReader and keeps the original
 * created_at text so a pagination cursor can be rebuilt at microsecond precision. copyWith
 * produces an edited copy. file(), files() and topicReplyTo() read the free-form metadata map
 * according to the content type.
 */
#include "src/core/models/message.h"

#include "src/core/models/json_reader.h"

namespace tl {

using namespace Qt::StringLiterals;

namespace {

MessageReaction readReaction(const JsonReader& r)
{
    MessageReaction m;
    m.userId = r.requiredText("user_id");
    m.emoji = r.requiredText("emoji");
    // A profiles value that is present but not an object throws through object(). Absence leaves
    // the name and avatar unset.
    if (const auto profile = r.object("profiles")) {
        const JsonReader p(*profile, "MessageReaction.profiles");
        m.displayName = p.optionalText("display_name");
        m.avatarUrl = p.optionalText("avatar_url");
    }
    return m;
}

} // namespace

MessageReaction MessageReaction::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "MessageReaction");
    // The message id must be present as text, but its value is not kept.
    r.requiredText("message_id");
    return readReaction(r);
}

Message Message::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "Message");
    Message m;
    m.id = r.requiredText("id");
    m.groupId = r.requiredText("group_id");
    m.senderId = r.requiredText("sender_id");
    m.content = r.text("content", QString());
    m.contentType = r.closed("content_type", m.contentType);
    // Metadata that is not an object becomes an empty map without failing.
    m.metadata = r.map("metadata");
    m.replyTo = r.optionalText("reply_to");
    m.recalled = r.flag("recalled");
    m.pinned = r.flag("pinned");
    m.edited = r.flag("edited");
    m.editedAt = r.date("edited_at");
    // Hidden-for ids are converted to text whatever their JSON type.
    m.hiddenFor = r.textFormList("hidden_for");
    const QJsonValue created = r.value("created_at");
    const QString createdText = created.isString() ? created.toString() : QString();
    // The original text is kept only when it parses strictly. A lenient or current-time fallback
    // leaves createdAtText empty.
    if (auto parsed = createdText.isEmpty() ? std::nullopt : IsoDateTime::parse(createdText)) {
        m.createdAt = parsed->toLocal();
        m.createdAtText = createdText;
    } else if (auto lenient = json::lenientDate(created)) {
        m.createdAt = *lenient;
    } else {
        m.createdAt = QDateTime::currentDateTime();
    }
    m.sender = MiniProfile::fromJson(r.object("profiles"));
    const QJsonArray reactions = r.list("message_reactions");
    m.reactions.reserve(reactions.size());
    for (const QJsonValue& element : reactions) {
        // A single non-object reaction fails the whole message.
        if (!element.isObject())
            r.fail("message_reactions", "must hold only objects");
        // Reactions embedded in a message row belong to it whatever their own "message_id"
        // says, so they are read without that check (and without copying the object).
        const QJsonObject reaction = element.toObject();
        m.reactions.append(readReaction(JsonReader(reaction, "MessageReaction")));
    }
    return m;
}

Message Message::copyWith(const Changes& c) const
{
    // Only fields set in Changes are replaced. Everything else, including id and createdAt, is
    // copied unchanged.
    Message m = *this;
    if (c.content)
        m.content = *c.content;
    if (c.contentType)
        m.contentType = *c.contentType;
    if (c.edited)
        m.edited = *c.edited;
    if (c.editedAt)
        m.editedAt = c.editedAt;
    if (c.metadata)
        m.metadata = *c.metadata;
    if (c.pinned)
        m.pinned = *c.pinned;
    if (c.reactions)
        m.reactions = *c.reactions;
    if (c.recalled)
        m.recalled = *c.recalled;
    if (c.replyInfo)
        m.replyInfo = c.replyInfo;
    if (c.sender)
        m.sender = *c.sender;
    return m;
}

QString Message::createdAtCursor() const
{
    // Reparsing the stored text recovers microseconds that QDateTime drops. ".123456" becomes 123
    // ms plus 456 and is written back as ".123456Z".
    if (!createdAtText.isEmpty()) {
        if (const auto parsed = IsoDateTime::parse(createdAtText))
            return toIsoUtc(parsed->toLocal(), parsed->subMillisecond());
    }
    // Without the original text, the cursor has millisecond precision only.
    return toIsoUtc(createdAt);
}

bool Message::isMultiImage() const
{
    return contentType == ContentType::Image && metadata.value("files"_L1).isArray();
}

std::optional<FileMetadata> Message::file() const
{
    // Empty metadata gives none, and so does a multi-image message, which uses files() instead.
    if (metadata.isEmpty() || isMultiImage())
        return std::nullopt;
    switch (contentType.value()) {
    case ContentType::Image:
    case ContentType::Video:
    case ContentType::File:
    case ContentType::Audio:
        return FileMetadata::fromJson(metadata);
    default:
        return std::nullopt;
    }
}

std::optional<QList<FileMetadata>> Message::files() const
{
    if (!isMultiImage())
        return std::nullopt;
    const QJsonArray entries = metadata.value("files"_L1).toArray();
    QList<FileMetadata> out;
    out.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        // A non-object entry throws, naming Message and files, rather than skipping the entry.
        if (!entry.isObject())
            throw RecordReadError(
                QStringLiteral("Message"), QStringLiteral("files"), QStringLiteral("must hold only objects"));
        out.append(FileMetadata::fromJson(entry.toObject()));
    }
    return out;
}

std::optional<QString> Message::topicReplyTo() const
{
    const QJsonValue v = metadata.value("reply_comment"_L1);
    // An empty string is treated as no reply.
    if (v.isString() && !v.toString().isEmpty())
        return v.toString();
    return std::nullopt;
}

} // namespace tl
