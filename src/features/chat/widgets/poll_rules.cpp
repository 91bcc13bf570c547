/*
 * Holds the poll rules that involve no drawing: counting a vote list, share percentages, turning
 * instants into and out of Vietnam wall-clock time, the closing-time picker's range, form
 * validation and the vote sheet's selection toggles. Each function works only from its arguments.
 */
#include "src/features/chat/widgets/poll_rules.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tl::poll {

Tally tally(const Poll& poll, const QList<PollVote>& votes, const QString& currentUserId)
{
    Tally t;
    const int n = int(poll.options.size());
    t.counts.fill(0, n);
    t.voters.resize(n);
    // Every row counts in the total, even one whose index names no option, while counts and own
    // picks take known indices only. Example: 3 options and votes at 0, 0 and 5 give total 3,
    // counts [2,0,0] and 67% for option 0.
    t.total = int(votes.size());
    for (const PollVote& v : votes) {
        const bool known = v.optionIndex >= 0 && v.optionIndex < n;
        if (!currentUserId.isEmpty() && v.userId == currentUserId && known)
            t.own.insert(int(v.optionIndex));
        if (!known)
            continue;
        ++t.counts[int(v.optionIndex)];
        // Anonymous polls keep their counts but no voter lists, so the card draws no faces for
        // them.
        if (!poll.anonymous)
            t.voters[int(v.optionIndex)].append(v);
    }
    return t;
}

int sharePercent(int count, int total)
{
    if (total < 1)
        return 0;
    // std::round rounds halves away from zero; integer arithmetic keeps 12.5 exact.
    return int(std::round(double(count) * 100.0 / double(total)));
}

QDateTime vietnamTime(const QDateTime& instant)
{
    return instant.toOffsetFromUtc(kVietnamOffsetSeconds);
}

QString badgeExpiry(const QDateTime& instant)
{
    return vietnamTime(instant).toString(u"dd/MM HH:mm"_s);
}

QString formExpiry(const QDateTime& instant)
{
    return vietnamTime(instant).toString(u"dd/MM/yyyy 'lúc' HH:mm"_s);
}

ExpiryPick expiryPick(const QDateTime& now)
{
    const QDateTime vn = vietnamTime(now);
    const QDateTime hourOn = vn.addSecs(3600);
    ExpiryPick p;
    // The minutes are dropped after adding the hour, and the date comes from the shifted time.
    // Example: 14:35 gives 15:00; 23:30 gives 00:00 of the next day.
    p.initial = QDateTime(hourOn.date(), QTime(hourOn.time().hour(), 0));
    p.firstDate = vn.date();
    p.lastDate = vn.date().addYears(1);
    return p;
}

QDateTime expiryFromPicked(const QDateTime& picked)
{
    const QTime t(picked.time().hour(), picked.time().minute());
    // The picked reading is rebuilt as UTC and moved back 7 hours. Example: 15:00 picked gives
    // 08:00 UTC.
    return QDateTime(picked.date(), t, Qt::UTC).addSecs(-kVietnamOffsetSeconds);
}

std::variant<FormResult, QString> validateForm(const QString& question, const QStringList& optionFields,
    bool multipleChoice, bool anonymous, bool allowAddOptions, std::optional<QDateTime> expiresAt)
{
    FormResult r {.question = question.trimmed(),
        .multipleChoice = multipleChoice,
        .anonymous = anonymous,
        .allowAddOptions = allowAddOptions,
        .expiresAt = expiresAt};
    // Blank option fields are dropped, not rejected: "A", " " and "B " give "A" and "B".
    for (const QString& field : optionFields) {
        const QString t = field.trimmed();
        if (!t.isEmpty())
            r.options.append(t);
    }
    // The question is checked first, so when both checks fail only its error shows.
    if (r.question.isEmpty())
        return u"Vui lòng nhập câu hỏi"_s;
    if (r.options.size() < 2)
        return u"Cần ít nhất 2 lựa chọn hợp lệ"_s;
    return r;
}

QString settingsSummary(bool multipleChoice, bool anonymous, bool allowAddOptions)
{
    QString s = u"Người tham gia có thể chọn "_s + (multipleChoice ? u"nhiều"_s : u"một"_s) + u" đáp án."_s;
    if (anonymous)
        s += u" Phiếu bầu ẩn danh."_s;
    if (allowAddOptions)
        s += u" Mọi người được thêm lựa chọn của riêng mình."_s;
    return s;
}

QSet<int> toggled(const QSet<int>& selected, int index, bool multipleChoice)
{
    QSet<int> next = selected;
    if (multipleChoice) {
        // remove reports whether the index was there; when it was not, the tap adds it.
        if (!next.remove(index))
            next.insert(index);
        return next;
    }
    // Single choice: tapping the chosen option clears the selection, and any other option replaces
    // it.
    if (selected.contains(index))
        return {};
    return {index};
}

bool changed(const QSet<int>& initial, const QSet<int>& selected)
{
    return initial != selected;
}

} // namespace tl::poll
