// Leave requests: the form's span and hints, tabs, sections, search, date filter and permissions
// as tables; LeaveActions' wire format and codes on a scripted server; the form, pickers, list and
// detail page driven offscreen; and filing, deciding and withdrawing on the local backend.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimeZone>

#include "backend/backend_client.h"
#include "leave_fixtures.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/profile.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/state_views.h"
#include "src/features/leaves/leave_actions.h"
#include "src/features/leaves/leave_list_model.h"
#include "src/features/leaves/leave_rules.h"
#include "src/features/leaves/providers/leave_form_pickers.h"
#include "src/features/leaves/providers/leave_providers.h"
#include "src/features/leaves/providers/pending_approval_count.h"
#include "src/features/leaves/views/leave_detail_page.h"
#include "src/features/leaves/views/leave_form_page.h"
#include "src/features/leaves/views/leaves_page.h"
#include "src/features/leaves/widgets/leave_pickers.h"
#include "src/features/leaves/widgets/leave_widgets.h"
#include "support/coro_wait.h"

using namespace tl;
using namespace tl::leaves;
using namespace Qt::StringLiterals;
using test::leaveRow;
using test::ScriptedResponse;

namespace {

QDate d(const char* iso)
{
    // Expects "yyyy-MM-dd"; any other text gives an invalid QDate, which the tables use for "no
    // date".
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

QDateTime at(const char* day, int h, int m = 0)
{
    // No time zone is given, so the result is in the machine's local time, the same way the form
    // builds its spans.
    return QDateTime(d(day), QTime(h, m));
}

LeaveRequest request(const QString& id, const QString& requester, const QString& approver, const QString& status,
    QDateTime start = at("2026-03-05", 8), QDateTime end = at("2026-03-05", 17))
{
    // Goes through leaveRow and LeaveRequest::fromJson, so test requests are parsed exactly like
    // server rows. Names are "Người " plus the id, and the reason ends with the request id so a
    // search can single out one row.
    return LeaveRequest::fromJson(leaveRow(id, requester, u"Người "_s + requester, approver, u"Người "_s + approver,
        status, start, end, u"annual"_s, u"Việc nhà "_s + id));
}

QStringList sectionTexts(const QList<LeaveSection>& sections)
{
    // Renders each section as "title (count)", so one list comparison checks titles, order and
    // sizes together.
    QStringList out;
    for (const LeaveSection& s : sections)
        out << s.title + u" ("_s + QString::number(s.rows.size()) + u')';
    return out;
}

// The mixed list of the section cases: my decisions, my own, others', in every status.
QList<LeaveRequest> mixedRequests()
{
    return {request(u"r1"_s, u"o1"_s, u"me"_s, u"pending"_s), request(u"r2"_s, u"me"_s, u"a"_s, u"pending"_s),
        request(u"r3"_s, u"o2"_s, u"o3"_s, u"pending"_s), request(u"r4"_s, u"o1"_s, u"me"_s, u"approved"_s),
        request(u"r5"_s, u"me"_s, u"a"_s, u"approved"_s), request(u"r6"_s, u"o1"_s, u"me"_s, u"rejected"_s),
        request(u"r7"_s, u"o2"_s, u"o3"_s, u"cancelled"_s), request(u"r8"_s, u"o2"_s, u"o3"_s, u"approved"_s)};
}

QJsonArray rowsOf(const QList<LeaveRequest>& requests)
{
    QJsonArray rows;
    for (const LeaveRequest& r : requests)
        rows.append(leaveRow(r.id, r.requesterId, u"Người "_s + r.requesterId, r.approverId, u"Người "_s + r.approverId,
            r.status.text(), r.startAt, r.endAt, r.type.text(), r.reason));
    return rows;
}

Profile profile(const QString& id, const QString& name, ProfileRole role = ProfileRole::Member,
    AccountStatus status = AccountStatus::Active)
{
    // Only id, name, role and status are set; the handover tests filter on role and account
    // status.
    Profile p;
    p.id = id;
    p.displayName = name;
    p.role = role;
    p.status = status;
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------------------

class TestLeaveRules : public QObject {
    Q_OBJECT

private slots:
    void computeRange_data()
    {
        // from and to only matter for hourly types; the full-day rows pass 09:00 to 10:00 to show
        // that those times are ignored.
        QTest::addColumn<LeaveType>("type");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<DayPart>("part");
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<bool>("hasSpan");
        QTest::addColumn<double>("days");
        QTest::addColumn<QDateTime>("spanStart");
        QTest::addColumn<QDateTime>("spanEnd");
        const QTime nine(9, 0), ten(10, 0);
        // Without a start date there is no span at all, whatever the other fields hold.
        QTest::newRow("no start") << LeaveType::Annual << QDate() << QDate() << DayPart::Full << nine << ten << false
                                  << 0.0 << QDateTime() << QDateTime();
        // A morning is 08:00 to 12:00 and counts 0.5; an afternoon is 13:00 to 17:00, and a full
        // day is 08:00 to 17:00 and counts 1.0.
        QTest::newRow("morning") << LeaveType::Annual << d("2026-03-05") << d("2026-03-05") << DayPart::Morning << nine
                                 << ten << true << 0.5 << at("2026-03-05", 8) << at("2026-03-05", 12);
        QTest::newRow("afternoon") << LeaveType::Sick << d("2026-03-05") << d("2026-03-05") << DayPart::Afternoon
                                   << nine << ten << true << 0.5 << at("2026-03-05", 13) << at("2026-03-05", 17);
        QTest::newRow("whole day") << LeaveType::Annual << d("2026-03-05") << d("2026-03-05") << DayPart::Full << nine
                                   << ten << true << 1.0 << at("2026-03-05", 8) << at("2026-03-05", 17);
        // A missing end date is read as the start date, giving one full day.
        QTest::newRow("no end is one day") << LeaveType::Annual << d("2026-03-05") << QDate() << DayPart::Full << nine
                                           << ten << true << 1.0 << at("2026-03-05", 8) << at("2026-03-05", 17);
        QTest::newRow("Monday to Wednesday")
            << LeaveType::Annual << d("2026-03-02") << d("2026-03-04") << DayPart::Full << nine << ten << true << 3.0
            << at("2026-03-02", 8) << at("2026-03-04", 17);
        // A day part is dropped when start and end differ: Morning over two days still gives 2.0
        // days from 08:00 to 17:00.
        QTest::newRow("half day left over")
            << LeaveType::Annual << d("2026-03-02") << d("2026-03-03") << DayPart::Morning << nine << ten << true << 2.0
            << at("2026-03-02", 8) << at("2026-03-03", 17);
        // Calendar days: the weekend of a European clock change still counts three days.
        QTest::newRow("over a clock change")
            << LeaveType::Remote << d("2026-03-28") << d("2026-03-30") << DayPart::Full << nine << ten << true << 3.0
            << at("2026-03-28", 8) << at("2026-03-30", 17);
        // Hourly types count 0.0 days, and the span runs from `from` to `to` on the start date,
        // here 09:00 to 10:30.
        QTest::newRow("hourly") << LeaveType::Late << d("2026-03-05") << QDate() << DayPart::Full << nine
                                << QTime(10, 30) << true << 0.0 << at("2026-03-05", 9) << at("2026-03-05", 10, 30);
        QTest::newRow("hourly ignores the end date")
            << LeaveType::Out << d("2026-03-05") << d("2026-03-09") << DayPart::Full << QTime(14, 0) << QTime(15, 0)
            << true << 0.0 << at("2026-03-05", 14) << at("2026-03-05", 15);
        // When to equals from, an hourly span is empty and computeRange returns no value.
        QTest::newRow("hourly, equal times") << LeaveType::EarlyLeave << d("2026-03-05") << QDate() << DayPart::Full
                                             << ten << ten << false << 0.0 << QDateTime() << QDateTime();
    }
    void computeRange()
    {
        QFETCH(LeaveType, type);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(DayPart, part);
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(bool, hasSpan);
        QFETCH(double, days);
        QFETCH(QDateTime, spanStart);
        QFETCH(QDateTime, spanEnd);
        // An invalid QDate in the table stands for an unset optional date in FormInput.
        FormInput in {type, start.isValid() ? std::optional(start) : std::nullopt,
            end.isValid() ? std::optional(end) : std::nullopt, part, from, to};
        const auto span = leaves::computeRange(in);
        QCOMPARE(span.has_value(), hasSpan);
        if (span)
            QCOMPARE(*span, (LeaveSpan {days, spanStart, spanEnd}));
    }

    void hintsInOrder_data()
    {
        QTest::addColumn<LeaveType>("type");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<bool>("approver");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("ready");
        const QTime ten(10, 0);
        // A row's hint is the first problem found, in order: the hourly time, the date range, the
        // approver, then the reason.
        QTest::newRow("fresh") << LeaveType::Annual << QDate() << QDate() << ten << false << QString()
                               << u"Hãy chọn thời gian nghỉ."_s << false << false;
        // The time check fires even with no dates: Late with from 09:00 and to 09:00 gives the red
        // time hint before any date hint.
        QTest::newRow("time before everything")
            << LeaveType::Late << QDate() << QDate() << QTime(9, 0) << false << QString()
            << u"Giờ kết thúc phải sau giờ bắt đầu."_s << true << false;
        QTest::newRow("end before start")
            << LeaveType::Annual << d("2026-03-05") << d("2026-03-04") << ten << true << u"x"_s
            << u"Ngày kết thúc phải bằng hoặc sau ngày bắt đầu."_s << true << false;
        QTest::newRow("no approver") << LeaveType::Annual << d("2026-03-05") << d("2026-03-05") << ten << false
                                     << u"x"_s << u"Hãy chọn người duyệt."_s << false << false;
        // A reason of spaces counts as blank.
        QTest::newRow("blank reason") << LeaveType::Annual << d("2026-03-05") << d("2026-03-05") << ten << true
                                      << u"   "_s << u"Hãy nhập lý do xin phép."_s << false << false;
        // The hint column is not checked for ready rows, because missingHint is only compared when
        // canSubmit is false.
        QTest::newRow("ready") << LeaveType::Late << d("2026-03-05") << QDate() << ten << true << u"Khám răng"_s
                               << u"Hãy nhập lý do xin phép."_s << false << true;
    }
    void hintsInOrder()
    {
        QFETCH(LeaveType, type);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QTime, to);
        QFETCH(bool, approver);
        QFETCH(QString, reason);
        QFETCH(QString, hint);
        QFETCH(bool, error);
        QFETCH(bool, ready);
        // from is fixed at 09:00, so the `to` column alone decides whether the hourly range is
        // valid.
        const FormInput in {type, start.isValid() ? std::optional(start) : std::nullopt,
            end.isValid() ? std::optional(end) : std::nullopt, DayPart::Full, QTime(9, 0), to};
        QCOMPARE(canSubmit(in, approver, reason, false), ready);
        // A form already submitting can never be submitted, even when every field is ready.
        QVERIFY(!canSubmit(in, approver, reason, true));
        if (!ready) {
            QCOMPARE(missingHint(in, approver), hint);
            // hintIsError is true only for the two range problems; a missing approver or reason is
            // a plain prompt.
            QCOMPARE(hintIsError(in), error);
        }
    }

    void toTimeSuggestion()
    {
        const auto suggest = [](QTime from, QTime to) {
            return suggestedToTime({LeaveType::Late, std::nullopt, std::nullopt, DayPart::Full, from, to});
        };
        // When to is not after from, the suggestion is from plus one hour, wrapping past midnight:
        // 23:30 gives 00:30. A valid to, such as 10:15 after 09:00, is kept.
        QCOMPARE(suggest(QTime(10, 0), QTime(10, 0)), QTime(11, 0));
        QCOMPARE(suggest(QTime(23, 30), QTime(23, 0)), QTime(0, 30));
        QCOMPARE(suggest(QTime(9, 0), QTime(10, 15)), QTime(10, 15));
    }

    void sections_data()
    {
        QTest::addColumn<LeaveTab>("tab");
        QTest::addColumn<bool>("board");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("board, all") << LeaveTab::All << true << QStringList {u"Đơn của tôi (2)"_s, u"Đơn khác (6)"_s};
        QTest::newRow("board, approved") << LeaveTab::Approved << true
                                         << QStringList {
                                                u"Đơn tôi duyệt (1)"_s, u"Đơn của tôi (1)"_s, u"Đơn khác (1)"_s};
        // Pending tab: r1 waits for me and r2 is mine; others' pending r3 gets no section here.
        QTest::newRow("board, pending") << LeaveTab::Pending << true
                                        << QStringList {u"Chờ tôi duyệt (1)"_s, u"Đơn của tôi (1)"_s};
        // Neither a decision section nor what I rejected myself.
        QTest::newRow("board, closed") << LeaveTab::Closed << true << QStringList {u"Đơn khác (1)"_s};
        // A member sees only their own requests: r2 and r5 on All, and nothing on Closed because
        // none of theirs is rejected or cancelled.
        QTest::newRow("member, all") << LeaveTab::All << false << QStringList {u"Đơn của tôi (2)"_s};
        QTest::newRow("member, closed") << LeaveTab::Closed << false << QStringList {};
    }
    void sections()
    {
        QFETCH(LeaveTab, tab);
        QFETCH(bool, board);
        QFETCH(QStringList, expected);
        LeaveListModel model;
        model.setRequests(mixedRequests());
        // sections() receives only the current tab's requests, plus the user id and the board flag
        // that decide which sections appear.
        QCOMPARE(sectionTexts(leaves::sections(model.tabRequests(tab), tab, u"me"_s, board)), expected);
    }

    void tabsAndSearch()
    {
        LeaveListModel model;
        model.setRequests(mixedRequests());
        QCOMPARE(model.tab(LeaveTab::All).size(), 8);
        // Rejected and cancelled share the Closed tab, so indices 5 and 6 land there, and every
        // request falls in exactly one of Approved, Pending or Closed.
        QCOMPARE(model.tab(LeaveTab::Approved), (QList<int> {3, 4, 7}));
        QCOMPARE(model.tab(LeaveTab::Pending), (QList<int> {0, 1, 2}));
        QCOMPARE(model.tab(LeaveTab::Closed), (QList<int> {5, 6}));
        // Without accents, over reason, names, labels and the range's digits.
        model.filter(u"viec nha r3"_s, std::nullopt);
        // Matches fold case and accents: "viec nha r3" finds reason "Việc nhà r3" only.
        QCOMPARE(model.tab(LeaveTab::All), QList<int> {2});
        model.filter(u"NGƯỜI O2"_s, std::nullopt);
        // "NGƯỜI O2" matches requester name "Người o2", which r3, r7 and r8 carry.
        QCOMPARE(model.tab(LeaveTab::All).size(), 3);
        model.filter(u"bi tu choi"_s, std::nullopt);
        // Status labels are searchable too: this one matches only the rejected r6, at index 5.
        QCOMPARE(model.tab(LeaveTab::All), QList<int> {5});
        model.filter(u"05/03"_s, std::nullopt);
        // Every request falls on this day, so all eight match, yet the model still reports itself
        // as filtered.
        QCOMPARE(model.tab(LeaveTab::All).size(), 8);
        QVERIFY(model.isFiltered());
        model.filter(u"   "_s, std::nullopt);
        // A query of only spaces clears the filter.
        QVERIFY(!model.isFiltered());
        QCOMPARE(model.tab(LeaveTab::All).size(), 8);
    }

    void dateFilter_data()
    {
        QTest::addColumn<DateFilter>("filter");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("customStart");
        QTest::addColumn<QDate>("customEnd");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<QString>("label");
        // Windows are half-open: from midnight of the first day up to midnight after the last day,
        // so Today ends at the next day's 00:00.
        QTest::newRow("today") << DateFilter::Today << d("2026-03-05") << QDate() << QDate() << d("2026-03-05")
                               << d("2026-03-06") << u"Hôm nay"_s;
        // Weeks start on Monday: a Sunday gives the Monday before it through the following Monday.
        QTest::newRow("week on a Sunday") << DateFilter::ThisWeek << d("2026-03-08") << QDate() << QDate()
                                          << d("2026-03-02") << d("2026-03-09") << u"Tuần này"_s;
        // The month window of a December day ends on the first of the next January, crossing into
        // the next year.
        QTest::newRow("December") << DateFilter::ThisMonth << d("2026-12-20") << QDate() << QDate() << d("2026-12-01")
                                  << d("2027-01-01") << u"Tháng này"_s;
        QTest::newRow("one custom day") << DateFilter::Custom << d("2026-03-05") << d("2026-03-05") << d("2026-03-05")
                                        << d("2026-03-05") << d("2026-03-06") << u"05/03"_s;
        QTest::newRow("custom days") << DateFilter::Custom << d("2026-03-05") << d("2026-03-05") << d("2026-03-07")
                                     << d("2026-03-05") << d("2026-03-08") << u"05/03 – 07/03"_s;
        // The label shows only day and month, so ends a year apart print the same and collapse to
        // one day, while the window still spans the whole year.
        QTest::newRow("a year apart reads as a day")
            << DateFilter::Custom << d("2026-03-05") << d("2026-03-05") << d("2027-03-05") << d("2026-03-05")
            << d("2027-03-06") << u"05/03"_s;
        // Custom with no range and All give no window at all, only their labels.
        QTest::newRow("custom without range")
            << DateFilter::Custom << d("2026-03-05") << QDate() << QDate() << QDate() << QDate() << u"Khoảng ngày"_s;
        QTest::newRow("all") << DateFilter::All << d("2026-03-05") << QDate() << QDate() << QDate() << QDate()
                             << u"Tất cả thời gian"_s;
    }
    void dateFilter()
    {
        QFETCH(DateFilter, filter);
        QFETCH(QDate, today);
        QFETCH(QDate, customStart);
        QFETCH(QDate, customEnd);
        QFETCH(QDate, from);
        QFETCH(QDate, until);
        QFETCH(QString, label);
        const std::optional<DayRange> custom
            = customStart.isValid() ? std::optional(DayRange {customStart, customEnd}) : std::nullopt;
        const auto window = filterRange(filter, custom, today);
        QCOMPARE(window.has_value(), from.isValid());
        if (window)
            QCOMPARE(*window, (InstantWindow {QDateTime(from, QTime(0, 0)), QDateTime(until, QTime(0, 0))}));
        QCOMPARE(dateFilterLabel(filter, custom), label);
    }

    void overlapCounts()
    {
        // 28 February to 3 March is in February's and in March's month.
        const LeaveRequest r
            = request(u"x"_s, u"me"_s, u"a"_s, u"pending"_s, at("2026-02-28", 8), at("2026-03-03", 17));
        // Membership is by overlap, not by start: the request counts in the month of its start and
        // in the month of its end, but not in the month after.
        QVERIFY(inDateRange(r, filterRange(DateFilter::ThisMonth, std::nullopt, d("2026-02-10"))));
        QVERIFY(inDateRange(r, filterRange(DateFilter::ThisMonth, std::nullopt, d("2026-03-20"))));
        QVERIFY(!inDateRange(r, filterRange(DateFilter::ThisMonth, std::nullopt, d("2026-04-01"))));
        // Today on the last day of the request overlaps it; the day after does not.
        QVERIFY(inDateRange(r, filterRange(DateFilter::Today, std::nullopt, d("2026-03-03"))));
        QVERIFY(!inDateRange(r, filterRange(DateFilter::Today, std::nullopt, d("2026-03-04"))));
    }

    void permissions_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("startsInDays");
        QTest::addColumn<bool>("decide");
        QTest::addColumn<bool>("withdraw");
        // The approver may decide only a pending request; nobody else ever may.
        QTest::newRow("approver, pending") << "ap"
                                           << "pending" << 3 << true << false;
        QTest::newRow("approver, approved") << "ap"
                                            << "approved" << 3 << false << false;
        // The requester may withdraw a pending request even after its start, here three days ago.
        QTest::newRow("requester, pending") << "rq"
                                            << "pending" << -3 << false << true;
        // An approved request can be withdrawn only before it starts: three days ahead yes, one
        // day into it no.
        QTest::newRow("requester, approved, ahead") << "rq"
                                                    << "approved" << 3 << false << true;
        QTest::newRow("requester, approved, started") << "rq"
                                                      << "approved" << -1 << false << false;
        // Rejected and cancelled requests are final for everyone.
        QTest::newRow("requester, rejected") << "rq"
                                             << "rejected" << 3 << false << false;
        QTest::newRow("requester, withdrawn") << "rq"
                                              << "cancelled" << 3 << false << false;
        QTest::newRow("someone else") << "x"
                                      << "pending" << 3 << false << false;
        // The empty id is mapped to nullopt below and stands for a signed-out user.
        QTest::newRow("signed out") << ""
                                    << "pending" << 3 << false << false;
    }
    void permissions()
    {
        QFETCH(QString, me);
        QFETCH(QString, status);
        QFETCH(int, startsInDays);
        QFETCH(bool, decide);
        QFETCH(bool, withdraw);
        const QDateTime now = QDateTime::currentDateTime();
        // Each request lasts one day from its start, and now is passed to permissions() so the
        // rules are checked against the same instant.
        const LeaveRequest r
            = request(u"p"_s, u"rq"_s, u"ap"_s, status, now.addDays(startsInDays), now.addDays(startsInDays + 1));
        const auto can = leaves::permissions(r, me.isEmpty() ? std::nullopt : std::optional(me), now);
        QCOMPARE(can, (Permissions {decide, withdraw}));
    }

    // One unreadable start or end fails the whole read (the list then shows its error view).
    void unreadableRowFailsTheRead()
    {
        QJsonArray rows = rowsOf(mixedRequests());
        // A clean read keeps all eight rows before one is damaged.
        QCOMPARE(readLeaves(rows).size(), 8);
        QJsonObject broken = rows[3].toObject();
        broken.insert("end_at", u"hôm qua"_s);
        rows[3] = broken;
        // Both an unparsable end_at and a missing one make readLeaves throw instead of skipping
        // the row.
        QVERIFY_THROWS_EXCEPTION(std::exception, readLeaves(rows));
        broken.remove("end_at");
        rows[3] = broken;
        QVERIFY_THROWS_EXCEPTION(std::exception, readLeaves(rows));
        // A pool row without its person is a person without an id.
        const QList<MiniProfile> pool = readApproverPool(
            QJsonArray {QJsonObject {{"sort_order", 2}, {"profiles", test::person(u"a1"_s, u"Lâm Văn Sơn"_s)}},
                QJsonObject {{"sort_order", 1}, {"profiles", QJsonValue::Null}}});
        // The result keeps the input order, even though sort_order would put the second entry
        // first.
        QCOMPARE(pool.size(), 2);
        QCOMPARE(pool[0].id, std::optional(u"a1"_s));
        QVERIFY(!pool[1].id);
        // The entry whose profiles is null keeps its place, with no id and the fallback display
        // name.
        QCOMPARE(pool[1].displayName, u"Người dùng"_s);
    }

    void statusColours()
    {
        QCOMPARE(leaveStatusColor(LeaveStatus::Approved, false), QColor::fromRgba(0xFF0E9F5D));
        // The second argument changes the colour for the same status, as the two Cancelled checks
        // show.
        QCOMPARE(leaveStatusColor(LeaveStatus::Rejected, true), QColor::fromRgba(0xFFDC2626));
        QCOMPARE(leaveStatusColor(LeaveStatus::Cancelled, true), QColor::fromRgba(0xFFC3CDD4));
        QCOMPARE(leaveStatusColor(LeaveStatus::Cancelled, false), QColor::fromRgba(0xFF9CA3AF));
        QCOMPARE(leaveStatusColor(LeaveStatus::Pending, false), QColor::fromRgba(0xFFD97706));
        // An unknown type borrows Other's icon.
        QCOMPARE(leaveTypeIcon(LeaveType::Unknown), leaveTypeIcon(LeaveType::Other));
    }
};

// ---------------------------------------------------------------------------------------------

class TestLeaveActions : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScriptedLeaves> backend_;
    // Holds each listen() result type-erased until cleanup clears it, so providers keep being
    // watched for the whole test.
    std::vector<std::shared_ptr<void>> keep_;
    template <typename S> void keep(S subscription) { keep_.push_back(std::make_shared<S>(std::move(subscription))); }

