#pragma once

#include <QProxyStyle>

namespace tl {

// The app's widget style: Fusion with the theme's own painting where a stylesheet cannot reach:
// text inputs with the focus border drawn inside their outline, overlay-thin scrollbars that
// thicken under the pointer, check and radio marks in the brand colour, rounded popup menus and
// keyboard focus rings. Reads each widget's theme through AppTheme::of at paint time.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
        const QWidget* widget) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override;
    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget) const override;
};

} // namespace tl
