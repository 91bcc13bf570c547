/*
 * Paints the two kinds of rows in the leave list. The first is a section header with its count and
 * a chevron that can collapse the section; the second is a request tile with a type badge, a
 * status chip and three lines of text. Each row prepares its strings in its constructor and paints
 * only from stored fields.
 */
#include "src/features/leaves/views/leave_rows.h"

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/features/leaves/leave_rules.h"
#include "src/features/leaves/widgets/leave_widgets.h"

#include <QPainter>

namespace tl {

using namespace Qt::StringLiterals;

LeaveSectionRow::LeaveSectionRow(QString title, int count, bool collapsed)
    : title_(std::move(title))
    , count_(count)
    , collapsed_(collapsed)
{
}

QString LeaveSectionRow::text() const
{
    // For example, a title "X" with a count of 3 gives "X (3)".
    return title_ + u" ("_s + QString::number(count_) + u')';
}

void LeaveSectionRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    if (c.hovered)
        p.fillRect(QRect(0, 0, c.width, c.height), c.theme.scheme.surfaceContainerLow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(leavePixelFont(p.font(), 13, QFont::Bold));
    p.setPen(c.theme.mutedText);
    // Leaves 60 px at the right for the chevron.
    p.drawText(QRect(16, 0, c.width - 60, c.height), Qt::AlignVCenter | Qt::AlignLeft, text());
    // The chevron turned half a turn while collapsed.
    p.save();
    // Translating first makes the rotation turn the icon about its own centre, 26 px in from the
    // right edge.
    p.translate(c.width - 26, c.height / 2.0);
    if (collapsed_)
        p.rotate(180);
    AppIcons::paint(&p, QRectF(-8, -8, 16, 16), u"caret-down"_s, c.theme.mutedText);
    p.restore();
}

LeaveTileRow::LeaveTileRow(const LeaveRequest& r, bool showsRequester)
    : id_(r.id)
    , type_(r.type.value())
    , status_(r.status)
    , title_(r.typeLabel())
    , range_(r.rangeText())
    , person_(showsRequester ? u"Người xin: "_s + (r.requester ? r.requester->displayName : u"Nhân sự"_s)
                             : u"Duyệt: "_s + (r.approver ? r.approver->displayName : u"Người duyệt"_s))
{
}

void LeaveTileRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const AppTheme& theme = c.theme;
    if (c.hovered || c.pressed)
        p.fillRect(QRect(0, 0, c.width, c.height), theme.scheme.surfaceContainerLow);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = theme.scheme.primary;
    QColor tint = accent;
    tint.setAlphaF(0.12);
    // A 40 px circle, vertically centred at x 16. The icon is inset by 10 px, so it is drawn in a
    // 20 px square.
    const QRectF badge(16, (c.height - 40) / 2.0, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(badge);
    AppIcons::paint(&p, badge.adjusted(10, 10, -10, -10), leaves::leaveTypeIcon(type_), accent);
    const int chipRight = c.width - 16;
    p.setFont(leavePixelFont(p.font(), 12, QFont::Bold));
    // The chip is painted against chipRight and returns its width, which limits the text column.
    // For example, with a row 400 px wide and an 80 px chip, the width is 384 − 80 − 10 − 68 =
    // 226. The result is never less than 40.
    const int chipWidth = paintLeaveStatusChip(p, QRect(0, 0, chipRight, c.height), status_, theme.isDark());
    const int left = 68;
    const int width = std::max(40, chipRight - chipWidth - 10 - left);
    p.setFont(leavePixelFont(p.font(), 15, QFont::DemiBold));
    p.setPen(theme.strongText);
    p.drawText(QRect(left, 10, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(title_, Qt::ElideRight, width));
    p.setFont(leavePixelFont(p.font(), 12, QFont::Normal));
    p.setPen(theme.mutedText);
    p.drawText(QRect(left, 32, width, 17), Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(range_, Qt::ElideRight, width));
    p.drawText(QRect(left, 50, width, 17), Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(person_, Qt::ElideRight, width));
    // A 1 px divider along the bottom edge, starting under the text column.
    p.fillRect(QRectF(left, c.height - 1, c.width - left, 1), theme.line);
}

} // namespace tl
