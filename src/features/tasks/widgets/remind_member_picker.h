#pragma once

// The owners' choice of whom to remind: one row per member (picture, name, check box) on the
// painted list, every member ticked or none with one button, and a button that returns the
// ticked members in list order. A dialog when wide, a bottom sheet when narrow.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include "src/core/models/mini_profile.h"

class QPushButton;

namespace tl {

class ModalRoute;
namespace list {
class ListView;
}

// "Bỏ chọn hết" when every member is ticked, else "Chọn tất cả".
QString remindToggleLabel(bool allSelected);
// "Nhắc N người" for more than one ticked member, else "Nhắc".
QString remindSendLabel(int selected);

class RemindMemberPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;

    // `members` have ids; `route` receives the ticked ids.
    RemindMemberPicker(QList<MiniProfile> members, ModalRoute* route, QWidget* parent = nullptr);
    ~RemindMemberPicker() override;

    QStringList selectedIds() const;
    void toggle(int row);
    void toggleAll();
    QPushButton* toggleAllButton() const { return all_; }
    QPushButton* sendButton() const { return send_; }
    list::ListView* view() const { return view_; }

private:
    class Source;
    void refresh();

    QList<MiniProfile> members_;
    QList<bool> ticked_;
    QPointer<ModalRoute> route_;
    std::unique_ptr<Source> source_;
    list::ListView* view_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* send_ = nullptr;
};

// The ticked members in list order; none when dismissed.
QCoro::Task<QList<MiniProfile>> pickMembersToRemind(QWidget* context, QList<MiniProfile> members);

} // namespace tl
