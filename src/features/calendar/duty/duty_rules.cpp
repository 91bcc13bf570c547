/*
 * Pure helpers for the duty screens: label and date text, date windows for reviews, cancellations
 * and swaps, report periods, per-person and overall completion figures, chart sizing, and the
 * bonus and penalty ledger. Each function works only on the values passed in, so results depend on
 * the caller's log order. Several report functions filter and sort the same logs differently:
 * missed shifts, pending reviews and the bonus walk each pick their own statuses.
 */
#include "src/features/calendar/duty/duty_rules.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tl::duty {

namespace {
const QString kMember = QStringLiteral("Thành viên");

// Turns a fraction into a whole percent, e.g. 2/3 → 66.67 → 67 and 0.125 → 12.5 → 13.
int roundPercent(double fraction)
{
    return int(std::round(fraction * 100.0)); // std::round: halves away from zero
}
} // namespace

QString nameOf(const DutyRosterLog& log)
{
    return log.assignee ? log.assignee->displayName : kMember;
}

QString weekdayLabel(int weekday)
{
    return QStringLiteral("Thứ %1").arg(weekday >= 1 && weekday <= 6 ? weekday + 1 : weekday);
}

// Each piece falls back on its own. "9:30" gives 09:30, "x:15" gives 08:15 and "9" gives 09:00. A
// parsed but impossible time such as "25:00" makes QTime invalid and falls back to 08:00.
QTime parseNotifyTime(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = false;
    int hour = parts.value(0).toInt(&ok);
    if (!ok)
        hour = 8;
    int minute = parts.size() > 1 ? parts[1].toInt(&ok) : 0;
    if (!ok)
        minute = 0;
    const QTime t(hour, minute);
    return t.isValid() ? t : QTime(8, 0);
}

