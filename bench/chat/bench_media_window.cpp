// The media window's viewer: how long a picture takes to show after it is asked for, with the
// window warmed up and the bytes in the window's disk cache (the decode at display size runs off
// the UI thread), and what switching through 100 pictures does to the process's memory (Pss
// before and after, against the loader's memory budget).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "src/core/widgets/image_loader.h"
#include "src/features/chat/media_window/media_image_view.h"

namespace {

QByteArray photo(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 180, 220));
    g.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 200, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 200; ++i) {
        p.setPen(QColor::fromHsv((seed + i) * 13 % 360, 150, 200));
        p.drawEllipse(QPoint((i * 97 + seed) % w, (i * 61) % h), 40 + i % 90, 30 + i % 70);
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

qint64 pssKb()
{
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

struct Fixture {
    QTemporaryDir dir;
    QWidget window;
    tl::MediaImageView* view = nullptr;
    QStringList urls;
    explicit Fixture(int pictures)
    {
        window.resize(1180, 720);
        view = new tl::MediaImageView(&window);
        view->resize(1030, 660);
        tl::ImageLoader* loader = tl::ImageLoader::of(view);
        loader->setCacheDirectory(dir.path());
        for (int i = 0; i < pictures; ++i) {
            const QString url = QStringLiteral("https://bench.invalid/p%1.jpg").arg(i);
            loader->insert(url, photo(4000, 3000, i));
            urls << url;
        }
        window.show();
    }
    qint64 show(const QString& url)
    {
        QElapsedTimer t;
        t.start();
        view->setUrl(url);
        while (view->phase() == tl::MediaImageView::Phase::Loading)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return t.nsecsElapsed();
    }
};

void BM_PictureShows(benchmark::State& state)
{
    Fixture f(8);
    f.show(f.urls.last()); // warm-up: thread pool, decoder
    int i = 0;
    for (auto _ : state) {
        // Each round a picture not decoded yet: only the disk copy is warm.
        tl::ImageLoader::of(f.view)->clearMemory();
        const qint64 ns = f.show(f.urls[i++ % 7]);
        state.SetIterationTime(double(ns) / 1e9);
    }
}
BENCHMARK(BM_PictureShows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SwitchThrough100(benchmark::State& state)
{
    Fixture f(100);
    f.show(f.urls.first());
    const qint64 before = pssKb();
    for (auto _ : state) {
        for (const QString& url : f.urls)
            f.show(url);
    }
    state.counters["pss_before_MB"] = double(before) / 1024;
    state.counters["pss_after_MB"] = double(pssKb()) / 1024;
    state.counters["loader_budget_MB"] = 64;
}
BENCHMARK(BM_SwitchThrough100)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
