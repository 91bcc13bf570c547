/*
 * Paints round avatars for widgets and list delegates. Helpers derive a stable colour from the
 * name's hash, initials by grapheme, and a decode width, and draw initials and icon circles
 * through a shared 32 MiB cache of device-pixel tiles keyed by look and size. UserAvatar keeps its
 * Fields; setFields resets the load state when URL or radius change, load peeks at the window's
 * ImageLoader and otherwise waits for its finished signal for the same URL and width, and
 * paintEvent picks image, initials on failure, plain colour meanwhile or an icon. A tap runs onTap
 * or opens showFullImage, a zoomable dialog.
 */
#include "src/core/widgets/user_avatar.h"

#include <QCache>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/soft_shadow.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"

namespace tl {

namespace {

// Eight colours, indexed by nameColorIndex.
constexpr QRgb kPalette[8]
    = {0xFF6366F1, 0xFF8B5CF6, 0xFFEC4899, 0xFFEF4444, 0xFFF59E0B, 0xFF10B981, 0xFF06B6D4, 0xFF3B82F6};

QString firstCluster(const QString& word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    // A decomposed accent stays with its letter: for "A" followed by a combining acute the
    // boundary is 2, not 1; with no boundary found the whole word is kept.
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : word.size());
}

QCache<QString, QPixmap>& tileCache()
{
    // The limit is a QCache cost, and each tile costs its byte size (side × side × 4, inserted
    // below), so roughly 32 MiB of pixels stay cached.
    static QCache<QString, QPixmap> tiles(32 * 1024 * 1024);
    return tiles;
}

// A ready-made circle with its content, at device pixels, so that a list of a thousand avatars
// paints a thousand blits.
template <typename PaintFn>
void paintCachedTile(QPainter* painter, const QRectF& square, const QString& key, PaintFn paintFn)
{
    const qreal dpr = paintDevicePixelRatio(painter);
    const int side = qMax(1, qRound(square.width() * dpr));
    // The device-pixel side is part of the key, so one look at another size or pixel ratio gets
    // its own tile: a 40-wide square at ratio 1.5 is side 60, key "…|60".
    const QString full = key + u'|' + QString::number(side);
    QPixmap* pm = tileCache().object(full);
    if (!pm) {
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            // paintFn draws in logical units on a device-pixel image; the pixmap's ratio set below
            // makes drawPixmap place it at its logical size.
            p.scale(dpr, dpr);
            paintFn(&p, QRectF(0, 0, side / dpr, side / dpr));
        }
        pm = new QPixmap(QPixmap::fromImage(std::move(img)));
        pm->setDevicePixelRatio(dpr);
        tileCache().insert(full, pm, side * side * 4);
    }
    painter->drawPixmap(square.topLeft(), *pm);
}

} // namespace

