#pragma once

#include "src/core/widgets/modal_route.h"

#include <QHash>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QToolButton;

namespace tl {

// A modal route that covers the whole window holding `context` (no margin, no corners) on
// `background`: the main window's picture viewer and send preview. Escape closes it with nothing.
ModalRoute* openFullWindowRoute(QWidget* context, const ModalBuilder& builder, const QColor& background);

// A white icon button of the dark full-window pages; `filled` gives it a faint round backing.
QToolButton* overlayIconButton(QWidget* parent, const QString& icon, const QString& tip, bool filled);

// The pages' centre row: "previous" and "next" (kept in `buttons`) around `centre`; they call
// `step` with -1 and +1.
QHBoxLayout* pagerRow(
    QWidget* parent, QWidget* centre, QHash<QString, QAbstractButton*>& buttons, const std::function<void(int)>& step);

} // namespace tl
