// The recurrence picker used like a user: frequency rows, interval chips and stepper, end-date
// presets, and the repeat end kept to the end of its day.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "src/core/theme/theme_host.h"
#include "src/core/widgets/picker_shell.h"
#include "src/features/calendar/widgets/recurrence_picker.h"

using namespace tl;

namespace {
// Builds a recurrence; an until date is stored at 00:00 of that day.
EventRecurrence recur(RecurFreq f, qint64 interval, std::optional<QDate> until = std::nullopt)
{
    EventRecurrence r;
    r.repeatFreq = f;
    r.repeatInterval = interval;
    if (until)
        r.repeatUntil = QDateTime(*until, QTime(0, 0));
    return r;
}
// 31 May is the last day of its month, so presets landing in shorter months have to clamp.
const QDateTime kAnchor(QDate(2026, 5, 31), QTime(9, 0));
} // namespace

class TestRecurrencePicker : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window_;

    RecurrenceSheet* open(const EventRecurrence& r)
    {
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get());
        // The sheet is a child of window_ and sized to it, so cleanup deletes it with the window.
        auto* sheet = new RecurrenceSheet(r, kAnchor, window_.get());
        window_->resize(480, 800);
        sheet->resize(480, 800);
        window_->show();
        return sheet;
    }
    // QVERIFY2 reports the missing button's text; processEvents lets the click's updates run
    // before the caller checks them.
    static void click(RecurrenceSheet* sheet, const QString& text)
    {
        QAbstractButton* b = sheet->button(text);
        QVERIFY2(b, qPrintable(text));
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void cleanup() { window_.reset(); }

    void presetsClampToTheMonth()
    {
        // From 31 May: 3 months is 31 Aug, 6 months is clamped to 30 Nov, 12 months is 31 May
        // 2027, and the fourth preset is the year's last day.
        const QList<UntilPreset> p = untilPresets(kAnchor);
        QCOMPARE(p.size(), 4);
        QCOMPARE(p[0].date, QDate(2026, 8, 31));
        QCOMPARE(p[1].date, QDate(2026, 11, 30));
        QCOMPARE(p[2].date, QDate(2027, 5, 31));
        QCOMPARE(p[3].label, QStringLiteral("Hết năm 2026"));
        QCOMPARE(p[3].date, QDate(2026, 12, 31));
        // An anchor already on 31 Dec still gives 31 Dec for the year-end preset.
        QCOMPARE(untilPresets(QDateTime(QDate(2026, 12, 31), QTime(8, 0)))[3].date, QDate(2026, 12, 31));
        // sameDay compares only dates: 00:00 and 23:59 of one day count as the same.
        QVERIFY(sameDay(QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 1, 1), QTime(23, 59))));
    }

    void notRepeatingShowsOnlyTheRows()
    {
        RecurrenceSheet* sheet = open({});
        // While not repeating, the end-of-repeat choices are not shown.
        QVERIFY(!sheet->button(QStringLiteral("Lặp mãi")));
        QVERIFY(qobject_cast<LeavePickerTile*>(sheet->button(QStringLiteral("Không lặp lại")))->isSelected());
        std::optional<EventRecurrence> got;
        connect(sheet, &RecurrenceSheet::finished, this, [&](std::optional<EventRecurrence> v) { got = v; });
        click(sheet, QStringLiteral("Xong"));
        QVERIFY(got);
        // Done without changes gives frequency None, interval 1 and no end.
        QCOMPARE(got->repeatFreq.value(), RecurFreq::None);
        QCOMPARE(got->repeatInterval, 1);
        QVERIFY(!got->repeatUntil);
    }

    void switchingFrequencies()
    {
        RecurrenceSheet* sheet = open(recur(RecurFreq::Weekly, 3, QDate(2026, 8, 31)));
        // Going through "Không lặp lại" drops the interval 3 and the end date: picking weekly
        // again starts at interval 1 and repeating forever.
        click(sheet, QStringLiteral("Không lặp lại"));
        click(sheet, QStringLiteral("Hằng tuần"));
        QCOMPARE(sheet->value().repeatInterval, 1);
        QVERIFY(qobject_cast<LeavePickerTile*>(sheet->button(QStringLiteral("Lặp mãi")))->isSelected());

        sheet->setInterval(4);
        sheet->setUntil(QDate(2026, 11, 30));
        // Switching weekly to monthly directly keeps interval 4 and the 30 Nov end.
        click(sheet, QStringLiteral("Hằng tháng"));
        QCOMPARE(sheet->value().repeatInterval, 4);
        QCOMPARE(sheet->value().repeatUntil->date(), QDate(2026, 11, 30));
        // Interval 4 matches none of the monthly chips, so none is checked and the custom button
        // is offered instead.
        for (const char* c : {"Mỗi 1 tháng", "Mỗi 2 tháng", "Mỗi 3 tháng", "Mỗi 6 tháng"})
            QVERIFY(!sheet->button(QString::fromUtf8(c))->isChecked());
        // The end chip is checked because the stored end falls on the same day as that preset.
        QVERIFY(sheet->button(QStringLiteral("6 tháng"))->isChecked());
        QVERIFY(sheet->button(QStringLiteral("Tuỳ chỉnh…")));
    }

    void stepperBounds_data()
    {
        QTest::addColumn<qint64>("initial");
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<bool>("plus");
        // Intervals below 1 show as 1; minus is off at 1, plus is off from 99, and a value above
        // 99 is kept as given.
        QTest::newRow("below one") << qint64(0) << qint64(1) << false << true;
        QTest::newRow("one") << qint64(1) << qint64(1) << false << true;
        QTest::newRow("99") << qint64(99) << qint64(99) << true << false;
        QTest::newRow("kept above 99") << qint64(120) << qint64(120) << true << false;
    }
    void stepperBounds()
    {
        QFETCH(qint64, initial);
        QFETCH(qint64, shown);
        QFETCH(bool, minus);
        QFETCH(bool, plus);
        RecurrenceSheet* sheet = open(recur(RecurFreq::Daily, initial));
        QCOMPARE(sheet->value().repeatInterval, shown);
        QCOMPARE(sheet->button(QStringLiteral("−"))->isEnabled(), minus);
        QCOMPARE(sheet->button(QStringLiteral("+"))->isEnabled(), plus);
        // Plus adds exactly one to the interval shown.
        if (plus) {
            click(sheet, QStringLiteral("+"));
            QCOMPARE(sheet->value().repeatInterval, shown + 1);
        }
    }

    // A repeat end picked as a day keeps that day's occurrences: it is stored as the day's last
    // millisecond, and the chips still compare days.
    void repeatEndKeepsItsLastDay()
    {
        RecurrenceSheet* sheet = open(recur(RecurFreq::Daily, 1));
        click(sheet, QStringLiteral("3 tháng"));
        const EventRecurrence r = sheet->value();
        // The 3-month preset from 31 May gives 31 Aug at 23:59:59.999.
        QCOMPARE(*r.repeatUntil, QDateTime(QDate(2026, 8, 31), QTime(23, 59, 59, 999)));
        QVERIFY(sheet->button(QStringLiteral("3 tháng"))->isChecked());
        // The last 09:00 occurrence falls on the end day itself.
        const QList<EventOccurrence> last = expandOccurrences(QStringLiteral("e"), kAnchor, kAnchor.addSecs(3600), r,
            {QDateTime(QDate(2026, 8, 30), QTime(0, 0)), QDateTime(QDate(2026, 9, 2), QTime(0, 0))});
        QCOMPARE(last.size(), 2);
        QCOMPARE(last.last().start.date(), QDate(2026, 8, 31));

        // A date that no preset gives shows an extra chip labelled with that date, checked.
        sheet->setUntil(QDate(2026, 7, 4));
        QVERIFY(sheet->button(QStringLiteral("Đến 04/07/2026")));
        QVERIFY(sheet->button(QStringLiteral("Đến 04/07/2026"))->isChecked());
        // "Lặp mãi" removes the end altogether.
        click(sheet, QStringLiteral("Lặp mãi"));
        QVERIFY(!sheet->value().repeatUntil);
    }

    void cancelGivesNothing()
    {
        RecurrenceSheet* sheet = open(recur(RecurFreq::Weekly, 2));
        bool finished = false;
        // got starts with a value, so the check below shows that cancel emptied it.
        std::optional<EventRecurrence> got = EventRecurrence {};
        connect(sheet, &RecurrenceSheet::finished, this, [&](std::optional<EventRecurrence> v) {
            finished = true;
            got = v;
        });
        // A change made before cancelling still gives nothing.
        click(sheet, QStringLiteral("Hằng ngày"));
        click(sheet, QStringLiteral("Huỷ"));
        QVERIFY(finished);
        QVERIFY(!got);
    }
};

QTEST_MAIN(TestRecurrencePicker)
#include "test_recurrence_picker.moc"