namespace avatar {

int nameColorIndex(const QString& displayName)
{
    quint64 h = 0; // wraps like a signed 64-bit integer; unsigned arithmetic avoids the UB
    for (QChar c : displayName)
        h = h * 31u + c.unicode();
    // Negating in unsigned arithmetic: the most negative value stays itself (defined behaviour)
    // and its remainder is 0.
    if (qint64(h) < 0)
        h = 0 - h;
    // Example: "A" gives h = 65 and 65 % 8 = 1; "AB" gives 65 × 31 + 66 = 2081 and 2081 % 8 = 1.
    // The m < 0 branch covers the value that negation leaves negative.
    const qint64 m = qint64(h) % 8;
    return int(m < 0 ? m + 8 : m);
}

QColor nameColor(const QString& displayName)
{
    return QColor::fromRgba(kPalette[nameColorIndex(displayName)]);
}

QString initials(const QString& displayName)
{
    // Any Unicode white space separates words: names pasted from documents carry no-break spaces.
    static const QRegularExpression ws(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Trimming first means a blank name splits into one empty word and gets "?"; "ann marie lee"
    // gives "A" + "L" = "AL", middle words ignored.
    const QStringList words = displayName.trimmed().split(ws);
    if (words.isEmpty() || words.first().isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return firstCluster(words.first()).toUpper();
    return (firstCluster(words.first()) + firstCluster(words.last())).toUpper();
}

int decodeWidth(qreal dpr, qreal radius)
{
    // Ratio 2 and radius 20 give 80 pixels; the result always lies between 1 and 1024.
    const qreal v = qBound<qreal>(1, dpr * 2 * radius, 1024);
    return int(std::round(v));
}

qreal speakingRingWidth(qreal radius)
{
    // Radius 20 gives 2, radius 30 gives 3, radius 50 is capped at 4.
    return qBound<qreal>(2, radius * 0.1, 4);
}

void paintNameColour(QPainter* painter, const QRectF& square, const QString& displayName)
{
    // save and restore leave the caller's pen, brush and hints as they were.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(nameColor(displayName));
    painter->drawEllipse(square);
    painter->restore();
}

namespace {
// Initials and tile key of recently painted names: lists repaint the same names every frame.
const QString& initialsTileKey(const QString& displayName, QString* text)
{
    // The whole memo is cleared once it holds over 4096 names; since a later call may clear or
    // rehash it, the returned reference is used at once.
    static QHash<QString, std::pair<QString, QString>> memo;
    auto it = memo.constFind(displayName);
    if (it == memo.constEnd()) {
        if (memo.size() > 4096)
            memo.clear();
        const QString t = initials(displayName);
        it = memo.insert(
            displayName, {t, QStringLiteral("i|") + QString::number(nameColor(displayName).rgba()) + u'|' + t});
    }
    *text = it->first;
    return it->second;
}
} // namespace

void paintInitials(QPainter* painter, const QRectF& square, const QString& displayName)
{
    QString text;
    const QString& key = initialsTileKey(displayName, &text);
    const QColor bg = nameColor(displayName);
    paintCachedTile(painter, square, key, [&](QPainter* p, const QRectF& r) {
        p->setPen(Qt::NoPen);
        p->setBrush(bg);
        p->drawEllipse(r);
        // The text is 0.7 × radius: a 40-wide tile gets a 14 px font at weight 600.
        QFont f = appFont(0.7 * r.width() / 2, 600);
        p->setFont(f);
        p->setPen(Qt::white);
        p->drawText(r, Qt::AlignCenter, text);
    });
}

void paintIcon(QPainter* painter, const QRectF& square, const QString& displayName, const QString& icon)
{
    const QColor bg = nameColor(displayName);
    // An empty icon name falls back to "user-circle", and the chosen name is part of the tile key.
    const QString name = icon.isEmpty() ? QStringLiteral("user-circle") : icon;
    paintCachedTile(painter, square, QStringLiteral("c|") + QString::number(bg.rgba()) + u'|' + name,
        [&](QPainter* p, const QRectF& r) {
            p->setPen(Qt::NoPen);
            p->setBrush(bg);
            p->drawEllipse(r);
            // The icon is 1.3 × radius, centred.
            const qreal s = 1.3 * r.width() / 2;
            AppIcons::paint(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), name, Qt::white);
        });
}

void paintFromLoader(QPainter* painter, const QRectF& square, ImageLoader* images, qreal devicePixelRatio,
    const QString& url, const QString& displayName)
{
    // On a miss the picture is requested and the initials are painted for now; a later paint finds
    // the image through peek.
    if (!url.isEmpty() && images) {
        const int w = decodeWidth(devicePixelRatio, square.width() / 2);
        const QImage img = images->peek(url, w);
        if (!img.isNull()) {
            paintImage(painter, square, img);
            return;
        }
        images->request(url, w);
    }
    paintInitials(painter, square, displayName);
}

void paintImage(QPainter* painter, const QRectF& square, const QImage& image)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(square);
    painter->setClipPath(clip);
    // Cover the square: the shorter side fills it, the longer one is cropped centred.
    const qreal s = qMax(square.width() / image.width(), square.height() / image.height());
    const QSizeF drawn(image.width() * s, image.height() * s);
    const QRectF target(square.center().x() - drawn.width() / 2, square.center().y() - drawn.height() / 2,
        drawn.width(), drawn.height());
    painter->drawImage(target, image);
    painter->restore();
}

} // namespace avatar

QString groupAvatarIcon(GroupType kind)
{
    switch (kind) {
    case GroupType::Bot:
        return QStringLiteral("cpu");
    case GroupType::Announcement:
        return QStringLiteral("megaphone");
    case GroupType::Topic:
        return QStringLiteral("hash");
    default:
        // Every other group kind gets the generic group icon.
        return QStringLiteral("users-three");
    }
}

UserAvatar::UserAvatar(const Fields& fields, QWidget* parent)
    : QWidget(parent)
{
    setFields(fields);
}

