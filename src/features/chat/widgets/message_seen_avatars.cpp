/*
 * Lays out and paints a cluster of overlapping reader faces, running leftwards from the first
 * reader, and then a "+N" disc for readers beyond the shown count. faceRect, discRect and size all
 * derive from clusterWidth, so tooltipAt hits the same boxes that paint draws. Avatar pictures are
 * taken from the image loader's memory; a missing one is requested, and initials are drawn in its
 * place.
 */
#include "src/features/chat/widgets/message_seen_avatars.h"

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/user_avatar.h"

#include <QPainter>

namespace tl {

namespace {
constexpr qreal kBorder = 1.2, kDiscGap = 3;
}

// shown_ is clamped to 0..readers count, so a negative maxShown shows no faces and leaves every
// reader to the disc.
MessageSeenAvatars::MessageSeenAvatars(QList<SeenReader> readers, int maxShown, qreal radius)
    : readers_(std::move(readers))
    , shown_(std::min<int>(int(readers_.size()), std::max(0, maxShown)))
    , r_(radius)
{
}

qreal MessageSeenAvatars::clusterWidth() const
{
    // Each face after the first adds only r+2 because the faces overlap. Example: radius 7 with
    // three faces gives 18 + 14 + 2.4 = 34.4.
    return shown_ > 0 ? (shown_ - 1) * (r_ + 2) + 2 * r_ + 2 * kBorder : 0;
}

QSizeF MessageSeenAvatars::size() const
{
    if (readers_.isEmpty())
        return {};
    const qreal d = 2 * r_ + 2 * kBorder;
    return {clusterWidth() + (rest() > 0 ? kDiscGap + d : 0), d};
}

QRectF MessageSeenAvatars::faceRect(int i) const
{
    const qreal d = 2 * r_ + 2 * kBorder;
    // Face 0 ends at clusterWidth, and face i is shifted left by i·(r+2).
    const qreal right = clusterWidth() - i * (r_ + 2);
    return QRectF(right - d, 0, d, d);
}

QRectF MessageSeenAvatars::discRect() const
{
    const qreal d = 2 * r_ + 2 * kBorder;
    return rest() > 0 ? QRectF(clusterWidth() + kDiscGap, 0, d, d) : QRectF();
}

QString MessageSeenAvatars::tooltipAt(QPointF point) const
{
    if (discRect().contains(point)) {
        QStringList names;
        for (int i = shown_; i < readers_.size(); ++i)
            names << readers_[i].displayName;
        return names.join(QLatin1Char('\n'));
    }
    // The first reader lies on top: look from it down.
    for (int i = 0; i < shown_; ++i) {
        if (faceRect(i).contains(point))
            return readers_[i].displayName;
    }
    return {};
}

void MessageSeenAvatars::paint(
    QPainter& p, QPointF topLeft, const AppTheme& theme, ImageLoader* images, qreal dpr) const
{
    if (readers_.isEmpty())
        return;
    p.save();
    p.translate(topLeft);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor surface = theme.scheme.surface;
    // Drawn from the last shown to the first, so the first lies on top.
    for (int i = shown_ - 1; i >= 0; --i) {
        const QRectF ring = faceRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(surface);
        // The surface-coloured circle under each face forms the ring that separates overlapping
        // faces; the face is inset by kBorder inside it.
        p.drawEllipse(ring);
        const QRectF face = ring.adjusted(kBorder, kBorder, -kBorder, -kBorder);
        const SeenReader& reader = readers_[i];
        QImage image;
        // With no loader or no URL, initials are drawn. A picture not in memory is requested at
        // the avatar decode width, and initials stand in for this paint.
        if (images && !reader.avatarUrl.isEmpty()) {
            const int dw = avatar::decodeWidth(dpr, r_);
            image = images->peek(reader.avatarUrl, dw);
            if (image.isNull())
                images->request(reader.avatarUrl, dw);
        }
        if (!image.isNull())
            avatar::paintImage(&p, face, image);
        else
            avatar::paintInitials(&p, face, reader.displayName);
    }
    if (rest() > 0) {
        const QRectF disc = discRect();
        p.setPen(QPen(surface, kBorder));
        // When the theme leaves the container or variant colour invalid, surface and onSurface are
        // used instead.
        p.setBrush(theme.scheme.surfaceContainerHighest.isValid() ? theme.scheme.surfaceContainerHighest : surface);
        // The disc is inset by half the pen width so that the stroked outline stays inside
        // discRect.
        p.drawEllipse(disc.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
        // Not scaled by the user's text size: the disc keeps its size.
        QFont f = appFont(1.07 * r_, 700);
        p.setFont(f);
        p.setPen(theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface);
        p.drawText(disc, Qt::AlignCenter, QStringLiteral("+") + QString::number(rest()));
    }
    p.restore();
}

} // namespace tl
