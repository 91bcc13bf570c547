// The group list's incremental re-rank and unread sums, and how rows and change events become
// entries.

#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>

#include "src/core/models/merge_sort.h"
#include "src/features/chat/providers/group_entry_rules.h"
#include "src/features/chat/providers/group_list.h"

using namespace tl;

namespace {

// Every time in this file is an offset from this one instant, so the order of entries depends only
// on the minute numbers each test picks.
const QDateTime kBase(QDate(2026, 3, 2), QTime(10, 0));

// Builds one list entry whose last message lies `minute` minutes after kBase. A negative pinMinute
// leaves pinnedAt unset, so a pinned entry without a pin time can also be made. For example
// entry("a", 3, true, 1) is pinned one minute after kBase and has its last message at three
// minutes.
GroupWithPreview entry(const QString& id, int minute, bool pinned = false, int pinMinute = -1,
    GroupType type = GroupType::Normal, qint64 unread = 0)
{
    GroupWithPreview g;
    g.group.id = id;
    g.group.type = type;
    g.lastMessageAt = kBase.addSecs(minute * 60);
    g.pinned = pinned;
    if (pinMinute >= 0)
        g.pinnedAt = kBase.addSecs(pinMinute * 60);
    g.unreadCount = unread;
    return g;
}

// Flattens a list to its ids in order, so a failed comparison prints the two orders side by side
// instead of opaque entries.
QStringList ids(const GroupList& list)
{
    QStringList out;
    for (const auto& g : list.entries())
        out << g.group.id;
    return out;
}

// Checks that the id lookup agrees with the position of every entry. A re-rank that moves rows but
// leaves the lookup stale fails here even when the order itself is right.
void checkIndex(const GroupList& list)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        QCOMPARE(list.indexOf(list.entries()[i].group.id), i);
}

