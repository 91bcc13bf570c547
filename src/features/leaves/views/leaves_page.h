#pragma once

#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/pickers/calendar_math.h"
#include "src/features/leaves/leave_list_model.h"
#include "src/features/leaves/leave_navigation.h"

#include <QSet>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace tl {

class EmptyState;
class IconButton;

namespace list {
class ListView;
class ListRow;
} // namespace list
namespace state {
class ProviderContainer;
}

// "/leaves": the requests the user may see in four tabs by status, with search, a date filter and
// sections (to decide, mine, others). One painted list shows the current tab.
class LeavesPage : public QWidget, public list::ListSource {
    Q_OBJECT
public:
    LeavesPage(state::ProviderContainer& container, LeaveNavigation navigation, QWidget* parent = nullptr);
    ~LeavesPage() override;

    int rowCount() const override;
    const list::ListRow& rowAt(int index) const override;

    QLineEdit* searchField() const { return search_; }
    QTabBar* tabBar() const { return tabs_; }
    list::ListView* listView() const { return view_; }
    QPushButton* createButton() const { return create_; }
    IconButton* filterButton() const { return filterButton_; }
    QWidget* filterChip() const { return chip_; }
    QString filterChipText() const;
    // What the body shows: "list", "empty", "loading" or "error".
    QString bodyState() const;
    // The empty view's title, when it shows.
    QString emptyTitle() const;
    // The texts of the shown rows: a section header's "title (n)", a request's type label.
    QStringList rowTexts() const;
    void setDateFilter(leaves::DateFilter filter, std::optional<DayRange> range);
    void toggleSection(const QString& title);
    void refreshList();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown {
        enum Kind { Section, Request } kind;
        int index; // section position, or request position in the model
        bool showsRequester = true;
    };

    void buildUi();
    void onData();
    void applyFilter();
    void rebuildRows();
    void activate(int row);
    QCoro::Task<> pickDateFilter();

    state::ProviderContainer& container_;
    LeaveNavigation navigation_;
    leaves::LeaveListModel model_;
    QString me_;
    bool board_ = false;
    bool hasData_ = false;
    QString query_;
    leaves::DateFilter filter_ = leaves::DateFilter::All;
    std::optional<DayRange> custom_;
    std::array<QSet<QString>, leaves::kLeaveTabCount> collapsed_;
    std::vector<std::unique_ptr<list::ListRow>> rows_;
    // Rows of one publication, made on first show: one per request and person shown.
    std::vector<std::unique_ptr<list::ListRow>> requesterRows_;
    std::vector<std::unique_ptr<list::ListRow>> approverRows_;
    QList<Shown> shown_;
    QList<leaves::LeaveSection> sections_;
    int pull_ = 0;

    QLineEdit* search_ = nullptr;
    IconButton* filterButton_ = nullptr;
    QWidget* chip_ = nullptr;
    QLabel* chipLabel_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* body_ = nullptr;
    list::ListView* view_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    EmptyState* empty_ = nullptr;
    bool emptyFiltered_ = false; // which empty view `empty_` is
    bool wideTabs_ = false; // the tabs carry their wide labels
    QWidget* errorPage_ = nullptr;
    QPushButton* create_ = nullptr;
};

} // namespace tl
