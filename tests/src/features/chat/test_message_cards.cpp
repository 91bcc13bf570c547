// The chat's cards: the shared pure rules, what each kind shows to whom, and the card rows'
// layout and hit areas.
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "room_store.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/list/text_block.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/views/card_actions.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/widgets/card_row.h"
#include "src/features/chat/widgets/card_rules.h"
#include "src/features/chat/widgets/card_view.h"
#include "support/fake_realtime.h"
#include "test_message_cards_e2e.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoro/QCoroTimer>

#include <ctime>

using namespace tl;
using namespace tl::cards;
using namespace Qt::StringLiterals;

namespace {

// Wraps the text in brackets so a bare JSON scalar such as a quoted string or a number parses as a
// one-element array, and returns that element. This lets each table row give a key's raw value
// exactly as it would appear in message metadata.
QJsonValue json(const QString& text)
{
    // Empty text means the key is absent. Undefined is what QJsonObject::value returns for a
    // missing key, so the parsers see the same input as for metadata that lacks the field.
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
}

// Reads "yyyy-MM-dd HH:mm" as local time, so it follows the UTC+7 zone that main sets. Empty text
// gives nullopt, which lets a table row express a missing start, end, extension or now.
std::optional<QDateTime> local(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm"_s);
}

// Builds a system message whose metadata is the given JSON object, with a fixed id, group, display
// name and creation time. JSON that fails to parse gives an empty object. The sender id is a
// parameter so cardForViewer can make the viewer the sender for its "own" rows.
Message cardMessage(const QString& metadata, const QString& sender = u"u-sender"_s)
{
    Message m;
    m.id = u"m1"_s;
    m.groupId = u"g1"_s;
    m.senderId = sender;
    m.sender.displayName = u"Lan"_s;
    m.contentType = ContentType::System;
    m.metadata = QJsonDocument::fromJson(metadata.toUtf8()).object();
    // The 09:00 creation time is the clock time the call-log rows expect in their second line.
    m.createdAt = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
    return m;
}

// Collects the text of every Pill item in body order, so a comparison checks both content and
// order.
QStringList pills(const CardView& v)
{
    QStringList out;
    for (const CardItem& i : v.body)
        if (i.type == CardItem::Type::Pill)
            out << i.text;
    return out;
}

// Labels of the bar buttons in the order barButtons() returns them; an empty list means the card
// shows no bar.
QStringList barLabels(const CardView& v)
{
    QStringList out;
    for (const CardButton& b : v.barButtons())
        out << b.label;
    return out;
}

// Flattens the chips of all body items, item by item and chip by chip. Expected lists must follow
// that order, for example a code chip before a due chip.
QStringList chipLabels(const CardView& v)
{
    QStringList out;
    for (const CardItem& i : v.body)
        for (const Badge& b : i.chips)
            out << b.label;
    return out;
}

} // namespace

// Data-driven QtTest cases: QtTest runs each slot once for every row added by its matching _data
// slot. QFETCH reads columns by name and type, so a column's type in addColumn must match the type
// fetched. The remaining slots paint real CardRow instances into images.
class MessageCardsTest : public QObject {
    Q_OBJECT
private slots:
    void parseAndFormatDeadline_data();
    void parseAndFormatDeadline();
    void memberBadge_data();
    void memberBadge();
    void dueChip_data();
    void dueChip();
    void duration_data();
    void duration();
    void leaveRange_data();
    void leaveRange();
    void calendarTexts_data();
    void calendarTexts();
    void calendarStyles_data();
    void calendarStyles();
    void dutyDate_data();
    void dutyDate();
    void cardForViewer_data();
    void cardForViewer();
    void callLog_data();
    void callLog();
    void rowLayoutAndHits();
    void chosenCardShowsTheSelectionTint();
    void longTextsEndInAnEllipsis();
    void cardsOfOneRunKeepAGap();
    void everyKindPaints();
};

// Each value is raw JSON text fed through json(). For "utc to +7 next day", 17:00Z plus seven
// hours is 00:00 on 1 February, so both the day and the month roll over. A date with no time
// formats as midnight. Non-strings, blank or unparseable strings and an absent key all give no
// date.
void MessageCardsTest::parseAndFormatDeadline_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown"); // empty: none
    QTest::newRow("utc to +7 next day") << u"\"2025-01-31T17:00:00Z\""_s << u"00:00 01/02"_s;
    QTest::newRow("local time") << u"\"2025-11-03T09:05:00\""_s << u"09:05 03/11"_s;
    QTest::newRow("date only") << u"\"2025-03-05\""_s << u"00:00 05/03"_s;
    QTest::newRow("empty") << u"\"\""_s << QString();
    QTest::newRow("blank") << u"\"   \""_s << QString();
    QTest::newRow("number") << u"1700000000"_s << QString();
    QTest::newRow("map") << u"{\"a\":1}"_s << QString();
    QTest::newRow("malformed") << u"\"next tuesday\""_s << QString();
    QTest::newRow("absent") << QString() << QString();
}

// A nullopt result is compared as an empty string, matching the empty "shown" cells.
void MessageCardsTest::parseAndFormatDeadline()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    const auto parsed = parseDeadlineDate(json(value));
    QCOMPARE(parsed ? fmtDeadlineDue(*parsed) : QString(), shown);
}

// The note column uses two kinds of emptiness. QString() becomes nullopt, while u""_s becomes an
// engaged optional holding an empty string. The expected colour is the full ARGB value, and 0
// stands for "no badge".
void MessageCardsTest::memberBadge_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("label");
    QTest::addColumn<uint>("color");
    QTest::newRow("confirmed") << u"confirmed"_s << QString() << QString() << u"✅ Đã cam kết đúng hạn"_s << 0xFF0E9F5Du;
    QTest::newRow("done") << u"done_reported"_s << QString() << QString() << u"✅ Đã báo hoàn thành"_s << 0xFF0E9F5Du;
    QTest::newRow("extend") << u"extend_requested"_s << QString() << QString() << u"⏳ Đã xin gia hạn"_s << 0xFFD97706u;
    QTest::newRow("approved no date") << u"approved"_s << QString() << QString() << u"✅ Đã được gia hạn"_s
                                      << 0xFF0E9F5Du;
    // The extension time "2025-03-07 17:30" is appended to the approved label in the HH:mm dd/MM
    // form.
    QTest::newRow("approved with date") << u"approved"_s << u"2025-03-07 17:30"_s << QString()
                                        << u"✅ Đã được gia hạn tới 17:30 07/03"_s << 0xFF0E9F5Du;
    QTest::newRow("rejected") << u"rejected"_s << QString() << QString() << u"❌ Bị từ chối gia hạn"_s << 0xFFDC2626u;
    // An engaged but empty note still gives the fixed label, while the superseded row below shows
    // that a non-empty note replaces the label text.
    QTest::newRow("expired empty note") << u"expired"_s << QString() << u""_s << u"Hết hiệu lực"_s << 0xFF9CA3AFu;
    QTest::newRow("superseded note") << u"superseded"_s << QString() << u"Đã có hạn mới"_s << u"Đã có hạn mới"_s
                                     << 0xFF9CA3AFu;
    // Pending and unrecognised statuses produce no badge at all.
    QTest::newRow("pending") << u"pending"_s << QString() << QString() << QString() << 0u;
    QTest::newRow("unknown") << u"whatever"_s << QString() << QString() << QString() << 0u;
}

void MessageCardsTest::memberBadge()
{
    QFETCH(QString, status);
    QFETCH(QString, extension);
    QFETCH(QString, note);
    QFETCH(QString, label);
    QFETCH(uint, color);
    // isNull, not isEmpty, separates the absent note from an empty one, so the "expired empty
    // note" row really passes optional("").
    const auto b
        = memberStatusBadge(status, local(extension), note.isNull() ? std::nullopt : std::optional<QString>(note));
    QCOMPARE(b ? b->label : QString(), label);
    // rgba() includes alpha, which is why every expected colour starts with 0xFF.
    QCOMPARE(b ? b->color.rgba() : 0u, color);
}

