#pragma once

#include "src/core/models/duty_roster.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;
class QStackedWidget;

namespace tl {

namespace state {
class ProviderContainer;
}

// `DutyRosterDetailPage` ("/duty-roster/:id"): the roster's cadence, place, manager, the weekday
// chips, and by viewer the reviews waiting, the cancelled days ahead and the buttons. Only the
// creator manages; the backend decides again.
class DutyRosterDetailPage : public QWidget {
    Q_OBJECT
public:
    // `push` opens a location above the page; `close` goes back.
    DutyRosterDetailPage(state::ProviderContainer& container, const QString& rosterId,
        std::function<void(const QString&)> push, std::function<void()> close, QWidget* parent = nullptr);

    QString rosterId() const { return rosterId_; }
    QString message() const; // the centred text of the loading, missing or failed states
    QStringList rowLabels() const { return rowLabels_; }
    QStringList chipTexts() const { return chips_; }
    QStringList reviewTexts() const { return reviews_; }
    QStringList cancelledTexts() const { return cancelled_; }
    QStringList buttonTexts() const;
    bool showsCancelledBanner() const { return banner_; }
    QPushButton* button(const QString& text) const;

    QCoro::Task<> cancelRoster();
    QCoro::Task<> restore(QDate day);
    QCoro::Task<> review(QString logId, bool done);

private:
    void rebuild();

    state::ProviderContainer& container_;
    QString rosterId_;
    std::function<void(const QString&)> push_;
    std::function<void()> close_;
    QStackedWidget* stack_;
    QWidget* messagePage_;
    QWidget* body_ = nullptr;
    QString message_;
    QStringList rowLabels_;
    QStringList chips_;
    QStringList reviews_;
    QStringList cancelled_;
    QList<QPushButton*> buttons_;
    bool banner_ = false;
};

} // namespace tl
