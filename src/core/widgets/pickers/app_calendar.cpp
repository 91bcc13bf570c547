/*
 * Builds the date picker that AppCalendar shows, top to bottom: a summary line with an optional
 * time box, a sideways-scrolling row of chips, a month header with previous and next buttons, a
 * grid of day cells, and the Clear, Cancel and Done buttons. The choice lives in sel_: tapDay,
 * changeMonth and applyPreset change it, and refresh then pushes it into the summary, the month
 * title, the chip styles and CalendarDayGrid. Single mode emits dateSubmitted from Done. Range
 * mode emits rangeSubmitted from Done, or at once when a preset chip is tapped. applyStyle
 * rebuilds the styles whenever the palette's darkness differs from what was last styled.
 */
#include "src/core/widgets/pickers/app_calendar.h"

#include "src/core/theme/app_colors.h"
#include "src/core/widgets/pickers/app_month_grid.h"
#include "src/core/widgets/pickers/picker_fonts.h"
#include "src/core/widgets/pickers/picker_icons.h"
#include "src/core/widgets/pickers/picker_palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace tl {

using namespace pickers;
using namespace Qt::StringLiterals;

namespace {
// The largest side of a day cell in px. The grid's cells and the body's width stop growing at this
// limit.
constexpr int kMaxDayCell = 52;
} // namespace

// ---------------------------------------------------------------------------------------------
// The summary: a calendar icon and the current choice on one line, cut with an ellipsis.