// "now" is a local time and picks the branch. A due time before now is overdue, even on the same
// day, and shows its date. A later time on the same calendar day shows only the time. The next
// calendar day counts as tomorrow even when it is only 40 minutes away (23:50 to 00:30). Later
// dates show the full form. Dark changes only the colour. 10:00Z is 17:00 at UTC+7, so it lands in
// the "today" branch.
void MessageCardsTest::dueChip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("label");
    QTest::addColumn<uint>("color");
    QTest::newRow("overdue today") << u"\"2025-03-05T08:00:00\""_s << u"2025-03-05 09:00"_s << false
                                   << u"Quá hạn · 08:00 05/03"_s << 0xFFE11D48u;
    QTest::newRow("overdue dark") << u"\"2025-03-04T08:00:00\""_s << u"2025-03-05 09:00"_s << true
                                  << u"Quá hạn · 08:00 04/03"_s << 0xFFFDA4AFu;
    QTest::newRow("today") << u"\"2025-03-05T17:00:00\""_s << u"2025-03-05 09:00"_s << false << u"Hạn hôm nay · 17:00"_s
                           << 0xFFD97706u;
    QTest::newRow("tomorrow just after midnight")
        << u"\"2025-03-06T00:30:00\""_s << u"2025-03-05 23:50"_s << false << u"Hạn ngày mai · 00:30"_s << 0xFF0E9F5Du;
    QTest::newRow("later dark") << u"\"2025-03-09T10:00:00\""_s << u"2025-03-05 09:00"_s << true << u"Hạn 10:00 09/03"_s
                                << 0xFF4ADE80u;
    QTest::newRow("utc instant") << u"\"2025-03-05T10:00:00Z\""_s << u"2025-03-05 09:00"_s << false
                                 << u"Hạn hôm nay · 17:00"_s << 0xFFD97706u;
    QTest::newRow("number") << u"5"_s << u"2025-03-05 09:00"_s << false << QString() << 0u;
    QTest::newRow("blank") << u"\" \""_s << u"2025-03-05 09:00"_s << false << QString() << 0u;
}

// Every row supplies a non-empty now, so dereferencing local(now) is valid here.
void MessageCardsTest::dueChip()
{
    QFETCH(QString, value);
    QFETCH(QString, now);
    QFETCH(bool, dark);
    QFETCH(QString, label);
    QFETCH(uint, color);
    const auto b = dueInfo(json(value), dark, *local(now));
    QCOMPARE(b ? b->label : QString(), label);
    QCOMPARE(b ? b->color.rgba() : 0u, color);
}

// Under an hour the format is m:ss with the minutes unpadded. From 3600 it becomes h:mm:ss.
// Examples: 754 = 12·60 + 34 gives 12:34, and 3723 = 3600 + 2·60 + 3 gives 1:02:03.
void MessageCardsTest::duration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << u"0:00"_s;
    QTest::newRow("5") << qint64(5) << u"0:05"_s;
    QTest::newRow("59") << qint64(59) << u"0:59"_s;
    QTest::newRow("754") << qint64(754) << u"12:34"_s;
    QTest::newRow("3600") << qint64(3600) << u"1:00:00"_s;
    QTest::newRow("3723") << qint64(3723) << u"1:02:03"_s;
}

void MessageCardsTest::duration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(fmtDuration(seconds), text);
}

void MessageCardsTest::leaveRange_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("hourly");
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("hourly same day") << u"2025-03-05 08:00"_s << u"2025-03-05 09:30"_s << true << 0.0
                                     << u"08:00–09:30 05/03"_s;
    QTest::newRow("hourly overnight") << u"2025-03-05 22:00"_s << u"2025-03-06 02:00"_s << true << 0.0
                                      << u"22:00 05/03 – 02:00 06/03"_s;
    QTest::newRow("one day") << u"2025-03-05 08:00"_s << u"2025-03-05 17:00"_s << false << 1.0 << u"05/03 (1 ngày)"_s;
    QTest::newRow("half day") << u"2025-03-05 08:00"_s << u"2025-03-05 12:00"_s << false << 0.5
                              << u"05/03 (0.5 ngày)"_s;
    QTest::newRow("no count") << u"2025-03-05 08:00"_s << u"2025-03-05 12:00"_s << false << 0.0 << u"05/03 (0 ngày)"_s;
    QTest::newRow("range") << u"2025-03-05 08:00"_s << u"2025-03-07 17:00"_s << false << 3.0
                           << u"05/03 – 07/03 (3 ngày)"_s;
    QTest::newRow("one and a half") << u"2025-03-05 08:00"_s << u"2025-03-06 12:00"_s << false << 1.5
                                    << u"05/03 – 06/03 (1.5 ngày)"_s;
    QTest::newRow("no end") << u"2025-03-05 08:00"_s << QString() << false << 1.0 << QString();
}

void MessageCardsTest::leaveRange()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, hourly);
    QFETCH(double, days);
    QFETCH(QString, text);
    QCOMPARE(leaveRangeText(local(start), local(end), hourly, days), text);
}

// "when" is the full text, with the year shown only for all-day events and only on the last date.
// "timeOnly" ignores allDay, so an all-day range still yields "00:00–00:00". A missing start gives
// an empty "when".
void MessageCardsTest::calendarTexts_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("timeOnly");
    QTest::newRow("no start") << QString() << QString() << false << QString() << QString();
    QTest::newRow("start only") << u"2025-03-05 09:00"_s << QString() << false << u"09:00 05/03"_s << u"09:00"_s;
    QTest::newRow("same day") << u"2025-03-05 09:00"_s << u"2025-03-05 10:30"_s << false << u"09:00–10:30 05/03"_s
                              << u"09:00–10:30"_s;
    QTest::newRow("two days") << u"2025-03-05 22:00"_s << u"2025-03-06 01:00"_s << false
                              << u"22:00 05/03 – 01:00 06/03"_s << u"22:00–01:00"_s;
    QTest::newRow("all day range") << u"2025-03-05 00:00"_s << u"2025-03-07 00:00"_s << true << u"05/03 – 07/03/2025"_s
                                   << u"00:00–00:00"_s;
    QTest::newRow("all day one") << u"2025-03-05 00:00"_s << u"2025-03-05 23:59"_s << true << u"05/03/2025"_s
                                 << u"00:00–23:59"_s;
}

void MessageCardsTest::calendarTexts()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, allDay);
    QFETCH(QString, when);
    QFETCH(QString, timeOnly);
    QCOMPARE(calendarWhenText(local(start), local(end), allDay), when);
    // calendarTimeOnly takes a start value, so it is checked only for rows that have one.
    if (const auto s = local(start))
        QCOMPARE(calendarTimeOnly(*s, local(end)), timeOnly);
}

// n is the occurrence count: the rows with 0 and 1 use the singular wording, and the rows with 2
// and 3 put the number into the label and subtitle. The "updated" kind has an empty subtitle here
// because its text comes from calendarUpdatedSubtitle. An unrecognised kind falls back to the
// reminder label. For reminders, late switches between the "started" and "starting now" subtitles.
void MessageCardsTest::calendarStyles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("late");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<uint>("color");
    QTest::newRow("invite") << u"calendar_invite"_s << false << false << 0 << u"LỜI MỜI"_s
                            << u"Bạn được thêm vào lịch"_s << 0xFF0E9F5Du;
    QTest::newRow("updated dark") << u"calendar_updated"_s << false << true << 0 << u"ĐỔI LỊCH"_s << QString()
                                  << 0xFFFBBF24u;
    QTest::newRow("cancelled") << u"calendar_cancelled"_s << false << false << 0 << u"HUỶ LỊCH"_s
                               << u"Sự kiện đã bị huỷ"_s << 0xFFDC2626u;
    QTest::newRow("one occurrence") << u"calendar_occurrence_cancelled"_s << false << false << 1 << u"BỎ MỘT BUỔI"_s
                                    << u"Buổi này không diễn ra"_s << 0xFFDC2626u;
    QTest::newRow("three occurrences") << u"calendar_occurrence_cancelled"_s << false << true << 3 << u"BỎ 3 BUỔI"_s
                                       << u"3 buổi này không diễn ra"_s << 0xFFF87171u;
    QTest::newRow("restored") << u"calendar_occurrence_restored"_s << false << false << 0 << u"MỞ LẠI BUỔI"_s
                              << u"Buổi này diễn ra như cũ"_s << 0xFF0E9F5Du;
    QTest::newRow("restored two") << u"calendar_occurrence_restored"_s << false << false << 2 << u"MỞ LẠI 2 BUỔI"_s
                                  << u"2 buổi diễn ra như cũ"_s << 0xFF0E9F5Du;
    QTest::newRow("reminder late") << u"calendar_reminder"_s << true << false << 0 << u"LỊCH HẸN"_s << u"Đã bắt đầu"_s
                                   << 0xFF2563EBu;
    QTest::newRow("unknown kind") << u"calendar_other"_s << false << true << 0 << u"LỊCH HẸN"_s << u"Bắt đầu bây giờ"_s
                                  << 0xFF60A5FAu;
}

