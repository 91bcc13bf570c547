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
        tabs_[size_t(LeaveTab::All)] << i;
        if (r.isApproved())
            tabs_[size_t(LeaveTab::Approved)] << i;
        else if (r.isPending())
            tabs_[size_t(LeaveTab::Pending)] << i;
        else if (r.isFinal())
            tabs_[size_t(LeaveTab::Closed)] << i;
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
