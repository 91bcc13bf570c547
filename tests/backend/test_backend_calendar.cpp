// The calendar backend against the local backend: the five write procedures and their codes,
// the cards they post, who reads events and skips, and reminders under parallel runs.
#include "backend_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace tl::backend::test;

namespace {
// The one password given to each of the three test users that initTestCase creates.
const QString password = QStringLiteral("MatKhau-Lich@1");
// Serialises a JSON object without whitespace. rpc sends every procedure call's arguments as a
// single compact object built by this helper.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
// Monday 2 March 2026, 09:00 in the organisation's zone (UTC+7).
const QString weeklyStart = QStringLiteral("2026-03-02T02:00:00.000Z");
} // namespace

// Qt Test class that calls the calendar procedures over the backend's REST interface. initTestCase
// runs first and fills env_, http_ and the four sessions that every other slot uses. All slots
// share one backend, so rows and cards created by one slot are still there in later ones.
class BackendCalendar : public QObject {
    Q_OBJECT

    Env env_;
    // Built in initTestCase from env_. A failed QVERIFY in initTestCase skips every later slot, so
    // the other slots never use it while it is null.
    std::unique_ptr<Http> http_;
    // admin_ is the demo admin that creates the other three users. create always acts as owner_.
    // member_ is a participant. other_ starts as a stranger, and the edit in seriesLifecycle makes
    // it a participant.
    Session admin_, owner_, member_, other_;

    // Posts the arguments to /rest/v1/rpc/<name> with the session's access token, leaving
    // Http::send's fourth argument empty.
    Reply rpc(const Session& s, const QString& name, const QJsonObject& args)
    {
        return http_->send("POST", QStringLiteral("/rest/v1/rpc/") + name, compact(args), {}, s.accessToken);
    }
    // Gives the procedure's result code. A non-200 reply becomes text instead: a 401 with body B
    // yields "http 401 B", so a transport failure shows up in the QCOMPARE message.
    QString code(const Session& s, const QString& name, const QJsonObject& args)
    {
        const Reply r = rpc(s, name, args);
        if (r.status != 200)
            return QStringLiteral("http %1 %2").arg(r.status).arg(QString::fromUtf8(r.body));
        // A 200 reply without a "code" field yields an empty string, which matches no expected
        // code.
        return r.json().toObject().value("code").toString();
    }
    // GETs a table path as the given session, so the result holds only what that user may read. A
    // body that is not a JSON array gives an empty array.
    QJsonArray rows(const Session& s, const QString& pathAndQuery)
    {
        return http_->send("GET", QStringLiteral("/rest/v1/") + pathAndQuery, {}, {}, s.accessToken).json().toArray();
    }
    // The calendar cards of an event that a person can read, oldest first.
    QList<QJsonObject> cards(const Session& s, const QString& eventId, const QString& kind = {})
    {
        // Fetches every message the session can read, oldest first, then filters them here on
        // metadata.event_id. An empty kind keeps every card of the event.
        QList<QJsonObject> out;
        for (const QJsonValue& v :
            rows(s, QStringLiteral("messages?select=sender_id,group_id,metadata&order=created_at.asc"))) {
            const QJsonObject m = v.toObject();
            const QJsonObject md = m.value("metadata").toObject();
            if (md.value("event_id").toString() == eventId && (kind.isEmpty() || md.value("kind").toString() == kind))
                out << m;
        }
        return out;
    }
    // Builds create_calendar_event arguments. all_day is false, the description is null, and the
    // location and the "meeting" category stay fixed. The defaults describe a non-repeating event
    // with interval 1 and a null repeat end.
    static QJsonObject event(const QString& title, const QString& start, const QString& end, const QJsonArray& members,
        const QString& freq = QStringLiteral("none"), int interval = 1, const QJsonValue& until = QJsonValue())
    {
        return {{"p_title", title}, {"p_start_at", start}, {"p_end_at", end}, {"p_all_day", false},
            {"p_member_ids", members}, {"p_description", QJsonValue()}, {"p_location", "Phòng họp"},
            {"p_repeat_freq", freq}, {"p_repeat_interval", interval}, {"p_repeat_until", until},
            {"p_category", "meeting"}};
    }
    // Creates the event as owner_. Returns the id only when the code is "ok"; any other code gives
    // an empty string, which callers check with QVERIFY.
    QString create(const QJsonObject& args)
    {
        const QJsonObject r = rpc(owner_, QStringLiteral("create_calendar_event"), args).json().toObject();
        return r.value("code").toString() == QLatin1String("ok") ? r.value("event_id").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        env_ = Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<Http>(env_);
        auto admin = signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
        // Each user gets a distinct name. The QVERIFY below confirms that all three came back with
        // a user id.
        owner_ = createTestUser(*http_, admin_, QStringLiteral("calowner"), password);
        member_ = createTestUser(*http_, admin_, QStringLiteral("calmember"), password);
        other_ = createTestUser(*http_, admin_, QStringLiteral("calother"), password);
        QVERIFY(!owner_.userId.isEmpty() && !member_.userId.isEmpty() && !other_.userId.isEmpty());
    }