void MessageCardsTest::calendarStyles()
{
    QFETCH(QString, kind);
    QFETCH(bool, late);
    QFETCH(bool, dark);
    QFETCH(int, n);
    QFETCH(QString, label);
    QFETCH(QString, subtitle);
    QFETCH(uint, color);
    // The style depends only on its four arguments, so no message or metadata is needed.
    const CalendarStyle s = calendarStyle(kind, late, dark, n);
    QCOMPARE(s.label, label);
    QCOMPARE(s.subtitle, subtitle);
    QCOMPARE(s.color.rgba(), color);
    // The change list.
    QCOMPARE(calendarUpdatedSubtitle(json(u"[\"time\",\"location\"]"_s)), u"Thời gian và Địa điểm đã thay đổi"_s);
    QCOMPARE(calendarUpdatedSubtitle(json(u"[\"title\",\"time\",\"location\"]"_s)),
        u"Tên sự kiện, Thời gian và Địa điểm đã thay đổi"_s);
    QCOMPARE(calendarUpdatedSubtitle(json(u"[\"recur\"]"_s)), u"Lịch lặp đã thay đổi"_s);
    QCOMPARE(calendarUpdatedSubtitle(json(u"[\"colour\"]"_s)), u"Sự kiện đã được cập nhật"_s);
    QCOMPARE(calendarUpdatedSubtitle(json(u"\"time\""_s)), u"Sự kiện đã được cập nhật"_s);
}

// A date-only string prints as dd/MM/yyyy. The instant 18:00Z on 4 March is 01:00 on 5 March at
// UTC+7, so the text shows 05/03/2025. Numbers and partial dates give no text.
void MessageCardsTest::dutyDate_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("date") << u"\"2025-03-05\""_s << u"05/03/2025"_s;
    QTest::newRow("utc instant") << u"\"2025-03-04T18:00:00Z\""_s << u"05/03/2025"_s;
    QTest::newRow("number") << u"20250305"_s << QString();
    QTest::newRow("garbage") << u"\"05-03\""_s << QString();
}

void MessageCardsTest::dutyDate()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(dutyDateText(json(value)).value_or(QString()), text);
}