QString dayText(QDate day)
{
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

QString cadenceSummary(QDate start, QTime notify)
{
    return QStringLiteral("Nhắc ") + notify.toString(QStringLiteral("HH:mm")) + QStringLiteral(" mỗi ngày, áp dụng từ ")
        + dayText(start);
}

QString rangeText(QDate from, QDate to)
{
    return from == to ? dayText(from) : dayText(from) + QStringLiteral(" – ") + dayText(to);
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday steps back 2 days and a Sunday
// steps back 6.
QDate mondayOf(QDate day)
{
    return day.addDays(1 - day.dayOfWeek());
}

QList<QDate> weekOf(QDate day)
{
    QList<QDate> out;
    const QDate monday = mondayOf(day);
    for (int i = 0; i < 7; ++i)
        out.append(monday.addDays(i));
    return out;
}

// Keeps logs still waiting on the manager. The stable sort puts newer dates first and keeps the
// input order within one date.
QList<DutyRosterLog> pendingReviews(const QList<DutyRosterLog>& logs)
{
    QList<DutyRosterLog> out;
    for (const DutyRosterLog& l : logs)
        if (l.status == DutyLogStatus::Pending || l.status == DutyLogStatus::DoneReported)
            out.append(l);
    std::stable_sort(out.begin(), out.end(),
        [](const DutyRosterLog& a, const DutyRosterLog& b) { return a.dutyDate.date() > b.dutyDate.date(); });
    return out;
}

// An override with no assignee marks a cancelled day. The window is today up to, but not
// including, today + 30. The sort is needed because QHash iteration order is unspecified.
QList<QDate> cancelledDaysAhead(const QHash<QDate, std::optional<QString>>& overrides, QDate today)
{
    QList<QDate> out;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        if (!it.value() && it.key() >= today && it.key() < today.addDays(30))
            out.append(it.key());
    std::sort(out.begin(), out.end());
    return out;
}

bool isTodayChip(int weekday, const std::optional<QString>& weekdayAssignee, QDate today,
    const std::optional<QString>& todaysAssignee)
{
    return today.dayOfWeek() == weekday && weekdayAssignee == todaysAssignee;
}

// Checks 28 days starting today, i.e. today through today + 27. The swap sheet watches logged
// dates over that same window.
QList<QDate> ownSwapDays(const DutyRoster& roster, const QHash<QDate, std::optional<QString>>& overrides,
    const QSet<QDate>& logged, const QString& me, QDate today)
{
    QList<QDate> out;
    for (int i = 0; i < 28; ++i) {
        const QDate d = today.addDays(i);
        if (roster.resolveAssignee(d.startOfDay(), overrides) == me && !logged.contains(d))
            out.append(d);
    }
    return out;
}

// Walks the week Monday to Sunday and returns the first day that is not before today, is resolved
// to the colleague and has no log.
std::optional<QDate> colleagueSwapDay(const DutyRoster& roster, const QHash<QDate, std::optional<QString>>& overrides,
    const QSet<QDate>& logged, const QString& colleague, QDate ownDay, QDate today)
{
    for (const QDate d : weekOf(ownDay))
        if (d >= today && roster.resolveAssignee(d.startOfDay(), overrides) == colleague && !logged.contains(d))
            return d;
    return std::nullopt;
}

// Custom without ends defaults to the seven days ending today. Week offset -1 gives last week's
// Monday to Sunday. Month takes the first of the shifted month; one month later minus a day gives
// its last day, whatever its length.
Period periodBounds(
    RangeType type, int offset, std::optional<QDate> customStart, std::optional<QDate> customEnd, QDate today)
{
    switch (type) {
    case RangeType::Custom:
        return {customStart.value_or(today.addDays(-6)), customEnd.value_or(today)};
    case RangeType::Week: {
        const QDate first = mondayOf(today).addDays(7 * offset);
        return {first, first.addDays(6)};
    }
    case RangeType::Month: {
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(offset);
        return {first, first.addMonths(1).addDays(-1)};
    }
    }
    // Reached only for a value outside the three enumerators.
    return {today, today};
}

QString periodLabel(RangeType type, int offset, const Period& period)
{
    // Only the current month gets a month name. Past or future months and all weeks show both
    // ends.
    if (type == RangeType::Month && offset == 0)
        return QLocale(QLocale::Vietnamese).toString(period.first, QStringLiteral("MMMM yyyy"));
    return dayText(period.first) + QStringLiteral(" – ") + dayText(period.last);
}

QString statusLabel(const std::optional<DutyLogStatus>& status)
{
    if (!status)
        return QStringLiteral("Chưa có dữ liệu");
    switch (*status) {
    case DutyLogStatus::ConfirmedDone:
        return QStringLiteral("Hoàn thành");
    case DutyLogStatus::ConfirmedMissed:
        return QStringLiteral("Chưa hoàn thành");
    case DutyLogStatus::DoneReported:
        return QStringLiteral("Chờ duyệt");
    case DutyLogStatus::Pending:
        return QStringLiteral("Chưa xác nhận");
    case DutyLogStatus::Unknown:
        break;
    }
    return QStringLiteral("Chưa có dữ liệu");
}

QColor statusColor(const std::optional<DutyLogStatus>& status, bool dark)
{
    if (!status)
        return Qt::transparent;
    switch (*status) {
    case DutyLogStatus::ConfirmedDone:
        return QColor::fromRgba(dark ? 0xFF4ADE80 : 0xFF0E9F5D);
    case DutyLogStatus::ConfirmedMissed:
        return QColor::fromRgba(dark ? 0xFFF87171 : 0xFFDC2626);
    case DutyLogStatus::DoneReported:
    case DutyLogStatus::Pending:
        return QColor::fromRgba(dark ? 0xFFFBBF24 : 0xFFD97706);
    case DutyLogStatus::Unknown:
        break;
    }
    return Qt::transparent;
}

int PersonStat::ratePercent() const
{
    return roundPercent(fraction());
}

// index maps an assignee id to its row in out, so each person is counted in one row in order of
// first appearance. Every log adds to total; only ConfirmedDone logs add to done.
QList<PersonStat> personStats(const QList<DutyRosterLog>& logs)
{
    QList<PersonStat> out;
    QHash<QString, qsizetype> index;
    for (const DutyRosterLog& l : logs) {
        auto it = index.constFind(l.assigneeId);
        if (it == index.constEnd()) {
            it = index.insert(l.assigneeId, out.size());
            out.append(PersonStat {l.assigneeId, nameOf(l)});
        }
        PersonStat& p = out[*it];
        ++p.total;
        if (l.status == DutyLogStatus::ConfirmedDone)
            ++p.done;
    }
    return out;
}

QList<PersonStat> sortedByRate(QList<PersonStat> people)
{
    std::stable_sort(people.begin(), people.end(),
        [](const PersonStat& a, const PersonStat& b) { return a.fraction() < b.fraction(); });
    return people;
}

// Example: 3 ConfirmedDone logs out of 4 give 75.
int completionRate(const QList<DutyRosterLog>& logs)
{
    if (logs.isEmpty())
        return 0;
    const auto done = std::count_if(
        logs.begin(), logs.end(), [](const DutyRosterLog& l) { return l.status == DutyLogStatus::ConfirmedDone; });
    return roundPercent(double(done) / double(logs.size()));
}

std::optional<DutyLogStatus> statusOn(const QList<DutyRosterLog>& logs, QDate day)
{
    // Walks backwards, so when a date has several logs the last one in the list wins.
    for (auto it = logs.crbegin(); it != logs.crend(); ++it)
        if (it->dutyDate.date() == day)
            return it->status.value();
    return std::nullopt;
}

// 7 days give 14 px bars, 10 days give 8 px and 31 days give 4 px. labelStep gives 1 for 7 days, 2
// for 14 and 7 for 30.
int barWidth(int days)
{
    return days <= 7 ? 14 : days <= 14 ? 8 : 4;
}

int labelStep(int days)
{
    return days < 8 ? 1 : days <= 14 ? 2 : 7;
}

QColor rateColor(int percent)
{
    return QColor::fromRgba(percent < 50 ? 0xFFDC2626 : percent < 80 ? 0xFFD97706 : 0xFF0E9F5D);
}

// Relies on the caller passing logs in date order. Each unexcused miss costs its assignee
// kPenaltyPerMiss and adds to a pool. The next ConfirmedDone log's assignee collects
// kBonusPerTakeOver per pooled miss, and the pool empties. Example: A misses, B misses, C done
// gives A −100,000, B −100,000 and C +100,000. Pending, reported and excused logs create no row
// and leave the pool untouched.
QList<BonusStat> computeBonusStats(const QList<DutyRosterLog>& logs)
{
    QList<BonusStat> rows;
    QHash<QString, qsizetype> index;
    auto statFor = [&](const DutyRosterLog& l) -> BonusStat& {
        auto it = index.constFind(l.assigneeId);
        if (it == index.constEnd()) {
            it = index.insert(l.assigneeId, rows.size());
            rows.append(BonusStat {l.assigneeId, nameOf(l)});
        }
        return rows[*it];
    };
    // Misses pooled since the last ConfirmedDone log.
    int waiting = 0; // missed days nobody has taken over yet
    for (const DutyRosterLog& l : logs) {
        if (l.status == DutyLogStatus::ConfirmedMissed && !l.excused) {
            BonusStat& s = statFor(l);
            ++s.missed;
            s.amount -= kPenaltyPerMiss;
            ++waiting;
        } else if (l.status == DutyLogStatus::ConfirmedDone) {
            BonusStat& s = statFor(l);
            ++s.done;
            if (waiting > 0) {
                s.amount += waiting * kBonusPerTakeOver;
                waiting = 0;
            }
        }
    }
    return rows;
}

QList<BonusStat> sortedByName(QList<BonusStat> rows)
{
    // Compares raw UTF-16 units, not by locale, so uppercase ASCII sorts before lowercase and
    // accented letters sort after plain ones.
    std::stable_sort(rows.begin(), rows.end(), [](const BonusStat& a, const BonusStat& b) {
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
            [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    });
    return rows;
}

QString money(qint64 amount)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(amount);
}

QString amountText(qint64 amount)
{
    // The sign is written by hand and money gets the absolute value, so −50000 becomes "-50,000đ".
    if (amount > 0)
        return QLatin1Char('+') + money(amount) + QStringLiteral("đ");
    if (amount < 0)
        return QLatin1Char('-') + money(-amount) + QStringLiteral("đ");
    return QStringLiteral("–");
}

// Uses the same filter as the penalty in computeBonusStats, so every listed shift is one that was
// charged.
QList<DutyRosterLog> missedShifts(const QList<DutyRosterLog>& logs)
{
    QList<DutyRosterLog> out;
    for (const DutyRosterLog& l : logs)
        if (l.status == DutyLogStatus::ConfirmedMissed && !l.excused)
            out.append(l);
    std::stable_sort(out.begin(), out.end(),
        [](const DutyRosterLog& a, const DutyRosterLog& b) { return a.dutyDate.date() > b.dutyDate.date(); });
    return out;
}

} // namespace tl::duty
