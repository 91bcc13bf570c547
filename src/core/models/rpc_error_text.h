#pragma once

#include <QString>

namespace tl {

// Vietnamese messages of the result codes of the calendar, duty roster, duty swap and leave
// server calls. Codes compare exactly; an unknown code ("error" and "ok" included) gives the
// table's own default message.
QString calendarErrorText(const QString& code);
QString dutyRosterErrorText(const QString& code);
QString dutySwapErrorText(const QString& code);
QString leaveErrorText(const QString& code);

} // namespace tl
