#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tl {

struct EndpointStat {
    QString endpoint;
    qint64 count = 0;
    qint64 timeouts = 0;
    std::optional<QDateTime> lastTime; // none for an entry made by a time-out alone
};

// Counts the backend requests of the process per endpoint ("GET /rest/v1/messages"), in the
// current clock hour and in total, with their time-outs.
class RequestCounter {
public:
    // `now` gives the local time; the system clock when not given.
    explicit RequestCounter(std::function<QDateTime()> now = {});

    void record(const QString& endpoint);
    void recordTimeout(const QString& endpoint);

    qint64 currentHourCount() const;
    // Every endpoint, highest count first.
    QList<EndpointStat> snapshot() const;
    void reset();

    QDateTime appStartTime() const { return appStartTime_; }
    qint64 total() const { return total_; }
    qint64 totalTimeouts() const { return totalTimeouts_; }

private:
    QDateTime now() const;
    QDateTime hourStartOf(const QDateTime& time) const;
    EndpointStat& entry(const QString& endpoint);

    std::function<QDateTime()> now_;
    QDateTime appStartTime_;
    QList<EndpointStat> endpoints_; // in order of first use
    QHash<QString, qsizetype> index_;
    std::optional<QDateTime> hourStart_;
    qint64 hourCount_ = 0;
    qint64 total_ = 0;
    qint64 totalTimeouts_ = 0;
};

// The process's counter, created on first use.
RequestCounter& requestCounter();

} // namespace tl
