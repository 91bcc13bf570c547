// Zipping and extracting a large tree (a few large files and thousands of small ones) against
// the command-line zip -1 and unzip on the same tree, with the process's peak memory.
// TEAMLUME_BENCH_TREE_MIB sets the tree's size (default 1024), TEAMLUME_BENCH_DIR its place.

#include "src/core/services/folder_archive_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QString benchDir()
{
    const QString dir = qEnvironmentVariable("TEAMLUME_BENCH_DIR");
    return dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/teamlume-bench-zip") : dir;
}

// Falls back to 1024 when the variable is unset, not a number, zero or negative.
qint64 treeMiB()
{
    bool ok = false;
    const qint64 v = qEnvironmentVariableIntValue("TEAMLUME_BENCH_TREE_MIB", &ok);
    return ok && v > 0 ? v : 1024;
}

// Half random, half text: compresses about as well as office documents and photos mixed.
QByteArray block(QRandomGenerator& rng, qsizetype size)
{
    // The text is built once and repeated 1000 times, which is far longer than the 8 KiB that any
    // single chunk copies from it.
    static const QByteArray text
        = QStringLiteral("Báo cáo tuần của phòng Kỹ thuật: tiến độ dự án, nhân sự, ngân sách. ")
              .toUtf8()
              .repeated(1000);
    QByteArray out(size, Qt::Uninitialized);
    // Works in 8 KiB chunks: even-numbered chunks get random words and odd-numbered chunks get
    // text. For example, size 20000 gives 8192 random bytes, then 8192 text bytes, then 3616
    // random bytes (904 words).
    for (qsizetype i = 0; i < size; i += 8192) {
        const qsizetype n = qMin<qsizetype>(8192, size - i);
        if ((i / 8192) % 2 == 0)
            rng.fillRange(reinterpret_cast<quint32*>(out.data() + i), n / 4);
        else
            memcpy(out.data() + i, text.constData() + (i % 4096), size_t(n));
    }
    return out;
}

QString makeTree()
{
    // The tree's folder is named after its size, so trees of different sizes can exist side by
    // side. The .complete marker lets later runs reuse a finished tree.
    const QString root = benchDir() + QStringLiteral("/tree-%1").arg(treeMiB());
    if (QFile::exists(root + QStringLiteral("/.complete")))
        return root;
    // Removes any half-written tree left by an interrupted run before building again.
    QDir(root).removeRecursively();
    // The fixed seed makes every rebuilt tree hold the same bytes.
    QRandomGenerator rng(7);
    const qint64 total = treeMiB() * 1024 * 1024;
    // Three large files hold three quarters of the bytes.
    for (int i = 0; i < 3; ++i) {
        QDir().mkpath(root + QStringLiteral("/Video"));
        QFile f(root + QStringLiteral("/Video/Bản ghi %1.bin").arg(i));
        f.open(QIODevice::WriteOnly);
        // Each of the three files gets total / 4 bytes, written in 4 MiB blocks; the default 1024
        // MiB gives three 256 MiB files.
        for (qint64 left = total / 4; left > 0; left -= 4 * 1024 * 1024)
            f.write(block(rng, qMin<qint64>(left, 4 * 1024 * 1024)));
    }
    // The last quarter becomes small files of 4096 to 65535 bytes, 200 to a folder (file 450 lands
    // in folder 2). The last file may overshoot, which drives `small` negative and ends the loop.
    qint64 small = total / 4;
    for (int n = 0; small > 0; ++n) {
        const QString dir = root + QStringLiteral("/Tài liệu/Thư mục %1").arg(n / 200);
        QDir().mkpath(dir);
        const qsizetype size = qsizetype(4096 + rng.bounded(60 * 1024));
        QFile f(dir + QStringLiteral("/tệp %1.txt").arg(n));
        f.open(QIODevice::WriteOnly);
        f.write(block(rng, size));
        small -= size;
    }
    // The marker is written only after every file, so an unfinished tree is never reused.
    QFile(root + QStringLiteral("/.complete")).open(QIODevice::WriteOnly);
    return root;
}

