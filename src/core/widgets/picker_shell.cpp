/*
 * Draws and wires the parts shared by the small pickers. LeavePickerShell stacks a BrandHeader
 * over a caller-given body, closes its enclosing ModalRoute when the header asks, and adds the
 * close button when shown, once the route's form is known. LeavePickerTile and LeavePickerAvatar
 * hand their painting to the free functions paintPickerTile and paintPickerAvatar, so painted rows
 * of long lists draw the same look without widgets. Avatar pictures come from the window's
 * ImageLoader: peeked from its cache, otherwise requested, and repainted when finished reports
 * them.
 */
#include "src/core/widgets/picker_shell.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/brand_header.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/user_avatar.h"
#include "src/core/widgets/wide_layout.h"

namespace tl {

LeavePickerShell::LeavePickerShell(
    const QString& icon, const QString& title, const QString& subtitle, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , child_(child)
{
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    BrandHeader::Look look;
    look.badge = 42;
    look.iconSize = 22;
    look.titleSize = 17.5;
    look.subtitleSize = 12.5;
    look.subtitleWeight = 500;
    look.subtitleOpacity = 0.82;
    header_ = new BrandHeader(icon, title, subtitle, look, this);
    column->addWidget(header_);
    // The route is looked up when the header asks rather than stored, so the shell needs no route
    // when it is built. Outside any route the request does nothing.
    connect(header_, &BrandHeader::closeRequested, this, [this] {
        if (ModalRoute* route = ModalRoute::of(this))
            route->pop();
    });
    // The body is reparented into the shell and given stretch 1, so it takes the height left under
    // the header.
    if (child_) {
        child_->setParent(this);
        column->addWidget(child_, 1);
    }
}

bool LeavePickerShell::hasCloseButton() const
{
    return header_->closeButton() != nullptr;
}

void LeavePickerShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The close button exists in the dialog form only; a sheet is dismissed by dragging or
    // clicking outside.
    const ModalRoute* route = ModalRoute::of(this);
    // Inside a route the route's form decides; with no route, kit::isWide on this widget decides.
    const bool wide = route ? route->form() == ModalRoute::Form::Dialog : kit::isWide(this);
    if (wide)
        header_->addCloseButton();
}

LeavePickerTile::LeavePickerTile(
    QWidget* leading, const QString& title, const QString& subtitle, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , leading_(leading)
    , title_(title)
    , subtitle_(subtitle)
    , selected_(selected)
{
    // Screen readers get the title and subtitle joined by a comma, or the title alone when there
    // is no subtitle.
    setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (leading_) {
        leading_->setParent(this);
        // The leading widget lets mouse events through, so a press on the picture still presses
        // the tile.
        leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The fill and the mark start at their resting values: 1 when selected, 0 otherwise.
    dot_ = fill_ = selected ? 1 : 0;
    setAccessibleDescription(selected ? QStringLiteral("Đã chọn") : QString());
}

QSize LeavePickerTile::sizeHint() const
{
    // A row with a subtitle is 6 px taller, 64 against 58.
    return {300, subtitle_.isEmpty() ? 58 : 64};
}
QSize LeavePickerTile::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void LeavePickerTile::keyPressEvent(QKeyEvent* e)
{
    // Return and Enter click the tile; every other key goes to QAbstractButton's own handling.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void LeavePickerTile::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    if (leading_) {
        const QSize s = leading_->sizeHint();
        // The leading widget sits 14 px from the left at its hint size, centred vertically.
        // paintEvent starts the text 12 px after its right edge.
        leading_->setGeometry(14, (height() - s.height()) / 2, s.width(), s.height());
    }
}

void paintPickerTile(QPainter& p, const QRectF& rect, const AppTheme& t, qreal left, const QString& title,
    const QString& subtitle, const PickerTileLook& look)
{
    const QColor brand = QColor::fromRgba(AppColors::brand);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The drawn row is inset 4.5 px on each side and 2.5 px top and bottom, so stacked rows show a
    // gap between their boxes.
    const QRectF r = rect.adjusted(4.5, 2.5, -4.5, -2.5);
    const QColor selectedFill = t.isDark() ? AppColors::withOpacity(brand, 0.15) : QColor::fromRgba(0xFFE6F7EE);
    // Both the selected background and its border scale with fill, so a fill between 0 and 1 draws
    // a fainter box.
    if (look.fill > 0) {
        p.setPen(QPen(AppColors::withOpacity(brand, 0.45 * look.fill), 1));
        p.setBrush(AppColors::withOpacity(selectedFill, look.fill));
        p.drawRoundedRect(r, 14, 14);
    }
    // The hover and press tint is laid over the selection fill; a press gives the stronger tint,
    // 0.1 against 0.06.
    if (look.hovered || look.pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(brand, look.pressed ? 0.1 : 0.06));
        p.drawRoundedRect(r, 14, 14);
    }
    if (look.focused) {
        p.setPen(QPen(brand, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 13, 13);
    }
    // The selection mark: 22 px, border 1.6, filled with a check when selected.
    const QRectF dot(rect.right() - 14 - 22, rect.center().y() - 11, 22, 22);
    const QColor idle = t.pick(0xFFE2E5EA, 0xFF2A3942);
    // The ring turns to the brand colour once dot passes 0.5, while the fill's opacity follows dot
    // continuously.
    p.setPen(QPen(look.dot > 0.5 ? brand : idle, 1.6));
    p.setBrush(AppColors::withOpacity(brand, look.dot));
    p.drawEllipse(dot.adjusted(0.8, 0.8, -0.8, -0.8));
    if (look.dot > 0) {
        // A white check of 14 px, drawn as strokes so it stays crisp at any ratio.
        const QRectF m(dot.center().x() - 7, dot.center().y() - 7, 14, 14);
        QPainterPath tick;
        tick.moveTo(m.left() + 2.2, m.top() + 7.4);
        tick.lineTo(m.left() + 5.6, m.top() + 10.6);
        tick.lineTo(m.left() + 11.8, m.top() + 3.8);
        p.setPen(
            QPen(AppColors::withOpacity(QColor(Qt::white), look.dot), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    // Text runs from left up to 12 px before the mark. The width is clamped at 0, so a very narrow
    // row never gives a negative box.
    const qreal right = dot.left() - 12;
    const qreal w = qMax<qreal>(0, right - left);
    QFont titleFont = appFont(15 * t.textScale, look.selected ? 700 : 600);
    QFont subFont = appFont(12 * t.textScale, 400);
    const QFontMetricsF tfm(titleFont), sfm(subFont);
    // The title and subtitle are centred as one block. For example, a 20 px title line plus 2 px
    // plus a 16 px subtitle line makes 38 px, so in a 64 px row y starts at 13.
    const qreal block = tfm.height() + (subtitle.isEmpty() ? 0 : 2 + sfm.height());
    qreal y = rect.top() + (rect.height() - block) / 2;
    p.setFont(titleFont);
    p.setPen(look.selected ? brand : t.scheme.onSurface);
    p.drawText(
        QRectF(left, y, w, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter, tfm.elidedText(title, Qt::ElideRight, w));
    if (!subtitle.isEmpty()) {
        y += tfm.height() + 2;
        p.setFont(subFont);
        p.setPen(look.selected ? AppColors::withOpacity(brand, 0.8) : t.mutedText);
        p.drawText(QRectF(left, y, w, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
            sfm.elidedText(subtitle, Qt::ElideRight, w));
    }
    p.restore();
}

void LeavePickerTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal left = leading_ ? 14 + leading_->sizeHint().width() + 12 : 16;
    paintPickerTile(p, QRectF(rect()), AppTheme::of(this), left, title_, subtitle_,
        PickerTileLook {selected_, fill_, dot_, underMouse(), isDown(), hasFocus()});
}

LeavePickerAvatar::LeavePickerAvatar(const MiniProfile& profile, bool selected, QWidget* parent)
    : QWidget(parent)
    , profile_(profile)
    , selected_(selected)
{
    setFixedSize(44, 44);
    setAccessibleName(profile.displayName);
}

void LeavePickerAvatar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Nothing is loaded when initials are shown or the picture is already held, so a later show
    // reuses the picture.
    if (showsInitials() || !image_.isNull())
        return;
    // Loaded once shown, through the image cache of the window it is shown in.
    const QString url = *profile_.avatarUrl;
    // The decode width depends on the device pixel ratio and the radius of 18, so the same url is
    // looked up separately for each width.
    const int width = avatar::decodeWidth(devicePixelRatioF(), 18);
    ImageLoader* loader = ImageLoader::of(this);
    image_ = loader->peek(url, width);
    if (!image_.isNull())
        return;
    // Any earlier connection is dropped first, so repeated shows keep only one listener.
    disconnect(loaded_);
    loaded_ = connect(loader, &ImageLoader::finished, this, [this, url, width](const QString& u, int w, bool ok) {
        // finished reports every load the loader makes. Only a successful load of this url at this
        // width refreshes the picture, which is then read back from the cache.
        if (u == url && w == width && ok) {
            image_ = ImageLoader::of(this)->peek(url, width);
            update();
        }
    });
    loader->request(url, width);
}

bool LeavePickerAvatar::showsInitials() const
{
    return !profile_.avatarUrl || profile_.avatarUrl->isEmpty();
}

void paintPickerAvatar(
    QPainter& p, QPointF c, const AppTheme& t, const MiniProfile& person, const QImage& image, bool selected)
{
    const QColor brand = QColor::fromRgba(AppColors::brand);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // When selected, the ring is the brand colour. When not selected, it is a fixed colour on a
    // dark theme or a faint brand tint on a light one.
    const QColor ring
        = selected ? brand : (t.isDark() ? QColor::fromRgba(0xFF2A3942) : AppColors::withOpacity(brand, 0.18));
    p.setPen(QPen(ring, 1.6));
    p.setBrush(Qt::NoBrush);
    // Radius 20.8 is the 18 px disc plus the 2 px gap plus half of the 1.6 px pen, so the ring's
    // inner edge sits exactly 2 px out from the disc.
    p.drawEllipse(c, 18 + 2 + 0.8, 18 + 2 + 0.8);
    const QRectF circle(c.x() - 18, c.y() - 18, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(brand, 0.12));
    p.drawEllipse(circle);
    if (!image.isNull()) {
        avatar::paintImage(&p, circle, image);
    } else {
        // Without an image, the initials are drawn in brand colour on the tinted disc.
        p.setFont(appFont(14 * t.textScale, 700));
        p.setPen(brand);
        p.drawText(circle, Qt::AlignCenter, person.initials());
    }
    p.restore();
}

void LeavePickerAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPickerAvatar(p, QPointF(22, 22), AppTheme::of(this), profile_, image_, selected_);
}

void paintPickerAvatar(QPainter& p, QPointF centre, const AppTheme& t, const MiniProfile& person, ImageLoader* images,
    qreal devicePixelRatio, bool selected)
{
    QImage image;
    const QString url = person.avatarUrl.value_or(QString());
    // An absent or empty url, or no loader, paints the initials without requesting anything.
    if (!url.isEmpty() && images) {
        const int width = avatar::decodeWidth(devicePixelRatio, 18);
        image = images->peek(url, width);
        // On a miss this paint shows the initials. Each paint asks the loader again until the
        // cache holds the picture.
        if (image.isNull())
            images->request(url, width);
    }
    paintPickerAvatar(p, centre, t, person, image, selected);
}

} // namespace tl
