/*
 * Lays out chips left to right at their size hints, 6 px apart, and wraps when the next chip would
 * pass the width. place() both measures the height and, when asked, moves the chips, so adding,
 * resizing and height queries share one pass.
 */
#include "src/features/calendar/widgets/chip_flow.h"

#include <algorithm>

namespace tl {

void ChipFlow::add(QWidget* chip)
{
    chip->setParent(this);
    chip->show();
    chips_.append(chip);
    place(width(), true);
    updateGeometry();
}

void ChipFlow::clear()
{
    qDeleteAll(chips_);
    chips_.clear();
    updateGeometry();
}

QSize ChipFlow::sizeHint() const
{
    return {300, place(width() > 0 ? width() : 300, false)};
}

int ChipFlow::place(int w, bool move) const
{
    int x = 0, y = 0, line = 0;
    for (QWidget* c : chips_) {
        const QSize s = c->sizeHint();
        // Checking x > 0 keeps a chip wider than w alone on its own line. For example, with w =
        // 100 and 60-wide chips, the second chip would end at 126, so it wraps to y = height + 6.
        if (x > 0 && x + s.width() > w) {
            x = 0;
            y += line + 6;
            line = 0;
        }
        if (move)
            c->setGeometry(x, y, s.width(), s.height());
        x += s.width() + 6;
        line = std::max(line, s.height());
    }
    return y + line;
}

} // namespace tl
