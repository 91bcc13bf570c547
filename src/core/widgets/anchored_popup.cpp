/*
 * Shows a card with given content just under an anchor widget, inside the anchor's own window, and
 * removes it on a click outside the card or on Escape. The AnchoredPopup covers the whole window
 * so that it receives presses outside the card, while a PopupCard child paints the rounded surface
 * and holds the content. A filter on the window's resize events re-covers the window and re-runs
 * place(). With animateEntry, an EntryEffect takes the card's shadow slot while a 180 ms animation
 * drives it, and the shadow is put back when the animation finishes. dismiss() hides the popup,
 * emits closed and schedules deletion, at most once.
 */
#include "src/core/widgets/anchored_popup.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"

namespace tl {

namespace {

// The rounded surface of the card.
class PopupCard : public QWidget {
public:
    PopupCard(qreal radius, QWidget* parent)
        : QWidget(parent)
        , radius_(radius)
    {
        setObjectName(QStringLiteral("AnchoredPopupCard"));
        // A widget holds one graphics effect at a time, so this shadow is replaced while the entry
        // effect runs and is installed again when the animation ends.
        setShadow();
    }
    void setShadow()
    {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 6);
        shadow->setColor(QColor::fromRgba(AppColors::shadow));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The path spans the whole widget, so the areas outside the rounded corners stay unpainted
        // and the shadow follows the rounded outline.
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(path, AppTheme::of(this).scheme.surface);
    }

private:
    qreal radius_;
};

// Draws the card as it enters: faded, raised and shrunk around its top-right corner. The card stays
// a live widget under it (clicks and layout as usual); the shadow comes back once it has settled.
class EntryEffect : public QGraphicsEffect {
public:
    static constexpr qreal kRise = 8;

    explicit EntryEffect(QObject* parent)
        : QGraphicsEffect(parent)
    {
    }
    void setProgress(qreal t)
    {
        t_ = t;
        update();
    }

protected:
    // Grows the drawn area upward by kRise, so a frame drawn up to 8 pixels above the card is not
    // clipped.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, -kRise, 0, 0); }
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
        // Example: t = 0 gives 0.95, t = 0.5 gives 0.975, and t = 1 gives 1, the natural size.
        const qreal scale = 0.95 + 0.05 * t_;
        painter->save();
        // Multiplies the existing opacity, so the card is invisible at t = 0 and fully opaque at t
        // = 1.
        painter->setOpacity(painter->opacity() * t_);
        // Moving to the top-right corner, scaling, and moving back makes the corner the fixed
        // point of the scale. The extra upward shift of kRise * (1 - t) is 8 pixels at t = 0 and
        // none at t = 1.
        painter->translate(box.right(), box.top() - kRise * (1 - t_));
        painter->scale(scale, scale);
        painter->translate(-box.right(), -box.top());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal t_ = 0;
};

} // namespace

AnchoredPopup* AnchoredPopup::open(QWidget* anchor, QWidget* content, const Options& options)
{
    // The popup is parented to the anchor's top-level window so it can overlay all of it; it
    // deletes itself in dismiss().
    return new AnchoredPopup(anchor->window(), anchor, content, options);
}

AnchoredPopup::AnchoredPopup(QWidget* window, QWidget* anchor, QWidget* content, const Options& options)
    : QWidget(window)
    , anchor_(anchor)
    , content_(content)
    , options_(options)
{
    setObjectName(QStringLiteral("AnchoredPopup"));
    // Together with setFocus() at the end of the constructor, this lets Escape reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    card_ = new PopupCard(options.radius, this);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->installEventFilter(this);
    // The popup is sized to the window before place() runs; place() itself measures only the
    // parent window.
    setGeometry(window->rect());
    place();
    if (options.animateEntry) {
        // Installing this on the card replaces the drop shadow PopupCard set up in its
        // constructor.
        auto* effect = new EntryEffect(card_);
        card_->setGraphicsEffect(effect);
        entry_ = new QVariantAnimation(this);
        entry_->setDuration(180);
        entry_->setEasingCurve(QEasingCurve::OutCubic);
        entry_->setStartValue(0.0);
        entry_->setEndValue(1.0);
        connect(entry_, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setProgress(v.toReal()); });
        connect(entry_, &QVariantAnimation::finished, this, [this] {
            // card_ is only ever created as a PopupCard in this constructor.
            static_cast<PopupCard*>(card_)->setShadow();
            // Deleted later because this runs inside the animation's own finished signal; clearing
            // entry_ makes entryProgress() report 1 from now on.
            entry_->deleteLater();
            entry_ = nullptr;
        });
        entry_->start();
    }
    show();
    raise();
    setFocus();
}

qreal AnchoredPopup::entryProgress() const
{
    return entry_ ? entry_->currentValue().toReal() : 1.0;
}

void AnchoredPopup::place()
{
    // anchor_ is a QPointer, so it is null once the anchor is destroyed; the card then keeps its
    // last geometry.
    if (!anchor_ || !parentWidget())
        return;
    // The anchor's bottom-right corner, in window coordinates.
    const QPoint corner = anchor_->mapTo(parentWidget(), QPoint(anchor_->width(), anchor_->height()));
    // Example: width 380 in a 300-pixel-wide window gives min(380, 284) = 284.
    const int width = std::min(options_.width, std::max(0, parentWidget()->width() - 16));
    // The height is capped by the room below the anchor minus 16 pixels; the offset is not
    // subtracted here.
    const int height = std::min(card_->sizeHint().height(), std::max(0, parentWidget()->height() - corner.y() - 16));
    // Aligns the card's right edge with the anchor's right edge, kept at least 8 pixels from both
    // sides of the window. Example: window 1000, corner.x 200, width 380 gives -180, clamped to 8.
    // The max(8, …) keeps the upper bound valid when the window is narrower than the card.
    const int left = std::clamp(corner.x() - width, 8, std::max(8, parentWidget()->width() - width - 8));
    card_->setGeometry(left, corner.y() + options_.offset, width, height);
}

void AnchoredPopup::dismiss()
{
    // A second call, for example Escape after an outside press but before deletion, emits closed
    // only once.
    if (closing_)
        return;
    closing_ = true;
    hide();
    emit closed();
    deleteLater();
}

bool AnchoredPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void AnchoredPopup::mousePressEvent(QMouseEvent* event)
{
    // The popup sits at the window's origin, so press positions share coordinates with
    // card_->geometry(). Presses inside the card never dismiss.
    if (!card_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void AnchoredPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

} // namespace tl
