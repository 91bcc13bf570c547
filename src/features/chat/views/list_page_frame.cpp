/*
 * Builds the shared skeleton of the chat-row pages. addListPageTop installs a margin-free column
 * on the page and puts the title bar at its top. addListPageBody must follow, using that column,
 * to append the stacked list below the bar. Ownership of the body switch passes to the caller's
 * unique_ptr.
 */
#include "src/features/chat/views/list_page_frame.h"

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/views/list_body_switch.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tl {

ListPageTop addListPageTop(QWidget* page, const QString& barName, const QString& title,
    const std::function<QWidget*(QWidget*)>& topBarActions,
    const std::function<void(QWidget* bar, QHBoxLayout* row)>& ownButtons)
{
    ListPageTop top;
    top.column = new QVBoxLayout(page);
    top.column->setContentsMargins(0, 0, 0, 0);
    top.column->setSpacing(0);
    top.bar = new QWidget(page);
    top.bar->setObjectName(barName);
    auto* row = new QHBoxLayout(top.bar);
    row->setContentsMargins(16, 6, 4, 2);
    row->setSpacing(0);
    top.title = new ThemedLabel(title, TextSlot::TitleLarge, top.bar);
    row->addWidget(top.title, 1);
    if (ownButtons)
        ownButtons(top.bar, row);
    if (topBarActions)
        if (QWidget* actions = topBarActions(top.bar))
            row->addWidget(actions);
    // This trailing 4-pixel gap adds to the row's 4-pixel right margin.
    row->addSpacing(4);
    top.column->addWidget(top.bar);
    return top;
}

list::ListView* addListPageBody(QWidget* page, QVBoxLayout* column, const QString& listName, list::ListSource* source,
    std::unique_ptr<ListBodySwitch>& body)
{
    auto* stack = new QStackedWidget(page);
    auto* view = new list::ListView(stack);
    view->setObjectName(listName);
    view->setStickyEdge(list::Edge::Top);
    // The first row-height estimate comes from the theme's chat-row height.
    view->setEstimatedRowHeight(int(AppTheme::of(page).lists.chat.height));
    view->setContentPadding(0, 8);
    view->setSource(source);
    stack->addWidget(view);
    // The switch treats this view as its list, so an empty key returns to it.
    body = std::make_unique<ListBodySwitch>(stack, view);
    column->addWidget(stack, 1);
    return view;
}

} // namespace tl
