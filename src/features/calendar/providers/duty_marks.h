#pragma once

// What the calendar reads of the duty roster. The roster's own providers are not built yet, so
// these hold their "nothing loaded" values: no roster, no report access, no marks. The roster's
// owner replaces the builders (same names and types) and every calendar screen follows.

#include "platform/state/providers.h"
#include "src/features/calendar/views/calendar_view_rules.h"

#include <QDate>
#include <QString>

#include <optional>

namespace tl {

// The organisation's active roster, or none (also while loading or failed).
inline const state::Provider<std::optional<DutyRoster>> activeDutyRosterProvider {
    [](state::Ref&) { return std::optional<DutyRoster> {}; },
    state::ProviderOptions {.autoDispose = true, .name = "activeDutyRosterProvider"}};

// Whether the user may see every duty day and the report of a roster (keyed by its id).
inline const state::ProviderFamily<bool, QString> myDutyReportAccessProvider {
    [](state::Ref&, const QString&) { return false; },
    state::ProviderOptions {.autoDispose = true, .name = "myDutyReportAccessProvider"}};

// Everything the duty marks of a six-week grid are computed from (keyed by the grid's first day):
// the roster, its overrides, the names, the user, the access and one logs query for the range.
inline const state::ProviderFamily<DutyMarkInputs, QDate> monthDutyInputsProvider {
    [](state::Ref&, const QDate&) { return DutyMarkInputs {}; },
    state::ProviderOptions {.autoDispose = true, .name = "monthDutyInputsProvider"}};

// The duty mark of one day (the day list and the time grid).
inline const state::ProviderFamily<std::optional<DutyDayMark>, QDate> dutyDayMarkProvider {
    [](state::Ref&, const QDate&) { return std::optional<DutyDayMark> {}; },
    state::ProviderOptions {.autoDispose = true, .name = "dutyDayMarkProvider"}};

} // namespace tl