// Each row gives card metadata, whether the viewer sent the message, the viewer's id and what that
// viewer must see: header label, subtitle, pills, bar labels, chips and opacity. The test fixes
// now at 09:00 on 2025-03-05, so due dates are classed against that moment.
void MessageCardsTest::cardForViewer_data()
{
    QTest::addColumn<QString>("metadata");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QStringList>("pills");
    QTest::addColumn<QStringList>("bar");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<double>("opacity");

    // The blank task title and the due date after now exercise the fallback title and the "later"
    // due chip. The chip list shows the code chip ahead of the due chip.
    const QString invite = uR"({"kind":"task_invite","v":2,"task_id":"t1","task_title":"  ","assignee_id":"u-me",
        "due_date":"2025-03-09T10:00:00","code":"NV-7","priority":"urgent"})"_s;
    // The assignee gets the two answer buttons. The same card seen by its sender has none, and
    // only the subtitle changes.
    QTest::newRow("invite to assignee") << invite << false << u"u-me"_s << u"GIAO NHIỆM VỤ"_s
                                        << u"Bạn được giao nhiệm vụ"_s << QStringList {}
                                        << QStringList {u"Tôi sẽ hoàn thành đúng hạn"_s, u"Xin gia hạn"_s}
                                        << QStringList {u"NV-7"_s, u"Hạn 10:00 09/03"_s} << 1.0;
    QTest::newRow("invite seen by sender")
        << invite << true << u"u-sender"_s << u"GIAO NHIỆM VỤ"_s << u"Bạn đã giao nhiệm vụ"_s << QStringList {}
        << QStringList {} << QStringList {u"NV-7"_s, u"Hạn 10:00 09/03"_s} << 1.0;
    // The "added" flag does not change a reminder's label, and priority "high" becomes a chip.
    QTest::newRow("reminder ignores added")
        << uR"({"kind":"task_reminder","added":true,"task_title":"Báo cáo","priority":"high"})"_s << false << u"u-me"_s
        << u"NHẮC NHIỆM VỤ"_s << u"Nhắc bạn hoàn thành nhiệm vụ"_s << QStringList {} << QStringList {}
        << QStringList {u"Ưu tiên Cao"_s} << 1.0;
    // A due_at before now gives the overdue chip, built the same way as in dueChip. The assignee's
    // bar offers "report done" instead of "will finish on time".
    QTest::newRow("deadline overdue assignee")
        << uR"({"kind":"task_deadline","task_id":"t1","phase":"overdue","assignee_id":"u-me","due_at":"2025-03-04T08:00:00"})"_s
        << false << u"u-me"_s << u"NHIỆM VỤ QUÁ HẠN"_s << u"Nhiệm vụ đã quá hạn"_s << QStringList {}
        << QStringList {u"Báo đã hoàn thành"_s, u"Xin gia hạn"_s} << QStringList {u"Quá hạn · 08:00 04/03"_s} << 1.0;
    // A whitespace-only note counts as no note, so the pill shows the fixed superseded text. A
    // settled card has no bar and is drawn at 0.7 opacity.
    QTest::newRow("deadline superseded")
        << uR"({"kind":"task_deadline","task_id":"t1","status":"superseded","note":" ","assignee_id":"u-me"})"_s
        << false << u"u-me"_s << u"NHẮC HẠN NHIỆM VỤ"_s << u"Nhiệm vụ sắp tới hạn"_s << QStringList {u"Hết hiệu lực"_s}
        << QStringList {} << QStringList {} << 0.7;
    // Only the owner gets the confirm button. A third viewer sees a waiting pill instead. Without
    // reporter_name the subtitle uses a generic member word.
    QTest::newRow("done request to owner")
        << uR"({"kind":"task_done_request","task_id":"t1","owner_id":"u-me","reporter_name":"Minh"})"_s << false
        << u"u-me"_s << u"BÁO HOÀN THÀNH"_s << u"Minh đã báo hoàn thành"_s << QStringList {}
        << QStringList {u"Xác nhận hoàn thành"_s} << QStringList {} << 1.0;
    QTest::newRow("done request third person")
        << uR"({"kind":"task_done_request","task_id":"t1","owner_id":"u-boss"})"_s << false << u"u-me"_s
        << u"BÁO HOÀN THÀNH"_s << u"Thành viên đã báo hoàn thành"_s << QStringList {u"⏳ Chờ chủ nhiệm vụ xác nhận"_s}
        << QStringList {} << QStringList {} << 1.0;
    // new_due becomes a prefixed chip; the reason does not appear among the chips.
    QTest::newRow("extension new due only")
        << uR"({"kind":"task_extend_request","task_id":"t1","owner_id":"u-me","new_due":"2025-03-08T17:00:00","reason":"Chờ số liệu"})"_s
        << false << u"u-me"_s << u"XIN GIA HẠN"_s << u"Thành viên xin gia hạn"_s << QStringList {}
        << QStringList {u"Đồng ý"_s, u"Từ chối"_s} << QStringList {u"Hạn mới 17:00 08/03"_s} << 1.0;
    // With no "approved" key the result reads as rejected, and the new_due chip is not shown.
    QTest::newRow("outcome rejected keeps no chip")
        << uR"({"kind":"task_extend_result","new_due":"2025-03-08T17:00:00"})"_s << false << u"u-me"_s << u"GIA HẠN"_s
        << u"Đã từ chối gia hạn"_s << QStringList {} << QStringList {} << QStringList {} << 1.0;
    // The chip is the leave range text, built as in leaveRange, with total_days 3.
    QTest::newRow("leave to approver")
        << uR"({"kind":"leave_request","request_id":"r1","type":"annual","approver_id":"u-me","requester_name":"Hoa",
            "start_at":"2025-03-05T08:00:00","end_at":"2025-03-07T17:00:00","total_days":3})"_s
        << false << u"u-me"_s << u"ĐƠN XIN PHÉP"_s << u"Hoa gửi đơn xin duyệt"_s << QStringList {}
        << QStringList {u"Đồng ý"_s, u"Từ chối"_s} << QStringList {u"05/03 – 07/03 (3 ngày)"_s} << 1.0;
    // The requester's own pending request shows a waiting pill and no bar.
    QTest::newRow("leave own pending") << uR"({"kind":"leave_request","request_id":"r1","approver_id":"u-boss"})"_s
                                       << true << u"u-sender"_s << u"ĐƠN XIN PHÉP"_s << u"Bạn gửi đơn"_s
                                       << QStringList {u"⏳ Đang chờ duyệt"_s} << QStringList {} << QStringList {}
                                       << 1.0;
    // The rejection pill joins the status text and the note with " · ". A missing requester_name
    // gives the generic staff word in the subtitle.
    QTest::newRow("leave rejected with note")
        << uR"({"kind":"leave_request","request_id":"r1","approver_id":"u-me","status":"rejected","note":"abc"})"_s
        << false << u"u-me"_s << u"ĐƠN XIN PHÉP"_s << u"Nhân sự gửi đơn xin duyệt"_s
        << QStringList {u"❌ Bị từ chối · abc"_s} << QStringList {} << QStringList {} << 0.7;
    // An unrecognised status gives no pill and no bar, yet the card is still faded to 0.7.
    QTest::newRow("leave unknown status")
        << uR"({"kind":"leave_request","request_id":"r1","approver_id":"u-me","status":"odd"})"_s << false << u"u-me"_s
        << u"ĐƠN XIN PHÉP"_s << u"Nhân sự gửi đơn xin duyệt"_s << QStringList {} << QStringList {} << QStringList {}
        << 0.7;
    // This handover has no total_days, and the chip shows 2 days for 05/03 to 06/03, so here the
    // count comes from the dates, counting both ends.
    QTest::newRow("handover counts days")
        << uR"({"kind":"leave_handover","request_id":"r1","type":"annual","start_at":"2025-03-05T08:00:00","end_at":"2025-03-06T17:00:00"})"_s
        << false << u"u-me"_s << u"BÀN GIAO CÔNG VIỆC"_s << u"Đồng nghiệp nhờ bạn hỗ trợ"_s << QStringList {}
        << QStringList {} << QStringList {u"05/03 – 06/03 (2 ngày)"_s} << 1.0;
    // The count in the label comes from the length of occurrence_dates (8). The chips are the time
    // range, then the first six dates, then "+2" for the remaining 8 − 6 dates.
    QTest::newRow("calendar eight dates")
        << uR"({"kind":"calendar_occurrence_cancelled","event_id":"e1","occurrence_start":"2025-03-05T09:00:00",
            "occurrence_end":"2025-03-05T10:00:00","occurrence_dates":["2025-03-05T09:00:00","2025-03-12T09:00:00",
            "2025-03-19T09:00:00","2025-03-26T09:00:00","2025-04-02T09:00:00","2025-04-09T09:00:00",
            "2025-04-16T09:00:00","2025-04-23T09:00:00"],"member_count":1})"_s
        << false << u"u-me"_s << u"BỎ 8 BUỔI"_s << u"8 buổi này không diễn ra"_s << QStringList {} << QStringList {}
        << QStringList {u"09:00–10:00"_s, u"05/03"_s, u"12/03"_s, u"19/03"_s, u"26/03"_s, u"02/04"_s, u"09/04"_s,
               u"+2 buổi"_s}
        << 0.7;
    // Without a log_id the assignee's card has no bar.
    QTest::newRow("duty assignee no log")
        << uR"({"kind":"duty_roster_assigned","roster_id":"d1"})"_s << false << u"u-me"_s << u"TRỰC NHẬT HÔM NAY"_s
        << u"Tới lượt bạn trực"_s << QStringList {} << QStringList {} << QStringList {} << 1.0;
    // With a log_id and no status, the review card offers both buttons, and duty_date is formatted
    // into the subtitle as in dutyDate.
    QTest::newRow("duty review default status")
        << uR"({"kind":"duty_roster_review","roster_id":"d1","log_id":"l1","duty_date":"2025-03-05"})"_s << false
        << u"u-me"_s << u"CHỜ DUYỆT TRỰC NHẬT"_s << u"Thành viên đã báo hoàn thành ngày 05/03/2025"_s << QStringList {}
        << QStringList {u"Hoàn thành"_s, u"Chưa hoàn thành"_s} << QStringList {} << 1.0;
    // A declined swap fades to 0.85, a different level from the 0.7 of a rejected leave or a
    // cancelled roster.
    QTest::newRow("swap declined") << uR"({"kind":"duty_swap_request","swap_id":"s1","status":"declined"})"_s << false
                                   << u"u-me"_s << u"XIN ĐỔI CA"_s << u"Đồng nghiệp xin đổi ca trực"_s
                                   << QStringList {u"❌ Bạn đã từ chối"_s} << QStringList {} << QStringList {} << 0.85;
    // Both dates form the subtitle range, and the pill carries the warning.
    QTest::newRow("cancel notice range")
        << uR"({"kind":"duty_manager_cancel_notice","from_date":"2025-03-05","to_date":"2025-03-07","reason":"Nghỉ lễ"})"_s
        << false << u"u-me"_s << u"QUẢN LÝ HUỶ BUỔI TRỰC"_s << u"Ngày 05/03/2025 – 07/03/2025"_s
        << QStringList {u"⚠️ Bạn KHÔNG cần trực ngày này"_s} << QStringList {} << QStringList {} << 1.0;
    QTest::newRow("result missed")
        << uR"({"kind":"duty_roster_result","status":"confirmed_missed","duty_date":"2025-03-05"})"_s << false
        << u"u-me"_s << u"KẾT QUẢ TRỰC NHẬT"_s << u"Chưa hoàn thành ngày 05/03/2025"_s << QStringList {}
        << QStringList {} << QStringList {} << 1.0;
    // A reported duty shows a pill and the 0.85 fade, and its bar is gone.
    QTest::newRow("assignee reported")
        << uR"({"kind":"duty_roster_assigned","roster_id":"d1","log_id":"l1","status":"done_reported","duty_date":"2025-03-05"})"_s
        << false << u"u-me"_s << u"TRỰC NHẬT HÔM NAY"_s << u"Trực ngày 05/03/2025"_s
        << QStringList {u"✅ Đã báo hoàn thành — chờ quản lý duyệt"_s} << QStringList {} << QStringList {} << 0.85;
    // A declined swap result shows no date chips. Accepted shows two: the to_date first, then the
    // from_date.
    QTest::newRow("swap result declined hides the days")
        << uR"({"kind":"duty_swap_result","status":"declined","from_date":"2025-03-05","to_date":"2025-03-07"})"_s
        << false << u"u-me"_s << u"KẾT QUẢ ĐỔI CA"_s << u"Đồng nghiệp đã từ chối"_s << QStringList {} << QStringList {}
        << QStringList {} << 1.0;
    QTest::newRow("swap result accepted")
        << uR"({"kind":"duty_swap_result","status":"accepted","from_date":"2025-03-05","to_date":"2025-03-07"})"_s
        << false << u"u-me"_s << u"KẾT QUẢ ĐỔI CA"_s << u"Đồng nghiệp đã đồng ý"_s << QStringList {} << QStringList {}
        << QStringList {u"Bạn nhận: 07/03/2025"_s, u"Họ nhận: 05/03/2025"_s} << 1.0;
    // Boolean true for "restored" switches both the label and the pill. Equal from_date and
    // to_date print as a single date.
    QTest::newRow("restored notice of one day")
        << uR"({"kind":"duty_manager_cancel_notice","from_date":"2025-03-05","to_date":"2025-03-05","restored":true,"reason":"x"})"_s
        << false << u"u-me"_s << u"KHÔI PHỤC BUỔI TRỰC"_s << u"Ngày 05/03/2025"_s
        << QStringList {u"✅ Bạn trực lại như bình thường"_s} << QStringList {} << QStringList {} << 1.0;
    // The string "true" does not count as restored, so the cancel label stays. Without dates the
    // subtitle falls back to a generic text.
    QTest::newRow("cancel notice without days")
        << uR"({"kind":"duty_manager_cancel_notice","restored":"true"})"_s << false << u"u-me"_s
        << u"QUẢN LÝ HUỶ BUỔI TRỰC"_s << u"Buổi trực đã bị huỷ"_s
        << QStringList {u"⚠️ Bạn KHÔNG cần trực ngày này"_s} << QStringList {} << QStringList {} << 1.0;
    QTest::newRow("roster updated") << uR"({"kind":"duty_roster_updated","roster_id":"d1"})"_s << false << u"u-me"_s
                                    << u"ĐỔI LỊCH TRỰC"_s << u"Lịch trực đã được cập nhật"_s << QStringList {}
                                    << QStringList {} << QStringList {} << 1.0;
    QTest::newRow("roster cancelled") << uR"({"kind":"duty_roster_cancelled","roster_id":"d1"})"_s << false << u"u-me"_s
                                      << u"HUỶ LỊCH TRỰC"_s << u"Lịch trực đã bị huỷ"_s << QStringList {}
                                      << QStringList {} << QStringList {} << 0.7;
    // A docs array holding a non-object element still builds. Only the role label becomes a chip;
    // the documents themselves add none.
    QTest::newRow("doc share")
        << uR"({"kind":"doc_share","role_label":"Chỉnh sửa","docs":[{"name":"","doc_type":"sheet","url":"https://x/a"},3]})"_s
        << false << u"u-me"_s << u"TÀI LIỆU ĐƯỢC CHIA SẺ"_s << u"Bạn được chia sẻ tài liệu"_s << QStringList {}
        << QStringList {} << QStringList {u"Quyền Chỉnh sửa"_s} << 1.0;
}

