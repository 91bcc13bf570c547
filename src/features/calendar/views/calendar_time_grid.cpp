/*
 * Draws the week and day time grid. It has a header row of days, optional rows for duty marks and
 * all-day chips, and a scrolling body that holds hour lines, event blocks and a line for the
 * current time. CalendarTimeGrid keeps one TimeGridData snapshot. buildTimeGridData rebuilds it
 * whenever the events, the month occurrences, the active duty roster or the duty mark of a shown
 * day changes, and the rows and the body only read it while painting or handling clicks. The grid
 * has no columns until setDays gives it days, and setDays renews the duty watch for each day
 * before it rebuilds. Taps on chips and blocks go through push to the calendar route provider, and
 * in the wide layout a tap on an empty slot opens the quick-create dialog.
 */
#include "src/features/calendar/views/calendar_time_grid.h"

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/features/calendar/calendar_dates.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/event_form_draft.h"
#include "src/features/calendar/widgets/quick_create_event_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tl {

using namespace timegrid;

namespace {
// Indexed by QDate::dayOfWeek() - 1, so Monday is index 0 and Sunday is index 6.
const QString kShortWeekdays[] = {QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("T4"),
    QStringLiteral("T5"), QStringLiteral("T6"), QStringLiteral("T7"), QStringLiteral("CN")};
constexpr int kChipHeight = 20;
constexpr int kChipGap = 2;

// Splits the width left after the label gutter evenly across the days and never returns less than
// zero. Zero days gives 0, which avoids dividing by zero. For example, a body 700 px wider than
// kLabelWidth showing 7 days gives 100 px columns.
qreal columnWidth(int totalWidth, int days)
{
    return days > 0 ? std::max(0.0, qreal(totalWidth - kLabelWidth) / days) : 0.0;
}

QFont sized(QFont f, qreal px, int weight)
{
    // Pixel sizes must be whole numbers, so fractional sizes are rounded: 10.5 becomes 11 and 11.5
    // becomes 12.
    f.setPixelSize(int(std::round(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

void drawChip(QPainter& p, const QRectF& r, const QColor& color, const QString& text, bool struck)
{
    QPainterPath path;
    path.addRoundedRect(r, 5, 5);
    // The chip is a 16% tint of the colour, and its text uses the full colour. The text is padded
    // 6 px on the left and 4 px on the right, then elided to fit. struck strikes the text out,
    // which is used for cancelled duty marks.
    p.fillPath(path, AppColors::withOpacity(color, 0.16));
    QFont f = sized(p.font(), 11, QFont::Bold);
    f.setStrikeOut(struck);
    p.setFont(f);
    p.setPen(color);
    const QRectF tr = r.adjusted(6, 0, -4, 0);
    p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(text, Qt::ElideRight, int(tr.width())));
}

// The rows above the body: days, duty marks and all-day chips, each one light painted widget.
class GridRow : public QWidget {
public:
    enum class Kind { Header, Duty, AllDay };
    GridRow(CalendarTimeGrid* grid, Kind kind)
        : QWidget(grid)
        , grid_(grid)
        , kind_(kind)
    {
        // The row paints only its cells and chips, not every pixel, so Qt is left to fill its
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    // The minimum width is 0, so the layout can shrink the row to any width while keeping the
    // height that rowHeight computes.
    QSize sizeHint() const override { return {kLabelWidth + 100, rowHeight()}; }
    QSize minimumSizeHint() const override { return {0, rowHeight()}; }

    // The body's width, not the row's: the body's scroll bar takes its share, and the columns
    // above must stand over the body's.
    int columnsWidth() const { return grid_->body() ? grid_->body()->width() : width(); }

    int rowHeight() const
    {
        const TimeGridData& d = grid_->data();
        switch (kind_) {
        case Kind::Header:
            return d.weekStyle() ? 52 : 40;
        case Kind::Duty:
            return kChipHeight + 8;
        case Kind::AllDay: {
            // The row is sized for the day with the most chips and is never shorter than one chip.
            // For example, 3 chips give 3 × 22 − 2 + 8 = 72 px, and days with no chips give 28 px.
            qsizetype most = 1;
            for (const auto& list : d.allDay)
                most = std::max(most, list.size());
            return int(most) * (kChipHeight + kChipGap) - kChipGap + 8;
        }
        }
        return 0;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TimeGridData& d = grid_->data();
        const AppTheme& theme = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Columns are measured against the body's width so that each cell lines up with the body
        // column below it.
        const qreal w = columnWidth(columnsWidth(), int(d.days.size()));
        const QDate today = QDate::currentDate();
        for (int i = 0; i < d.days.size(); ++i) {
            const QRectF cell(kLabelWidth + i * w, 0, w, height());
            // In week style, each column gets a 1 px separator on its left edge, in both these
            // rows and the body.
            if (d.weekStyle())
                p.fillRect(QRectF(cell.left(), 0, 1, height()), theme.line);
            if (kind_ == Kind::Header)
                paintHeader(p, theme, cell, d.days[i], d.days[i] == today, d.weekStyle());
            else if (kind_ == Kind::Duty && d.duty.value(i)) {
                const DutyDayMark& m = *d.duty[i];
                drawChip(p, cell.adjusted(3, 4, -3, -4), dutyStatusColor(m.logStatus), QStringLiteral("📋 ") + m.name,
                    m.cancelled);
            } else if (kind_ == Kind::AllDay) {
                // All-day chips stack from y = 4, each 22 px below the one before.
                // mouseReleaseEvent uses the same spacing to find which chip was hit.
                qreal y = 4;
                for (const EventOccurrence& o : d.allDay.value(i)) {
                    drawChip(p, QRectF(cell.left() + 3, y, w - 6, kChipHeight), eventColor(o.eventId),
                        d.titleOf(o.eventId), false);
                    y += kChipHeight + kChipGap;
                }
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const TimeGridData& d = grid_->data();
        const qreal w = columnWidth(columnsWidth(), int(d.days.size()));
        // Clicks in the label gutter, or clicks when there are no columns, do nothing.
        if (w <= 0 || event->position().x() < kLabelWidth)
            return;
        const int i = int((event->position().x() - kLabelWidth) / w);
        if (i < 0 || i >= d.days.size())
            return;
        // A duty row click opens the roster only when that day has a mark and a roster id is
        // known.
        if (kind_ == Kind::Duty && d.duty.value(i) && !d.rosterId.isEmpty()) {
            grid_->push(QStringLiteral("/duty-roster/") + d.rosterId);
        } else if (kind_ == Kind::AllDay) {
            // The chip index reverses the paint spacing: y = 30 gives (30 − 4) / 22, which
            // truncates to 1, the second chip. A click in a gap picks the chip above it, and a y
            // inside the top 4 px truncates toward zero and still picks the first chip.
            const int k = int((event->position().y() - 4) / (kChipHeight + kChipGap));
            const auto list = d.allDay.value(i);
            if (k >= 0 && k < list.size())
                grid_->push(QStringLiteral("/calendar/") + list[k].eventId);
        }
    }

private:
    void paintHeader(QPainter& p, const AppTheme& theme, const QRectF& cell, QDate day, bool today, bool week)
    {
        const QColor green = QColor::fromRgba(kCalendarGreen);
        // The single-day header is one bold line, elided with 8 px to spare. Only its colour marks
        // today.
        if (!week) {
            p.setFont(sized(font(), 14, QFont::Bold));
            p.setPen(today ? green : theme.strongText);
            p.drawText(cell, Qt::AlignCenter,
                p.fontMetrics().elidedText(dayHeadline(day), Qt::ElideRight, int(cell.width()) - 8));
            return;
        }
        p.setFont(sized(font(), 11, QFont::Normal));
        p.setPen(theme.mutedText);
        p.drawText(QRectF(cell.left(), 4, cell.width(), 16), Qt::AlignCenter, kShortWeekdays[day.dayOfWeek() - 1]);
        // In week style, the day number sits in a 24 px circle under the weekday. For today the
        // circle is filled green and the number is white.
        const QRectF circle(cell.center().x() - 12, 22, 24, 24);
        if (today) {
            p.setPen(Qt::NoPen);
            p.setBrush(green);
            p.drawEllipse(circle);
        }
        p.setFont(sized(font(), 13, QFont::DemiBold));
        p.setPen(today ? QColor(Qt::white) : theme.strongText);
        p.drawText(circle, Qt::AlignCenter, QString::number(day.day()));
    }

    CalendarTimeGrid* grid_;
    Kind kind_;
};

} // namespace

// The scrolling body: hour labels, hour lines, blocks and the now line in one paint.
class TimeGridBody : public QWidget {
public:
    explicit TimeGridBody(CalendarTimeGrid* grid)
        : grid_(grid)
    {
        // The body is always one full day tall, and the scroll area shows a window onto it.
        setFixedHeight(kDayHeight);
        setMouseTracking(false);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The header and chip rows size their columns from the body's width, so they must repaint
        // whenever the body resizes, for example when its scroll bar appears.
        for (QWidget* row : grid_->findChildren<GridRow*>(Qt::FindDirectChildrenOnly))
            row->update();
    }

    void paintEvent(QPaintEvent* event) override
    {
        const TimeGridData& d = grid_->data();
        const AppTheme& theme = AppTheme::of(this);
        QPainter p(this);
        const QRect clip = event->rect();
        p.fillRect(clip, theme.pageBackground);
        const qreal w = columnWidth(width(), int(d.days.size()));

        const QFont label = sized(font(), 10, QFont::Normal);
        p.setFont(label);
        p.setPen(theme.mutedText);
        for (int h = 1; h < 24; ++h) {
            const int y = h * kHourHeight;
            // Labels more than 10 px outside the dirty rectangle are skipped. Hour 0 gets no
            // label, so none is drawn at the top edge.
            if (y + 10 < clip.top() || y - 10 > clip.bottom())
                continue;
            p.drawText(QRectF(0, y - 7, kLabelWidth - 6, 14), Qt::AlignRight | Qt::AlignTop, hourLabel(h));
        }
        for (int h = 0; h < 24; ++h)
            p.fillRect(QRectF(kLabelWidth, h * kHourHeight, width() - kLabelWidth, 1), theme.line);

        p.setRenderHint(QPainter::Antialiasing);
        const QFont timeFont = sized(font(), 10, QFont::Bold);
        const QFont compactFont = sized(font(), 10.5, QFont::Bold);
        const QFont titleFont = sized(font(), 11.5, QFont::DemiBold);
        for (int i = 0; i < d.days.size(); ++i) {
            const qreal left = kLabelWidth + i * w;
            if (d.weekStyle())
                p.fillRect(QRectF(left, 0, 1, kDayHeight), theme.line);
            if (w <= 0)
                continue;
            for (const LaidOccurrence& laid : d.timed[i]) {
                const QRectF r = blockRect(laid, d.days[i], w).translated(left, 0);
                // Blocks outside the dirty rectangle, and blocks with no width, are skipped.
                if (!r.intersects(clip) || r.width() <= 0)
                    continue;
                const QColor color = eventColor(laid.at.eventId);
                QPainterPath box;
                box.addRoundedRect(r, 6, 6);
                p.fillPath(box, AppColors::withOpacity(color, 0.18));
                p.save();
                // Clipping to the rounded box keeps the 3 px accent bar inside the rounded
                // corners.
                p.setClipPath(box);
                p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), color);
                // A compact block shows only its title. A full block shows the start time, then
                // the title on one line, or on two lines when the block is taller than 50 px.
                const bool compact = blockIsCompact(r);
                const QRectF inner = r.adjusted(3 + (compact ? 3 : 6), 2, -(compact ? 3 : 6), -2);
                const QString title = d.titleOf(laid.at.eventId);
                if (compact) {
                    p.setFont(compactFont);
                    p.setPen(color);
                    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                        p.fontMetrics().elidedText(title, Qt::ElideRight, int(inner.width())));
                } else {
                    p.setFont(timeFont);
                    p.setPen(color);
                    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, laid.at.start.toString(QStringLiteral("HH:mm")));
                    const int top = p.fontMetrics().height();
                    p.setFont(titleFont);
                    p.setPen(theme.strongText);
                    const QFontMetrics fm = p.fontMetrics();
                    const int lines = r.height() > 50 ? 2 : 1;
                    const QRectF tr(inner.left(), inner.top() + top, inner.width(), fm.height() * lines);
                    QString text = title;
                    if (lines == 1 || fm.horizontalAdvance(title) <= tr.width())
                        text = fm.elidedText(title, Qt::ElideRight, int(tr.width()));
                    else {
                        // Two lines: wrap the first, elide the rest.
                        int cut = int(title.size());
                        while (cut > 0 && fm.horizontalAdvance(title.left(cut)) > tr.width())
                            cut = int(title.lastIndexOf(QLatin1Char(' '), cut - 1));
                        if (cut <= 0)
                            cut = int(fm.elidedText(title, Qt::ElideNone, int(tr.width())).size());
                        text = title.left(cut) + QLatin1Char('\n')
                            + fm.elidedText(title.mid(cut).trimmed(), Qt::ElideRight, int(tr.width()));
                    }
                    p.drawText(tr, Qt::AlignLeft | Qt::AlignTop, text);
                }
                p.restore();
            }
        }

        // The now line is drawn only when today is one of the shown days. Its y is the minute of
        // the day, so 14:30 gives 870.
        const QDateTime now = QDateTime::currentDateTime();
        const int today = int(d.days.indexOf(now.date()));
        if (today >= 0 && w > 0) {
            const QColor red = QColor::fromRgba(kCalendarRed);
            const qreal y = now.time().hour() * 60 + now.time().minute();
            const qreal left = kLabelWidth + today * w;
            p.fillRect(QRectF(left, y - 0.75, w, 1.5), red);
            p.setPen(Qt::NoPen);
            p.setBrush(red);
            p.drawEllipse(QRectF(left - 4, y - 4, 8, 8));
            p.setFont(timeFont);
            p.setPen(red);
            p.drawText(
                QRectF(left + 4, y - 15, w, 13), Qt::AlignLeft | Qt::AlignTop, now.toString(QStringLiteral("HH:mm")));
        }
    }

    void mousePressEvent(QMouseEvent* event) override { pressAt_ = event->position(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only left-button releases within 8 px (Manhattan distance) of the press count as taps,
        // so drag gestures that scroll the body do not open anything.
        if ((event->position() - pressAt_).manhattanLength() < 8 && event->button() == Qt::LeftButton)
            grid_->tapBody(event->position());
    }

private:
    CalendarTimeGrid* grid_;
    QPointF pressAt_;
};

bool TimeGridData::hasDuty() const
{
    // The duty row needs both a roster id and at least one marked day. Marks without a roster do
    // not show it.
    return !rosterId.isEmpty() && std::any_of(duty.begin(), duty.end(), [](const auto& m) { return m.has_value(); });
}

bool TimeGridData::hasAllDay() const
{
    return std::any_of(allDay.begin(), allDay.end(), [](const auto& l) { return !l.isEmpty(); });
}

QString TimeGridData::titleOf(const QString& eventId) const
{
    // Ids without a loaded event, which buildTimeGridData files as timed, fall back to the generic
    // label.
    return titles.value(eventId, QStringLiteral("Sự kiện"));
}

TimeGridData buildTimeGridData(const QList<QDate>& days, const MonthMap& map,
    const QHash<QString, CalendarEvent>& events, const QList<std::optional<DutyDayMark>>& duty, const QString& rosterId)
{
    TimeGridData d;
    d.days = days;
    d.rosterId = rosterId;
    d.duty = duty;
    // The marks are padded with empty entries, or cut, to match the number of days, so the rows
    // can index them by column.
    d.duty.resize(days.size());
    for (const QDate& day : days) {
        QList<EventOccurrence> timed, allDay;
        // A day's occurrences are split in two. Known all-day events become chips, and everything
        // else, including occurrences whose event is not in the map, becomes a timed block laid
        // out by layoutOverlaps.
        for (const EventOccurrence& o : map.value(day)) {
            const auto it = events.constFind(o.eventId);
            if (it != events.constEnd()) {
                d.titles.insert(o.eventId, it->title);
                if (it->allDay) {
                    allDay.append(o);
                    continue;
                }
            }
            timed.append(o);
        }
        d.timed.append(layoutOverlaps(timed));
        d.allDay.append(allDay);
    }
    return d;
}

CalendarTimeGrid::CalendarTimeGrid(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new GridRow(this, GridRow::Kind::Header);
    dutyRow_ = new GridRow(this, GridRow::Kind::Duty);
    dutyRow_->setObjectName(QStringLiteral("timeGridDutyRow"));
    allDayRow_ = new GridRow(this, GridRow::Kind::AllDay);
    allDayRow_->setObjectName(QStringLiteral("timeGridAllDayRow"));
    dutyLine_ = new Divider(this);
    allDayLine_ = new Divider(this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // With widgetResizable, the body's width follows the viewport, and columnWidth depends on that
    // width. The horizontal bar is turned off because the columns always fit.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new TimeGridBody(this);
    body_->setObjectName(QStringLiteral("timeGridBody"));
    scroll_->setWidget(body_);
    column->addWidget(header_);
    column->addWidget(new Divider(this));
    column->addWidget(dutyRow_);
    column->addWidget(dutyLine_);
    column->addWidget(allDayRow_);
    column->addWidget(allDayLine_);
    column->addWidget(scroll_, 1);

    tick_ = new QTimer(this);
    tick_->setInterval(60 * 1000);
    // The body is repainted once a minute so the now line and its time label move forward.
    connect(tick_, &QTimer::timeout, body_, qOverload<>(&QWidget::update));
    tick_->start();

    // Any of these three providers changing rebuilds the whole snapshot from the current days and
    // duty marks.
    auto again = [this](const auto&) { rebuild(); };
    state::watch(this, container_, eventsByIdProvider, again);
    state::watch(this, container_, monthOccurrencesProvider, again);
    state::watch(this, container_, activeDutyRosterProvider, again);
}

void CalendarTimeGrid::setDays(const QList<QDate>& days)
{
    // Returning early when the days have not changed keeps the watches, the data and the scroll
    // position as they are.
    if (days == data_.days)
        return;
    data_.days = days;
    rewatchDays();
    rebuild();
    // The scroll is deferred by one event-loop pass so the layout can size the scroll area first
    // and the bar's maximum is up to date. The QPointer skips the call if the grid is destroyed in
    // the meantime.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self)
            self->scrollToStart();
    });
}

void CalendarTimeGrid::rewatchDays()
{
    // The old watch objects are deleted before new ones are made, so a day that is no longer shown
    // stops triggering rebuilds. The marks are reset to empty, one per day.
    for (const auto& w : dayWatches_)
        delete w.data();
    dayWatches_.clear();
    duty_ = QList<std::optional<DutyDayMark>>(data_.days.size());
    for (int i = 0; i < data_.days.size(); ++i) {
        dayWatches_.append(state::watch(
            this, container_, dutyDayMarkProvider(data_.days[i]), [this, i](const std::optional<DutyDayMark>& mark) {
                // Each watch captures its column index. A mark that has not changed, or an index
                // beyond the current list, does not trigger a rebuild.
                if (i < duty_.size() && duty_[i] != mark) {
                    duty_[i] = mark;
                    rebuild();
                }
            }));
    }
}

void CalendarTimeGrid::rebuild()
{
    const auto roster = currentDutyRoster(container_.read(activeDutyRosterProvider));
    data_ = buildTimeGridData(data_.days, container_.read(monthOccurrencesProvider),
        container_.read(eventsByIdProvider), duty_, roster ? roster->id : QString());
    // The separator lines follow the visibility of their rows. Fixed heights are set again because
    // the all-day row's height depends on the chip count.
    dutyRow_->setVisible(data_.hasDuty());
    dutyLine_->setVisible(data_.hasDuty());
    allDayRow_->setVisible(data_.hasAllDay());
    allDayLine_->setVisible(data_.hasAllDay());
    for (QWidget* row : {header_, dutyRow_, allDayRow_}) {
        row->setFixedHeight(static_cast<GridRow*>(row)->rowHeight());
        row->update();
    }
    body_->update();
}

QRectF CalendarTimeGrid::columnRect(int dayIndex) const
{
    // This uses the same width rule as TimeGridBody::paintEvent, so the rectangles used for hit
    // tests match the blocks as painted.
    const qreal w = columnWidth(body_->width(), int(data_.days.size()));
    return QRectF(kLabelWidth + dayIndex * w, 0, w, kDayHeight);
}

QRectF CalendarTimeGrid::blockRectInBody(int dayIndex, int laidIndex) const
{
    const QRectF col = columnRect(dayIndex);
    return blockRect(data_.timed[dayIndex][laidIndex], data_.days[dayIndex], col.width()).translated(col.left(), 0);
}

void CalendarTimeGrid::tapBody(QPointF pos)
{
    const qreal w = columnWidth(body_->width(), int(data_.days.size()));
    if (w <= 0 || pos.x() < kLabelWidth)
        return;
    // The index is clamped to the last column, so an x just past the final column edge still maps
    // to a day.
    const int i = std::min(int((pos.x() - kLabelWidth) / w), int(data_.days.size()) - 1);
    // Later blocks are drawn on top, so they take the tap first.
    for (int k = int(data_.timed[i].size()) - 1; k >= 0; --k)
        if (blockRectInBody(i, k).contains(pos)) {
            push(QStringLiteral("/calendar/") + data_.timed[i][k].at.eventId);
            return;
        }
    // A tap on empty space creates an event only in the wide layout. In the narrow layout it does
    // nothing.
    if (!isWideLayout(this))
        return;
    // The tapped y is turned into a slot of that day. The slot is emitted first, then the
    // quick-create dialog opens for the same range.
    const InstantRange slot = slotAt(data_.days[i], pos.y());
    emit slotTapped(slot.start, slot.end);
    showQuickCreateEventDialog(this, slot.start, slot.end);
}

void CalendarTimeGrid::scrollToStart()
{
    const int hour = firstVisibleHour(data_.days, QDateTime::currentDateTime());
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The target is firstVisibleHour times kHourHeight, capped at the bar's maximum so that late
    // hours do not scroll past the end.
    bar->setValue(std::min(hour * kHourHeight, bar->maximum()));
}

void CalendarTimeGrid::push(const QString& location)
{
    // When the provider holds an empty route, the tap is dropped.
    if (const CalendarPushRoute push = container_.read(calendarPushRouteProvider))
        push(this, location, {});
}

} // namespace tl
