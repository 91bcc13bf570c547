/*
 * Loads a room's gallery. chatMediaProvider runs two queries on the messages table, one for image,
 * video and file rows and one for text and HTML rows. It feeds them to readMediaRows and
 * readLinkRows, which fill a single ChatMediaBundle. Media rows become gallery items, and an image
 * message with a files array is split into one item per file. Text rows are scanned for web links,
 * which are deduplicated across the whole result. Recalled messages, rows hidden for the current
 * user and entries without a URL are left out. The provider auto-disposes, so each new use fetches
 * again.
 */
#include "src/features/chat/providers/chat_media_provider.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/features/chat/providers/group_entry_rules.h"

#include <QJsonObject>

namespace tl {

namespace {

// Returns false when fewer than word.size() characters remain, so mid() never reaches past the
// end.
bool startsWithNoCase(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (text.size() - at < word.size())
        return false;
    return text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// \s as a Unicode-aware engine reads it: every white-space character, and U+180E.
bool isLinkChar(QChar c)
{
    return !c.isSpace() && c != u'\u180E' && c != u'<' && c != u'>' && c != u'(' && c != u')';
}

// When signed out nothing counts as hidden. Otherwise a row is hidden when its hidden_for array
// contains the user id as a string value.
bool hiddenFor(const QJsonObject& row, const std::optional<QString>& me)
{
    if (!me)
        return false;
    const auto hidden = row.value(QStringLiteral("hidden_for"));
    return hidden.isArray() && hidden.toArray().contains(*me);
}

} // namespace

QStringList scanWebLinks(QStringView text)
{
    QStringList links;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Advances one character at a time until "http" starts at i.
        if (!startsWithNoCase(text, i, QLatin1StringView("http"))) {
            ++i;
            continue;
        }
        qsizetype j = i + 4;
        if (j < n && (text[j] == u's' || text[j] == u'S'))
            ++j;
        if (!startsWithNoCase(text, j, QLatin1StringView("://"))) {
            ++i;
            continue;
        }
        j += 3;
        const qsizetype start = j;
        while (j < n && isLinkChar(text[j]))
            ++j;
        // A scheme followed by white space or the end has no body and is not a link.
        if (j == start) {
            ++i;
            continue;
        }
        links.append(text.mid(i, j - i).toString());
        // Resuming after the match keeps matches from overlapping.
        i = j;
    }
    return links;
}

QString trimLinkEnd(const QString& url)
{
    qsizetype end = url.size();
    while (end > 0 && QStringView(u".,;:!?").contains(url[end - 1]))
        --end;
    return url.left(end);
}

void readMediaRows(const QJsonArray& rows, const std::optional<QString>& me, const QDateTime& now, ChatMediaBundle& out)
{
    for (const auto& v : rows) {
        const auto row = v.toObject();
        // Rows whose metadata is not a JSON object are skipped, like hidden ones.
        if (hiddenFor(row, me) || !row.value(QStringLiteral("metadata")).isObject())
            continue;
        const auto metadata = row.value(QStringLiteral("metadata")).toObject();
        const auto id = group_rules::readText(row, QStringLiteral("id"));
        // A row without a string id cannot be referenced and is skipped.
        if (!id)
            continue;
        ChatMediaItem base;
        base.id = *id;
        base.contentType = Closed<ContentType>::fromText(row.value(QStringLiteral("content_type")).toString());
        // A missing or unparseable created_at falls back to the shared now.
        base.createdAt = group_rules::readTime(row.value(QStringLiteral("created_at"))).value_or(now);
        const auto profile = row.value(QStringLiteral("profiles")).toObject();
        // Without a display_name the item keeps the struct's default sender name.
        if (const auto name = group_rules::readText(profile, QStringLiteral("display_name")))
            base.senderName = *name;
        base.senderAvatarUrl = group_rules::readText(profile, QStringLiteral("avatar_url"));

        // Each object in files becomes its own item. The suffix uses the position in the original
        // array, skipped entries included. Example: message "m1" with [file, non-object, file]
        // yields "m1_img0" and "m1_img2".
        if (base.contentType == ContentType::Image && metadata.value(QStringLiteral("files")).isArray()) {
            const auto files = metadata.value(QStringLiteral("files")).toArray();
            for (qsizetype i = 0; i < files.size(); ++i) {
                if (!files[i].isObject())
                    continue;
                ChatMediaItem item = base;
                item.metadata = FileMetadata::fromJson(files[i].toObject());
                if (item.metadata.url.isEmpty())
                    continue;
                item.id = base.id + QStringLiteral("_img") + QString::number(i);
                out.media.append(item);
            }
            // The message-level metadata of such a row is not added as well, even if no file
            // produced an item.
            continue;
        }
        // Any other row is one item: files go to the files list, and videos and images without a
        // files array go to media.
        base.metadata = FileMetadata::fromJson(metadata);
        if (base.metadata.url.isEmpty())
            continue;
        (base.contentType == ContentType::File ? out.files : out.media).append(base);
    }
}

void readLinkRows(const QJsonArray& rows, const std::optional<QString>& me, const QDateTime& now, ChatMediaBundle& out)
{
    // Shared across all rows, and rows arrive newest first, so each URL keeps its newest message.
    QSet<QString> seen;
    for (const auto& v : rows) {
        const auto row = v.toObject();
        if (hiddenFor(row, me))
            continue;
        const QString content = row.value(QStringLiteral("content")).toString();
        const QString id = row.value(QStringLiteral("id")).toString();
        const QDateTime createdAt = group_rules::readTime(row.value(QStringLiteral("created_at"))).value_or(now);
        for (const auto& match : scanWebLinks(content)) {
            const QString url = trimLinkEnd(match);
            if (url.isEmpty() || seen.contains(url))
                continue;
            seen.insert(url);
            out.links.append(ChatLinkItem {url, id, createdAt});
        }
    }
}

const state::FutureProviderFamily<ChatMediaBundle, QString> chatMediaProvider {
    [](state::Ref& ref, const QString& groupId) -> QCoro::Task<ChatMediaBundle> {
        // Read, not watched, so a change of user does not rerun this load.
        const auto me = ref.read(currentUserIdProvider);
        supabase::SupabaseClient& client = backendClient(ref);
        // groupId is a reference, so it is copied to stay valid across the co_await suspensions.
        const QString id = groupId;
        const QStringList mediaTypes {QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("file")};
        const QStringList textTypes {QStringLiteral("text"), QStringLiteral("html")};
        const supabase::OrderOptions newestFirst {.ascending = false};
        const QJsonValue mediaRows
            = co_await client.from(QStringLiteral("messages"))
                  .select(QStringLiteral("id, content_type, metadata, created_at, hidden_for, "
                                         "profiles!messages_sender_id_fkey(display_name, avatar_url)"))
                  .eq(QStringLiteral("group_id"), id)
                  .eq(QStringLiteral("recalled"), false)
                  .in(QStringLiteral("content_type"), mediaTypes)
                  .order(QStringLiteral("created_at"), newestFirst)
                  .limit(300);
        // The link query runs only after the media query has completed.
        const QJsonValue linkRows = co_await client.from(QStringLiteral("messages"))
                                        .select(QStringLiteral("id, content, created_at, hidden_for"))
                                        .eq(QStringLiteral("group_id"), id)
                                        .eq(QStringLiteral("recalled"), false)
                                        .in(QStringLiteral("content_type"), textTypes)
                                        .order(QStringLiteral("created_at"), newestFirst)
                                        .limit(500);
        ChatMediaBundle bundle;
        // One now value is used for every row that lacks a creation time.
        const QDateTime now = QDateTime::currentDateTime();
        // toArray() on a value that is not an array yields an empty array, so a non-array result
        // adds nothing.
        readMediaRows(mediaRows.toArray(), me, now, bundle);
        readLinkRows(linkRows.toArray(), me, now, bundle);
        co_return bundle;
    },
    state::ProviderOptions {.autoDispose = true, .name = "chatMediaProvider"}};

} // namespace tl
