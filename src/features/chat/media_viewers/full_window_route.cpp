/*
 * Builds the shared controls of the dark full-window pages: a white icon button whose look depends
 * on `filled`, and a row that places a "previous" and a "next" button around a centre widget and
 * sends their clicks into one step callback.
 */
#include "src/features/chat/media_viewers/full_window_route.h"

#include "src/core/theme/app_icons.h"

#include <QHBoxLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace tl {

QToolButton* overlayIconButton(QWidget* parent, const QString& icon, const QString& tip, bool filled)
{
    auto* b = new QToolButton(parent);
    b->setIcon(AppIcons::icon(icon, Qt::white));
    b->setIconSize(QSize(filled ? 20 : 22, filled ? 20 : 22));
    b->setToolTip(tip);
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    // Filled buttons keep a faint white disc at rest and brighten on hover; unfilled ones show a
    // backing only on hover.
    const QString rest = filled ? u"rgba(255,255,255,0.14)"_s : u"transparent"_s;
    const QString hover = filled ? u"rgba(255,255,255,0.24)"_s : u"rgba(255,255,255,0.16)"_s;
    b->setStyleSheet(u"QToolButton{background:%1;border:none;border-radius:20px;}"
                     "QToolButton:hover{background:%2;}"
                     "QToolButton:disabled{background:%1;}"_s.arg(rest, hover));
    return b;
}

QHBoxLayout* pagerRow(
    QWidget* parent, QWidget* centre, QHash<QString, QAbstractButton*>& buttons, const std::function<void(int)>& step)
{
    auto* row = new QHBoxLayout;
    QToolButton* previous = overlayIconButton(parent, u"caret-left"_s, u"Ảnh trước"_s, true);
    QToolButton* next = overlayIconButton(parent, u"caret-right"_s, u"Ảnh sau"_s, true);
    buttons.insert(u"previous"_s, previous);
    buttons.insert(u"next"_s, next);
    // Each lambda holds its own copy of `step`, so the callback can outlive the caller's one; with
    // `parent` as context, the link ends when the page is destroyed.
    QObject::connect(previous, &QToolButton::clicked, parent, [step] { step(-1); });
    QObject::connect(next, &QToolButton::clicked, parent, [step] { step(1); });
    row->addWidget(previous);
    row->addWidget(centre, 1);
    row->addWidget(next);
    return row;
}

} // namespace tl
