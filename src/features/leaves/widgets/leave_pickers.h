#pragma once

// The three choosers of the leave form, each on the picker shell: the type, the approver (the
// pool, in its order) and the handover person (the staff without oneself, disabled accounts and
// bots, searched by name and department). A tap returns; any other close returns nothing.

#include "src/core/models/leave_request.h"
#include "src/core/models/mini_profile.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/list/list_source.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class QLineEdit;
class QLabel;
class QStackedWidget;

namespace tl {

class ImageLoader;
struct Profile;

namespace state {
class ProviderContainer;
}
namespace list {
class ListView;
class ListRow;
} // namespace list

QCoro::Task<std::optional<LeaveType>> showLeaveTypePicker(QWidget* context, LeaveType current);
QCoro::Task<std::optional<MiniProfile>> showApproverPicker(QWidget* context, std::optional<QString> currentId);
QCoro::Task<std::optional<MiniProfile>> showHandoverPicker(QWidget* context, std::optional<QString> currentId);

// A handover candidate, its "name department" folded once per list of profiles.
struct HandoverCandidate {
    MiniProfile person;
    QString department;
    VnSearchText text;
};

// The candidates in the profiles' order: nobody who is `me`, disabled or a bot.
QList<HandoverCandidate> handoverCandidates(
    const QList<Profile>& profiles, const QHash<QString, QString>& departments, const QString& me);
// Positions of the candidates the folded query finds (all for an empty query).
QList<int> matchHandover(const QList<HandoverCandidate>& candidates, const QString& foldedQuery);

// The body of the handover picker: a search field over a painted list of people.
class HandoverList : public QWidget, public list::ListSource {
    Q_OBJECT
public:
    HandoverList(state::ProviderContainer& container, std::optional<QString> currentId, QWidget* parent = nullptr);
    ~HandoverList() override;

    int rowCount() const override;
    const list::ListRow& rowAt(int index) const override;

    QLineEdit* searchField() const { return search_; }
    QStringList shownNames() const;
    // The message in place of the list ("Không tìm thấy ai phù hợp." …), empty while rows show.
    QString message() const;
    list::ListView* view() const { return view_; }

signals:
    void picked(const tl::MiniProfile& person);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildCandidates();
    void applyQuery();

    state::ProviderContainer& container_;
    std::optional<QString> currentId_;
    QLineEdit* search_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    list::ListView* view_ = nullptr;
    QLabel* message_ = nullptr;
    QList<HandoverCandidate> candidates_;
    std::vector<std::unique_ptr<list::ListRow>> rows_; // one per candidate, built with the candidates
    QList<int> shown_;
    QString query_;
    QPointer<ImageLoader> images_; // the window's picture cache, once shown
};

} // namespace tl
