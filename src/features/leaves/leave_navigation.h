#pragma once

#include <QString>

#include <functional>

namespace tl {

// How the leave screens move: the app gives them its router's push and pop.
struct LeaveNavigation {
    std::function<void(const QString& location)> push;
    std::function<void()> pop;
};

} // namespace tl
