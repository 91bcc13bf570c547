/*
 * Sizes, lays out and paints the files attached to a stored comment, and runs their downloads.
 * layoutCommentTiles gives each file a rectangle by its kind, and paintCommentTile sends it to the
 * image, video or card painter with a CommentTilePaint that carries the loader, the colours and
 * the shared FileDownloadStates. FileDownloadStates keeps one FileDownload per address; check and
 * tap start detached coroutines that write back through set, which emits changed so a view can
 * repaint. The coroutines reach the states object through a QPointer and stop writing once it is
 * gone. PendingFileThumbnail paints a composer file straight from its raw bytes.
 */
#include "src/features/tasks/task_detail_comment_files.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "platform/state/provider_container.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/file_download_service.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/file_types.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/features/tasks/task_detail_attachments.h"

namespace tl {

namespace {

// Logical pixel sizes: image tiles are square, a video tile is at most 260 wide with a 16:9
// height, and a file card is at most 240 by 52.
constexpr int kImageSide = 96;
constexpr int kVideoMaxWidth = 260;
constexpr int kCardWidth = 240;
constexpr int kCardHeight = 52;
// The same gap separates tiles within a row and one row from the next.
constexpr int kTileGap = 6;
constexpr int kRadius = 12;

// Every type other than "video" and "audio", the empty one included, gets the generic file label.
QString typeLabel(const QString& type)
{
    if (type == QLatin1String("video"))
        return QStringLiteral("Video");
    return type == QLatin1String("audio") ? QStringLiteral("Âm thanh") : QStringLiteral("Tệp");
}

// Matching by prefix lets the same call take a bare type ("video") or a MIME type ("video/mp4");
// everything else gets the text-file icon.
QString typeIcon(const QString& typeOrMime)
{
    if (typeOrMime.startsWith(QLatin1String("video")))
        return QStringLiteral("file-video");
    return typeOrMime.startsWith(QLatin1String("audio")) ? QStringLiteral("music-note") : QStringLiteral("file-text");
}

// Only a present string that parses as a whole, non-negative number counts: "1024" gives 1024,
// while "", "1.5" or "-3" give nullopt.
std::optional<qint64> decimalSize(const std::optional<QString>& size)
{
    if (!size)
        return std::nullopt;
    bool ok = false;
    const qint64 n = size->toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

QPainterPath rounded(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, kRadius, kRadius);
    return path;
}

// The picture covers the rectangle: the shorter side fills it, the longer one is cropped centred.
void drawCover(QPainter& p, const QRectF& r, const QImage& img)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The scale is the larger of the two ratios, so both sides reach the rectangle. A 200×100
    // image in a 96×96 tile gives s = max(0.48, 0.96) = 0.96 and a 192×96 drawing centred on the
    // tile, with 48 px spilling over each side. Nothing is clipped here, so callers set a clip
    // first.
    const qreal s = std::max(r.width() / img.width(), r.height() / img.height());
    const QSizeF drawn(img.width() * s, img.height() * s);
    p.drawImage(
        QRectF(r.center().x() - drawn.width() / 2, r.center().y() - drawn.height() / 2, drawn.width(), drawn.height()),
        img);
}

// Three outcomes: a loaded image covers the tile; while it loads, a filled box with a
// three-quarter arc; when it fails (not a web address, no loader, or the request reports Failed),
// the box with a picture icon.
void paintImage(QPainter& p, const QRect& r, const CommentAttachment& f, const CommentTilePaint& env)
{
    const QPainterPath clip = rounded(r);
    QImage img;
    bool failed = !isWebAddress(f.url) || !env.images;
    if (!failed) {
        // The image is asked for in device pixels, so on a 2× screen a 96 px tile requests 192 px.
        const int w = int(kImageSide * env.devicePixelRatio);
        img = env.images->peek(f.url, w);
        // A load is requested only when peek gives nothing, and the state the request returns
        // decides between the spinner and the failure icon; TaskCommentList repaints on the
        // loader's finished signal.
        if (img.isNull())
            failed = env.images->request(f.url, w) == ImageLoader::State::Failed;
    }
    p.save();
    p.setClipPath(clip);
    if (!img.isNull()) {
        drawCover(p, r, img);
    } else {
        p.fillPath(clip, env.box);
        if (failed) {
            AppIcons::paint(
                &p, QRectF(r.center().x() - 14, r.center().y() - 14, 28, 28), QStringLiteral("image"), env.muted);
        } else {
            p.setPen(QPen(env.muted, 2));
            p.setBrush(Qt::NoBrush);
            // Qt arc angles are in sixteenths of a degree: the arc starts at twelve o'clock and
            // sweeps 270° clockwise.
            p.drawArc(QRectF(r.center().x() - 9, r.center().y() - 9, 18, 18), 90 * 16, -270 * 16);
        }
    }
    p.restore();
}

// No frame is loaded for a video: a black tile, a translucent play disc, and a 37 px gradient
// strip along the bottom with the name on the left and, for a positive decimal size, the size on
// the right.
void paintVideo(QPainter& p, const QRect& r, const CommentAttachment& f)
{
    const QPainterPath clip = rounded(r);
    p.save();
    p.setClipPath(clip);
    p.fillPath(clip, Qt::black);
    const QRectF circle(r.center().x() - 24, r.center().y() - 24, 48, 48);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(circle);
    AppIcons::paint(&p, circle.adjusted(12, 12, -12, -12), QStringLiteral("play"), Qt::white, AppIcons::Style::Solid);
    const QRect strip(r.left(), r.bottom() - 36, r.width(), 37);
    QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 166));
    p.fillRect(strip, shade);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRect text = strip.adjusted(10, 4, -10, -6);
    const qint64 size = decimalSize(f.size).value_or(0);
    QString sizeText = size > 0 ? Formatters::fileSize(size) : QString();
    // Reserves the size text's width plus a 14 px gap so the elided name stops short of it; with
    // no size the name may use the whole strip.
    const int sizeWidth = sizeText.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(sizeText) + 14;
    const QString name = f.name.isEmpty() ? QStringLiteral("Video") : f.name;
    p.drawText(text.adjusted(0, 0, -sizeWidth, 0), Qt::AlignLeft | Qt::AlignBottom,
        QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width() - sizeWidth));
    if (!sizeText.isEmpty()) {
        font.setPixelSize(10);
        font.setWeight(QFont::Normal);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 204));
        p.drawText(text, Qt::AlignRight | Qt::AlignBottom, sizeText);
    }
    p.restore();
}

