#include "src/core/utils/mention_fragment.h"

namespace tl {

bool isMentionFragmentEnded(const QString& fragment)
{
    if (fragment.contains(u'\n') || fragment.contains(QChar(0x200B)))
        return true;
    if (fragment.startsWith(u' ') || fragment.contains(u"  "))
        return true;
    return fragment.count(u' ') > 4;
}

} // namespace tl
