/*
 * Shared building blocks of the leave screens: a pixel-size font helper, a width-capped scrolling
 * column, a tappable form field with an optional clear button, a page header with an optional back
 * button, a round type badge and a status chip. The chip's drawing lives in a free function, so
 * painted list rows and the LeaveStatusChip widget draw it the same way. Colours are read from
 * AppTheme at paint time.
 */
#include "src/features/leaves/widgets/leave_widgets.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/leaves/leave_rules.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tl {

using namespace Qt::StringLiterals;

namespace {

} // namespace

QFont leavePixelFont(const QFont& base, int px, QFont::Weight weight)
{
    // Copies the base so family and other settings carry over, then fixes only pixel size and
    // weight.
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// Fills the out-parameters with the scroll area and the body widget and returns the body's column;
// the body is capped at 640 pixels wide inside the page.
QVBoxLayout* leaveScrollColumn(QWidget* parent, QScrollArea** scroll, QWidget** body)
{
    *scroll = new QScrollArea(parent);
    (*scroll)->setWidgetResizable(true);
    (*scroll)->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    (*scroll)->setWidget(page);
    auto* centre = new QHBoxLayout(page);
    *body = new QWidget(page);
    (*body)->setMaximumWidth(640);
    centre->addWidget(*body);
    auto* column = new QVBoxLayout(*body);
    column->setContentsMargins(16, 8, 16, 24);
    return column;
}

LeaveFieldButton::LeaveFieldButton(QString icon, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(std::move(icon))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LeaveFieldButton::setValue(const QString& text, bool placeholder)
{
    setText(text);
    // placeholder switches paintEvent to the faint colour and normal weight.
    placeholder_ = placeholder;
    update();
}

void LeaveFieldButton::setIconName(const QString& icon)
{
    icon_ = icon;
    update();
}

void LeaveFieldButton::setError(bool error)
{
    error_ = error;
    update();
}

void LeaveFieldButton::setClearable(bool clearable, std::function<void()> onClear)
{
    onClear_ = std::move(onClear);
    // The clear button is made on the first clearable call only; later calls replace the callback
    // and toggle visibility.
    if (clearable && !clear_) {
        clear_ = new IconButton(u"x"_s, u"Xoá"_s, this);
        clear_->setIconSize(16);
        connect(clear_, &QAbstractButton::clicked, this, [this] {
            if (onClear_)
                onClear_();
        });
    }
    if (clear_) {
        clear_->setVisible(clearable);
        // Calling resizeEvent directly places the button at once instead of waiting for the next
        // resize.
        resizeEvent(nullptr);
    }
    update();
}

QSize LeaveFieldButton::sizeHint() const
{
    return {200, 48};
}

void LeaveFieldButton::resizeEvent(QResizeEvent*)
{
    if (clear_)
        clear_->setGeometry(width() - 40, (height() - 32) / 2, 32, 32);
}

void LeaveFieldButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An error border is 1.6 pixels; the rectangle is inset by half the pen width so the whole
    // stroke stays inside the widget.
    const qreal border = error_ ? 1.6 : 1;
    const QColor lineColor = error_ ? AppColors::dangerColor : (hasFocus() ? theme.scheme.primary : theme.line);
    p.setPen(QPen(lineColor, border));
    p.setBrush(theme.panel);
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
    const QColor iconColor = error_ ? AppColors::dangerColor : theme.mutedText;
    AppIcons::paint(&p, QRectF(14, (height() - 20) / 2.0, 20, 20), icon_, iconColor);
    p.setFont(leavePixelFont(font(), 14, placeholder_ ? QFont::Normal : QFont::DemiBold));
    p.setPen(error_ ? AppColors::dangerColor : (placeholder_ ? theme.faintText : theme.strongText));
    // Text runs from 44 pixels in to 44 pixels short of the right edge, clear of the icon and of
    // the caret or clear button, and is elided at its end.
    const QRect textRect(44, 0, width() - 44 - 44, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    // The caret takes the clear button's place, so it shows only when that button is absent or
    // hidden.
    if (!clear_ || !clear_->isVisible())
        AppIcons::paint(&p, QRectF(width() - 32, (height() - 16) / 2.0, 16, 16), u"caret-down"_s, theme.faintText);
}

QWidget* leavePageHeader(const QString& title, std::function<void()> onBack, QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"leavePageHeader"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(6);
    // Without onBack there is no back button, only 8 pixels of space before the title.
    if (onBack) {
        auto* back = new IconButton(u"arrow-left"_s, u"Quay lại"_s, bar);
        QObject::connect(back, &QAbstractButton::clicked, bar, [onBack = std::move(onBack)] { onBack(); });
        row->addWidget(back);
    } else {
        row->addSpacing(8);
    }
    auto* label = new ThemedLabel(title, TextSlot::TitleLarge, bar);
    label->setObjectName(u"leavePageTitle"_s);
    row->addWidget(label, 1);
    return bar;
}

LeaveTypeBadge::LeaveTypeBadge(LeaveType type, int radius, QWidget* parent)
    : QWidget(parent)
    , type_(type)
    , radius_(radius)
{
    // The badge is a circle of the given radius, e.g. radius 20 gives a 40 by 40 widget.
    setFixedSize(radius * 2, radius * 2);
}

void LeaveTypeBadge::setType(LeaveType type)
{
    type_ = type;
    update();
}

void LeaveTypeBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppTheme::of(this).scheme.primary;
    QColor fill = accent;
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    // The icon is 0.9 of the radius and centred, e.g. radius 20 gives an 18-pixel icon from 11 to
    // 29.
    const qreal icon = radius_ * 0.9;
    AppIcons::paint(
        &p, QRectF(radius_ - icon / 2, radius_ - icon / 2, icon, icon), leaves::leaveTypeIcon(type_), accent);
}

// Right-aligns the chip in rect, 24 pixels tall and centred vertically, as wide as the label plus
// 20; the width is returned so callers can place content to its left. save and restore leave the
// caller's painter state unchanged.
int paintLeaveStatusChip(QPainter& p, const QRect& rect, const Closed<LeaveStatus>& status, bool dark)
{
    const QColor color = leaves::leaveStatusColor(status, dark);
    const QString label = leaveStatusLabel(status);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(leavePixelFont(p.font(), 12, QFont::Bold));
    const int width = p.fontMetrics().horizontalAdvance(label) + 20;
    const QRectF chip(rect.right() - width + 1, rect.center().y() - 12, width, 24);
    QColor tint = color;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(chip, 12, 12);
    p.setPen(color);
    p.drawText(chip, Qt::AlignCenter, label);
    p.restore();
    return width;
}

LeaveStatusChip::LeaveStatusChip(Closed<LeaveStatus> status, QWidget* parent)
    : QWidget(parent)
    , status_(std::move(status))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString LeaveStatusChip::text() const
{
    return leaveStatusLabel(status_);
}

QSize LeaveStatusChip::sizeHint() const
{
    const QFontMetrics fm(leavePixelFont(font(), 12, QFont::Bold));
    // Two pixels wider and taller than the chip paintLeaveStatusChip draws, which is right-aligned
    // and vertically centred in the widget.
    return {fm.horizontalAdvance(text()) + 22, 26};
}

void LeaveStatusChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The painter starts with the widget's font, which paintLeaveStatusChip uses as the base for
    // its 12-pixel bold label.
    p.setFont(font());
    paintLeaveStatusChip(p, rect(), status_, AppTheme::of(this).isDark());
}

} // namespace tl
