#pragma once

#include <QColor>

class QWidget;

namespace tl::pickers {

// The colours shared by the calendar picker, the spinner sheet and the month grid, derived from
// the window's theme. Light and dark differ only in the sheet, the field fill and the tints.
struct Pal {
    bool dark = false;
    QColor sheet; // sheet and dialog background
    QColor fieldFill; // summary box, time box, unselected chips, spinner fields
    QColor border;
    QColor divider; // dividers and grid lines
    QColor muted; // days outside the month, blocked days
    QColor strong; // title, month header, summary, time
    QColor dayText;
    QColor secondary; // weekday labels, icons, "Huỷ", preview
    QColor accent; // selected day, today, selected chip, "Xong"
    QColor accentTint; // fill of a selected chip
    QColor band; // the band of a range
    QColor danger; // "Xoá", error texts

    // From the colour roles of a scheme; `surfaceHigh` may be invalid (then `surface` is used).
    static Pal fromRoles(bool dark, const QColor& onSurface, const QColor& onSurfaceVariant,
        const QColor& outlineVariant, const QColor& surface, const QColor& surfaceHigh);
    // The palette of the window that holds `widget`.
    static Pal of(const QWidget* widget);
};

} // namespace tl::pickers
