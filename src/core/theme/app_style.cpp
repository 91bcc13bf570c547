/*
 * A QProxyStyle over Fusion that reshapes scroll bars, line edits, check and radio indicators,
 * focus rectangles, tooltips and menus, handing everything else to Fusion. pixelMetric and
 * styleHint fix sizes and behaviour; subControlRect lays scroll bars out without arrows, and
 * drawComplexControl paints only a thinned thumb inside that layout. Colours, widths and radii are
 * read from AppTheme::of(widget) in each drawing call. polish sets the widget attributes the
 * painting relies on: hover tracking, filled backgrounds under scroll bars, and translucent
 * frameless menu windows.
 */
#include "src/core/theme/app_style.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"

namespace tl {

namespace {

constexpr int kScrollExtent = 16; // the 10-px hovered thumb plus a margin of 3 on each side

// Shrinks `r` by `d` on every side.
QRectF inset(const QRectF& r, qreal d)
{
    return r.adjusted(d, d, -d, -d);
}

// The thumb rectangle of a scroll bar along its groove, before any state-dependent thinning.
QRect thumbRect(const QStyleOptionSlider* opt, const QRect& groove)
{
    // The thumb's share of the groove is page / (range + page), with 64-bit arithmetic so large
    // ranges cannot overflow. Example: groove 200, range 0..800, page 200 gives 200·200/1000 = 40,
    // raised to the 48 minimum; a groove shorter than 48 caps the thumb at its own length. With no
    // range the thumb fills the groove.
    const bool horizontal = opt->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    const qint64 range = qint64(opt->maximum) - opt->minimum;
    int thumb = length;
    if (range > 0)
        thumb = int(qint64(length) * opt->pageStep / (range + opt->pageStep));
    thumb = qBound(qMin(48, length), thumb, length);
    // The thumb's start is spread over the room left after the thumb, so at the maximum value it
    // touches the groove's end.
    const int pos = QStyle::sliderPositionFromValue(
        opt->minimum, opt->maximum, opt->sliderPosition, length - thumb, opt->upsideDown);
    return horizontal ? QRect(groove.left() + pos, groove.top(), thumb, groove.height())
                      : QRect(groove.left(), groove.top() + pos, groove.width(), thumb);
}

} // namespace

// QProxyStyle takes ownership of the Fusion style it wraps.
AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // WA_Hover makes Qt set State_MouseOver, which the thicker hovered scroll thumb and the
    // hovered editor border read.
    if (qobject_cast<QScrollBar*>(widget) || qobject_cast<QLineEdit*>(widget))
        widget->setAttribute(Qt::WA_Hover);
    // Lists and editors: the strip under their scroll bars reads as part of the content.
    if (qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QTextEdit*>(widget)
        || qobject_cast<QPlainTextEdit*>(widget)) {
        widget->setBackgroundRole(QPalette::Base);
        widget->setAutoFillBackground(true);
    }
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        // Rounded corners need a see-through window behind the painted menu.
        menu->setAttribute(Qt::WA_TranslucentBackground);
        // The menu's painted shape is its whole look, so the native frame and the platform's
        // square shadow are removed.
        menu->setWindowFlag(Qt::FramelessWindowHint);
        menu->setWindowFlag(Qt::NoDropShadowWindowHint);
    }
}

