/*
 * Paints a bar per day with tweened heights and a hover tooltip. setData maps logs onto the days
 * and records the heights shown at that moment as from_. It stores the new targets as to_ (1.0 for
 * a logged day, kStub otherwise) and restarts a 150 ms animation whose value t_ blends the two in
 * heightOf. paintEvent draws only the bars inside the dirty rectangle, thinned date labels and a
 * box above the hovered bar; mouse moves set hovered_ through barAt.
 */
#include "src/features/calendar/duty/duty_daily_chart.h"

#include "src/core/theme/app_theme.h"
#include "src/features/calendar/duty/duty_rules.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace tl {

namespace {
// Pixels reserved under the bars for the date labels; the bars use height() minus this.
constexpr qreal kLabelRow = 24;
// The value axis runs to 1.2, so a full bar (1.0) fills 1/1.2 of the bar area: at the fixed 200 px
// height that is 176 px of area and about 146.7 px of bar.
constexpr qreal kAxisTop = 1.2;
// Height value of a day without a log: about 7.3 px at the fixed widget height.
constexpr qreal kStub = 0.05;
} // namespace

DutyDailyChart::DutyDailyChart(QWidget* parent)
    : QWidget(parent)
    , anim_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("dutyDailyChart"));
    setMouseTracking(true);
    setFixedHeight(200);
    anim_->setDuration(150);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setEasingCurve(QEasingCurve::Linear);
    // Each animation step stores the new fraction and repaints, so heightOf follows t_.
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toReal();
        update();
    });
}

void DutyDailyChart::setData(QList<QDate> days, const QList<DutyRosterLog>& logs, bool dark)
{
    // The heights on screen are captured before the lists are replaced, so new data arriving
    // mid-animation starts from where the bars are now rather than jumping.
    QList<qreal> now;
    now.reserve(to_.size());
    for (int i = 0; i < to_.size(); ++i)
        now.append(heightOf(i));
    days_ = std::move(days);
    dark_ = dark;
    status_ = QList<std::optional<DutyLogStatus>>(days_.size());
    names_ = QList<QString>(days_.size());
    if (!days_.isEmpty())
        for (const DutyRosterLog& l : logs) {
            // A log is placed by its offset from the first day; the equality check drops it when
            // the days are not consecutive and the offset lands on another date. A later log for
            // the same date overwrites an earlier one.
            const qint64 i = days_.first().daysTo(l.dutyDate.date());
            if (i >= 0 && i < days_.size() && days_[i] == l.dutyDate.date()) {
                status_[i] = l.status.value();
                names_[i] = l.assignee ? l.assignee->displayName : QString();
            }
        }
    to_.clear();
    to_.reserve(days_.size());
    for (const auto& st : status_)
        to_.append(st ? 1.0 : kStub);
    from_ = now;
    // New bars beyond the old count start from 0 and grow; surplus old values are dropped.
    from_.resize(to_.size(), 0.0);
    // Bar indices may now mean other days, so the hover is cleared.
    hovered_ = -1;
    t_ = 0;
    // Stopping first makes start() restart from 0 even when an animation is still running.
    anim_->stop();
    anim_->start();
    update();
}

qreal DutyDailyChart::heightOf(int index) const
{
    const qreal a = index < from_.size() ? from_[index] : 0;
    const qreal b = index < to_.size() ? to_[index] : 0;
    // Linear blend: a bar going from 0.05 to 1.0 stands at 0.05 + 0.95 × 0.4 = 0.43 when t_ is
    // 0.4.
    return a + (b - a) * t_;
}

qreal DutyDailyChart::slotWidth() const
{
    // Every day gets an equal slot; 0 with no days keeps later divisions from using an empty
    // count.
    return days_.isEmpty() ? 0 : qreal(width()) / days_.size();
}

QRectF DutyDailyChart::barRect(int index) const
{
    const qreal chartHeight = height() - kLabelRow;
    const qreal w = duty::barWidth(int(days_.size()));
    // Uses the target value only, so the rectangle is where the bar ends, not where it is drawn
    // during the animation.
    const qreal h = (index < to_.size() ? to_[index] : 0) / kAxisTop * chartHeight;
    const qreal cx = (index + 0.5) * slotWidth();
    return QRectF(cx - w / 2, chartHeight - h, w, h);
}

int DutyDailyChart::barAt(QPoint point) const
{
    // Points in the label row or outside the widget give -1; any x inside a slot counts, not just
    // the bar itself.
    if (days_.isEmpty() || point.y() < 0 || point.y() > height() - kLabelRow || point.x() < 0 || point.x() >= width())
        return -1;
    // The clamp keeps a rounding at the right edge on the last day.
    return std::clamp(int(point.x() / slotWidth()), 0, int(days_.size()) - 1);
}

QStringList DutyDailyChart::tooltipLines(int index) const
{
    if (index < 0 || index >= days_.size())
        return {};
    const QDate d = days_[index];
    // A day without a log still gets two lines, the second saying there is no data.
    if (!status_[index])
        return {duty::dayText(d), QStringLiteral("Chưa có dữ liệu")};
    return {duty::dayText(d), duty::statusLabel(status_[index]) + QStringLiteral(" · ") + names_[index]};
}

