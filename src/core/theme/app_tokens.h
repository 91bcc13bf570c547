#pragma once

#include <QColor>

namespace tl {

// Brightness-dependent colours that are not part of the theme's scheme: the backgrounds of
// search hits, the toasts, the entry fields with a hint, and the sign-in page's own palette.
namespace AppTokens {
QColor searchHighlight(bool dark); // the current hit
QColor searchHighlightFaint(bool dark); // the other hits

enum class ToastTone { Success, Error, Info };

struct ToastColors {
    QColor accent; // the icon; the border in the dark theme
    QColor surface;
    QColor border; // transparent in the light theme
    QColor text;
    QColor shadow;
};
ToastColors toast(ToastTone tone, bool dark);

// A field that shows a hint until something is typed (the sign-in page's fields).
struct HintFieldColors {
    QColor fill, focusFill, border; // the border turns to the brand colour on focus
    QColor text, placeholder, icon;
};
HintFieldColors hintField(bool dark);

// The sign-in page: a card over a fixed dark green backdrop (the same in both themes).
struct LoginColors {
    QColor strongText, mutedText, bodyText;
    QColor cardFill, cardBorder, cardShadow;
    QColor errorIcon, errorText;
    QColor brandLight, brandDeep; // the gradient of the product mark and the submit button
    QColor onBrand, onBrandSheen, onBrandFocus, onBrandTrack; // white ink on the gradient
    QColor backdrop, backdropInk; // the backdrop and its rings, dots and lines (drawn faint)
    QColor menuFill, menuBorder, rowHover;
};
const LoginColors& login(bool dark);

// The desktop frame of the signed-in app: the rail and top bar, the rail's items.
struct ShellColors {
    QColor frame; // the rail and the top bar
    QColor itemSelected, itemHover;
};
ShellColors shell(bool dark);

// The accent of a system notification by its kind.
enum class NotifAccent { Task, Comment, GroupAdded, Other };
QColor notifAccent(NotifAccent accent);
} // namespace AppTokens

} // namespace tl
