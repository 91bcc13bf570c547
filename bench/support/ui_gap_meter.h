#pragma once

// Ticks every millisecond on the UI thread and keeps the longest gap between two ticks.

#include <QElapsedTimer>
#include <QTimer>

namespace tl::bench {

struct UiGapMeter {
    QElapsedTimer clock;
    QTimer ticker;
    qint64 lastTick = 0;
    qint64 worst = 0;

    UiGapMeter()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worst = qMax(worst, now - lastTick);
            lastTick = now;
        });
        clock.start();
        ticker.start(1);
    }
    double worstMs() const { return worst / 1e6; }
};

} // namespace tl::bench
