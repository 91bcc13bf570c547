#pragma once

// The pure rules of the duty screens: texts, dates, the report's figures and the bonus rule.
// No widget and no provider here, so each rule is tested as a table.

#include "src/core/models/duty_roster.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTime>

#include <optional>

namespace tl::duty {

inline constexpr qint64 kPenaltyPerMiss = 100000;
inline constexpr qint64 kBonusPerTakeOver = 50000;

// The log's assignee name, "Thành viên" without one.
QString nameOf(const DutyRosterLog& log);
// "Thứ 2" … "Thứ 7" for 1 … 6, "Thứ " + n otherwise.
QString weekdayLabel(int weekday);
// A reminder text "HH:MM": the hour is 8 when its piece does not read, the minute 0.
QTime parseNotifyTime(const QString& text);
// dd/MM/yyyy.
QString dayText(QDate day);
// "Nhắc HH:MM mỗi ngày, áp dụng từ dd/MM/yyyy".
QString cadenceSummary(QDate start, QTime notify);
// One day as dd/MM/yyyy, a range as "dd/MM/yyyy – dd/MM/yyyy".
QString rangeText(QDate from, QDate to);
// The Monday of the week of a day, and its seven days.
QDate mondayOf(QDate day);
QList<QDate> weekOf(QDate day);

// Detail page: the completions waiting for review, newest first; cancelled days from today
// for 30 days, ascending.
QList<DutyRosterLog> pendingReviews(const QList<DutyRosterLog>& logs);
QList<QDate> cancelledDaysAhead(const QHash<QDate, std::optional<QString>>& overrides, QDate today);
// Whether the weekday's chip is today's: its weekday is today's and its assignee is today's
// (nobody on both sides counts as equal).
bool isTodayChip(int weekday, const std::optional<QString>& weekdayAssignee, QDate today,
    const std::optional<QString>& todaysAssignee);

// Swap sheet: the user's days of the coming 28 without a log, and a colleague's first open day
// in the week of the own day (not before today).
QList<QDate> ownSwapDays(const DutyRoster& roster, const QHash<QDate, std::optional<QString>>& overrides,
    const QSet<QDate>& logged, const QString& me, QDate today);
std::optional<QDate> colleagueSwapDay(const DutyRoster& roster, const QHash<QDate, std::optional<QString>>& overrides,
    const QSet<QDate>& logged, const QString& colleague, QDate ownDay, QDate today);

// Report.
enum class RangeType { Week, Month, Custom };
struct Period {
    QDate first;
    QDate last;
    bool operator==(const Period&) const = default;
};
Period periodBounds(
    RangeType type, int offset, std::optional<QDate> customStart, std::optional<QDate> customEnd, QDate today);
// "MMMM yyyy" in Vietnamese for the current month, otherwise the two ends.
QString periodLabel(RangeType type, int offset, const Period& period);
QString statusLabel(const std::optional<DutyLogStatus>& status);
// The chart's and legend's colours; transparent for anything but the four statuses.
QColor statusColor(const std::optional<DutyLogStatus>& status, bool dark);

struct PersonStat {
    QString id;
    QString name;
    int total = 0;
    int done = 0;
    int ratePercent() const;
    double fraction() const { return total == 0 ? 1.0 : double(done) / total; }
};
// In order of first appearance.
QList<PersonStat> personStats(const QList<DutyRosterLog>& logs);
// Weakest first; equal fractions keep their order.
QList<PersonStat> sortedByRate(QList<PersonStat> people);
// Done logs × 100 ÷ logs, rounded half away from zero; 0 without logs.
int completionRate(const QList<DutyRosterLog>& logs);
// The status of a day's log, the later log of a date winning; none without a log.
std::optional<DutyLogStatus> statusOn(const QList<DutyRosterLog>& logs, QDate day);
// 14, 8 or 4 px; a label under every 1st, 2nd or 7th bar.
int barWidth(int days);
int labelStep(int days);
// The pill's colour of a rate: red below 50, amber below 80, green from 80.
QColor rateColor(int percent);

struct BonusStat {
    QString id;
    QString name;
    int done = 0;
    int missed = 0;
    qint64 amount = 0;
    bool operator==(const BonusStat&) const = default;
};
// The bonus and penalty rule over logs in ascending date order, rows in order of creation.
QList<BonusStat> computeBonusStats(const QList<DutyRosterLog>& logs);
// By name in UTF-16 code units; equal names keep their order.
QList<BonusStat> sortedByName(QList<BonusStat> rows);
// "#,##0" in American English: 100000 → "100,000".
QString money(qint64 amount);
// "+100,000đ", "-50,000đ" or "–".
QString amountText(qint64 amount);
// Unexcused missed shifts, newest first.
QList<DutyRosterLog> missedShifts(const QList<DutyRosterLog>& logs);

} // namespace tl::duty
