#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPushButton>
#include <QString>

#include "src/core/theme/app_icons.h"

namespace tl {

// The theme's button kinds; the look comes from the window's generated stylesheet.
QPushButton* filledButton(const QString& label, QWidget* parent = nullptr);
QPushButton* outlinedButton(const QString& label, QWidget* parent = nullptr);
QPushButton* textButton(const QString& label, QWidget* parent = nullptr);

// A round icon-only button: the icon in a colour of the theme (onSurfaceVariant unless set), a
// tint under the pointer and a focus ring for the keyboard. `accessibleName` is also its tooltip.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QString& icon, const QString& accessibleName, QWidget* parent = nullptr);

    void setIconName(const QString& icon);
    QString iconName() const { return icon_; }
    void setIconColor(const QColor& color); // fixed colour; invalid = the theme's
    void setIconSize(qreal size);
    void setIconStyle(AppIcons::Style style);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString icon_;
    QColor color_;
    qreal iconSize_ = 20;
    AppIcons::Style style_ = AppIcons::Style::Outline;
    bool hovered_ = false;
};

} // namespace tl