// The mark on the right follows the download state in env.states; with no states object every card
// shows the Idle mark.
void paintCard(QPainter& p, const QRect& r, const CommentAttachment& f, const CommentTilePaint& env)
{
    p.save();
    p.setPen(QPen(env.outline, 1));
    p.setBrush(env.box);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    AppIcons::paint(&p, QRectF(r.left() + 10, r.center().y() - 12, 24, 24), typeIcon(f.type), env.green);
    const FileDownload d = env.states ? env.states->at(f.url) : FileDownload {};
    const QRectF mark(r.right() - 32, r.center().y() - 10, 20, 20);
    switch (d.state) {
    case FileDlState::Idle:
        AppIcons::paint(&p, mark, QStringLiteral("download-simple"), env.muted);
        break;
    case FileDlState::Downloading:
        p.setPen(QPen(env.green, 2));
        p.setBrush(Qt::NoBrush);
        // The sweep grows with progress and starts at a quarter at least: progress 0.6 gives
        // -int(5760 × 0.6) = -3456, which is 216° clockwise.
        p.drawArc(mark.adjusted(2, 2, -2, -2), 90 * 16, -int(360 * 16 * std::max(0.25, d.progress)));
        break;
    case FileDlState::Downloaded:
        AppIcons::paint(&p, mark, QStringLiteral("folder-open"), env.green);
        break;
    case FileDlState::Error:
        AppIcons::paint(&p, mark, QStringLiteral("arrows-clockwise"), QColor::fromRgb(0xDC2626));
        break;
    }
    // The text column starts 44 px in (10 px margin, 24 px icon, 10 px gap) and leaves 42 px on
    // the right for the mark; the title fills its upper half and the subtitle its lower half.
    const QRect text(r.left() + 44, r.top() + 8, r.width() - 44 - 42, r.height() - 16);
    QFont font = p.font();
    const QFontMetrics fm(font);
    p.setPen(env.text);
    const QString title = f.name.isEmpty() ? typeLabel(f.type) : f.name;
    p.drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
        fm.elidedText(title, Qt::ElideRight, text.width()));
    // The subtitle is 2 px smaller than a pixel-sized font, 11 px when the font is sized in points
    // (pixelSize is then not positive), and never below 9 px.
    font.setPixelSize(std::max(9, font.pixelSize() > 0 ? font.pixelSize() - 2 : 11));
    p.setFont(font);
    p.setPen(env.muted);
    p.drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
        commentFileSubtitle(f));
    p.restore();
}

