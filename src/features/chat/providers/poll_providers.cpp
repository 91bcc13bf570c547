/*
 * Supplies live stream providers for a poll and for its votes. Each one reads its rows from the
 * backend, then reads them again whenever a realtime channel reports a change to those rows.
 * followRows opens one channel per topic and starts a read at once and after each successful join.
 * On dispose it removes the channel and sets a shared flag. loadInto runs one read and hands its
 * value or error to the sink only while that flag is unset.
 */
#include "src/features/chat/providers/poll_providers.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"

#include <QDebug>

#include <memory>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

template <typename T>
QCoro::Task<> loadInto(supabase::SupabaseClient* client, state::StreamSink<T> sink, std::shared_ptr<bool> disposed,
    std::function<QCoro::Task<T>(supabase::SupabaseClient&)> load)
{
    try {
        T value = co_await load(*client);
        // The flag is checked after the await, so a read that finishes after disposal is dropped
        // instead of reaching the sink.
        if (!*disposed)
            sink.add(std::move(value));
    } catch (...) {
        if (!*disposed)
            sink.addError(std::current_exception());
    }
}

// One live query: a load step run at the start, once joined and on every change event of the watched rows,
// its result (or failure) handed to the provider's stream.
template <typename T>
void followRows(state::Ref& ref, state::StreamSink<T> sink, const QString& topic, const QString& table,
    const QString& filter, std::function<QCoro::Task<T>(supabase::SupabaseClient&)> load)
{
    // The client pointer, sink, flag and load step are copied into each handler. The shared flag
    // is the only state the handlers and dispose have in common.
    auto* client = &backendClient(ref);
    auto disposed = std::make_shared<bool>(false);
    auto channel = client->channel(topic);
    // Event "*" with the row filter makes inserts, updates and deletes of matching rows all
    // trigger a full reload; the payload itself is not read.
    channel->onPostgresChanges(supabase::PostgresChangesFilter {.event = u"*"_s, .table = table, .filter = filter},
        [client, sink, disposed, load](
            const supabase::PostgresChangePayload&) { loadInto<T>(client, sink, disposed, load); });
    // A row written after the first read but before the join would reach neither: read again once
    // joined (and after every rejoin, which may have missed events too).
    channel->subscribe([client, sink, disposed, load](supabase::SubscribeStatus status, const QString&) {
        if (status == supabase::SubscribeStatus::Subscribed && !*disposed)
            loadInto<T>(client, sink, disposed, load);
    });
    ref.onDispose([client, channel, disposed] {
        *disposed = true;
        client->removeChannel(channel);
    });
    loadInto<T>(client, sink, disposed, load);
}

} // namespace

const state::StreamProviderFamily<QList<PollVote>, QString> pollVotesProvider {
    [](state::Ref& ref, state::StreamSink<QList<PollVote>> sink, const QString& pollId) {
        // The topic includes the poll id, so each poll gets its own channel, and the "poll_id=eq."
        // filter limits events to that poll's votes.
        followRows<QList<PollVote>>(ref, sink, u"poll-votes-"_s + pollId, u"poll_votes"_s, u"poll_id=eq."_s + pollId,
            [pollId](supabase::SupabaseClient& client) -> QCoro::Task<QList<PollVote>> {
                const QJsonValue rows
                    = co_await client.from(u"poll_votes"_s)
                          .select(u"poll_id, user_id, option_index, profiles(display_name, avatar_url)"_s)
                          .eq(u"poll_id"_s, pollId);
                QList<PollVote> votes;
                for (const QJsonValue& row : rows.toArray())
                    votes.append(PollVote::fromJson(row.toObject()));
                co_return votes;
            });
    },
    state::ProviderOptions {.autoDispose = true, .name = "pollVotesProvider"}};

const state::StreamProviderFamily<std::optional<Poll>, QString> pollByMessageIdProvider {
    [](state::Ref& ref, state::StreamSink<std::optional<Poll>> sink, const QString& messageId) {
        followRows<std::optional<Poll>>(ref, sink, u"poll-"_s + messageId, u"polls"_s, u"message_id=eq."_s + messageId,
            [messageId](supabase::SupabaseClient& client) -> QCoro::Task<std::optional<Poll>> {
                const QJsonValue row
                    = co_await client.from(u"polls"_s).select(u"*"_s).eq(u"message_id"_s, messageId).maybeSingle();
                // When the message has no poll, maybeSingle answers without an object, and that
                // becomes nullopt rather than an error.
                if (!row.isObject())
                    co_return std::nullopt;
                co_return Poll::fromJson(row.toObject());
            });
    },
    state::ProviderOptions {.autoDispose = true, .name = "pollByMessageIdProvider"}};

} // namespace tl
