// Downloading and verifying a 200 MiB release from the local backend, as the update card does:
// the program's peak memory may grow by at most 32 MiB and the UI thread's 1 ms timer may never
// stall over 16 ms. Starts its own backend (backend/start) in a temporary folder and publishes
// the release with backend/publish-update. TEAMLUME_BENCH_UPDATE_MIB sets the size (default 200).

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include "bench/support/ui_gap_meter.h"
#include "platform/os/installer_launcher.h"
#include "src/features/updates/services/windows_updater.h"

namespace {

qint64 statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void BM_UpdateDownload(benchmark::State& state)
{
    bool ok = false;
    qint64 mib = qEnvironmentVariableIntValue("TEAMLUME_BENCH_UPDATE_MIB", &ok);
    if (!ok || mib <= 0)
        mib = 200;
    const QString source = QStringLiteral(TEAMLUME_SOURCE_DIR);
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/backend");
    const QString started = run(source + QStringLiteral("/backend/start"), {QStringLiteral("--data"), data});
    QString url;
    for (const QString& line : started.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("url=")))
            url = line.mid(4);
    if (url.isEmpty()) {
        state.SkipWithError("the local backend did not start");
        return;
    }
    const QString file = dir.path() + QStringLiteral("/setup.bin");
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 i = 0; i < mib; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            out.write(block);
        }
    }
    run(source + QStringLiteral("/backend/publish-update"),
        {QStringLiteral("--data"), data, file, QStringLiteral("--code"), QStringLiteral("900"),
            QStringLiteral("--name"), QStringLiteral("9.0.0")});
    QNetworkAccessManager network;
    tl::WindowsUpdater::Environment env;
    env.source = {QUrl(url), &network};
    env.packageInfo = [] { return tl::PackageInfo {QStringLiteral("1.0.0"), QStringLiteral("1")}; };
    env.folder = dir.path() + QStringLiteral("/teamlume-update");
    env.launcher = tl::os::InstallerLauncher::create();

    double worstGapMs = 0, idleGapMs = 0, growthMiB = 0, seconds = 0;
    for (auto _ : state) {
        auto updater = std::make_shared<tl::WindowsUpdater>(env);
        const std::optional<tl::AppUpdateInfo> release = [&] {
            QEventLoop loop;
            std::optional<tl::AppUpdateInfo> found;
            auto check = [&]() -> QCoro::Task<> {
                found = co_await updater->checkForUpdate();
                loop.quit();
            };
            auto task = check();
            loop.exec();
            return found;
        }();
        if (!release) {
            state.SkipWithError("no release");
            break;
        }
        const qint64 baseline = statusKiB("VmRSS:");
        // Resets the peak resident size, so VmHWM is the peak of this download alone.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        // The same meter over a second of doing nothing: on a loaded machine the scheduler alone
        // stalls the UI thread now and then, and this is the floor the download's figure sits on.
        {
            tl::bench::UiGapMeter idle;
            QEventLoop rest;
            QTimer::singleShot(1000, &rest, &QEventLoop::quit);
            rest.exec();
            idleGapMs = qMax(idleGapMs, idle.worstMs());
        }
        tl::bench::UiGapMeter meter;
        QEventLoop loop;
        bool done = false;
        QString failure;
        auto download = [&]() -> QCoro::Task<> {
            const auto onError = [&](QString message) { failure = message; };
            const tl::WindowsUpdater::Progress progress = [](std::optional<double>) {};
            co_await tl::downloadDesktopUpdate(updater, *release, onError, progress);
            done = true;
            loop.quit();
        };
        auto task = download();
        if (!done)
            loop.exec();
        meter.ticker.stop();
        seconds = meter.clock.nsecsElapsed() / 1e9;
        worstGapMs = qMax(worstGapMs, meter.worstMs());
        growthMiB = qMax(growthMiB, (statusKiB("VmHWM:") - baseline) / 1024.0);
        if (!failure.isEmpty()) {
            static std::string message;
            message = failure.toStdString();
            state.SkipWithError(message.c_str());
            break;
        }
    }
    state.counters["peak_growth_MiB"] = growthMiB;
    state.counters["longest_ui_gap_ms"] = worstGapMs;
    state.counters["idle_ui_gap_ms"] = idleGapMs;
    state.counters["MiB_per_s"] = double(mib) / seconds;
    run(source + QStringLiteral("/backend/stop"), {QStringLiteral("--data"), data});
}
BENCHMARK(BM_UpdateDownload)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