// Builds the card for the row's viewer with a fixed now in the light theme, then checks every
// visible part. It builds the card again with an empty user id to check the signed-out bar.
void MessageCardsTest::cardForViewer()
{
    QFETCH(QString, metadata);
    QFETCH(bool, own);
    QFETCH(QString, viewer);
    QFETCH(QString, label);
    QFETCH(QString, subtitle);
    QFETCH(QStringList, pills);
    QFETCH(QStringList, bar);
    QFETCH(QStringList, chips);
    QFETCH(double, opacity);
    // For "own" rows the sender id is set to the viewer, so the built card treats the message as
    // sent by the viewer.
    const Message m = cardMessage(metadata, own ? viewer : u"u-sender"_s);
    const CardMetadata meta(m.metadata);
    // Every row's metadata must name a known kind, because the next call dereferences kind().
    QVERIFY(meta.kind());
    const CardView v = buildCardView(m, meta, *meta.kind(),
        {.own = own, .senderName = false, .userId = viewer, .dark = false, .now = *local(u"2025-03-05 09:00"_s)});
    QCOMPARE(v.label, label);
    QCOMPARE(v.subtitle, subtitle);
    QCOMPARE(::pills(v), pills);
    QCOMPARE(barLabels(v), bar);
    QCOMPARE(chipLabels(v), chips);
    QCOMPARE(v.opacity, opacity);
    // The same card signed out never shows a bar.
    const CardView out
        = buildCardView(m, meta, *meta.kind(), {.own = own, .userId = {}, .now = *local(u"2025-03-05 09:00"_s)});
    // For the three duty kinds listed, the signed-out bar is not asserted to be empty.
    if (meta.kind() != CardKind::DutyRosterReview && meta.kind() != CardKind::DutySwapRequest
        && meta.kind() != CardKind::DutyRosterAssigned)
        QVERIFY(out.barButtons().isEmpty());
}

// The first line is the call's title, or the sender's display name when senderName is set, and the
// title then moves to the front of the second line. The presence of started_at marks a call as
// answered even though "x" is not a time. Without it, an ended call counts as missed. A duration
// of 59.9 shows as 0:59, so fractions are dropped. A missing duration shows only the time.
void MessageCardsTest::callLog_data()
{
    QTest::addColumn<QString>("metadata");
    QTest::addColumn<bool>("senderName");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<uint>("accent");
    QTest::newRow("answered zero") << uR"({"kind":"call","status":"ended","duration":0,"started_at":"x"})"_s << false
                                   << u"Cuộc gọi thoại"_s << u"0:00 · 09:00"_s << 0xFF0E9F5Du;
    QTest::newRow("no start is missed") << uR"({"kind":"call","status":"ended"})"_s << false << u"Cuộc gọi thoại nhỡ"_s
                                        << u"09:00"_s << 0xFFDC2626u;
    QTest::newRow("declined video") << uR"({"kind":"call","status":"declined","call_type":"video"})"_s << false
                                    << u"Đã từ chối cuộc gọi video"_s << u"09:00"_s << 0xFFDC2626u;
    QTest::newRow("answered without length") << uR"({"kind":"call","started_at":"x","call_type":"video"})"_s << false
                                             << u"Cuộc gọi video"_s << u"09:00"_s << 0xFF0E9F5Du;
    QTest::newRow("sender name") << uR"({"kind":"call","duration":59.9,"started_at":"x"})"_s << true << u"Lan"_s
                                 << u"Cuộc gọi thoại · 0:59 · 09:00"_s << 0xFF0E9F5Du;
}

void MessageCardsTest::callLog()
{
    QFETCH(QString, metadata);
    QFETCH(bool, senderName);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(uint, accent);
    const Message m = cardMessage(metadata);
    // now is 10:00 on the message's own day, so the second line carries the time of day without a
    // date.
    const CallLogView v
        = buildCallLogView(m, CardMetadata(m.metadata), senderName, QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    QCOMPARE(v.first, first);
    QCOMPARE(v.second, second);
    QCOMPARE(v.accent.rgba(), accent);
}

// Runs in both themes. The card is capped at 340 wide and sits 40 from the left for another
// person's message. Own cards end 14 from the right edge. The row is taller than the card's bottom
// edge.
void MessageCardsTest::rowLayoutAndHits()
{
    for (const bool dark : {false, true}) {
        auto env = std::make_shared<BubbleEnvironment>();
        env->theme = dark ? AppTheme::dark() : AppTheme::light();
        env->currentUserId = u"u-me"_s;
        env->now = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
        auto bars = std::make_shared<CardBarStates>();
        // The very long requester name is there to overflow the subtitle. approver_id matches the
        // current user, so the card shows its two-button bar.
        const Message m = cardMessage(
            uR"({"kind":"leave_request","request_id":"r1","approver_id":"u-me","requester_name":"Một cái tên rất dài để thử xem dòng phụ có bị cắt bằng dấu ba chấm hay không",
                "reason_preview":"Về quê"})"_s);
        CardRow row(m, BubbleFlags {.own = false}, env, bars);
        const int width = 900;
        const QRectF card = row.cardRect(width);
        QCOMPARE(card.width(), 340.0);
        QCOMPARE(card.left(), 40.0);
        QVERIFY(row.heightForWidth(width) > card.bottom());
        // Hit areas: both bar buttons, the open button; the frame itself does nothing.
        const QRectF approve = row.barButtonRect(width, 0), reject = row.barButtonRect(width, 1);
        // Bar buttons are stacked vertically with at least 8 px between them.
        QVERIFY(!approve.isEmpty() && reject.top() >= approve.bottom() + 8);
        // Each hit is encoded as a Content action carrying a code: BarButton plus the button
        // index, or Open.
        QCOMPARE(row.actionAt(approve.center().toPoint(), width),
            encodeBubbleAction(BubbleAction::Content, CardRow::BarButton));
        QCOMPARE(row.actionAt(reject.center().toPoint(), width),
            encodeBubbleAction(BubbleAction::Content, CardRow::BarButton + 1));
        QCOMPARE(row.actionAt(row.openButtonRect(width).center().toPoint(), width),
            encodeBubbleAction(BubbleAction::Content, CardRow::Open));
        // A point 20 px inside the card's top-left corner hits nothing, so a tap on the frame does
        // nothing.
        QCOMPARE(row.actionAt((card.topLeft() + QPointF(20, 20)).toPoint(), width), 0);
        // A narrow list shrinks the card; an own card sits on the right.
        QVERIFY(row.cardRect(300).width() < 340);
        // This own card has no request_id, which is what leaves its open button without an action.
        CardRow own(cardMessage(u"{\"kind\":\"leave_request\"}"_s), BubbleFlags {.own = true}, env, bars);
        QCOMPARE(own.cardRect(width).right(), width - 14.0);
        // Without a request id the open button is drawn but does nothing.
        QCOMPARE(own.actionAt(own.openButtonRect(width).center().toPoint(), width), 0);

        // The painted card follows the bar's busy state (its picture is kept per state).
        const AppTheme& t = env->theme;
        // Paints the whole row into a fresh image and crops it to the second bar button. Only that
        // button's pixels are compared across busy states.
        const auto shot = [&] {
            QImage image(width, row.heightForWidth(width), QImage::Format_ARGB32_Premultiplied);
            image.fill(dark ? Qt::black : Qt::white);
            QPainter p(&image);
            row.paint(p, list::RowPaintContext {t, t.lists, width, image.height(), image.rect(), 1});
            p.end();
            return image.copy(reject.toAlignedRect());
        };
        const QImage idle = shot();
        // start returns true when the card is idle and records the button index as running. While
        // it is busy, another start returns false and leaves running() unchanged.
        QVERIFY(bars->start(m.id, 1));
        QVERIFY(!bars->start(m.id, 0)); // a second tap while busy is ignored
        QCOMPARE(bars->running(m.id), 1);
        QVERIFY(shot() != idle);
        bars->finish(m.id);
        QVERIFY(!bars->busy(m.id));
        // After finish, the idle picture must match the first shot pixel for pixel.
        QCOMPARE(shot(), idle);
    }
}

