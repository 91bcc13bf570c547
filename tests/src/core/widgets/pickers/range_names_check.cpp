// The pickers' day ranges and the calendar's instant ranges meet in one program (the calendar
// screens use both): this file only has to compile.
#include "src/core/models/calendar_event.h"
#include "src/core/widgets/pickers/calendar_math.h"

#include <type_traits>

static_assert(!std::is_same_v<tl::DayRange, tl::InstantRange>);
static_assert(std::is_same_v<decltype(tl::DayRange::start), QDate>);
static_assert(std::is_same_v<decltype(tl::InstantRange::start), QDateTime>);
