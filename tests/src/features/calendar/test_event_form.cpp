// The event form: its decisions as tables; the page offscreen against a scripted backend (fresh
// form, draft, length-keeping times, hints, the kind list and the roster mode keeping the hidden
// event values, the edit of a stored event or roster, "ok" closes, a refusal keeps every field);
// and (with --e2e) creating then editing an event through the form against the local backend.
#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "scripted_backend.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/calendar/calendar_actions.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/providers/calendar_providers.h"
#include "src/features/calendar/views/event_form_page.h"
#include "src/features/calendar/views/event_type_picker.h"
#include "src/features/calendar/widgets/form_field_button.h"
#include "src/features/calendar/widgets/participants_picker.h"
#include "support/coro_wait.h"
#include "tests/backend/backend_client.h"

using namespace tl;

namespace {

// Builds a local date-time with seconds left at zero, so every time in these tests compares
// exactly to the minute.
QDateTime at(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Fills only the id and display name and leaves the other fields at their defaults; these lists
// are what ids are resolved against in membersFromIds, weekdayPeople and the overridden profiles
// provider.
Profile person(const QString& id, const QString& name)
{
    Profile p;
    p.id = id;
    p.displayName = name;
    return p;
}

// Leaves both optional fields empty; applyWeekdays takes a weekday-to-MiniProfile map built from
// these.
MiniProfile mini(const QString& id, const QString& name)
{
    return MiniProfile {id, name, std::nullopt, std::nullopt};
}

} // namespace

// Exercises the form's free functions through data tables, with no widget and no backend.
class TestEventFormRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QDateTime() << false << "Chọn thời gian";
        QTest::newRow("this year") << at(2026, 3, 15, 9) << false << "09:00 15/03";
        QTest::newRow("other year") << at(2027, 3, 5, 7, 5) << false << "07:05 05/03/2027";
        QTest::newRow("all day") << at(2026, 3, 15, 9) << true << "15/03";
        QTest::newRow("all day other year") << at(2025, 12, 31, 9) << true << "31/12/2025";
    }
    void timeText()
    {
        QFETCH(QDateTime, time);
        QFETCH(bool, allDay);
        QFETCH(QString, expected);
        // A QTest column cannot hold an optional, so an invalid QDateTime in the table becomes
        // nullopt here.
        const std::optional<QDateTime> value = time.isValid() ? std::optional(time) : std::nullopt;
        QCOMPARE(eventFormTimeText(value, allDay, QDate(2026, 6, 1)), expected);
    }

    // The rows fix the order of the checks: the title comes first, as "title first" has its end
    // before its start yet still gets the title hint. A missing end or a save in progress gives no
    // hint but still blocks submit. For a roster, a weekday count of 0 gives the assignment hint,
    // and "roster blank" shows the title is checked even with 2 weekdays assigned.
    void hints_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("weekdays");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("can");
        const QDateTime nine = at(2026, 3, 2, 9), ten = at(2026, 3, 2, 10);
        const int ev = int(ScheduleType::Event), duty = int(ScheduleType::DutyRoster);
        QTest::newRow("complete") << ev << "Họp" << nine << ten << 0 << false << "" << true;
        QTest::newRow("blank title") << ev << "   " << nine << ten << 0 << false << "Chưa nhập tiêu đề." << false;
        QTest::newRow("title first") << ev << "" << ten << nine << 0 << false << "Chưa nhập tiêu đề." << false;
        QTest::newRow("end at start") << ev << "Họp" << nine << nine << 0 << false
                                      << "Giờ kết thúc phải sau giờ bắt đầu." << false;
        QTest::newRow("end before") << ev << "Họp" << ten << nine << 0 << false << "Giờ kết thúc phải sau giờ bắt đầu."
                                    << false;
        QTest::newRow("no end") << ev << "Họp" << nine << QDateTime() << 0 << false << "" << false;
        QTest::newRow("saving") << ev << "Họp" << nine << ten << 0 << true << "" << false;
        QTest::newRow("roster unassigned")
            << duty << "Trực" << nine << ten << 0 << false << "Cần gán ít nhất 1 thứ có người trực." << false;
        // The hidden event times are no concern of the roster.
        QTest::newRow("roster bad times") << duty << "Trực" << ten << nine << 2 << false << "" << true;
        QTest::newRow("roster blank") << duty << " " << nine << ten << 2 << false << "Chưa nhập tiêu đề." << false;
    }
    void hints()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(int, weekdays);
        QFETCH(bool, saving);
        QFETCH(QString, hint);
        QFETCH(bool, can);
        // Same invalid-to-nullopt mapping as in timeText, so the "no end" row reaches the check as
        // an absent end.
        const auto opt = [](const QDateTime& t) { return t.isValid() ? std::optional(t) : std::nullopt; };
        // Field order is type, title, start, end, assigned weekday count, then the saving flag.
        const EventFormCheck c {ScheduleType(type), title, opt(start), opt(end), weekdays, saving};
        QCOMPARE(missingHint(c).value_or(QString()), hint);
        QCOMPARE(canSubmit(c), can);
    }

    // A new form enables every kind. An event edit disables only the roster kind and keeps the
    // others, such as Other. For a roster edit, both the roster and meeting rows are disabled.
    void typeRows_data()
    {
        QTest::addColumn<int>("target"); // 0 new, 1 event edit, 2 roster edit
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("new roster") << 0 << int(TypeOption::DutyRoster) << true;
        QTest::newRow("new meeting") << 0 << int(TypeOption::Meeting) << true;
        QTest::newRow("event roster") << 1 << int(TypeOption::DutyRoster) << false;
        QTest::newRow("event other") << 1 << int(TypeOption::Other) << true;
        QTest::newRow("roster roster") << 2 << int(TypeOption::DutyRoster) << false;
        QTest::newRow("roster meeting") << 2 << int(TypeOption::Meeting) << false;
    }
    void typeRows()
    {
        QFETCH(int, target);
        QFETCH(int, option);
        QFETCH(bool, enabled);
        EventFormTarget t;
        if (target == 1)
            t.eventId = QStringLiteral("e1");
        if (target == 2)
            t.dutyRosterId = QStringLiteral("r1");
        QCOMPARE(typeOptionEnabled(TypeOption(option), t), enabled);
    }

    // A trailing seconds part is ignored, as in 17:05:00 → 17:05. An unreadable hour falls back to
    // 8 and keeps the minute (xx:15 → 08:15). A missing or unreadable minute becomes 0, and empty
    // text gives 08:00.
    void notifyTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("plain") << "07:30" << QTime(7, 30);
        QTest::newRow("seconds") << "17:05:00" << QTime(17, 5);
        QTest::newRow("bad hour") << "xx:15" << QTime(8, 15);
        QTest::newRow("no minute") << "09" << QTime(9, 0);
        QTest::newRow("bad minute") << "10:yy" << QTime(10, 0);
        QTest::newRow("empty") << "" << QTime(8, 0);
    }
    void notifyTime()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        QCOMPARE(notifyTimeFromText(text), time);
    }

    // 09:00 to 10:30 keeps 5400 s. An end equal to the start, or no end at all, falls back to one
    // hour (3600 s).
    void keptLength()
    {
        QCOMPARE(keptLengthSecs(at(2026, 3, 2, 9), at(2026, 3, 2, 10, 30)), 5400);
        QCOMPARE(keptLengthSecs(at(2026, 3, 2, 9), at(2026, 3, 2, 9)), 3600);
        QCOMPARE(keptLengthSecs(at(2026, 3, 2, 9), std::nullopt), 3600);
    }

    // membersFromIds drops the id given as the third argument ("me") and keeps the rest in input
    // order. An id with no profile ("ghost") stays in the list with its id and the placeholder
    // name. The count texts put the number into a fixed phrase, with weekdays counted out of six.
    // weekdayPeople gives an unknown assignee the same placeholder.
    void people()
    {
        const QList<Profile> profiles {person("a", "An"), person("me", "Tôi")};
        const QList<MiniProfile> members = membersFromIds({"me", "a", "ghost"}, profiles, QStringLiteral("me"));
        QCOMPARE(members.size(), 2);
        QCOMPARE(members[0].displayName, QStringLiteral("An"));
        QCOMPARE(members[1].displayName, QStringLiteral("Thành viên"));
        QCOMPARE(members[1].id, std::optional<QString>("ghost"));
        QCOMPARE(membersFieldText(3), QStringLiteral("3 người được mời"));
        QCOMPARE(weekdaysFieldText(3), QStringLiteral("Đã gán 3/6 thứ"));
        QCOMPARE(weekdayPeople({{1, "a"}, {6, "x"}}, profiles).value(6).displayName, QStringLiteral("Thành viên"));
    }
};

