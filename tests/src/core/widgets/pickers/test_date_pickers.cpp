// The pickers as screens open them: over a window, as a dialog or a sheet, closed by the user.

#include "src/core/widgets/pickers/date_pickers.h"

#include "src/core/widgets/pickers/app_time_picker.h"

#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/pickers/date_spinner_sheet.h"

#include "src/core/theme/theme_host.h"

#include "support/coro_wait.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {
// Parses an ISO "yyyy-MM-dd" string. A malformed literal yields an invalid QDate, so every date
// written in these tests must be well formed.
QDate d(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Builds a shown, active top-level window of the given width and 820 pixels tall to host a picker.
// Pickers choose dialog or sheet form from this width, so each test picks it for its case. If the
// window never becomes active, this only warns and the test goes on.
std::unique_ptr<QWidget> window(int width)
{
    auto w = std::make_unique<QWidget>();
    w->resize(width, 820);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    return w;
}

// How an open time picker ends.
enum class TimeEnding { Pick, Cancel, Escape, Scrim, DeleteWindow, DeleteOpenerThenPick, DropTaskThenPick };

// Awaits a typed picker task and writes its value into *out, which turns it into a plain Task<>
// that can sit in a std::optional. The outer optional is only filled once the picker has ended, so
// an ending that yields nullopt can still be told apart from a task that is still pending.
template <typename T> QCoro::Task<> store(QCoro::Task<T> task, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
}

// Finds the picker widget of type T on the window's topmost modal route. It takes the route's
// content itself when that is a T, and otherwise the first T among the route's children. It
// returns nullptr when no route is open or no T is found.
template <typename T> T* shown(QWidget* window)
{
    ModalRoute* route = ModalRoute::topmost(window);
    if (!route)
        return nullptr;
    return qobject_cast<T*>(route->content()) ? qobject_cast<T*>(route->content()) : route->findChild<T*>();
}

// Clicks the centre of a day's cell in grid coordinates, which dayRect uses. A day whose rect is
// empty fails the check, with its ISO date as the message.
void clickDay(AppCalendar* cal, QDate day)
{
    QVERIFY2(!cal->dayRect(day).isEmpty(), qPrintable(day.toString(Qt::ISODate)));
    QTest::mouseClick(cal->dayGrid(), Qt::LeftButton, {}, cal->dayRect(day).center());
}
} // namespace