// Paints a leave card and a call log into a white image, once unselected and once with selected
// set. It samples a pixel 2 px from the left edge at mid-height, where the unselected row leaves
// the fill untouched.
void MessageCardsTest::chosenCardShowsTheSelectionTint()
{
    // A card or call log chosen for copying (Ctrl+click) is tinted like any other message.
    auto env = std::make_shared<BubbleEnvironment>();
    env->theme = AppTheme::light();
    env->now = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
    const AppTheme& t = env->theme;
    for (const QString& metadata : {uR"({"kind":"leave_request","request_id":"r1"})"_s, uR"({"kind":"call"})"_s}) {
        CardRow row(cardMessage(metadata), BubbleFlags {.own = false}, env, std::make_shared<CardBarStates>());
        const int width = 600, height = row.heightForWidth(width);
        const auto shot = [&](bool selected) {
            QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            list::RowPaintContext c {t, t.lists, width, height, image.rect(), 1};
            c.selected = selected;
            row.paint(p, c);
            p.end();
            return image.pixelColor(2, height / 2);
        };
        QCOMPARE(shot(false), QColor(Qt::white));
        const QColor tinted = shot(true);
        QVERIFY2(tinted != QColor(Qt::white), qPrintable(metadata));
        // The tint is checked only by channel balance (green above red), not by an exact colour.
        QVERIFY(tinted.green() > tinted.red());
    }
}

// Texts over their line limits end in an ellipsis: the title at two lines, the description
// preview at three, the creator line and the header at one; short texts stay whole.
void MessageCardsTest::longTextsEndInAnEllipsis()
{
    auto env = std::make_shared<BubbleEnvironment>();
    env->theme = AppTheme::light();
    env->currentUserId = u"u-me"_s;
    env->now = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
    // The text is repeated four times so that the title, creator line and description all exceed
    // their line limits at this width.
    const QString words = u"Tổng hợp số liệu bán hàng của các chi nhánh miền Bắc và miền Trung "_s.repeated(4);
    QJsonObject meta {{u"kind"_s, u"task_invite"_s}, {u"v"_s, 2}, {u"task_id"_s, u"t1"_s}, {u"task_title"_s, words},
        {u"creator_name"_s, words}, {u"desc_preview"_s, words + u"\ncuối"_s}};
    // Metadata is replaced right after construction. The long sender id and display name put long
    // text into the sender-related lines as well.
    Message m = cardMessage(u"{}"_s, u"một người gửi có tên rất dài để thử dòng phụ của thẻ"_s);
    m.metadata = meta;
    m.sender.displayName = words;
    CardRow row(m, BubbleFlags {}, env, nullptr);
    const int width = 420;
    QStringList shown;
    // Collects the shown text of every Title and Text body item in body order. The expected order
    // is title, creator line, description, which matches the limits {2, 1, 3} below.
    for (int i = 0; i < row.view().body.size(); ++i)
        if (row.view().body[i].type == CardItem::Type::Title || row.view().body[i].type == CardItem::Type::Text)
            shown << row.shownText(width, i);
    QCOMPARE(shown.size(), 3);
    // The width available to text is the card width minus 32.
    const int inner = int(row.cardRect(width).width() - 32);
    const int limits[] = {2, 1, 3};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(shown[i].endsWith(u"…"_s), qPrintable(shown[i]));
        QVERIFY(shown[i].size() < words.size());
        // Measures each shown text with the fonts and line heights listed here: 15.5 at weight 700
        // for the title, 12.5 and 13 at weight 600 for the other two. Any text needing more lines
        // than its limit at the inner width fails.
        const QFont font = i == 0 ? appFont(15.5, 700) : appFont(i == 1 ? 12.5 : 13, 600);
        list::TextBlock block(shown[i], font, i == 0 ? 15.5 * 1.35 : 13 * 1.35);
        QVERIFY2(block.lineCount(inner) <= limits[i], qPrintable(shown[i]));
    }
    // Short texts are shown whole.
    m.metadata = QJsonObject {{u"kind"_s, u"task_invite"_s}, {u"task_title"_s, u"Báo cáo"_s}};
    CardRow plain(m, BubbleFlags {}, env, nullptr);
    QCOMPARE(plain.shownText(width, 0), u"Báo cáo"_s);
}

