#pragma once

#include "src/core/models/duty_roster.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/duty/duty_rules.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tl {

class DutyDailyChart;

namespace state {
class ProviderContainer;
}

// `DutyRosterReportPage` ("/duty-roster/:id/report"): behind the access gate, a week, a month or
// a custom period of one roster: toolbar, four figures, the daily chart, the per-person table,
// the bonus and penalty table and, for the creator, the missed shifts to excuse.
class DutyRosterReportPage : public QWidget {
    Q_OBJECT
public:
    DutyRosterReportPage(state::ProviderContainer& container, const QString& rosterId, std::function<void()> close,
        QWidget* parent = nullptr);

    QString rosterId() const { return rosterId_; }
    QString message() const; // the centred text of the gate and the loading states
    duty::Period period() const;
    QString periodLabel() const;
    QStringList statValues() const { return stats_; }
    QStringList personRows() const { return persons_; }
    QStringList bonusRows() const { return bonus_; }
    QStringList missedRows() const { return missed_; }
    DutyDailyChart* chart() const { return chart_; }
    QLineEdit* nameField() const { return query_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }

    void chooseType(duty::RangeType type);
    void step(int delta);
    QCoro::Task<> selectCustomRange();
    QCoro::Task<> excuse(DutyRosterLog log);

private:
    void rebuild();
    void rewatchLogs();
    DutyLogRangeKey key() const;
    QWidget* buildBody(const QList<DutyRosterLog>& logs);

    state::ProviderContainer& container_;
    QString rosterId_;
    std::function<void()> close_;
    duty::RangeType type_ = duty::RangeType::Month;
    int offset_ = 0;
    std::optional<QDate> customStart_;
    std::optional<QDate> customEnd_;
    QString nameQuery_;
    QStackedWidget* stack_;
    QWidget* messagePage_;
    QWidget* body_ = nullptr;
    QString message_;
    QObject* logsWatch_ = nullptr;
    QStringList stats_;
    QStringList persons_;
    QStringList bonus_;
    QStringList missed_;
    DutyDailyChart* chart_ = nullptr;
    QLineEdit* query_ = nullptr;
    QVBoxLayout* personList_ = nullptr;
    QList<duty::PersonStat> people_;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
};

} // namespace tl