// The page offscreen; the backend answers every procedure with `reply`.
class TestEventFormPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScriptedBackend> backend_;
    // Parent of every page a test opens; resetting it in cleanup destroys those pages.
    std::unique_ptr<QWidget> window_;
    // Read by the overridden event detail provider each time it runs, so a test can change it to
    // see whether the form reloads.
    QList<CalendarEvent> events_;
    // Read the same way by the roster detail provider; left empty it yields nullopt, which the
    // page shows as its not-found message.
    std::optional<DutyRoster> roster_;
    // Counts calls to the page's close callback; a close shows the save succeeded, while 0 after a
    // reply shows the form stayed open.
    int closed_ = 0;

    // The container belongs to the scripted backend, so it is valid only between init and cleanup.
    state::ProviderContainer& c() { return *backend_->container; }

    // Each call adds another page to the same window, so a test can hold several at once, as
    // draftPrefills does. processEvents lets the page's first layout and any load it started run
    // before the test reads it.
    EventFormPage* open(EventFormTarget target = {}, std::optional<EventFormDraft> draft = std::nullopt)
    {
        auto* page = new EventFormPage(c(), std::move(target), std::move(draft), [this] { ++closed_; });
        window_->layout()->addWidget(page);
        QCoreApplication::processEvents();
        return page;
    }
    // Requests the scripted server recorded for one RPC name, in arrival order; tests read their
    // JSON bodies to check what the form sent.
    QList<test::ScriptedRequest> rpcs(const QByteArray& name) const
    {
        return backend_->server->requestsTo("/rest/v1/rpc/" + name);
    }
    // The banner currently shown on the test window, or null when none is up; tests check it
    // before reading its message.
    AppToastBanner* toast() const { return AppToastBanner::current(window_.get()); }
    // memberIds mixes the creator, a known profile and an id with no profile, so the edit test can
    // see the creator hidden and the unknown id given the placeholder.
    static CalendarEvent storedEvent()
    {
        CalendarEvent e;
        e.id = QStringLiteral("e1");
        e.title = QStringLiteral("Giao ban");
        e.location = QStringLiteral("Phòng A");
        e.startAt = at(2026, 3, 2, 9);
        e.endAt = at(2026, 3, 2, 9); // stored without length: opens in the error look
        e.createdBy = QStringLiteral("me");
        e.memberIds = {"me", "a", "ghost"};
        e.category = EventCategory::Other;
        return e;
    }

