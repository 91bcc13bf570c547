#pragma once

// The sheet in which the event form chooses its participants: every active colleague but the
// signed-in user and bots, searchable by name and department, on a painted list. It works on a
// private copy of the choice and hands it back only on "Xong".

#include "src/core/models/mini_profile.h"
#include "src/core/utils/vn_search.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tl {

namespace state {
class ProviderContainer;
}
namespace list {
class ListView;
}

class ParticipantsList : public QWidget {
    Q_OBJECT
public:
    ParticipantsList(state::ProviderContainer& container, const QList<MiniProfile>& current, QWidget* parent = nullptr);
    ~ParticipantsList() override;

    QList<MiniProfile> picked() const;
    void toggle(const MiniProfile& person);
    QLineEdit* searchField() const { return search_; }
    QPushButton* doneButton() const { return done_; }
    QLabel* countLabel() const { return count_; }
    list::ListView* view() const { return view_; }
    // The titles of the rows shown, in order.
    QStringList shownNames() const;
    // Where the row of that name is, in the view's viewport; empty when it is not shown.
    QRect rowRect(const QString& name) const;
    // The text shown instead of rows (loading, failed, nobody found), or empty.
    QString message() const;

signals:
    void finished(std::optional<QList<MiniProfile>> people);

private:
    struct Candidate {
        MiniProfile person;
        QString department;
        VnSearchText text; // "name department", folded once per list
    };
    class Row;
    class Source;
    void rebuildCandidates();
    void rebuildRows();
    void updateCounts();

    state::ProviderContainer& container_;
    QList<QString> order_; // ids of the choice, in order
    QHash<QString, MiniProfile> byId_;
    QList<Candidate> candidates_;
    QString query_;
    bool loaded_ = false;
    bool failed_ = false;
    std::unique_ptr<Source> source_;
    QLineEdit* search_;
    list::ListView* view_;
    QLabel* message_;
    QLabel* count_;
    QPushButton* done_;
};

// Opens the sheet; nothing when cancelled or dismissed, else the chosen people (maybe none).
QCoro::Task<std::optional<QList<MiniProfile>>> showParticipantsPicker(QWidget* context, QList<MiniProfile> current);

} // namespace tl
