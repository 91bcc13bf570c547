#pragma once

#include "src/core/widgets/modal_route.h"

#include <QHash>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QToolButton;

namespace tl {

// Opens the page `make` gives over the window holding `context`, on a transparent route (the page
// paints its own background): its `closeRequested` pops the route, and it takes the keys at once
// (the route would otherwise hold the focus).
template <class Page> void openFullWindowPage(QWidget* context, const std::function<Page*()>& make)
{
    QPointer<Page> shown;
    openFullWindowRoute(
        context,
        [&](ModalRoute* route) -> QWidget* {
            Page* page = make();
            shown = page;
            QPointer<ModalRoute> r(route);
            QObject::connect(page, &Page::closeRequested, page, [r] {
                if (r)
                    r->pop();
            });
            return page;
        },
        Qt::transparent);
    if (shown)
        shown->setFocus();
}

// A white icon button of the dark full-window pages; `filled` gives it a faint round backing.
QToolButton* overlayIconButton(QWidget* parent, const QString& icon, const QString& tip, bool filled);

// The pages' centre row: "previous" and "next" (kept in `buttons`) around `centre`; they call
// `step` with -1 and +1.
QHBoxLayout* pagerRow(
    QWidget* parent, QWidget* centre, QHash<QString, QAbstractButton*>& buttons, const std::function<void(int)>& step);

} // namespace tl