// Asks the service whether a local copy already exists and marks the address Downloaded only if it
// is still Idle, so a download the user started in the meantime is not overwritten. Any failure
// leaves the state as it was.
QCoro::Task<> checkFlow(
    QPointer<FileDownloadStates> self, std::shared_ptr<FileDownloadService> service, QString url, QString name)
{
    try {
        const std::optional<QString> path = co_await service->resolveLocalPath(url, name);
        if (self && path && self->at(url).state == FileDlState::Idle)
            self->set(url, {FileDlState::Downloaded, 1, *path});
    } catch (...) {
        // no earlier copy to offer
    }
}

// Declared ahead of tapFlow, which awaits it and also starts it from the success toast's action.
QCoro::Task<> revealFlow(std::shared_ptr<FileDownloadService> service, QString path);

// A Downloaded entry is resolved again first: a copy still on disk is revealed and nothing else
// happens, otherwise the entry is reset to Idle and the tap goes on to a fresh download. Then come
// the optional save dialog, Downloading with progress, and finally Downloaded or Error, each with
// its toast.
QCoro::Task<> tapFlow(QPointer<FileDownloadStates> self, QPointer<QWidget> context,
    std::shared_ptr<FileDownloadService> service, std::function<QString(QWidget*, const QString&)> saveAs, QString url,
    QString name, FileDownload d, bool announce)
{
    if (d.state == FileDlState::Downloaded) {
        // The copy may have been moved or deleted since.
        std::optional<QString> path;
        try {
            path = co_await service->resolveLocalPath(url, name);
        } catch (...) {
        }
        // The states object may be destroyed while the coroutine is suspended, so it is checked
        // after every await and nothing is written once it is gone.
        if (!self)
            co_return;
        if (path) {
            co_await revealFlow(service, *path);
            co_return;
        }
        self->set(url, {});
    }
    QString chosen;
    if (saveAs) {
        // The dialog suggests safeFileName(name); an empty answer means the user cancelled.
        chosen = saveAs(context, safeFileName(name));
        if (chosen.isEmpty())
            co_return; // cancelled: the state stays
    }
    if (!self)
        co_return;
    self->set(url, {FileDlState::Downloading, 0, {}});
    // The callback captures the QPointer and updates only while the state is still Downloading, so
    // a late progress report cannot pull a finished or failed entry back.
    const auto progress = [self, url](double fraction) {
        if (self && self->at(url).state == FileDlState::Downloading)
            self->set(url, {FileDlState::Downloading, fraction, {}});
    };
    try {
        QString path;
        // With no chosen path the service decides where the file goes; with one it writes to that
        // path.
        if (chosen.isEmpty())
            path = co_await service->download(url, name, progress);
        else
            path = co_await service->downloadToPath(url, chosen, progress);
        if (!self)
            co_return;
        self->set(url, {FileDlState::Downloaded, 1, path});
        if (announce && context)
            showAppSuccess(context, QStringLiteral("Đã tải về ") + name, QStringLiteral("Mở thư mục"),
                [service, path] { revealFlow(service, path); });
    } catch (...) {
        if (!self)
            co_return;
        // An Error entry shows the retry mark on the card; since tap skips only Downloading
        // entries, the next tap downloads again.
        self->set(url, {FileDlState::Error, 0, {}});
        if (context)
            showAppError(context, QStringLiteral("Tải tệp thất bại"));
    }
}

