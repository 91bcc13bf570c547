#pragma once

#include "src/features/leaves/leave_navigation.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tl {

namespace state {
class ProviderContainer;
}

// "/leaves/:id": one request in full; the approver approves or rejects (with an optional note),
// the requester withdraws. One action at a time; a reply after the page closed is dropped.
class LeaveDetailPage : public QWidget {
    Q_OBJECT
public:
    LeaveDetailPage(
        state::ProviderContainer& container, QString id, LeaveNavigation navigation, QWidget* parent = nullptr);

    const QString& requestId() const { return id_; }
    // The button with this text in the action bar, or null.
    QPushButton* actionButton(const QString& text) const;
    // "Thời gian", "Người xin" … with their values, in order.
    QList<std::pair<QString, QString>> detailRows() const;
    // The centred message instead of the request ("Không tải được đơn.", "Không tìm thấy đơn."), or empty.
    QString message() const;
    QString statusText() const;
    bool isBusy() const { return busy_; }

private:
    void showRequest();
    void setBusy(bool busy);
    QCoro::Task<> decide(bool approve);
    QCoro::Task<> withdraw();

    state::ProviderContainer& container_;
    QString id_;
    LeaveNavigation navigation_;
    bool busy_ = false;
    QStackedWidget* stack_ = nullptr;
    QWidget* content_ = nullptr;
    QString message_;
    QString status_;
    QList<std::pair<QString, QString>> rows_;
    QList<QPushButton*> actions_;
};

} // namespace tl