void AppStyle::unpolish(QWidget* widget)
{
    // Attributes set in polish are left in place.
    QProxyStyle::unpolish(widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollExtent;
    case PM_ScrollBarSliderMin:
        // Matches the 48-pixel minimum applied in thumbRect.
        return 48;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return 18;
    case PM_ScrollView_ScrollBarOverlap:
        // Scroll bars take their own strip beside the content instead of lying over it.
        return 0;
    case PM_SmallIconSize:
        return 18;
    case PM_ButtonIconSize:
        return 20;
    case PM_ToolBarIconSize:
        return 22;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int AppStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    switch (hint) {
    // A left click on the track pages; a middle click jumps straight to the spot.
    case SH_ScrollBar_LeftClickAbsolutePosition:
        return false;
    case SH_ScrollBar_MiddleClickAbsolutePosition:
        return true;
    case SH_ScrollBar_ContextMenu:
        return false;
    case SH_ScrollView_FrameOnlyAroundContents:
        return false;
    case SH_Menu_Scrollable:
        return true;
    case SH_ToolTip_WakeUpDelay:
        return 500;
    case SH_LineEdit_PasswordCharacter:
        // Password fields show U+2022 bullets.
        return QChar(0x2022).unicode();
    case SH_FocusFrame_AboveWidget:
        return true;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    if (element == SE_LineEditContents) {
        // Only framed editors get the 14-pixel side padding; frameless ones keep Fusion's layout.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0)
            return option->rect.adjusted(14, 2, -14, -2);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QSize AppStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    if (type == CT_LineEdit) {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0)
            return QSize(size.width() + 32, qMax(size.height() + 24, 44));
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect AppStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex* option, SubControl sub, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        const auto* opt = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!opt)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const bool horizontal = opt->orientation == Qt::Horizontal;
        const QRect r = opt->rect;
        // Margin 6 along the axis; no arrow buttons.
        const QRect groove = horizontal ? r.adjusted(6, 0, -6, 0) : r.adjusted(0, 6, 0, -6);
        const QRect thumb = thumbRect(opt, groove);
        QRect out;
        switch (sub) {
        case SC_ScrollBarGroove:
            out = groove;
            break;
        case SC_ScrollBarSlider:
            out = thumb;
            break;
        case SC_ScrollBarSubPage:
            // Clicking between the groove start and the thumb pages back; between the thumb and
            // the groove end pages forward.
            out = horizontal ? QRect(groove.topLeft(), QPoint(thumb.left() - 1, groove.bottom()))
                             : QRect(groove.topLeft(), QPoint(groove.right(), thumb.top() - 1));
            break;
        case SC_ScrollBarAddPage:
            out = horizontal ? QRect(QPoint(thumb.right() + 1, groove.top()), groove.bottomRight())
                             : QRect(QPoint(groove.left(), thumb.bottom() + 1), groove.bottomRight());
            break;
        default:
            // Arrow buttons and any other sub-control get an empty rectangle, so clicks never land
            // on them.
            out = QRect();
            break;
        }
        // visualRect mirrors the result for right-to-left layouts.
        return visualRect(opt->direction, r, out);
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void AppStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        const auto* opt = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!opt || opt->maximum <= opt->minimum)
            return; // nothing to scroll: no thumb, transparent track
        const ScrollbarTheme& sb = AppTheme::of(widget).components.scrollbar;
        // The thumb counts as dragged only while pressed on the slider itself, not on the track.
        const bool dragged = (opt->state & State_Sunken) && (opt->activeSubControls & SC_ScrollBarSlider);
        const bool hovered = opt->state & State_MouseOver;
        const qreal thickness = sb.thickness(hovered, dragged);
        // Only the thumb's position along the axis comes from the layout; across it the thumb gets
        // the theme's thickness and sits `crossMargin` from the far edge, or from the left edge in
        // a right-to-left vertical bar.
        QRectF thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        if (opt->orientation == Qt::Horizontal) {
            const qreal y = opt->rect.bottom() + 1 - sb.crossMargin - thickness;
            thumb = QRectF(thumb.left(), y, thumb.width(), thickness);
        } else {
            const qreal x = opt->direction == Qt::RightToLeft ? opt->rect.left() + sb.crossMargin
                                                              : opt->rect.right() + 1 - sb.crossMargin - thickness;
            thumb = QRectF(x, thumb.top(), thickness, thumb.height());
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(sb.thumb(hovered, dragged));
        // The radius is capped at half the thickness, so the ends are at most a full semicircle.
        const qreal radius = qMin(sb.radius, thickness / 2);
        painter->drawRoundedRect(thumb, radius, radius);
        painter->restore();
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void AppStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const AppTheme& theme = AppTheme::of(widget);
    const QColor brand = QColor::fromRgba(AppColors::brand);
    switch (element) {
    case PE_PanelLineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // A frameless editor paints nothing here.
        if (!frame || frame->lineWidth <= 0)
            return; // frameless editors sit inside a field that paints itself
        const ComponentTheme& c = theme.components;
        const bool focused = option->state & State_HasFocus;
        const bool enabled = option->state & State_Enabled;
        const qreal width = focused ? c.inputFocusBorderWidth : c.inputBorderWidth;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The stroke lies inside the outline: inset by half its width.
        const QRectF outline = QRectF(option->rect);
        const QRectF stroke = inset(outline, width / 2);
        painter->setPen(Qt::NoPen);
        // A disabled field's fill is shown at 60 %.
        painter->setBrush(enabled ? c.inputFill : AppColors::withOpacity(c.inputFill, 0.6));
        painter->drawRoundedRect(outline, c.inputRadius, c.inputRadius);
        QColor border = focused ? c.inputFocusBorder : c.inputBorder;
        if (!focused && enabled && (option->state & State_MouseOver))
            border = theme.isDark() ? border.lighter(140) : border.darker(112);
        painter->setPen(QPen(border, width));
        painter->setBrush(Qt::NoBrush);
        // The radius shrinks by half the pen so the stroke follows the fill's curve.
        painter->drawRoundedRect(stroke, c.inputRadius - width / 2, c.inputRadius - width / 2);
        painter->restore();
        return;
    }
    case PE_FrameLineEdit:
        // The panel already drew the border, so a frame drawn here would double it.
        return; // drawn with the panel
    case PE_FrameFocusRect: {
        // Buttons draw their own focus border from the stylesheet.
        if (qobject_cast<const QAbstractButton*>(widget))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(brand, 1.6));
        painter->setBrush(Qt::NoBrush);
        // Inset by 0.8, half the 1.6 pen, so the stroke stays inside the option rectangle.
        painter->drawRoundedRect(inset(QRectF(option->rect), 0.8), 6, 6);
        painter->restore();
        return;
    }
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck: {
        // A partly checked box is filled like a checked one and drawn with a dash in place of the
        // tick.
        const bool on = option->state & (State_On | State_NoChange);
        const bool enabled = option->state & State_Enabled;
        QRectF r = QRectF(option->rect);
        const qreal side = qMin(r.width(), r.height());
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Disabled indicators are drawn at 45 % opacity.
        painter->setOpacity(enabled ? 1.0 : 0.45);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(brand);
            painter->drawRoundedRect(r, 4.5, 4.5);
            // The pen scales with the box: an 18-pixel box gets a 2.16-pixel stroke.
            QPen pen(Qt::white, side * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(pen);
            if (option->state & State_NoChange) {
                painter->drawLine(
                    QPointF(r.left() + side * 0.28, r.center().y()), QPointF(r.right() - side * 0.28, r.center().y()));
            } else {
                QPainterPath tick;
                // The tick's three points are fractions of the side, so it keeps its shape at any
                // size.
                tick.moveTo(r.left() + side * 0.26, r.top() + side * 0.52);
                tick.lineTo(r.left() + side * 0.43, r.top() + side * 0.68);
                tick.lineTo(r.left() + side * 0.75, r.top() + side * 0.34);
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(tick);
            }
        } else {
            // An unchecked box is an outline only, its grey chosen by the theme's darkness.
            painter->setPen(QPen(theme.isDark() ? QColor::fromRgba(0xFF8696A0) : QColor::fromRgba(0xFFB8BEC7), 1.6));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(inset(r, 0.8), 4, 4);
        }
        if (option->state & State_HasFocus) {
            painter->setPen(QPen(AppColors::withOpacity(brand, 0.5), 2));
            painter->setBrush(Qt::NoBrush);
            // The focus ring lies 2.5 pixels outside the box, beyond the option rectangle.
            painter->drawRoundedRect(r.adjusted(-2.5, -2.5, 2.5, 2.5), 6, 6);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        const bool on = option->state & State_On;
        QRectF r = QRectF(option->rect);
        const qreal side = qMin(r.width(), r.height());
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(option->state & State_Enabled ? 1.0 : 0.45);
        painter->setPen(
            QPen(on ? brand : (theme.isDark() ? QColor::fromRgba(0xFF8696A0) : QColor::fromRgba(0xFFB8BEC7)), 1.6));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(inset(r, 0.8));
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(brand);
            // The dot is inset 27 % of the side on each edge: an 18-pixel ring holds a dot about
            // 8.3 across.
            painter->drawEllipse(inset(r, side * 0.27));
        }
        painter->restore();
        return;
    }
    case PE_PanelTipLabel: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.components.tooltipBackground);
        painter->drawRoundedRect(QRectF(option->rect), theme.components.tooltipRadius, theme.components.tooltipRadius);
        painter->restore();
        return;
    }
    default:
        break;
    }
    // Elements not handled above fall through to Fusion.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace tl