// A text message row for group "g". Keys in `extra` replace the defaults, because
// QJsonObject::insert overwrites an existing key.
QJsonObject message(const QString& id, const QString& sender, const QString& at, const QJsonObject& extra = {})
{
    QJsonObject row {{"id", id}, {"group_id", "g"}, {"sender_id", sender}, {"content", "chào"},
        {"content_type", "text"}, {"created_at", at}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// UTC with milliseconds, so the sub-second read times of the tolerance test survive being written
// out and parsed back.
QString iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

class TestGroupList : public QObject {
    Q_OBJECT

private slots:
    // Random lists where compareForList is a strict order (distinct times, every pin timed):
    // moving one changed entry gives exactly the order of a full sort.
    void incrementalRerankMatchesFullSort()
    {
        // A fixed seed makes all 300 rounds the same on every run, so a failing round can be
        // reproduced.
        QRandomGenerator rng(19);
        for (int round = 0; round < 300; ++round) {
            QList<GroupWithPreview> entries;
            const int n = 1 + int(rng.bounded(40));
            QList<int> minutes;
            // The pool holds 4n + 8 distinct minutes. Each entry takes one or two and the change
            // at most one more, at most 2n + 1 in all, so the pool never runs dry and no two times
            // are equal. With n = 1 the pool has 12 minutes and at most 3 are used.
            for (int i = 0; i < 4 * n + 8; ++i)
                minutes << i;
            std::shuffle(minutes.begin(), minutes.end(), rng);
            int next = 0;
            for (int i = 0; i < n; ++i) {
                // About one entry in five is pinned, and every pinned one draws its own pin time
                // from the pool, which keeps the order strict.
                const bool pinned = rng.bounded(5) == 0;
                const int at = minutes[next++];
                const int pinAt = pinned ? minutes[next++] : -1;
                // Unread counts of 0 to 2 give the sums something to add up.
                entries << entry(QString::number(i), at, pinned, pinAt, GroupType::Normal, rng.bounded(3));
            }
            const GroupList list = GroupList::sorted(entries);
            // The changed entry is picked by its position in the sorted list, which is also the
            // index withEntry receives.
            const qsizetype at = rng.bounded(int(n));
            GroupWithPreview changed = list.entries()[at];
            // Three kinds of change: a newer or older last message, a pin, or an unpin. Unpinning
            // an entry that was never pinned changes only its unread count.
            switch (rng.bounded(3)) {
            case 0: // a new message
                changed.lastMessageAt = kBase.addSecs(minutes[next++] * 60);
                break;
            case 1: // pinned now
                changed.pinned = true;
                changed.pinnedAt = kBase.addSecs(minutes[next++] * 60);
                break;
            default: // unpinned
                changed.pinned = false;
                changed.pinnedAt.reset();
                break;
            }
            // Every change also raises the unread count, so the sums have to follow the moved
            // entry.
            changed.unreadCount += 2;
            // With true here the entry may land anywhere. The reference replaces the same slot in
            // a copy of the list and sorts everything from scratch, so both must agree on order
            // and index.
            const GroupList moved = list.withEntry(at, changed, true);
            QList<GroupWithPreview> all = list.entries();
            all[at] = changed;
            QCOMPARE(ids(moved), ids(GroupList::sorted(all)));
            checkIndex(moved);
            // The chat unread sum after the incremental step must match the one computed from the
            // full sort.
            QCOMPARE(moved.chatUnreadCount(), GroupList::sorted(all).chatUnreadCount());
        }
    }

    // The list starts with a muted normal entry holding 2 unread and a bot entry holding 4, so the
    // chat sum is 2 and the notification sum 4. Raising "x" from 0 to 5 adds 5 to the chat sum for
    // normal, direct and topic rooms (7), to the notification sum for a bot (9), and to neither
    // for an announcement room.
    void sumsFollowTheChangedEntry_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("chat");
        QTest::addColumn<qint64>("notif");
        QTest::newRow("normal") << int(GroupType::Normal) << qint64(7) << qint64(4);
        QTest::newRow("dm") << int(GroupType::Dm) << qint64(7) << qint64(4);
        QTest::newRow("topic") << int(GroupType::Topic) << qint64(7) << qint64(4);
        QTest::newRow("bot") << int(GroupType::Bot) << qint64(2) << qint64(9);
        QTest::newRow("announcement") << int(GroupType::Announcement) << qint64(2) << qint64(4);
    }
    void sumsFollowTheChangedEntry()
    {
        QFETCH(int, type);
        QFETCH(qint64, chat);
        QFETCH(qint64, notif);
        GroupWithPreview muted = entry("muted", 1, false, -1, GroupType::Normal, 2);
        muted.muted = true; // muted chats still count
        // "x" starts with no unread messages, so the starting sums are the same whatever its type.
        const auto list = GroupList::sorted(
            {muted, entry("x", 2, false, -1, GroupType(type), 0), entry("bot", 3, false, -1, GroupType::Bot, 4)});
        QCOMPARE(list.chatUnreadCount(), 2);
        QCOMPARE(list.notifUnreadCount(), 4);
        const auto i = list.indexOf("x");
        // copyWith changes only the unread count. With false as the last argument the entry is
        // expected to keep its index, as the last check confirms.
        const auto changed = list.withEntry(i, list.entries()[i].copyWith({.unreadCount = 5}), false);
        QCOMPARE(changed.chatUnreadCount(), chat);
        QCOMPARE(changed.notifUnreadCount(), notif);
        QCOMPARE(changed.indexOf("x"), i);
    }

    // A plain copy compares equal, but withEntry returns a list that compares unequal even when it
    // puts back the identical entry, so equality follows the published list rather than its
    // contents.
    void equalOnlyAsTheSamePublication()
    {
        const auto list = GroupList::sorted({entry("a", 1)});
        const GroupList copy = list;
        QVERIFY(copy == list);
        QVERIFY(!(list.withEntry(0, list.entries()[0], false) == list));
    }

    // ---- rows and events → entries ----

    void fullLoadEntry()
    {
        // The four rows of a full load: the group, its preview, the user's member row and the
        // direct chat's peer row.
        const QJsonObject group {
            {"id", "g"}, {"name", "Phòng"}, {"type", "dm"}, {"created_at", "2026-03-01T08:00:00Z"}};
        // seen_by holds a number between two ids; the entry keeps only the strings, in order.
        const QJsonObject preview {{"group_id", "g"}, {"last_message_content", "hi"},
            {"last_message_content_type", "text"}, {"last_message_at", "2026-03-02T03:00:00Z"}, {"unread_count", 3},
            {"seen_by", QJsonArray {"u1", 5, "u2"}}, {"topic_id", "t"}, {"topic_content", "bài"}};
        // An unreadable pinned_at leaves the entry pinned but without a pin time.
        const QJsonObject member {{"muted", true}, {"pinned", true}, {"pinned_at", "bad"}, {"tag_id", "tag"}};
        const QJsonObject peer {{"user_id", "peer"}, {"last_read_at", "2026-03-02T02:00:00Z"},
            {"profiles", QJsonObject {{"display_name", "Lan"}}}};
        // The preview carries no message id, so the built entry has none either.
        const auto e = group_rules::entryFromRows(group, preview, member, peer, false);
        QCOMPARE(e.unreadCount, 3);
        QCOMPARE(e.seenBy, QStringList({"u1", "u2"}));
        QVERIFY(e.muted && e.pinned && !e.pinnedAt);
        QCOMPARE(e.tagId, std::optional<QString>("tag"));
        QCOMPARE(e.dmPeerDisplayName, std::optional<QString>("Lan"));
        QVERIFY(e.dmPeerLastReadAt.has_value());
        QCOMPARE(e.topicPost->content, std::optional<QString>("bài"));
        QVERIFY(!e.lastMessageId);
        // The same rows with the last argument true give an entry with no unread messages.
        QCOMPARE(group_rules::entryFromRows(group, preview, member, peer, true).unreadCount, 0);
        // No preview (the RPC failed): no last message, nothing unread, nobody has seen it.
        const auto bare = group_rules::entryFromRows(group, {}, {}, {}, false);
        // The member and peer rows are empty as well, and an entry is still built from the group
        // row.
        QVERIFY(!bare.lastMessageAt && bare.unreadCount == 0 && bare.seenBy.isEmpty());
    }

    // The entry starts with 2 unread, m1 as its last message and one reader. Another sender raises
    // unread to 3, or to 0 while the room is viewed; the user's own message or one with no sender
    // leaves 2. The readers are cleared for a new message id but kept when the channel delivers m1
    // again.
    void incomingMessage_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("viewing");
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<int>("seenBy");
        QTest::newRow("other, not viewing") << "other" << false << "m2" << qint64(3) << 0;
        QTest::newRow("other, viewing") << "other" << true << "m2" << qint64(0) << 0;
        QTest::newRow("mine") << "me" << false << "m2" << qint64(2) << 0;
        QTest::newRow("mine again from the channel") << "me" << false << "m1" << qint64(2) << 1;
        QTest::newRow("no sender") << "" << false << "m2" << qint64(2) << 0;
    }
    void incomingMessage()
    {
        QFETCH(QString, sender);
        QFETCH(bool, viewing);
        QFETCH(QString, id);
        QFETCH(qint64, unread);
        QFETCH(int, seenBy);
        // Pinned, muted and tagged, so the last check can see that an incoming message leaves the
        // user's own settings alone.
        GroupWithPreview e = entry("g", 0, true, 1);
        e.muted = true;
        e.tagId = "tag";
        e.unreadCount = 2;
        e.lastMessageId = "m1";
        e.seenBy = {"peer"};
        // Ten minutes after kBase; the entry's last-message time must become exactly this.
        QJsonObject row = message(id, sender, iso(kBase.addSecs(600)));
        if (sender.isEmpty())
            row.remove("sender_id");
        // "me" is the current user, `viewing` says whether the room is open, and no sender name is
        // passed.
        const auto next = group_rules::withIncomingMessage(e, row, "me", viewing, std::nullopt);
        QCOMPARE(next.unreadCount, unread);
        QCOMPARE(next.seenBy.size(), seenBy);
        QCOMPARE(next.lastMessageId, std::optional<QString>(id));
        QCOMPARE(next.lastMessageAt, std::optional(kBase.addSecs(600)));
        QVERIFY(next.muted && next.pinned && next.tagId == "tag"); // own settings are kept
    }

    void topicPostFollowsRootMessagesOnly()
    {
        // A topic room whose topic post is the message "root".
        GroupWithPreview e = entry("g", 0, false, -1, GroupType::Topic);
        MessagePreview old;
        old.id = "root";
        e.topicPost = old;
        // A message replying to the root updates the last message but leaves the topic post as it
        // was.
        const auto reply = group_rules::withIncomingMessage(
            e, message("r", "other", iso(kBase), {{"reply_to", "root"}}), "me", false, std::nullopt);
        QCOMPARE(reply.topicPost->id, std::optional<QString>("root"));
        QCOMPARE(reply.lastMessageId, std::optional<QString>("r"));
        // A message with a null reply_to is a new root: it replaces the topic post, which takes
        // the sender name given as the last argument.
        const auto root = group_rules::withIncomingMessage(
            e, message("n", "other", iso(kBase), {{"reply_to", QJsonValue()}}), "me", false, "An");
        QCOMPARE(root.topicPost->id, std::optional<QString>("n"));
        QCOMPARE(root.topicPost->sender, std::optional<QString>("An"));
    }

    // The entry's last message has content "cũ" and one unread, with id m1 only when knownId. An
    // edit of m1 with new text changes it; an edit of another id or with the same text does not; a
    // recall changes it and asks for a reconcile. Without a known id the row is matched by
    // created_at: equal to the last message time (kBase) it applies, one second earlier it does
    // not.
    void messageUpdate_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("knownId");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("reconcile");
        QTest::addColumn<QString>("content");
        const QString last = iso(kBase);
        QTest::newRow("edit of the last message")
            << QJsonObject {{"id", "m1"}, {"content", "mới"}} << true << true << false << "mới";
        QTest::newRow("edit of another message")
            << QJsonObject {{"id", "m0"}, {"content", "mới"}} << true << false << false << "cũ";
        QTest::newRow("same content") << QJsonObject {{"id", "m1"}, {"content", "cũ"}} << true << false << false
                                      << "cũ";
        QTest::newRow("recall with unread")
            << QJsonObject {{"id", "m1"}, {"recalled", true}} << true << true << true << "cũ";
        QTest::newRow("after a full load, by time")
            << QJsonObject {{"created_at", last}, {"content", "mới"}} << false << true << false << "mới";
        QTest::newRow("after a full load, older")
            << QJsonObject {{"created_at", iso(kBase.addSecs(-1))}, {"content", "mới"}} << false << false << false
            << "cũ";
    }
    void messageUpdate()
    {
        QFETCH(QJsonObject, row);
        QFETCH(bool, knownId);
        QFETCH(bool, changed);
        QFETCH(bool, reconcile);
        QFETCH(QString, content);
        GroupWithPreview e = entry("g", 0);
        e.lastMessageContent = "cũ";
        e.unreadCount = 1;
        if (knownId)
            e.lastMessageId = "m1";
        // Every case's row belongs to the entry's group, so only id, time and content decide the
        // outcome.
        row.insert("group_id", "g");
        const auto out = group_rules::withMessageUpdate(e, row);
        QCOMPARE(out.entry.has_value(), changed);
        QCOMPARE(out.reconcile, reconcile);
        // value_or(e) lets an unchanged case compare the original text.
        QCOMPARE(out.entry.value_or(e).lastMessageContent, std::optional(content));
        if (row.value("recalled").toBool())
            QVERIFY(out.entry->lastMessageRecalled);
    }

    // The entry has 4 unread, tag "tag" and its last message at kBase. A read time equal to that
    // message clears the unread, one five seconds earlier changes nothing; a pin asks for a new
    // position; a null tag_id removes the tag, while a row without the key keeps it. The tag_id
    // "tag" in the other rows matches the entry, so it causes no change by itself.
    void myMemberUpdate_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("reposition");
        QTest::addColumn<qint64>("unread");
        QTest::newRow("read on another device")
            << QJsonObject {{"last_read_at", iso(kBase)}, {"tag_id", "tag"}} << true << false << qint64(0);
        QTest::newRow("read before the last message")
            << QJsonObject {{"last_read_at", iso(kBase.addSecs(-5))}, {"tag_id", "tag"}} << false << false << qint64(4);
        QTest::newRow("pinned elsewhere")
            << QJsonObject {{"pinned", true}, {"pinned_at", iso(kBase)}, {"tag_id", "tag"}} << true << true
            << qint64(4);
        QTest::newRow("tag removed") << QJsonObject {{"tag_id", QJsonValue()}} << true << false << qint64(4);
        QTest::newRow("tag key absent keeps it") << QJsonObject {} << false << false << qint64(4);
    }
    void myMemberUpdate()
    {
        QFETCH(QJsonObject, row);
        QFETCH(bool, changed);
        QFETCH(bool, reposition);
        QFETCH(qint64, unread);
        GroupWithPreview e = entry("g", 0);
        e.unreadCount = 4;
        e.tagId = "tag";
        const auto out = group_rules::withMyMemberUpdate(e, row);
        QCOMPARE(out.entry.has_value(), changed);
        QCOMPARE(out.reposition, reposition);
        QCOMPARE(out.entry.value_or(e).unreadCount, unread);
    }

    // The peer read at 10:00:00.5; my last message stored at 10:00:01 counts as seen, at 10:00:02 not.
    void peerReadSeenByTolerance_data()
    {
        // The peer reads 500 ms after kBase and the user's last message lies messageMs after
        // kBase: 500 ms apart is inside the tolerance, 1500 ms is not.
        QTest::addColumn<int>("messageMs");
        QTest::addColumn<QString>("lastSender");
        QTest::addColumn<bool>("seen");
        QTest::newRow("within 1 s") << 1000 << "me" << true;
        QTest::newRow("2 s later") << 2000 << "me" << false;
        QTest::newRow("not my message") << 1000 << "other" << false;
    }
    void peerReadSeenByTolerance()
    {
        QFETCH(int, messageMs);
        QFETCH(QString, lastSender);
        QFETCH(bool, seen);
        GroupWithPreview e = entry("g", 0, false, -1, GroupType::Dm);
        // The last-message time is set to the millisecond, so the tolerance edge is exact.
        e.lastMessageAt = kBase.addMSecs(messageMs);
        e.lastMessageSenderId = lastSender;
        // The arguments are the peer's id, the peer's member row and the current user's id.
        const auto next
            = group_rules::withPeerRead(e, QString("peer"), {{"last_read_at", iso(kBase.addMSecs(500))}}, "me");
        QVERIFY(next.has_value()); // the peer's read time of a direct chat changes in every case
        QCOMPARE(next->dmPeerLastReadAt, std::optional(kBase.addMSecs(500)));
        // Only a message of the user's own within the tolerance adds the peer to the readers.
        QCOMPARE(next->seenBy.contains("peer"), seen);
    }
};

// No widget is built here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestGroupList)
#include "test_group_list.moc"
