#pragma once

#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/features/calendar/views/calendar_view_rules.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tl {

namespace list {
class ListView;
}
namespace state {
class ProviderContainer;
}
class EmptyState;

enum class DayListAction { None, Swap };

// The day list's duty banner `_DutyDayBanner`: "Trực nhật: " + name, and "Xin đổi ca" when a
// swap is allowed.
class DutyBannerRow : public list::ListRow {
public:
    DutyBannerRow(QString name, QColor color, bool cancelled, bool swap);
    void paint(QPainter& p, const list::RowPaintContext& c) const override;
    int actionAt(QPoint point, int width) const override;
    bool hasSwap() const { return swap_; }

protected:
    QSize computeNaturalSize() const override { return {200, height()}; }
    int computeHeight(int) const override { return height(); }

private:
    int height() const { return swap_ ? 96 : 58; }
    QRect swapButton() const;
    QString name_;
    QColor color_;
    bool cancelled_;
    bool swap_;
};

// One occurrence of the selected day (`EventTile`).
class EventTileRow : public list::ListRow {
public:
    EventTileRow(const DayEntry& entry);
    void paint(QPainter& p, const list::RowPaintContext& c) const override;
    const DayEntry& entry() const { return entry_; }
    QString timeText() const { return time_; }
    QString details() const { return details_; }

protected:
    QSize computeNaturalSize() const override { return {200, 76}; }
    int computeHeight(int width) const override;

private:
    DayEntry entry_;
    QString time_;
    QString details_;
};

// `DayEventList`: the selected day's banner and events on the painted list, the empty state, or
// a progress indicator while the events load.
class DayEventList : public QWidget, public list::ListSource {
    Q_OBJECT
public:
    explicit DayEventList(state::ProviderContainer& container, QWidget* parent = nullptr);
    ~DayEventList() override;

    int rowCount() const override { return int(rows_.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows_[size_t(index)]; }
    list::ListView* view() const { return view_; }
    bool showsLoading() const;
    bool showsEmpty() const;
    const DutyBannerRow* banner() const;
    // The event ids in list order.
    QStringList eventIds() const;
    // Pull-to-refresh: reload the events and skips and wait for the events.
    void refresh();
    bool isRefreshing() const { return refreshing_; }

    void activateRow(int index);
    void activateSwap();

private:
    void rebuild();
    void push(const QString& location);

    state::ProviderContainer& container_;
    std::vector<std::unique_ptr<list::ListRow>> rows_;
    QStackedWidget* stack_;
    list::ListView* view_;
    QWidget* emptyPage_;
    list::ListView* bannerView_;
    QWidget* loading_;
    bool refreshing_ = false;
    int pullStart_ = -1;
    QObject* markWatch_ = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// `DayEventHeadline`: the selected day and "N sự kiện".
class DayEventHeadline : public QWidget {
    Q_OBJECT
public:
    explicit DayEventHeadline(state::ProviderContainer& container, QWidget* parent = nullptr);
    QString title() const;
    QString count() const;

private:
    QLabel* title_;
    QLabel* count_;
};

// `DutyReportEntry`: "Xem báo cáo trực nhật", hidden (no room) without a roster or access.
class DutyReportEntry : public QWidget {
    Q_OBJECT
public:
    explicit DutyReportEntry(state::ProviderContainer& container, QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }

private:
    void update(const std::optional<DutyRoster>& roster);
    state::ProviderContainer& container_;
    QPushButton* button_;
    QString rosterId_;
    QObject* accessWatch_ = nullptr;
};

} // namespace tl