class SummaryBox : public QWidget {
public:
    explicit SummaryBox(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(u"Ngày đã chọn"_s);
    }
    void setText(const QString& text)
    {
        // Unchanged text returns early, skipping the accessibility update and the repaint that
        // every refresh would otherwise cause.
        if (text == text_)
            return;
        text_ = text;
        setAccessibleDescription(text);
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override { return QSize(160, 40); }
    QSize minimumSizeHint() const override { return QSize(60, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Pal pal = Pal::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.fieldFill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // The icon sits 10 px in from the left; the text starts at 36 px and leaves 10 px on the
        // right, elided to fit.
        paintPickerIcon(p, QRectF(10, (height() - 18) / 2.0, 18, 18), PickerIcon::calendar, pal.secondary);
        const QFont font = pickerFont(this, 14, QFont::DemiBold);
        p.setFont(font);
        p.setPen(pal.strong);
        const QRectF textRect(36, 0, width() - 46, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(font).elidedText(text_, Qt::ElideRight, textRect.width()));
    }

private:
    QString text_;
};

// ---------------------------------------------------------------------------------------------
// The picker's own six weeks of square day cells, with the range band and blocked days.

class CalendarDayGrid : public QWidget {
public:
    CalendarDayGrid(AppCalendar* calendar, QWidget* parent)
        : QWidget(parent)
        , calendar_(calendar)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Height follows width, so the cells stay square while there is room for them.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setFocusPolicy(Qt::ClickFocus);
        // The days shown come from the month in the calendar's selection; sync rebuilds them after
        // that month changes.
        days_ = monthGridDays(calendar_->selection().month);
    }

    std::function<void(QDate)> onTap;

    void sync()
    {
        days_ = monthGridDays(calendar_->selection().month);
        update();
    }
    QRect dayRect(QDate day) const
    {
        // Only a day on the current grid has a rectangle; any other day gives an empty QRect.
        const auto it = std::find(days_.begin(), days_.end(), day);
        if (it == days_.end())
            return {};
        return cellRect(int(it - days_.begin())).toAlignedRect();
    }

    bool hasHeightForWidth() const override { return true; }
    // The full height is one cell side per row, where the side is the width divided by the
    // columns, capped at kMaxDayCell.
    int heightForWidth(int w) const override { return qRound(sideForWidth(w) * kGridRows); }
    QSize sizeHint() const override { return QSize(7 * 44, 6 * 44); }
    QSize minimumSizeHint() const override { return QSize(7 * 28, 6 * 28); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Pal pal = Pal::of(this);
        const auto& sel = calendar_->selection();
        const QDate today = QDate::currentDate();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont normal = pickerFont(this, 14, QFont::Normal);
        const QFont bold = pickerFont(this, 14, QFont::Bold);
        const qreal rowHeight = cellRect(0).height();
        // The circle's diameter is the smaller of cell width and row height, less 6 px, and never
        // more than 38. Squeezed rows therefore shrink the circles too.
        const qreal d = std::min(std::min(cellRect(0).width(), rowHeight) - 6, 38.0);
        for (int i = 0; i < kGridDays; ++i) {
            const QDate day = days_[i];
            const QRectF cell = cellRect(i);
            const QRectF circle(cell.center().x() - d / 2, cell.center().y() - d / 2, d, d);
            // The band is the row height less 4 px. On the start day it begins at the cell's
            // centre and on the end day it stops there, so the band runs between the two circles.
            if (sel.inBand(day)) {
                QRectF band(cell.left(), cell.center().y() - (rowHeight - 4) / 2, cell.width(), rowHeight - 4);
                if (day == sel.start)
                    band.setLeft(cell.center().x());
                if (day == *sel.end)
                    band.setRight(cell.center().x());
                p.fillRect(band, pal.band);
            }
            const bool selected = sel.isSelected(day);
            const bool blocked = calendar_->isDayBlocked(day);
            const bool inMonth = day.month() == sel.month.month() && day.year() == sel.month.year();
            if (selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(pal.accent);
                p.drawEllipse(circle);
            }
            QColor color;
            bool strong = false;
            // Text colour by priority: selected days are white on the accent, then blocked days
            // and days outside the month are muted, then today is accent and bold, else the normal
            // day colour.
            if (selected) {
                color = Qt::white;
                strong = true;
            } else if (blocked || !inMonth) {
                color = pal.muted;
            } else if (day == today) {
                color = pal.accent;
                strong = true;
            } else {
                color = pal.dayText;
            }
            p.setFont(strong ? bold : normal);
            p.setPen(color);
            p.drawText(circle, Qt::AlignCenter, QString::number(day.day()));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A tap counts only when the left button is pressed and released in the same cell.
        // pressed_ holds the pressed cell until the release.
        pressed_ = indexAt(event->position());
        QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int index = indexAt(event->position());
        const int pressed = pressed_;
        pressed_ = -1;
        if (event->button() != Qt::LeftButton || index < 0 || index != pressed)
            return;
        // Blocked days are refused here as well as in tapDay.
        if (calendar_->isDayBlocked(days_[index]))
            return;
        if (onTap)
            onTap(days_[index]);
    }

private:
    static qreal sideForWidth(int w) { return std::min(w / qreal(kGridColumns), qreal(kMaxDayCell)); }
    // In a window too short for the whole picker the layout gives the grid less than its
    // preferred height: the rows get lower with it, so all six weeks stay on screen and tappable,
    // while the columns stay under the weekday labels.
    QRectF cellRect(int index) const
    {
        const qreal side = sideForWidth(width());
        const qreal rowHeight = std::min(side, height() / qreal(kGridRows));
        // When the width is more than the capped side times the columns, the spare width is split
        // evenly, so the columns are centred.
        const qreal left = (width() - side * kGridColumns) / 2;
        return QRectF(left + (index % kGridColumns) * side, (index / kGridColumns) * rowHeight, side, rowHeight);
    }
    int indexAt(QPointF pos) const
    {
        // A linear search over the cells. Positions in the side margins or below the last row give
        // -1.
        for (int i = 0; i < kGridDays; ++i)
            if (cellRect(i).contains(pos))
                return i;
        return -1;
    }

    AppCalendar* calendar_;
    std::array<QDate, kGridDays> days_;
    int pressed_ = -1;
};

// ---------------------------------------------------------------------------------------------

namespace {
QWidget* makeDivider(QWidget* parent)
{
    // A 1 px line whose colour applyStyle sets through a style sheet. WA_StyledBackground lets
    // that background paint on a plain QWidget.
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setObjectName(u"pickerDivider"_s);
    line->setAttribute(Qt::WA_StyledBackground);
    return line;
}

using AppColors::css;
} // namespace

AppCalendar::AppCalendar(AppCalendarOptions options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_StyledBackground, false);
    // A dialog gives the picker its full width; the grid's cells follow it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    today_ = QDate::currentDate();
    // Range mode starts from initialRange, or from a range of today only, and keeps the given
    // preset id.
    const bool range = options_.mode == CalendarMode::range;
    sel_.range = range;
    if (range) {
        sel_.start = options_.initialRange ? options_.initialRange->start : today_;
        sel_.end = options_.initialRange ? options_.initialRange->end : today_;
        sel_.presetId = options_.initialPresetId;
    } else {
        // The days and the time box are local; a value given in UTC or with an offset is shown
        // (and returned unchanged) as the local day and time of the same instant.
        const QDateTime initial = options_.initial ? options_.initial->toLocalTime()
                                                   : atTime(today_, QTime(std::clamp(options_.defaultHour, 0, 23), 0));
        // Seconds and milliseconds are dropped; only the hour and minute are kept.
        time_ = QTime(initial.time().hour(), initial.time().minute());
        sel_.start = initial.date();
    }
    // The grid opens on the month of the start day.
    sel_.month = firstOfMonth(sel_.start);
    // refresh, changeEvent and event() all check grid_, so nothing is styled or refreshed before
    // buildUi has made the grid.
    buildUi();
    refresh();
}

AppCalendar::~AppCalendar() = default;

void AppCalendar::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);

    if (options_.title) {
        title_ = new QLabel(*options_.title, this);
        title_->setObjectName(u"pickerTitle"_s);
        title_->setWordWrap(true);
        column->addWidget(title_);
    }

    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(8);
    summary_ = new SummaryBox(this);
    summaryRow->addWidget(summary_, 1);
    // The time box exists only for a single date with withTime, so every later use checks timeBox_
    // for null.
    if (options_.mode == CalendarMode::single && options_.withTime) {
        timeBox_ = new QLineEdit(this);
        timeBox_->setObjectName(u"pickerTimeBox"_s);
        timeBox_->setAccessibleName(u"Giờ"_s);
        timeBox_->setAlignment(Qt::AlignCenter);
        timeBox_->setFixedSize(104, 40);
        timeBox_->setInputMethodHints(Qt::ImhTime | Qt::ImhPreferNumbers);
        timeBox_->setText(fmtTime(time_));
        // The leading action only holds the clock icon, which applyStyle fills in.
        clockIcon_ = timeBox_->addAction(QIcon(), QLineEdit::LeadingPosition);
        // The filter sees the box lose focus and commits the typed time at that moment.
        timeBox_->installEventFilter(this);
        // Each keystroke updates time_ when the text parses; text that does not parse leaves the
        // previous time.
        connect(timeBox_, &QLineEdit::textChanged, this, [this](const QString& text) { applyTime(text); });
        connect(timeBox_, &QLineEdit::returnPressed, this, [this] { commitTime(); });
        summaryRow->addWidget(timeBox_);
    }
    column->addLayout(summaryRow);

    chipScroll_ = new QScrollArea(this);
    chipScroll_->setObjectName(u"pickerChips"_s);
    chipScroll_->setFrameShape(QFrame::NoFrame);
    // The row scrolls sideways by wheel (see eventFilter); a scrollbar would cover the chips.
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setWidgetResizable(true);
    // Both the scroll area and its inner widget are made transparent, so the sheet's surface shows
    // behind the chips.
    chipScroll_->setStyleSheet(u"QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"_s);
    chipScroll_->viewport()->setAutoFillBackground(false);
    // The filter on the viewport turns wheel steps into sideways scrolling.
    chipScroll_->viewport()->installEventFilter(this);
    chipRow_ = new QWidget(chipScroll_);
    chipRow_->setObjectName(u"pickerChipRow"_s);
    chipRow_->setAutoFillBackground(false);
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(8);
    chipScroll_->setWidget(chipRow_);
    column->addWidget(chipScroll_);
    // buildChips needs chipRow_, chipLayout_ and chipScroll_, so it runs only after they are made.
    buildChips();

    dividers_.append(makeDivider(this));
    column->addWidget(dividers_.back());

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    monthTitle_ = new QLabel(this);
    monthTitle_->setObjectName(u"pickerMonthTitle"_s);
    header->addWidget(monthTitle_, 1);
    prev_ = new QPushButton(this);
    prev_->setObjectName(u"pickerPrevMonth"_s);
    prev_->setAccessibleName(u"Tháng trước"_s);
    next_ = new QPushButton(this);
    next_->setObjectName(u"pickerNextMonth"_s);
    next_->setAccessibleName(u"Tháng sau"_s);
    for (auto* b : {prev_, next_}) {
        b->setFixedSize(34, 34);
        b->setIconSize(QSize(18, 18));
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        header->addWidget(b);
    }
    connect(prev_, &QPushButton::clicked, this, [this] { changeMonth(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { changeMonth(1); });
    column->addLayout(header);

    // The weekday row and the days share one column width; a wide sheet centres them rather
    // than blowing the cells up.
    auto* body = new QWidget(this);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The body is capped at kMaxDayCell per column, the same cap as the grid's cells, so the
    // weekday labels stay over their days.
    body->setMaximumWidth(kGridColumns * kMaxDayCell);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(2);
    bodyLayout->addWidget(new AppMonthWeekdayRow(false, body));
    grid_ = new CalendarDayGrid(this, body);
    grid_->setObjectName(u"pickerDayGrid"_s);
    grid_->onTap = [this](QDate day) { tapDay(day); };
    bodyLayout->addWidget(grid_);
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    // A stretch of 1000 against 1 on each side gives the body nearly all the width up to its
    // maximum. Past that maximum, the two side stretches centre it.
    centred->addWidget(body, 1000);
    centred->addStretch(1);
    column->addLayout(centred);

    dividers_.append(makeDivider(this));
    column->addWidget(dividers_.back());

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Clear is offered only for a single date. It emits clearPressed and leaves the selection as
    // it is.
    if (options_.showClear && options_.mode == CalendarMode::single) {
        clear_ = new QPushButton(u"Xoá"_s, this);
        clear_->setObjectName(u"pickerClear"_s);
        connect(clear_, &QPushButton::clicked, this, [this] { emit clearPressed(); });
        buttons->addWidget(clear_);
    }
    buttons->addStretch(1);
    cancel_ = new QPushButton(u"Huỷ"_s, this);
    cancel_->setObjectName(u"pickerCancel"_s);
    connect(cancel_, &QPushButton::clicked, this, [this] { emit cancelPressed(); });
    done_ = new QPushButton(u"Xong"_s, this);
    done_->setObjectName(u"pickerDone"_s);
    connect(done_, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(cancel_);
    buttons->addWidget(done_);
    // clear_ stays null unless it was created above, hence the skip.
    for (auto* b : {clear_, cancel_, done_}) {
        if (!b)
            continue;
        // Enter in the time box normalises the time; it must never press a button.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumHeight(38);
        b->setCursor(Qt::PointingHandCursor);
    }
    column->addLayout(buttons);
    // Styling runs last because it touches every widget made here, and it ends with a refresh.
    applyStyle();
}

void AppCalendar::buildChips()
{
    // The chips are deleted and rebuilt from scratch. In single mode, chipDays_ stays aligned
    // index for index with chips_.
    qDeleteAll(chips_);
    chips_.clear();
    chipDays_.clear();
    QStringList labels;
    if (options_.mode == CalendarMode::single) {
        // Single mode takes its chips from quickChoices within firstDate and lastDate, each chip
        // carrying its day. Range mode labels its chips from the presets.
        for (const auto& choice : quickChoices(today_, options_.firstDate, options_.lastDate)) {
            labels << choice.label;
            chipDays_ << choice.day;
        }
    } else {
        for (const auto& preset : options_.presets)
            labels << preset.label;
    }
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new QPushButton(labels[i], chipRow_);
        chip->setObjectName(u"pickerChip"_s);
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(32);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Each chip captures its index and reads chipDays_ or the presets only when clicked.
        connect(chip, &QPushButton::clicked, this, [this, i] {
            if (options_.mode == CalendarMode::single)
                tapDay(chipDays_.at(i));
            else
                applyPreset(i);
        });
        chipLayout_->addWidget(chip);
        chips_ << chip;
    }
    chipLayout_->addStretch(1);
    chipScroll_->setVisible(!chips_.isEmpty());
    // With no chips the row is hidden and given no height, so the layout keeps no gap for it.
    chipScroll_->setFixedHeight(chips_.isEmpty() ? 0 : 36);
}

void AppCalendar::applyStyle()
{
    // A change event raised while styling could call applyStyle again; the flag makes that nested
    // call return at once.
    if (styling_)
        return;
    styling_ = true;
    const Pal pal = Pal::of(this);
    // styledDark_ records the darkness last styled for, so event() restyles only when the darkness
    // changes.
    styledDark_ = pal.dark;
    if (title_) {
        title_->setFont(pickerFont(this, 17, QFont::Bold));
        title_->setStyleSheet(u"color:%1;"_s.arg(css(pal.strong)));
    }
    monthTitle_->setFont(pickerFont(this, 15, QFont::Bold));
    monthTitle_->setStyleSheet(u"color:%1;"_s.arg(css(pal.strong)));
    for (auto* line : std::as_const(dividers_))
        line->setStyleSheet(u"background:%1;"_s.arg(css(pal.divider)));
    const QString iconButton = u"QPushButton{border:none;border-radius:17px;background:transparent;}"
                               u"QPushButton:hover{background:%1;}"_s.arg(css(pal.fieldFill));
    prev_->setStyleSheet(iconButton);
    next_->setStyleSheet(iconButton);
    prev_->setIcon(pickerIcon(PickerIcon::chevronLeft, pal.secondary));
    next_->setIcon(pickerIcon(PickerIcon::chevronRight, pal.secondary));
    if (timeBox_) {
        clockIcon_->setIcon(pickerIcon(PickerIcon::clock, pal.secondary));
        timeBox_->setFont(pickerFont(this, 15, QFont::DemiBold));
        timeBox_->setStyleSheet(u"QLineEdit{background:%1;color:%2;border:1px solid transparent;border-radius:10px;"
                                u"padding:0 6px;}QLineEdit:focus{border:1px solid %3;}"_s.arg(
                                    css(pal.fieldFill), css(pal.strong), css(pal.accent)));
    }
    const QFont buttonFont = pickerFont(this, 14, QFont::DemiBold);
    const QString textButton = u"QPushButton{border:none;background:transparent;color:%1;padding:0 14px;"
                               u"border-radius:10px;}QPushButton:hover{background:%2;}"_s;
    if (clear_) {
        clear_->setFont(buttonFont);
        clear_->setStyleSheet(textButton.arg(css(pal.danger), css(pal.fieldFill)));
    }
    cancel_->setFont(buttonFont);
    cancel_->setStyleSheet(textButton.arg(css(pal.secondary), css(pal.fieldFill)));
    done_->setFont(buttonFont);
    done_->setStyleSheet(u"QPushButton{border:none;background:%1;color:white;padding:0 22px;border-radius:10px;}"
                         u"QPushButton:hover{background:%2;}"_s.arg(css(pal.accent), css(pal.accent.darker(110))));
    styling_ = false;
    refresh();
}

void AppCalendar::refresh()
{
    if (!grid_)
        return;
    summary_->setText(sel_.summary());
    monthTitle_->setText(monthTitle(sel_.month.year(), sel_.month.month()));
    const Pal pal = Pal::of(this);
    const QFont normal = pickerFont(this, 13, QFont::Medium);
    const QFont bold = pickerFont(this, 13, QFont::Bold);
    // chipSelection decides which chips are on: in single mode, the chip whose day equals the
    // start day; in range mode, the preset whose id matches.
    const auto selected = chipSelection();
    for (int i = 0; i < chips_.size(); ++i) {
        auto* chip = chips_[i];
        const bool on = selected[i];
        chip->setFont(on ? bold : normal);
        chip->setStyleSheet(u"QPushButton{background:%1;border:1px solid %2;color:%3;border-radius:16px;"
                            u"padding:0 12px;min-width:0;}"_s.arg(css(on ? pal.accentTint : pal.fieldFill),
                                css(on ? pal.accent : pal.border), css(on ? pal.accent : pal.dayText)));
    }
    grid_->sync();
}

void AppCalendar::changeEvent(QEvent* event)
{
    // grid_ is null until buildUi has run, so a palette change that arrives earlier is ignored.
    if (event->type() == QEvent::PaletteChange && grid_)
        applyStyle();
    QWidget::changeEvent(event);
}

bool AppCalendar::event(QEvent* event)
{
    // Built before it is placed in a window, the picker takes that window's theme when shown.
    if ((event->type() == QEvent::Show || event->type() == QEvent::ParentChange) && grid_
        && Pal::of(this).dark != styledDark_)
        applyStyle();
    return QWidget::event(event);
}

void AppCalendar::paintEvent(QPaintEvent*)
{
    // The surface behind belongs to the sheet or dialog; the picker itself paints nothing.
}

void AppCalendar::mousePressEvent(QMouseEvent* event)
{
    // A tap anywhere outside the time box takes the focus from it, which applies its text.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool AppCalendar::eventFilter(QObject* watched, QEvent* event)
{
    // Losing focus commits the typed time; the event still goes on to the box.
    if (watched == timeBox_ && event->type() == QEvent::FocusOut)
        commitTime();
    if (watched == chipScroll_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = chipScroll_->horizontalScrollBar();
        // The horizontal delta is used when present, else the vertical one, halved and subtracted.
        // A wheel notch down of -120 therefore moves the row 60 px to the right. Returning true
        // keeps the surrounding area from scrolling.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AppCalendar::applyTime(const QString& text)
{
    // Only a successful parse changes time_, so partial input keeps the last valid time.
    if (const auto t = parseTypedTime(text))
        time_ = *t;
}

void AppCalendar::commitTime()
{
    if (!timeBox_)
        return;
    applyTime(timeBox_->text());
    // The box is rewritten in fmtTime's form of time_ when it differs. Text that does not parse is
    // replaced by the last valid time.
    const QString normal = fmtTime(time_);
    if (timeBox_->text() != normal)
        timeBox_->setText(normal);
}

void AppCalendar::tapDay(QDate day)
{
    // Days that isBlocked refuses, given firstDate and lastDate, are ignored; chip taps and grid
    // taps both pass through here.
    if (isDayBlocked(day))
        return;
    sel_.tapDay(day);
    refresh();
}

void AppCalendar::changeMonth(int delta)
{
    sel_.changeMonth(delta);
    refresh();
}

void AppCalendar::applyPreset(int index)
{
    // The preset is copied by index. With a range it moves the selection and the shown month;
    // without one only the preset id changes. rangeSubmitted is then emitted at once, without
    // waiting for Done.
    const CalendarPreset preset = options_.presets.at(index);
    sel_.presetId = preset.id;
    if (preset.range) {
        sel_.start = preset.range->start;
        sel_.end = preset.range->end;
        sel_.month = firstOfMonth(sel_.start);
    }
    refresh();
    emit rangeSubmitted(CalendarRangeResult {preset.id, preset.range});
}

QDateTime AppCalendar::submittedDate() const
{
    // Without withTime the date is returned at midnight.
    if (!options_.withTime)
        return atTime(sel_.start, QTime(0, 0));
    return atTime(sel_.start, QTime(time_.hour(), time_.minute()));
}

CalendarRangeResult AppCalendar::submittedRange() const
{
    return CalendarRangeResult {sel_.presetId, sel_.submittedRange()};
}

void AppCalendar::submit()
{
    // Range mode submits the selection as it stands, together with its preset id.
    if (options_.mode == CalendarMode::range) {
        emit rangeSubmitted(submittedRange());
        return;
    }
    // The box text is applied again, so a time typed just before Done counts even though the box
    // never lost focus.
    if (timeBox_)
        applyTime(timeBox_->text());
    emit dateSubmitted(submittedDate());
}

QString AppCalendar::summaryText() const
{
    return summary_->text();
}

QString AppCalendar::monthTitleText() const
{
    return monthTitle_->text();
}

QStringList AppCalendar::chipLabels() const
{
    QStringList labels;
    for (auto* chip : chips_)
        labels << chip->text();
    return labels;
}

QList<bool> AppCalendar::chipSelection() const
{
    QList<bool> on;
    for (int i = 0; i < chips_.size(); ++i) {
        if (options_.mode == CalendarMode::single)
            on << (chipDays_.at(i) == sel_.start);
        else
            on << (sel_.presetId && options_.presets.at(i).id == *sel_.presetId);
    }
    return on;
}

QString AppCalendar::timeText() const
{
    return timeBox_ ? timeBox_->text() : QString();
}

QWidget* AppCalendar::dayGrid() const
{
    return grid_;
}

QRect AppCalendar::dayRect(QDate day) const
{
    return grid_->dayRect(day);
}

bool AppCalendar::isDayBlocked(QDate day) const
{
    return isBlocked(day, options_.firstDate, options_.lastDate);
}

QPushButton* AppCalendar::button(const QString& text) const
{
    // Returns the first child button, at any depth, whose visible text matches exactly, or null
    // when none does.
    for (auto* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace tl