    LeaveActions& actions() { return *backend_->container->read(leaveActionsProvider); }
    // Reads of the list (the embeds) or of the count (ids only).
    int reads(bool list)
    {
        int n = 0;
        for (const auto& r : backend_->server->requestsTo("/rest/v1/leave_requests"))
            n += r.queryValue(u"id"_s).isEmpty() && r.queryValue(u"select"_s).contains(u"requester:"_s) == list;
        return n;
    }
    int detailReads()
    {
        int n = 0;
        // Only detail reads carry an id filter.
        for (const auto& r : backend_->server->requestsTo("/rest/v1/leave_requests"))
            n += !r.queryValue(u"id"_s).isEmpty();
        return n;
    }

private slots:
    void init()
    {
        // Each test gets a fresh server and container, so request logs and overrides never leak
        // between tests.
        backend_ = std::make_unique<test::ScriptedLeaves>();
        QVERIFY(backend_->start());
        // Every provider that needs the signed-in user sees "me".
        backend_->container->overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional(u"me"_s); });
    }
    void cleanup()
    {
        // Subscriptions are dropped before the backend, so none outlives the container it listens
        // to.
        keep_.clear();
        backend_.reset();
    }

    void createSendsUtcAndRefreshesOnlyOnOk()
    {
        auto& c = *backend_->container;
        // Listening makes both providers read once, giving a baseline before the create.
        keep(c.listen(myLeavesProvider, [](auto, auto) {}));
        keep(c.listen(pendingApprovalCountProvider, [](auto, auto) {}));
        QTRY_COMPARE(reads(true), 1);
        QTRY_COMPARE(reads(false), 1);

        // A fixed UTC+7 zone makes the UTC conversion visible: 08:00 and 12:00 there become 01:00Z
        // and 05:00Z on the wire.
        const QTimeZone plus7(7 * 3600);
        NewLeave leave {.type = LeaveType::Annual,
            .start = QDateTime(d("2026-03-05"), QTime(8, 0), plus7),
            .end = QDateTime(d("2026-03-05"), QTime(12, 0), plus7),
            .totalDays = 0.5,
            .reason = u"Về quê"_s,
            .approverId = u"a1"_s};
        QStringList names;
        for (const auto& [key, value] : LeaveActions::createParams(leave))
            names << key;
        // createParams lists all eight parameters in a fixed order, including those the leave
        // leaves empty.
        QCOMPARE(names,
            QStringList({"p_type", "p_start", "p_end", "p_reason", "p_approver_id", "p_total_days", "p_handover_to",
                "p_attachment_url"}));
        backend_->reply = QJsonObject {{"code", "ok"}, {"request_id", "L9"}};
        const CreateLeaveResult r = test::wait(actions().createLeave(leave));
        QCOMPARE(r.code, u"ok"_s);
        QCOMPARE(r.id, std::optional(u"L9"_s));
        const QJsonObject sent = backend_->lastRpc("create_leave_request");
        QCOMPARE(sent.value("p_type").toString(), u"annual"_s);
        QCOMPARE(sent.value("p_start").toString(), u"2026-03-05T01:00:00.000Z"_s);
        QCOMPARE(sent.value("p_end").toString(), u"2026-03-05T05:00:00.000Z"_s);
        QCOMPARE(sent.value("p_total_days").toDouble(), 0.5);
        // Empty handover and attachment are sent as explicit JSON null, not left out.
        QVERIFY(sent.contains("p_handover_to") && sent.value("p_handover_to").isNull());
        QVERIFY(sent.contains("p_attachment_url") && sent.value("p_attachment_url").isNull());
        // An "ok" create makes both the list and the pending count read again.
        QTRY_COMPARE(reads(true), 2);
        QTRY_COMPARE(reads(false), 2);

        // A refusal reads nothing again; its id, if any, is still given back.
        backend_->reply = QJsonObject {{"code", "overlap"}};
        leave.handoverTo = u"h1"_s;
        QCOMPARE(test::wait(actions().createLeave(leave)).code, u"overlap"_s);
        // A handover set on the leave goes out as its id.
        QCOMPARE(backend_->lastRpc("create_leave_request").value("p_handover_to").toString(), u"h1"_s);
        // The wait gives any refresh triggered by the refusal time to show up before the list
        // reads are counted again.
        QTest::qWait(100);
        QCOMPARE(reads(true), 2);
    }

    void codeOfAReply_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("code");
        // Only an object with a string code yields that code; a missing, null or numeric code, a
        // bare string, or a list yields "error".
        QTest::newRow("ok") << QJsonValue(QJsonObject {{"code", "ok"}}) << "ok";
        QTest::newRow("refusal") << QJsonValue(QJsonObject {{"code", "too_late"}}) << "too_late";
        QTest::newRow("no code") << QJsonValue(QJsonObject {{"status", "ok"}}) << "error";
        QTest::newRow("null code") << QJsonValue(QJsonObject {{"code", QJsonValue::Null}}) << "error";
        QTest::newRow("number code") << QJsonValue(QJsonObject {{"code", 1}}) << "error";
        QTest::newRow("text reply") << QJsonValue(u"ok"_s) << "error";
        QTest::newRow("list reply") << QJsonValue(QJsonArray {QJsonObject {{"code", "ok"}}}) << "error";
    }
    void codeOfAReply()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, code);
        QCOMPARE(LeaveActions::code(reply), code);
        // The scripted server answers every procedure with this reply, so cancelLeave and
        // createLeave must map it the same way LeaveActions::code does.
        backend_->reply = reply;
        QCOMPARE(test::wait(actions().cancelLeave(u"L1"_s)), code);
        // Every field but the approver keeps its default here.
        QCOMPARE(test::wait(actions().createLeave({.approverId = u"a"_s})).code, code);
    }

    void decideAndCancelSendTheirParameters()
    {
        auto& c = *backend_->container;
        // Watching one detail gives one read of it, with an id filter.
        keep(c.listen(leaveDetailProvider(u"L1"_s), [](auto, auto) {}));
        QTRY_COMPARE(detailReads(), 1);
        QCOMPARE(test::wait(actions().decideLeave(u"L1"_s, true, std::nullopt)), u"ok"_s);
        QJsonObject sent = backend_->lastRpc("decide_leave_request");
        QCOMPARE(sent.value("p_request_id").toString(), u"L1"_s);
        QCOMPARE(sent.value("p_approve"), QJsonValue(true));
        // Without a message id or a note, both parameters go out as JSON null.
        QVERIFY(sent.contains("p_message_id") && sent.value("p_message_id").isNull());
        QVERIFY(sent.contains("p_note") && sent.value("p_note").isNull());
        // A successful decision re-reads the watched detail.
        QTRY_COMPARE(detailReads(), 2);

        QCOMPARE(test::wait(actions().decideLeave(u"L1"_s, false, u""_s, u"m7"_s)), u"ok"_s);
        sent = backend_->lastRpc("decide_leave_request");
        QCOMPARE(sent.value("p_approve"), QJsonValue(false));
        QCOMPARE(sent.value("p_message_id").toString(), u"m7"_s);
        // An empty note is sent as an empty string, not turned into null at this layer.
        QCOMPARE(sent.value("p_note"), QJsonValue(u""_s));

        QCOMPARE(test::wait(actions().cancelLeave(u"L1"_s)), u"ok"_s);
        // Withdrawing sends only the request id.
        QCOMPARE(backend_->lastRpc("cancel_leave_request"), (QJsonObject {{"p_request_id", "L1"}}));

        // A failed call is "error" and refreshes nothing.
        QTRY_COMPARE(detailReads(), 4);
        backend_->server->on(
            "POST", "/rest/v1/rpc/*", [](const auto&) { return ScriptedResponse::json(500, QJsonObject {}); });
        QCOMPARE(test::wait(actions().decideLeave(u"L1"_s, true, std::nullopt)), u"error"_s);
        // The wait lets a refresh happen if one were triggered, so the unchanged count shows none
        // was.
        QTest::qWait(100);
        QCOMPARE(detailReads(), 4);
    }

    void countWithoutUserAsksNothing()
    {
        auto& c = *backend_->container;
        // No signed-in user: the query settles without asking the server, and the count is zero.
        c.overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(); });
        keep(c.listen(pendingApprovalCountProvider, [](auto, auto) {}));
        QTRY_VERIFY(c.read(pendingApprovalQueryProvider).hasValue());
        QCOMPARE(c.read(pendingApprovalCountProvider), 0);
        QCOMPARE(reads(false), 0);
        // With a user, the count of the rows the query gives.
        backend_->rows = rowsOf(mixedRequests());
        c.overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional(u"me"_s); });
        // The scripted handler ignores the approver and status filters, so all eight rows come
        // back and the count equals the rows returned.
        QTRY_COMPARE(c.read(pendingApprovalCountProvider), 8);
        const auto query = backend_->server->requestsTo("/rest/v1/leave_requests").last();
        // The query asks for rows whose approver is the current user and whose status is pending.
        QCOMPARE(query.queryValue(u"approver_id"_s), u"eq.me"_s);
        QCOMPARE(query.queryValue(u"status"_s), u"eq.pending"_s);
    }
};

