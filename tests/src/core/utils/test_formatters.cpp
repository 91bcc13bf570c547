/*
 * Tests the string helpers for timestamps, file sizes, message previews, relative time and
 * accent-folded search. Dates are built in local time through at(), and each case that depends on
 * the current moment passes its own now, so the results do not depend on the real clock; the
 * expected labels are Vietnamese strings. The relative-time slots depend on Formatters::install()
 * registering the "vi" messages, and they check that calling install() again leaves an existing
 * registration in place. The search rows check normalizeVn's folding and that the free vnContains
 * and the VnQuery/VnSearchText pair agree on every row.
 */
#include "src/core/utils/formatters.h"
#include "src/core/utils/relative_time.h"
#include "src/core/utils/vn_search.h"

#include <QElapsedTimer>
#include <QTest>

using tl::Formatters;

namespace {

// Builds a local-time value, so results follow the process time zone, which the short-day test
// relies on.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class TestFormatters : public QObject {
    Q_OBJECT

private slots:
    // clock, date and dateTime format as HH:mm, dd/MM/yyyy and both joined by a space; the UTC
    // copy still prints 07:03, so the value is shown in local time whatever time spec it carries.
    void stamps()
    {
        const QDateTime t = at(2026, 1, 5, 7, 3);
        QCOMPARE(Formatters::clock(t), QString("07:03"));
        QCOMPARE(Formatters::date(t), QString("05/01/2026"));
        QCOMPARE(Formatters::dateTime(t), QString("07:03 05/01/2026"));
        QCOMPARE(Formatters::clock(t.toUTC()), QString("07:03"));
    }

