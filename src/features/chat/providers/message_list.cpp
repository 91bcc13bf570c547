/*
 * Implements the room's message list as a value. Each operation copies the shared Data (rows, the
 * id→key index and the unloaded stretches), changes the copy and wraps it in a new list, so
 * earlier publications stay as they were. The rows stay newest first by sort key, and keyById
 * mirrors their ids and keys. indexOf takes the key from keyById and then binary-searches the
 * descending rows.
 */
#include "src/features/chat/providers/message_list.h"

#include "platform/supabase/timestamp.h"

#include <algorithm>

namespace tl {

qint64 createdMicros(const Message& message)
{
    if (!message.createdAtText.isEmpty()) {
        // An unparsable text falls back to the QDateTime value, which holds only milliseconds:
        // 1,700,000,000,123 ms becomes 1,700,000,000,123,000 µs.
        if (const auto micros = supabase::parseTimestampMicros(message.createdAtText))
            return *micros;
    }
    return message.createdAt.toMSecsSinceEpoch() * 1000;
}

MessageList::MessageList()
    : d_(std::make_shared<const Data>())
{
}

MessageList MessageList::sorted(QList<MessageRow> rows, QList<UnloadedStretch> gaps)
{
    std::stable_sort(
        rows.begin(), rows.end(), [](const MessageRow& a, const MessageRow& b) { return a.sortKey > b.sortKey; });
    auto d = std::make_shared<Data>();
    d->keyById.reserve(rows.size());
    for (const MessageRow& row : rows)
        d->keyById.insert(row.message->id, row.sortKey);
    d->rows = std::move(rows);
    d->gaps = std::move(gaps);
    return MessageList(std::move(d));
}

qsizetype MessageList::indexOf(const QString& id) const
{
    const auto it = d_->keyById.constFind(id);
    if (it == d_->keyById.cend())
        return -1;
    const qint64 key = *it;
    const auto& rows = d_->rows;
    // Newest first: the first row whose key is not above the wanted one starts the equal run.
    auto first
        = std::partition_point(rows.cbegin(), rows.cend(), [key](const MessageRow& r) { return r.sortKey > key; });
    // Rows sharing a key are scanned one by one until the id matches.
    for (auto i = first; i != rows.cend() && i->sortKey == key; ++i) {
        if (i->message->id == id)
            return i - rows.cbegin();
    }
    return -1;
}

QList<Message> MessageList::messages() const
{
    QList<Message> out;
    out.reserve(size());
    for (const MessageRow& row : d_->rows)
        out.append(*row.message);
    return out;
}

MessageList MessageList::inserted(MessageRow row) const
{
    auto d = std::make_shared<Data>(*d_);
    qsizetype at = 0;
    // The walk passes every row with an equal key, so a new row lands after rows with the same
    // key: keys 30, 20, 20, 10 and a new 20 give position 3.
    while (at < d->rows.size() && d->rows.at(at).sortKey >= row.sortKey)
        ++at;
    d->keyById.insert(row.message->id, row.sortKey);
    d->rows.insert(at, std::move(row));
    return MessageList(std::move(d));
}

MessageList MessageList::prepended(MessageRow row) const
{
    auto d = std::make_shared<Data>(*d_);
    if (!d->rows.isEmpty())
        row.sortKey = std::max(row.sortKey, d->rows.first().sortKey);
    d->keyById.insert(row.message->id, row.sortKey);
    d->rows.prepend(std::move(row));
    return MessageList(std::move(d));
}

MessageList MessageList::replacedAt(qsizetype i, std::shared_ptr<const Message> message) const
{
    auto d = std::make_shared<Data>(*d_);
    d->rows[i].message = std::move(message);
    return MessageList(std::move(d));
}

MessageList MessageList::removedAt(qsizetype i) const
{
    auto d = std::make_shared<Data>(*d_);
    d->keyById.remove(d->rows.at(i).message->id);
    d->rows.removeAt(i);
    return MessageList(std::move(d));
}

MessageList MessageList::withGaps(QList<UnloadedStretch> gaps) const
{
    auto d = std::make_shared<Data>(*d_);
    d->gaps = std::move(gaps);
    return MessageList(std::move(d));
}

MessageList MessageList::mergedWith(QList<MessageRow> added, QList<UnloadedStretch> gaps) const
{
    const auto newestFirst = [](const MessageRow& a, const MessageRow& b) { return a.sortKey > b.sortKey; };
    std::stable_sort(added.begin(), added.end(), newestFirst);
    auto d = std::make_shared<Data>();
    d->rows.reserve(d_->rows.size() + added.size());
    // std::merge takes from the existing rows first when keys tie, so existing rows stay ahead of
    // added ones with the same key. Both ranges must already be newest first.
    std::merge(
        d_->rows.cbegin(), d_->rows.cend(), added.cbegin(), added.cend(), std::back_inserter(d->rows), newestFirst);
    d->keyById = d_->keyById;
    for (const MessageRow& row : added)
        d->keyById.insert(row.message->id, row.sortKey);
    d->gaps = std::move(gaps);
    return MessageList(std::move(d));
}

MessageList MessageList::rekeyed(const QHash<QString, qint64>& keys) const
{
    // Rows are copied with their message pointers shared, given their new keys where listed and
    // sorted again; sorted() also rebuilds keyById with the new keys and keeps the gaps.
    QList<MessageRow> rows = d_->rows;
    for (MessageRow& row : rows) {
        const auto it = keys.constFind(row.message->id);
        if (it != keys.cend())
            row.sortKey = *it;
    }
    return sorted(std::move(rows), d_->gaps);
}

} // namespace tl
