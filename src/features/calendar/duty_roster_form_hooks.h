#pragma once

// What the event form's roster mode needs of the duty roster feature: its cadence value, the
// roster's loading, its create and update, and its two pickers. The duty roster feature is not
// in this tree yet, so this is the form's own narrow interface with plain stand-ins (the writes
// call the roster procedures, the pickers answer nothing); the roster feature overrides the hooks
// with `DutyRosterActions` and its pickers.

#include "platform/state/providers.h"
#include "src/core/models/duty_roster.h"
#include "src/core/models/mini_profile.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

class QWidget;

namespace tl {

namespace state {
class ProviderContainer;
}

// When the roster starts (only the date counts) and when it reminds every day.
struct RosterCadence {
    QDateTime startDate;
    QTime notifyTime = QTime(8, 0);
    // "08:00".
    QString notifyTimeText() const;
    // "Nhắc 08:00 mỗi ngày, áp dụng từ 03/03/2026".
    QString summary() const;
    bool operator==(const RosterCadence&) const = default;
};

// "Thứ 2" … "Thứ 7" for Monday (1) … Saturday (6).
QString rosterWeekdayLabel(int weekday);

struct RosterFormFields {
    QString title;
    std::optional<QString> description;
    std::optional<QString> location;
    QString notifyTime; // HH:MM
    QDate startDate;
    QMap<int, QString> assignments; // weekday → user id
};

struct DutyRosterFormHooks {
    using Weekdays = QMap<int, MiniProfile>;
    std::function<QCoro::Task<QString>(state::ProviderContainer*, RosterFormFields)> create;
    std::function<QCoro::Task<QString>(state::ProviderContainer*, QString, RosterFormFields)> update;
    std::function<QCoro::Task<std::optional<Weekdays>>(QWidget*, Weekdays)> pickWeekdays;
    std::function<QCoro::Task<std::optional<RosterCadence>>(QWidget*, RosterCadence)> pickCadence;
};
extern const state::Provider<DutyRosterFormHooks> dutyRosterFormHooksProvider;

// The stored roster with its weekday assignments (auto-dispose); none when there is no such row.
extern const state::FutureProviderFamily<std::optional<DutyRoster>, QString> rosterForFormProvider;

} // namespace tl
