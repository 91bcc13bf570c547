/*
 * Loads network pictures in stages. request() checks the memory cache, the failure mark and
 * running decodes, then joins or starts a per-URL waiting list and reads the disk copy or
 * downloads the bytes. decode() then decodes once per waiting width on a worker thread and emits
 * finished for each width. A URL sits in waiting_ only while its bytes load; during decoding each
 * width is tracked by key in decoding_. fileBytes() is a separate coroutine path that returns the
 * raw bytes without decoding or tracking.
 */
#include "src/core/widgets/image_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <QtConcurrent>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <stdexcept>

namespace tl {

namespace {

constexpr const char* kLoaderName = "tl_image_loader";
// How long a failed URL keeps failing without a new attempt, in milliseconds.
constexpr qint64 kRetryAfterMs = 60 * 1000;
// Byte budget of the disk cache that trimDisk() enforces: 256 MiB.
constexpr qint64 kDiskLimit = 256ll * 1024 * 1024;

QImage decodeAt(const QByteArray& bytes, int width)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scales only downward: for a 400x300 picture at width 100, the shorter side 300 exceeds 100,
    // so s = 1/3 and the reader decodes at 133x100; a picture whose shorter side is already 100 or
    // less is decoded at full size.
    if (width > 0 && full.isValid() && qMin(full.width(), full.height()) > width) {
        const qreal s = qreal(width) / qMin(full.width(), full.height());
        reader.setScaledSize(QSize(qMax(1, qRound(full.width() * s)), qMax(1, qRound(full.height() * s))));
    }
    QImage img = reader.read();
    // Images leave in premultiplied ARGB32, converted here rather than by each caller.
    if (!img.isNull() && img.format() != QImage::Format_ARGB32_Premultiplied)
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return img;
}

// Keeps the disk cache under its limit, oldest files first; runs once per loader.
void trimDisk(const QString& dir)
{
    QDir d(dir);
    // Sorted by modification time with the oldest first, so the loop below deletes the oldest
    // files until the total fits the limit.
    QFileInfoList files = d.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& f : files)
        total += f.size();
    for (const QFileInfo& f : files) {
        if (total <= kDiskLimit)
            break;
        total -= f.size();
        QFile::remove(f.absoluteFilePath());
    }
}

} // namespace

ImageLoader* ImageLoader::of(const QWidget* widget)
{
    // A missing widget, or one without a window, shares one loader parented to the application.
    QWidget* window = widget ? widget->window() : nullptr;
    if (!window) {
        static ImageLoader* shared = new ImageLoader(qApp);
        return shared;
    }
    // Found by its object name among the window's direct children; a newly created loader parents
    // itself to the window and is found this way next time.
    if (auto* l = window->findChild<ImageLoader*>(QLatin1String(kLoaderName), Qt::FindDirectChildrenOnly))
        return l;
    return new ImageLoader(window);
}

ImageLoader::ImageLoader(QObject* parent)
    : QObject(parent)
    , memory_(64 * 1024 * 1024)
{
    setObjectName(QLatin1String(kLoaderName));
    // Setting the directory also starts a background trim, so a new loader trims its default
    // folder once.
    setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images"));
}

ImageLoader::~ImageLoader() = default;

void ImageLoader::setNetworkAccessManager(QNetworkAccessManager* manager)
{
    // Only a manager that get() created is deleted; a manager passed in stays the caller's.
    if (ownsNam_ && nam_)
        nam_->deleteLater();
    nam_ = manager;
    ownsNam_ = false;
}

void ImageLoader::setCacheDirectory(const QString& path)
{
    cacheDir_ = path;
    QDir().mkpath(path);
    const QString dir = path;
    (void)QtConcurrent::run([dir] { trimDisk(dir); });
}

void ImageLoader::clearMemory()
{
    memory_.clear();
    largeKey_.clear();
    large_ = QImage();
}

void ImageLoader::setMemoryLimit(qint64 bytes)
{
    // Clamped to at least one byte; an image costing more than the budget goes to the single large
    // slot instead of the cache.
    memory_.setMaxCost(qsizetype(qMax<qint64>(1, bytes)));
}

QString ImageLoader::key(const QString& url, int width) const
{
    return QString::number(width) + u'|' + url;
}

