#pragma once

// The files of a stored comment, painted inside its row: picture thumbnails, video tiles and
// file cards that download (to a chosen place or the cache) and then reveal the copy. The
// download states live here, per address, so a row laid out again keeps them.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

#include "src/features/tasks/task_detail_rules.h"

class QPainter;
class QWidget;

namespace tl {

namespace state {
class ProviderContainer;
}
class ImageLoader;

enum class CommentTileKind { Image, Video, File };
CommentTileKind commentTileKind(const CommentAttachment& file);

// The name a file card shows and saves under: the name, else the URL's last path segment, else "tệp".
QString commentFileName(const CommentAttachment& file);
// The size under a card's name: the stored size when it is a decimal integer, else the type label.
QString commentFileSubtitle(const CommentAttachment& file);

// Tiles flow in rows 6 px apart within `width` from (left, top); one rectangle per file.
QList<QRect> layoutCommentTiles(const QList<CommentAttachment>& files, int left, int top, int width);

enum class FileDlState { Idle, Downloading, Downloaded, Error };
struct FileDownload {
    FileDlState state = FileDlState::Idle;
    double progress = 0;
    QString path;
};

// The download states of the files a screen shows (comment file cards, attachment buttons), per
// address, so a rebuilt card keeps its state.
class FileDownloadStates : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    FileDownload at(const QString& url) const { return states_.value(url); }
    void set(const QString& url, FileDownload d);
    // Looks for an earlier copy once per address.
    void check(state::ProviderContainer& container, const QString& url, const QString& fileName);
    // A tap: reveal the copy when it is still there, or ask where to save the file and download it
    // there (to the cache when no dialog is given). `announce` adds the success toast with
    // "Mở thư mục".
    void tap(QWidget* context, state::ProviderContainer& container, const QString& url, const QString& fileName,
        bool announce = false);

signals:
    void changed();

private:
    QHash<QString, FileDownload> states_;
    QSet<QString> checked_;
};

struct CommentTilePaint {
    ImageLoader* images = nullptr;
    const FileDownloadStates* states = nullptr;
    qreal devicePixelRatio = 1;
    QColor box, outline, text, muted, green = QColor::fromRgb(0x0E9F5D);
};

void paintCommentTile(QPainter& p, const QRect& r, const CommentAttachment& file, const CommentTilePaint& env);

// A file waiting in the composer, 84 px square: a picture shows itself (a tap runs `onTap`),
// anything else an icon by type over its name.
class PendingFileThumbnail : public QWidget {
    Q_OBJECT
public:
    PendingFileThumbnail(const QByteArray& bytes, const QString& name, const QString& mime,
        std::function<void()> onTap = {}, QWidget* parent = nullptr);
    bool isPicture() const { return !image_.isNull(); }
    QSize sizeHint() const override { return {84, 84}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage image_;
    QString name_;
    QString mime_;
    std::function<void()> onTap_;
};

} // namespace tl
