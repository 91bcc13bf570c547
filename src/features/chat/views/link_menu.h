#pragma once

#include <QPoint>
#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace tl {

namespace list {
class ListView;
}

// The first web address in `text`: "http", an optional "s", "://" and every character up to the
// next white space (any letter case). One pass, no regular expression on message text.
std::optional<QString> matchMessageUrl(QStringView text);

// The web address of the link under a point of a history's viewport: the tappable span the row
// hit inside its glyphs (never the empty space after a line), scanned by matchMessageUrl. A
// mention or plain text gives none.
std::optional<QString> linkUrlAt(const list::ListView* view, QPoint viewportPoint);

// The link menu at the pointer: "Sao chép liên kết" and "Truy cập liên kết". Visiting opens
// only http, https and mailto addresses that parse; anything else is not launched.
QCoro::Task<> showLinkContextMenu(QWidget* context, QString url, QPoint globalPos);
// "Truy cập liên kết" itself: true when the address was handed to the system.
bool visitLink(const QWidget* context, const QString& url);

} // namespace tl