// ---------------------------------------------------------------------------------------------

namespace {
// What the scripted pickers answer and what the form asked them.
struct PickerScript {
    // A file-level answer sheet read by the free answer functions below; an empty optional makes
    // that picker act as cancelled.
    std::optional<LeaveType> type;
    std::optional<QDate> date;
    std::optional<QTime> time;
    std::optional<MiniProfile> approver;
    std::optional<MiniProfile> handover;
    // asked* record the initial value the form offered the picker, so a test can check what the
    // form proposed.
    QTime askedTime;
    std::optional<QDate> askedDate;
};
PickerScript script;

QCoro::Task<std::optional<LeaveType>> answerType(QWidget*, LeaveType)
{
    // A copy: GCC moves from the named object of a co_return.
    const auto answer = script.type;
    co_return answer;
}
QCoro::Task<std::optional<QDate>> answerDate(QWidget*, std::optional<QDate> initial)
{
    // Records the form's proposed date before answering, so a test can check what the end picker
    // opened on.
    script.askedDate = initial;
    // A copy: GCC moves from the named object of a co_return.
    const auto answer = script.date;
    co_return answer;
}
QCoro::Task<std::optional<QTime>> answerTime(QWidget*, QTime initial)
{
    script.askedTime = initial;
    // A copy: GCC moves from the named object of a co_return.
    const auto answer = script.time;
    co_return answer;
}
QCoro::Task<std::optional<MiniProfile>> answerApprover(QWidget*, std::optional<QString>)
{
    // A copy: GCC moves from the named object of a co_return.
    const auto answer = script.approver;
    co_return answer;
}
QCoro::Task<std::optional<MiniProfile>> answerHandover(QWidget*, std::optional<QString>)
{
    // A copy: GCC moves from the named object of a co_return.
    const auto answer = script.handover;
    co_return answer;
}

// MiniProfile with only an id and a display name.
MiniProfile mini(const QString& id, const QString& name)
{
    MiniProfile p;
    p.id = id;
    p.displayName = name;
    return p;
}

QPushButton* buttonIn(QWidget* root, const QString& text)
{
    // Only a visible button with exactly this text counts; returns null when there is none.
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}
} // namespace

class TestLeaveScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScriptedLeaves> backend_;
    std::unique_ptr<QWidget> window_;
    // Routes passed to push, in order; pops_ counts pop calls.
    QStringList pushed_;
    int pops_ = 0;

    state::ProviderContainer& container() { return *backend_->container; }
    LeaveNavigation navigation()
    {
        // The page's push appends the route to pushed_, and pop bumps pops_.
        return {[this](const QString& l) { pushed_ << l; }, [this] { ++pops_; }};
    }
    template <typename Page> Page* open(Page* page)
    {
        // Pages are children of window_, so window_ deletes the ones a test does not delete
        // itself.
        page->resize(window_->size());
        page->show();
        // One event pass lets the page lay out and start its reads before the test inspects it.
        QCoreApplication::processEvents();
        return page;
    }
    void usePickerScript()
    {
        // The script is reset so answers from an earlier test are never reused.
        script = {};
        container().overrideWith(leaveFormPickersProvider, [](state::Ref&) {
            // Starts from the default pickers, so any picker not replaced here, such as the
            // withdraw confirmation, keeps its normal behaviour.
            LeaveFormPickers p = defaultLeaveFormPickers();
            p.type = answerType;
            p.date = answerDate;
            p.time = answerTime;
            p.approver = answerApprover;
            p.handover = answerHandover;
            return p;
        });
    }
    static void click(QAbstractButton* b)
    {
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        // Processing events after the click lets the picker coroutines finish and the form update
        // before the next check.
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        // Modal routes open and close without animation, so tests need not wait for transitions.
        ModalRoute::setAnimationsEnabled(false);
        backend_ = std::make_unique<test::ScriptedLeaves>();
        QVERIFY(backend_->start());
        container().overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional(u"me"_s); });
        // The user counts as a board member, so list pages also show others' requests.
        container().overrideWith(isBoardMemberProvider, [](state::Ref&) -> QCoro::Task<bool> { co_return true; });
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get(), ThemeMode::Light);
        // Pages and pickers created under window_ find their provider container through this
        // attachment.
        state::attachContainer(window_.get(), backend_->container.get());
        window_->resize(1000, 760);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        pushed_.clear();
        pops_ = 0;
    }
    void cleanup()
    {
        // The window and its pages go first; the short wait delivers pending events and deferred
        // deletions while the backend still exists.
        window_.reset();
        QTest::qWait(20);
        backend_.reset();
    }

    void formFillsAndSends()
    {
        usePickerScript();
        auto* form = open(new LeaveFormPage(container(), navigation(), window_.get()));
        // A new form starts on Annual, with submit disabled and the time prompt shown.
        QCOMPARE(form->field(LeaveFormPage::Field::Type)->text(), u"Nghỉ phép năm"_s);
        QVERIFY(!form->submitButton()->isEnabled());
        QCOMPARE(form->hintText(), u"Hãy chọn thời gian nghỉ."_s);
        // From and To only appear for hourly types.
        QVERIFY(!form->field(LeaveFormPage::Field::From)->isVisible());

        script.date = d("2026-03-05");
        click(form->field(LeaveFormPage::Field::StartDate));
        QCOMPARE(form->field(LeaveFormPage::Field::StartDate)->text(), u"05/03/2026"_s);
        // Picking a start date also fills the end with the same day.
        QCOMPARE(form->field(LeaveFormPage::Field::EndDate)->text(), u"05/03/2026"_s);
        QCOMPARE(form->dayPartButtons().size(), 3);
        QVERIFY(form->dayPartButtons()[0]->isVisible() && form->dayPartButtons()[0]->isChecked());
        // The second day-part button is the morning, so the sent span below runs 08:00 to 12:00
        // and counts 0.5 days.
        click(form->dayPartButtons()[1]); // "Sáng"
        QCOMPARE(form->hintText(), u"Hãy chọn người duyệt."_s);

        // A pool entry without its person is refused with the approver toast, as an error.
        script.approver = MiniProfile::placeholder();
        click(form->field(LeaveFormPage::Field::Approver));
        QVERIFY(AppToastBanner::current(form));
        QCOMPARE(AppToastBanner::current(form)->message(), u"Vui lòng chọn người duyệt."_s);
        QCOMPARE(AppToastBanner::current(form)->type(), AppToastType::Error);
        script.approver = mini(u"a1"_s, u"Lâm Văn Sơn"_s);
        click(form->field(LeaveFormPage::Field::Approver));
        QCOMPARE(form->field(LeaveFormPage::Field::Approver)->text(), u"Lâm Văn Sơn"_s);
        QCOMPARE(form->hintText(), u"Hãy nhập lý do xin phép."_s);
        form->reasonEdit()->setFocus();
        // Only spaces still count as no reason, so submit stays disabled.
        QTest::keyClicks(form->reasonEdit(), u"   "_s);
        QVERIFY(!form->submitButton()->isEnabled());
        form->reasonEdit()->insertPlainText(u"Về quê"_s);
        QVERIFY(form->submitButton()->isEnabled());
        // With every field filled, the hint disappears.
        QVERIFY(form->hintText().isEmpty());

        // Handover: picked, cleared by its close button, picked again.
        script.handover = mini(u"h1"_s, u"Đặng Văn Giang"_s);
        click(form->field(LeaveFormPage::Field::Handover));
        QCOMPARE(form->field(LeaveFormPage::Field::Handover)->text(), u"Đặng Văn Giang"_s);
        click(form->field(LeaveFormPage::Field::Handover)->clearButton());
        QVERIFY(form->field(LeaveFormPage::Field::Handover)->isPlaceholder());
        click(form->field(LeaveFormPage::Field::Handover));
        QCOMPARE(form->field(LeaveFormPage::Field::Handover)->text(), u"Đặng Văn Giang"_s);

        // A slow reply: a second tap while sending does nothing.
        backend_->reply = QJsonObject {{"code", "overlap"}};
        // The 300 ms delay keeps the form sending long enough to try a second submit.
        backend_->replyDelayMs = 300;
        click(form->submitButton());
        QVERIFY(form->isSubmitting());
        QVERIFY(!form->submitButton()->isEnabled());
        // invokeMethod clicks without the mouse; the disabled button ignores it, so only one
        // create goes out.
        QMetaObject::invokeMethod(form->submitButton(), "click");
        QTRY_VERIFY(!form->isSubmitting());
        QCOMPARE(backend_->rpcCount("create_leave_request"), 1);
        // Refused: the code's text as an error, the form kept.
        QCOMPARE(AppToastBanner::current(form)->message(), u"Bạn đã có đơn trùng khoảng thời gian này."_s);
        QCOMPARE(AppToastBanner::current(form)->type(), AppToastType::Error);
        QCOMPARE(pops_, 0);
        // After a refusal the form stays open and submit is enabled again.
        QVERIFY(form->submitButton()->isEnabled());
        const QJsonObject sent = backend_->lastRpc("create_leave_request");
        // Expected times go through utcText from local times, so the check does not depend on the
        // machine's time zone.
        QCOMPARE(sent.value("p_start").toString(), LeaveActions::utcText(at("2026-03-05", 8)));
        QCOMPARE(sent.value("p_end").toString(), LeaveActions::utcText(at("2026-03-05", 12)));
        QCOMPARE(sent.value("p_total_days").toDouble(), 0.5);
        QCOMPARE(sent.value("p_reason").toString(), u"Về quê"_s);
        QCOMPARE(sent.value("p_approver_id").toString(), u"a1"_s);
        QCOMPARE(sent.value("p_handover_to").toString(), u"h1"_s);

        backend_->reply = QJsonObject {{"code", "ok"}, {"request_id", "L1"}};
        backend_->replyDelayMs = 0;
        click(form->submitButton());
        // An "ok" create pops the form once; its success toast appears on the window, since the
        // form itself is leaving.
        QTRY_COMPARE(pops_, 1);
        QCOMPARE(AppToastBanner::current(window_.get())->message(), u"Đã gửi đơn xin phép."_s);
        QCOMPARE(AppToastBanner::current(window_.get())->type(), AppToastType::Success);
    }

    void formHourlyAndWrongRanges()
    {
        usePickerScript();
        auto* form = open(new LeaveFormPage(container(), navigation(), window_.get()));
        // End before start: red end field, the line under the fields and the red hint.
        script.date = d("2026-03-05");
        click(form->field(LeaveFormPage::Field::StartDate));
        script.date = d("2026-03-04");
        click(form->field(LeaveFormPage::Field::EndDate));
        // The end picker opens on the chosen start date.
        QCOMPARE(script.askedDate, std::optional(d("2026-03-05")));
        QVERIFY(form->field(LeaveFormPage::Field::EndDate)->isError());
        QCOMPARE(form->rangeError()->text(), u"Ngày kết thúc phải bằng hoặc sau ngày bắt đầu."_s);
        QCOMPARE(form->hintText(), u"Ngày kết thúc phải bằng hoặc sau ngày bắt đầu."_s);
        // While the range is wrong, the day-part buttons are hidden.
        QVERIFY(!form->dayPartButtons()[0]->isVisible());
        // A later start moves the end.
        script.date = d("2026-03-09");
        click(form->field(LeaveFormPage::Field::StartDate));
        // Moving the start past the end drags the end along and clears its error.
        QCOMPARE(form->field(LeaveFormPage::Field::EndDate)->text(), u"09/03/2026"_s);
        QVERIFY(!form->field(LeaveFormPage::Field::EndDate)->isError());

        // Hourly: 09:00 to 09:00 is empty; the "Đến" picker then opens an hour after "Từ".
        script.type = LeaveType::Late;
        click(form->field(LeaveFormPage::Field::Type));
        // Switching to Late shows From, preset to 09:00.
        QVERIFY(form->field(LeaveFormPage::Field::From)->isVisible());
        QCOMPARE(form->field(LeaveFormPage::Field::From)->text(), u"Từ 09:00"_s);
        script.time = QTime(9, 0);
        click(form->field(LeaveFormPage::Field::To));
        // To still holds 09:00, equal to From, so its picker is offered From plus one hour.
        QCOMPARE(script.askedTime, QTime(10, 0));
        QVERIFY(form->field(LeaveFormPage::Field::To)->isError());
        QCOMPARE(form->hintText(), u"Giờ kết thúc phải sau giờ bắt đầu."_s);
        // A cancelled picker keeps the previous value and its error.
        script.time = std::nullopt; // cancelled: nothing changes
        click(form->field(LeaveFormPage::Field::To));
        QCOMPARE(script.askedTime, QTime(10, 0));
        QCOMPARE(form->field(LeaveFormPage::Field::To)->text(), u"Đến 09:00"_s);
        script.time = QTime(10, 30);
        click(form->field(LeaveFormPage::Field::To));
        QVERIFY(!form->field(LeaveFormPage::Field::To)->isError());
        const auto span = leaves::computeRange(form->input());
        QVERIFY(span);
        // Hourly spans use the start date, which is the 9th after the move, and count 0.0 days.
        QCOMPARE(*span, (LeaveSpan {0.0, at("2026-03-09", 9), at("2026-03-09", 10, 30)}));
    }

    void typePickerMarksTheCurrentType()
    {
        // The picker is started as a task and answered by clicking a tile in its modal route.
        auto task = showLeaveTypePicker(window_.get(), LeaveType::Sick);
        QTRY_VERIFY(ModalRoute::topmost(window_.get()));
        QWidget* content = ModalRoute::topmost(window_.get())->content();
        QStringList selected;
        LeavePickerTile* late = nullptr;
        const auto tiles = content->findChildren<LeavePickerTile*>();
        // The grid has twelve tiles, and only the tile of the type passed in is marked selected.
        QCOMPARE(tiles.size(), 12);
        for (auto* tile : tiles) {
            if (tile->isSelected())
                selected << tile->title();
            if (tile->title() == u"Đi muộn"_s)
                late = tile;
        }
        QCOMPARE(selected, QStringList {u"Nghỉ ốm"_s});
        click(late);
        // Clicking a tile resolves the task with that tile's type.
        QCOMPARE(test::wait(std::move(task)), std::optional(LeaveType::Late));
    }

    void handoverPickerLeavesOutMeDisabledAndBots()
    {
        // Five profiles: the bot, "me" and the disabled account must not appear; only a and b
        // remain.
        container().overrideWith(allProfilesProvider, [](state::Ref&) -> QCoro::Task<QList<Profile>> {
            co_return QList<Profile> {profile(u"a"_s, u"Bùi Thị Hoa"_s),
                profile(u"bot"_s, u"Trợ lý"_s, ProfileRole::Bot), profile(u"me"_s, u"Nguyễn Văn An"_s),
                profile(u"off"_s, u"Kế Toán Cũ"_s, ProfileRole::Member, AccountStatus::Disabled),
                profile(u"b"_s, u"Lê Quang Cường"_s)};
        });
        container().overrideWith(userDepartmentsProvider, [](state::Ref&) -> QCoro::Task<QHash<QString, QString>> {
            co_return QHash<QString, QString> {{u"a"_s, u"Kế toán"_s}, {u"b"_s, u"Kỹ thuật"_s}};
        });
        // b is passed as the current handover; the list still shows both remaining people.
        auto task = showHandoverPicker(window_.get(), u"b"_s);
        QTRY_VERIFY(ModalRoute::topmost(window_.get()));
        auto* list = ModalRoute::topmost(window_.get())->content()->findChild<HandoverList*>();
        QVERIFY(list);
        QTRY_COMPARE(list->shownNames(), (QStringList {u"Bùi Thị Hoa"_s, u"Lê Quang Cường"_s}));
        // Search also matches the department, without accents: only a works in accounting.
        QTest::keyClicks(list->searchField(), u"ke toan"_s);
        QCOMPARE(list->shownNames(), QStringList {u"Bùi Thị Hoa"_s});
        list->searchField()->setText(u"zzz"_s);
        QCOMPARE(list->message(), u"Không tìm thấy ai phù hợp."_s);
        list->searchField()->clear();
        QCOMPARE(list->shownNames().size(), 2);
        // Waits until the second row has been laid out before clicking it.
        QTRY_VERIFY(!list->view()->rowRect(1).isEmpty());
        QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->rowRect(1).center());
        const auto picked = test::wait(std::move(task));
        QVERIFY(picked);
        // The chosen row comes back as a MiniProfile with its id and name.
        QCOMPARE(picked->id, std::optional(u"b"_s));
        QCOMPARE(picked->displayName, u"Lê Quang Cường"_s);
    }

    void handoverRowsShowPictures()
    {
        const QString url = u"https://pictures.example/hoa.png"_s;
        // A solid red PNG encoded in memory and stored in the window's image cache under the
        // profile's URL.
        QImage red(64, 64, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(red.save(&buffer, "PNG"));
        ImageLoader::of(window_.get())->insert(url, png);
        container().overrideWith(allProfilesProvider, [url](state::Ref&) -> QCoro::Task<QList<Profile>> {
            Profile hoa = profile(u"a"_s, u"Bùi Thị Hoa"_s);
            hoa.avatarUrl = url;
            co_return QList<Profile> {hoa};
        });
        container().overrideWith(userDepartmentsProvider,
            [](state::Ref&) -> QCoro::Task<QHash<QString, QString>> { co_return QHash<QString, QString> {}; });
        auto task = showHandoverPicker(window_.get(), std::nullopt);
        QTRY_VERIFY(ModalRoute::topmost(window_.get()));
        auto* list = ModalRoute::topmost(window_.get())->content()->findChild<HandoverList*>();
        QVERIFY(list);
        QTRY_COMPARE(list->shownNames(), QStringList {u"Bùi Thị Hoa"_s});
        QTRY_VERIFY(!list->view()->rowRect(0).isEmpty());
        // The picture, from the window's cache, fills the disc at the row's start.
        const QPoint disc(14 + 22, list->view()->rowRect(0).center().y());
        // Repeated until the avatar has been painted from the cache.
        QTRY_COMPARE(list->view()->viewport()->grab().toImage().pixelColor(disc), QColor(Qt::red));
        QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->rowRect(0).center());
        const auto picked = test::wait(std::move(task));
        QVERIFY(picked);
        // The pick carries the avatar URL along.
        QCOMPARE(picked->avatarUrl, std::optional(url));
    }

    void listTabsSectionsSearchAndOpen()
    {
        // The page loads the eight mixed requests from the scripted server.
        backend_->rows = rowsOf(mixedRequests());
        auto* page = open(new LeavesPage(container(), navigation(), window_.get()));
        QTRY_COMPARE(page->bodyState(), u"list"_s);
        QCOMPARE(page->tabBar()->tabText(3), u"Từ chối / Đã huỷ"_s);
        // On the All tab a board member's list starts with their own two requests.
        QCOMPARE(page->rowTexts().first(), u"Đơn của tôi (2)"_s);
        // Index 2 is the pending tab; headers and request cards alternate, and each card shows its
        // type label.
        page->tabBar()->setCurrentIndex(2);
        QCOMPARE(page->rowTexts(),
            (QStringList {u"Chờ tôi duyệt (1)"_s, u"Nghỉ phép năm"_s, u"Đơn của tôi (1)"_s, u"Nghỉ phép năm"_s}));
        // Collapsing keeps the header and its count.
        page->toggleSection(u"Đơn của tôi"_s);
        // Collapsing hides that section's cards but keeps its header and count.
        QCOMPARE(page->rowTexts(), (QStringList {u"Chờ tôi duyệt (1)"_s, u"Nghỉ phép năm"_s, u"Đơn của tôi (1)"_s}));
        // A tap on a request opens it.
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, page->listView()->rowRect(1).center());
        QCOMPARE(pushed_, QStringList {u"/leaves/r1"_s});
        QTest::keyClicks(page->searchField(), u"zzz"_s);
        // A search with no match switches to the empty view with the search title.
        QCOMPARE(page->bodyState(), u"empty"_s);
        QCOMPARE(page->emptyTitle(), u"Không tìm thấy đơn nào"_s);
        page->searchField()->clear();
        // A custom range on the requests' own day keeps the list; a range a month later empties
        // it.
        page->setDateFilter(DateFilter::Custom, DayRange {d("2026-03-05"), d("2026-03-05")});
        QCOMPARE(page->filterChipText(), u"05/03"_s);
        QCOMPARE(page->bodyState(), u"list"_s);
        page->setDateFilter(DateFilter::Custom, DayRange {d("2026-04-05"), d("2026-04-05")});
        QCOMPARE(page->emptyTitle(), u"Không tìm thấy đơn nào"_s);
        // The chip's clear button, found by object name, drops the date filter and empties the
        // chip text.
        click(page->filterChip()->findChild<QAbstractButton*>(u"leaveFilterClear"_s));
        QCOMPARE(page->filterChipText(), QString());
        QCOMPARE(page->bodyState(), u"list"_s);
        click(page->createButton());
        QCOMPARE(pushed_.last(), u"/leaves/new"_s);
    }

    void emptyListInvitesToFile()
    {
        auto* page = open(new LeavesPage(container(), navigation(), window_.get()));
        QTRY_COMPARE(page->bodyState(), u"empty"_s);
        // With no requests at all, the empty view shows the no-data title, not the no-match one.
        QCOMPARE(page->emptyTitle(), u"Chưa có đơn nào"_s);
    }

    void searchClearMark()
    {
        backend_->rows = rowsOf(mixedRequests());
        auto* page = open(new LeavesPage(container(), navigation(), window_.get()));
        QTRY_COMPARE(page->bodyState(), u"list"_s);
        QAction* clear = nullptr;
        // The search field's clear action is found by its tooltip.
        for (QAction* a : page->searchField()->actions())
            if (a->toolTip() == u"Xoá"_s)
                clear = a;
        QVERIFY(clear);
        // The clear action shows only while there is text.
        QVERIFY(!clear->isVisible());
        QTest::keyClicks(page->searchField(), u"zzz"_s);
        QVERIFY(clear->isVisible());
        QCOMPARE(page->bodyState(), u"empty"_s);
        // Triggering it empties the field, hides itself and brings the list back.
        clear->trigger();
        QCOMPARE(page->searchField()->text(), QString());
        QVERIFY(!clear->isVisible());
        QCOMPARE(page->bodyState(), u"list"_s);
    }

    void emptyViewKeptWhileTyping()
    {
        auto* page = open(new LeavesPage(container(), navigation(), window_.get()));
        QTRY_COMPARE(page->bodyState(), u"empty"_s);
        QTest::keyClicks(page->searchField(), u"z"_s);
        QCOMPARE(page->emptyTitle(), u"Không tìm thấy đơn nào"_s);
        // A guarded pointer becomes null if the empty view is deleted, so staying set proves
        // typing reuses the same widget.
        const QPointer<EmptyState> shown = page->findChild<EmptyState*>();
        QVERIFY(shown);
        QTest::keyClicks(page->searchField(), u"zz"_s);
        QVERIFY(shown);
        QCOMPARE(page->findChildren<EmptyState*>().size(), 1);
        page->searchField()->clear();
        // Clearing the search brings back the no-data title on the same view.
        QCOMPARE(page->emptyTitle(), u"Chưa có đơn nào"_s);
    }

    void detailApproverRejectsWithANote()
    {
        backend_->rows = rowsOf(mixedRequests());
        auto* page = open(new LeaveDetailPage(container(), u"r1"_s, navigation(), window_.get()));
        // r1 is pending with "me" as approver, so approve and reject show and withdraw does not.
        QTRY_VERIFY(page->actionButton(u"Duyệt đơn"_s));
        QVERIFY(page->actionButton(u"Từ chối đơn"_s));
        QVERIFY(!page->actionButton(u"Rút đơn"_s));
        QCOMPARE(page->statusText(), u"Chờ duyệt"_s);
        QCOMPARE(page->detailRows().first(), std::pair(u"Thời gian"_s, u"05/03 (1 ngày)"_s));
        // Four rows: nothing is shown for handover or a decision note.
        QCOMPARE(page->detailRows().size(), 4); // no handover, no note

        // Cancelling the dialog sends nothing and leaves the buttons usable.
        click(page->actionButton(u"Từ chối đơn"_s));
        QTRY_VERIFY(ModalRoute::topmost(window_.get()));
        click(buttonIn(ModalRoute::topmost(window_.get())->content(), u"Huỷ"_s));
        // Cancelling the dialog ends the busy state without a procedure call.
        QTRY_VERIFY(!page->isBusy());
        QCOMPARE(backend_->rpcCount("decide_leave_request"), 0);
        QVERIFY(page->actionButton(u"Duyệt đơn"_s)->isEnabled());

        // The note goes out trimmed; no message id from the page.
        click(page->actionButton(u"Từ chối đơn"_s));
        // The first dialog may still be closing, so the test waits for a route that is not.
        QTRY_VERIFY(ModalRoute::topmost(window_.get()) && !ModalRoute::topmost(window_.get())->isClosing());
        QWidget* dialog = ModalRoute::topmost(window_.get())->content();
        auto* note = dialog->findChild<QPlainTextEdit*>(u"rejectNote"_s);
        QVERIFY(note);
        note->insertPlainText(u"  Tuần này thiếu người  "_s);
        click(buttonIn(dialog, u"Từ chối đơn"_s));
        QTRY_COMPARE(backend_->rpcCount("decide_leave_request"), 1);
        const QJsonObject sent = backend_->lastRpc("decide_leave_request");
        // The note goes out trimmed; the page never passes a message id.
        QCOMPARE(sent.value("p_note").toString(), u"Tuần này thiếu người"_s);
        QCOMPARE(sent.value("p_approve"), QJsonValue(false));
        QVERIFY(sent.value("p_message_id").isNull());
    }

    void detailBusyAndRefusals()
    {
        backend_->rows = rowsOf(mixedRequests());
        auto* page = open(new LeaveDetailPage(container(), u"r1"_s, navigation(), window_.get()));
        QTRY_VERIFY(page->actionButton(u"Duyệt đơn"_s));
        backend_->reply = QJsonObject {{"code", "decided"}};
        // The delay keeps the page busy while more clicks arrive.
        backend_->replyDelayMs = 300;
        click(page->actionButton(u"Duyệt đơn"_s));
        QVERIFY(page->isBusy());
        // While busy, both buttons ignore further clicks, so only one decision is sent.
        QMetaObject::invokeMethod(page->actionButton(u"Duyệt đơn"_s), "click");
        QMetaObject::invokeMethod(page->actionButton(u"Từ chối đơn"_s), "click");
        QTRY_VERIFY(!page->isBusy());
        QCOMPARE(backend_->rpcCount("decide_leave_request"), 1);
        // Approving sends no note.
        QCOMPARE(backend_->lastRpc("decide_leave_request").value("p_note"), QJsonValue(QJsonValue::Null));
        // "Đơn đã được quyết định." reads like success by its words; it shows as an error.
        QCOMPARE(AppToastBanner::current(page)->message(), u"Đơn đã được quyết định."_s);
        QCOMPARE(AppToastBanner::current(page)->type(), AppToastType::Error);
        // After a refusal the buttons are enabled again.
        QVERIFY(page->actionButton(u"Duyệt đơn"_s)->isEnabled());
    }

    void detailForRequesterAndStrangers()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QList<LeaveRequest> list = mixedRequests();
        // Two approved requests of "me" relative to now: one already begun and one two days ahead.
        list << request(u"started"_s, u"me"_s, u"a"_s, u"approved"_s, now.addDays(-1), now.addDays(1))
             << request(u"ahead"_s, u"me"_s, u"a"_s, u"approved"_s, now.addDays(2), now.addDays(3));
        backend_->rows = rowsOf(list);
        {
            auto* page = open(new LeaveDetailPage(container(), u"r2"_s, navigation(), window_.get()));
            QTRY_VERIFY(page->actionButton(u"Rút đơn"_s));
            QVERIFY(!page->actionButton(u"Duyệt đơn"_s));
            // Keeping the request sends nothing.
            container().overrideWith(leaveFormPickersProvider, [](state::Ref&) {
                LeaveFormPickers p = defaultLeaveFormPickers();
                p.confirmWithdraw = [](QWidget*) -> QCoro::Task<bool> { co_return false; };
                return p;
            });
            click(page->actionButton(u"Rút đơn"_s));
            QTRY_VERIFY(!page->isBusy());
            QCOMPARE(backend_->rpcCount("cancel_leave_request"), 0);
            delete page;
        }
        for (const auto& [id, withdraw] : {std::pair(u"ahead"_s, true), std::pair(u"started"_s, false),
                 std::pair(u"r6"_s, false), std::pair(u"r3"_s, false)}) {
            auto* page = open(new LeaveDetailPage(container(), id, navigation(), window_.get()));
            // A status text means the detail has loaded.
            QTRY_VERIFY(!page->statusText().isEmpty());
            QCOMPARE(page->actionButton(u"Rút đơn"_s) != nullptr, withdraw);
            QVERIFY(!page->actionButton(u"Duyệt đơn"_s));
            delete page;
        }
        auto* missing = open(new LeaveDetailPage(container(), u"nope"_s, navigation(), window_.get()));
        // An id with no row shows the not-found message.
        QTRY_COMPARE(missing->message(), u"Không tìm thấy đơn."_s);
    }
    // Pictures of the screens in light and dark, wide and narrow, under the build directory.
    void screenshots()
    {
        QString root = qEnvironmentVariable("TEAMLUME_BUILD_DIR");
        // Pictures go under TEAMLUME_BUILD_DIR when it is set, otherwise under the working
        // directory.
        const QString dir = (root.isEmpty() ? QDir::currentPath() : root) + u"/screenshots/leaves"_s;
        QDir().mkpath(dir);
        usePickerScript();
        // Gives the approver picker two entries to show.
        container().overrideWith(leaveApproverPoolProvider, [](state::Ref&) -> QCoro::Task<QList<MiniProfile>> {
            co_return QList<MiniProfile> {mini(u"a1"_s, u"Nguyễn Văn An"_s), mini(u"a2"_s, u"Lâm Văn Sơn"_s)};
        });
        QList<LeaveRequest> list = mixedRequests();
        backend_->rows = rowsOf(list);
        for (const bool dark : {false, true}) {
            // The theme host is installed again to switch the mode in place.
            ThemeHost::install(window_.get())->setMode(dark ? ThemeMode::Dark : ThemeMode::Light);
            for (const int width : {1100, 420}) {
                window_->resize(width, 760);
                const QString tag
                    = u"%1-%2"_s.arg(width >= 900 ? u"wide"_s : u"narrow"_s, dark ? u"dark"_s : u"light"_s);
                const auto shot = [&](const QString& name) {
                    // Events and a short wait let layout and painting settle before the grab.
                    QCoreApplication::processEvents();
                    QTest::qWait(30);
                    QVERIFY(window_->grab().save(dir + u'/' + name + u'-' + tag + u".png"_s));
                };
                for (const LeaveType type : {LeaveType::Annual, LeaveType::Sick, LeaveType::Late}) {
                    auto* form = open(new LeaveFormPage(container(), navigation(), window_.get()));
                    script.type = type;
                    click(form->field(LeaveFormPage::Field::Type));
                    script.date = d("2026-03-05");
                    click(form->field(LeaveFormPage::Field::StartDate));
                    // The sick form picks the third day-part button, so the shots differ in the
                    // day part shown.
                    if (type == LeaveType::Sick)
                        click(form->dayPartButtons()[2]);
                    script.approver = mini(u"a2"_s, u"Lâm Văn Sơn"_s);
                    click(form->field(LeaveFormPage::Field::Approver));
                    form->reasonEdit()->insertPlainText(u"Đưa con đi khám"_s);
                    shot(u"form-"_s + Closed<LeaveType>(type).text());
                    delete form;
                }
                {
                    auto task = showApproverPicker(window_.get(), u"a2"_s);
                    shot(u"picker-approver"_s);
                    // Escape closes the picker, and waiting on its task lets the route finish
                    // before the next shot.
                    QTest::keyClick(ModalRoute::topmost(window_.get())->content(), Qt::Key_Escape);
                    test::wait(std::move(task));
                    auto types = showLeaveTypePicker(window_.get(), LeaveType::Late);
                    shot(u"picker-type"_s);
                    QTest::keyClick(ModalRoute::topmost(window_.get())->content(), Qt::Key_Escape);
                    test::wait(std::move(types));
                }
                {
                    auto* page = open(new LeavesPage(container(), navigation(), window_.get()));
                    QTRY_COMPARE(page->bodyState(), u"list"_s);
                    shot(u"list"_s);
                    delete page;
                }
                {
                    auto* page = open(new LeaveDetailPage(container(), u"r1"_s, navigation(), window_.get()));
                    QTRY_VERIFY(page->actionButton(u"Duyệt đơn"_s));
                    shot(u"detail"_s);
                    delete page;
                }
            }
        }
    }
};

