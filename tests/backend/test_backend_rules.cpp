// Access rules and remote procedures of the chat data layer against the local backend:
// polls, member settings and roles, read state and previews, hiding, search, accounts, calls.
#include "backend_client.h"

#include <QRegularExpression>
#include <QTest>

using namespace tl::backend::test;

namespace {
// One password for every account the suite creates; administrationThroughTheWebApi signs in with
// it again to show the deleted account no longer gets in.
const QString password = QStringLiteral("MatKhau-Thu@1");
// Turns a JSON object into the compact body every request here sends; the array overload below is
// used for batch inserts such as two poll votes in one POST.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
QByteArray compact(const QJsonArray& a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}
} // namespace

// QtTest runs the private slots in declaration order after initTestCase, and later cases rely on
// state left by earlier ones: group_ gathers messages from every case, and memberSettingsAndRoles
// leaves member_ back in the plain member role that groupEditingByGroupAdmins expects.
class BackendRules : public QObject {
    Q_OBJECT

    Env env_;
    // Held by pointer because Http is built from env_, which only initTestCase loads.
    std::unique_ptr<Http> http_;
    // admin_ is the demo administrator and is not in group_; owner_ creates group_, and member_
    // and other_ are added to it at creation.
    Session admin_, owner_, member_, other_;
    // Id of the three-member group most cases work in, as returned by create_group.
    QString group_;

    // Creates a fresh account through the administrator session with the shared password,
    // optionally reporting the chosen username through the pointer.
    Session makeUser(const QString& label, QString* username = nullptr)
    {
        return createTestUser(*http_, admin_, label, password, username);
    }

    // Calls a database procedure by POSTing its named arguments as one JSON object under
    // /rest/v1/rpc/, authorised by the session's access token.
    Reply rpc(const Session& s, const QString& name, const QJsonObject& args)
    {
        return http_->send("POST", QStringLiteral("/rest/v1/rpc/") + name, compact(args), {}, s.accessToken);
    }

    // pathAndQuery is appended to /rest/v1/, so callers write the table, the select list and the
    // filters as one string.
    Reply get(const Session& s, const QString& pathAndQuery)
    {
        return http_->send("GET", QStringLiteral("/rest/v1/") + pathAndQuery, {}, {}, s.accessToken);
    }

    // Inserts a message into group_ as session s and asks for the new row back, so the caller gets
    // the message id.
    QString post(const Session& s, const QString& content, const QString& type = QStringLiteral("text"))
    {
        const Reply r = http_->send("POST", QStringLiteral("/rest/v1/messages?select=id"),
            compact(QJsonObject {
                {"group_id", group_}, {"sender_id", s.userId}, {"content", content}, {"content_type", type}}),
            {{"Prefer", "return=representation"}}, s.accessToken);
        // Yields an empty string when the reply is not an array with a row, because QJsonArray::at
        // past the end gives an undefined value; callers check isEmpty for that reason.
        return r.json().toArray().at(0).toObject().value("id").toString();
    }

private slots:
    void initTestCase()
    {
        env_ = Env::load();
        // Every later step needs a running backend, so the whole suite stops here if the fixture
        // failed.
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<Http>(env_);
        auto admin = signInDemoAdmin(*http_);
        // The returned value is checked before it is dereferenced into admin_.
        QVERIFY(admin);
        admin_ = *admin;
        owner_ = makeUser(QStringLiteral("owner"));
        member_ = makeUser(QStringLiteral("member"));
        other_ = makeUser(QStringLiteral("other"));
        // A failed account creation shows up as an empty user id.
        QVERIFY(!owner_.userId.isEmpty() && !member_.userId.isEmpty() && !other_.userId.isEmpty());
        // owner_ creates the group with member_ and other_, so it holds three members, the count
        // groupEditingByGroupAdmins later checks through admin_groups_for_user.
        const Reply g = rpc(owner_, QStringLiteral("create_group"),
            {{"p_name", "Nhóm quy tắc"}, {"p_type", "normal"},
                {"p_member_ids", QJsonArray {member_.userId, other_.userId}}});
        // The procedure answers with the new group id as a bare JSON string.
        group_ = g.json().toString();
        QVERIFY(!group_.isEmpty());
    }

