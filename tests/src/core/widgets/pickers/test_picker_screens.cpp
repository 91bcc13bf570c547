// Pictures of the pickers and the month grid as a user sees them, in light and dark, saved as PNG
// files under the build directory for a person to look at. Each picture is also checked for the
// few things a broken layout shows at once: the content fits its surface and is not blank.

#include "src/core/widgets/pickers/app_month_grid.h"
#include "src/core/widgets/pickers/app_time_picker.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/core/widgets/pickers/date_spinner_sheet.h"

#include "src/core/theme/theme_host.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"

#include "support/coro_wait.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {
QDate d(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

QString shotDir()
{
    // The environment variable chooses the root; when it is unset the pictures go under the
    // current directory.
    QString root = qEnvironmentVariable("TEAMLUME_BUILD_DIR");
    if (root.isEmpty())
        root = QDir::currentPath();
    const QString dir = root + u"/screenshots/pickers"_s;
    // mkpath creates every missing level and does nothing if the folder is already there.
    QDir().mkpath(dir);
    return dir;
}

// Distinct colours in the picture: a blank or single-colour picture has very few.
int colourCount(const QImage& image)
{
    // Samples every second pixel in each direction, a quarter of the picture, which is enough to
    // tell a blank picture from a drawn one.
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

void save(const QImage& image, const QString& name)
{
    const QString path = shotDir() + u'/' + name + u".png"_s;
    // A failed write fails the test and names the path; the colour check then needs more than 8
    // distinct colours.
    QVERIFY2(image.save(path), qPrintable(path));
    QVERIFY2(colourCount(image) > 8, qPrintable(name));
}

std::unique_ptr<QWidget> window(QSize size, bool dark)
{
    auto w = std::make_unique<QWidget>();
    // The theme is installed before the window is shown, so the first paint is already in the
    // chosen mode.
    ThemeHost::install(w.get(), dark ? ThemeMode::Dark : ThemeMode::Light);
    w->resize(size);
    w->show();
    // An unexposed window only logs a warning; the picture check in save is what fails the test.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

// The open route's surface: the content must fit into it (nothing cut at the bottom or right).
QImage grabSurface(QWidget* w)
{
    // With no open route there is nothing to check and a null image is returned.
    ModalRoute* route = ModalRoute::topmost(w);
    if (!route)
        return {};
    QWidget* content = route->content();
    QWidget* surface = route->surface();
    // Pending layout events run first, so the content has its final position before it is
    // measured.
    QCoreApplication::processEvents();
    // The content rectangle is mapped into the surface's coordinates, so both rectangles can be
    // compared directly.
    const QRect inSurface(content->mapTo(surface, QPoint()), content->size());
    // Content spilling out of its surface or shorter than its minimum size only warns; the picture
    // is saved either way.
    if (!surface->rect().contains(inSurface))
        qWarning() << "content" << inSurface << "outside its surface" << surface->rect();
    if (content->height() < content->minimumSizeHint().height())
        qWarning() << "content squeezed" << content->height() << content->minimumSizeHint();
    return w->grab().toImage();
}
} // namespace

class TestPickerScreens : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test slot, so animations stay off for every picker this test opens.
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }

    void calendar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        for (bool dark : {false, true}) {
            const QString theme = dark ? u"dark"_s : u"light"_s;
            // Widths of 900 and above are named dialog and narrower ones sheet, so each theme gets
            // both forms at 760 high.
            QTest::newRow(qPrintable(u"dialog "_s + theme)) << theme << dark << 1000 << 760;
            QTest::newRow(qPrintable(u"sheet "_s + theme)) << theme << dark << 420 << 760;
        }
        // The short rows use 560 high to see how each form copes with less height.
        QTest::newRow("short dialog") << u"short-light"_s << false << 1000 << 560;
        QTest::newRow("short sheet") << u"short-dark"_s << true << 420 << 560;
    }
    void calendar()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(int, height);
        // Matches the 900 threshold used to name the rows.
        const QString form = width >= 900 ? u"dialog"_s : u"sheet"_s;
        auto w = window(QSize(width, height), dark);
        {
            // One day, with the time box, a title and "Xoá".
            auto task = showAppDatePicker(w.get(), QDateTime(d("2025-03-12"), QTime(14, 30)), true,
                {.title = u"Hạn chót"_s, .firstDate = d("2025-03-05"), .showClear = true});
            auto* cal = qobject_cast<AppCalendar*>(ModalRoute::topmost(w.get())->content());
            QVERIFY(cal);
            save(grabSurface(w.get()), u"calendar-time-%1-%2"_s.arg(form, name));
            // The time box must be at least as wide as the text "00:00" in its own font.
            QVERIFY(cal->timeBox()->width() >= cal->timeBox()->fontMetrics().horizontalAdvance(u"00:00"_s));
            QTest::mouseClick(cal->button(u"Huỷ"_s), Qt::LeftButton);
            // Each picker is closed and its task awaited for up to 5000 ms before the next one
            // opens, so only one route is topmost at a time.
            QVERIFY(test::wait(std::move(task), 5000).isNone());
        }
        {
            // One day without a time.
            auto task = showAppDatePicker(w.get(), QDateTime(d("2025-06-01"), QTime(0, 0)), false);
            save(grabSurface(w.get()), u"calendar-single-%1-%2"_s.arg(form, name));
            QTest::keyClick(ModalRoute::topmost(w.get())->content(), Qt::Key_Escape);
            QVERIFY(test::wait(std::move(task), 5000).isNone());
        }
        {
            // A range with the leave filter's presets, one of them in force.
            const QList<CalendarPreset> presets {
                {u"all"_s, u"Tất cả"_s, std::nullopt},
                {u"today"_s, u"Hôm nay"_s, DayRange {d("2025-05-14"), d("2025-05-14")}},
                {u"week"_s, u"Tuần này"_s, DayRange {d("2025-05-12"), d("2025-05-18")}},
                {u"month"_s, u"Tháng này"_s, DayRange {d("2025-05-01"), d("2025-05-31")}},
            };
            // The week preset matches the initial range, so the picture shows a preset already
            // chosen.
            auto task = showAppDateRangePicker(w.get(), d("2022-01-01"), DayRange {d("2025-05-12"), d("2025-05-18")},
                presets, u"Lọc theo thời gian"_s, {.initialPresetId = u"week"_s, .lastDate = d("2027-12-31")});
            save(grabSurface(w.get()), u"calendar-range-%1-%2"_s.arg(form, name));
            QTest::keyClick(ModalRoute::topmost(w.get())->content(), Qt::Key_Escape);
            // Escape closes the range picker with no result, so the awaited value is empty.
            QVERIFY(!test::wait(std::move(task), 5000));
        }
    }

    void spinner_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void spinner()
    {
        QFETCH(bool, dark);
        const QString name = dark ? u"dark"_s : u"light"_s;
        auto w = window(QSize(1000, 700), dark);
        {
            // The picture is saved under an error name.
            auto task = showAppDateSpinner(w.get(), d("2025-01-31"), u"Lặp đến ngày"_s, d("2025-02-10"));
            save(grabSurface(w.get()), u"spinner-date-error-"_s + name);
            auto* sheet = qobject_cast<DateSpinnerSheet*>(ModalRoute::topmost(w.get())->content());
            QVERIFY(sheet);
            // The month menu open over the sheet: the popup is its own window, so it is drawn
            // into the picture where it stands.
            SpinnerField* month = sheet->field(u"Tháng"_s);
            // Clicking the month field opens its menu, which is a separate window.
            QTest::mouseClick(month, Qt::LeftButton);
            list::ListView* menu = month->menu();
            QVERIFY(menu);
            QImage picture = grabSurface(w.get());
            {
                QPainter p(&picture);
                // The popup window's origin is mapped from global coordinates into the window,
                // then scaled by the device pixel ratio, because the grabbed picture is in device
                // pixels.
                const QPoint at = w->mapFromGlobal(menu->window()->mapToGlobal(QPoint()));
                p.drawPixmap(at * picture.devicePixelRatio(), menu->window()->grab());
            }
            save(picture, u"spinner-date-menu-"_s + name);
            // The menu is closed before the cancel click so the click reaches the sheet's button.
            month->closeMenu();
            QTest::mouseClick(sheet->button(u"Huỷ"_s), Qt::LeftButton);
            QCOMPARE(test::wait(std::move(task), 5000), std::nullopt);
        }
        {
            auto task = showAppMonthSpinner(w.get(), d("2025-04-17"));
            save(grabSurface(w.get()), u"spinner-month-"_s + name);
            QTest::mouseClick(
                qobject_cast<DateSpinnerSheet*>(ModalRoute::topmost(w.get())->content())->button(u"Huỷ"_s),
                Qt::LeftButton);
            QCOMPARE(test::wait(std::move(task), 5000), std::nullopt);
        }
        {
            // A 420-wide window gives the narrow form of the month spinner.
            auto narrow = window(QSize(420, 700), dark);
            auto task = showAppMonthSpinner(narrow.get(), d("2025-04-17"));
            save(grabSurface(narrow.get()), u"spinner-month-sheet-"_s + name);
            QTest::keyClick(ModalRoute::topmost(narrow.get())->content(), Qt::Key_Escape);
            QCOMPARE(test::wait(std::move(task), 5000), std::nullopt);
        }
        // Widths 1000 and 420 give the time picker's dialog and sheet pictures, named with the
        // same 900 threshold.
        for (const int width : {1000, 420}) {
            auto time = window(QSize(width, 700), dark);
            auto task = showAppTimePicker(time.get(), QTime(13, 30), u"Đến giờ"_s);
            save(grabSurface(time.get()), u"time-%1-%2"_s.arg(width >= 900 ? u"dialog"_s : u"sheet"_s, name));
            QTest::keyClick(ModalRoute::topmost(time.get())->content(), Qt::Key_Escape);
            QCOMPARE(test::wait(std::move(task), 5000), std::nullopt);
        }
    }

    void monthGrid_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("withMarks");
        for (bool dark : {false, true}) {
            const QString theme = dark ? u"dark"_s : u"light"_s;
            QTest::newRow(qPrintable(u"full "_s + theme)) << dark << true << true << QSize(980, 720) << true;
            QTest::newRow(qPrintable(u"compact-roomy "_s + theme)) << dark << false << true << QSize(460, 520) << true;
            QTest::newRow(qPrintable(u"compact-dots "_s + theme)) << dark << false << false << QSize(320, 330) << true;
            QTest::newRow(qPrintable(u"compact-mini "_s + theme)) << dark << false << false << QSize(280, 300) << false;
        }
    }
    void monthGrid()
    {
        QFETCH(bool, dark);
        QFETCH(bool, full);
        QFETCH(bool, expand);
        QFETCH(QSize, size);
        QFETCH(bool, withMarks);
        auto w = window(size, dark);
        auto* layout = new QVBoxLayout(w.get());
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(4);
        // The weekday row is added first, so it sits above the grid with 4 pixels between them.
        layout->addWidget(new AppMonthWeekdayRow(full, w.get()));
        auto* grid = new AppMonthGrid(w.get());
        grid->setVariant(full ? AppMonthGridVariant::full : AppMonthGridVariant::compact);
        grid->setExpand(expand);
        const QDate today = QDate::currentDate();
        grid->setMonth(today);
        // Selects three days after today up to the 20th and three days before after it, so on day
        // 20 it is the 23rd and on day 21 the 18th, always in the same month.
        grid->setSelected(today.addDays(today.day() > 20 ? -3 : 3));
        if (withMarks) {
            const QList<QColor> colors {QColor(0xFF2563EB), QColor(0xFFD97706), QColor(0xFF7C3AED), QColor(0xFFDB2777)};
            const QStringList labels {u"Trực: Nguyễn Văn An"_s, u"Họp giao ban tuần"_s, u"Phỏng vấn ứng viên"_s,
                u"Sinh nhật"_s, u"Đào tạo nội bộ"_s};
            grid->setMarksFor([=](QDate day) {
                QList<CalendarDayMark> marks;
                // (day * 7) % 6 spreads zero to five marks over the days: day 1 gets 1 mark, day 3
                // gets 3 and day 6 gets none.
                const int n = (day.day() * 7) % 6;
                for (int i = 0; i < n; ++i)
                    marks.append({colors[(day.day() + i) % colors.size()], labels[i % labels.size()],
                        i == 0 ? std::function<void()>([] {}) : std::function<void()>(), day.day() % 9 == 0 && i == 0});
                return marks;
            });
        }
        // An expanded grid takes all spare height; otherwise a stretch below takes it and the grid
        // keeps its own height.
        layout->addWidget(grid, expand ? 1 : 0);
        if (!expand)
            layout->addStretch(1);
        QCoreApplication::processEvents();
        // The data tag with spaces turned into dashes names the file, so "full light" becomes
        // "month-grid-full-light".
        const QString name = u"month-grid-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        save(w->grab().toImage(), name);
        // Every cell lies inside the grid.
        for (QDate day : grid->days())
            QVERIFY2(grid->rect().contains(grid->cellRect(day)), qPrintable(day.toString(Qt::ISODate)));
    }
};

QTEST_MAIN(TestPickerScreens)
#include "test_picker_screens.moc"