// ---------------------------------------------------------------------------------------------

// Two members on the local backend: Trần Thị Bình files, Nguyễn Văn An (board) decides.
class TestLeaveEndToEnd : public QObject {
    Q_OBJECT

    struct Member {
        // Each member gets a signed-in client and a container overridden to use it, so actions run
        // as that user.
        std::unique_ptr<supabase::SupabaseClient> client;
        std::unique_ptr<state::ProviderContainer> container;
        QString id;
    };
    backend::test::Env env_;
    std::unique_ptr<backend::test::Http> http_;
    // son_ is a third known account; stranger_ is a member created fresh for this run.
    Member binh_, an_, son_, stranger_;
    std::vector<std::shared_ptr<void>> keep_;
    template <typename S> void keep(S subscription) { keep_.push_back(std::make_shared<S>(std::move(subscription))); }

    bool signIn(Member& m, const QString& email, const QString& password)
    {
        supabase::ClientOptions o;
        o.url = QUrl(env_.url);
        o.anonKey = QString::fromLatin1(env_.anonKey);
        m.client = std::make_unique<supabase::SupabaseClient>(o);
        // The client is initialized before signing in; signIn returns false when no user id comes
        // back.
        tl::test::wait(m.client->initialize());
        m.id = tl::test::wait(m.client->auth().signInWithPassword(email, password)).userId();
        m.container = std::make_unique<state::ProviderContainer>();
        // Overrides mirror the scripted fixture, but point at the real client and signed-in id.
        m.container->overrideWith(backendClientProvider, [c = m.client.get()](state::Ref&) { return c; });
        m.container->overrideWith(currentUserIdProvider, [id = m.id](state::Ref&) { return std::optional(id); });
        return !m.id.isEmpty();
    }
    static LeaveActions& actions(Member& m) { return *m.container->read(leaveActionsProvider); }
    // A request of `days` whole days starting `offset` days from today.
    static NewLeave days(int offset, int count, const QString& approver, LeaveType type = LeaveType::Annual)
    {
        // Whole days from 08:00 on the first day to 17:00 on the last; days(60, 2, ...) starts 60
        // days ahead, ends the next day and counts 2.0.
        const QDate first = QDate::currentDate().addDays(offset);
        return {.type = type,
            .start = QDateTime(first, QTime(8, 0)),
            .end = QDateTime(first.addDays(count - 1), QTime(17, 0)),
            .totalDays = double(count),
            .reason = u"Kiểm thử"_s,
            .approverId = approver};
    }
    QJsonObject row(Member& m, const QString& table, const QString& id, const QString& select = u"*"_s)
    {
        const QJsonValue rows = tl::test::wait(m.client->from(table).select(select).eq(u"id"_s, id).execute());
        // Returns the first row the member may read with that id, or an empty object when none is
        // visible.
        return rows.toArray().isEmpty() ? QJsonObject() : rows.toArray().first().toObject();
    }

private slots:
    void initTestCase()
    {
        env_ = backend::test::Env::load();
        // Without a local backend the whole class is skipped.
        if (!env_.ok)
            QSKIP("no local backend");
        http_ = std::make_unique<backend::test::Http>(env_);
        QVERIFY(signIn(binh_, u"tranthibinh@teamlume.local"_s, u"MatKhau@2026"_s));
        QVERIFY(signIn(an_, u"quantri@teamlume.local"_s, u"QuanTri@2026"_s));
        QVERIFY(signIn(son_, u"lamvanson@teamlume.local"_s, u"MatKhau@2026"_s));
        // Signing in as the demo admin allows a fresh user to be created.
        const auto admin = backend::test::signInDemoAdmin(*http_);
        QVERIFY(admin);
        const auto s = backend::test::createTestUser(*http_, *admin, u"xinphep"_s, u"MatKhau-Thu@1"_s);
        QVERIFY(!s.userId.isEmpty());
        QVERIFY(signIn(stranger_, s.email, u"MatKhau-Thu@1"_s));
    }
    void cleanupTestCase()
    {
        keep_.clear();
        for (Member* m : {&binh_, &an_, &son_, &stranger_}) {
            // Containers go before clients, since each container's override holds its client
            // pointer.
            m->container.reset();
            m->client.reset();
        }
    }

