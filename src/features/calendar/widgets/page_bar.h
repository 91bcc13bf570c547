#pragma once

#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tl {

// The top row of the calendar's full pages: a back arrow ("back") that calls `back`, then the
// title, 18 px bold. Added to `column`; gives the title label.
QLabel* addPageBar(QWidget* page, QVBoxLayout* column, const QString& title, std::function<void()> back);

} // namespace tl