private Q_SLOTS:
    // Modal sheets then open and close without animation, so topmost() changes without waiting for
    // a transition.
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }
    // Every test gets a new backend, fresh events and roster, and overrides made before any page
    // exists, so no state leaks between tests.
    void init()
    {
        backend_ = std::make_unique<test::ScriptedBackend>();
        QVERIFY(backend_->start());
        // The default reply accepts any procedure; tests that need a refusal replace it before
        // clicking submit.
        backend_->reply = QJsonObject {{"code", "ok"}, {"event_id", "new"}};
        events_ = {storedEvent()};
        roster_.reset();
        closed_ = 0;
        // "me" matches storedEvent's creator and one profile, so the edit form treats the
        // signed-in user as the owner.
        c().overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>("me"); });
        c().overrideWith(allProfilesProvider, [](state::Ref&) -> QCoro::Task<QList<Profile>> {
            co_return QList<Profile> {person("a", "An"), person("b", "Bình"), person("me", "Tôi")};
        });
        c().overrideWith(
            eventDetailProvider, [this](state::Ref&, const QString& id) -> QCoro::Task<std::optional<CalendarEvent>> {
                // The last event with a matching id wins; none found yields nullopt, which
                // loadMessages shows as the not-found text.
                std::optional<CalendarEvent> found;
                for (const CalendarEvent& e : events_)
                    if (e.id == id)
                        found = e;
                co_return found;
            });
        c().overrideWith(
            dutyRosterDetailProvider, [this](state::Ref&, const QString&) -> QCoro::Task<std::optional<DutyRoster>> {
                // Copied before co_return so the task hands back the roster as it was when the
                // provider ran.
                std::optional<DutyRoster> copy = roster_;
                co_return copy;
            });
        // The theme host and the container are attached to the window before any page is added to
        // its layout.
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get());
        state::attachContainer(window_.get(), &c());
        new QVBoxLayout(window_.get());
        window_->resize(1000, 900);
        window_->show();
        // Waiting for exposure makes the window mapped before the first synthetic mouse click.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // The window goes first so its pages are destroyed before the backend and container they use.
    void cleanup()
    {
        window_.reset();
        backend_.reset();
    }

    void freshForm()
    {
        EventFormPage* page = open();
        QCOMPARE(page->pageTitle(), QStringLiteral("Tạo lịch"));
        const QDate today = QDate::currentDate();
        QCOMPARE(page->startButton()->text(), QStringLiteral("09:00 ") + today.toString(QStringLiteral("dd/MM")));
        QCOMPARE(page->endButton()->text(), QStringLiteral("10:00 ") + today.toString(QStringLiteral("dd/MM")));
        QVERIFY(!page->allDaySwitch()->isChecked());
        QCOMPARE(page->typePicker()->headLabel(), QStringLiteral("Khác"));
        QCOMPARE(page->recurrenceButton()->text(), QStringLiteral("Không lặp lại"));
        QVERIFY(page->recurrenceButton()->isMuted());
        QCOMPARE(page->membersButton()->text(), QStringLiteral("Chỉ mình tôi"));
        QVERIFY(page->membersButton()->isMuted());
        QCOMPARE(page->submitButton()->text(), QStringLiteral("Tạo lịch"));
        QVERIFY(!page->submitButton()->isEnabled());
        QCOMPARE(page->hintLabel()->text(), QStringLiteral("Chưa nhập tiêu đề."));
        page->titleInput()->insert(QStringLiteral("   "));
        QVERIFY(!page->submitButton()->isEnabled());
        page->titleInput()->insert(QStringLiteral("Họp quý"));
        QVERIFY(page->submitButton()->isEnabled());
        QVERIFY(page->hintLabel()->isHidden());
    }

    // A draft with an empty title leaves the title input empty and still sets both times. The
    // second draft gives no end ({}) and checks only that a non-empty draft title is copied into
    // the input.
    void draftPrefills()
    {
        EventFormPage* page = open({}, EventFormDraft {QString(), at(2027, 1, 5, 14), at(2027, 1, 5, 14, 30)});
        QVERIFY(page->titleInput()->text().isEmpty());
        QCOMPARE(page->startButton()->text(), QStringLiteral("14:00 05/01/2027"));
        QCOMPARE(page->endButton()->text(), QStringLiteral("14:30 05/01/2027"));
        EventFormPage* titled = open({}, EventFormDraft {QStringLiteral("Gặp khách"), at(2027, 1, 5, 14), {}});
        QCOMPARE(titled->titleInput()->text(), QStringLiteral("Gặp khách"));
    }

    // The draft runs 09:00–10:30 (5400 s). Moving the start to 14:00 on 4 March shifts the end to
    // 15:30. An end at 14:00 is not after the start, so it becomes 15:00 with a toast, and a later
    // end of 18:00 is taken as given.
    void timesKeepTheirLength()
    {
        EventFormPage* page
            = open({}, EventFormDraft {QStringLiteral("Họp"), at(2026, 3, 2, 9), at(2026, 3, 2, 10, 30)});
        page->applyStart(at(2026, 3, 4, 14));
        QCOMPARE(page->end(), at(2026, 3, 4, 15, 30));
        // An end not after the start becomes an hour after it, and the form says so.
        page->applyEnd(at(2026, 3, 4, 14));
        QCOMPARE(page->end(), at(2026, 3, 4, 15));
        QVERIFY(toast());
        QCOMPARE(toast()->message(),
            QStringLiteral("Giờ kết thúc phải sau giờ bắt đầu — đã tự đặt thành ")
                + eventFormTimeText(at(2026, 3, 4, 15), false, QDate::currentDate()) + QLatin1Char('.'));
        page->applyEnd(at(2026, 3, 4, 18));
        QCOMPARE(page->end(), at(2026, 3, 4, 18));
        // All day shows days only and keeps the times.
        QTest::mouseClick(page->allDaySwitch(), Qt::LeftButton, {}, QPoint(8, page->allDaySwitch()->height() / 2));
        QVERIFY(page->allDay());
        QCOMPARE(page->startButton()->text(), eventFormTimeText(at(2026, 3, 4, 14), true, QDate::currentDate()));
        QCOMPARE(page->start(), at(2026, 3, 4, 14));
    }

    // Choosing the roster kind hides the start time and shows the weekday field with six chips,
    // one per weekday from Thứ 2. A title alone still leaves submit disabled until at least one
    // weekday is assigned.
    void rosterModeKeepsHiddenEventValues()
    {
        EventFormPage* page = open({}, EventFormDraft {QString(), at(2026, 3, 2, 9), at(2026, 3, 2, 11)});
        page->removeMember(QString());
        EventTypePicker* picker = page->typePicker();
        QTest::mouseClick(picker->head(), Qt::LeftButton);
        QVERIFY(picker->isOpen());
        for (const TypeOptionInfo& info : typeOptions())
            QVERIFY(picker->row(info.option)->isEnabled());
        // A row may not be visible until the opened list is laid out, so the test waits before
        // clicking it.
        QTRY_VERIFY(picker->row(TypeOption::DutyRoster)->isVisible());
        QTest::mouseClick(picker->row(TypeOption::DutyRoster), Qt::LeftButton);
        QVERIFY(!picker->isOpen());
        QCOMPARE(page->scheduleType(), ScheduleType::DutyRoster);
        QCOMPARE(page->pageTitle(), QStringLiteral("Tạo lịch trực"));
        QVERIFY(page->startButton()->isHidden() || !page->startButton()->isVisibleTo(page));
        QVERIFY(page->weekdaysButton()->isVisibleTo(page));
        QCOMPARE(page->weekdaysButton()->text(), QStringLiteral("Chưa gán thứ nào"));
        QCOMPARE(page->weekdayChipTexts(),
            (QStringList {"Thứ 2: Chưa chọn", "Thứ 3: Chưa chọn", "Thứ 4: Chưa chọn", "Thứ 5: Chưa chọn",
                "Thứ 6: Chưa chọn", "Thứ 7: Chưa chọn"}));
        QCOMPARE(page->hintLabel()->text(), QStringLiteral("Chưa nhập tiêu đề."));
        page->titleInput()->insert(QStringLiteral("Trực văn phòng"));
        QCOMPARE(page->hintLabel()->text(), QStringLiteral("Cần gán ít nhất 1 thứ có người trực."));
        QVERIFY(!page->submitButton()->isEnabled());

        // Weekday keys start at 1 for the first chip: key 1 fills chip 0, while chip 1 (key 2)
        // stays unchosen.
        page->applyWeekdays({{1, mini("a", "An")}, {3, mini("b", "Bình")}, {5, mini("ghost", "Thành viên")}});
        QTRY_COMPARE(page->weekdaysButton()->text(), QStringLiteral("Đã gán 3/6 thứ"));
        QTRY_COMPARE(page->weekdayChipTexts().value(0), QStringLiteral("Thứ 2: An"));
        QCOMPARE(page->weekdayChipTexts().value(1), QStringLiteral("Thứ 3: Chưa chọn"));
        QVERIFY(page->submitButton()->isEnabled());

        // Back to an event: times as they were, category set.
        QTest::mouseClick(picker->head(), Qt::LeftButton);
        QTRY_VERIFY(picker->row(TypeOption::Meeting)->isVisible());
        QTest::mouseClick(picker->row(TypeOption::Meeting), Qt::LeftButton);
        QCOMPARE(page->scheduleType(), ScheduleType::Event);
        QCOMPARE(page->category(), EventCategory::Meeting);
        QCOMPARE(page->pageTitle(), QStringLiteral("Tạo lịch"));
        QCOMPARE(page->start(), at(2026, 3, 2, 9));
        QCOMPARE(page->end(), at(2026, 3, 2, 11));
        QCOMPARE(page->typePicker()->headLabel(), QStringLiteral("Họp"));
    }

    // The sent roster has its title trimmed, a blank location sent as null, a default notify time
    // of 08:00:00, and today's date in ISO form as the start. Its assignments are sorted by
    // weekday, 2 before 6, though they were given as 6 then 2. The first reply is a refusal: an
    // error toast, the form open, submit enabled again. The second reply closes the form and no
    // event RPC is sent.
    void rosterCreateSendsTheRoster()
    {
        EventFormPage* page = open();
        page->selectType(TypeOption::DutyRoster);
        page->titleInput()->setText(QStringLiteral("  Trực nhật tầng 3 "));
        page->locationInput()->setText(QStringLiteral("   "));
        page->applyWeekdays({{6, mini("b", "Bình")}, {2, mini("a", "An")}});
        backend_->reply = QJsonObject {{"code", "roster_exists"}};
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(rpcs("create_duty_roster").size(), 1);
        QTRY_VERIFY(toast());
        QCOMPARE(toast()->message(), dutyRosterErrorText(QStringLiteral("roster_exists")));
        QCOMPARE(toast()->type(), AppToastType::Error);
        QCOMPARE(closed_, 0);
        QVERIFY(page->submitButton()->isEnabled());
        const QJsonObject sent = rpcs("create_duty_roster")[0].json().toObject();
        QCOMPARE(sent.value("p_title").toString(), QStringLiteral("Trực nhật tầng 3"));
        QVERIFY(sent.value("p_location").isNull());
        QCOMPARE(sent.value("p_notify_time").toString(), QStringLiteral("08:00:00"));
        QCOMPARE(sent.value("p_start_date").toString(), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(sent.value("p_assignments").toArray(),
            (QJsonArray {QJsonObject {{"weekday", 2}, {"assignee_id", "a"}},
                QJsonObject {{"weekday", 6}, {"assignee_id", "b"}}}));
        backend_->reply = QJsonObject {{"code", "ok"}, {"roster_id", "r9"}};
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(closed_, 1);
        QCOMPARE(toast()->message(), QStringLiteral("Đã tạo lịch trực."));
        QCOMPARE(toast()->type(), AppToastType::Success);
        QVERIFY(rpcs("create_calendar_event").isEmpty());
    }

    // An edited roster locks the type picker, so clicking its head does not open it, and the head
    // shows the roster's own title. The cadence text joins the stored notify time and start date.
    // Submitting unchanged sends update_duty_roster with the time padded to seconds. A roster id
    // with no stored roster ends in the page's not-found message.
    void rosterEditIsLocked()
    {
        DutyRoster r;
        r.id = QStringLiteral("r1");
        r.title = QStringLiteral("Trực nhật");
        r.createdBy = QStringLiteral("me");
        r.weekdayAssignees = {{1, "a"}, {4, "ghost"}};
        r.startDate = at(2026, 3, 3, 0);
        r.notifyTime = QStringLiteral("07:30");
        roster_ = r;
        EventFormTarget target;
        target.dutyRosterId = QStringLiteral("r1");
        EventFormPage* page = open(target);
        QTRY_VERIFY(page->isLoaded());
        QCOMPARE(page->pageTitle(), QStringLiteral("Sửa lịch trực"));
        QVERIFY(page->typePicker()->isLocked());
        QCOMPARE(page->typePicker()->headLabel(), QStringLiteral("Trực nhật"));
        QTest::mouseClick(page->typePicker()->head(), Qt::LeftButton);
        QVERIFY(!page->typePicker()->isOpen());
        QCOMPARE(page->cadenceButton()->text(), QStringLiteral("Nhắc 07:30 mỗi ngày, áp dụng từ 03/03/2026"));
        QCOMPARE(page->weekdayChipTexts().value(3), QStringLiteral("Thứ 5: Thành viên"));
        QCOMPARE(page->submitButton()->text(), QStringLiteral("Lưu thay đổi"));
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(closed_, 1);
        const QJsonObject sent = rpcs("update_duty_roster").value(0).json().toObject();
        QCOMPARE(sent.value("p_roster_id").toString(), QStringLiteral("r1"));
        QCOMPARE(sent.value("p_notify_time").toString(), QStringLiteral("07:30:00"));
        QCOMPARE(toast()->message(), QStringLiteral("Đã lưu thay đổi."));

        roster_.reset();
        target.dutyRosterId = QStringLiteral("r2");
        EventFormPage* missing = open(target);
        QTRY_COMPARE(missing->message(), QStringLiteral("Không tìm thấy lịch trực."));
    }

    // The stored end equals the start, so the form opens with the end button in error, the time
    // error shown and submit disabled. An event edit keeps every kind enabled except the roster.
    void editOfAStoredEvent()
    {
        EventFormTarget target;
        target.eventId = QStringLiteral("e1");
        EventFormPage* page = open(target);
        QTRY_VERIFY(page->isLoaded());
        QCOMPARE(page->pageTitle(), QStringLiteral("Sửa lịch"));
        QCOMPARE(page->titleInput()->text(), QStringLiteral("Giao ban"));
        QCOMPARE(page->locationInput()->text(), QStringLiteral("Phòng A"));
        // The creator is no chip; an unknown id reads "Thành viên".
        QCOMPARE(page->memberChipTexts(), (QStringList {"An", "Thành viên"}));
        QCOMPARE(page->membersButton()->text(), QStringLiteral("2 người được mời"));
        QVERIFY(page->endButton()->isError());
        QVERIFY(page->timeError()->isVisibleTo(page));
        QCOMPARE(page->hintLabel()->text(), QStringLiteral("Giờ kết thúc phải sau giờ bắt đầu."));
        QVERIFY(!page->submitButton()->isEnabled());
        QCOMPARE(page->typePicker()->headLabel(), QStringLiteral("Khác"));
        QVERIFY(!page->typePicker()->row(TypeOption::DutyRoster)->isEnabled());
        QVERIFY(page->typePicker()->row(TypeOption::Training)->isEnabled());

        // A change of the stored event now changes nothing in the form.
        events_[0].title = QStringLiteral("Đổi chỗ khác");
        // The 50 ms wait gives any reload started by the invalidation time to land, and the
        // unchanged title shows the form does not take it in.
        c().invalidate(eventDetailProvider(QStringLiteral("e1")));
        QTest::qWait(50);
        QCOMPARE(page->titleInput()->text(), QStringLiteral("Giao ban"));

        // An end of 10:00 is after the stored 09:00 start, which clears the error and enables
        // submit.
        page->applyEnd(at(2026, 3, 2, 10));
        QVERIFY(!page->endButton()->isError());
        QVERIFY(page->submitButton()->isEnabled());
        // The last chip removed brings back "Chỉ mình tôi".
        page->removeMember(QStringLiteral("a"));
        page->removeMember(QStringLiteral("ghost"));
        QCOMPARE(page->membersButton()->text(), QStringLiteral("Chỉ mình tôi"));
        QTRY_VERIFY(page->memberChipTexts().isEmpty());

        // A refusal keeps every field and looks like one.
        backend_->reply = QJsonObject {{"code", "not_owner"}};
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(toast());
        QCOMPARE(toast()->message(), calendarErrorText(QStringLiteral("not_owner")));
        QCOMPARE(toast()->type(), AppToastType::Error);
        QCOMPARE(closed_, 0);
        QCOMPARE(page->titleInput()->text(), QStringLiteral("Giao ban"));
        QCOMPARE(page->end(), at(2026, 3, 2, 10));
        const QJsonObject sent = rpcs("update_calendar_event").value(0).json().toObject();
        QCOMPARE(sent.value("p_event_id").toString(), QStringLiteral("e1"));
        // Removing both chips sends an empty member list; the creator is never part of it. The
        // category goes as the lower-case name "other".
        QCOMPARE(sent.value("p_member_ids").toArray(), QJsonArray());
        QCOMPARE(sent.value("p_category").toString(), QStringLiteral("other"));

        // A reply without a code is the general failure.
        backend_->reply = QJsonArray {};
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(toast() ? toast()->message() : QString(), calendarErrorText(QStringLiteral("error")));
        backend_->reply = QJsonObject {{"code", "ok"}};
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(closed_, 1);
        QCOMPARE(toast()->message(), QStringLiteral("Đã lưu thay đổi."));
        QCOMPARE(toast()->type(), AppToastType::Success);
    }

    // Before sending, the title and location are trimmed, a description of only spaces goes as
    // null, and the start goes as the text from CalendarActions::utcText. Right after the click
    // the page is saving with submit disabled, and the form closes once the reply comes.
    void createSendsTheFields()
    {
        EventFormPage* page = open({}, EventFormDraft {QString(), at(2026, 3, 2, 9), at(2026, 3, 2, 10)});
        page->selectType(TypeOption::Meeting);
        page->titleInput()->insert(QStringLiteral(" Họp giao ban "));
        page->descriptionInput()->setPlainText(QStringLiteral("  "));
        page->locationInput()->setText(QStringLiteral(" Phòng B "));
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY(page->isSaving());
        QVERIFY(!page->submitButton()->isEnabled());
        QTRY_COMPARE(closed_, 1);
        QCOMPARE(rpcs("create_calendar_event").size(), 1);
        const QJsonObject sent = rpcs("create_calendar_event")[0].json().toObject();
        QCOMPARE(sent.value("p_title").toString(), QStringLiteral("Họp giao ban"));
        QCOMPARE(sent.value("p_location").toString(), QStringLiteral("Phòng B"));
        QVERIFY(sent.value("p_description").isNull());
        QCOMPARE(sent.value("p_category").toString(), QStringLiteral("meeting"));
        QCOMPARE(sent.value("p_start_at").toString(), CalendarActions::utcText(at(2026, 3, 2, 9)));
        QCOMPARE(toast()->message(), QStringLiteral("Đã tạo lịch."));
    }

    void membersChosenInTheSheet()
    {
        // An empty department map means the sheet has no department data to show for any profile.
        c().overrideWith(userDepartmentsProvider,
            [](state::Ref&) -> QCoro::Task<QHash<QString, QString>> { co_return QHash<QString, QString> {}; });
        EventFormPage* page = open();
        QTest::mouseClick(page->membersButton(), Qt::LeftButton);
        QTRY_VERIFY(ModalRoute::topmost(window_.get()));
        auto* list = ModalRoute::topmost(window_.get())->findChild<ParticipantsList*>();
        QVERIFY(list);
        // Everyone but the signed-in user.
        QTRY_COMPARE(list->shownNames(), (QStringList {"An", "Bình"}));
        // The click goes to the centre of the row for that name, inside the list view's viewport.
        QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->rowRect(QStringLiteral("Bình")).center());
        QTest::mouseClick(list->doneButton(), Qt::LeftButton);
        QTRY_COMPARE(page->memberChipTexts(), QStringList {"Bình"});
        QCOMPARE(page->membersButton()->text(), QStringLiteral("1 người được mời"));
        QVERIFY(!page->membersButton()->isMuted());
        // Opened again and cancelled: the members stay.
        QTRY_VERIFY(!ModalRoute::topmost(window_.get()));
        QTest::mouseClick(page->membersButton(), Qt::LeftButton);
        QTRY_VERIFY(ModalRoute::topmost(window_.get()));
        // The cancel button is found by its label among the sheet's push buttons.
        for (auto* b : ModalRoute::topmost(window_.get())->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Huỷ")) {
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
        QTRY_VERIFY(!ModalRoute::topmost(window_.get()));
        QCOMPARE(page->memberChipTexts(), QStringList {"Bình"});
    }

    // An id with no stored event gives the not-found text. A provider that throws gives the
    // load-failure text, and the page still keeps its edit title.
    void loadMessages()
    {
        EventFormTarget target;
        target.eventId = QStringLiteral("nope");
        QTRY_COMPARE(open(target)->message(), QStringLiteral("Không tìm thấy sự kiện."));
        c().overrideWith(
            eventDetailProvider, [](state::Ref&, const QString&) -> QCoro::Task<std::optional<CalendarEvent>> {
                // The co_return below makes this lambda a coroutine, so the exception is delivered
                // through the returned task, not thrown by the call itself.
                throw std::runtime_error("down");
                co_return std::nullopt;
            });
        target.eventId = QStringLiteral("e1");
        EventFormPage* failed = open(target);
        QTRY_COMPARE(failed->message(), QStringLiteral("Không tải được sự kiện."));
        QCOMPARE(failed->pageTitle(), QStringLiteral("Sửa lịch"));
    }
};