void DutyDailyChart::hoverAt(QPoint point)
{
    const int i = barAt(point);
    if (i != hovered_) {
        hovered_ = i;
        update();
    }
}

void DutyDailyChart::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(event->position().toPoint());
}

void DutyDailyChart::leaveEvent(QEvent*)
{
    hovered_ = -1;
    update();
}

void DutyDailyChart::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const int n = int(days_.size());
    // With no days nothing is painted at all.
    if (n == 0)
        return;
    const qreal chartHeight = height() - kLabelRow;
    const qreal sw = slotWidth();
    const qreal w = duty::barWidth(n);
    const qreal radius = std::min<qreal>(4, w / 2);
    QColor stub = theme.mutedText;
    stub.setAlphaF(0.3);
    // Only slots touching the dirty rectangle are drawn, with one extra on each side.
    const int first = std::max(0, int(event->rect().left() / sw) - 1);
    const int last = std::min(n - 1, int(event->rect().right() / sw) + 1);
    p.setPen(Qt::NoPen);
    // Narrow bars of long periods are plain rectangles: rounding 2 px does not show, and a
    // custom range from 2020 has thousands of them.
    const bool plain = w <= 4;
    p.setRenderHint(QPainter::Antialiasing, !plain);
    for (int i = first; i <= last; ++i) {
        const QColor c = status_[i] ? duty::statusColor(status_[i], dark_) : stub;
        const qreal h = heightOf(i) / kAxisTop * chartHeight;
        // Bars whose animated height is still 0 (new days at the start of the animation) are
        // skipped.
        if (h <= 0)
            continue;
        const QRectF r((i + 0.5) * sw - w / 2, chartHeight - h, w, h);
        if (plain) {
            p.fillRect(r, c);
        } else if (h > radius * 2) {
            // Rounded top corners, square bottom.
            p.setBrush(c);
            // The rounded rectangle is 2 × radius + 1 tall and the plain rectangle starts radius
            // below the top, so they overlap; with radius 4 the rounded part is 9 px tall and the
            // square part starts 4 px down.
            p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), radius * 2 + 1), radius, radius);
            p.drawRect(QRectF(r.left(), r.top() + radius, r.width(), r.height() - radius));
        } else {
            p.fillRect(r, c);
        }
    }
    // Antialiasing is turned back on for the labels after the bar loop may have switched it off.
    p.setRenderHint(QPainter::Antialiasing);
    // The loop starts at the multiple of step at or below first, so a partial repaint labels the
    // same days as a full one.
    const int step = duty::labelStep(n);
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(theme.mutedText);
    qreal freeFrom = -1e9; // a label that would overlap the one before is left out
    for (int i = (first / step) * step; i <= last; i += step) {
        // The first and last labels stay inside the chart instead of being cut at its edges.
        const qreal left = std::clamp<qreal>(i * sw + sw / 2 - 20, 0, std::max<qreal>(0, width() - 40));
        if (left < freeFrom)
            continue;
        p.drawText(QRectF(left, chartHeight + 4, 40, kLabelRow - 4), Qt::AlignHCenter | Qt::AlignTop,
            days_[i].toString(QStringLiteral("dd/MM")));
        // The next label must start at least 2 px after this one ends.
        freeFrom = left + 42;
    }

    if (hovered_ >= 0 && hovered_ < n) {
        const QStringList lines = tooltipLines(hovered_);
        QFont small = font();
        small.setPixelSize(11);
        QFont bold = font();
        bold.setPixelSize(12);
        bold.setBold(true);
        // Text is measured wrapped in 120 px; the box is that width at most, plus 8 px padding on
        // each side.
        const QRectF textBox(0, 0, 120, 200);
        const QRectF r1 = QFontMetricsF(small).boundingRect(textBox, Qt::AlignHCenter | Qt::TextWordWrap, lines[0]);
        const QRectF r2 = QFontMetricsF(bold).boundingRect(textBox, Qt::AlignHCenter | Qt::TextWordWrap, lines[1]);
        const qreal boxW = std::min<qreal>(120, std::max(r1.width(), r2.width())) + 16;
        const qreal boxH = r1.height() + r2.height() + 12;
        const qreal cx = (hovered_ + 0.5) * sw;
        QRectF box(cx - boxW / 2,
            std::max<qreal>(0, chartHeight - heightOf(hovered_) / kAxisTop * chartHeight - boxH - 6), boxW, boxH);
        // Horizontally the box is kept inside the widget, so tooltips of edge bars shift inward.
        box.moveLeft(std::clamp(box.left(), 0.0, std::max<qreal>(0, width() - boxW)));
        p.setPen(Qt::NoPen);
        p.setBrush(dark_ ? QColor::fromRgba(0xFF1E293B) : QColor(Qt::white));
        p.drawRoundedRect(box, 8, 8);
        p.setPen(theme.mutedText);
        p.setFont(small);
        p.drawText(QRectF(box.left() + 8, box.top() + 6, boxW - 16, r1.height()), Qt::AlignHCenter | Qt::TextWordWrap,
            lines[0]);
        p.setPen(theme.strongText);
        p.setFont(bold);
        p.drawText(QRectF(box.left() + 8, box.top() + 6 + r1.height(), boxW - 16, r2.height()),
            Qt::AlignHCenter | Qt::TextWordWrap, lines[1]);
    }
}

} // namespace tl
