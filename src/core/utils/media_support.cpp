/*
 * Voice recording is reported unsupported only when the variable equals "1".
 */
#include "src/core/utils/media_support.h"

#include <QByteArray>

namespace tl {

bool kVoiceRecordSupported()
{
    return qgetenv("CORVANE_NO_MEDIA_FOUNDATION") != "1";
}

} // namespace tl
