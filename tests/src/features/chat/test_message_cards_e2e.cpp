// Card buttons against the local backend with two real users, each with their own client and
// container: one acts on a card in their room's history through the real facades, the other
// watches the same room. The actor's card changes at once, the other's live, and the stored
// row agrees; a refused action shows its error toast and patches nothing; a double tap runs once.
#include "test_message_cards_e2e.h"

#include "backend/backend_client.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/views/card_actions.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/widgets/card_metadata.h"
#include "src/features/chat/widgets/card_row.h"
#include "src/features/leaves/providers/leave_form_pickers.h"
#include "src/features/tasks/widgets/extension_request_sheet.h"
#include "support/coro_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QVBoxLayout>

using namespace tl;
using namespace Qt::StringLiterals;
namespace bt = tl::backend::test;

namespace {

const QString kPassword = u"MatKhau-The@3"_s;

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString isoIn(int days, int hour)
{
    const QDateTime t(QDate::currentDate().addDays(days), QTime(hour, 0), Qt::UTC);
    return t.toString(Qt::ISODate);
}

} // namespace

// One signed-in user's window: client, container and the room's history.
struct CardsE2eTest::Side {
    bt::Session who;
    std::unique_ptr<supabase::SupabaseClient> client;
    std::unique_ptr<state::ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    ChatRoomHistory* history = nullptr;
    QString room;
    QStringList tapped;

    QJsonObject metadata(const QString& id) const
    {
        const auto value = container->read(messagesProvider(room));
        if (!value.hasValue())
            return {};
        const MessageList& list = value.value();
        const int i = list.indexOf(id);
        return i >= 0 ? list.at(i).metadata : QJsonObject();
    }
    QString status(const QString& id) const { return CardMetadata(metadata(id)).text(u"status"_s, u"pending"_s); }
    // Taps button `index` of the card's bar as the user would.
    bool tap(const QString& id, int index)
    {
        tapped << id;
        const int row = history->rowOfMessage(id);
        if (row < 0)
            return false;
        list::ListView* view = history->view();
        const QRect rect = view->rowRect(row);
        const auto* card = dynamic_cast<const CardRow*>(&history->view()->source()->rowAt(row));
        if (!card)
            return false;
        const QRectF button = card->barButtonRect(rect.width(), index);
        if (button.isEmpty())
            return false;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.topLeft() + button.center().toPoint());
        return true;
    }
    // No tapped card still runs its action (a facade may still be refreshing after the card
    // changed live), so the window's container may go.
    bool idle() const
    {
        for (const QString& id : tapped) {
            const int row = history->rowOfMessage(id);
            const auto* card
                = row >= 0 ? dynamic_cast<const CardRow*>(&history->view()->source()->rowAt(row)) : nullptr;
            if (card && card->barBusy())
                return false;
        }
        return true;
    }
    bool hasBar(const QString& id) const
    {
        const int row = history->rowOfMessage(id);
        if (row < 0)
            return false;
        const auto* card = dynamic_cast<const CardRow*>(&history->view()->source()->rowAt(row));
        return card && !card->view().barButtons().isEmpty();
    }
    QString toast() const
    {
        const AppToastBanner* t = AppToastBanner::current(history);
        return t && t->type() == AppToastType::Error ? t->message() : QString();
    }
};

CardsE2eTest::CardsE2eTest() = default;
CardsE2eTest::~CardsE2eTest() = default;

std::unique_ptr<CardsE2eTest::Side> CardsE2eTest::open(
    const bt::Session& who, const QString& password, const QString& room)
{
    auto side = std::make_unique<Side>();
    side->who = who;
    side->room = room;
    side->client = std::make_unique<supabase::SupabaseClient>(
        supabase::ClientOptions {.url = QUrl(env_->url), .anonKey = QString::fromLatin1(env_->anonKey)});
    tl::test::wait(side->client->auth().signInWithPassword(who.email, password));
    side->container = std::make_unique<state::ProviderContainer>();
    auto* c = side->client.get();
    side->container->overrideWith(backendClientProvider, [c](state::Ref&) -> supabase::SupabaseClient* { return c; });
    const QString id = who.userId;
    side->container->overrideWith(currentUserIdProvider, [id](state::Ref&) { return std::optional<QString>(id); });
    side->container->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
    side->container->overrideWith(leaveFormPickersProvider, [](state::Ref&) {
        LeaveFormPickers pickers;
        pickers.rejectNote = [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return u"Trùng lịch họp"_s; };
        return pickers;
    });
    side->window = std::make_unique<QWidget>();
    side->window->setLayout(new QVBoxLayout);
    side->window->layout()->setContentsMargins(0, 0, 0, 0);
    side->window->resize(800, 1200);
    state::attachContainer(side->window.get(), side->container.get());
    ThemeHost::install(side->window.get(), ThemeMode::Light);
    side->history = new ChatRoomHistory(*side->container, room, side->window.get());
    side->window->layout()->addWidget(side->history);
    side->window->show();
    return side;
}

