// CalendarActions on a scripted server: each call's wire format, the reading of its code, no
// call for an empty batch, and invalidation only after "ok".
#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "scripted_backend.h"
#include "src/core/providers/backend_access.h"
#include "src/features/calendar/calendar_actions.h"
#include "src/features/calendar/providers/calendar_providers.h"
#include "support/coro_wait.h"

using namespace tl;
using tl::test::ScriptedResponse;

// Runs CalendarActions against the scripted backend. Checks the JSON each RPC sends, how the
// reply's code is read, and that the list and detail providers reload only after "ok".
class TestCalendarActions : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScriptedBackend> backend_;
    // Non-owning pointers into backend_, refreshed by init() for each test.
    test::ScriptedServer* server_ = nullptr;
    state::ProviderContainer* container_ = nullptr;
    // Count GET reads of calendar_events: without an id query is the list, with one is the detail.
    int eventReads_ = 0;
    int detailReads_ = 0;

    // Reads the actions from the backend's container, so they use the scripted client.
    CalendarActions& actions() { return *container_->read(calendarActionsProvider); }
    // Keeps the list and detail providers alive so an invalidation shows as a new read.
    std::vector<std::unique_ptr<state::Subscription>> keep_;

    // Subscribes with no-op listeners so both providers stay live, then waits for their first
    // loads. Any count above 1 afterwards comes from an invalidation.
    void watchAll()
    {
        keep_.clear();
        auto a = container_->listen(myEventsProvider, [](auto, auto) {});
        auto b = container_->listen(eventDetailProvider(QStringLiteral("ev1")), [](auto, auto) {});
        // Each subscription is moved to the heap and held as its Subscription base, so different
        // subscription types share keep_.
        keep_.push_back(std::make_unique<decltype(a)>(std::move(a)));
        keep_.push_back(std::make_unique<decltype(b)>(std::move(b)));
        QTRY_COMPARE(eventReads_, 1);
        QTRY_COMPARE(detailReads_, 1);
    }
    // Returns the body of the latest call to the named RPC, or an empty object if none was made.
    QJsonObject lastRpc(const QByteArray& name)
    {
        const auto calls = server_->requestsTo("/rest/v1/rpc/" + name);
        return calls.isEmpty() ? QJsonObject() : calls.last().json().toObject();
    }

