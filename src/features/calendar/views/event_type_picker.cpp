#include "src/features/calendar/views/event_type_picker.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tl {

namespace {
constexpr int kHeadHeight = 52;
constexpr int kRowHeight = 46;
constexpr int kDivider = 1;

QColor green()
{
    return QColor::fromRgba(AppColors::brand);
}

QColor secondary(const AppTheme& t)
{
    return t.mutedText;
}
} // namespace

class EventTypePicker::Head : public QAbstractButton {
public:
    Head(EventTypePicker* owner)
        : QAbstractButton(owner)
        , owner_(owner)
    {
        setCursor(owner->isLocked() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    qreal turn = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TypeOptionInfo& info = typeOptionInfo(owner_->current());
        const bool locked = owner_->isLocked();
        AppIcons::paint(&p, QRectF(16, (height() - 20) / 2.0, 20, 20), info.icon, locked ? secondary(t) : green());
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(locked ? secondary(t) : t.strongText);
        p.drawText(QRect(46, 0, width() - 90, height()), Qt::AlignLeft | Qt::AlignVCenter, info.label);
        if (!locked) {
            p.save();
            p.translate(width() - 28, height() / 2.0);
            p.rotate(180 * turn);
            AppIcons::paint(&p, QRectF(-9, -9, 18, 18), QStringLiteral("caret-down"), t.mutedText);
            p.restore();
        }
    }

private:
    EventTypePicker* owner_;
};

class EventTypePicker::Row : public QAbstractButton {
public:
    Row(const TypeOptionInfo& info, QWidget* parent)
        : QAbstractButton(parent)
        , info_(info)
    {
        setText(info.label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    TypeOption option() const { return info_.option; }
    bool selected = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor colour = t.strongText;
        if (!isEnabled()) {
            colour = secondary(t);
            colour.setAlphaF(0.4);
        } else if (selected) {
            QColor tint = green();
            tint.setAlphaF(0.08);
            p.fillRect(rect(), tint);
            colour = green();
        } else if (underMouse()) {
            p.fillRect(rect(), t.lists.list.hover);
        }
        AppIcons::paint(&p, QRectF(18, (height() - 19) / 2.0, 19, 19), info_.icon, colour);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(selected && isEnabled() ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(colour);
        p.drawText(QRect(48, 0, width() - 90, height()), Qt::AlignLeft | Qt::AlignVCenter, info_.label);
        if (selected && isEnabled())
            AppIcons::paint(&p, QRectF(width() - 36, (height() - 18) / 2.0, 18, 18), QStringLiteral("check"), colour);
    }

private:
    TypeOptionInfo info_;
};

EventTypePicker::EventTypePicker(const EventFormTarget& target, QWidget* parent)
    : QWidget(parent)
    , target_(target)
{
    setObjectName(QStringLiteral("eventTypePicker"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    head_ = new Head(this);
    head_->setObjectName(QStringLiteral("typeHead"));
    connect(head_, &QAbstractButton::clicked, this, [this] {
        if (!isLocked())
            emit headTapped();
    });
    for (const TypeOptionInfo& info : typeOptions()) {
        auto* row = new Row(info, this);
        row->setEnabled(typeOptionEnabled(info.option, target_));
        row->hide();
        connect(row, &QAbstractButton::clicked, this, [this, option = info.option] { emit chosen(option); });
        rows_.append(row);
    }
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(180);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        openness_ = v.toReal();
        head_->turn = openness_;
        place();
        updateGeometry();
        update();
    });
}

QWidget* EventTypePicker::head() const
{
    return head_;
}

QWidget* EventTypePicker::row(TypeOption option) const
{
    for (Row* r : rows_)
        if (r->option() == option)
            return r;
    return nullptr;
}

void EventTypePicker::setState(TypeOption current, bool open)
{
    current_ = current;
    for (Row* r : rows_)
        r->selected = r->option() == current;
    if (open != open_) {
        open_ = open;
        animation_->stop();
        animation_->setStartValue(openness_);
        animation_->setEndValue(open ? 1.0 : 0.0);
        animation_->start();
    }
    for (Row* r : rows_)
        r->setVisible(open_ || openness_ > 0);
    head_->update();
    update();
    for (Row* r : rows_)
        r->update();
}

QSize EventTypePicker::sizeHint() const
{
    const int full = kDivider + int(rows_.size()) * kRowHeight;
    return {320, kHeadHeight + int(full * openness_)};
}

void EventTypePicker::resizeEvent(QResizeEvent*)
{
    place();
}

void EventTypePicker::place()
{
    head_->setGeometry(0, 0, width(), kHeadHeight);
    int y = kHeadHeight + kDivider;
    for (Row* r : rows_) {
        r->setGeometry(1, y, width() - 2, kRowHeight);
        r->setVisible(open_ || openness_ > 0);
        y += kRowHeight;
    }
}

void EventTypePicker::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(card, t.components.cardColor);
    p.setPen(QPen(t.line, 1));
    p.drawPath(card);
    if (openness_ > 0)
        p.fillRect(QRect(0, kHeadHeight, width(), kDivider), t.line);
}

} // namespace tl
