#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

namespace tl {

// Network pictures for the kit (avatars, full-size views), one loader per window: a memory
// cache of decoded images keyed by URL and decode width, a disk cache of the downloaded bytes
// shared by the window, and one download per URL however many widgets ask. Images are decoded
// off the UI thread at the width they are shown at, never larger.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Ready, Failed };

    // The loader of the window that holds `widget` (created on first use).
    static ImageLoader* of(const QWidget* widget);
    explicit ImageLoader(QObject* parent = nullptr);
    ~ImageLoader() override;

    // The image if decoded already; a null image otherwise. No side effect.
    QImage peek(const QString& url, int decodeWidth) const;
    // Starts (or joins) the load of `url` decoded so that its shorter side covers `decodeWidth`
    // pixels (0 = full size); `noDiskCache` goes straight to the network and stores nothing on disk.
    State request(const QString& url, int decodeWidth, bool noDiskCache = false);

    // The downloaded bytes of `url` as the disk cache holds them, fetched (and cached) when
    // missing; raises when the download fails. Web addresses only, as request().
    QCoro::Task<QByteArray> fileBytes(QString url);

    // Decodes picture bytes (orientation applied) so that the shorter side covers `width` pixels
    // (0 = full size); a null image for bytes that are no picture.
    static QImage decodeBytes(const QByteArray& bytes, int width = 0);

    // Stores encoded bytes under `url` as if downloaded (a just-uploaded picture), so the first
    // request reads them instead of the network.
    void insert(const QString& url, const QByteArray& bytes);

    // Withdraws the request of `url` at `decodeWidth`; when nobody else waits for its download,
    // the download stops (and is no failure: the next request starts it again). Lists drop the
    // pictures of rows scrolled far away with it.
    void cancel(const QString& url, int decodeWidth);
    // Downloads of request() still running.
    int pendingDownloads() const { return int(replies_.size()); }

    // Forgets everything about `url` (decoded images, the failure mark, the disk copy), so the
    // next request downloads it again: a retry after a broken or stalled load.
    void evict(const QString& url);
    // Why the last load of `url` failed ("" when it did not, or the bytes were no picture).
    QString lastError(const QString& url) const { return errors_.value(url); }
    bool hasFailed(const QString& url) const { return failedAt_.contains(url); }

    void setNetworkAccessManager(QNetworkAccessManager* manager);
    void setCacheDirectory(const QString& path);
    QString cacheDirectory() const { return cacheDir_; }
    int downloadsStarted() const { return downloads_; }
    void clearMemory();
    // The memory cache's budget in bytes of decoded pixels (64 MB unless set).
    void setMemoryLimit(qint64 bytes);

signals:
    void finished(const QString& url, int decodeWidth, bool ok);
    // Bytes arrived for a download of `url`: viewers restart their stall timers on it.
    void progressed(const QString& url);

private:
    struct Waiter {
        int width;
    };
    QString key(const QString& url, int width) const;
    QString diskPath(const QString& url) const;
    void decode(const QString& url, const QByteArray& bytes, const QList<int>& widths);
    void fail(const QString& url, const QString& error = {});
    void startDownload(const QString& url, bool noDiskCache);
    QNetworkReply* get(const QString& url);

    QNetworkAccessManager* nam_ = nullptr;
    bool ownsNam_ = false;
    QString cacheDir_;
    QCache<QString, QImage> memory_;
    // The last picture too large for the memory cache (a full-size view of a big photo), kept
    // aside so that whoever asked for it can still show it.
    QString largeKey_;
    QImage large_;
    QHash<QString, QList<int>> waiting_; // url -> widths asked while its bytes load
    QHash<QString, QPointer<QNetworkReply>> replies_; // url -> its running download
    QSet<QString> decoding_;
    QHash<QString, qint64> failedAt_; // url -> when its load failed
    QHash<QString, QString> errors_; // url -> why
    int downloads_ = 0;
};

} // namespace tl
