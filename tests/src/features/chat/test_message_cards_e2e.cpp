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
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/views/card_actions.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/widgets/card_metadata.h"
#include "src/features/chat/widgets/card_row.h"
#include "src/features/leaves/providers/leave_form_pickers.h"
#include "support/coro_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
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
    bool tap(const QString& id, int index) const
    {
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

void CardsE2eTest::initTestCase()
{
    env_ = std::make_unique<bt::Env>(bt::Env::load());
    QVERIFY2(env_->ok, "the tlb_backend fixture did not start a backend");
    http_ = std::make_unique<bt::Http>(*env_);
    admin_ = bt::signInDemoAdmin(*http_).value();
}

void CardsE2eTest::cleanup()
{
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
    const QJsonObject stored
        = select(requester, u"messages?select=metadata&id=eq."_s + card).at(0).toObject().value("metadata").toObject();
    QCOMPARE(stored.value("status").toString(), status);
    QCOMPARE(stored.value("note").toString(), note);
    QTRY_COMPARE_WITH_TIMEOUT(approver.metadata(card).value("decided_at"), stored.value("decided_at"), 20000);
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
    QCOMPARE(select(assignee, u"messages?select=metadata&id=eq."_s + cards[1])
                 .at(0)
                 .toObject()
                 .value("metadata")
                 .toObject()
                 .value("status")
                 .toString(u"pending"_s),
        u"pending"_s);
}

// The assignee asks for more time from the invitation card (the sheet answers a new due and a
// reason); the owner's request card arrives live and its "Đồng ý" moves the due: the owner's card
// shows the decision, the assignee's card the new due.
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
    const QDateTime newDue = QDateTime::fromString(isoIn(5, 10), Qt::ISODate);
    // The real facades, with the sheet answered as the user would fill it.
    auto services = std::make_shared<CardActionServices>(*mine.container->read(cardActionServicesProvider));
    services->extensionSheet
        = [newDue](QWidget*, std::optional<QDateTime>) -> QCoro::Task<std::optional<CardActionServices::Extension>> {
        co_return CardActionServices::Extension {newDue, u"Chờ số liệu"_s};
    };
    mine.container->overrideWith(cardActionServicesProvider, [services](state::Ref&) { return services; });
    QTRY_VERIFY_WITH_TIMEOUT(mine.hasBar(invite), 20000);
    QTest::qWait(500);

    QVERIFY(mine.tap(invite, 1)); // "Xin gia hạn"
    QTRY_COMPARE_WITH_TIMEOUT(mine.status(invite), u"extend_requested"_s, 10000);
    QCOMPARE(mine.toast(), QString());
    // The owner's request card, live.
    const auto requestCard = [&]() -> QString {
        const auto value = theirs.container->read(messagesProvider(room));
        if (value.hasValue())
            for (const MessageRow& r : value.value().rows())
                if (r.message->metadata.value("kind").toString() == u"task_extend_request"_s)
                    return r.message->id;
        return {};
    };
    QTRY_VERIFY_WITH_TIMEOUT(!requestCard().isEmpty(), 20000);
    const QString request = requestCard();
    QCOMPARE(theirs.metadata(request).value("reason").toString(), u"Chờ số liệu"_s);
    QTRY_VERIFY_WITH_TIMEOUT(theirs.hasBar(request), 20000);
    QVERIFY(theirs.tap(request, 0)); // "Đồng ý"
    QTRY_COMPARE_WITH_TIMEOUT(theirs.status(request), u"approved"_s, 10000);
    QCOMPARE(theirs.toast(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(mine.status(invite), u"approved"_s, 20000);
    QCOMPARE(QDateTime::fromString(mine.metadata(invite).value("extend_new_due").toString(), Qt::ISODate), newDue);
}