private Q_SLOTS:
    void init()
    {
        backend_ = std::make_unique<test::ScriptedBackend>();
        QVERIFY(backend_->start());
        server_ = backend_->server.get();
        container_ = backend_->container.get();
        // Both kinds of read answer an empty list and only bump their counter.
        server_->on("GET", "/rest/v1/calendar_events", [this](const test::ScriptedRequest& r) {
            (r.queryValue("id").isEmpty() ? eventReads_ : detailReads_)++;
            return ScriptedResponse::json(200, QJsonArray {});
        });
        // Counters are zeroed for each test, since the test object outlives every init().
        eventReads_ = detailReads_ = 0;
    }
    void cleanup()
    {
        // Drops subscriptions before the backend, so none outlives its container.
        keep_.clear();
        backend_.reset();
    }

    // Times go out in UTC with milliseconds. In a +7 h zone, 2 June 00:00 becomes
    // 2025-06-01T17:00:00.000Z, and 31 August 23:59:59.999 becomes 16:59:59.999Z.
    void createSendsUtcWithMilliseconds()
    {
        backend_->reply = QJsonObject {{"code", "ok"}, {"event_id", "ev1"}};
        // 2 June 2025 00:00 to 3 June 00:00 in a zone seven hours ahead of UTC.
        const QTimeZone zone(7 * 3600);
        EventFields f {.title = QStringLiteral("Công tác"),
            .start = QDateTime(QDate(2025, 6, 2), QTime(0, 0), zone),
            .end = QDateTime(QDate(2025, 6, 3), QTime(0, 0), zone),
            .allDay = true,
            .memberIds = {QStringLiteral("u1"), QStringLiteral("u2")}};
        f.recur.repeatFreq = RecurFreq::Weekly;
        f.recur.repeatInterval = 2;
        f.recur.repeatUntil = QDateTime(QDate(2025, 8, 31), QTime(23, 59, 59, 999), zone);
        QStringList names;
        // eventParams yields its keys in a fixed order, and the comparison pins both the names and
        // the order.
        for (const auto& [key, value] : CalendarActions::eventParams(f))
            names << key;
        QCOMPARE(names,
            QStringList({"p_title", "p_start_at", "p_end_at", "p_all_day", "p_member_ids", "p_description",
                "p_location", "p_repeat_freq", "p_repeat_interval", "p_repeat_until", "p_category"}));
        const CreateEventResult r = test::wait(actions().createEvent(f));
        QCOMPARE(r.code, QStringLiteral("ok"));
        QCOMPARE(r.id, std::optional<QString>(QStringLiteral("ev1")));
        const QJsonObject sent = lastRpc("create_calendar_event");
        QCOMPARE(sent.value("p_start_at").toString(), QStringLiteral("2025-06-01T17:00:00.000Z"));
        QCOMPARE(sent.value("p_end_at").toString(), QStringLiteral("2025-06-02T17:00:00.000Z"));
        QCOMPARE(sent.value("p_repeat_until").toString(), QStringLiteral("2025-08-31T16:59:59.999Z"));
        QCOMPARE(sent.value("p_all_day"), QJsonValue(true));
        QCOMPARE(sent.value("p_member_ids").toArray(), (QJsonArray {"u1", "u2"}));
        QCOMPARE(sent.value("p_repeat_freq").toString(), QStringLiteral("weekly"));
        QCOMPARE(sent.value("p_repeat_interval").toInt(), 2);
        QCOMPARE(sent.value("p_category").toString(), QStringLiteral("other"));
        // An unset description or location is sent as an explicit JSON null, not left out.
        QVERIFY(sent.contains("p_description") && sent.value("p_description").isNull());
        QVERIFY(sent.value("p_location").isNull());

        // Defaults: no repetition, interval 1, no end.
        test::wait(actions().createEvent({.title = QStringLiteral("Họp"), .start = f.start, .end = f.end}));
        const QJsonObject plain = lastRpc("create_calendar_event");
        QCOMPARE(plain.value("p_repeat_freq").toString(), QStringLiteral("none"));
        QCOMPARE(plain.value("p_repeat_interval").toInt(), 1);
        QVERIFY(plain.value("p_repeat_until").isNull());
        // No members means an empty array, not null.
        QCOMPARE(plain.value("p_member_ids").toArray(), QJsonArray {});
    }

    // update sends the eleven event keys plus p_event_id, which is twelve. delete sends only the
    // id. skip and unskip send the id with their instants in UTC.
    void otherCallsSendTheirParameters()
    {
        backend_->reply = QJsonObject {{"code", "ok"}};
        const EventFields f {.title = QStringLiteral("Họp"),
            .start = QDateTime(QDate(2025, 6, 2), QTime(9, 0), QTimeZone::utc()),
            .end = QDateTime(QDate(2025, 6, 2), QTime(10, 0), QTimeZone::utc()),
            .location = QStringLiteral("Phòng 5"),
            .category = EventCategory::Meeting};
        QCOMPARE(test::wait(actions().updateEvent(QStringLiteral("ev1"), f)), QStringLiteral("ok"));
        const QJsonObject update = lastRpc("update_calendar_event");
        QCOMPARE(update.size(), 12);
        QCOMPARE(update.value("p_event_id").toString(), QStringLiteral("ev1"));
        QCOMPARE(update.value("p_location").toString(), QStringLiteral("Phòng 5"));
        QCOMPARE(update.value("p_category").toString(), QStringLiteral("meeting"));
        QCOMPARE(test::wait(actions().deleteEvent(QStringLiteral("ev1"))), QStringLiteral("ok"));
        QCOMPARE(lastRpc("delete_calendar_event"), (QJsonObject {{"p_event_id", "ev1"}}));
        // The 5 ms part shows milliseconds survive: 09:00:00.005.
        const QDateTime start(QDate(2025, 6, 9), QTime(9, 0, 0, 5), QTimeZone::utc());
        QCOMPARE(test::wait(actions().skipOccurrences(QStringLiteral("ev1"), {start, start.addDays(7)})),
            QStringLiteral("ok"));
        QCOMPARE(lastRpc("skip_calendar_occurrences"),
            (QJsonObject {{"p_event_id", "ev1"},
                {"p_starts", QJsonArray {"2025-06-09T09:00:00.005Z", "2025-06-16T09:00:00.005Z"}}}));
        QCOMPARE(test::wait(actions().unskipOccurrences(QStringLiteral("ev1"), {start})), QStringLiteral("ok"));
        QCOMPARE(lastRpc("unskip_calendar_occurrences").value("p_starts").toArray(),
            QJsonArray {"2025-06-09T09:00:00.005Z"});
    }

    // An empty batch is answered "bad_arg" without contacting the server, so no request is
    // recorded under the RPC path.
    void emptyBatchesSendNothing()
    {
        QCOMPARE(test::wait(actions().skipOccurrences(QStringLiteral("ev1"), {})), QStringLiteral("bad_arg"));
        QCOMPARE(test::wait(actions().unskipOccurrences(QStringLiteral("ev1"), {})), QStringLiteral("bad_arg"));
        QVERIFY(server_->requestsTo("/rest/v1/rpc/").isEmpty());
    }

    // The reply's code decides; anything but "ok" leaves every provider as it was.
    void codesAndInvalidation_data()
    {
        // Only a string code in a map reply with status 200 is taken as given. A numeric code, a
        // missing code, an array, plain text, or status 500 all read as "error".
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("ok") << QJsonValue(QJsonObject {{"code", "ok"}, {"event_id", "ev1"}}) << 200 << "ok";
        QTest::newRow("refused") << QJsonValue(QJsonObject {{"code", "title_required"}}) << 200 << "title_required";
        QTest::newRow("numeric code") << QJsonValue(QJsonObject {{"code", 1}, {"event_id", "ev1"}}) << 200 << "error";
        QTest::newRow("id without code") << QJsonValue(QJsonObject {{"event_id", "ev1"}}) << 200 << "error";
        QTest::newRow("not a map") << QJsonValue(QJsonArray {"ok"}) << 200 << "error";
        QTest::newRow("plain text") << QJsonValue("ok") << 200 << "error";
        QTest::newRow("server failure") << QJsonValue(QJsonObject {{"code", "ok"}}) << 500 << "error";
    }
    void codesAndInvalidation()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(int, status);
        QFETCH(QString, code);
        backend_->reply = reply;
        // For the server-failure row, the RPC answer becomes a 500 with a message.
        if (status != 200)
            server_->on("POST", "/rest/v1/rpc/*", [](const auto&) {
                return ScriptedResponse::json(500, QJsonObject {{"message", "hỏng"}});
            });
        // Subscribes before any action, so both counters are exactly 1 from here on.
        watchAll();
        const EventFields f {.title = QStringLiteral("Họp"),
            .start = QDateTime::currentDateTime(),
            .end = QDateTime::currentDateTime().addSecs(3600)};
        const CreateEventResult created = test::wait(actions().createEvent(f));
        QCOMPARE(created.code, code);
        // The id is taken from a map reply whatever its code.
        QCOMPARE(
            created.id.has_value(), reply.isObject() && reply.toObject().value("event_id").isString() && status == 200);
        // Every RPC gets the same reply, so delete and skip return the same code as create.
        QCOMPARE(test::wait(actions().deleteEvent(QStringLiteral("ev1"))), code);
        QCOMPARE(test::wait(actions().skipOccurrences(QStringLiteral("ev1"), {f.start})), code);
        // After "ok", both providers are invalidated and read again. Otherwise, after 100 ms of
        // waiting, both counts must still be 1.
        if (code == QLatin1String("ok")) {
            QTRY_VERIFY(eventReads_ > 1 && detailReads_ > 1);
        } else {
            QTest::qWait(100);
            QCOMPARE(eventReads_, 1);
            QCOMPARE(detailReads_, 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestCalendarActions)
#include "test_calendar_actions.moc"
