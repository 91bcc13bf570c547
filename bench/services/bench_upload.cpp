// A 100 MiB upload as the chat sends it: the UI thread must keep its 1 ms timer ticking (no gap
// over 16 ms) while the body is hashed and sent. The object store is a sink on its own thread
// that reads the body and answers 200.

#include "src/core/services/s3_service.h"

#include "bench/support/ui_gap_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

// Reads one request per connection to the end of its body, then answers.
class Sink : public QTcpServer {
public:
    // Each connection gets its own heap-allocated header buffer and byte count. A count of -1
    // means the headers are still being read; both are freed on disconnect.
    Sink()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                auto* head = new QByteArray;
                auto* left = new qint64(-1);
                connect(s, &QTcpSocket::readyRead, s, [s, head, left] {
                    // While headers are incomplete, bytes are collected until the blank line that
                    // ends them appears.
                    if (*left < 0) {
                        head->append(s->readAll());
                        const qsizetype end = head->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        // The remaining count is Content-Length minus the body bytes that arrived
                        // with the headers. For example, length 1000 with a 300-byte buffer whose
                        // header ends at 196 leaves 1000 − (300 − 196 − 4) = 900.
                        const qsizetype cl = head->toLower().indexOf("content-length:");
                        *left = head->mid(cl + 15, head->indexOf('\r', cl) - cl - 15).trimmed().toLongLong()
                            - (head->size() - end - 4);
                    } else {
                        *left -= s->skip(s->bytesAvailable());
                    }
                    // Once the whole body is in, the sink answers 200 and resets, so the next
                    // request on the same connection starts in header mode.
                    if (*left <= 0) {
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                        *left = -1;
                        head->clear();
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, [s, head, left] {
                    delete head;
                    delete left;
                    s->deleteLater();
                });
            }
        });
    }
};

using GapMeter = tl::bench::UiGapMeter;

void BM_Upload100MiB(benchmark::State& state)
{
    // The sink runs on its own thread so its reading never shares the event loop whose gaps are
    // being measured.
    QThread sinkThread;
    sinkThread.start();
    auto* sink = new Sink;
    // The object is moved before listen() runs, and the blocking call ensures `port` is set before
    // the endpoint is built from it.
    sink->moveToThread(&sinkThread);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        sink,
        [&] {
            sink->listen(QHostAddress::LocalHost);
            port = sink->serverPort();
        },
        Qt::BlockingQueuedConnection);

    tl::ObjectStoreSettings settings;
    settings.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    settings.publicBase = QStringLiteral("http://127.0.0.1/teamlume-files");
    settings.region = QStringLiteral("local");
    settings.accessKeyId = QStringLiteral("AKIDEXAMPLE");
    settings.signingSecret = "AWS4secret";
    tl::S3Service s3(settings);
    // The 100 MiB body is allocated once, outside the timed loop.
    const QByteArray body(100 * 1024 * 1024, 'u');

    double worstGapMs = 0;
    double seconds = 0;
    for (auto _ : state) {
        // A new meter is created for each iteration, so its worst gap covers only this upload.
        GapMeter meter;
        QEventLoop loop;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            const auto progress = [](double) {};
            co_await s3.upload(body, QStringLiteral("Tệp lớn.bin"), QStringLiteral("chat/bench"),
                QStringLiteral("application/octet-stream"), progress);
            done = true;
            loop.quit();
        };
        auto task = run();
        // If the upload finished without suspending, done is already true and the event loop is
        // skipped.
        if (!done)
            loop.exec();
        meter.ticker.stop();
        // Only the last iteration's time feeds MiB_per_s, while the worst gap is the maximum over
        // all iterations.
        seconds = meter.clock.nsecsElapsed() / 1e9;
        worstGapMs = qMax(worstGapMs, meter.worstMs());
    }
    state.counters["longest_ui_gap_ms"] = worstGapMs;
    // The 100.0 must match the body's 100 MiB.
    state.counters["MiB_per_s"] = 100.0 / seconds;
    // The sink is deleted on its own thread, and the call waits for that before the thread is
    // stopped.
    QMetaObject::invokeMethod(
        sink, [sink] { delete sink; }, Qt::BlockingQueuedConnection);
    sinkThread.quit();
    sinkThread.wait();
}
BENCHMARK(BM_Upload100MiB)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same ticker with nothing else to do: how much of the gap the machine itself adds.
void BM_IdleTicks(benchmark::State& state)
{
    double worstGapMs = 0;
    for (auto _ : state) {
        GapMeter meter;
        QEventLoop loop;
        // Gives the idle ticker a fixed 1200 ms window to run in.
        QTimer::singleShot(1200, &loop, &QEventLoop::quit);
        loop.exec();
        worstGapMs = qMax(worstGapMs, meter.worstMs());
    }
    state.counters["longest_ui_gap_ms"] = worstGapMs;
}
BENCHMARK(BM_IdleTicks)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
