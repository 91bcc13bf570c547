// Hot paths of the records: reading a page of chat rows and expanding a month of events.
#include "src/core/models/calendar_event.h"
#include "src/core/models/message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {

// Builds `count` chat rows as compact JSON bytes, each with a nested sender profile and two
// reactions that carry their own nested profile. Rows whose index is a multiple of seven (0, 7,
// 14, …) are marked edited and get an edited_at stamp; all other rows get a JSON null there.
QByteArray messageRows(int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        QJsonArray reactions;
        for (int r = 0; r < 2; ++r) {
            reactions.append(QJsonObject{{u"message_id"_s, QString::number(i)}, {u"user_id"_s, u"u%1"_s.arg(r)},
                {u"emoji"_s, r ? u"heart"_s : u"thumbs_up"_s},
                {u"profiles"_s, QJsonObject{{u"display_name"_s, u"Người %1"_s.arg(r)}, {u"avatar_url"_s, u"https://cdn/a%1.png"_s.arg(r)}}}});
        }
        // The id ends in the index zero-padded to four digits, so i = 42 gives "…f90042".
        // created_at takes minute i / 60 % 60 and second i % 60, so i = 125 gives 01:02:05. The
        // minutes wrap after 3600 rows, so row 3600 has the same stamp as row 0.
        rows.append(QJsonObject{
            {u"id"_s, u"7c9e6679-7425-40de-944b-e07fc1f9%1"_s.arg(i, 4, 10, QLatin1Char('0'))},
            {u"group_id"_s, u"b2c1a7f0-1d2e-4f00-9a6b-0c1d2e3f4a5b"_s},
            {u"sender_id"_s, u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s},
            {u"content"_s, u"Tin nhắn số %1 — nội dung thường gặp trong nhóm làm việc"_s.arg(i)},
            {u"content_type"_s, u"text"_s},
            {u"metadata"_s, QJsonObject{}},
            {u"reply_to"_s, QJsonValue()},
            {u"recalled"_s, false},
            {u"pinned"_s, false},
            {u"edited"_s, i % 7 == 0},
            {u"edited_at"_s, i % 7 == 0 ? QJsonValue(u"2026-01-05T02:00:00.123456+00:00"_s) : QJsonValue()},
            {u"hidden_for"_s, QJsonArray()},
            {u"created_at"_s, u"2026-01-05T01:%1:%2.123456+00:00"_s.arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
            {u"profiles"_s, QJsonObject{{u"id"_s, u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s}, {u"display_name"_s, u"Nguyễn Văn An"_s},
                {u"avatar_url"_s, u"https://cdn/avatar.png"_s}, {u"role"_s, u"member"_s}}},
            {u"message_reactions"_s, reactions},
        });
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

void readMessages(benchmark::State& state)
{
    // The bytes are parsed and split into objects once, outside the timed loop, so only
    // Message::fromJson is timed.
    const QJsonArray rows = QJsonDocument::fromJson(messageRows(10000)).array();
    QList<QJsonObject> objects;
    for (const QJsonValue& v : rows)
        objects.append(v.toObject());
    for (auto _ : state) {
        QList<Message> messages;
        // Reserving the full 10000 slots up front keeps list growth and reallocation out of the
        // measurement.
        messages.reserve(objects.size());
        for (const QJsonObject& o : objects)
            messages.append(Message::fromJson(o));
        benchmark::DoNotOptimize(messages.data());
        // Reading is measured; dropping the page is not.
        state.PauseTiming();
        // Assigning an empty list frees all 10000 messages while timing is paused.
        // readAndDropMessages measures the same work with this cost left in.
        messages = QList<Message>();
        state.ResumeTiming();
    }
    // Items are iterations times the 10000 rows, so the reported rate is rows read per second.
    state.SetItemsProcessed(state.iterations() * objects.size());
}
BENCHMARK(readMessages)->Unit(benchmark::kMillisecond);

// The same with the page dropped inside the timing, as a screen that replaces its list does.
void readAndDropMessages(benchmark::State& state)
{
    const QJsonArray rows = QJsonDocument::fromJson(messageRows(10000)).array();
    QList<QJsonObject> objects;
    for (const QJsonValue& v : rows)
        objects.append(v.toObject());
    for (auto _ : state) {
        QList<Message> messages;
        messages.reserve(objects.size());
        for (const QJsonObject& o : objects)
            messages.append(Message::fromJson(o));
        // Nothing pauses the timer here, so the list is destroyed at the end of each pass inside
        // the timed region.
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetItemsProcessed(state.iterations() * objects.size());
}
BENCHMARK(readAndDropMessages)->Unit(benchmark::kMillisecond);

// Unlike the two benchmarks above, this one also parses the raw JSON bytes on every iteration, so
// it times the whole path from bytes to messages.
void parseAndReadMessages(benchmark::State& state)
{
    const QByteArray bytes = messageRows(10000);
    for (auto _ : state) {
        const QJsonArray rows = QJsonDocument::fromJson(bytes).array();
        QList<Message> messages;
        messages.reserve(rows.size());
        for (const QJsonValue& v : rows)
            messages.append(Message::fromJson(v.toObject()));
        benchmark::DoNotOptimize(messages.data());
    }
    // The 10000 is written out by hand and must stay equal to the count passed to messageRows
    // above.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(parseAndReadMessages)->Unit(benchmark::kMillisecond);

// 1,000 repeating events of a working calendar over a month view (six weeks of the grid):
// a quarter daily, half weekly, the rest monthly and yearly, some with skipped occurrences.
QList<CalendarEvent> repeatingEvents()
{
    QList<CalendarEvent> events;
    const char* freqs[] = {"daily", "weekly", "weekly", "monthly"};
    for (int i = 0; i < 1000; ++i) {
        CalendarEvent e;
        e.id = QString::number(i);
        // The day is 1 + i % 28, so every month gets a valid date. The hour runs from 8 to 16 and
        // the minute is 0, 15, 30 or 45. For example, i = 13 gives 14 February 2025 at 12:15.
        e.startAt = QDateTime(QDate(2025, 1 + i % 12, 1 + i % 28), QTime(8 + i % 9, (i % 4) * 15), Qt::LocalTime);
        e.endAt = e.startAt.addSecs(3600);
        // Every index ending in 9 is odd, so "yearly" only replaces weekly or monthly slots. The
        // 250 daily events (i % 4 == 0) are never replaced; for example, i = 9 would have been
        // weekly.
        e.recurrence.repeatFreq = Closed<RecurFreq>::fromText(QString::fromLatin1(i % 10 == 9 ? "yearly" : freqs[i % 4]));
        // The interval is 2 when i % 3 == 2 and 1 otherwise, so i = 5 repeats every second period.
        e.recurrence.repeatInterval = 1 + (i % 3 == 2);
        events.append(e);
    }
    return events;
}

void expandMonth(benchmark::State& state)
{
    const QList<CalendarEvent> events = repeatingEvents();
    // The range runs from Monday 23 February to 5 April 2026, which is 6 + 31 + 5 = 42 days: one
    // full six-week grid.
    const InstantRange range{QDateTime(QDate(2026, 2, 23), QTime(0, 0), Qt::LocalTime),
        QDateTime(QDate(2026, 4, 5), QTime(23, 59, 59), Qt::LocalTime)};
    // This single skipped instant is passed to every event, not only to events that would fall on
    // it.
    const QList<QDateTime> skipped{QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime)};
    qint64 produced = 0;
    for (auto _ : state) {
        // produced is reset on each pass so the counter reports one expansion of all 1000 events,
        // not a running total.
        produced = 0;
        for (const CalendarEvent& e : events)
            produced += e.occurrencesIn(range, skipped).size();
        benchmark::DoNotOptimize(produced);
    }
    state.counters["occurrences"] = double(produced);
}
BENCHMARK(expandMonth)->Unit(benchmark::kMillisecond);

} // namespace

// The Google Benchmark macro supplies main(); no Qt application object is created for these
// benchmarks.
BENCHMARK_MAIN();