QJsonObject CardsE2eTest::rpc(const bt::Session& who, const QString& name, const QJsonObject& args)
{
    const bt::Reply r = http_->send("POST", u"/rest/v1/rpc/"_s + name, compact(args), {}, who.accessToken);
    return r.json().toObject();
}

QJsonArray CardsE2eTest::select(const bt::Session& who, const QString& query)
{
    return http_->send("GET", u"/rest/v1/"_s + query, {}, {}, who.accessToken).json().toArray();
}

QJsonObject CardsE2eTest::stored(const bt::Session& who, const QString& messageId)
{
    return select(who, u"messages?select=metadata&id=eq."_s + messageId).at(0).toObject().value("metadata").toObject();
}

QString CardsE2eTest::inviteCard(
    const bt::Session& owner, const bt::Session& assignee, const QString& title, QString* room)
{
    const bt::Reply made = http_->send("POST", u"/rest/v1/tasks?select=id"_s,
        compact({{"title", title}, {"created_by", owner.userId}, {"assigned_by", owner.userId},
            {"assigned_by_ids", QJsonArray {owner.userId}}, {"assigned_to", assignee.userId},
            {"assigned_to_ids", QJsonArray {assignee.userId}}, {"due_date", isoIn(2, 10)}}),
        {{"Prefer", "return=representation"}}, owner.accessToken);
    const QString task = made.json().toArray().at(0).toObject().value("id").toString();
    if (task.isEmpty()
        || rpc(owner, u"send_task_invite"_s, {{"p_task_id", task}, {"p_member_id", assignee.userId}})
                .value("code")
                .toString()
            != u"ok"_s)
        return {};
    const QJsonArray rows = select(
        assignee, u"messages?select=id,group_id,metadata&sender_id=eq."_s + owner.userId + u"&order=created_at.desc"_s);
    for (const QJsonValue& r : rows)
        if (r.toObject().value("metadata").toObject().value("task_id").toString() == task) {
            *room = r.toObject().value("group_id").toString();
            return r.toObject().value("id").toString();
        }
    return {};
}

QDate CardsE2eTest::privateDutyWeek() const
{
    // Years ahead, at random: other tests use this month and the next weeks.
    const QDate day = QDate::currentDate().addDays(7 * (300 + QRandomGenerator::global()->bounded(3000)));
    return day.addDays(1 - day.dayOfWeek());
}

QString CardsE2eTest::cardOfKind(const Side& side, const QString& kind)
{
    const auto value = side.container->read(messagesProvider(side.room));
    if (value.hasValue())
        for (const MessageRow& r : value.value().rows())
            if (r.message && r.message->metadata.value("kind").toString() == kind)
                return r.message->id;
    return {};
}

void CardsE2eTest::initTestCase()
{
    ModalRoute::setAnimationsEnabled(false);
    env_ = std::make_unique<bt::Env>(bt::Env::load());
    QVERIFY2(env_->ok, "the tlb_backend fixture did not start a backend");
    http_ = std::make_unique<bt::Http>(*env_);
    admin_ = bt::signInDemoAdmin(*http_).value();
}

void CardsE2eTest::cleanup()
{
    for (const auto& side : sides_)
        QTRY_VERIFY_WITH_TIMEOUT(side->idle(), 20000);
    sides_.clear();
}

// The approver (the administrator, on the leave board) decides a request from its card: a double
// tap sends one decision, the card shows it at once, the requester's card follows live and the
// stored card agrees; a rejection carries its note.
void CardsE2eTest::leaveDecidedFromTheCard_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("note");
    QTest::newRow("approve") << 0 << u"approved"_s << QString();
    QTest::newRow("reject with a note") << 1 << u"rejected"_s << u"Trùng lịch họp"_s;
}