    // Creates a poll on owner_'s message and then runs votes, option additions and closing as one
    // sequence; each step depends on the counts the previous step left.
    void pollVotesAndOptions()
    {
        // The poll row hangs off a message of content type poll, which owner_ posts first.
        const QString message = post(owner_, QStringLiteral("Ăn trưa ở đâu?"), QStringLiteral("poll"));
        QVERIFY(!message.isEmpty());
        // allow_add_options is what lets poll_add_option work below, and multiple_choice lets one
        // voter hold several option indexes.
        Reply created = http_->send("POST", QStringLiteral("/rest/v1/polls?select=id"),
            compact(QJsonObject {{"message_id", message}, {"question", "Ăn trưa ở đâu?"},
                {"options", QJsonArray {QJsonObject {{"text", "Cơm"}}, QJsonObject {{"text", "Phở"}}}},
                {"multiple_choice", true}, {"anonymous", false}, {"allow_add_options", true},
                {"created_by", owner_.userId}}),
            {{"Prefer", "return=representation"}}, owner_.accessToken);
        QCOMPARE(created.status, 201);
        const QString poll = created.json().toArray().at(0).toObject().value("id").toString();
        // Someone else's message cannot carry my poll.
        QCOMPARE(
            http_
                ->send("POST", QStringLiteral("/rest/v1/polls"),
                    compact(QJsonObject {{"message_id", message}, {"question", "x"}, {"created_by", member_.userId}}),
                    {}, member_.accessToken)
                .status,
            403);

        // member_ votes for both options in one batch insert, which the multiple-choice poll
        // accepts.
        QCOMPARE(http_
                     ->send("POST", QStringLiteral("/rest/v1/poll_votes"),
                         compact(QJsonArray {
                             QJsonObject {{"poll_id", poll}, {"user_id", member_.userId}, {"option_index", 0}},
                             QJsonObject {{"poll_id", poll}, {"user_id", member_.userId}, {"option_index", 1}}}),
                         {}, member_.accessToken)
                     .status,
            201);
        // member_ cannot vote in owner_'s name, even as a member of the group.
        QCOMPARE(http_
                     ->send("POST", QStringLiteral("/rest/v1/poll_votes"),
                         compact(QJsonObject {{"poll_id", poll}, {"user_id", owner_.userId}, {"option_index", 0}}), {},
                         member_.accessToken)
                     .status,
            403);
        // After this insert the poll holds three votes: member_ on options 0 and 1, and other_ on
        // option 1.
        QCOMPARE(http_
                     ->send("POST", QStringLiteral("/rest/v1/poll_votes"),
                         compact(QJsonObject {{"poll_id", poll}, {"user_id", other_.userId}, {"option_index", 1}}), {},
                         other_.accessToken)
                     .status,
            201);
        // Another voter cannot remove someone's votes; the poll's creator can.
        http_->send("DELETE", QStringLiteral("/rest/v1/poll_votes?poll_id=eq.%1&option_index=in.(0,1)").arg(poll), {},
            {}, other_.accessToken);
        // other_'s delete over options 0 and 1 reaches only its own vote, so three votes drop to
        // two, both of them member_'s; the embedded profiles resource brings each voter's display
        // name along.
        const Reply votes = get(owner_,
            QStringLiteral(
                "poll_votes?select=poll_id,user_id,option_index,profiles(display_name,avatar_url)&poll_id=eq.")
                + poll);
        QCOMPARE(votes.json().toArray().size(), 2);
        QVERIFY(votes.json().toArray().at(0).toObject().value("profiles").toObject().contains("display_name"));
        // The creator's delete on option 1 removes member_'s remaining vote there, which leaves
        // one row.
        QCOMPARE(http_
                     ->send("DELETE", QStringLiteral("/rest/v1/poll_votes?poll_id=eq.%1&option_index=in.(1)").arg(poll),
                         {}, {}, owner_.accessToken)
                     .status,
            204);
        QCOMPARE(
            get(owner_, QStringLiteral("poll_votes?select=option_index&poll_id=eq.") + poll).json().toArray().size(),
            1);

        // The text is trimmed before it is stored, so the option becomes the third entry without
        // its outer spaces.
        QCOMPARE(
            rpc(member_, QStringLiteral("poll_add_option"), {{"p_poll_id", poll}, {"p_text", "  Bún chả "}}).status,
            200);
        // A second add that differs only in case and spacing is rejected as a duplicate.
        QVERIFY(rpc(member_, QStringLiteral("poll_add_option"), {{"p_poll_id", poll}, {"p_text", "bún chả"}}).status
            >= 400);
        // Nine more additions take the list from 3 to 12 options.
        for (int i = 0; i < 9; ++i)
            QCOMPARE(rpc(other_, QStringLiteral("poll_add_option"),
                         {{"p_poll_id", poll}, {"p_text", QStringLiteral("Món %1").arg(i)}})
                         .status,
                200);
        // A thirteenth option is refused, so 12 is the cap the test expects.
        QVERIFY(
            rpc(other_, QStringLiteral("poll_add_option"), {{"p_poll_id", poll}, {"p_text", "Món thứ mười ba"}}).status
            >= 400);
        const QJsonObject stored
            = get(owner_, QStringLiteral("polls?select=options&id=eq.") + poll).json().toArray().at(0).toObject();
        QCOMPARE(stored.value("options").toArray().size(), 12);
        // Index 2 is the option member_ added, after the two the poll was created with.
        QCOMPARE(
            stored.value("options").toArray().at(2).toObject().value("text").toString(), QStringLiteral("Bún chả"));
        // A closed poll takes no more options.
        QCOMPARE(
            http_
                ->send("PATCH", QStringLiteral("/rest/v1/polls?id=eq.%1&created_by=eq.%2").arg(poll, owner_.userId),
                    compact(QJsonObject {{"expires_at", "2020-01-01T00:00:00.000Z"}}), {}, owner_.accessToken)
                .status,
            204);
        // expires_at was set in the past by the creator's PATCH, which is filtered on created_by,
        // and that is enough for poll_add_option to fail.
        QVERIFY(
            rpc(member_, QStringLiteral("poll_add_option"), {{"p_poll_id", poll}, {"p_text", "Muộn"}}).status >= 400);
    }