// A failed reveal is swallowed, so tapping a Downloaded card can show nothing.
QCoro::Task<> revealFlow(std::shared_ptr<FileDownloadService> service, QString path)
{
    try {
        co_await service->revealInFolder(path);
    } catch (...) {
        // no file manager to show it
    }
}

} // namespace

CommentTileKind commentTileKind(const CommentAttachment& file)
{
    // An empty type is treated as an image; every type other than image, empty or video becomes a
    // file card.
    if (file.type == QLatin1String("image") || file.type.isEmpty())
        return CommentTileKind::Image;
    return file.type == QLatin1String("video") ? CommentTileKind::Video : CommentTileKind::File;
}

QString commentFileName(const CommentAttachment& file)
{
    if (!file.name.isEmpty())
        return file.name;
    const QUrl url(file.url);
    // Falls back to the URL path's last segment, and to the generic name when the URL is invalid
    // or that segment is empty.
    const QString last = url.isValid() ? lastPathSegment(url.path()) : QString();
    return last.isEmpty() ? QStringLiteral("tệp") : last;
}

QString commentFileSubtitle(const CommentAttachment& file)
{
    const std::optional<qint64> size = decimalSize(file.size);
    return size ? Formatters::fileSize(*size) : typeLabel(file.type);
}

// Tiles flow left to right and wrap. With width 200, two images sit at left and left + 102 (ending
// at 198); a third would start at 204, and 204 + 96 > 200, so it wraps to y = top + 96 + 6 = 102.
// A video in that width is 200 wide and int(112.5 + 0.5) = 113 tall.
QList<QRect> layoutCommentTiles(const QList<CommentAttachment>& files, int left, int top, int width)
{
    QList<QRect> out;
    int x = left;
    int y = top;
    int rowHeight = 0;
    for (const CommentAttachment& f : files) {
        QSize size;
        switch (commentTileKind(f)) {
        case CommentTileKind::Image:
            size = {kImageSide, kImageSide};
            break;
        case CommentTileKind::Video: {
            const int w = std::min(kVideoMaxWidth, width);
            size = {w, int(w * 9.0 / 16.0 + 0.5)};
            break;
        }
        case CommentTileKind::File:
            size = {std::min(kCardWidth, width), kCardHeight};
            break;
        }
        // The x > left test keeps the first tile of a row where it is even when it is wider than
        // the row (a 96 px image in an 80 px width), so no empty row is ever opened.
        if (x > left && x + size.width() > left + width) {
            x = left;
            y += rowHeight + kTileGap;
            rowHeight = 0;
        }
        out.append(QRect(QPoint(x, y), size));
        x += size.width() + kTileGap;
        // The row's height is its tallest tile, so the next row clears a video that stands next to
        // shorter images.
        rowHeight = std::max(rowHeight, size.height());
    }
    return out;
}

// Every write emits changed, even when the value has not changed.
void FileDownloadStates::set(const QString& url, FileDownload d)
{
    states_.insert(url, std::move(d));
    emit changed();
}

void FileDownloadStates::check(state::ProviderContainer& container, const QString& url, const QString& fileName)
{
    // The address is marked before the service is read, so it counts as checked even when no
    // service exists and the lookup never runs again for it.
    if (url.isEmpty() || checked_.contains(url))
        return;
    checked_.insert(url);
    if (auto service = container.read(fileDownloadServiceProvider))
        checkFlow(this, service, url, fileName);
}

