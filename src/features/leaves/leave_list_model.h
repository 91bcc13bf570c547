#pragma once

// The list screen's data without widgets: the requests of one publication with their search texts
// folded once, and per keystroke or filter change the four tabs' positions and sections.

#include "src/core/models/leave_request.h"
#include "src/core/utils/vn_search.h"
#include "src/features/leaves/leave_rules.h"

#include <QList>

#include <array>
#include <optional>

namespace tl::leaves {

class LeaveListModel {
public:
    void setRequests(QList<LeaveRequest> requests);
    const QList<LeaveRequest>& requests() const { return requests_; }

    // Applies a query (trimmed and folded here) and a date window; the tabs follow.
    void filter(const QString& query, const std::optional<InstantWindow>& window);
    bool isFiltered() const { return filtered_; }

    // Positions in requests(), in list order.
    const QList<int>& tab(LeaveTab t) const { return tabs_[size_t(t)]; }
    QList<const LeaveRequest*> tabRequests(LeaveTab t) const;

private:
    QList<LeaveRequest> requests_;
    QList<VnSearchText> texts_;
    std::array<QList<int>, kLeaveTabCount> tabs_;
    bool filtered_ = false;
};

} // namespace tl::leaves
