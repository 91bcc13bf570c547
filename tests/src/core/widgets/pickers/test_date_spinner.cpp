/*
 * Drives DateSpinnerSheet directly as its own top-level window, 380 pixels wide, with no modal
 * route around it. Each test builds the sheet from DateSpinnerOptions with open() and changes
 * fields through pick(), which opens a field's drop-down list::ListView and clicks one row. It
 * then reads lineText or presses a button, and results are read from the submitted and
 * cancelPressed signals with QSignalSpy. The cases cover day clamping across months and leap
 * years, a lower bound, the years offered, and the menu's size, scroll position, keyboard
 * handling, painting and placement on screen.
 */
#include "src/core/widgets/pickers/date_spinner_sheet.h"

#include "src/core/widgets/list/list_view.h"

#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {
QDate d(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Shows the sheet 380 pixels wide at its hinted height and waits for it to become active; a
// failure only warns.
std::unique_ptr<DateSpinnerSheet> open(DateSpinnerOptions options)
{
    auto sheet = std::make_unique<DateSpinnerSheet>(std::move(options));
    sheet->resize(380, sheet->sizeHint().height());
    sheet->show();
    sheet->activateWindow();
    if (!QTest::qWaitForWindowActive(sheet.get()))
        qWarning("sheet window not active");
    return sheet;
}

// Opens a field's menu with a click and clicks the item showing `text`.
void pick(DateSpinnerSheet& sheet, const QString& label, const QString& text)
{
    SpinnerField* field = sheet.field(label);
    QVERIFY2(field, qPrintable(label));
    QTest::mouseClick(field, Qt::LeftButton);
    list::ListView* menu = field->menu();
    QVERIFY2(menu, qPrintable(label));
    // The item must match exactly once, compared by the field's display text. The row is scrolled
    // into view before its centre is clicked, and the menu must be closed after the choice.
    QList<int> found;
    for (int i = 0; i < field->items().size(); ++i)
        if (field->itemText(field->items()[i]) == text)
            found << i;
    QVERIFY2(found.size() == 1, qPrintable(text));
    menu->scrollToRow(found.first());
    QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->rowRect(found.first()).center());
    QVERIFY(!field->isMenuOpen());
}

// Returns each item's raw integer as a decimal string, not the field's display text from itemText.
QStringList itemTexts(SpinnerField* field)
{
    QStringList texts;
    for (int item : field->items())
        texts << QString::number(item);
    return texts;
}
} // namespace

class TestDateSpinner : public QObject {
    Q_OBJECT

private slots:
    void monthChangeClampsTheDay()
    {
        // Starting from 31 January, February (28 days in 2025) clamps the day to 28 and the day
        // list to 28 items. Going on to March brings the day back to 31, so the sheet keeps the
        // wanted day rather than the clamped one. "Xong" then emits submitted once with that date.
        auto sheet = open({.initial = d("2025-01-31"), .title = u"Lặp đến ngày"_s});
        QCOMPARE(sheet->lineText(), u"31/01/2025"_s);
        pick(*sheet, u"Tháng"_s, u"Th 2"_s);
        QCOMPARE(sheet->field(u"Ngày"_s)->text(), u"28"_s);
        QCOMPARE(sheet->field(u"Ngày"_s)->items().size(), 28);
        QCOMPARE(sheet->lineText(), u"28/02/2025"_s);
        pick(*sheet, u"Tháng"_s, u"Th 3"_s);
        QCOMPARE(sheet->field(u"Ngày"_s)->text(), u"31"_s);
        QCOMPARE(sheet->lineText(), u"31/03/2025"_s);
        QSignalSpy spy(sheet.get(), &DateSpinnerSheet::submitted);
        QTest::mouseClick(sheet->button(u"Xong"_s), Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toDate(), d("2025-03-31"));
    }

    void leapDayAcrossYears()
    {
        // Keep 2024 and 2025 in the offered years whatever the clock says: a bound in 2024.
        auto sheet = open({.initial = d("2024-02-29"), .firstDate = d("2024-01-01"), .title = u"Ngày"_s});
        // 2025 has no 29 February, so the day clamps to 28; going back to 2024 brings the 29th
        // back.
        pick(*sheet, u"Năm"_s, u"2025"_s);
        QCOMPARE(sheet->field(u"Ngày"_s)->text(), u"28"_s);
        QCOMPARE(sheet->lineText(), u"28/02/2025"_s);
        pick(*sheet, u"Năm"_s, u"2024"_s);
        QCOMPARE(sheet->lineText(), u"29/02/2024"_s);
    }