QString ImageLoader::diskPath(const QString& url) const
{
    // The hex SHA-1 of the URL gives every URL a fixed-length file name with no path characters.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    return cacheDir_ + u'/' + QString::fromLatin1(hash);
}

void ImageLoader::evict(const QString& url)
{
    failedAt_.remove(url);
    errors_.remove(url);
    const QString suffix = u'|' + url;
    // keys() returns a copy, so removing entries inside the loop is fine.
    for (const QString& k : memory_.keys()) {
        if (k.endsWith(suffix))
            memory_.remove(k);
    }
    if (largeKey_.endsWith(suffix)) {
        largeKey_.clear();
        large_ = QImage();
    }
    if (!cacheDir_.isEmpty())
        QFile::remove(diskPath(url));
}

QImage ImageLoader::peek(const QString& url, int width) const
{
    const QString k = key(url, width);
    if (QImage* img = memory_.object(k))
        return *img;
    if (k == largeKey_)
        return large_;
    return {};
}

void ImageLoader::insert(const QString& url, const QByteArray& bytes)
{
    // Nothing is stored without a cache folder; decoded images already held for the URL are left
    // as they are.
    if (url.isEmpty() || bytes.isEmpty() || cacheDir_.isEmpty())
        return;
    QDir().mkpath(cacheDir_);
    QSaveFile f(diskPath(url));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
        f.commit();
    }
    // Clearing the failure mark lets the next request read the disk copy at once instead of
    // waiting out the retry delay.
    failedAt_.remove(url);
}

ImageLoader::State ImageLoader::request(const QString& url, int width, bool noDiskCache)
{
    if (url.isEmpty())
        return State::Failed;
    // Picture addresses come from other people's profiles and messages: fetch only from the web,
    // never a local file or resource they might name.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return State::Failed;
    // A decoded image at this exact width, in the cache or the large slot, is Ready without any
    // work.
    if (memory_.contains(key(url, width)) || key(url, width) == largeKey_)
        return State::Ready;
    if (auto it = failedAt_.constFind(url); it != failedAt_.constEnd()) {
        // Within a minute of a failure the URL fails without a new attempt; after that the mark is
        // dropped and loading starts over.
        if (QDateTime::currentMSecsSinceEpoch() - it.value() < kRetryAfterMs)
            return State::Failed;
        failedAt_.erase(it);
    }
    // Checked by key, so a decode of another width of the same URL does not count.
    if (decoding_.contains(key(url, width)))
        return State::Loading;
    auto wait = waiting_.find(url);
    if (wait != waiting_.end()) {
        // A width asked twice is recorded once, so finished fires once for it.
        if (!wait->contains(width))
            wait->append(width);
        return State::Loading;
    }
    // This entry marks the URL as loading until decode() or fail() takes it.
    waiting_.insert(url, {width});
    const QString file = diskPath(url);
    if (!noDiskCache && QFile::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            if (!bytes.isEmpty()) {
                // take() empties the waiting entry, so a later request for another width starts
                // its own load from disk.
                decode(url, bytes, waiting_.take(url));
                return State::Loading;
            }
        }
    }
    // An unreadable or empty disk copy falls through to the network too.
    startDownload(url, noDiskCache);
    return State::Loading;
}

QCoro::Task<QByteArray> ImageLoader::fileBytes(QString url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw std::runtime_error("not a web address");
    // Without a cache folder there is no disk copy to read or keep.
    const QString file = cacheDir_.isEmpty() ? QString() : diskPath(url);
    if (!file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            QByteArray bytes = f.readAll();
            if (!bytes.isEmpty())
                co_return bytes;
        }
    }
    // This download is not put in replies_, so cancel() cannot stop it and pendingDownloads() does
    // not count it.
    QPointer<QNetworkReply> reply = get(url);
    // Polled: the loader may go with its window while the download runs.
    while (reply && !reply->isFinished())
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // A reply deleted before it finished ends the task with an exception.
    if (!reply)
        throw std::runtime_error("download cancelled");
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP status was reported; besides any network error, only codes of 400 and
    // above fail.
    if (reply->error() != QNetworkReply::NoError || (status != 0 && status >= 400))
        throw std::runtime_error(reply->errorString().toStdString());
    QByteArray bytes = reply->readAll();
    if (bytes.isEmpty())
        throw std::runtime_error("empty download");
    // Written through QSaveFile, so a partial write never replaces the cached file.
    if (!file.isEmpty()) {
        QSaveFile f(file);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(bytes);
            f.commit();
        }
    }
    co_return bytes;
}