    // Each row replaces one key of an otherwise valid weekly event and names the refusal code
    // expected.
    void createRefusesBadFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank title") << "p_title" << QJsonValue("  ") << "title_required";
        QTest::newRow("no title") << "p_title" << QJsonValue() << "title_required";
        // An end equal to the start is refused just like an earlier end, so an event must last
        // longer than zero.
        QTest::newRow("end at start") << "p_end_at" << QJsonValue(weeklyStart) << "bad_range";
        QTest::newRow("end before start") << "p_end_at" << QJsonValue("2026-03-02T01:59:59.999Z") << "bad_range";
        QTest::newRow("unknown frequency") << "p_repeat_freq" << QJsonValue("hourly") << "bad_freq";
        // Interval 0 and interval 366 are both refused; these two rows are the only bounds tested.
        QTest::newRow("interval 0") << "p_repeat_interval" << QJsonValue(0) << "bad_interval";
        QTest::newRow("interval 366") << "p_repeat_interval" << QJsonValue(366) << "bad_interval";
        // A repeat end equal to the first start is refused.
        QTest::newRow("repeat end at start") << "p_repeat_until" << QJsonValue(weeklyStart) << "bad_until";
        QTest::newRow("unknown category") << "p_category" << QJsonValue("party") << "bad_category";
        // The rows from here on expect bad_arg for missing or unparsable values, as opposed to
        // parsable values that are out of range.
        QTest::newRow("no start") << "p_start_at" << QJsonValue() << "bad_arg";
        QTest::newRow("unreadable start") << "p_start_at" << QJsonValue("thứ hai") << "bad_arg";
        QTest::newRow("unreadable repeat end") << "p_repeat_until" << QJsonValue("sau này") << "bad_arg";
        QTest::newRow("no all-day flag") << "p_all_day" << QJsonValue() << "bad_arg";
        QTest::newRow("no members") << "p_member_ids" << QJsonValue() << "bad_arg";
        QTest::newRow("unknown member") << "p_member_ids"
                                        << QJsonValue(QJsonArray {"00000000-0000-0000-0000-000000000000"}) << "bad_arg";
        QTest::newRow("member not an id") << "p_member_ids" << QJsonValue(QJsonArray {"ai đó"}) << "bad_arg";
    }

    void createRefusesBadFields()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QJsonObject args = event(QStringLiteral("Họp"), weeklyStart, QStringLiteral("2026-03-02T03:00:00.000Z"),
            {member_.userId}, QStringLiteral("weekly"));
        // insert overwrites the existing key, so each row changes exactly one field.
        args.insert(key, value);
        // Counts owner_'s readable events before and after the call, to show that a refused create
        // inserts no row.
        const int before = rows(owner_, QStringLiteral("calendar_events?select=id")).size();
        const Reply r = rpc(owner_, QStringLiteral("create_calendar_event"), args);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().toObject().value("code").toString(), expected);
        // A refusal carries no event_id.
        QVERIFY(!r.json().toObject().contains("event_id"));
        QCOMPARE(rows(owner_, QStringLiteral("calendar_events?select=id")).size(), before);
    }

    // Create, edit, skip, restore and cancel as the creator, while a participant reads the rows and
    // receives each card in the direct chat with the creator, and a stranger reads nothing.
    void seriesLifecycle()
    {
        // owner_ is passed in the member list, yet the stored row below leaves the creator out.
        const QString id = create(event(QStringLiteral("Giao ban tuần"), weeklyStart,
            QStringLiteral("2026-03-02T03:00:00.000Z"), {member_.userId, owner_.userId}, QStringLiteral("weekly")));
        QVERIFY(!id.isEmpty());
        // Reading the row as member_ shows that a participant can see the event.
        const QJsonObject row = rows(member_, QStringLiteral("calendar_events?select=*&id=eq.") + id).at(0).toObject();
        QCOMPARE(row.value("member_ids").toArray(), QJsonArray {member_.userId}); // never the creator
        QCOMPARE(row.value("status").toString(), QStringLiteral("active"));
        // A stranger gets an empty result, not an error.
        QCOMPARE(rows(other_, QStringLiteral("calendar_events?select=id&id=eq.") + id).size(), 0);
        const QList<QJsonObject> invites = cards(member_, id, QStringLiteral("calendar_invite"));
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites[0].value("sender_id").toString(), owner_.userId);
        const QJsonObject invite = invites[0].value("metadata").toObject();
        QCOMPARE(invite.value("event_title").toString(), QStringLiteral("Giao ban tuần"));
        QCOMPARE(invite.value("recurring").toBool(), true);
        // member_count is 2, matching the two ids passed, even though the stored member_ids holds
        // only one.
        QCOMPARE(invite.value("member_count").toInt(), 2);
        QCOMPARE(invite.value("location").toString(), QStringLiteral("Phòng họp"));
        // Compared as instants, so two spellings of the same moment still match.
        QCOMPARE(QDateTime::fromString(invite.value("occurrence_start").toString(), Qt::ISODate),
            QDateTime::fromString(weeklyStart, Qt::ISODate));
        QVERIFY(cards(other_, id).isEmpty());

        // Only the creator changes it; strangers do not learn that it exists.
        QJsonObject edit = event(QStringLiteral("Giao ban tuần mới"), weeklyStart,
            QStringLiteral("2026-03-02T03:30:00.000Z"), {member_.userId, other_.userId}, QStringLiteral("weekly"));
        edit.insert("p_event_id", id);
        // member_ can see the event and gets not_owner. other_ cannot see it and gets not_found.
        // These two calls must come before owner_'s update, which makes other_ a participant.
        QCOMPARE(code(member_, QStringLiteral("update_calendar_event"), edit), QStringLiteral("not_owner"));
        QCOMPARE(code(other_, QStringLiteral("update_calendar_event"), edit), QStringLiteral("not_found"));
        QCOMPARE(code(owner_, QStringLiteral("update_calendar_event"), edit), QStringLiteral("ok"));
        // The newly added other_ receives an invite card, and no update card (checked below).
        QCOMPARE(cards(other_, id, QStringLiteral("calendar_invite")).size(), 1);
        const QList<QJsonObject> updates = cards(member_, id, QStringLiteral("calendar_updated"));
        QCOMPARE(updates.size(), 1);
        // changed lists the title and the time but not the member list, although the edit added
        // other_.
        QCOMPARE(updates[0].value("metadata").toObject().value("changed").toArray(), (QJsonArray {"title", "time"}));
        QVERIFY(cards(other_, id, QStringLiteral("calendar_updated")).isEmpty());

        // Skips: starts of the series only, to the millisecond, all or nothing.
        const QString second = QStringLiteral("2026-03-09T02:00:00.000Z");
        const QString third = QStringLiteral("2026-03-16T02:00:00.000Z");
        // One helper serves both procedures; restore switches to unskip_calendar_occurrences.
        const auto skip = [&](const Session& s, const QJsonArray& starts, bool restore = false) {
            return code(s,
                restore ? QStringLiteral("unskip_calendar_occurrences") : QStringLiteral("skip_calendar_occurrences"),
                {{"p_event_id", id}, {"p_starts", starts}});
        };
        // One valid start paired with one that is 1 ms off refuses the whole call. The later
        // successful skip of second shows that nothing was skipped here.
        QCOMPARE(skip(owner_, {second, QStringLiteral("2026-03-16T02:00:00.001Z")}), QStringLiteral("bad_occurrence"));
        // A Tuesday, which is not a weekly start.
        QCOMPARE(skip(owner_, {QStringLiteral("2026-03-10T02:00:00.000Z")}), QStringLiteral("bad_occurrence"));
        // One week before the series' first start.
        QCOMPARE(skip(owner_, {QStringLiteral("2026-02-23T02:00:00.000Z")}), QStringLiteral("bad_occurrence"));
        QCOMPARE(skip(owner_, {}), QStringLiteral("bad_arg"));
        QCOMPARE(skip(owner_, {QStringLiteral("chưa rõ")}), QStringLiteral("bad_arg"));
        QCOMPARE(skip(member_, {second}), QStringLiteral("not_owner"));
        QJsonArray many;
        // 101 real weekly starts still give too_many, so the size check refuses this list even
        // though every entry is a valid start.
        for (int w = 0; w < 101; ++w)
            many.append(QDateTime::fromString(weeklyStart, Qt::ISODate).addDays(7 * w).toString(Qt::ISODateWithMs));
        QCOMPARE(skip(owner_, many), QStringLiteral("too_many"));
        // The +07:00 string names the same instant as second and is accepted, so starts are
        // compared as instants, not as text.
        QCOMPARE(skip(owner_, {QStringLiteral("2026-03-09T09:00:00.000+07:00"), third}), QStringLiteral("ok"));
        QCOMPARE(skip(owner_, {second}), QStringLiteral("already_skipped"));
        // Two skip rows exist (second and third). The participants member_ and other_ read both,
        // while admin_, who is not a participant, reads none.
        QCOMPARE(rows(member_,
                     QStringLiteral("calendar_event_exceptions?select=occurrence_start&kind=eq.skip&event_id=eq.") + id)
                     .size(),
            2);
        QCOMPARE(
            rows(other_, QStringLiteral("calendar_event_exceptions?select=occurrence_start&event_id=eq.") + id).size(),
            2);
        QCOMPARE(
            rows(admin_, QStringLiteral("calendar_event_exceptions?select=occurrence_start&event_id=eq.") + id).size(),
            0);
        // value(0) on an empty list gives an empty object, so a missing card fails the comparisons
        // below instead of crashing.
        const QJsonObject skipped
            = cards(member_, id, QStringLiteral("calendar_occurrence_cancelled")).value(0).value("metadata").toObject();
        // One card covers both skipped starts.
        QCOMPARE(skipped.value("occurrence_count").toInt(), 2);
        QCOMPARE(skipped.value("occurrence_dates").toArray().size(), 2);
        // Pairing the skipped second with the unskipped 23 March gives not_skipped. The next call
        // then restores second, which shows this failed call changed nothing.
        QCOMPARE(
            skip(owner_, {second, QStringLiteral("2026-03-23T02:00:00.000Z")}, true), QStringLiteral("not_skipped"));
        QCOMPARE(skip(owner_, {second}, true), QStringLiteral("ok"));
        QCOMPARE(cards(member_, id, QStringLiteral("calendar_occurrence_restored")).size(), 1);
        // Only the skip of third remains.
        QCOMPARE(
            rows(member_, QStringLiteral("calendar_event_exceptions?select=occurrence_start&event_id=eq.") + id).size(),
            1);

        // Cancelling stops every later change.
        QCOMPARE(
            code(member_, QStringLiteral("delete_calendar_event"), {{"p_event_id", id}}), QStringLiteral("not_owner"));
        // After a cancel, a second delete reports already_cancelled, and both update and skip
        // report cancelled.
        QCOMPARE(code(owner_, QStringLiteral("delete_calendar_event"), {{"p_event_id", id}}), QStringLiteral("ok"));
        QCOMPARE(code(owner_, QStringLiteral("delete_calendar_event"), {{"p_event_id", id}}),
            QStringLiteral("already_cancelled"));
        QCOMPARE(code(owner_, QStringLiteral("update_calendar_event"), edit), QStringLiteral("cancelled"));
        QCOMPARE(skip(owner_, {second}), QStringLiteral("cancelled"));
        QCOMPARE(
            rows(member_, QStringLiteral("calendar_events?select=status&id=eq.") + id).at(0).toObject().value("status"),
            QJsonValue("cancelled"));
        // other_ joined through the edit, so it also receives the cancellation card.
        QCOMPARE(cards(other_, id, QStringLiteral("calendar_cancelled")).size(), 1);
        QCOMPARE(cards(member_, id, QStringLiteral("calendar_cancelled")).size(), 1);
    }

    void occurrenceRefusals_data()
    {
        // "monthly" and "single" are replaced by the id of a freshly created event; any other
        // value is used as the id unchanged.
        QTest::addColumn<QString>("eventId"); // "monthly", "single", or the id itself
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("expected");
        // 31 January 2026, 16:00 in the organisation's zone; months without a 31st take their last day.
        QTest::newRow("February's last day") << "monthly"
                                             << "2026-02-28T09:00:00.000Z"
                                             << "ok";
        // March has a 31st, so the start stays on that day.
        QTest::newRow("the 31st of March") << "monthly"
                                           << "2026-03-31T09:00:00.000Z"
                                           << "ok";
        // 09:00Z is 16:00 on 28 March in UTC+7. That is not the month's last day, so it is
        // refused, whereas 28 February was accepted as February's last day.
        QTest::newRow("the 28th of March") << "monthly"
                                           << "2026-03-28T09:00:00.000Z"
                                           << "bad_occurrence";
        // The skip names the event's own start, yet a non-repeating event still gives
        // not_recurring.
        QTest::newRow("one single event") << "single"
                                          << "2026-04-01T02:00:00.000Z"
                                          << "not_recurring";
        // An unknown id and a string that is not an id both give not_found, not bad_arg.
        QTest::newRow("unknown event") << "6b0f1c4e-0000-4000-8000-000000000000"
                                       << "2026-04-01T02:00:00.000Z"
                                       << "not_found";
        QTest::newRow("not an id") << "lịch"
                                   << "2026-04-01T02:00:00.000Z"
                                   << "not_found";
    }

    void occurrenceRefusals()
    {
        QFETCH(QString, eventId);
        QFETCH(QString, start);
        QFETCH(QString, expected);
        // Each row creates its own event with an empty member array, which create accepts, unlike
        // a missing member list.
        if (eventId == QLatin1String("monthly"))
            eventId = create(event(QStringLiteral("Chốt sổ"), QStringLiteral("2026-01-31T09:00:00.000Z"),
                QStringLiteral("2026-01-31T10:00:00.000Z"), {}, QStringLiteral("monthly")));
        else if (eventId == QLatin1String("single"))
            eventId = create(event(QStringLiteral("Gặp khách"), QStringLiteral("2026-04-01T02:00:00.000Z"),
                QStringLiteral("2026-04-01T03:00:00.000Z"), {}));
        QVERIFY(!eventId.isEmpty());
        QCOMPARE(code(owner_, QStringLiteral("skip_calendar_occurrences"),
                     {{"p_event_id", eventId}, {"p_starts", QJsonArray {start}}}),
            expected);
    }

    // Reminders go to participants and creator once per occurrence, from the bot, "late" once
    // the start is more than a minute past; two runs at once post once.
    void remindersPostOnceUnderParallelRuns()
    {
        // Times relative to now: started began 5 minutes ago and is still running, later starts in
        // an hour, and past ended 30 minutes ago.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString started = create(event(QStringLiteral("Đang họp"), now.addSecs(-300).toString(Qt::ISODateWithMs),
            now.addSecs(1800).toString(Qt::ISODateWithMs), {member_.userId}));
        const QString later = create(event(QStringLiteral("Họp chiều"), now.addSecs(3600).toString(Qt::ISODateWithMs),
            now.addSecs(7200).toString(Qt::ISODateWithMs), {member_.userId}));
        const QString past = create(event(QStringLiteral("Đã qua"), now.addSecs(-3600).toString(Qt::ISODateWithMs),
            now.addSecs(-1800).toString(Qt::ISODateWithMs), {member_.userId}));
        QVERIFY(!started.isEmpty() && !later.isEmpty() && !past.isEmpty());

        // Both posts are sent before either reply is awaited, so the two reminder runs can overlap
        // on the server.
        QNetworkAccessManager nam;
        QList<QNetworkReply*> replies;
        for (const Session* s : {&owner_, &member_}) {
            QNetworkRequest req(QUrl(env_.url + QStringLiteral("/rest/v1/rpc/run_event_reminders")));
            // The headers are set here by hand: the apikey, the session's bearer token and a JSON
            // content type.
            req.setRawHeader("apikey", env_.anonKey);
            req.setRawHeader("Authorization", "Bearer " + s->accessToken);
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            replies << nam.post(req, QByteArrayLiteral("{}"));
        }
        for (QNetworkReply* r : replies) {
            // QTRY_VERIFY_WITH_TIMEOUT runs the event loop for up to 15 seconds, and that is what
            // lets the replies finish.
            QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 15000);
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            r->deleteLater();
        }
        // A third run, after the first two have finished, must still leave exactly one reminder
        // per person below.
        QCOMPARE(rpc(owner_, QStringLiteral("run_event_reminders"), {}).status, 200);

        // The participant and the creator each get exactly one reminder for started.
        for (const Session* s : {&member_, &owner_}) {
            const QList<QJsonObject> got = cards(*s, started, QStringLiteral("calendar_reminder"));
            QCOMPARE(got.size(), 1);
            QVERIFY(got[0].value("sender_id").toString() != owner_.userId); // the bot's
            // late is true because started began 5 minutes ago, which is more than a minute past.
            QCOMPARE(got[0].value("metadata").toObject().value("late"), QJsonValue(true));
            // Neither the event an hour ahead nor the one that already ended gets a reminder.
            QVERIFY(cards(*s, later, QStringLiteral("calendar_reminder")).isEmpty());
            QVERIFY(cards(*s, past, QStringLiteral("calendar_reminder")).isEmpty());
        }
    }
};

// QTEST_GUILESS_MAIN provides a QCoreApplication event loop, which QNetworkAccessManager and
// QTRY_VERIFY_WITH_TIMEOUT need.
QTEST_GUILESS_MAIN(BackendCalendar)
#include "test_backend_calendar.moc"
