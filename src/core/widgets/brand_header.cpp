/*
 * Builds the brand-coloured header band: a row holding a translucent circle badge with an icon, a
 * column with the title and an optional subtitle, and, once addCloseButton is called, a close
 * button at the row's end. When painted, the header asks the enclosing modal route whether it sits
 * at the top edge of the route's surface and, if so, rounds its top corners with that surface's
 * radius.
 */
#include "src/core/widgets/brand_header.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/themed_label.h"

namespace tl {

namespace {

// Paints a circle of white at 20 % opacity over the whole widget, with the icon in white centred
// in a square of iconSize; with the default Look, a 24 px icon sits 10 px in from each side of the
// 44 px circle.
class Badge : public QWidget {
public:
    Badge(QString icon, qreal side, qreal iconSize, QWidget* parent)
        : QWidget(parent)
        , icon_(std::move(icon))
        , iconSize_(iconSize)
    {
        setFixedSize(int(side), int(side));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(QColor(Qt::white), 0.2));
        p.drawEllipse(QRectF(rect()));
        const QRectF r(width() / 2.0 - iconSize_ / 2, height() / 2.0 - iconSize_ / 2, iconSize_, iconSize_);
        AppIcons::paint(&p, r, icon_, Qt::white);
    }

private:
    QString icon_;
    qreal iconSize_;
};

} // namespace

BrandHeader::BrandHeader(
    const QString& icon, const QString& title, const QString& subtitle, const Look& look, QWidget* parent)
    : QWidget(parent)
    , icon_(icon)
    , look_(look)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 14, 18);
    row->setSpacing(14);
    badge_ = new Badge(icon, look.badge, look.iconSize, this);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new ThemedLabel(title, TextSlot::TitleLarge, this);
    title_->setSizeOverride(look.titleSize);
    title_->setWeightOverride(look.titleWeight);
    title_->setColor(Qt::white);
    title_->setWordWrap(true);
    texts->addWidget(title_);
    // With an empty subtitle no second label is created, so the title alone fills the text column.
    if (!subtitle.isEmpty()) {
        auto* sub = new ThemedLabel(subtitle, TextSlot::BodySmall, this);
        sub->setSizeOverride(look.subtitleSize);
        sub->setWeightOverride(look.subtitleWeight);
        sub->setColor(AppColors::withOpacity(QColor(Qt::white), look.subtitleOpacity));
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    setAccessibleName(title);
}

void BrandHeader::addCloseButton()
{
    // A second call does nothing, so at most one close button exists.
    if (close_)
        return;
    close_ = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng"), this);
    close_->setIconColor(AppColors::withOpacity(QColor(Qt::white), 0.9));
    connect(close_, &IconButton::clicked, this, &BrandHeader::closeRequested);
    // The constructor installed a QHBoxLayout on this widget, so the cast holds; the button goes
    // after the stretching text column, at the row's right end, aligned to the top.
    static_cast<QHBoxLayout*>(layout())->addWidget(close_, 0, Qt::AlignTop);
}

QString BrandHeader::title() const
{
    return title_->text();
}

void BrandHeader::setTitle(const QString& title)
{
    title_->setText(title);
}

void BrandHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Round the top corners when the band is the top edge of a dialog or sheet.
    qreal k = 0;
    if (ModalRoute* route = ModalRoute::of(this)) {
        const QPoint at = mapTo(route->surface(), QPoint(0, 0));
        // Only a header whose top-left corner maps to the surface's top row is rounded; anywhere
        // else k stays 0 and the band is a plain rectangle.
        if (at.y() == 0)
            k = route->form() == ModalRoute::Form::Dialog ? route->options().radius : route->options().topRadius;
    }
    QPainterPath path;
    const QRectF r = rect();
    // The path runs to right()+1 and bottom()+1 because QRect's right and bottom are the last
    // pixel, one less than width and height. The bottom corners stay square.
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + k);
    if (k > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), 180, -90);
    path.lineTo(r.right() + 1 - k, r.top());
    if (k > 0)
        path.arcTo(QRectF(r.right() + 1 - 2 * k, r.top(), 2 * k, 2 * k), 90, -90);
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, QColor::fromRgba(AppColors::brand));
}

} // namespace tl