void FileDownloadStates::tap(
    QWidget* context, state::ProviderContainer& container, const QString& url, const QString& fileName, bool announce)
{
    const FileDownload d = at(url);
    // Taps during a download are ignored, and addresses that are not web addresses never download.
    if (url.isEmpty() || d.state == FileDlState::Downloading || !isWebAddress(url))
        return;
    auto service = container.read(fileDownloadServiceProvider);
    if (!service)
        return;
    // saveAs may be empty, in which case tapFlow lets the service choose the location.
    const TaskFilePicker picker = container.read(taskFilePickerProvider);
    tapFlow(this, context, service, picker.saveAs, url, fileName, d, announce);
}

void paintCommentTile(QPainter& p, const QRect& r, const CommentAttachment& file, const CommentTilePaint& env)
{
    switch (commentTileKind(file)) {
    case CommentTileKind::Image:
        paintImage(p, r, file, env);
        break;
    case CommentTileKind::Video:
        paintVideo(p, r, file);
        break;
    case CommentTileKind::File:
        paintCard(p, r, file, env);
        break;
    }
}

PendingFileThumbnail::PendingFileThumbnail(
    const QByteArray& bytes, const QString& name, const QString& mime, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , name_(name)
    , mime_(mime)
{
    setObjectName(QStringLiteral("pendingFile"));
    setFixedSize(84, 84);
    // Only image MIME types are decoded, to fit 84 device pixels.
    if (mime.startsWith(QLatin1String("image/")))
        image_ = ImageLoader::decodeBytes(bytes, int(84 * devicePixelRatioF()));
    // The tap handler and the hand cursor are kept only when decoding worked, so a non-image, or
    // an image that fails to decode, cannot be tapped.
    if (!image_.isNull()) {
        onTap_ = std::move(onTap);
        setCursor(Qt::PointingHandCursor);
    }
    setToolTip(name);
}

void PendingFileThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& t = AppTheme::of(this);
    // The half-pixel inset keeps the 1 px outline sharp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!image_.isNull()) {
        // A picture is clipped to the rounded shape and drawn with no outline and no name.
        p.setClipPath(rounded(r));
        drawCover(p, r, image_);
        return;
    }
    p.setPen(QPen(t.scheme.outline, 1));
    p.setBrush(t.scheme.surfaceContainerHighest);
    p.drawRoundedRect(r, kRadius, kRadius);
    AppIcons::paint(&p, QRectF(r.center().x() - 14, 12, 28, 28), typeIcon(mime_), QColor::fromRgb(0x0E9F5D));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(t.mutedText);
    const QRectF text(6, 44, r.width() - 12, 30);
    const QFontMetrics fm(f);
    // Two lines at most, the second cut with an ellipsis.
    QString first = name_;
    // The first line is the longest prefix of the name that fits, found by shortening one
    // character at a time; the rest goes on the second line, elided. If only 12 characters fit,
    // line two is name_.mid(12); if the whole name fits, line two is empty and skipped.
    int cut = name_.size();
    while (cut > 0 && fm.horizontalAdvance(name_.left(cut)) > text.width())
        --cut;
    first = name_.left(cut);
    const QString second = fm.elidedText(name_.mid(cut), Qt::ElideRight, int(text.width()));
    p.drawText(QRectF(text.left(), text.top(), text.width(), 14), Qt::AlignHCenter | Qt::AlignVCenter, first);
    if (!second.isEmpty())
        p.drawText(QRectF(text.left(), text.top() + 14, text.width(), 14), Qt::AlignHCenter | Qt::AlignVCenter, second);
}

void PendingFileThumbnail::mouseReleaseEvent(QMouseEvent* event)
{
    // The tap fires only when the release lands inside the widget, so pressing and dragging out
    // cancels it.
    if (onTap_ && rect().contains(event->position().toPoint()))
        onTap_();
}

} // namespace tl