void UserAvatar::setFields(const Fields& fields)
{
    // The radius changes the decode width, so it resets the picture just as a new URL does.
    const bool urlChanged = fields.avatarUrl != fields_.avatarUrl || fields.radius != fields_.radius;
    fields_ = fields;
    setAccessibleName(fields.displayName);
    // Focus and the pointing cursor follow tappability: a tap handler or a picture to open.
    setFocusPolicy(isTappable() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The size is the radius's diameter rounded up: radius 20.5 gives 41 × 41.
    setFixedSize(sizeHint());
    if (urlChanged) {
        image_ = QImage();
        failed_ = false;
        requestedWidth_ = 0;
        // A hidden avatar defers loading to showEvent.
        if (isVisible())
            load();
    }
    updateRing();
    update();
}

bool UserAvatar::isTappable() const
{
    return bool(fields_.onTap) || hasPicture();
}

QSize UserAvatar::sizeHint() const
{
    const int d = qCeil(fields_.radius * 2);
    return {d, d};
}

void UserAvatar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
    updateRing();
}

void UserAvatar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (ring_)
        ring_->stop();
}

void UserAvatar::load()
{
    if (!hasPicture())
        return;
    const int width = avatar::decodeWidth(devicePixelRatioF(), fields_.radius);
    // The same width already loaded or failed is not asked for again; a new width, such as after a
    // move to a screen with another pixel ratio, loads afresh.
    if (width == requestedWidth_ && (isLoaded() || failed_))
        return;
    requestedWidth_ = width;
    ImageLoader* loader = ImageLoader::of(this);
    const QImage ready = loader->peek(fields_.avatarUrl, width);
    if (!ready.isNull()) {
        image_ = ready;
        return;
    }
    const QString url = fields_.avatarUrl;
    // Only the latest request's handler stays connected; the handler also drops results once the
    // avatar shows another URL.
    disconnect(loaded_);
    loaded_ = connect(loader, &ImageLoader::finished, this, [this, url, width](const QString& u, int w, bool ok) {
        if (u != url || w != width || fields_.avatarUrl != url)
            return;
        if (ok)
            image_ = ImageLoader::of(this)->peek(url, width);
        // A success that still leaves no image in the cache counts as a failure, so the initials
        // show.
        failed_ = !ok || image_.isNull();
        update();
    });
    // A request that fails at once sets failed_ without waiting for the signal.
    if (loader->request(url, width, fields_.noDiskCache) == ImageLoader::State::Failed)
        failed_ = true;
}

void UserAvatar::updateRing()
{
    // The animation exists only while speaking and visible; otherwise it is discarded and the ring
    // value reset, so paintEvent draws no ring.
    if (fields_.speaking && isVisible()) {
        if (!ring_) {
            ring_ = new QVariantAnimation(this);
            ring_->setDuration(1400);
            ring_->setLoopCount(-1);
            ring_->setStartValue(0.0);
            // With loop count -1 the value runs 0 → 1 → 0 every 1400 ms until stopped.
            ring_->setKeyValueAt(0.5, 1.0);
            ring_->setEndValue(0.0);
            connect(ring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                ringValue_ = v.toReal();
                update();
            });
        }
        if (ring_->state() != QAbstractAnimation::Running)
            ring_->start();
    } else if (ring_) {
        ring_->deleteLater();
        ring_ = nullptr;
        ringValue_ = 0;
    }
}

void UserAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The square comes from the radius, not the widget's rect, matching the size set in setFields.
    const QRectF square(0, 0, fields_.radius * 2, fields_.radius * 2);
    if (hasPicture()) {
        if (!image_.isNull())
            avatar::paintImage(&p, square, image_);
        else if (failed_)
            avatar::paintInitials(&p, square, fields_.displayName);
        else
            avatar::paintNameColour(&p, square, fields_.displayName);
    } else {
        avatar::paintIcon(&p, square, fields_.displayName, fields_.icon);
    }
    if (fields_.speaking && ring_) {
        const qreal w = avatar::speakingRingWidth(fields_.radius);
        // The ring's opacity runs from 0.45 to 1: a ring value of 0.5 gives 0.725.
        p.setPen(QPen(AppColors::withOpacity(AppColors::speaking, 0.45 + 0.55 * ringValue_), w));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen width so the stroke stays inside the circle.
        p.drawEllipse(square.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(AppColors::brand), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(square.adjusted(1, 1, -1, -1));
    }
}

void UserAvatar::tap()
{
    // tapped is emitted in both cases, before onTap or the full-size view.
    emit tapped();
    if (fields_.onTap) {
        fields_.onTap();
        return;
    }
    if (hasPicture())
        showFullImage(this, fields_.avatarUrl);
}

