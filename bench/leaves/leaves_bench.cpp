// Leave requests: a search keystroke over 2,000 requests (the four tabs and their sections) and a
// keystroke in the handover picker over 2,000 people.
#include <benchmark/benchmark.h>

#include "src/core/models/profile.h"
#include "src/core/utils/vn_search.h"
#include "src/features/leaves/leave_list_model.h"
#include "src/features/leaves/widgets/leave_pickers.h"

#include <QJsonObject>

using namespace tl;
using namespace tl::leaves;

namespace {
// Requests take names with i % 8, types with i % 6 and statuses with i % 4, so neighbouring
// requests differ in all three.
const char* const kNames[] = {"Nguyễn Văn An", "Trần Thị Bình", "Lê Quang Cường", "Phạm Thị Dung", "Hoàng Văn Em",
    "Vũ Thị Phương", "Đặng Văn Giang", "Bùi Thị Hoa"};
const char* const kTypes[] = {"annual", "sick", "late", "remote", "business_trip", "early_leave"};
const char* const kStatuses[] = {"pending", "approved", "rejected", "cancelled"};

// Request i has requester i % 40 and approver i % 3. It starts at 08:00 on the (i % 300)-th day of
// the year and ends i % 3 days later at 17:00, with 1 + i % 3 total days. For i = 5: approver 2,
// early_leave, approved, 3 days.
QList<LeaveRequest> requests(int n)
{
    QList<LeaveRequest> out;
    for (int i = 0; i < n; ++i) {
        const QString requester = QString::number(i % 40);
        const QString approver = QString::number(i % 3);
        // Start and end are turned into UTC ISO strings because fromJson receives them as JSON
        // text.
        const QDateTime start(QDate(2026, 1, 1).addDays(i % 300), QTime(8, 0));
        out.append(LeaveRequest::fromJson(QJsonObject {{"id", QString::number(i)}, {"requester_id", requester},
            {"approver_id", approver}, {"type", kTypes[i % 6]}, {"status", kStatuses[i % 4]},
            {"start_at", start.toUTC().toString(Qt::ISODate)},
            {"end_at", start.addDays(i % 3).addSecs(9 * 3600).toUTC().toString(Qt::ISODate)},
            {"total_days", double(1 + i % 3)}, {"reason", QStringLiteral("Việc gia đình số %1").arg(i)},
            {"requester", QJsonObject {{"id", requester}, {"display_name", QString::fromUtf8(kNames[i % 8])}}},
            {"approver", QJsonObject {{"id", approver}, {"display_name", QString::fromUtf8(kNames[(i + 3) % 8])}}}}));
    }
    return out;
}

void searchKeystrokeOver2000(benchmark::State& state)
{
    LeaveListModel model;
    // The model is loaded once, so each iteration times only the filter and the section building.
    model.setRequests(requests(2000));
    const QString queries[] = {QStringLiteral("ng"), QStringLiteral("nguy"), QStringLiteral("nguyen van"),
        QStringLiteral("nghỉ ốm"), QStringLiteral("05/03")};
    int i = 0;
    for (auto _ : state) {
        // The queries mix accent-free and accented forms and a date-like string. Filtering runs
        // with the second argument left empty.
        model.filter(queries[i++ % 5], std::nullopt);
        // Every keystroke rebuilds the sections of all kLeaveTabCount tabs, with "1" and true
        // passed for the last two arguments.
        for (int t = 0; t < kLeaveTabCount; ++t)
            benchmark::DoNotOptimize(sections(model.tabRequests(LeaveTab(t)), LeaveTab(t), QStringLiteral("1"), true));
    }
}
BENCHMARK(searchKeystrokeOver2000)->Unit(benchmark::kMillisecond);

void handoverKeystrokeOver2000(benchmark::State& state)
{
    QList<Profile> people;
    QHash<QString, QString> departments;
    const char* const deps[] = {"Kế toán", "Kỹ thuật", "Kinh doanh", "Nhân sự"};
    for (int i = 0; i < 2000; ++i) {
        Profile p;
        p.id = QString::number(i);
        p.displayName = QString::fromUtf8(kNames[i % 8]) + QLatin1Char(' ') + QString::number(i);
        people.append(p);
        departments.insert(p.id, QString::fromUtf8(deps[i % 4]));
    }
    // Candidates are built once, outside the loop, with "7" as the third argument.
    const QList<HandoverCandidate> candidates = handoverCandidates(people, departments, QStringLiteral("7"));
    const QString queries[] = {QStringLiteral("k"), QStringLiteral("ke"), QStringLiteral("ke toan"),
        QStringLiteral("tran thi"), QStringLiteral("1999")};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(matchHandover(candidates, normalizeVn(queries[i++ % 5])));
}
BENCHMARK(handoverKeystrokeOver2000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