// Two cards of one run stand apart: between them the background shows (within a soft shadow's
// few levels) in every column of the card, in both themes; a hard shadow must not fill the gap.
void MessageCardsTest::cardsOfOneRunKeepAGap()
{
    for (const bool dark : {false, true}) {
        auto env = std::make_shared<BubbleEnvironment>();
        env->theme = dark ? AppTheme::dark() : AppTheme::light();
        env->now = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
        // These backgrounds equal the fill, so the gap test measures the distance of a pixel from
        // the background.
        const QColor background = dark ? QColor(0xFF0F172A) : QColor(0xFFEFF3F6);
        CardRow first(cardMessage(uR"({"kind":"leave_request","request_id":"r1"})"_s), BubbleFlags {}, env, nullptr);
        CardRow second(
            cardMessage(uR"({"kind":"call","status":"ended","duration":5})"_s), BubbleFlags {}, env, nullptr);
        // Both rows are stacked in one image: the second is painted after translating the painter
        // by the first row's height.
        const int width = 500, h1 = first.heightForWidth(width), h2 = second.heightForWidth(width);
        QImage image(width, h1 + h2, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        QPainter p(&image);
        const AppTheme& t = env->theme;
        first.paint(p, list::RowPaintContext {t, t.lists, width, h1, QRect(0, 0, width, h1), 1});
        p.translate(0, h1);
        second.paint(p, list::RowPaintContext {t, t.lists, width, h2, QRect(0, 0, width, h2), 1});
        p.end();
        // The second card's top is moved into image coordinates by adding h1. The cards must be at
        // least 3 px apart.
        const int bottom = int(first.cardRect(width).bottom()), top = h1 + int(second.cardRect(width).top());
        QVERIFY(top - bottom >= 3);
        // Samples every 10 px across the second card's width, staying 20 px inside each side.
        for (int x = int(second.cardRect(width).left()) + 20; x < int(second.cardRect(width).right()) - 20; x += 10) {
            bool gap = false;
            // A column passes if any pixel in the gap is within 6 per channel of the background,
            // which tolerates a soft shadow but not one that fills the whole gap.
            for (int y = bottom + 1; y < top && !gap; ++y) {
                const QColor c = image.pixelColor(x, y);
                gap = std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                          std::abs(c.blue() - background.blue())})
                    <= 6;
            }
            QVERIFY2(gap, qPrintable(u"column %1, %2"_s.arg(x).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
}

// A card's bar in a room's history, against a scripted backend for the room and fake facades:
// one action at a time per card, the local patch on success, the error toast otherwise.
class CardActionsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ScriptedServer> server;
    std::unique_ptr<test::FakeRealtime> fake;
    std::unique_ptr<test::RoomStore> store;
    std::unique_ptr<supabase::SupabaseClient> client;
    std::unique_ptr<state::ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    // Each fake service call appends one line, so the tests can count runs and check their
    // arguments.
    QStringList calls;
    // The result code each fake service returns when it finishes.
    QString answer = u"ok"_s;
    // While true, the fake services keep waiting, so the card stays busy and the test can tap
    // again.
    bool hold = false;

private slots:
    // QtTest calls this before every test function, so each one starts with a fresh server, store,
    // client, container and window.
    void init()
    {
        server = std::make_unique<test::ScriptedServer>();
        QVERIFY(server->listen());
        fake = std::make_unique<test::FakeRealtime>(*server);
        store = std::make_unique<test::RoomStore>(*server);
        client = std::make_unique<supabase::SupabaseClient>(
            supabase::ClientOptions {.url = server->url(), .anonKey = "anon"});
        container = std::make_unique<state::ProviderContainer>();
        auto* c = client.get();
        // The provider hands out the raw client pointer, so the client must outlive the container;
        // cleanup resets them in that order.
        container->overrideWith(backendClientProvider, [c](state::Ref&) -> supabase::SupabaseClient* { return c; });
        // The signed-in user is u1, which the table rows use as approver and assignee.
        container->overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(u"u1"_s); });
        container->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        calls.clear();
        answer = u"ok"_s;
        hold = false;
        // Replaces the card action services with fakes. Each fake records its arguments, waits
        // while hold is set and returns answer. The rejection note prompt returns "abc" without
        // showing anything.
        container->overrideWith(cardActionServicesProvider, [this](state::Ref&) {
            auto s = std::make_shared<CardActionServices>();
            s->decideLeave = [this](state::ProviderContainer&, QString requestId, bool approve,
                                 std::optional<QString> note, QString messageId) -> QCoro::Task<QString> {
                // Recorded as "<request> approve|reject <note or -> <message>", for example "r1
                // approve - c1".
                calls << requestId + (approve ? u" approve "_s : u" reject "_s) + note.value_or(u"-"_s) + u" "_s
                        + messageId;
                // Polls every 5 ms so that clearing hold lets the pending action complete.
                while (hold)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                co_return answer;
            };
            s->leaveRejectNote = [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return u"abc"_s; };
            s->dutyReportDone
                = [this](state::ProviderContainer&, QString logId, QString messageId) -> QCoro::Task<QString> {
                calls << logId + u" "_s + messageId;
                while (hold)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                co_return answer;
            };
            // A fixed UTC instant. The success rows expect decided_at or reported_at to start with
            // 2025-03-05T02:00:00.
            s->now = [] { return QDateTime(QDate(2025, 3, 5), QTime(2, 0), Qt::UTC); };
            return s;
        });
        window = std::make_unique<QWidget>();
        window->setLayout(new QVBoxLayout);
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->resize(800, 900);
        // Attaching the container lets widgets created under this window find their providers. The
        // theme is installed on the window as well.
        state::attachContainer(window.get(), container.get());
        ThemeHost::install(window.get(), ThemeMode::Light);
    }
    // Tears down in reverse order. The window goes first, then the container, before the client
    // its provider points to, and the store and fake before the server they were built from.
    void cleanup()
    {
        window.reset();
        container.reset();
        client.reset();
        store.reset();
        fake.reset();
        server.reset();
    }

    // A room full of cards in both themes, wide and narrow: every card is a card row, cards of one
    // run stand apart; with TEAMLUME_SCREENSHOT_DIR set the screens are saved there.
    void roomFullOfCards()
    {
        const QStringList metadata {
            uR"({"kind":"task_invite","v":2,"task_id":"t1","task_title":"Chuẩn bị báo cáo quý","assignee_id":"u1","creator_name":"Lan","desc_preview":"Tổng hợp số liệu bán hàng","due_date":"2025-03-06T17:00:00","code":"NV-12","priority":"high"})"_s,
            uR"({"kind":"task_deadline","task_id":"t1","task_title":"Báo cáo quý","phase":"due_soon","assignee_id":"u1","due_at":"2025-03-06T08:00:00"})"_s,
            uR"({"kind":"leave_request","request_id":"r1","type":"annual","approver_id":"u1","requester_name":"Hoa","start_at":"2025-03-05T08:00:00","end_at":"2025-03-07T17:00:00","total_days":3,"reason_preview":"Về quê"})"_s,
            uR"({"kind":"call","status":"ended","duration":754,"call_type":"video"})"_s,
            uR"({"kind":"calendar_invite","event_id":"e1","event_title":"Họp giao ban","occurrence_start":"2025-03-06T09:00:00","occurrence_end":"2025-03-06T10:30:00","location":"Phòng 3","member_count":5})"_s,
            uR"({"kind":"duty_swap_request","swap_id":"s1","from_user_name":"Minh","from_date":"2025-03-05","to_date":"2025-03-07","roster_title":"Trực lễ tân"})"_s,
            uR"({"kind":"doc_share","role_label":"Xem","docs":[{"name":"Kế hoạch","doc_type":"sheet","url":"https://x.invalid/a"}]})"_s,
            uR"({"kind":"duty_roster_cancelled","roster_id":"d1","roster_title":"Trực lễ tân"})"_s,
        };
        // Timestamps rise by a fixed step per message, so the room keeps fixture order. i % 3 == 2
        // makes messages 2 and 5 the current user's own.
        for (int i = 0; i < metadata.size(); ++i)
            store->add(u"k%1"_s.arg(i), 1741100000000000 + i * 1000000, u"Thẻ"_s, i % 3 == 2 ? u"u1"_s : u"u2"_s,
                QJsonObject {{u"content_type"_s, u"system"_s},
                    {u"metadata"_s, QJsonDocument::fromJson(metadata[i].toUtf8()).object()}});
        // Each theme and width gets its own screen and history bound to the same container.
        for (const bool dark : {false, true}) {
            for (const int width : {1000, 420}) {
                QWidget screen;
                screen.setLayout(new QVBoxLayout);
                screen.layout()->setContentsMargins(0, 0, 0, 0);
                screen.resize(width, 1400);
                state::attachContainer(&screen, container.get());
                ThemeHost::install(&screen, dark ? ThemeMode::Dark : ThemeMode::Light);
                auto* history = new ChatRoomHistory(*container, u"g1"_s, &screen);
                screen.layout()->addWidget(history);
                screen.show();
                // Waits until the last added message has a row before measuring.
                QTRY_VERIFY(history->rowOfMessage(u"k7"_s) >= 0);
                QTest::qWait(200); // the wallpaper's tile
                list::ListView* view = history->view();
                for (int i = 1; i < metadata.size(); ++i) {
                    const QRect above = view->rowRect(history->rowOfMessage(u"k%1"_s.arg(i - 1)));
                    const QRect below = view->rowRect(history->rowOfMessage(u"k%1"_s.arg(i)));
                    // Neighbouring messages' rows must not overlap. QRect::bottom() is one less
                    // than top plus height, so rows that touch still pass.
                    QVERIFY(below.top() >= above.bottom());
                }
                // The screens are saved only when this environment variable names a directory.
                if (const QByteArray dir = qgetenv("TEAMLUME_SCREENSHOT_DIR"); !dir.isEmpty())
                    screen.grab().save(QString::fromUtf8(dir)
                        + u"/room-cards-%1-%2.png"_s.arg(
                            dark ? u"dark"_s : u"light"_s, width > 900 ? u"wide"_s : u"narrow"_s));
            }
        }
    }

    // code is what the fake service answers, and call is the one expected recorded call. status is
    // the card's status once the run ends, read as "pending" when the key is absent. toast is the
    // expected error text, empty when the run succeeds.
    void barRunsOnceAndPatches_data()
    {
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("status"); // after the run
        QTest::addColumn<QString>("toast"); // empty: none
        QTest::newRow("approve ok") << uR"({"kind":"leave_request","request_id":"r1","approver_id":"u1"})"_s << 0
                                    << u"ok"_s << u"r1 approve - c1"_s << u"approved"_s << QString();
        QTest::newRow("reject with note") << uR"({"kind":"leave_request","request_id":"r1","approver_id":"u1"})"_s << 1
                                          << u"ok"_s << u"r1 reject abc c1"_s << u"rejected"_s << QString();
        QTest::newRow("not the approver")
            << uR"({"kind":"leave_request","request_id":"r1","approver_id":"u1"})"_s << 0 << u"not_approver"_s
            << u"r1 approve - c1"_s << u"pending"_s << u"Bạn không phải người duyệt đơn này."_s;
        QTest::newRow("duty report await_confirm")
            << uR"({"kind":"duty_roster_assigned","log_id":"l1","roster_id":"d1"})"_s << 0 << u"await_confirm"_s
            << u"l1 c1"_s << u"done_reported"_s << QString();
        QTest::newRow("duty report by someone else")
            << uR"({"kind":"duty_roster_assigned","log_id":"l1","roster_id":"d1"})"_s << 0 << u"not_assignee"_s
            << u"l1 c1"_s << u"pending"_s << u"Bạn không phải người trực hôm nay."_s;
    }

    // Holds the fake service busy, clicks the chosen bar button, taps twice more during the run,
    // then releases it. It checks that exactly one call ran and that the card's metadata was
    // patched or an error toast was shown.
    void barRunsOnceAndPatches()
    {
        QFETCH(QString, metadata);
        QFETCH(int, button);
        QFETCH(QString, code);
        QFETCH(QString, call);
        QFETCH(QString, status);
        QFETCH(QString, toast);
        answer = code;
        hold = true;
        // init makes a fresh store for every row, so c1 is the room's only message here.
        store->add(u"c1"_s, 1741100000000000, u"Đơn"_s, u"u2"_s,
            QJsonObject {{u"content_type"_s, u"system"_s},
                {u"metadata"_s, QJsonDocument::fromJson(metadata.toUtf8()).object()}});
        auto* history = new ChatRoomHistory(*container, u"g1"_s, window.get());
        window->layout()->addWidget(history);
        window->show();
        list::ListView* view = history->view();
        QTRY_VERIFY(history->rowOfMessage(u"c1"_s) >= 0);
        const int row = history->rowOfMessage(u"c1"_s);
        // Waits until the row is laid out at card height, so its rect is final before clicking.
        QTRY_VERIFY(view->rowRect(row).height() > 100);
        const QRect rect = view->rowRect(row);
        // The button's centre in the viewport, found through the row's own layout.
        const QList<QRectF> buttons = [&] {
            QList<QRectF> out;
            const Message m = container->read(messagesProvider(u"g1"_s)).value().at(0);
            auto env = std::make_shared<BubbleEnvironment>();
            env->theme = AppTheme::light();
            env->currentUserId = u"u1"_s;
            CardRow probe(m, BubbleFlags {.own = false}, env, nullptr);
            for (int i = 0; i < 2; ++i)
                out << probe.barButtonRect(rect.width(), i);
            return out;
        }();
        QVERIFY(!buttons[button].isEmpty());
        // Moves the row-relative centre into viewport coordinates by adding the row's top-left
        // corner.
        const QPoint at = rect.topLeft() + buttons[button].center().toPoint();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // The first click starts exactly one service call.
        QTRY_COMPARE(calls.size(), 1);
        // Busy: a second tap (on either button) runs nothing.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.topLeft() + buttons[0].center().toPoint());
        // Gives any stray second run time to record itself before the call list is compared.
        QTest::qWait(30);
        QCOMPARE(calls, QStringList {call});
        hold = false;
        const auto statusNow = [&] {
            const auto list = container->read(messagesProvider(u"g1"_s)).value();
            // Reads the patched metadata back from the messages provider and falls back to
            // "pending" when status is absent.
            return CardMetadata(list.at(list.indexOf(u"c1"_s)).metadata).text(u"status"_s, u"pending"_s);
        };
        QTRY_COMPARE(statusNow(), status);
        if (toast.isEmpty()) {
            const auto list = container->read(messagesProvider(u"g1"_s)).value();
            const QJsonObject meta = list.at(list.indexOf(u"c1"_s)).metadata;
            QVERIFY(meta.contains(u"decided_at"_s) || meta.contains(u"reported_at"_s));
            // Uses decided_at when present, otherwise reported_at, and expects the fake services'
            // fixed instant.
            QVERIFY(meta.value(u"decided_at"_s)
                        .toString(meta.value(u"reported_at"_s).toString())
                        .startsWith(u"2025-03-05T02:00:00"_s));
        } else {
            QTRY_VERIFY(AppToastBanner::current(history));
            QCOMPARE(AppToastBanner::current(history)->message(), toast);
            QCOMPARE(AppToastBanner::current(history)->type(), AppToastType::Error);
        }
        // Releasing the hold must not have let a queued tap run a second call.
        QCOMPARE(calls.size(), 1);
    }
};

