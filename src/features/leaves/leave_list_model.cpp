/*
 * Keeps the leave requests with their folded search texts and, after each filter call, the
 * positions of matching requests for every tab. setRequests replaces the list, rebuilds texts_
 * index for index and resets to an unfiltered view. filter clears every tab and puts each request
 * passing the query and date window into all tabs it belongs to.
 */
#include "src/features/leaves/leave_list_model.h"

namespace tl::leaves {

void LeaveListModel::setRequests(QList<LeaveRequest> requests)
{
    requests_ = std::move(requests);
    texts_.clear();
    texts_.reserve(requests_.size());
    for (const LeaveRequest& r : std::as_const(requests_))
        texts_.append(VnSearchText(searchText(r)));
    filter(QString(), std::nullopt);
}

void LeaveListModel::filter(const QString& query, const std::optional<InstantWindow>& window)
{
    // Folded on both sides: a query typed with or without accents finds the same requests.
    const VnQuery q(normalizeVn(query.trimmed()));
    filtered_ = !q.isEmpty() || window.has_value();
    for (QList<int>& t : tabs_) {
        t.clear();
        t.reserve(requests_.size());
    }
    for (int i = 0; i < requests_.size(); ++i) {
        const LeaveRequest& r = requests_[i];
        if ((!q.isEmpty() && !q.matches(texts_[i])) || !inDateRange(r, window))
            continue;
        for (int t = 0; t < kLeaveTabCount; ++t)
            if (inTab(r, LeaveTab(t)))
                tabs_[size_t(t)] << i;
    }
}

QList<const LeaveRequest*> LeaveListModel::tabRequests(LeaveTab t) const
{
    QList<const LeaveRequest*> out;
    out.reserve(tab(t).size());
    for (int i : tab(t))
        out << &requests_[i];
    return out;
}

} // namespace tl::leaves
