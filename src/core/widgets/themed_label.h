#pragma once

#include <QLabel>

#include <functional>

#include "src/core/theme/app_theme.h"

namespace tl {

// A label in one of the theme's text slots, showing its text as plain text (callers that need
// markup set the format themselves). It follows the window's theme: font, letter spacing
// and colour are reapplied whenever the theme changes.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    using ColorFn = std::function<QColor(const AppTheme&)>;
    ThemedLabel(const QString& text, TextSlot slot, QWidget* parent = nullptr);

    void setSlot(TextSlot slot);
    // The colour of the text: a function of the theme (null = the slot's colour).
    void setColorFn(ColorFn fn);
    void setColor(const QColor& color); // fixed in both themes
    // Size and weight changes over the slot.
    void setSizeOverride(qreal px);
    void setWeightOverride(int weight);

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();

    TextSlot slot_;
    ColorFn colorFn_;
    qreal size_ = 0;
    int weight_ = 0;
    bool applying_ = false;
};

} // namespace tl
