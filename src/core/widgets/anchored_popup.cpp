#include "src/core/widgets/anchored_popup.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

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
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(path, AppTheme::of(this).scheme.surface);
    }

private:
    qreal radius_;
};

} // namespace

AnchoredPopup* AnchoredPopup::open(QWidget* anchor, QWidget* content, const Options& options)
{
    return new AnchoredPopup(anchor->window(), anchor, content, options);
}

AnchoredPopup::AnchoredPopup(QWidget* window, QWidget* anchor, QWidget* content, const Options& options)
    : QWidget(window)
    , anchor_(anchor)
    , content_(content)
    , options_(options)
{
    setObjectName(QStringLiteral("AnchoredPopup"));
    setFocusPolicy(Qt::StrongFocus);
    card_ = new PopupCard(options.radius, this);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->installEventFilter(this);
    setGeometry(window->rect());
    place();
    show();
    raise();
    setFocus();
}

void AnchoredPopup::place()
{
    if (!anchor_ || !parentWidget())
        return;
    const QPoint corner = anchor_->mapTo(parentWidget(), QPoint(anchor_->width(), anchor_->height()));
    const int width = std::min(options_.width, std::max(0, parentWidget()->width() - 16));
    const int height = std::min(card_->sizeHint().height(), std::max(0, parentWidget()->height() - corner.y() - 16));
    const int left = std::clamp(corner.x() - width, 8, std::max(8, parentWidget()->width() - width - 8));
    card_->setGeometry(left, corner.y() + options_.offset, width, height);
}

void AnchoredPopup::dismiss()
{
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
