#pragma once

// The searchable list of people of the task form's dropdowns and the subtask editor: a search
// input over a painted list; each candidate's search key is computed once.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "src/core/models/profile.h"

class QLineEdit;
class QLabel;

namespace tl {

namespace list {
class ListView;
}

class PersonPickList : public QWidget {
    Q_OBJECT
public:
    explicit PersonPickList(QWidget* parent = nullptr);
    ~PersonPickList() override;

    void setPeople(const QList<Profile>& people);
    // Ids that carry the check mark.
    void setChecked(const QStringList& ids);
    void clearSearch();
    QLineEdit* search() const { return search_; }
    list::ListView* view() const { return view_; }
    // The people shown for the current query, in order.
    QList<Profile> shown() const;

signals:
    void picked(const tl::Profile& person);

private:
    class Source;
    void refresh();

    std::unique_ptr<Source> source_;
    QList<Profile> people_;
    QStringList keys_;
    QStringList checked_;
    QLineEdit* search_ = nullptr;
    list::ListView* view_ = nullptr;
    QLabel* none_ = nullptr;
};

} // namespace tl