    void fileThenApproveOnThePage()
    {
        keep(an_.container->listen(pendingApprovalCountProvider, [](auto, auto) {}));
        // The count's first read can take a while against the real backend, hence the longer
        // timeout.
        QTRY_VERIFY_WITH_TIMEOUT(an_.container->read(pendingApprovalQueryProvider).hasValue(), 10000);
        const int before = an_.container->read(pendingApprovalCountProvider);

        const CreateLeaveResult created = tl::test::wait(actions(binh_).createLeave(days(60, 2, an_.id)));
        QCOMPARE(created.code, u"ok"_s);
        QVERIFY(created.id);
        // The approver's badge rises once its count is read again.
        an_.container->invalidate(pendingApprovalQueryProvider);
        QTRY_COMPARE_WITH_TIMEOUT(an_.container->read(pendingApprovalCountProvider), before + 1, 10000);
        // The card sits in their direct chat, sent by the requester.
        const QJsonObject leave = row(an_, u"leave_requests"_s, *created.id);
        // The backend links each request to a chat message card.
        const QString cardId = leave.value("card_message_id").toString();
        QVERIFY(!cardId.isEmpty());
        const QJsonObject card = row(an_, u"messages"_s, cardId);
        QCOMPARE(card.value("sender_id").toString(), binh_.id);
        QCOMPARE(card.value("group_id").toString(), leave.value("dm_group_id").toString());
        const QJsonObject meta = card.value("metadata").toObject();
        QCOMPARE(meta.value("kind").toString(), u"leave_request"_s);
        QCOMPARE(meta.value("status").toString(), u"pending"_s);
        QCOMPARE(meta.value("approver_id").toString(), an_.id);
        QCOMPARE(meta.value("type_label").toString(), u"Nghỉ phép năm"_s);

        // Approve on the detail page: the card follows.
        QWidget window;
        ThemeHost::install(&window, ThemeMode::Light);
        state::attachContainer(&window, an_.container.get());
        window.resize(1000, 700);
        // Empty navigation: pushes and pops go nowhere in this test.
        auto* page = new LeaveDetailPage(*an_.container, *created.id, {}, &window);
        page->resize(window.size());
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(page->actionButton(u"Duyệt đơn"_s), 10000);
        QTest::mouseClick(page->actionButton(u"Duyệt đơn"_s), Qt::LeftButton);
        // Approving on the page updates its status and drops the approve button.
        QTRY_COMPARE_WITH_TIMEOUT(page->statusText(), u"Đã duyệt"_s, 10000);
        QVERIFY(!page->actionButton(u"Duyệt đơn"_s));
        QCOMPARE(
            row(an_, u"messages"_s, cardId).value("metadata").toObject().value("status").toString(), u"approved"_s);
        // Approved and ahead: the requester may still withdraw; the approver may not.
        QCOMPARE(tl::test::wait(actions(an_).cancelLeave(*created.id)), u"not_requester"_s);
        // The request starts 60 days ahead, so withdrawing is still allowed.
        QCOMPARE(tl::test::wait(actions(binh_).cancelLeave(*created.id)), u"ok"_s);
        QCOMPARE(
            row(an_, u"messages"_s, cardId).value("metadata").toObject().value("status").toString(), u"cancelled"_s);
        // Once withdrawn, a second withdraw is final and a decision reports the request as
        // cancelled.
        QCOMPARE(tl::test::wait(actions(binh_).cancelLeave(*created.id)), u"already_final"_s);
        QCOMPARE(tl::test::wait(actions(an_).decideLeave(*created.id, true, std::nullopt)), u"cancelled"_s);
    }

