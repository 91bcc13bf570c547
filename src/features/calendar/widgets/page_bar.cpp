/*
 * Builds a page's header row: a back tool button whose click runs the given callback, then a
 * wrapping plain-text title. The row is appended to the caller's column, and the title label is
 * returned so the caller can change it later.
 */
#include "src/features/calendar/widgets/page_bar.h"

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tl {

QLabel* addPageBar(QWidget* page, QVBoxLayout* column, const QString& title, std::function<void()> back)
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    bar->setSpacing(8);
    auto* arrow = new QToolButton(page);
    arrow->setObjectName(QStringLiteral("back"));
    arrow->setAutoRaise(true);
    arrow->setIcon(AppIcons::icon(QStringLiteral("arrow-left"), AppTheme::of(page).strongText));
    // back is moved into the lambda, and the connection uses page as context, so it ends when the
    // page is destroyed.
    QObject::connect(arrow, &QToolButton::clicked, page, [back = std::move(back)] {
        // An empty callback is allowed; the click then does nothing.
        if (back)
            back();
    });
    bar->addWidget(arrow);
    auto* label = new QLabel(title, page);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(18);
    f.setBold(true);
    label->setFont(f);
    bar->addWidget(label, 1);
    column->addLayout(bar);
    return label;
}

} // namespace tl