    void lowerBound()
    {
        const QDateTime bound(d("2025-05-10"), QTime(15, 30));
        // Only the bound's date is passed, so its 15:30 plays no part. The initial day equals the
        // bound and is valid. Day 9 falls before it, which shows the error line and disables
        // "Xong", and a click on it then emits nothing.
        auto sheet = open({.initial = d("2025-05-10"), .firstDate = bound.date(), .title = u"Lặp đến ngày"_s});
        QVERIFY(!sheet->hasError());
        QVERIFY(sheet->button(u"Xong"_s)->isEnabled());
        pick(*sheet, u"Ngày"_s, u"9"_s);
        QCOMPARE(sheet->lineText(), u"Phải từ 10/05/2025 trở đi."_s);
        QVERIFY(!sheet->button(u"Xong"_s)->isEnabled());
        QSignalSpy spy(sheet.get(), &DateSpinnerSheet::submitted);
        QTest::mouseClick(sheet->button(u"Xong"_s), Qt::LeftButton);
        QCOMPARE(spy.size(), 0);
        // Moving to June keeps day 9, giving 9 June, which is after the bound, so "Xong" is
        // enabled again.
        pick(*sheet, u"Tháng"_s, u"Th 6"_s);
        QCOMPARE(sheet->lineText(), u"09/06/2025"_s);
        QVERIFY(sheet->button(u"Xong"_s)->isEnabled());
        // Years start at the bound's year.
        QCOMPARE(sheet->field(u"Năm"_s)->items().first(), 2025);
    }

    void yearsOffered()
    {
        const int now = QDate::currentDate().year();
        {
            // A full date spinner whose initial year is two back offers years from that year to
            // four after the current one. The month-only spinner with showToday offers five years
            // either side of now, has no day field, and shows its line as month and year.
            auto sheet = open({.initial = QDate(now - 2, 4, 2), .title = u"Ngày bắt đầu áp dụng"_s});
            QCOMPARE(sheet->field(u"Năm"_s)->items().first(), now - 2);
            QCOMPARE(sheet->field(u"Năm"_s)->items().last(), now + 4);
        }
        {
            auto sheet
                = open({.initial = QDate(now, 4, 2), .title = u"Chuyển nhanh"_s, .monthOnly = true, .showToday = true});
            QVERIFY(!sheet->field(u"Ngày"_s));
            QCOMPARE(itemTexts(sheet->field(u"Năm"_s)).first(), QString::number(now - 5));
            QCOMPARE(itemTexts(sheet->field(u"Năm"_s)).last(), QString::number(now + 5));
            QCOMPARE(sheet->lineText(), u"Tháng 4 năm %1"_s.arg(now));
        }
        {
            // A year beyond the list: the field shows the first offered year, the value keeps it.
            auto sheet = open({.initial = QDate(now + 9, 4, 2), .title = u"Lặp đến ngày"_s});
            QCOMPARE(sheet->field(u"Năm"_s)->text(), QString::number(now));
            QCOMPARE(sheet->lineText(), u"02/04/%1"_s.arg(now + 9));
        }
    }

    // The chosen month submits its first day, and "Về hôm nay" then submits the first of the
    // current month as a second signal.
    void monthSpinnerTodayAndDone()
    {
        auto sheet
            = open({.initial = d("2025-04-17"), .title = u"Chuyển nhanh"_s, .monthOnly = true, .showToday = true});
        pick(*sheet, u"Tháng"_s, u"Th 9"_s);
        QSignalSpy spy(sheet.get(), &DateSpinnerSheet::submitted);
        QTest::mouseClick(sheet->button(u"Xong"_s), Qt::LeftButton);
        QCOMPARE(spy.at(0).at(0).toDate(), d("2025-09-01"));
        QTest::mouseClick(sheet->button(u"Về hôm nay"_s), Qt::LeftButton);
        const QDate today = QDate::currentDate();
        QCOMPARE(spy.at(1).at(0).toDate(), QDate(today.year(), today.month(), 1));
    }

