#pragma once

#include "src/core/widgets/pickers/calendar_math.h"
#include "src/core/widgets/pickers/picker_palette.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QHash>
#include <QList>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <functional>

namespace tl {

enum class AppMonthGridVariant { compact, full };

// One coloured mark of a day (an event, a duty day), made by the caller.
struct CalendarDayMark {
    QColor color;
    QString label;
    std::function<void()> onTap; // the chip's action (full cells); none lets the tap select the day
    bool struck = false; // e.g. a cancelled duty day
};

// The weekday labels "T2" … "CN" above a month grid, in seven equal columns.
class AppMonthWeekdayRow : public QWidget {
    Q_OBJECT
public:
    explicit AppMonthWeekdayRow(bool large = false, QWidget* parent = nullptr);
    bool large() const { return large_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool large_;
};

// One month as six weeks of day cells from the Monday on or before its 1st. It holds no state
// of its own: a tapped day (also one of a neighbouring month) is reported through `dayTapped`,
// and the caller moves `month` and `selected` itself. The whole grid is one painted widget, so a
// month of marks costs one paint, not 42 widget trees.
class AppMonthGrid : public QWidget {
    Q_OBJECT
public:
    using MarksFor = std::function<QList<CalendarDayMark>(QDate)>;

    explicit AppMonthGrid(QWidget* parent = nullptr);

    // Any day of the month to show.
    void setMonth(QDate month);
    QDate month() const { return month_; }
    void setSelected(QDate day);
    QDate selected() const { return selected_; }
    // The marks of a day, asked with each of the 42 days; none gives no marks.
    void setMarksFor(MarksFor marksFor);
    // Asks `marksFor` again (the caller's data changed).
    void reloadMarks();
    // Fill the height given: the six rows share it. Otherwise rows take their natural height
    // and compact cells are square.
    void setExpand(bool expand);
    bool expand() const { return expand_; }
    void setVariant(AppMonthGridVariant variant);
    AppMonthGridVariant variant() const { return variant_; }

    const std::array<QDate, pickers::kGridDays>& days() const { return days_; }

    // What one cell shows, as laid out at the current size.
    struct CellView {
        QDate date;
        bool inMonth = false;
        bool today = false;
        bool selected = false;
        qreal height = 0;
        bool roomy = false; // compact
        qreal circle = 0; // compact: diameter of the circle behind the number
        QRectF circleRect; // compact: where that circle is drawn
        int dots = 0; // compact, not roomy
        int labels = 0; // compact roomy: labels shown; full: chips shown
        int rest = 0; // marks not shown ("+3", "+2 nữa"); 0 for dots
        QString dayLabel;
    };
    CellView cellView(QDate day) const;
    QRect cellRect(QDate day) const;
    // The rectangle of a mark's chip (full) or label (compact roomy); empty when not shown.
    QRect markRect(QDate day, int markIndex) const;
    // The day under a point of the widget, or an invalid date.
    QDate dayAt(QPoint pos) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void dayTapped(QDate day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Hit {
        int cell = -1;
        int mark = -1; // a chip with an action
    };
    void rebuildMarks();
    qreal rowHeightFor(int width, int height, int row) const;
    QRectF cellRectF(int index) const;
    QRectF markRectF(int index, const QRectF& cell, int markIndex) const;
    Hit hitAt(QPointF pos) const;
    CellView viewOf(int index, const QRectF& cell, QDate today) const;
    void paintCompact(QPainter& p, int index, const QRectF& cell, const CellView& view) const;
    void paintFull(QPainter& p, int index, const QRectF& cell, const CellView& view) const;
    void ensureFonts() const;

    QDate month_;
    QDate selected_;
    MarksFor marksFor_;
    bool expand_ = false;
    AppMonthGridVariant variant_ = AppMonthGridVariant::compact;
    std::array<QDate, pickers::kGridDays> days_;
    std::array<QList<CalendarDayMark>, pickers::kGridDays> marks_;
    bool anyMarks_ = false; // some day of the six weeks has marks
    Hit pressed_;

    // Fonts are built once per palette and size change; painting only measures and draws.
    mutable bool fontsReady_ = false;
    mutable QFont numberFont_, numberBoldFont_, smallFont_, smallStruckFont_, labelFont_, labelBoldFont_;
    mutable pickers::Pal pal_;
    // The full cells' chip texts, elided and laid out once: the same labels come back day after
    // day and month after month, and laying out a colour emoji decodes its picture each time.
    const QStaticText& chipText(const QString& label, qreal width) const;
    mutable QHash<QString, QStaticText> chipTexts_;
};

} // namespace tl
