// Decoding one page of 50 messages (sender and reactions embedded) from the bytes the REST API
// sends into JSON rows, as the client does for every page it reads.

#include "platform/supabase/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Builds the page once, outside any timing. It holds 50 rows, each with three reactions and a
// nested sender profile, serialized the way the REST API would send them.
QByteArray messagePage()
{
    QJsonArray rows;
    for (int i = 0; i < 50; ++i) {
        QJsonArray reactions;
        for (int r = 0; r < 3; ++r) {
            // The emoji is chosen by index: 0 and 1 give ASCII names and 2 gives a multibyte
            // character, so the parser also meets non-ASCII UTF-8. The user_id suffix pads r to
            // two digits, so r = 1 ends in "0a01".
            reactions.append(QJsonObject {{"emoji",
                                              r == 0       ? "thumbs_up"
                                                  : r == 1 ? "heart"
                                                           : "😂"},
                {"user_id", QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90a%1").arg(r, 2, 10, QLatin1Char('0'))},
                {"profiles",
                    QJsonObject {{"display_name", "Trần Thị Bích Ngọc"},
                        {"avatar_url", "https://files.example.com/chat/avatars/avatar_1765700000000.jpg"}}}});
        }
        // The rows vary by index. Rows where i % 7 == 0 (0, 7, …, 49, which is 8 rows) are images
        // with filled metadata, and the rest have an empty object. Rows where i % 5 == 0 (10 rows)
        // set reply_to, and the others leave it null. Rows where i % 9 == 0 (6 rows) are edited.
        // The id pads i to four digits, so i = 12 ends in "0012". Because i < 60, the created_at
        // minute is always 00 and the seconds equal i.
        rows.append(QJsonObject {
            {"id", QStringLiteral("3f2a9c4e-1b7d-4e8a-9f00-5c6d7e8f%1").arg(i, 4, 10, QLatin1Char('0'))},
            {"group_id", "0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"}, {"sender_id", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
            {"content",
                QStringLiteral(
                    "Chào cả nhóm, mình gửi lại biên bản họp sáng nay nhé, mọi người xem và góp ý trước 17h. #%1")
                    .arg(i)},
            {"content_type", i % 7 == 0 ? "image" : "text"},
            {"metadata",
                i % 7 == 0 ? QJsonObject {{"file_name", "anh.jpg"}, {"file_size", 482113}, {"mime_type", "image/jpeg"},
                    {"url", "https://files.example.com/chat/g/1765700000000_anh.jpg"}, {"width", 1920},
                    {"height", 1080}}
                           : QJsonObject {}},
            {"reply_to", i % 5 == 0 ? QJsonValue("3f2a9c4e-1b7d-4e8a-9f00-5c6d7e8f0001") : QJsonValue()},
            {"recalled", false}, {"pinned", false}, {"edited", i % 9 == 0}, {"edited_at", QJsonValue()},
            {"hidden_for", QJsonArray {}},
            {"created_at",
                QStringLiteral("2026-12-14T08:%1:%2.123456+00:00")
                    .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))},
            {"profiles",
                QJsonObject {{"display_name", "Nguyễn Văn An"},
                    {"avatar_url", "https://files.example.com/chat/avatars/avatar_1765600000000.jpg"},
                    {"role", "member"}}},
            {"message_reactions", reactions}});
    }
    // Compact output has no indentation, so page_bytes counts only the content.
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

void BM_DecodeMessagePage(benchmark::State& state)
{
    // Built before the loop so that only parsing and the row walk are timed.
    const QByteArray bytes = messagePage();
    for (auto _ : state) {
        // The value is read through -> without a check, which relies on the generated page always
        // being valid JSON.
        const auto value = tl::supabase::parseJsonBody(bytes);
        // Touch every row as a reader of records would.
        qsizetype total = 0;
        // The top-level value is the array of rows, and each row is converted to an object as a
        // record reader would do.
        for (const auto& row : value->toArray()) {
            const QJsonObject object = row.toObject();
            // Summing a string length and a reaction count makes the result depend on each row's
            // fields, so the lookups cannot be skipped.
            total += object.value(QLatin1String("created_at")).toString().size();
            total += object.value(QLatin1String("message_reactions")).toArray().size();
        }
        // Keeps total observable so the compiler cannot remove the parse and the loop.
        benchmark::DoNotOptimize(total);
    }
    // Gives a throughput figure: iterations times the page size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
    state.counters["page_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeMessagePage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