QNetworkReply* ImageLoader::get(const QString& url)
{
    if (!nam_) {
        // Created on first use and marked as owned, so a later setNetworkAccessManager() deletes
        // it.
        nam_ = new QNetworkAccessManager(this);
        ownsNam_ = true;
    }
    QNetworkRequest req {QUrl(url)};
    // Redirects are followed only when they do not downgrade, for example from https to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setTransferTimeout(30000);
    // Counts every download, fileBytes() ones included, for downloadsStarted().
    ++downloads_;
    return nam_->get(req);
}

QImage ImageLoader::decodeBytes(const QByteArray& bytes, int width)
{
    return decodeAt(bytes, width);
}

void ImageLoader::cancel(const QString& url, int width)
{
    auto wait = waiting_.find(url);
    if (wait == waiting_.end())
        return; // not downloading: decoding, done or never asked
    // While other widths still wait, the download continues for them.
    wait->removeAll(width);
    if (!wait->isEmpty())
        return;
    // With no waiters left, the entry goes and the reply is aborted; its finished handler then
    // finds replies_ no longer holding it and returns without marking a failure.
    waiting_.erase(wait);
    if (const QPointer<QNetworkReply> reply = replies_.take(url))
        reply->abort();
}

void ImageLoader::startDownload(const QString& url, bool noDiskCache)
{
    QNetworkReply* reply = get(url);
    replies_.insert(url, reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [this, url] { emit progressed(url); });
    // The reply is captured so the handler can compare it with replies_, which cancel() may have
    // cleared.
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, noDiskCache] {
        reply->deleteLater();
        // A cancelled download has no waiters left and is no failure.
        if (replies_.value(url) != reply)
            return;
        replies_.remove(url);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || (status != 0 && status >= 400)) {
            fail(url, reply->errorString());
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty()) {
            fail(url, QStringLiteral("empty download"));
            return;
        }
        if (!noDiskCache) {
            QSaveFile f(diskPath(url));
            if (f.open(QIODevice::WriteOnly)) {
                f.write(bytes);
                f.commit();
            }
        }
        // Every width gathered in waiting_ while the download ran is decoded from this one set of
        // bytes.
        decode(url, bytes, waiting_.take(url));
    });
}

void ImageLoader::decode(const QString& url, const QByteArray& bytes, const QList<int>& widths)
{
    for (int w : widths) {
        const QString k = key(url, w);
        // Marked before the worker starts, so request() reports Loading rather than starting a
        // second load of the same width.
        decoding_.insert(k);
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url, w, k] {
            watcher->deleteLater();
            decoding_.remove(k);
            const QImage img = watcher->result();
            if (img.isNull()) {
                // Undecodable bytes also get a failure mark and are not retried for a minute; the
                // disk copy stays until evict() removes it.
                failedAt_.insert(url, QDateTime::currentMSecsSinceEpoch());
                errors_.insert(url, QStringLiteral("Invalid image data"));
                emit finished(url, w, false);
                return;
            }
            const qsizetype cost = qsizetype(img.sizeInBytes());
            // QCache rejects an object costing more than its whole budget, so such an image
            // replaces the single large slot instead.
            if (cost > memory_.maxCost()) {
                largeKey_ = k;
                large_ = img;
            } else {
                memory_.insert(k, new QImage(img), cost);
            }
            emit finished(url, w, true);
        });
        // The bytes are captured by value, so the worker keeps its own copy of the buffer.
        watcher->setFuture(QtConcurrent::run([bytes, w] { return decodeAt(bytes, w); }));
    }
}

void ImageLoader::fail(const QString& url, const QString& error)
{
    failedAt_.insert(url, QDateTime::currentMSecsSinceEpoch());
    errors_.insert(url, error);
    // Every width waiting on the URL fails together and the entry is removed, so the next request
    // after the retry delay starts afresh.
    const QList<int> widths = waiting_.take(url);
    for (int w : widths)
        emit finished(url, w, false);
}

} // namespace tl
