/*
 * Counts requests per endpoint and per clock hour, using a replaceable clock. record increases the
 * total, the endpoint's entry and the hour count; it finds the entry through a hash of positions
 * in a list kept in first-use order. The hour count restarts whenever the hour changes. snapshot
 * copies that list and sorts it by count.
 */
#include "src/core/services/request_counter.h"

#include <algorithm>

namespace tl {

RequestCounter::RequestCounter(std::function<QDateTime()> now)
    : now_(std::move(now))
    , appStartTime_(this->now())
{
}

QDateTime RequestCounter::now() const
{
    return now_ ? now_() : QDateTime::currentDateTime();
}

QDateTime RequestCounter::hourStartOf(const QDateTime& time) const
{
    // Truncates to the hour, e.g. 14:37:12 gives 14:00:00 of the same day and time spec.
    return QDateTime(time.date(), QTime(time.time().hour(), 0), time.timeSpec());
}

EndpointStat& RequestCounter::entry(const QString& endpoint)
{
    auto it = index_.constFind(endpoint);
    if (it != index_.constEnd())
        return endpoints_[*it];
    index_.insert(endpoint, endpoints_.size());
    endpoints_.append(EndpointStat {endpoint, 0, 0, std::nullopt});
    return endpoints_.last();
}

void RequestCounter::record(const QString& endpoint)
{
    const QDateTime time = now();
    ++total_;
    auto& stat = entry(endpoint);
    ++stat.count;
    stat.lastTime = time;
    const QDateTime hour = hourStartOf(time);
    // The hour count restarts on the first request of a new hour; until then currentHourCount
    // reports 0 for the new hour.
    if (!hourStart_ || *hourStart_ != hour) {
        hourStart_ = hour;
        hourCount_ = 0;
    }
    ++hourCount_;
}

void RequestCounter::recordTimeout(const QString& endpoint)
{
    ++totalTimeouts_;
    // A time-out for an unseen endpoint creates its entry with count 0 and no lastTime.
    ++entry(endpoint).timeouts;
}

qint64 RequestCounter::currentHourCount() const
{
    return hourStart_ && *hourStart_ == hourStartOf(now()) ? hourCount_ : 0;
}

QList<EndpointStat> RequestCounter::snapshot() const
{
    QList<EndpointStat> list = endpoints_;
    // The stable sort keeps first-use order among equal counts.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    return list;
}

void RequestCounter::reset()
{
    endpoints_.clear();
    index_.clear();
    hourStart_.reset();
    hourCount_ = 0;
    total_ = 0;
    totalTimeouts_ = 0;
}

RequestCounter& requestCounter()
{
    static RequestCounter counter;
    return counter;
}

} // namespace tl
