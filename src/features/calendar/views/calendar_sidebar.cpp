/*
 * Builds the sidebar of the wide calendar and the small round buttons that step its month. Each
 * control writes to the shared provider container instead of to another widget: the chevrons shift
 * the month provider, grid taps select a day, and the search field stores a normalized query.
 * Watches on the month and selected-day providers then update the title and the grid, so the
 * sidebar stays in step with any other view that reads the same providers. The search field is
 * restyled on each palette change, and its query is cleared when the sidebar is destroyed.
 */
#include "src/features/calendar/views/calendar_sidebar.h"

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/pickers/app_month_grid.h"
#include "src/features/calendar/providers/calendar_providers.h"
#include "src/features/calendar/views/day_event_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tl {

MiniNavBtn::MiniNavBtn(const QString& icon, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The action is moved into the slot and checked on each click, so a button built with an empty
    // action still paints and reacts to hover but does nothing when clicked.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void MiniNavBtn::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The round background is drawn only while the button is hovered or held down. A held button
    // uses the list-tile icon colour at 170% lightness, and a hovered one uses the theme's line
    // colour. The icon always goes in a 16 px square inset 6 px, which centres it in the 28 px
    // size hint.
    if (hover_ || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? theme.components.listTileIcon.lighter(170) : theme.line);
        p.drawEllipse(rect());
    }
    AppIcons::paint(&p, QRectF(6, 6, 16, 16), icon_, theme.mutedText);
}

void MiniNavBtn::enterEvent(QEnterEvent*)
{
    // paintEvent reads hover_ to choose the background, so each enter or leave must call update()
    // to repaint.
    hover_ = true;
    update();
}

void MiniNavBtn::leaveEvent(QEvent*)
{
    hover_ = false;
    update();
}

CalendarSidebar::CalendarSidebar(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("CalendarSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("sidebarMonthTitle"));
    QFont f = title_->font();
    f.setBold(true);
    f.setPixelSize(15);
    title_->setFont(f);
    title_->setMinimumWidth(10);
    // The chevrons only shift the month provider. The title and the grid follow through the month
    // watch at the end of the constructor, not through these handlers.
    prev_ = new MiniNavBtn(
        QStringLiteral("caret-left"), [this] { container_.notifier(calendarMonthProvider)->shift(-1); }, this);
    next_ = new MiniNavBtn(
        QStringLiteral("caret-right"), [this] { container_.notifier(calendarMonthProvider)->shift(1); }, this);
    header->addWidget(title_, 1);
    header->addWidget(prev_);
    header->addWidget(next_);
    column->addLayout(header);

    column->addWidget(new AppMonthWeekdayRow(false, this));
    grid_ = new AppMonthGrid(this);
    grid_->setObjectName(QStringLiteral("sidebarMonthGrid"));
    grid_->setVariant(AppMonthGridVariant::compact);
    column->addWidget(grid_);
    // A tapped day goes to the shared selected-day provider. The grid's highlight comes back
    // through the selected-day watch below, so other views that select a day move it as well.
    connect(grid_, &AppMonthGrid::dayTapped, this,
        [this](QDate day) { container_.notifier(calendarSelectedDayProvider)->select(day); });

    column->addWidget(new DutyReportEntry(container_, this));

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("calendarSearch"));
    search_->setPlaceholderText(QStringLiteral("Tìm sự kiện"));
    search_->addAction(
        AppIcons::icon(QStringLiteral("magnifying-glass"), AppTheme::of(this).mutedText), QLineEdit::LeadingPosition);
    styleSearch();
    // The stored query is the trimmed form of the field text passed through normalizeVn, not the
    // raw text, so the filter and the field can differ in spaces and spelling form.
    connect(search_, &QLineEdit::textChanged, this,
        [this](const QString& text) { container_.notifier(calendarQueryProvider)->set(normalizeVn(text.trimmed())); });
    column->addWidget(search_);

    headline_ = new DayEventHeadline(container_, this);
    column->addWidget(headline_);
    list_ = new DayEventList(container_, this);
    column->addWidget(list_, 1);

    state::watch(this, container_, calendarMonthProvider, [this](const QDate& month) {
        // The title is the month number without zero padding, followed by the year.
        title_->setText(QStringLiteral("Tháng %1, %2").arg(month.month()).arg(month.year()));
        grid_->setMonth(month);
    });
    state::watch(this, container_, calendarSelectedDayProvider, [this](const QDate& day) { grid_->setSelected(day); });
}

CalendarSidebar::~CalendarSidebar()
{
    // The field goes with the sidebar; so does the filter it set.
    if (!container_.read(calendarQueryProvider).isEmpty())
        container_.notifier(calendarQueryProvider)->set({});
}

// The rounded field has a style sheet of its own, which would keep the colours of the theme it
// was styled in: it is styled again with the window's theme.
void CalendarSidebar::styleSearch()
{
    // The colours come in by name from the palette's Base and Text roles, so the sheet keeps them
    // fixed until styleSearch runs again.
    search_->setStyleSheet(
        QStringLiteral("QLineEdit { border-radius: 17px; padding: 6px 10px; background: %1; color: %2; }")
            .arg(palette().color(QPalette::Base).name(), palette().color(QPalette::Text).name()));
}

void CalendarSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // search_ is null until the constructor creates it, and this check skips any palette change
    // that arrives before then. Later palette changes restyle the field, because its sheet holds
    // fixed colour names.
    if (event->type() == QEvent::PaletteChange && search_)
        styleSearch();
}

} // namespace tl
