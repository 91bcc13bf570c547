#pragma once

// The pickers the leave form opens, as a window provider so tests can answer them.

#include "platform/state/providers.h"
#include "src/core/models/leave_request.h"
#include "src/core/models/mini_profile.h"

#include <QDate>
#include <QTime>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class QWidget;

namespace tl {

struct LeaveFormPickers {
    std::function<QCoro::Task<std::optional<LeaveType>>(QWidget*, LeaveType)> type;
    // A day from today on; the time of the due-date picker is dropped.
    std::function<QCoro::Task<std::optional<QDate>>(QWidget*, std::optional<QDate>)> date;
    std::function<QCoro::Task<std::optional<QTime>>(QWidget*, QTime)> time;
    std::function<QCoro::Task<std::optional<MiniProfile>>(QWidget*, std::optional<QString>)> approver;
    std::function<QCoro::Task<std::optional<MiniProfile>>(QWidget*, std::optional<QString>)> handover;
    // The reject note ("Từ chối đơn"): the trimmed text, or nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*)> rejectNote;
    // The withdrawal confirmation.
    std::function<QCoro::Task<bool>(QWidget*)> confirmWithdraw;
};

// The real pickers.
LeaveFormPickers defaultLeaveFormPickers();

extern const state::Provider<LeaveFormPickers> leaveFormPickersProvider;

} // namespace tl
