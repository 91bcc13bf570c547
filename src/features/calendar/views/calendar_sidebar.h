#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace tl {

namespace state {
class ProviderContainer;
}
class AppMonthGrid;
class DayEventList;
class DayEventHeadline;

// `_MiniNavBtn`: a small round chevron button.
class MiniNavBtn : public QAbstractButton {
    Q_OBJECT
public:
    MiniNavBtn(const QString& icon, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString icon_;
    bool hover_ = false;
};

// `_CalendarSidebar`: the small month, the report entry, the search field and the selected day's
// list of the wide calendar. It owns only its search text; the query it writes is cleared when
// the sidebar goes away, so no filter outlives the field that shows it.
class CalendarSidebar : public QWidget {
    Q_OBJECT
public:
    explicit CalendarSidebar(state::ProviderContainer& container, QWidget* parent = nullptr);
    ~CalendarSidebar() override;

    QLabel* monthTitle() const { return title_; }
    MiniNavBtn* previousButton() const { return prev_; }
    MiniNavBtn* nextButton() const { return next_; }
    AppMonthGrid* grid() const { return grid_; }
    QLineEdit* searchField() const { return search_; }
    DayEventList* dayList() const { return list_; }
    DayEventHeadline* headline() const { return headline_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void styleSearch();

    state::ProviderContainer& container_;
    QLabel* title_;
    MiniNavBtn* prev_;
    MiniNavBtn* next_;
    AppMonthGrid* grid_;
    QLineEdit* search_ = nullptr;
    DayEventHeadline* headline_;
    DayEventList* list_;
};

} // namespace tl