// Measures wall time in seconds, including process start-up. waitForFinished(-1) waits with no
// time limit.
double timeProcess(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

// Runs a coroutine to completion from plain code. If the task finishes at once, result is already
// set and the loop is skipped; otherwise the wrapper's quit() ends exec(). The handle `w` must
// outlive the loop.
template <typename T> T run(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<> {
        result = co_await std::move(task);
        loop.quit();
    };
    auto w = wrapper();
    if (!result)
        loop.exec();
    return *result;
}

// On Linux ru_maxrss is the process's peak in KiB, so dividing by 1024 gives MiB.
long peakRssMiB()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

void BM_ZipAndExtractTree(benchmark::State& state)
{
    const QString tree = makeTree();
    const QString work = benchDir() + QStringLiteral("/work");
    tl::FolderArchiveService service;
    // Every time starts at 1e9 so the first qMin takes the measured value; each counter then keeps
    // the best time across iterations.
    double ours = 1e9, theirs = 1e9, oursX = 1e9, theirsX = 1e9;
    // Taken after makeTree, so it records the peak reached while building the tree, before any
    // zipping.
    const long rssBefore = peakRssMiB();
    for (auto _ : state) {
        // The work folder is recreated on each pass so zip writes a new archive instead of
        // updating the previous one.
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        // zip runs inside the tree and archives ".", so its entries have paths relative to the
        // tree.
        theirs = qMin(theirs,
            timeProcess(QStringLiteral("zip"),
                {QStringLiteral("-1"), QStringLiteral("-r"), QStringLiteral("-q"), work + QStringLiteral("/zip.zip"),
                    QStringLiteral(".")},
                tree));
        QElapsedTimer t;
        t.start();
        run(service.zipFolderTo(
            tree, [](double) {}, work + QStringLiteral("/ours.zip")));
        ours = qMin(ours, t.nsecsElapsed() / 1e9);

        // unzip is given our archive, not zip.zip, so both extractors read the same input.
        theirsX = qMin(theirsX,
            timeProcess(QStringLiteral("unzip"),
                {QStringLiteral("-q"), work + QStringLiteral("/ours.zip"), QStringLiteral("-d"),
                    work + QStringLiteral("/by-unzip")},
                work));
        t.restart();
        run(service.extractZip(work, QStringLiteral("by-us"), work + QStringLiteral("/ours.zip")));
        oursX = qMin(oursX, t.nsecsElapsed() / 1e9);
    }
    state.counters["tree_MiB"] = double(treeMiB());
    state.counters["zip_s"] = ours;
    state.counters["zip1_s"] = theirs;
    // Above 1 means our zip was faster; for example, 10 s for zip -1 against 5 s for ours gives 2.
    state.counters["zip_speed_vs_zip1"] = theirs / ours;
    state.counters["extract_s"] = oursX;
    state.counters["unzip_s"] = theirsX;
    state.counters["extract_speed_vs_unzip"] = theirsX / oursX;
    // The archive sizes are read from the last iteration's files, before the work folder is
    // removed below.
    state.counters["ours_zip_MiB"] = QFileInfo(work + QStringLiteral("/ours.zip")).size() / 1048576.0;
    state.counters["zip1_zip_MiB"] = QFileInfo(work + QStringLiteral("/zip.zip")).size() / 1048576.0;
    state.counters["peak_rss_MiB"] = double(peakRssMiB());
    state.counters["peak_rss_before_MiB"] = double(rssBefore);
    // Derived from the tree size, matching the three files of total / 4 written by makeTree.
    state.counters["largest_file_MiB"] = double(treeMiB() / 4);
    QDir(work).removeRecursively();
}
BENCHMARK(BM_ZipAndExtractTree)->Iterations(2)->Unit(benchmark::kSecond);

} // namespace
