/*
 * Finds web addresses in message text and offers the link context menu. linkUrlAt maps a viewport
 * point to a row, asks that row for the link span under the point, and runs matchMessageUrl over
 * that span. showLinkContextMenu waits on a keyed menu, then either copies the address through the
 * chat action services or hands it to visitLink.
 */
#include "src/features/chat/views/link_menu.h"

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/views/chat_action_services.h"
#include "src/features/chat/views/message_action_menus.h"
#include "src/features/chat/widgets/bubble_openers.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"

#include <QMenu>

namespace tl {

std::optional<QString> matchMessageUrl(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 4 <= n; ++i) {
        if (text.mid(i, 4).compare(u"http", Qt::CaseInsensitive) != 0)
            continue;
        qsizetype j = i + 4;
        if (j < n && (text[j] == u's' || text[j] == u'S'))
            ++j;
        if (text.mid(j, 3) != u"://")
            continue;
        qsizetype end = j + 3;
        while (end < n && !text[end].isSpace())
            ++end;
        if (end > j + 3)
            return text.mid(i, end - i).toString();
    }
    return std::nullopt;
}

std::optional<QString> linkUrlAt(const list::ListView* view, QPoint viewportPoint)
{
    if (!view || !view->source())
        return std::nullopt;
    const int row = view->rowAt(viewportPoint);
    if (row < 0)
        return std::nullopt;
    const QRect rect = view->rowRect(row);
    // The row's link lookup takes a point relative to the row's top-left corner plus the row
    // width, so the viewport point is shifted into row coordinates first.
    const QString span = view->source()->rowAt(row).linkAt(viewportPoint - rect.topLeft(), rect.width());
    if (span.isEmpty())
        return std::nullopt;
    return matchMessageUrl(span);
}

bool visitLink(const QWidget* context, const QString& url)
{
    return openMessageLink(context, url);
}

QCoro::Task<> showLinkContextMenu(QWidget* context, QString url, QPoint globalPos)
{
    if (!context)
        co_return;
    // The menu's await can outlive the widget, so this guard is checked before the widget is used
    // afterwards.
    QPointer<QWidget> page(context);
    auto* menu = new QMenu(context);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("linkMenu"));
    const QColor ink = AppTheme::of(context).strongText;
    menu->addAction(AppIcons::icon(QStringLiteral("link"), ink), QStringLiteral("Sao chép liên kết"))
        ->setData(QStringLiteral("copy"));
    menu->addAction(AppIcons::icon(QStringLiteral("arrow-square-out"), ink), QStringLiteral("Truy cập liên kết"))
        ->setData(QStringLiteral("visit"));
    const std::optional<QString> key = co_await execKeyedMenu(menu, globalPos);
    if (!page || !key)
        co_return;
    if (*key == QLatin1String("copy")) {
        state::ProviderContainer* container = state::containerOf(page);
        // Without a container, the copy goes through a default-built services object instead.
        const auto services
            = container ? container->read(chatActionServicesProvider) : std::make_shared<ChatActionServices>();
        services->copyText(url);
        showAppSuccess(page, QStringLiteral("Đã sao chép liên kết"));
    } else if (*key == QLatin1String("visit")) {
        visitLink(page, url);
    }
}

} // namespace tl