class TestDatePickers : public QObject {
    Q_OBJECT

private slots:
    // Routes open and close at once for the whole run. timePickerEndings turns animations on for
    // some rows and back off at its end.
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }

    // The rows sit on either side of the width threshold: 900 gives a dialog, 899 a sheet.
    void dialogWhenWideSheetWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("900 is wide") << 900 << true;
        QTest::newRow("899 is narrow") << 899 << false;
    }
    void dialogWhenWideSheetWhenNarrow()
    {
        QFETCH(int, width);
        QFETCH(bool, dialog);
        auto w = window(width);
        auto task = showAppDatePicker(w.get(), std::nullopt, false);
        // The route already exists once showAppDatePicker returns, so it is checked before the
        // task is awaited.
        ModalRoute* route = ModalRoute::topmost(w.get());
        QVERIFY(route);
        QCOMPARE(route->form() == ModalRoute::Form::Dialog, dialog);
        // In dialog form the surface must be no wider than 380 pixels.
        if (dialog)
            QVERIFY(route->surface()->width() <= 380);
        auto* cal = shown<AppCalendar>(w.get());
        QVERIFY(cal);
        QTest::mouseClick(cal->button(u"Xong"_s), Qt::LeftButton);
        // With no initial value, "Xong" returns today at 00:00.
        const DatePickResult result = test::wait(std::move(task), 5000);
        QCOMPARE(result.date, QDateTime(QDate::currentDate(), QTime(0, 0)));
    }

    void shortWindowKeepsEveryDayOnScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("dialog") << QSize(1000, 560);
        QTest::newRow("sheet") << QSize(420, 540);
    }
    void shortWindowKeepsEveryDayOnScreen()
    {
        QFETCH(QSize, size);
        auto w = window(size.width());
        w->resize(size);
        auto task = showAppDatePicker(
            w.get(), QDateTime(d("2025-03-12"), QTime(14, 30)), true, {.title = u"Hạn chót"_s, .showClear = true});
        auto* cal = shown<AppCalendar>(w.get());
        QVERIFY(cal);
        QWidget* surface = ModalRoute::topmost(w.get())->surface();
        // Lets pending events, such as layout requests after the resize, run before any rect is
        // measured.
        QCoreApplication::processEvents();
        // The last row of the grid (31 March to 6 April) lies inside the grid and the surface,
        // and the buttons under it are there too.
        QWidget* grid = cal->dayGrid();
        const QRect visible(QPoint(), surface->size());
        // 24 February 2025 is the Monday before 1 March, a Saturday, and 6 April is a Sunday. That
        // makes these the first cell, the first day of the last row and the last cell of a six-row
        // grid. Each must sit inside the grid and, once mapped to surface coordinates, inside the
        // surface's own rect.
        for (QDate day : {d("2025-02-24"), d("2025-03-31"), d("2025-04-06")}) {
            const QRect r = cal->dayRect(day);
            QVERIFY2(grid->rect().contains(r), qPrintable(day.toString(Qt::ISODate)));
            QVERIFY2(visible.contains(QRect(grid->mapTo(surface, r.topLeft()), r.size())),
                qPrintable(day.toString(Qt::ISODate)));
        }
        QPushButton* done = cal->button(u"Xong"_s);
        // The "Xong" button, mapped the same way, must be fully visible too, so a short window
        // cannot push it off the surface.
        QVERIFY(visible.contains(QRect(done->mapTo(surface, QPoint()), done->size())));
        clickDay(cal, d("2025-04-06"));
        QTest::mouseClick(done, Qt::LeftButton);
        // The clicked day replaces the date while the initial 14:30 is kept, giving 6 April at
        // 14:30.
        QCOMPARE(test::wait(std::move(task), 5000).date, QDateTime(d("2025-04-06"), QTime(14, 30)));
    }

    void escapeAndScrimReturnNothing()
    {
        auto w = window(1000);
        {
            // Escape is sent to the time box after a click gives it the focus.
            auto task = showAppDatePicker(w.get(), QDateTime(d("2025-03-12"), QTime(9, 0)), true);
            auto* cal = shown<AppCalendar>(w.get());
            QVERIFY(cal);
            // Even while the time box has the focus, Escape cancels the picker.
            QTest::mouseClick(cal->timeBox(), Qt::LeftButton);
            QTest::keyClick(cal->timeBox(), Qt::Key_Escape);
            // Escape ends the task with neither a date nor a clear.
            QVERIFY(test::wait(std::move(task), 5000).isNone());
        }
        {
            auto task = showAppDateRangePicker(w.get(), std::nullopt, std::nullopt, {}, u"Khoảng báo cáo"_s);
            QVERIFY(shown<AppCalendar>(w.get()));
            // The click lands at (5, 5) of the route widget itself, the spot timePickerEndings
            // uses for its scrim ending. It dismisses the range picker, whose result then tests
            // false.
            QTest::mouseClick(ModalRoute::topmost(w.get()), Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY(!test::wait(std::move(task), 5000));
        }
        // A route can linger while its close finishes, so either none is left or the top one is
        // closing.
        QVERIFY(!ModalRoute::topmost(w.get()) || ModalRoute::topmost(w.get())->isClosing());
    }

    void cancelAndClear()
    {
        auto w = window(600);
        {
            // "Huỷ" gives no result. "Xoá", offered here because showClear is set, gives a clear
            // result that is not a date.
            auto task = showAppDatePicker(w.get(), std::nullopt, true, {.showClear = true});
            QTest::mouseClick(shown<AppCalendar>(w.get())->button(u"Huỷ"_s), Qt::LeftButton);
            QVERIFY(test::wait(std::move(task), 5000).isNone());
        }
        {
            auto task = showAppDatePicker(w.get(), std::nullopt, true, {.showClear = true});
            QTest::mouseClick(shown<AppCalendar>(w.get())->button(u"Xoá"_s), Qt::LeftButton);
            const auto result = test::wait(std::move(task), 5000);
            QVERIFY(result.isClear());
            QVERIFY(!result.isDate());
        }
    }

    void dueDateWithoutDeadline()
    {
        auto w = window(1000);
        auto task = showDueDatePicker(w.get(), std::nullopt);
        auto* cal = shown<AppCalendar>(w.get());
        QVERIFY(cal);
        // Without a deadline the picker offers no "Xoá", starts its time at 18:00 and shows the
        // four quick chips in this order. The "Ngày mai" chip sets tomorrow and keeps the 18:00
        // time.
        QVERIFY(!cal->button(u"Xoá"_s));
        QCOMPARE(cal->timeText(), u"18:00"_s);
        QCOMPARE(cal->chipLabels(), (QStringList {u"Hôm nay"_s, u"Ngày mai"_s, u"Cuối tuần"_s, u"+1 tuần"_s}));
        QTest::mouseClick(cal->button(u"Ngày mai"_s), Qt::LeftButton);
        QTest::mouseClick(cal->button(u"Xong"_s), Qt::LeftButton);
        QCOMPARE(test::wait(std::move(task), 5000).date, QDateTime(QDate::currentDate().addDays(1), QTime(18, 0)));
    }

    void dueDateInThePastStaysUntilChanged()
    {
        auto w = window(1000);
        const QDate yesterday = QDate::currentDate().addDays(-1);
        const QDateTime past(yesterday, QTime(9, 0));
        {
            auto task = showDueDatePicker(w.get(), past);
            auto* cal = shown<AppCalendar>(w.get());
            // A past deadline gets "Xoá", and its own day is blocked yet stays selected.
            QVERIFY(cal->button(u"Xoá"_s));
            QVERIFY(cal->isDayBlocked(yesterday));
            // A tap on a past day does nothing; "Xong" returns the deadline unchanged.
            const QDate older = yesterday.addDays(-1);
            // The click happens only when the day before has a valid cell in the shown grid, since
            // clickDay fails on a day outside it.
            if (cal->dayRect(older).isValid())
                clickDay(cal, older);
            QCOMPARE(cal->selection().start, yesterday);
            QTest::mouseClick(cal->button(u"Xong"_s), Qt::LeftButton);
            QCOMPARE(test::wait(std::move(task), 5000).date, past);
        }
        {
            // 14:30 next Friday, then "+1 tuần": today + 7 at 14:30.
            const QDate today = QDate::currentDate();
            // Days until the next Friday, plus 7. On a Wednesday (dayOfWeek 3) this is (5 - 3 + 7)
            // % 7 + 7 = 9, and on a Friday 0 + 7 = 7, so the deadline always lies 7 to 13 days
            // ahead. "+1 tuần" counts from today, not from that deadline, and keeps its 14:30.
            const QDate friday = today.addDays((5 - today.dayOfWeek() + 7) % 7 + 7);
            auto task = showDueDatePicker(w.get(), QDateTime(friday, QTime(14, 30)));
            auto* cal = shown<AppCalendar>(w.get());
            QTest::mouseClick(cal->button(u"+1 tuần"_s), Qt::LeftButton);
            QTest::mouseClick(cal->button(u"Xong"_s), Qt::LeftButton);
            QCOMPARE(test::wait(std::move(task), 5000).date, QDateTime(today.addDays(7), QTime(14, 30)));
        }
    }

    void typedTimeThenDone()
    {
        auto w = window(1000);
        auto task = showAppDatePicker(w.get(), QDateTime(d("2025-03-12"), QTime(18, 0)), true);
        auto* cal = shown<AppCalendar>(w.get());
        QTest::mouseClick(cal->timeBox(), Qt::LeftButton);
        // All text is selected and removed before typing so the old 18:00 cannot mix with the new
        // digits.
        cal->timeBox()->selectAll();
        QTest::keyClick(cal->timeBox(), Qt::Key_Backspace);
        QTest::keyClicks(cal->timeBox(), u"7 : 5"_s);
        QTest::keyClick(cal->timeBox(), Qt::Key_Return); // normalises, does not close
        QCOMPARE(cal->timeText(), u"07:05"_s);
        QVERIFY(!ModalRoute::topmost(w.get())->isClosing());
        // Choosing a day afterwards keeps the typed time, so the result is 20 March at 07:05.
        clickDay(cal, d("2025-03-20"));
        QTest::mouseClick(cal->button(u"Xong"_s), Qt::LeftButton);
        QCOMPARE(test::wait(std::move(task), 5000).date, QDateTime(d("2025-03-20"), QTime(7, 5)));
    }

    void rangeFromLeaveFilter()
    {
        auto w = window(1000);
        const QDate today = QDate::currentDate();
        // Monday of the current week. dayOfWeek is 1 for Monday, so on a Wednesday (3) this steps
        // back 2 days; the "week" preset runs from that Monday to the Sunday after it.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        const QList<CalendarPreset> presets {
            {u"all"_s, u"Tất cả"_s, std::nullopt},
            {u"today"_s, u"Hôm nay"_s, DayRange {today, today}},
            {u"week"_s, u"Tuần này"_s, DayRange {monday, monday.addDays(6)}},
        };
        {
            // The first date is 1 January three years back and the last date is 31 December two
            // years ahead. The "Tất cả" chip, whose range is nullopt, ends the picker on its own
            // without "Xong", returning only its id.
            auto task = showAppDateRangePicker(w.get(), QDate(today.year() - 3, 1, 1), std::nullopt, presets,
                u"Lọc theo thời gian"_s, {.lastDate = QDate(today.year() + 2, 12, 31)});
            QTest::mouseClick(shown<AppCalendar>(w.get())->button(u"Tất cả"_s), Qt::LeftButton);
            const auto result = test::wait(std::move(task), 5000);
            QVERIFY(result);
            QCOMPARE(*result, (CalendarRangeResult {u"all"_s, std::nullopt}));
        }
        {
            // With initialPresetId "week", only the third chip starts selected. "Xong" then
            // returns that id together with its range.
            auto task = showAppDateRangePicker(w.get(), std::nullopt, DayRange {monday, monday.addDays(6)}, presets,
                u"Lọc theo thời gian"_s, {.initialPresetId = u"week"_s});
            auto* cal = shown<AppCalendar>(w.get());
            QCOMPARE(cal->chipSelection(), (QList<bool> {false, false, true}));
            QTest::mouseClick(cal->button(u"Xong"_s), Qt::LeftButton);
            QCOMPARE(*test::wait(std::move(task), 5000),
                (CalendarRangeResult {u"week"_s, DayRange {monday, monday.addDays(6)}}));
        }
        {
            auto task = showAppDateRangePicker(w.get(), std::nullopt, std::nullopt, presets, u"Chọn ngày huỷ trực"_s);
            auto* cal = shown<AppCalendar>(w.get());
            // The later day a is clicked first and b second, yet the result runs from b to a. The
            // picker orders the ends itself, and a range drawn on the grid carries no preset id.
            const QDate a = cal->selection().month.addDays(14);
            const QDate b = cal->selection().month.addDays(9);
            clickDay(cal, a);
            clickDay(cal, b);
            QTest::mouseClick(cal->button(u"Xong"_s), Qt::LeftButton);
            QCOMPARE(*test::wait(std::move(task), 5000), (CalendarRangeResult {std::nullopt, DayRange {b, a}}));
        }
    }

    void dateSpinner()
    {
        auto w = window(1000);
        // The spinner opens on 31 January with a floor of 10 February, so it starts out invalid:
        // its line shows the floor message and "Xong" is disabled.
        auto task = showAppDateSpinner(w.get(), d("2025-01-31"), u"Lặp đến ngày"_s, d("2025-02-10"));
        auto* sheet = shown<DateSpinnerSheet>(w.get());
        QVERIFY(sheet);
        QVERIFY(ModalRoute::topmost(w.get())->surface()->width() <= 380);
        QCOMPARE(sheet->lineText(), u"Phải từ 10/02/2025 trở đi."_s);
        QVERIFY(!sheet->button(u"Xong"_s)->isEnabled());
        SpinnerField* month = sheet->field(u"Tháng"_s);
        QTest::mouseClick(month, Qt::LeftButton);
        list::ListView* menu = month->menu();
        QVERIFY(menu);
        // Escape in an open menu closes the menu, not the sheet.
        QTest::keyClick(menu, Qt::Key_Escape);
        QVERIFY(!month->isMenuOpen());
        QVERIFY(!ModalRoute::topmost(w.get())->isClosing());
        QTest::mouseClick(month, Qt::LeftButton);
        menu = month->menu();
        // Row 1 of the month menu is the second month. The day 31 is clamped to 28, giving 28
        // February 2025, which meets the floor and is what "Xong" returns.
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->rowRect(1).center());
        QCOMPARE(sheet->lineText(), u"28/02/2025"_s);
        QTest::mouseClick(sheet->button(u"Xong"_s), Qt::LeftButton);
        QCOMPARE(test::wait(std::move(task), 5000), std::optional(d("2025-02-28")));
    }

    void monthSpinner()
    {
        // At width 600 the month spinner opens as a sheet. "Về hôm nay" ends it at once with the
        // first of the current month, Escape ends it with nullopt, and "Xong" ends it with the
        // first of the initial month, 1 April for 17 April.
        auto w = window(600);
        {
            auto task = showAppMonthSpinner(w.get(), d("2025-04-17"));
            auto* sheet = shown<DateSpinnerSheet>(w.get());
            QVERIFY(sheet);
            QCOMPARE(ModalRoute::topmost(w.get())->form(), ModalRoute::Form::Sheet);
            QTest::mouseClick(sheet->button(u"Về hôm nay"_s), Qt::LeftButton);
            const QDate today = QDate::currentDate();
            QCOMPARE(test::wait(std::move(task), 5000), std::optional(QDate(today.year(), today.month(), 1)));
        }
        {
            auto task = showAppMonthSpinner(w.get(), d("2025-04-17"));
            QTest::keyClick(shown<DateSpinnerSheet>(w.get()), Qt::Key_Escape);
            QCOMPARE(test::wait(std::move(task), 5000), std::nullopt);
        }
        {
            auto task = showAppMonthSpinner(w.get(), d("2025-04-17"));
            QTest::mouseClick(shown<DateSpinnerSheet>(w.get())->button(u"Xong"_s), Qt::LeftButton);
            QCOMPARE(test::wait(std::move(task), 5000), std::optional(d("2025-04-01")));
        }
    }

    void takesTheWindowsTheme()
    {
        // What the user sees where the month header is: the sheet under it and its text.
        const auto lightPixels = [](QWidget* title) {
            QWidget* surface = ModalRoute::of(title)->surface();
            const QImage image = surface->grab(QRect(title->mapTo(surface, QPoint()), title->size())).toImage();
            // Counts pixels with lightness above 200 in the title's area of a grab of the route's
            // surface, background and text together.
            int light = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    light += QColor(image.pixel(x, y)).lightness() > 200;
            return light;
        };
        auto w = window(1000);
        ThemeHost* host = ThemeHost::install(w.get(), ThemeMode::Dark);
        auto task = showAppDatePicker(w.get(), std::nullopt, false, {.title = u"Hạn chót"_s});
        auto* cal = shown<AppCalendar>(w.get());
        // The route's background is the surfaceContainerHigh colour of the theme that the
        // ThemeHost installed on the window.
        QCOMPARE(ModalRoute::topmost(w.get())->options().backgroundColor,
            std::optional(host->theme().scheme.surfaceContainerHigh));
        auto* title = cal->findChild<QLabel*>(u"pickerMonthTitle"_s);
        QVERIFY(title);
        // Light text on the dark sheet.
        const int area = title->width() * title->height();
        QVERIFY(lightPixels(title) > 0);
        QVERIFY(lightPixels(title) < area / 4);
        QTest::keyClick(cal, Qt::Key_Escape);
        QVERIFY(test::wait(std::move(task), 5000).isNone());
    }

    void timeBoxIconFollowsTheTheme()
    {
        auto w = window(1000);
        ThemeHost::install(w.get(), ThemeMode::Dark);
        auto task = showAppDatePicker(w.get(), std::nullopt, true);
        auto* cal = shown<AppCalendar>(w.get());
        QVERIFY(cal);
        // The time box carries exactly one action, whose icon is the clock.
        const QList<QAction*> actions = cal->timeBox()->actions();
        QCOMPARE(actions.size(), 1);
        // The clock is drawn in the dark sheet's secondary colour, which is light.
        const QImage icon = actions.first()->icon().pixmap(QSize(18, 18)).toImage();
        // Only nearly opaque pixels (alpha above 200) count, so the icon's transparent margin
        // cannot lower the result. The lightest of them must exceed 150.
        int lightest = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) > 200)
                    lightest = std::max(lightest, QColor(icon.pixel(x, y)).lightness());
        QVERIFY2(lightest > 150, qPrintable(QString::number(lightest)));
        QTest::keyClick(cal, Qt::Key_Escape);
        QVERIFY(test::wait(std::move(task), 5000).isNone());
    }

    // The theme switched while a picker is open: its texts, icons and surface follow.
    void followsAThemeSwitchWhileOpen()
    {
        auto w = window(1000);
        ThemeHost* host = ThemeHost::install(w.get(), ThemeMode::Light);
        auto task = showAppDatePicker(w.get(), std::nullopt, true, {.title = u"Hạn chót"_s});
        auto* cal = shown<AppCalendar>(w.get());
        QVERIFY(cal);
        // The mode changes after the picker is already open. The processEvents call lets the
        // change reach its widgets before the grab.
        host->setMode(ThemeMode::Dark);
        QCoreApplication::processEvents();
        QWidget* surface = ModalRoute::of(cal)->surface();
        const QImage image = surface->grab().toImage();
        // The sheet is dark, the month title light on it, the clock icon light too.
        const QPoint corner = cal->mapTo(surface, QPoint(cal->width() - 4, 4));
        QVERIFY(QColor(image.pixel(corner * image.devicePixelRatio())).lightness() < 80);
        auto* title = cal->findChild<QLabel*>(u"pickerMonthTitle"_s);
        int lightest = 0;
        const QRect t(title->mapTo(surface, QPoint()), title->size());
        for (int y = t.top(); y <= t.bottom(); ++y)
            for (int x = t.left(); x <= t.right(); ++x)
                lightest = std::max(lightest, QColor(image.pixel(QPoint(x, y) * image.devicePixelRatio())).lightness());
        QVERIFY(lightest > 200);
        const QImage icon = cal->timeBox()->actions().first()->icon().pixmap(QSize(18, 18)).toImage();
        int iconLightest = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) > 200)
                    iconLightest = std::max(iconLightest, QColor(icon.pixel(x, y)).lightness());
        QVERIFY(iconLightest > 150);
        QTest::keyClick(cal, Qt::Key_Escape);
        QVERIFY(test::wait(std::move(task), 5000).isNone());
    }

    // The time picker as the leave form and the duty rosters call it: a choice comes back with
    // seconds zero; every other end gives nothing, and a window, opener or caller that goes away
    // leaves nothing behind that touches freed memory.
    void timePickerEndings_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<TimeEnding>("ending");
        QTest::addColumn<bool>("animated");
        // 2 animation settings × 2 widths × 7 endings give 28 rows, named like "sheet, delete
        // opener, then pick, animated".
        const std::pair<const char*, TimeEnding> ends[] = {{"pick", TimeEnding::Pick}, {"cancel", TimeEnding::Cancel},
            {"escape", TimeEnding::Escape}, {"scrim", TimeEnding::Scrim}, {"delete window", TimeEnding::DeleteWindow},
            {"delete opener, then pick", TimeEnding::DeleteOpenerThenPick},
            {"drop the task, then pick", TimeEnding::DropTaskThenPick}};
        for (const bool animated : {false, true})
            for (const int width : {1000, 600})
                for (const auto& [name, ending] : ends)
                    QTest::addRow("%s, %s%s", width >= 900 ? "dialog" : "sheet", name, animated ? ", animated" : "")
                        << width << ending << animated;
    }
    void timePickerEndings()
    {
        QFETCH(int, width);
        QFETCH(TimeEnding, ending);
        QFETCH(bool, animated);
        // Set per row, and reset to false at the end so later tests run unanimated.
        ModalRoute::setAnimationsEnabled(animated);
        auto w = window(width);
        // The opener is a child of the window held by a QPointer, so after it or the window is
        // deleted it reads null instead of dangling.
        QPointer<QWidget> opener = new QWidget(w.get());
        std::optional<std::optional<QTime>> result;
        std::optional<QCoro::Task<>> task;
        // In DropTaskThenPick the returned task is discarded at once, yet the picker must still
        // open and accept a pick with nobody awaiting it. In every other ending, store wraps the
        // task so that result is filled when it ends.
        if (ending == TimeEnding::DropTaskThenPick)
            (void)showAppTimePicker(opener, QTime(8, 15, 42), u"Từ giờ"_s);
        else
            task.emplace(store(showAppTimePicker(opener, QTime(8, 15, 42), u"Từ giờ"_s), &result));
        auto* sheet = shown<AppTimePickerSheet>(w.get());
        QVERIFY(sheet);
        QCOMPARE(ModalRoute::topmost(w.get())->form() == ModalRoute::Form::Dialog, width >= 900);
        // The initial 08:15:42 shows as "08:15", without its seconds.
        QCOMPARE(sheet->lineText(), u"08:15"_s);
        QCOMPARE(sheet->findChild<QLabel*>()->text(), u"Từ giờ"_s);
        // Opens the hour and minute menus in turn and picks "17" and "05", each of which must
        // occur exactly once. It scrolls each row into view before clicking its centre, then
        // presses "Xong".
        const auto pick = [&] {
            for (const auto& [label, text] : {std::pair(u"Giờ"_s, u"17"_s), std::pair(u"Phút"_s, u"05"_s)}) {
                SpinnerField* field = sheet->field(label);
                QTest::mouseClick(field, Qt::LeftButton);
                list::ListView* menu = field->menu();
                QVERIFY(menu);
                QList<int> found;
                for (int i = 0; i < field->items().size(); ++i)
                    if (field->itemText(field->items()[i]) == text)
                        found << i;
                QCOMPARE(found.size(), 1);
                menu->scrollToRow(found.first());
                QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->rowRect(found.first()).center());
            }
            QCOMPARE(sheet->lineText(), u"17:05"_s);
            QTest::mouseClick(sheet->button(u"Xong"_s), Qt::LeftButton);
        };
        switch (ending) {
        // Deleting the opener and letting events run first checks that a pick still comes back
        // after the widget that opened the picker is gone.
        case TimeEnding::DeleteOpenerThenPick:
            delete opener;
            QCoreApplication::processEvents();
            [[fallthrough]];
        case TimeEnding::Pick:
        case TimeEnding::DropTaskThenPick:
            pick();
            break;
        case TimeEnding::Cancel:
            QTest::mouseClick(sheet->button(u"Huỷ"_s), Qt::LeftButton);
            break;
        case TimeEnding::Escape:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        case TimeEnding::Scrim:
            QTest::mouseClick(ModalRoute::topmost(w.get()), Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case TimeEnding::DeleteWindow:
            // Destroying the window takes the route and the picker down with it.
            w.reset();
            break;
        }
        // Only Pick and DeleteOpenerThenPick return a time, 17:05 with seconds zero; every other
        // ending that has a task yields nullopt. QTRY_VERIFY polls until the task is done.
        if (task) {
            QTRY_VERIFY(task->isReady());
            QVERIFY(result);
            const bool picked = ending == TimeEnding::Pick || ending == TimeEnding::DeleteOpenerThenPick;
            QCOMPARE(*result, picked ? std::optional(QTime(17, 5)) : std::nullopt);
        }
        // 400 ms leaves time for a close animation when animations are on, and 20 ms is enough
        // otherwise. After that the window is gone, has no route, or its top route is closing.
        QTest::qWait(animated ? 400 : 20);
        QTRY_VERIFY(!w || !ModalRoute::topmost(w.get()) || ModalRoute::topmost(w.get())->isClosing());
        ModalRoute::setAnimationsEnabled(false);
    }

    void timePickerTakesTheWindowsTheme()
    {
        auto w = window(1000);
        ThemeHost::install(w.get(), ThemeMode::Dark);
        // An invalid QTime and no title make the sheet show "00:00" and its default title, and
        // "Xong" returns midnight.
        auto task = showAppTimePicker(w.get(), QTime(), std::nullopt);
        auto* sheet = shown<AppTimePickerSheet>(w.get());
        QVERIFY(sheet);
        QCOMPARE(sheet->lineText(), u"00:00"_s);
        auto* title = sheet->findChild<QLabel*>();
        QCOMPARE(title->text(), u"Chọn giờ"_s);
        QWidget* surface = ModalRoute::of(sheet)->surface();
        const QImage image = surface->grab().toImage();
        const QPoint corner = sheet->mapTo(surface, QPoint(sheet->width() - 4, 4));
        // The point 4 pixels in from the sheet's top-right corner, read from the surface grab,
        // must be dark under the dark theme.
        QVERIFY(QColor(image.pixel(corner * image.devicePixelRatio())).lightness() < 80);
        QTest::mouseClick(sheet->button(u"Xong"_s), Qt::LeftButton);
        QCOMPARE(test::wait(std::move(task), 5000), std::optional(QTime(0, 0)));
    }

    void windowClosedWhilePickerOpen()
    {
        auto w = window(1000);
        auto task = showAppDatePicker(w.get(), std::nullopt, true);
        QVERIFY(shown<AppCalendar>(w.get()));
        // Destroying the window while the date picker is open ends its task with no result.
        w.reset();
        QVERIFY(test::wait(std::move(task), 5000).isNone());
    }
};

QTEST_MAIN(TestDatePickers)
#include "test_date_pickers.moc"