    // Rows run in order against the same group and members, so later rows see earlier changes:
    // after promote as group admin, member_ is an admin and still cannot demote the creator, and
    // demote as creator returns member_ to plain member.
    void memberSettingsAndRoles_data()
    {
        QTest::addColumn<QString>("actor"); // owner, member
        QTest::addColumn<QString>("target"); // owner, member, other
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<int>("status");
        // A member may write its own mute, pin and tag columns.
        QTest::newRow("own mute") << "member"
                                  << "member" << QByteArray(R"({"muted":true,"muted_until":null})") << 204;
        QTest::newRow("own pin and tag") << "member"
                                         << "member"
                                         << QByteArray(
                                                R"({"pinned":true,"pinned_at":"2026-01-01T00:00:00Z","tag_id":null})")
                                         << 204;
        // The test expects role and read time to be refused on one's own row; read state moves
        // through mark_group_read in readStateAndPreviews instead.
        QTest::newRow("own role") << "member"
                                  << "member" << QByteArray(R"({"role":"admin"})") << 403;
        QTest::newRow("own read time") << "member"
                                       << "member" << QByteArray(R"({"last_read_at":"2030-01-01T00:00:00Z"})") << 403;
        QTest::newRow("mute another as member") << "member"
                                                << "other" << QByteArray(R"({"muted":true})") << 403;
        // owner_, as group admin, may mute other_ but may not pin the chat for them, so pinning
        // stays a personal setting.
        QTest::newRow("pin another's chat") << "owner"
                                            << "other" << QByteArray(R"({"pinned":true})") << 403;
        QTest::newRow("mute another as group admin")
            << "owner"
            << "other" << QByteArray(R"({"muted":true,"muted_until":null})") << 204;
        QTest::newRow("promote as member") << "member"
                                           << "other" << QByteArray(R"({"role":"admin"})") << 403;
        QTest::newRow("promote as group admin") << "owner"
                                                << "member" << QByteArray(R"({"role":"admin"})") << 204;
        QTest::newRow("demote the creator") << "member"
                                            << "owner" << QByteArray(R"({"role":"member"})") << 403;
        QTest::newRow("demote as creator") << "owner"
                                           << "member" << QByteArray(R"({"role":"member"})") << 204;
    }

    // Sends one PATCH per data row as the actor against the target's membership row in group_ and
    // compares only the status.
    void memberSettingsAndRoles()
    {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(QByteArray, patch);
        QFETCH(int, status);
        // Maps a row's name to a session; any name other than owner or member falls through to
        // other_.
        auto who = [&](const QString& n) -> const Session& {
            return n == QLatin1String("owner") ? owner_ : n == QLatin1String("member") ? member_ : other_;
        };
        // Both the group filter and the user filter apply, so only the target's row in group_ can
        // change.
        const Reply r = http_->send("PATCH",
            QStringLiteral("/rest/v1/group_members?group_id=eq.%1&user_id=eq.%2").arg(group_, who(target).userId),
            patch, {}, who(actor).accessToken);
        // The reply body becomes the failure message, which shows the backend's reason when the
        // status differs.
        QVERIFY2(r.status == status, r.body.constData());
    }