void UserAvatar::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must be inside the widget, so a press dragged out and released elsewhere does
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isTappable())
        tap();
}

void UserAvatar::keyPressEvent(QKeyEvent* event)
{
    if (isTappable()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The zoomable picture of the full-size view; a click that did not pan closes the view.
class ImageViewer : public QWidget {
public:
    ImageViewer(const QString& url, ModalRoute* route)
        : url_(url)
        , route_(route)
    {
        setCursor(Qt::OpenHandCursor);
        setMinimumSize(200, 200);
        ImageLoader* loader = ImageLoader::of(route);
        // Width 0 is the full-size picture; the request passes true where load() passes
        // noDiskCache.
        image_ = loader->peek(url, 0);
        if (image_.isNull()) {
            connect(loader, &ImageLoader::finished, this, [this](const QString& u, int w, bool ok) {
                if (u == url_ && w == 0 && ok) {
                    image_ = ImageLoader::of(this)->peek(url_, 0);
                    update();
                }
            });
            loader->request(url, 0, true);
        }
    }
    QSize sizeHint() const override { return {4000, 4000}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (image_.isNull())
            return;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // fit keeps the whole image inside the view: an 800 × 600 view and a 1600 × 800 image give
        // min(0.5, 0.75) = 0.5, so 800 × 400 at zoom 1.
        const qreal fit = qMin(qreal(width()) / image_.width(), qreal(height()) / image_.height());
        const qreal s = fit * zoom_;
        const QSizeF drawn(image_.width() * s, image_.height() * s);
        const QRectF target(width() / 2.0 - drawn.width() / 2 + pan_.x(),
            height() / 2.0 - drawn.height() / 2 + pan_.y(), drawn.width(), drawn.height());
        p.drawImage(target, image_);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // One wheel notch of 120 multiplies the zoom by 1.0015^120 ≈ 1.2; zoom stays between 1 and
        // 6, and back at 1 the pan resets so the image is centred again.
        zoom_ = qBound<qreal>(1, zoom_ * std::pow(1.0015, e->angleDelta().y()), 6);
        if (zoom_ == 1)
            pan_ = {};
        update();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        press_ = e->position();
        moved_ = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPointF d = e->position() - press_;
        // Moving more than 4 pixels marks a drag, so the release below does not close.
        if (d.manhattanLength() > 4)
            moved_ = true;
        if (zoom_ > 1) {
            pan_ += d;
            // press_ moves along, so each move adds only the step since the last one.
            press_ = e->position();
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (!moved_)
            route_->pop();
    }

private:
    QString url_;
    ModalRoute* route_;
    QImage image_;
    qreal zoom_ = 1;
    QPointF pan_;
    QPointF press_;
    bool moved_ = false;
};

} // namespace

ModalRoute* showFullImage(QWidget* context, const QString& url)
{
    // A null context or an empty URL opens nothing and returns nullptr.
    if (!context || url.isEmpty())
        return nullptr;
    ModalRoute::Options o;
    o.form = ModalRoute::Form::Dialog;
    o.backgroundColor = QColor(Qt::black);
    o.radius = 0;
    o.expandWidth = true;
    o.inset = QSizeF(16, 16);
    QWidget* window = context->window();
    // The 32 is twice the 16-pixel inset, keeping the view inside the window.
    o.maxWidth = window->width() - 32;
    o.maxHeight = window->height() - 32;
    o.accessibleName = QStringLiteral("Ảnh đại diện");
    return ModalRoute::open(
        context,
        [url](ModalRoute* route) {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* viewer = new ImageViewer(url, route);
            layout->addWidget(viewer);
            auto* close = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng"), viewer);
            close->setIconColor(Qt::white);
            close->move(8, 8);
            // The button is a child of the viewer, placed at 8, 8 until the first resize moves it.
            QObject::connect(close, &IconButton::clicked, route, [route] { route->pop(); });
            // Keeps the close button at the top right corner.
            struct Pin : QObject {
                IconButton* button;
                bool eventFilter(QObject* o, QEvent* e) override
                {
                    // On each resize the button sits 8 from the top and right edges; returning
                    // false lets the viewer handle the resize as usual.
                    if (e->type() == QEvent::Resize)
                        button->move(static_cast<QWidget*>(o)->width() - button->width() - 8, 8);
                    return false;
                }
            };
            auto* pin = new Pin;
            // Parented to the viewer, the filter is destroyed with it.
            pin->setParent(viewer);
            pin->button = close;
            viewer->installEventFilter(pin);
            return box;
        },
        o);
}

} // namespace tl