// Every kind, well formed, with keys missing and with wrong types, painted in both themes; with
// TEAMLUME_SCREENSHOT_DIR set the gallery is saved there for a look.
void MessageCardsTest::everyKindPaints()
{
    // The first ten fixtures are well formed. The rest have missing keys or values of the wrong
    // type (numbers, arrays or strings where other types are read), and these must still build and
    // paint.
    const QStringList fixtures {
        uR"({"kind":"task_invite","v":2,"task_id":"t1","task_title":"Chuẩn bị báo cáo quý","assignee_id":"u-me","creator_name":"Lan","desc_preview":"Tổng hợp số liệu bán hàng","due_date":"2025-03-06T17:00:00","code":"NV-12","priority":"high"})"_s,
        uR"({"kind":"task_deadline","task_id":"t1","task_title":"Báo cáo","phase":"overdue","status":"confirmed","due_at":"2025-03-04T08:00:00"})"_s,
        uR"({"kind":"task_extend_request","task_id":"t1","task_title":"Báo cáo","owner_id":"u-me","old_due":"2025-03-05T17:00:00","new_due":"2025-03-08T17:00:00","reason":"Chờ số liệu"})"_s,
        uR"({"kind":"task_extend_result","approved":true,"new_due":"2025-03-08T17:00:00","task_id":"t1"})"_s,
        uR"({"kind":"doc_share","role_label":"Xem","docs":[{"name":"Kế hoạch","doc_type":"sheet","url":"https://x/a"},{"name":"Biên bản"}]})"_s,
        uR"({"kind":"leave_request","request_id":"r1","type":"annual","approver_id":"u-me","requester_name":"Hoa","start_at":"2025-03-05T08:00:00","end_at":"2025-03-07T17:00:00","total_days":3,"reason_preview":"Về quê"})"_s,
        uR"({"kind":"calendar_invite","event_id":"e1","event_title":"Họp giao ban","occurrence_start":"2025-03-05T09:00:00","occurrence_end":"2025-03-05T10:30:00","location":"Phòng 3","member_count":5,"recurring":true})"_s,
        uR"({"kind":"duty_swap_request","swap_id":"s1","from_user_name":"Minh","from_date":"2025-03-05","to_date":"2025-03-07","roster_title":"Trực lễ tân"})"_s,
        uR"({"kind":"duty_manager_cancel_notice","roster_title":"Trực lễ tân","from_date":"2025-03-05","reason":"Nghỉ lễ"})"_s,
        uR"({"kind":"call","status":"ended","duration":754,"started_at":"x","call_type":"video"})"_s,
        uR"({"kind":"leave_request"})"_s,
        uR"({"kind":"task_invite","v":"2","task_title":7,"due_date":12,"priority":["high"]})"_s,
        uR"({"kind":"calendar_occurrence_cancelled","occurrence_dates":"x","occurrence_count":"3","member_count":"5"})"_s,
        uR"({"kind":"duty_roster_review","status":5,"log_id":true})"_s,
    };
    for (const bool dark : {false, true}) {
        auto env = std::make_shared<BubbleEnvironment>();
        env->theme = dark ? AppTheme::dark() : AppTheme::light();
        env->currentUserId = u"u-me"_s;
        env->now = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
        const int width = 420;
        // Rows are kept alive until painting, and the total height sizes the gallery image.
        std::vector<std::unique_ptr<CardRow>> rows;
        int height = 0;
        for (const QString& f : fixtures) {
            rows.push_back(std::make_unique<CardRow>(cardMessage(f), BubbleFlags {}, env, nullptr));
            // The call log has no cap of its own: it shrinks to its row.
            QVERIFY(rows.back()->cardRect(width).width() <= (rows.back()->isCallLog() ? width - 54 : 340));
            height += rows.back()->heightForWidth(width);
        }
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(dark ? QColor(0xFF0F172A) : QColor(0xFFEFF3F6));
        QPainter p(&image);
        const AppTheme& t = env->theme;
        int y = 0;
        // Each row is painted at its running y offset. save and restore undo the translate before
        // the next row.
        for (const auto& row : rows) {
            const int h = row->heightForWidth(width);
            p.save();
            p.translate(0, y);
            row->paint(p, list::RowPaintContext {t, t.lists, width, h, QRect(0, 0, width, h), 1});
            p.restore();
            y += h;
        }
        p.end();
        // The gallery is saved only when this environment variable names a directory.
        if (const QByteArray dir = qgetenv("TEAMLUME_SCREENSHOT_DIR"); !dir.isEmpty())
            image.save(QString::fromUtf8(dir) + (dark ? u"/cards-dark.png"_s : u"/cards-light.png"_s));
    }
}

int main(int argc, char** argv)
{
    // Fixed local time: UTC+7, as the cards' examples assume.
    qputenv("TZ", "ICT-7");
    // tzset makes the C library reread TZ, so local time is UTC+7 before QApplication starts and
    // before any QDateTime is built.
    tzset();
    QApplication app(argc, argv);
    ensureAppResources(); // the app's fonts, as in the app
    // The same program runs the end-to-end cases when given the local backend's settings.
    if (qEnvironmentVariableIsSet("TEAMLUME_CARDS_E2E")) {
        CardsE2eTest e2e;
        return QTest::qExec(&e2e, argc, argv);
    }
    MessageCardsTest cards;
    CardActionsTest actions;
    // qExec returns nonzero when a class fails. The bitwise | runs both classes even when the
    // first fails, and it is nonzero if either one failed.
    return QTest::qExec(&cards, argc, argv) | QTest::qExec(&actions, argc, argv);
}

#include "test_message_cards.moc"
