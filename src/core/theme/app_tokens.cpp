#include "src/core/theme/app_tokens.h"

#include "src/core/theme/app_colors.h"

namespace tl::AppTokens {

QColor searchHighlight(bool dark)
{
    return dark ? AppColors::withOpacity(0xFFF59E0B, 0.28) : AppColors::withOpacity(0xFFFBBF24, 0.35);
}

QColor searchHighlightFaint(bool dark)
{
    return dark ? AppColors::withOpacity(0xFFF59E0B, 0.1) : AppColors::withOpacity(0xFFFBBF24, 0.15);
}

} // namespace tl::AppTokens