    // Rows turn on calendar days, not elapsed time: at one minute past midnight a stamp two
    // minutes earlier is already yesterday, and anything older than yesterday, or in the future,
    // gets the weekday name and full date.
    void dayLabel_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const QDateTime now = at(2026, 1, 7, 0, 1);
        QTest::newRow("today") << at(2026, 1, 7, 0, 0) << now << "Hôm nay";
        QTest::newRow("yesterday late") << at(2026, 1, 6, 23, 59) << now << "Hôm qua";
        QTest::newRow("monday") << at(2026, 1, 5, 12) << now << "Thứ Hai, 05/01/2026";
        QTest::newRow("sunday") << at(2026, 1, 4, 12) << now << "Chủ Nhật, 04/01/2026";
        QTest::newRow("saturday") << at(2026, 1, 3, 12) << now << "Thứ Bảy, 03/01/2026";
        QTest::newRow("tomorrow") << at(2026, 1, 8, 9) << now << "Thứ Năm, 08/01/2026";
        // Three hours apart across a year boundary is still one calendar day back.
        QTest::newRow("across a year") << at(2025, 12, 31, 22) << at(2026, 1, 1, 1) << "Hôm qua";
    }
    void dayLabel()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::dayLabel(time, now), expected);
    }

    // The test runs with TZ=Europe/Berlin: clocks go forward on 29 March 2026, so that day has
    // 23 hours. Days are counted on the calendar, not in 24-hour spans.
    void shortDayStillCountsAsADay()
    {
        // Noon to half past midnight is 12.5 hours, yet the calendar dates differ by one, so both
        // labels say yesterday.
        const QDateTime time = at(2026, 3, 29, 12);
        const QDateTime now = at(2026, 3, 30, 0, 30);
        QCOMPARE(Formatters::calendarDayDifference(time, now), qint64(1));
        QCOMPARE(Formatters::dayLabel(time, now), QString("Hôm qua"));
        QCOMPARE(Formatters::messageTimestamp(time, now), QString("Hôm qua, 12:00"));
    }

    void weekdays()
    {
        const QStringList expected {"Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy", "Chủ Nhật"};
        // weekdayName numbers Monday as 1 through Sunday as 7, the order the expected list
        // follows.
        for (int d = 1; d <= 7; ++d)
            QCOMPARE(Formatters::weekdayName(d), expected[d - 1]);
    }

    // Today shows only the clock, yesterday prefixes the day label, other days of the same year
    // drop the year, and earlier years keep it; a future stamp in the same year takes the
    // day/month form.
    void messageTimestamp_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const QDateTime now = at(2026, 3, 2, 0, 1);
        QTest::newRow("today") << at(2026, 3, 2, 0, 0) << now << "00:00";
        QTest::newRow("yesterday 23:59") << at(2026, 3, 1, 23, 59) << now << "Hôm qua, 23:59";
        QTest::newRow("same year") << at(2026, 2, 27, 8, 5) << now << "27/02, 08:05";
        QTest::newRow("earlier year") << at(2025, 12, 31, 23, 0) << now << "31/12/2025, 23:00";
        QTest::newRow("in the future") << at(2026, 3, 4, 10, 0) << now << "04/03, 10:00";
    }
    void messageTimestamp()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::messageTimestamp(time, now), expected);
    }

    // Up to a day this counts elapsed time and rounds down: under 60 s, or in the future, is "Vừa
    // xong", then whole minutes (59 min 59 s gives 59) and hours (23 h 59 min 59 s gives 23). Past
    // 24 h it is "Hôm qua", then whole days up to 6, then from 7 days the date, with the year only
    // outside the current year. The first row shows that, unlike dayLabel, two minutes across
    // midnight is still minutes.
    void chatListTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const QDateTime now = at(2026, 3, 10, 0, 1);
        QTest::newRow("yesterday 23:59 at 00:01") << at(2026, 3, 9, 23, 59) << now << "2 phút";
        QTest::newRow("seconds in the future") << now.addSecs(5) << now << "Vừa xong";
        QTest::newRow("59 seconds") << now.addSecs(-59) << now << "Vừa xong";
        QTest::newRow("one minute") << now.addSecs(-60) << now << "1 phút";
        QTest::newRow("59 minutes") << now.addSecs(-59 * 60 - 59) << now << "59 phút";
        QTest::newRow("one hour") << now.addSecs(-3600) << now << "1 giờ";
        QTest::newRow("23 hours") << now.addSecs(-23 * 3600 - 3599) << now << "23 giờ";
        QTest::newRow("24h30") << now.addSecs(-24 * 3600 - 1800) << now << "Hôm qua";
        QTest::newRow("2 days") << now.addSecs(-48 * 3600) << now << "2 ngày";
        QTest::newRow("6 days 23 hours") << now.addSecs(-(6 * 24 + 23) * 3600) << now << "6 ngày";
        QTest::newRow("7 days same year") << now.addDays(-7) << now << "03/03";
        QTest::newRow("previous year") << at(2025, 12, 30, 10) << now << "30/12/2025";
    }
    void chatListTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::chatListTime(time, now), expected);
    }

    // Divides by 1024 per unit and keeps one decimal, rounded half up (1280 / 1024 = 1.25 gives
    // 1.3); the unit only steps up once the count reaches the next unit's size, so 1048575 bytes
    // prints 1024.0 KB. GB is the largest unit, so 5×10^18 bytes prints 4656612873.1 GB.
    void fileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("1280 rounds half up") << qint64(1280) << "1.3 KB";
        QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("12.34 MiB") << qint64(12'939'428) << "12.3 MB";
        QTest::newRow("just under 1 GiB") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("1 GiB") << qint64(1073741824) << "1.0 GB";
        QTest::newRow("huge") << qint64(5'000'000'000'000'000'000) << "4656612873.1 GB";
    }
    void fileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::fileSize(bytes), expected);
    }

    // Media types give a fixed label whatever the content; html has its tags removed, with tags
    // acting as word breaks and runs of whitespace collapsed, while a lone '<' that opens no tag
    // stays. Text passes through untouched, spaces included, and the type is parsed
    // case-sensitively, so "Image" does not select the image label.
    void messagePreview_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("image") << "x.png"
                               << "image"
                               << "Hình ảnh";
        QTest::newRow("video") << ""
                               << "video"
                               << "Video";
        QTest::newRow("file") << ""
                              << "file"
                              << "Tệp đính kèm";
        QTest::newRow("audio") << ""
                               << "audio"
                               << "Tin nhắn thoại";
        QTest::newRow("poll") << ""
                              << "poll"
                              << "Bình chọn";
        QTest::newRow("html words") << "<p>hai   từ<br>ba</p>"
                                    << "html"
                                    << "hai từ ba";
        QTest::newRow("html empty") << QString() << "html"
                                    << "";
        QTest::newRow("html lone bracket") << "a < b"
                                           << "html"
                                           << "a < b";
        QTest::newRow("type is case-sensitive") << "x"
                                                << "Image"
                                                << "x";
        QTest::newRow("text") << "  giữ nguyên  "
                              << "text"
                              << "  giữ nguyên  ";
        QTest::newRow("none") << QString() << "text"
                              << "";
    }
    void messagePreview()
    {
        QFETCH(QString, content);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::messagePreview(content, tl::Closed<tl::ContentType>::fromText(type).value()), expected);
    }

    // All 300 000 unmatched '<' are kept as text; the five-second bound would fail if each bracket
    // caused a rescan of the rest of the string.
    void htmlPreviewOfUnclosedBracketsIsFast()
    {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(Formatters::messagePreview(QString("<").repeated(300'000), tl::ContentType::Html).size(), 300'000);
        QVERIFY(timer.elapsed() < 5000);
    }

    // Declared before the first slot that calls install(), and QtTest runs slots in declaration
    // order; for the locale "xx" the result here is English.
    void relativeTimeWithoutInstallIsEnglish()
    {
        const QDateTime now = at(2026, 5, 1, 12);
        QCOMPARE(tl::relativeTime(now.addSecs(-3 * 3600), QStringLiteral("xx"), now), QString("3 hours ago"));
    }

    // Bands in seconds: under 45 s, and any future time, is the shortest text; 45–89 s is about a
    // minute; then minutes, rounded (44.5 min gives 45), until 45 min becomes about an hour; 24 h
    // is one day, 30 days about a month, 365 days about a year.
    void relativeTime_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("future") << qint64(-30) << "một phút trước";
        QTest::newRow("44 s") << qint64(44) << "một phút trước";
        QTest::newRow("45 s") << qint64(45) << "khoảng một phút trước";
        QTest::newRow("89 s") << qint64(89) << "khoảng một phút trước";
        QTest::newRow("90 s") << qint64(90) << "2 phút trước";
        QTest::newRow("5 min") << qint64(300) << "5 phút trước";
        QTest::newRow("44.5 min rounds up") << qint64(44 * 60 + 30) << "45 phút trước";
        QTest::newRow("45 min") << qint64(45 * 60) << "khoảng 1 tiếng trước";
        QTest::newRow("3 h") << qint64(3 * 3600) << "3 tiếng trước";
        QTest::newRow("24 h") << qint64(24 * 3600) << "một ngày trước";
        QTest::newRow("48 h") << qint64(48 * 3600) << "2 ngày trước";
        QTest::newRow("30 d") << qint64(30 * 86400) << "khoảng 1 tháng trước";
        QTest::newRow("75 d") << qint64(75 * 86400) << "3 tháng trước";
        QTest::newRow("365 d") << qint64(365 * 86400) << "khoảng 1 năm trước";
        QTest::newRow("3 y") << qint64(3 * 365 * 86400) << "3 năm trước";
    }
    void relativeTime()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        // Called twice before the lookup so each row also checks that a repeated install() is
        // harmless.
        Formatters::install();
        Formatters::install();
        QVERIFY(tl::hasRelativeTimeLocale("vi"));
        const QDateTime now = at(2026, 5, 1, 12);
        QCOMPARE(tl::relativeTime(now.addSecs(-secondsAgo), QStringLiteral("vi"), now), expected);
    }

    // Marker answers only the less-than-a-minute text with a recognisable string; registering it
    // between two install() calls shows the second call does not replace it. Declared after
    // relativeTime, so the marker it leaves under "vi" reaches no earlier slot.
    void installRegistersOnce()
    {
        struct Marker : tl::RelativeTimeMessages {
            QString prefixAgo() const override { return {}; }
            QString suffixAgo() const override { return {}; }
            QString lessThanOneMinute() const override { return "marker"; }
            QString aboutAMinute() const override { return {}; }
            QString minutes(qint64) const override { return {}; }
            QString aboutAnHour() const override { return {}; }
            QString hours(qint64) const override { return {}; }
            QString aDay() const override { return {}; }
            QString days(qint64) const override { return {}; }
            QString aboutAMonth() const override { return {}; }
            QString months(qint64) const override { return {}; }
            QString aboutAYear() const override { return {}; }
            QString years(qint64) const override { return {}; }
        };
        Formatters::install();
        tl::setRelativeTimeLocale("vi", std::make_shared<Marker>());
        Formatters::install(); // a second call must not register again
        const QDateTime now = QDateTime::currentDateTime();
        // A zero age falls in the less-than-a-minute band, so the lookup returns Marker's text.
        QCOMPARE(tl::relativeTime(now, "vi", now), QString("marker"));
    }

    // Folding lowercases and strips every tone and vowel mark to the base letter, maps đ and Đ to
    // d, and handles text given in decomposed form; letters outside this set (ç, ñ, ü) and emoji
    // are only lowercased.
    void normalizeVn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << "Đặng Thị Ánh"
                              << "dang thi anh";
        QTest::newRow("all a") << "àáạảãâầấậẩẫăằắặẳẵ" << QString(17, 'a');
        QTest::newRow("all e") << "ÈÉẸẺẼÊỀẾỆỂỄ" << QString(11, 'e');
        QTest::newRow("all i") << "ìíịỉĩ"
                               << "iiiii";
        QTest::newRow("all o") << "òóọỏõôồốộổỗơờớợởỡ" << QString(17, 'o');
        QTest::newRow("all u") << "ùúụủũưừứựửữ" << QString(11, 'u');
        QTest::newRow("all y") << "ỳýỵỷỹ"
                               << "yyyyy";
        QTest::newRow("all A") << "ÀÁẠẢÃÂẦẤẬẨẪĂẰẮẶẲẴ" << QString(17, 'a');
        QTest::newRow("all I") << "ÌÍỊỈĨ"
                               << "iiiii";
        QTest::newRow("all O") << "ÒÓỌỎÕÔỒỐỘỔỖƠỜỚỢỞỠ" << QString(17, 'o');
        QTest::newRow("all U") << "ÙÚỤỦŨƯỪỨỰỬỮ" << QString(11, 'u');
        QTest::newRow("all Y") << "ỲÝỴỶỸ"
                               << "yyyyy";
        QTest::newRow("d with stroke") << "đĐ"
                                       << "dd";
        QTest::newRow("plain vowels stay") << "AEIOUY aeiouy"
                                           << "aeiouy aeiouy";
        // e followed by a combining circumflex and a combining acute folds the same as its
        // precomposed form.
        QTest::newRow("decomposed") << QString("Tie\u0302\u0301ng") << "tieng";
        QTest::newRow("other languages") << "Ça ñ ü"
                                         << "ça ñ ü";
        QTest::newRow("emoji kept") << "A😀B"
                                    << "a😀b";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalizeVn()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(tl::normalizeVn(text), expected);
    }

    // A plain query matches the folded text, while an accented query must match the marks it
    // carries: "ánh" finds "Ánh" but "ảnh" does not. Case is ignored, an empty query matches
    // anything, and the query is not trimmed.
    void vnContains_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        QTest::newRow("plain query") << "Đặng Thị Ánh"
                                     << "anh" << true;
        QTest::newRow("accented query literal") << "Đặng Thị Ánh"
                                                << "ánh" << true;
        QTest::newRow("other accent") << "Đặng Thị Ánh"
                                      << "ảnh" << false;
        QTest::newRow("d for đ") << "Đặng Thị Ánh"
                                 << "DANG" << true;
        QTest::newRow("đ query literal") << "Đặng"
                                         << "đặng" << true;
        QTest::newRow("empty query") << "bất kỳ"
                                     << "" << true;
        QTest::newRow("not trimmed") << "anh"
                                     << " anh" << false;
        QTest::newRow("no match") << "Lê Văn Tám"
                                  << "nam" << false;
    }
    void vnContains()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, expected);
        QCOMPARE(tl::vnContains(text, query), expected);
        // The prepared-query form must give the same answer as vnContains on each row.
        QCOMPARE(tl::VnQuery(query).matches(tl::VnSearchText(text)), expected);
    }
};

QTEST_GUILESS_MAIN(TestFormatters)
#include "test_formatters.moc"
