#pragma once

#include <QString>

class QWidget;

#include <functional>

namespace tl {

// How the task screens move between pages; the app gives them its router's push and pop.
struct TaskNavigation {
    std::function<void(const QString& location)> push;
    std::function<void()> pop;
    // The notification bell of the narrow title bar; none leaves the place empty.
    std::function<QWidget*(QWidget* parent)> bell;
};

} // namespace tl