// Through the form against the local backend: a new event, then its edit.
class TestEventFormBackend : public QObject {
    Q_OBJECT

    backend::test::Env env_;
    // Raw REST access, used after each save to read the stored row with me_'s token.
    std::unique_ptr<backend::test::Http> http_;
    // The admin session creates two throwaway users; only me_ signs in the client the form uses.
    backend::test::Session admin_, me_, guest_;
    std::unique_ptr<supabase::SupabaseClient> client_;
    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;

    // The title is percent-encoded because it holds non-ASCII letters and spaces. The query runs
    // as me_, so it returns only rows the backend lets that user read.
    QJsonArray eventsTitled(const QString& title)
    {
        return http_
            ->send("GET",
                QStringLiteral("/rest/v1/calendar_events?select=*&title=eq.")
                    + QString::fromLatin1(QUrl::toPercentEncoding(title)),
                {}, {}, me_.accessToken)
            .json()
            .toArray();
    }

private Q_SLOTS:
    // Setup order matters: load the env, sign in the admin, create the users, then initialise the
    // client and sign it in as me_. The container is built over that client, and profiles are
    // loaded before any form opens.
    void initTestCase()
    {
        ModalRoute::setAnimationsEnabled(false);
        env_ = backend::test::Env::load();
        // If the fixture gave no backend, every test in this class fails here, not against a dead
        // URL.
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<backend::test::Http>(env_);
        const auto admin = backend::test::signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
        const QString password = QStringLiteral("MatKhau-Lich@2");
        me_ = backend::test::createTestUser(*http_, admin_, QStringLiteral("lichform"), password);
        guest_ = backend::test::createTestUser(*http_, admin_, QStringLiteral("khachform"), password);
        QVERIFY(!me_.userId.isEmpty() && !guest_.userId.isEmpty());
        supabase::ClientOptions o;
        o.url = QUrl(env_.url);
        o.anonKey = QString::fromLatin1(env_.anonKey);
        client_ = std::make_unique<supabase::SupabaseClient>(o);
        tl::test::wait(client_->initialize());
        tl::test::wait(client_->auth().signInWithPassword(me_.email, password));
        container_ = std::make_unique<state::ProviderContainer>();
        // The provider hands out a raw pointer to client_, so the container must be destroyed
        // before the client, as cleanupTestCase does.
        container_->overrideWith(backendClientProvider, [c = client_.get()](state::Ref&) { return c; });
        const QString id = me_.userId;
        container_->overrideWith(currentUserIdProvider, [id](state::Ref&) { return std::optional<QString>(id); });
        // Waiting for profiles here means the form's first render already has the names it
        // resolves ids against.
        tl::test::wait(container_->future(allProfilesProvider));
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get());
        state::attachContainer(window_.get(), container_.get());
        new QVBoxLayout(window_.get());
        window_->resize(800, 900);
        window_->show();
    }
    // Teardown runs in reverse of setup so nothing outlives what it points to.
    void cleanupTestCase()
    {
        window_.reset();
        container_.reset();
        client_.reset();
    }

    // A unique title keeps eventsTitled from matching rows from other runs. The event starts three
    // days ahead at 09:00 and lasts 5400 s (90 minutes), with the training kind. After the save,
    // the stored row must hold the same times, the category and me_ as creator. The edit then
    // moves the end to 7200 s (two hours) after the start and sets a location, and both changes
    // must reach the stored row.
    void createThenEdit()
    {
        const QString title = backend::test::uniqueName(QStringLiteral("Họp qua biểu mẫu "));
        int closed = 0;
        const QDateTime start = QDateTime(QDate::currentDate().addDays(3), QTime(9, 0));
        auto* form = new EventFormPage(
            *container_, {}, EventFormDraft {title, start, start.addSecs(5400)}, [&closed] { ++closed; });
        window_->layout()->addWidget(form);
        form->selectType(TypeOption::Training);
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        // Real network calls get up to 10 s, not the default wait.
        QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 10000);
        const QJsonArray created = eventsTitled(title);
        QCOMPARE(created.size(), 1);
        const CalendarEvent stored = CalendarEvent::fromJson(created[0].toObject());
        QCOMPARE(stored.startAt, start);
        QCOMPARE(stored.endAt, start.addSecs(5400));
        QCOMPARE(stored.category, EventCategory::Training);
        QCOMPARE(stored.createdBy, me_.userId);
        // The create page is deleted before the edit page opens, so only one form is in the
        // window.
        delete form;

        EventFormTarget target;
        target.eventId = stored.id;
        auto* edit = new EventFormPage(*container_, target, std::nullopt, [&closed] { ++closed; });
        window_->layout()->addWidget(edit);
        QTRY_VERIFY_WITH_TIMEOUT(edit->isLoaded(), 10000);
        QCOMPARE(edit->titleInput()->text(), title);
        QCOMPARE(edit->typePicker()->headLabel(), QStringLiteral("Đào tạo"));
        edit->locationInput()->setText(QStringLiteral("Phòng đào tạo"));
        edit->applyEnd(start.addSecs(7200));
        QTest::mouseClick(edit->submitButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(closed, 2, 10000);
        const CalendarEvent edited = CalendarEvent::fromJson(eventsTitled(title)[0].toObject());
        QCOMPARE(edited.location, std::optional<QString>(QStringLiteral("Phòng đào tạo")));
        QCOMPARE(edited.endAt, start.addSecs(7200));
        delete edit;
    }
};

// With --e2e only the backend class runs. Otherwise both offline classes run and their failure
// counts are summed into the exit code.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // removeAll returns how many copies it removed and takes the flag out of args, so the flag is
    // never passed on to QTest.
    if (args.removeAll(QStringLiteral("--e2e"))) {
        TestEventFormBackend backend;
        return QTest::qExec(&backend, args);
    }
    int failed = 0;
    TestEventFormRules rules;
    failed += QTest::qExec(&rules, args);
    TestEventFormPage page;
    failed += QTest::qExec(&page, args);
    return failed;
}

#include "test_event_form.moc"