void CardsE2eTest::leaveDecidedFromTheCard()
{
    QFETCH(int, button);
    QFETCH(QString, status);
    QFETCH(QString, note);
    const bt::Session requester = bt::createTestUser(*http_, admin_, u"xinnghi"_s, kPassword);
    QVERIFY(!requester.userId.isEmpty());
    const QJsonObject filed = rpc(requester, u"create_leave_request"_s,
        {{"p_type", "annual"}, {"p_start", isoIn(3, 1)}, {"p_end", isoIn(4, 10)}, {"p_reason", "Về quê"},
            {"p_approver_id", admin_.userId}, {"p_total_days", 2}});
    QCOMPARE(filed.value("code").toString(), u"ok"_s);
    const QJsonObject request = select(
        requester, u"leave_requests?select=dm_group_id,card_message_id&id=eq."_s + filed.value("request_id").toString())
                                    .at(0)
                                    .toObject();
    const QString room = request.value("dm_group_id").toString(), card = request.value("card_message_id").toString();
    QVERIFY(!room.isEmpty() && !card.isEmpty());

    sides_.push_back(open(admin_, u"QuanTri@2026"_s, room));
    sides_.push_back(open(requester, kPassword, room));
    Side& approver = *sides_[0];
    Side& other = *sides_[1];
    QTRY_VERIFY_WITH_TIMEOUT(approver.hasBar(card), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(other.history->rowOfMessage(card) >= 0, 20000);
    QVERIFY(!other.hasBar(card)); // only the approver decides
    QTest::qWait(500); // both rooms' live channels joined

    QVERIFY(approver.tap(card, button));
    approver.tap(card, button); // a second decision would answer "decided" with an error toast
    QTRY_COMPARE_WITH_TIMEOUT(approver.status(card), status, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(other.status(card), status, 20000);
    QTest::qWait(300);
    QCOMPARE(approver.toast(), QString());
    QVERIFY(!approver.hasBar(card));
    const QJsonObject saved = stored(requester, card);
    QCOMPARE(saved.value("status").toString(), status);
    QCOMPARE(saved.value("note").toString(), note);
    QTRY_COMPARE_WITH_TIMEOUT(approver.metadata(card).value("decided_at"), saved.value("decided_at"), 20000);
    QCOMPARE(other.metadata(card).value("note").toString(), note);
}

// The assignee commits from the task's invitation card; the owner's copy follows live. On a task
// the owner has meanwhile closed, the same button answers its code as an error and patches nothing.
void CardsE2eTest::taskCommitFromTheCard()
{
    const bt::Session owner = bt::createTestUser(*http_, admin_, u"giaoviec"_s, kPassword);
    const bt::Session assignee = bt::createTestUser(*http_, admin_, u"nhanviec"_s, kPassword);
    QVERIFY(!owner.userId.isEmpty() && !assignee.userId.isEmpty());
    QString room;
    const QStringList cards {
        inviteCard(owner, assignee, u"Báo cáo quý"_s, &room), inviteCard(owner, assignee, u"Báo cáo năm"_s, &room)};
    QVERIFY(!cards[0].isEmpty() && !cards[1].isEmpty());
    sides_.push_back(open(assignee, kPassword, room));
    sides_.push_back(open(owner, kPassword, room));
    Side& mine = *sides_[0];
    Side& theirs = *sides_[1];
    QTRY_VERIFY_WITH_TIMEOUT(mine.hasBar(cards[0]) && mine.hasBar(cards[1]), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(theirs.history->rowOfMessage(cards[0]) >= 0, 20000);
    QTest::qWait(500);

    QVERIFY(mine.tap(cards[0], 0)); // "Tôi sẽ hoàn thành đúng hạn"
    QTRY_COMPARE_WITH_TIMEOUT(mine.status(cards[0]), u"confirmed"_s, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.status(cards[0]), u"confirmed"_s, 20000);
    QCOMPARE(mine.toast(), QString());

    // The second task is closed by its owner elsewhere; the card still offers the commitment.
    const QString second = mine.metadata(cards[1]).value("task_id").toString();
    const bt::Reply closed = http_->send("PATCH", u"/rest/v1/tasks?id=eq."_s + second,
        compact({{"status", "done"}, {"completed_at", isoIn(0, 0)}}), {}, owner.accessToken);
    QVERIFY2(closed.status < 300, closed.body.constData());
    QVERIFY(mine.tap(cards[1], 0));
    QTRY_COMPARE_WITH_TIMEOUT(mine.toast(), u"Nhiệm vụ đã hoàn thành"_s, 10000);
    QCOMPARE(mine.status(cards[1]), u"pending"_s);
    QCOMPARE(stored(assignee, cards[1]).value("status").toString(u"pending"_s), u"pending"_s);
}

// The assignee asks for more time from the invitation card through the real sheet (a quick
// choice and a typed reason, its send button pressed); the owner's request card arrives live and
// its "Đồng ý" moves the due: the owner's card shows the decision, the assignee's card the new due.
void CardsE2eTest::extensionRequestedAndDecided()
{
    const bt::Session owner = bt::createTestUser(*http_, admin_, u"chuviec"_s, kPassword);
    const bt::Session assignee = bt::createTestUser(*http_, admin_, u"xinthem"_s, kPassword);
    QVERIFY(!owner.userId.isEmpty() && !assignee.userId.isEmpty());
    QString room;
    const QString invite = inviteCard(owner, assignee, u"Kế hoạch quý"_s, &room);
    QVERIFY(!invite.isEmpty());
    sides_.push_back(open(assignee, kPassword, room));
    sides_.push_back(open(owner, kPassword, room));
    Side& mine = *sides_[0];
    Side& theirs = *sides_[1];
    QTRY_VERIFY_WITH_TIMEOUT(mine.hasBar(invite), 20000);
    // The due lies ahead, so "+1 ngày" counts from it.
    const QDateTime newDue = QDateTime::fromString(isoIn(2, 10), Qt::ISODate).addDays(1);
    QTest::qWait(500);

    QVERIFY(mine.tap(invite, 1)); // "Xin gia hạn"
    QWidget* sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sheet = mine.window->findChild<QWidget*>(u"extensionRequest"_s)) != nullptr, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), 5000);
    auto* send = sheet->findChild<QPushButton*>(u"extensionSend"_s);
    auto* quick = sheet->findChild<QPushButton*>(u"extensionQuick2"_s);
    auto* reason = sheet->findChild<QPlainTextEdit*>(u"extensionReason"_s);
    QVERIFY(send && quick && reason);
    QTest::mouseClick(quick, Qt::LeftButton);
    QCOMPARE(sheet->findChild<QLabel*>(u"extensionChosen"_s)->text(), u"Hạn mới: "_s + formatDueShort(newDue));
    QVERIFY(!send->isEnabled()); // no reason yet
    reason->setFocus();
    // Key by key; QTest::keyClicks takes Latin-1 only.
    for (const QChar c : u"Chờ số liệu"_s)
        QTest::sendKeyEvent(QTest::Click, reason, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QVERIFY(send->isEnabled());
    QCOMPARE(mine.status(invite), u"pending"_s); // nothing is sent before the sheet is
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(mine.status(invite), u"extend_requested"_s, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!mine.window->findChild<QWidget*>(u"extensionRequest"_s), 5000);
    QCOMPARE(mine.toast(), QString());
    const QString requestCard = [&] {
        QString id;
        QTest::qWaitFor([&] { return !(id = cardOfKind(theirs, u"task_extend_request"_s)).isEmpty(); }, 20000);
        return id;
    }();
    QVERIFY(!requestCard.isEmpty());
    QCOMPARE(theirs.metadata(requestCard).value("reason").toString(), u"Chờ số liệu"_s);
    QTRY_VERIFY_WITH_TIMEOUT(theirs.hasBar(requestCard), 20000);
    QVERIFY(theirs.tap(requestCard, 0)); // "Đồng ý"
    QTRY_COMPARE_WITH_TIMEOUT(theirs.status(requestCard), u"approved"_s, 10000);
    QCOMPARE(theirs.toast(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(mine.status(invite), u"approved"_s, 20000);
    QCOMPARE(QDateTime::fromString(mine.metadata(invite).value("extend_new_due").toString(), Qt::ISODate), newDue);
}

// The daily card as the server's schedule posts it without a bot account: from the roster's
// manager to the day's assignee, in the direct chat both see (on a day of the roster no other test
// uses). The manager's tap on "Xác nhận đã làm xong" answers "not_assignee" as an error and
// patches nothing; the assignee's report changes the card at once and brings the manager's review
// card into the same room, whose "Chưa hoàn thành" marks the day on both cards and sends the result.
void CardsE2eTest::dutyReportedAndReviewed()
{
    const bt::Session assignee = bt::createTestUser(*http_, admin_, u"tructhu"_s, kPassword);
    QVERIFY(!assignee.userId.isEmpty());
    const QString day = privateDutyWeek().addDays(2).toString(Qt::ISODate);
    // The first Wednesday from there without a log of the roster.
    const QString fixture = uR"(
DO $$
DECLARE
  ro public.duty_rosters;
  day date;
  lid uuid;
BEGIN
  SELECT * INTO ro FROM public.duty_rosters WHERE status = 'active';
  SELECT g::date INTO day FROM generate_series(DATE '%1', DATE '%1' + 700, interval '7 days') g
  WHERE NOT EXISTS (SELECT 1 FROM public.duty_roster_logs l WHERE l.roster_id = ro.id AND l.duty_date = g::date)
  ORDER BY g LIMIT 1;
  INSERT INTO public.duty_roster_logs (roster_id, duty_date, assignee_id) VALUES (ro.id, day, '%2')
  RETURNING id INTO lid;
  UPDATE public.duty_roster_logs SET assignee_message_id = private.post_task_card(ro.created_by, '%2', ro.title,
    jsonb_build_object('kind', 'duty_roster_assigned', 'roster_id', ro.id, 'log_id', lid, 'roster_title', ro.title,
                       'duty_date', day, 'status', 'pending'))
  WHERE id = lid;
END $$;
SELECT l.id, l.assignee_message_id, m.group_id, r.created_by FROM public.duty_roster_logs l
JOIN public.duty_rosters r ON r.id = l.roster_id
JOIN public.messages m ON m.id = l.assignee_message_id WHERE l.assignee_id = '%2';
)"_s.arg(day, assignee.userId);
    const auto made = bt::runSql(*env_, fixture);
    QVERIFY(made && made->size() == 1 && made->at(0).size() == 4);
    const QString log = made->at(0)[0], card = made->at(0)[1], room = made->at(0)[2];
    QCOMPARE(made->at(0)[3], admin_.userId); // the demo roster's manager
    sides_.push_back(open(admin_, u"QuanTri@2026"_s, room));
    sides_.push_back(open(assignee, kPassword, room));
    Side& manager = *sides_[0];
    Side& mine = *sides_[1];
    // Duty cards show their buttons to every viewer; the server decides who may act.
    QTRY_VERIFY_WITH_TIMEOUT(manager.hasBar(card) && mine.hasBar(card), 20000);
    QTest::qWait(500);

    QVERIFY(manager.tap(card, 0));
    QTRY_COMPARE_WITH_TIMEOUT(manager.toast(), u"Bạn không phải người trực hôm nay."_s, 10000);
    QCOMPARE(manager.status(card), u"pending"_s);
    QVERIFY(manager.hasBar(card));
    const auto logStatus = [&] {
        return select(admin_, u"duty_roster_logs?select=status&id=eq."_s + log)
            .at(0)
            .toObject()
            .value("status")
            .toString();
    };
    QCOMPARE(logStatus(), u"pending"_s);

    QVERIFY(mine.tap(card, 0)); // "Xác nhận đã làm xong"
    QTRY_COMPARE_WITH_TIMEOUT(mine.status(card), u"done_reported"_s, 10000);
    QVERIFY(mine.metadata(card).value("reported_at").isString());
    QCOMPARE(mine.toast(), QString());
    QVERIFY(!mine.hasBar(card));
    QTRY_COMPARE_WITH_TIMEOUT(manager.status(card), u"done_reported"_s, 20000);
    QCOMPARE(logStatus(), u"done_reported"_s);

    QString review;
    QTRY_VERIFY_WITH_TIMEOUT(!(review = cardOfKind(manager, u"duty_roster_review"_s)).isEmpty(), 20000);
    QCOMPARE(manager.metadata(review).value("log_id").toString(), log);
    QTRY_VERIFY_WITH_TIMEOUT(manager.hasBar(review), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(manager.toast(), QString(), 15000); // the refusal's toast has gone
    QVERIFY(manager.tap(review, 1)); // "Chưa hoàn thành"
    QTRY_COMPARE_WITH_TIMEOUT(manager.metadata(review).value("status").toString(), u"confirmed_missed"_s, 10000);
    QVERIFY(!manager.hasBar(review));
    QCOMPARE(manager.toast(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(mine.status(card), u"confirmed_missed"_s, 20000);
    QString result;
    QTRY_VERIFY_WITH_TIMEOUT(!(result = cardOfKind(mine, u"duty_roster_result"_s)).isEmpty(), 20000);
    QCOMPARE(mine.metadata(result).value("status").toString(), u"confirmed_missed"_s);
    QCOMPARE(logStatus(), u"confirmed_missed"_s);
}

void CardsE2eTest::dutySwapAnswered_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("status");
    QTest::newRow("accepted") << 0 << u"accepted"_s;
    QTest::newRow("declined") << 1 << u"declined"_s;
}

// One member asks another to swap two days of one week (their shifts, set as the roster's
// overrides on days no other test uses). The request card in their direct chat offers its buttons
// to both: the requester's own tap answers "not_recipient" as an error; the colleague's answer
// (tapped twice, sent once) changes that card at once, the requester's copy follows live and the
// requester's result card arrives; an accepted swap moves the two days.
void CardsE2eTest::dutySwapAnswered()
{
    QFETCH(int, button);
    QFETCH(QString, status);
    const bt::Session requester = bt::createTestUser(*http_, admin_, u"doica"_s, kPassword);
    const bt::Session colleague = bt::createTestUser(*http_, admin_, u"nhanca"_s, kPassword);
    QVERIFY(!requester.userId.isEmpty() && !colleague.userId.isEmpty());
    const QDate monday = privateDutyWeek();
    const QString from = monday.toString(Qt::ISODate), to = monday.addDays(1).toString(Qt::ISODate);
    const QString fixture = uR"(
INSERT INTO public.duty_roster_overrides (roster_id, duty_date, assignee_id, kind)
SELECT r.id, x.d, x.who, 'swap' FROM public.duty_rosters r,
  (VALUES (DATE '%1', '%2'::uuid), (DATE '%3', '%4'::uuid)) AS x(d, who) WHERE r.status = 'active';
SELECT id FROM public.duty_rosters WHERE status = 'active';
)"_s.arg(from, requester.userId, to, colleague.userId);
    const auto made = bt::runSql(*env_, fixture);
    QVERIFY(made && made->size() == 1);
    const QString roster = made->at(0).at(0);
    const QJsonObject asked = rpc(requester, u"request_duty_swap"_s,
        {{"p_roster_id", roster}, {"p_from_date", from}, {"p_to_user", colleague.userId}, {"p_to_date", to}});
    QCOMPARE(asked.value("code").toString(), u"ok"_s);
    const QString card
        = select(requester, u"duty_swap_requests?select=card_message_id&id=eq."_s + asked.value("swap_id").toString())
              .at(0)
              .toObject()
              .value("card_message_id")
              .toString();
    const QString room
        = select(colleague, u"messages?select=group_id&id=eq."_s + card).at(0).toObject().value("group_id").toString();
    QVERIFY(!card.isEmpty() && !room.isEmpty());
    sides_.push_back(open(colleague, kPassword, room));
    sides_.push_back(open(requester, kPassword, room));
    Side& mine = *sides_[0];
    Side& theirs = *sides_[1];
    QTRY_VERIFY_WITH_TIMEOUT(mine.hasBar(card) && theirs.hasBar(card), 20000);
    QTest::qWait(500);

    QVERIFY(theirs.tap(card, 0));
    QTRY_COMPARE_WITH_TIMEOUT(theirs.toast(), u"Bạn không phải người được nhờ đổi ca."_s, 10000);
    QCOMPARE(theirs.status(card), u"pending"_s);

    QVERIFY(mine.tap(card, button));
    mine.tap(card, button); // a second answer would come back "already_decided" with an error toast
    QTRY_COMPARE_WITH_TIMEOUT(mine.status(card), status, 10000);
    QTest::qWait(300);
    QCOMPARE(mine.toast(), QString());
    QVERIFY(!mine.hasBar(card));
    QTRY_COMPARE_WITH_TIMEOUT(theirs.status(card), status, 20000);
    QString result;
    QTRY_VERIFY_WITH_TIMEOUT(!(result = cardOfKind(theirs, u"duty_swap_result"_s)).isEmpty(), 20000);
    QCOMPARE(theirs.metadata(result).value("status").toString(), status);
    QCOMPARE(stored(colleague, card).value("status").toString(), status);
    // Who is on each day now: the newest override of the day.
    QHash<QString, QString> onDuty;
    for (const QJsonValue& o : select(requester,
             u"duty_roster_overrides?select=duty_date,assignee_id&order=created_at.asc&roster_id=eq."_s + roster
                 + u"&duty_date=in.("_s + from + u","_s + to + u")"_s))
        onDuty.insert(o.toObject().value("duty_date").toString(), o.toObject().value("assignee_id").toString());
    const bool accepted = status == u"accepted"_s;
    QCOMPARE(onDuty.value(from), accepted ? colleague.userId : requester.userId);
    QCOMPARE(onDuty.value(to), accepted ? requester.userId : colleague.userId);
}