    // Member mutes belong to group managers, and never to direct chats or topic rooms.
    void memberMutesStayOutOfDmAndTopicRooms_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("normal room, its admin") << "normal" << 204;
        QTest::newRow("topic room, its admin") << "topic" << 403;
        QTest::newRow("direct chat") << "dm" << 403;
    }
    // Each row builds its own room, so the three cases share no membership rows.
    void memberMutesStayOutOfDmAndTopicRooms()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        // A direct chat is made through create_dm_group; the other kinds go through create_group
        // with the row's type, with owner_ as creator and member_ as the one other member.
        const QString room = kind == QLatin1String("dm")
            ? rpc(owner_, QStringLiteral("create_dm_group"), {{"target_user_id", member_.userId}}).json().toString()
            : rpc(owner_, QStringLiteral("create_group"),
                  {{"p_name", "Phòng tắt thông báo"}, {"p_type", kind}, {"p_member_ids", QJsonArray {member_.userId}}})
                  .json()
                  .toString();
        QVERIFY(!room.isEmpty());
        // This is the same mute patch that memberSettingsAndRoles accepts from a group admin; only
        // the normal room accepts it here.
        const Reply r = http_->send("PATCH",
            QStringLiteral("/rest/v1/group_members?group_id=eq.%1&user_id=eq.%2").arg(room, member_.userId),
            QByteArray(R"({"muted":true,"muted_until":null})"), {}, owner_.accessToken);
        QVERIFY2(r.status == status, r.body.constData());
    }

    // Posts a fresh message so that it is the latest in group_, then checks what each member's
    // preview row reports before and after reading and hiding it.
    void readStateAndPreviews()
    {
        const QString id = post(owner_, QStringLiteral("tin mới cho bản xem trước"));
        QVERIFY(!id.isEmpty());
        // Scans get_groups_preview for group_'s row and yields an empty object when the caller's
        // list lacks it.
        auto previewOf = [&](const Session& s) {
            for (const QJsonValue& v : rpc(s, QStringLiteral("get_groups_preview"), {}).json().toArray())
                if (v.toObject().value("group_id").toString() == group_)
                    return v.toObject();
            return QJsonObject();
        };
        QJsonObject p = previewOf(member_);
        QCOMPARE(p.value("last_message_content").toString(), QStringLiteral("tin mới cho bản xem trước"));
        // The check is at least one rather than exactly one, since earlier cases also left
        // messages in group_.
        QVERIFY(p.value("unread_count").toInt() >= 1);
        // Timestamps come back with an explicit UTC offset.
        QVERIFY(p.value("last_message_at").toString().endsWith(QLatin1String("+00:00")));
        // Marking the group read sets member_'s count to zero and puts member_ into the seen_by
        // list that owner_'s preview shows.
        QCOMPARE(rpc(member_, QStringLiteral("mark_group_read"), {{"p_group_id", group_}}).status, 200);
        QCOMPARE(previewOf(member_).value("unread_count").toInt(), 0);
        QVERIFY(previewOf(owner_).value("seen_by").toArray().contains(member_.userId));
        // other_ never marked the group read and still gets its preview row.
        QCOMPARE(previewOf(other_).value("group_id").toString(), group_);

        // Hidden for one member only, and only by that member.
        QCOMPARE(
            rpc(member_, QStringLiteral("hide_message_for_user"), {{"p_message_id", id}, {"p_user_id", member_.userId}})
                .status,
            200);
        // owner_ still reads the row and sees only member_ in hidden_for, because the hide applies
        // to that one user.
        const QJsonArray hidden
            = get(owner_, QStringLiteral("messages?select=hidden_for&id=eq.") + id).json().toArray();
        QCOMPARE(hidden.at(0).toObject().value("hidden_for").toArray(), QJsonArray {member_.userId});
        // Once the message is hidden for member_, member_'s preview no longer shows it as the
        // latest content.
        QVERIFY(
            previewOf(member_).value("last_message_content").toString() != QStringLiteral("tin mới cho bản xem trước"));
    }

    // Each row calls get_groups_preview as member_ and applies its query string to the rows the
    // procedure returns; G stands for group_'s id and is replaced before the call.
    void procedureRowsTakeSelectFiltersAndOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        // A value of -1 skips the row and key checks, for rows that expect an error status.
        QTest::addColumn<int>("rows"); // -1: not checked
        QTest::addColumn<QString>("keys");
        QTest::newRow("select and filter")
            << "select=group_id,unread_count&group_id=eq.G" << 200 << 1 << "group_id,unread_count";
        // An alias renames the column in the output, so the only key is gid.
        QTest::newRow("alias") << "select=gid:group_id&group_id=eq.G" << 200 << 1 << "gid";
        QTest::newRow("other group") << "select=group_id&group_id=eq.00000000-0000-0000-0000-000000000000" << 200 << 0
                                     << "";
        QTest::newRow("order and limit") << "select=group_id&order=last_message_at.desc.nullslast&limit=1" << 200 << 1
                                         << "group_id";
        // Selecting or filtering on a column the procedure does not return is an error, not an
        // empty result.
        QTest::newRow("unknown column") << "select=secret" << 400 << -1 << "";
        QTest::newRow("unknown filter column") << "nope=eq.1" << 400 << -1 << "";
    }

    void procedureRowsTakeSelectFiltersAndOrder()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(int, rows);
        QFETCH(QString, keys);
        // Only the literal eq.G is rewritten, so rows without it go through unchanged.
        query.replace(QLatin1String("eq.G"), QStringLiteral("eq.") + group_);
        // The body is an empty JSON object because get_groups_preview takes no arguments; select,
        // filters, order and limit travel in the URL.
        const Reply r = http_->send(
            "POST", QStringLiteral("/rest/v1/rpc/get_groups_preview?") + query, "{}", {}, member_.accessToken);
        QVERIFY2(r.status == status, r.body.constData());
        if (rows < 0)
            return;
        const QJsonArray list = r.json().toArray();
        QCOMPARE(list.size(), rows);
        // QJsonObject keeps its keys sorted, so the expected key list has to be in alphabetical
        // order.
        if (rows > 0)
            QCOMPARE(list.at(0).toObject().keys().join(QLatin1Char(',')), keys);
    }

    // The search is run by member_ within group_, by admin_ across its own groups, and with a
    // wildcard-only query.
    void searchFoldsAccents()
    {
        // Posting as owner_ ties the match to a sender whose display name is known.
        post(owner_, QStringLiteral("Hợp đồng với khách hàng Đông Á"));
        // The unaccented query dong a must match the accented message; exactly one hit is expected
        // because no message left in group_ by earlier cases contains those words. The
        // messages_sender_id_fkey hint picks the sender's profile for the embed.
        const Reply r = http_->send("POST",
            QStringLiteral("/rest/v1/rpc/"
                           "search_messages?select=*,profiles!messages_sender_id_fkey(display_name,avatar_url,role),"
                           "message_reactions(emoji,user_id,profiles(display_name,avatar_url))"),
            compact(QJsonObject {{"q", "dong a"}, {"in_group", group_}, {"limit_n", 200}}), {}, member_.accessToken);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().toArray().size(), 1);
        QCOMPARE(r.json().toArray().at(0).toObject().value("profiles").toObject().value("display_name").toString(),
            QStringLiteral("Người thử owner"));
        // With in_group null the search covers the caller's groups; admin_ is not in group_, so it
        // finds nothing.
        const Reply none = http_->send("POST", QStringLiteral("/rest/v1/rpc/search_messages"),
            compact(QJsonObject {{"q", "dong a"}, {"in_group", QJsonValue()}, {"limit_n", 40}}), {},
            admin_.accessToken);
        QCOMPARE(none.json().toArray().size(), 0);
        // A query made only of percent signs is expected to match nothing, not to act as a pattern
        // that matches everything.
        const Reply wildcard = http_->send("POST", QStringLiteral("/rest/v1/rpc/search_messages"),
            compact(QJsonObject {{"q", "%%"}, {"limit_n", 40}}), {}, member_.accessToken);
        QCOMPARE(wildcard.json().toArray().size(), 0);
    }

    // Inserts a ringing voice call in group_ and follows it through participant rows, media
    // tokens, signalling channel access and the log message posted when it ends.
    void callsRingMembersAndGrantTokens()
    {
        // Built from the current milliseconds and 42, this is the name the client asks for; the
        // server replaces it.
        const QString asked = QStringLiteral("call_%1_42").arg(QDateTime::currentMSecsSinceEpoch());
        const Reply call = http_->send("POST", QStringLiteral("/rest/v1/calls?select=*"),
            compact(QJsonObject {{"group_id", group_}, {"caller_id", owner_.userId}, {"channel_name", asked},
                {"call_type", "voice"}, {"status", "ringing"}}),
            {{"Prefer", "return=representation"}}, owner_.accessToken);
        QCOMPARE(call.status, 201);
        const QString id = call.json().toArray().at(0).toObject().value("id").toString();
        // The server names the media channel; the client uses the stored row.
        const QString channel = call.json().toArray().at(0).toObject().value("channel_name").toString();
        // Thirteen digits match a millisecond count since the epoch; the pattern is applied to the
        // stored name, not to asked.
        QVERIFY(QRegularExpression(QStringLiteral("^call_[0-9]{13}_[0-9]+$")).match(channel).hasMatch());
        // Creating the call adds one participant row per member of group_, three in all, and
        // member_ can read them.
        const QJsonArray parts
            = get(member_, QStringLiteral("call_participants?select=*&call_id=eq.") + id).json().toArray();
        QCOMPARE(parts.size(), 3);
        // A group member gets a non-empty token and a positive numeric uid for the channel, while
        // admin_, outside the group, is refused with 403.
        const Reply token = http_->send("POST", QStringLiteral("/functions/v1/agora-token"),
            compact(QJsonObject {{"channel", channel}, {"device_id", "may-1"}}), {}, member_.accessToken);
        QCOMPARE(token.status, 200);
        QVERIFY(!token.json().toObject().value("token").toString().isEmpty());
        QVERIFY(token.json().toObject().value("uid").toDouble() > 0);
        const Reply stranger = http_->send("POST", QStringLiteral("/functions/v1/agora-token"),
            compact(QJsonObject {{"channel", channel}, {"device_id", "x"}}), {}, admin_.accessToken);
        QCOMPARE(stranger.status, 403);
        // Call signalling channels admit the members of the call's group only.
        RealtimeClient rtMember(env_), rtStranger(env_);
        QVERIFY(rtMember.open() && rtStranger.open());
        // Plain broadcast join settings: no acknowledgement, no delivery to oneself, and a channel
        // that is not private.
        const QJsonObject config {{"broadcast", QJsonObject {{"ack", false}, {"self", false}}}, {"private", false}};
        // join returns the server's reply object; its status is ok for a group member and error
        // for admin_, on both the call channel and the incoming channel.
        QCOMPARE(rtMember.join(QStringLiteral("call-") + id, config, member_.accessToken).value("status").toString(),
            QStringLiteral("ok"));
        QCOMPARE(rtStranger.join(QStringLiteral("call-") + id, config, admin_.accessToken).value("status").toString(),
            QStringLiteral("error"));
        QCOMPARE(
            rtStranger.join(QStringLiteral("incoming-") + id, config, admin_.accessToken).value("status").toString(),
            QStringLiteral("error"));
        // Only one's own participant row changes.
        QCOMPARE(http_
                     ->send("PATCH",
                         QStringLiteral("/rest/v1/call_participants?call_id=eq.%1&user_id=eq.%2&status=neq.joined")
                             .arg(id, member_.userId),
                         compact(QJsonObject {{"status", "missed"}}), {}, member_.accessToken)
                     .status,
            204);
        // The status of member_'s change to other_'s row is not checked; the loop below shows
        // other_ still ringing, while member_'s own row, filtered to exclude joined, became
        // missed.
        http_->send("PATCH",
            QStringLiteral("/rest/v1/call_participants?call_id=eq.%1&user_id=eq.%2").arg(id, other_.userId),
            compact(QJsonObject {{"status", "declined"}}), {}, member_.accessToken);
        const QJsonArray after
            = get(owner_, QStringLiteral("call_participants?select=user_id,status&call_id=eq.") + id).json().toArray();
        for (const QJsonValue& v : after) {
            const QJsonObject o = v.toObject();
            if (o.value("user_id").toString() == member_.userId)
                QCOMPARE(o.value("status").toString(), QStringLiteral("missed"));
            if (o.value("user_id").toString() == other_.userId)
                QCOMPARE(o.value("status").toString(), QStringLiteral("ringing"));
        }
        // The call's end posts its log card into the room.
        QCOMPARE(http_
                     ->send("PATCH", QStringLiteral("/rest/v1/calls?id=eq.") + id,
                         compact(QJsonObject {{"status", "missed"}, {"ended_at", "2026-01-01T00:00:00.000Z"}}), {},
                         owner_.accessToken)
                     .status,
            204);
        // Ending the call with a status and ended_at makes the backend post a system message, so
        // the newest system message of group_ must carry kind call and the final status in its
        // metadata.
        const QJsonArray cards = get(member_,
            QStringLiteral("messages?select=metadata,content_type&group_id=eq.%1&content_type=eq.system&order=created_"
                           "at.desc&limit=1")
                .arg(group_))
                                     .json()
                                     .toArray();
        QCOMPARE(cards.at(0).toObject().value("metadata").toObject().value("kind").toString(), QStringLiteral("call"));
        QCOMPARE(
            cards.at(0).toObject().value("metadata").toObject().value("status").toString(), QStringLiteral("missed"));
    }

    // Checks who may rename, re-picture, inspect and delete groups, and who may remove which
    // members, using group_ and a throwaway group.
    void groupEditingByGroupAdmins()
    {
        // member_ is a plain member again after memberSettingsAndRoles, so the edit fails.
        QVERIFY(rpc(member_, QStringLiteral("update_group_info"),
                    {{"p_group_id", group_}, {"p_name", "Đổi trộm"}, {"p_description", QJsonValue()}})
                    .status
            >= 400);
        // The name is trimmed on save, as the read-back below shows.
        QCOMPARE(rpc(owner_, QStringLiteral("update_group_info"),
                     {{"p_group_id", group_}, {"p_name", " Nhóm quy tắc mới "}, {"p_description", "Mô tả"}})
                     .status,
            200);
        QCOMPARE(rpc(owner_, QStringLiteral("update_group_avatar"),
                     {{"p_group_id", group_}, {"p_avatar_url", "http://127.0.0.1/a.jpg"}})
                     .status,
            200);
        const QJsonObject g
            = get(member_, QStringLiteral("groups?select=*&id=eq.") + group_).json().toArray().at(0).toObject();
        QCOMPARE(g.value("name").toString(), QStringLiteral("Nhóm quy tắc mới"));
        QCOMPARE(g.value("avatar_url").toString(), QStringLiteral("http://127.0.0.1/a.jpg"));
        // The admin-only procedure lists member_'s groups with joined and member_count, and group_
        // must show as joined with three members.
        const Reply rows = rpc(admin_, QStringLiteral("admin_groups_for_user"), {{"p_user_id", member_.userId}});
        QCOMPARE(rows.status, 200);
        // found keeps the result for the last row that matches group_.
        bool found = false;
        for (const QJsonValue& v : rows.json().toArray())
            if (v.toObject().value("group_id").toString() == group_)
                found = v.toObject().value("joined").toBool() && v.toObject().value("member_count").toInt() == 3;
        QVERIFY(found);
        // The same procedure fails when a non-administrator calls it.
        QVERIFY(rpc(member_, QStringLiteral("admin_groups_for_user"), {{"p_user_id", member_.userId}}).status >= 400);
        QVERIFY(rpc(admin_, QStringLiteral("admin_last_sign_in"), {}).json().toArray().size() > 0);
        // A throwaway group is deleted by its admin, not by a member.
        const QString temp = rpc(owner_, QStringLiteral("create_group"),
            {{"p_name", "Tạm"}, {"p_type", "normal"}, {"p_member_ids", QJsonArray {member_.userId}}})
                                 .json()
                                 .toString();
        // temp starts with owner_ and member_, and a plain member cannot delete it.
        QVERIFY(rpc(member_, QStringLiteral("delete_group_by_member"), {{"p_group_id", temp}}).status >= 400);
        // A member cannot remove the creator; the creator removes a member; anyone may leave.
        http_->send("DELETE",
            QStringLiteral("/rest/v1/group_members?group_id=eq.%1&user_id=eq.%2").arg(temp, owner_.userId), {}, {},
            member_.accessToken);
        // member_'s attempt above to remove owner_ carries no status check; the membership count
        // staying at 2 shows that nothing was removed.
        QCOMPARE(
            get(owner_, QStringLiteral("group_members?select=user_id&group_id=eq.") + temp).json().toArray().size(), 2);
        // Adding other_ raises temp to three members; owner_ removing member_ and other_ leaving
        // on its own take it down to one.
        QCOMPARE(rpc(owner_, QStringLiteral("add_member_to_group"),
                     {{"p_group_id", temp}, {"p_user_id", other_.userId}, {"p_role", "member"}})
                     .status,
            200);
        QCOMPARE(
            http_
                ->send("DELETE",
                    QStringLiteral("/rest/v1/group_members?group_id=eq.%1&user_id=eq.%2").arg(temp, member_.userId), {},
                    {}, owner_.accessToken)
                .status,
            204);
        QCOMPARE(http_
                     ->send("DELETE",
                         QStringLiteral("/rest/v1/group_members?group_id=eq.%1&user_id=eq.%2").arg(temp, other_.userId),
                         {}, {}, other_.accessToken)
                     .status,
            204);
        QCOMPARE(
            get(owner_, QStringLiteral("group_members?select=user_id&group_id=eq.") + temp).json().toArray().size(), 1);
        // With only its creator left, owner_ deletes the group and its row is gone.
        QCOMPARE(rpc(owner_, QStringLiteral("delete_group_by_member"), {{"p_group_id", temp}}).status, 200);
        QCOMPARE(get(owner_, QStringLiteral("groups?select=id&id=eq.") + temp).json().toArray().size(), 0);
    }

    void taskCommentSummaries()
    {
        // The object Accept header makes the reply a single JSON object rather than an array,
        // hence toObject below; the server fills in code.
        const Reply task = http_->send("POST", QStringLiteral("/rest/v1/tasks?select=id,code"),
            compact(QJsonObject {{"title", "Viết báo cáo"}, {"status", "in_progress"}, {"priority", "high"},
                {"created_by", owner_.userId}, {"assigned_by", owner_.userId},
                {"assigned_by_ids", QJsonArray {owner_.userId}}, {"assigned_to", member_.userId},
                {"assigned_to_ids", QJsonArray {member_.userId}}, {"due_date", QJsonValue()}}),
            {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}}, owner_.accessToken);
        QCOMPARE(task.status, 201);
        const QString id = task.json().toObject().value("id").toString();
        QVERIFY(!task.json().toObject().value("code").toString().isEmpty());
        // Two comments by owner_; the second becomes the last content in the summary.
        for (const char* text : {"Bắt đầu nhé", "Đã xong phần một"})
            QCOMPARE(http_
                         ->send("POST", QStringLiteral("/rest/v1/task_comments"),
                             compact(QJsonObject {
                                 {"task_id", id}, {"user_id", owner_.userId}, {"content", QString::fromUtf8(text)}}),
                             {}, owner_.accessToken)
                         .status,
                201);
        // Scans get_task_comment_meta for this task's row and yields an empty object when the
        // caller has none.
        auto metaOf = [&](const Session& s) {
            for (const QJsonValue& v : rpc(s, QStringLiteral("get_task_comment_meta"), {}).json().toArray())
                if (v.toObject().value("task_id").toString() == id)
                    return v.toObject();
            return QJsonObject();
        };
        // member_, the assignee, has both comments unread; owner_, who wrote them, has none;
        // other_, outside the task, gets no row at all.
        QCOMPARE(metaOf(member_).value("unread_count").toInt(), 2);
        QCOMPARE(metaOf(member_).value("last_content").toString(), QStringLiteral("Đã xong phần một"));
        // The expected author is the display name of the account created with the owner label.
        QCOMPARE(metaOf(member_).value("last_author").toString(), QStringLiteral("Người thử owner"));
        QCOMPARE(metaOf(owner_).value("unread_count").toInt(), 0);
        QVERIFY(metaOf(other_).isEmpty());
        // mark_task_read brings member_'s count back to 0.
        QCOMPARE(rpc(member_, QStringLiteral("mark_task_read"), {{"p_task_id", id}}).status, 200);
        QCOMPARE(metaOf(member_).value("unread_count").toInt(), 0);
        // Someone outside the task reads nothing of it.
        QCOMPARE(get(other_, QStringLiteral("task_comments?select=id&task_id=eq.") + id).json().toArray().size(), 0);
    }

    // Each row works on a fresh task, comment and subtask made in the test body, so rows do not
    // affect each other; MEMBER is replaced with member_'s id before sending.
    void authorsAndCreatorsStayPut_data()
    {
        QTest::addColumn<QString>("actor"); // owner (creator and author), member (assignee)
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<int>("status");
        QTest::newRow("assignee makes itself the creator")
            << "member"
            << "tasks" << QByteArray(R"({"created_by":"MEMBER"})") << 403;
        QTest::newRow("creator hands the task to another creator")
            << "owner"
            << "tasks" << QByteArray(R"({"created_by":"MEMBER"})") << 403;
        QTest::newRow("task code rewritten") << "owner"
                                             << "tasks" << QByteArray(R"({"code":"CV-00001"})") << 403;
        QTest::newRow("task edited by its creator") << "owner"
                                                    << "tasks" << QByteArray(R"({"title":"Báo cáo quý"})") << 204;
        QTest::newRow("author passes the comment to another")
            << "owner"
            << "task_comments" << QByteArray(R"({"user_id":"MEMBER"})") << 403;
        QTest::newRow("member takes over the comment")
            << "member"
            << "task_comments" << QByteArray(R"({"user_id":"MEMBER"})") << 403;
        QTest::newRow("comment back-dated")
            << "owner"
            << "task_comments" << QByteArray(R"({"created_at":"2020-01-01T00:00:00Z"})") << 403;
        QTest::newRow("member likes the comment") << "member"
                                                  << "task_comments" << QByteArray(R"({"likes":["MEMBER"]})") << 204;
        QTest::newRow("subtask handed to another creator")
            << "owner"
            << "task_checklist" << QByteArray(R"({"created_by":"MEMBER"})") << 403;
        QTest::newRow("subtask claimed") << "member"
                                         << "task_checklist" << QByteArray(R"({"assignee_id":"MEMBER"})") << 204;
    }

    void authorsAndCreatorsStayPut()
    {
        QFETCH(QString, actor);
        QFETCH(QString, table);
        QFETCH(QByteArray, patch);
        QFETCH(int, status);
        const Reply task = http_->send("POST", QStringLiteral("/rest/v1/tasks?select=id"),
            compact(QJsonObject {{"title", "Việc thử"}, {"created_by", owner_.userId}, {"assigned_by", owner_.userId},
                {"assigned_to", member_.userId}, {"assigned_to_ids", QJsonArray {member_.userId}}}),
            {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}}, owner_.accessToken);
        QCOMPARE(task.status, 201);
        const QString taskId = task.json().toObject().value("id").toString();
        const Reply comment = http_->send("POST", QStringLiteral("/rest/v1/task_comments?select=id"),
            compact(QJsonObject {{"task_id", taskId}, {"user_id", owner_.userId}, {"content", "Ý kiến"}}),
            {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}}, owner_.accessToken);
        QCOMPARE(comment.status, 201);
        const Reply subtask = http_->send("POST", QStringLiteral("/rest/v1/task_checklist?select=id"),
            compact(QJsonObject {{"task_id", taskId}, {"title", "Bước một"}, {"created_by", owner_.userId}}),
            {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}}, owner_.accessToken);
        QCOMPARE(subtask.status, 201);
        // Picks which of the three fresh rows to patch from the row's table.
        const QString id = table == QLatin1String("tasks") ? taskId
            : table == QLatin1String("task_comments")      ? comment.json().toObject().value("id").toString()
                                                           : subtask.json().toObject().value("id").toString();
        // Only owner and member are used as actors here; any other name acts as member_.
        const Session& who = actor == QLatin1String("owner") ? owner_ : member_;
        patch.replace("MEMBER", member_.userId.toLatin1());
        // These columns must never change for the table; the accepted edits to title, likes and
        // assignee all lie outside them.
        const QString select = table == QLatin1String("tasks") ? QStringLiteral("created_by,code")
            : table == QLatin1String("task_comments")          ? QStringLiteral("user_id,created_at")
                                                               : QStringLiteral("created_by,task_id");
        // Snapshot of the protected columns, compared byte for byte after the PATCH, so even an
        // accepted 204 must leave them as they were.
        const QByteArray before
            = get(owner_, table + QStringLiteral("?select=") + select + QStringLiteral("&id=eq.") + id).body;
        const Reply r
            = http_->send("PATCH", QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table, id), patch, {}, who.accessToken);
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(
            get(owner_, table + QStringLiteral("?select=") + select + QStringLiteral("&id=eq.") + id).body, before);
    }

    // member_, the assignee, inserts a checklist row on a task created by owner_.
    void subtasksAreCreatedAsOneself_data()
    {
        QTest::addColumn<QString>("creator"); // me, other, none
        QTest::addColumn<int>("status");
        QTest::newRow("as oneself") << "me" << 201;
        QTest::newRow("without a creator") << "none" << 201;
        QTest::newRow("as someone else") << "other" << 403;
    }

    void subtasksAreCreatedAsOneself()
    {
        QFETCH(QString, creator);
        QFETCH(int, status);
        const Reply task = http_->send("POST", QStringLiteral("/rest/v1/tasks?select=id"),
            compact(QJsonObject {{"title", "Việc có bước"}, {"created_by", owner_.userId},
                {"assigned_to", member_.userId}, {"assigned_to_ids", QJsonArray {member_.userId}}}),
            {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}}, owner_.accessToken);
        QCOMPARE(task.status, 201);
        QJsonObject row {{"task_id", task.json().toObject().value("id").toString()}, {"title", "Bước"}};
        // none leaves created_by out, which the test expects to be accepted; other sets owner_'s
        // id and is refused.
        if (creator != QLatin1String("none"))
            row.insert("created_by", creator == QLatin1String("me") ? member_.userId : owner_.userId);
        const Reply r = http_->send(
            "POST", QStringLiteral("/rest/v1/task_checklist"), compact(QJsonArray {row}), {}, member_.accessToken);
        QVERIFY2(r.status == status, r.body.constData());
    }

    void administrationThroughTheWebApi()
    {
        // The route under /api, outside the REST prefix, answers the administrator with member_'s
        // email.
        const Reply email = http_->send("GET", QStringLiteral("/api/admin/get-user-email?userId=") + member_.userId, {},
            {}, admin_.accessToken, false);
        QCOMPARE(email.status, 200);
        QCOMPARE(email.json().toObject().value("email").toString(), member_.email);
        // Roles change by administrators only, never their own.
        // Another member's row is out of reach: nothing matches, nothing changes.
        http_->send("PATCH", QStringLiteral("/rest/v1/profiles?id=eq.") + other_.userId,
            compact(QJsonObject {{"role", "admin"}}), {}, owner_.accessToken);
        // owner_'s PATCH on other_'s profile above matched no row, so the role is still member.
        QCOMPARE(get(admin_, QStringLiteral("profiles?select=role&id=eq.") + other_.userId)
                     .json()
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("role")
                     .toString(),
            QStringLiteral("member"));
        // admin_ cannot change its own role.
        QCOMPARE(http_
                     ->send("PATCH", QStringLiteral("/rest/v1/profiles?id=eq.") + admin_.userId,
                         compact(QJsonObject {{"role", "member"}}), {}, admin_.accessToken)
                     .status,
            403);
        // Promoting and then demoting other_ leaves it a plain member, as before.
        QCOMPARE(http_
                     ->send("PATCH", QStringLiteral("/rest/v1/profiles?id=eq.") + other_.userId,
                         compact(QJsonObject {{"role", "admin"}}), {}, admin_.accessToken)
                     .status,
            204);
        QCOMPARE(http_
                     ->send("PATCH", QStringLiteral("/rest/v1/profiles?id=eq.") + other_.userId,
                         compact(QJsonObject {{"role", "member"}}), {}, admin_.accessToken)
                     .status,
            204);
        // An account that wrote messages cannot be deleted outright.
        const Reply del = rpc(admin_, QStringLiteral("admin_delete_user"), {{"p_user_id", owner_.userId}});
        // 23503 is the SQLSTATE for a foreign key violation: owner_'s messages still refer to the
        // account, and the backend answers 409.
        QCOMPARE(del.status, 409);
        QCOMPARE(del.json().toObject().value("code").toString(), QStringLiteral("23503"));
        // Deleting one's own account keeps the history under an anonymous name.
        const Session leaver = makeUser(QStringLiteral("leaver"));
        QVERIFY(!leaver.userId.isEmpty());
        // leaver deletes its own account through the web API and gets ok true back.
        QCOMPARE(http_->send("POST", QStringLiteral("/api/account/delete"), {}, {}, leaver.accessToken, false)
                     .json()
                     .toObject()
                     .value("ok")
                     .toBool(),
            true);
        // The old access token no longer authorises requests.
        QCOMPARE(http_->send("GET", QStringLiteral("/rest/v1/profiles?select=id&limit=1"), {}, {}, leaver.accessToken)
                     .status,
            401);
        // Signing in with the old email and the shared password fails as well.
        QVERIFY(!signIn(*http_, leaver.email, password));
        // The removed sign-in answers like any wrong password.
        Reply removed;
        // A sign-in under the deleted-<id>@invalid name fails with the same 400 status and message
        // as a wrong password.
        QVERIFY(
            !signIn(*http_, QStringLiteral("deleted-%1@invalid").arg(leaver.userId), QStringLiteral("!"), &removed));
        QCOMPARE(removed.status, 400);
        QCOMPARE(removed.json().toObject().value("msg").toString(), QStringLiteral("Invalid login credentials"));
        // A fresh account can be deleted by an administrator.
        const Session spare = makeUser(QStringLiteral("spare"));
        // spare has written nothing, so no reference blocks the deletion, and its profile row goes
        // with it.
        QCOMPARE(rpc(admin_, QStringLiteral("admin_delete_user"), {{"p_user_id", spare.userId}}).status, 200);
        QCOMPARE(get(admin_, QStringLiteral("profiles?select=id&id=eq.") + spare.userId).json().toArray().size(), 0);
    }
};

// QTEST_GUILESS_MAIN runs the suite without a GUI application object; the moc include supplies the
// meta-object that Q_OBJECT and the slots need.
QTEST_GUILESS_MAIN(BackendRules)
#include "test_backend_rules.moc"