    void refusalsByCode()
    {
        const CreateLeaveResult first = tl::test::wait(actions(binh_).createLeave(days(70, 3, an_.id)));
        QCOMPARE(first.code, u"ok"_s);
        // The 71st day lies inside the 70th to 72nd, so even with another approver the request
        // overlaps.
        QCOMPARE(tl::test::wait(actions(binh_).createLeave(days(71, 1, son_.id))).code, u"overlap"_s);
        NewLeave bad = days(80, 1, an_.id);
        bad.reason = u"   "_s;
        QCOMPARE(tl::test::wait(actions(binh_).createLeave(bad)).code, u"reason_required"_s);
        bad = days(80, 1, an_.id);
        // A range that ends where it starts is refused.
        bad.end = bad.start;
        QCOMPARE(tl::test::wait(actions(binh_).createLeave(bad)).code, u"bad_range"_s);
        QCOMPARE(tl::test::wait(actions(binh_).createLeave(days(80, 1, binh_.id))).code, u"self_approver"_s);
        // A member created for this run cannot be chosen as approver.
        QCOMPARE(tl::test::wait(actions(binh_).createLeave(days(80, 1, stranger_.id))).code, u"bad_approver"_s);
        bad = days(80, 1, an_.id);
        bad.handoverTo = binh_.id;
        // A handover to oneself or a malformed id is refused as a bad argument.
        QCOMPARE(tl::test::wait(actions(binh_).createLeave(bad)).code, u"bad_arg"_s);
        bad.handoverTo = u"not-a-uuid"_s;
        QCOMPARE(tl::test::wait(actions(binh_).createLeave(bad)).code, u"bad_arg"_s);
        bad.type = LeaveType::Unknown;
        // The handover is still malformed here, so the type is checked before the handover.
        QCOMPARE(tl::test::wait(actions(binh_).createLeave(bad)).code, u"bad_type"_s);

        // Decisions: only the approver, only with the current card.
        QCOMPARE(tl::test::wait(actions(son_).decideLeave(*first.id, true, std::nullopt)), u"not_approver"_s);
        // Passing the request's own id as the card id gives a stale card.
        QCOMPARE(tl::test::wait(actions(an_).decideLeave(*first.id, true, std::nullopt, first.id)), u"stale_card"_s);
        QCOMPARE(tl::test::wait(actions(an_).decideLeave(u"nope"_s, true, std::nullopt)), u"not_found"_s);
        // The stranger cannot see the request, so to them it does not exist.
        QCOMPARE(tl::test::wait(actions(stranger_).decideLeave(*first.id, true, std::nullopt)), u"not_found"_s);
        const QString card = row(an_, u"leave_requests"_s, *first.id).value("card_message_id").toString();
        // A whitespace note with the current card id rejects the request; the stored note below is
        // null.
        QCOMPARE(tl::test::wait(actions(an_).decideLeave(*first.id, false, u"  "_s, card)), u"ok"_s);
        const QJsonObject decided = row(binh_, u"leave_requests"_s, *first.id);
        QCOMPARE(decided.value("status").toString(), u"rejected"_s);
        QVERIFY(decided.value("decision_note").isNull());
        QVERIFY(decided.value("decided_at").isString());
        // A second decision is refused once decided, and a rejected request cannot be withdrawn.
        QCOMPARE(tl::test::wait(actions(an_).decideLeave(*first.id, true, std::nullopt)), u"decided"_s);
        QCOMPARE(tl::test::wait(actions(binh_).cancelLeave(*first.id)), u"already_final"_s);

        // An approved leave that has begun can no longer be withdrawn.
        NewLeave started = days(-3, 2, an_.id, LeaveType::BusinessTrip);
        const CreateLeaveResult running = tl::test::wait(actions(binh_).createLeave(started));
        QCOMPARE(running.code, u"ok"_s);
        QCOMPARE(tl::test::wait(actions(an_).decideLeave(*running.id, true, std::nullopt)), u"ok"_s);
        QCOMPARE(tl::test::wait(actions(binh_).cancelLeave(*running.id)), u"too_late"_s);
    }