    void menuOpensCentredOnTheValue_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("offset");
        // The expected scroll offsets fit 12 rows of 40 pixels in a 260-pixel view. The most is
        // 480 - 260 = 220 and January stays at 0. June's row centre at 5 × 40 + 20 = 220, minus
        // half the view (130), gives 90.
        QTest::newRow("December at the end") << 12 << 220;
        QTest::newRow("January at the top") << 1 << 0;
        QTest::newRow("June in the middle") << 6 << 90;
    }
    void menuOpensCentredOnTheValue()
    {
        QFETCH(int, month);
        QFETCH(int, offset);
        auto sheet = open({.initial = QDate(2025, month, 1), .title = u"Chuyển nhanh"_s, .monthOnly = true});
        SpinnerField* field = sheet->field(u"Tháng"_s);
        QTest::mouseClick(field, Qt::LeftButton);
        list::ListView* menu = field->menu();
        QVERIFY(menu);
        QCOMPARE(menu->window()->height(), 262); // 260 of items and the border
        QCOMPARE(menu->window()->width(), field->width());
        // The menu window opens 4 pixels under the field and as wide as it.
        QCOMPARE(menu->window()->geometry().top(), field->mapToGlobal(QPoint(0, field->height() + 4)).y());
        QCOMPARE(menu->verticalScrollBar()->value(), offset);
        QCOMPARE(menu->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The current value's text is painted in the accent colour; the keyboard starts on it.
        {
            const QImage image = menu->viewport()->grab().toImage();
            const qreal dpr = image.devicePixelRatio();
            const QRect r = menu->rowRect(month - 1);
            // Looks for at least one pixel of the exact accent value inside the current row, read
            // at device-pixel coordinates.
            bool accent = false;
            for (int y = r.top(); y <= r.bottom() && !accent; ++y)
                for (int x = r.left(); x <= r.right() && !accent; ++x)
                    accent = image.pixel(int(x * dpr), int(y * dpr)) == 0xFF0E9F5D;
            QVERIFY(accent);
        }
        QCOMPARE(field->menuRow(), month - 1);
        // The arrow keys move the keyboard's row, stopping at the ends; Enter chooses it.
        const int up = std::max(month - 2, 0);
        QTest::keyClick(menu, Qt::Key_Up);
        QCOMPARE(field->menuRow(), up);
        const int down = std::min(up + 2, 11);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(field->menuRow(), down);
        QSignalSpy changed(field, &SpinnerField::changed);
        QTest::keyClick(menu, Qt::Key_Return);
        QVERIFY(!field->isMenuOpen());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(field->value(), down + 1);
        QTest::mouseClick(field, Qt::LeftButton);
        QCOMPARE(field->menuRow(), down);
        // A second tap on the field closes the menu; Escape in the menu closes only the menu.
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(!field->isMenuOpen());
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(field->isMenuOpen());
        QTest::keyClick(field->menu(), Qt::Key_Escape);
        QVERIFY(!field->isMenuOpen());
        QVERIFY(sheet->isVisible());
    }

    // The rows of an open menu: text kept off the left edge, the current value on its tint with no
    // frame around it, the other rows on the menu's own background.
    void menuRowsArePaddedAndUnframed()
    {
        auto sheet = open({.initial = QDate(2025, 6, 1), .title = u"Chuyển nhanh"_s, .monthOnly = true});
        SpinnerField* field = sheet->field(u"Tháng"_s);
        QTest::mouseClick(field, Qt::LeftButton);
        list::ListView* menu = field->menu();
        QVERIFY(menu);
        const QImage image = menu->viewport()->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        // Collects the colours in the leftmost 10 pixels of a row; a single colour there means
        // neither text nor a frame reaches that strip.
        const auto rowColours = [&](int row) {
            const QRect r = menu->rowRect(row);
            QSet<QRgb> colours;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = 0; x < 10; ++x)
                    colours.insert(image.pixel(int(x * dpr), int(y * dpr)));
            return colours;
        };
        // Row 5 is June, the current value. Row 6 is a plain row and must differ from it in
        // colour.
        const QSet<QRgb> current = rowColours(5);
        QCOMPARE(current.size(), 1);
        const QSet<QRgb> other = rowColours(6);
        QCOMPARE(other.size(), 1);
        QVERIFY(current != other);
        // The current value's tint is green.
        const QColor tint = QColor::fromRgb(*current.begin());
        QVERIFY2(tint.green() > tint.red() && tint.green() > tint.blue(), qPrintable(tint.name()));
    }

    void menuStaysOnTheScreen_data()
    {
        QTest::addColumn<bool>("atBottom");
        QTest::newRow("room below: under the field") << false;
        QTest::newRow("at the screen's bottom: above the field") << true;
    }
    void menuStaysOnTheScreen()
    {
        QFETCH(bool, atBottom);
        auto sheet = open({.initial = QDate(2025, 6, 1), .title = u"Chuyển nhanh"_s, .monthOnly = true});
        const QRect free = sheet->screen()->availableGeometry();
        // Places the sheet at the top of the available screen area, or flush with its bottom. QTRY
        // waits until the window actually sits there, more than 100 pixels down only in the bottom
        // case.
        sheet->move(free.left(), atBottom ? free.bottom() + 1 - sheet->frameGeometry().height() : free.top());
        QTRY_COMPARE(sheet->geometry().top() > free.top() + 100, atBottom);
        SpinnerField* field = sheet->field(u"Tháng"_s);
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(field->menu());
        const QRect menu = field->menu()->window()->geometry();
        QVERIFY2(free.contains(menu),
            qPrintable(u"%1,%2 %3x%4"_s.arg(menu.x()).arg(menu.y()).arg(menu.width()).arg(menu.height())));
        const QRect f(field->mapToGlobal(QPoint()), field->size());
        // The menu must stay within the available area. It sits under the field with a 4-pixel gap
        // when there is room, and above it with the same gap at the screen's bottom.
        if (atBottom)
            QCOMPARE(menu.bottom() + 1 + 4, f.top());
        else
            QCOMPARE(menu.top(), f.bottom() + 1 + 4);
    }

    void cancel()
    {
        auto sheet = open({.initial = d("2025-04-17"), .title = u"Lặp đến ngày"_s});
        // "Huỷ" emits cancelPressed once and no submitted. Without showToday, the sheet has no "Về
        // hôm nay" button.
        QSignalSpy cancelled(sheet.get(), &DateSpinnerSheet::cancelPressed);
        QSignalSpy submitted(sheet.get(), &DateSpinnerSheet::submitted);
        QTest::mouseClick(sheet->button(u"Huỷ"_s), Qt::LeftButton);
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(submitted.size(), 0);
        QVERIFY(!sheet->button(u"Về hôm nay"_s));
    }
};

QTEST_MAIN(TestDateSpinner)
#include "test_date_spinner.moc"
