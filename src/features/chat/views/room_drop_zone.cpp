/*
 * Makes a target widget take file drops. An event filter on the target handles the drag and drop
 * events, accepts only drags carrying local file URLs while enabled, and emits filesDropped with
 * their paths. A child DropIndicator that ignores the mouse shows the hover state, either as a
 * full overlay or as a thin top border. setOver tracks hovering and places the indicator. The
 * border look fades over 150 ms, and when the fade ends the indicator is shown or hidden to match
 * the current hover state.
 */
#include "src/features/chat/views/room_drop_zone.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace tl {

namespace {

constexpr int kBorder = 2;

// Non-local URLs are left out. A null mime or one without URLs gives an empty list, which makes
// the zone refuse the drag.
QStringList localPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

// What the zone shows while files hover over it; it never takes the pointer.
class DropIndicator : public QWidget {
public:
    DropIndicator(QWidget* parent, RoomDropZone::Look look)
        : QWidget(parent)
        , look_(look)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(
            look == RoomDropZone::Look::Overlay ? QStringLiteral("dropOverlay") : QStringLiteral("composerDropBorder"));
        hide();
    }
    // Public so that the fade callback can set it before each repaint.
    qreal opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(opacity);
        const QColor brand = QColor::fromRgba(AppColors::brand);
        if (look_ == RoomDropZone::Look::TopBorder) {
            p.fillRect(QRect(0, 0, width(), kBorder), brand);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = brand;
        tint.setAlphaF(0.10);
        p.setBrush(tint);
        p.setPen(QPen(brand, kBorder));
        p.drawRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 12, 12);
        const QPixmap icon = AppIcons::icon(QStringLiteral("upload-simple"), brand).pixmap(40, 40);
        const QFont font = AppTheme::of(this).style(TextSlot::TitleMedium).font();
        const int textHeight = QFontMetrics(font).height();
        // Centers the icon, the 8 px gap and the text as one block. For example, height 300 and
        // text height 20 give top = (300 - 40 - 8 - 20) / 2 = 116, with the text starting at 164.
        const int top = (height() - 40 - 8 - textHeight) / 2;
        p.drawPixmap((width() - 40) / 2, top, icon);
        p.setFont(font);
        p.setPen(brand);
        p.drawText(QRect(0, top + 48, width(), textHeight), Qt::AlignCenter, QStringLiteral("Thả để gửi tệp"));
    }

private:
    RoomDropZone::Look look_;
};

} // namespace

// Parented to the target, so the zone and its filter go away with it.
RoomDropZone::RoomDropZone(QWidget* target, Look look)
    : QObject(target)
    , target_(target)
    , look_(look)
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    indicator_ = new DropIndicator(target, look);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(150);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        static_cast<DropIndicator*>(indicator_)->opacity = v.toReal();
        indicator_->update();
    });
    // A finished fade-out hides the indicator, while a finished fade-in leaves it visible.
    connect(fade_, &QVariantAnimation::finished, this, [this] { indicator_->setVisible(over_); });
}

void RoomDropZone::setEnabled(bool enabled)
{
    enabled_ = enabled;
    // Disabling ends any hover display at once.
    if (!enabled)
        setOver(false);
}

void RoomDropZone::setOver(bool over)
{
    // Repeated enters or leaves with the same state change nothing and do not restart the fade.
    if (over == over_)
        return;
    over_ = over;
    indicator_->setGeometry(look_ == Look::TopBorder ? QRect(0, 0, target_->width(), kBorder) : target_->rect());
    if (look_ == Look::Overlay) {
        // The overlay comes and goes at once; only the composer's border fades.
        indicator_->setVisible(over);
        indicator_->raise();
        return;
    }
    indicator_->show();
    indicator_->raise();
    fade_->stop();
    // Starting from the current opacity lets a reversal mid-fade continue from where it stands
    // instead of jumping.
    fade_->setStartValue(static_cast<DropIndicator*>(indicator_)->opacity);
    fade_->setEndValue(over ? 1.0 : 0.0);
    fade_->start();
}

bool RoomDropZone::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != target_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // Returning true consumes the event either way. ignore tells Qt that the drag is refused
        // here.
        if (!enabled_ || localPaths(e->mimeData()).isEmpty()) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        setOver(true);
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Each move checks enabled_ again, so a zone disabled mid-drag starts refusing.
        if (enabled_)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::DragLeave:
        setOver(false);
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        // The hover display is cleared before the checks, so it also disappears on a refused drop.
        setOver(false);
        const QStringList paths = localPaths(e->mimeData());
        if (!enabled_ || paths.isEmpty()) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        emit filesDropped(paths);
        return true;
    }
    case QEvent::Resize:
        // Follows the target's size only while shown. setOver sets the geometry again each time it
        // changes the hover state.
        if (indicator_->isVisible())
            indicator_->setGeometry(
                look_ == Look::TopBorder ? QRect(0, 0, target_->width(), kBorder) : target_->rect());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tl