    void whoReadsAndNobodyWrites()
    {
        const CreateLeaveResult mine = tl::test::wait(actions(binh_).createLeave(days(90, 1, an_.id)));
        QCOMPARE(mine.code, u"ok"_s);
        // The board reads others' requests; an unrelated member reads none.
        QVERIFY(!row(son_, u"leave_requests"_s, *mine.id).isEmpty());
        const QJsonValue strangers
            = tl::test::wait(stranger_.client->from(u"leave_requests"_s).select(u"id"_s).execute());
        // The stranger's read gives no rows at all.
        QCOMPARE(strangers.toArray().size(), 0);
        // No direct writes, not even by the requester or the approver.
        bool refused = false;
        try {
            tl::test::wait(binh_.client->from(u"leave_requests"_s)
                               .update(QJsonObject {{"status", "approved"}})
                               .eq(u"id"_s, *mine.id)
                               .execute());
        } catch (const std::exception&) {
            refused = true;
        }
        // The update may either throw or quietly change nothing; either way the status stays
        // pending.
        QVERIFY(refused || row(an_, u"leave_requests"_s, *mine.id).value("status").toString() == u"pending"_s);
        QCOMPARE(row(an_, u"leave_requests"_s, *mine.id).value("status").toString(), u"pending"_s);
        refused = false;
        try {
            tl::test::wait(
                an_.client->from(u"leave_requests"_s)
                    .insert(QJsonObject {{"requester_id", an_.id}, {"approver_id", son_.id}, {"type", "annual"},
                        {"start_at", "2030-01-01T00:00:00Z"}, {"end_at", "2030-01-02T00:00:00Z"}})
                    .execute());
        } catch (const std::exception&) {
            refused = true;
        }
        // A direct insert must throw.
        QVERIFY(refused);
    }
};

int main(int argc, char** argv)
{
    // One application serves all four suites, run in turn.
    QApplication app(argc, argv);
    int status = 0;
    {
        TestLeaveRules t;
        // Statuses are ORed, so any failing suite makes the exit code nonzero; each scope destroys
        // its test object before the next suite starts.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestLeaveActions t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestLeaveScreens t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestLeaveEndToEnd t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "test_leaves.moc"
