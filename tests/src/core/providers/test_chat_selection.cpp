/*
 * Checks the chat-selection state held in a state::ProviderContainer: which chat is selected,
 * which topic is open beside it, and whether the info pane is open. Each test builds a fresh
 * container and drives it through the notifiers' select, open, close and toggle calls. It then
 * reads the providers back, or asks sidePane what the detail pane would show. Choosing a different
 * chat drops the open topic but leaves the info flag alone, while reselecting the same chat
 * changes nothing. Two containers share no state, so two windows select independently.
 */
#include "src/core/providers/chat_selection.h"

#include <QTest>

using namespace tl;

namespace {

// Builds a message with only an id and the fixed group id g1, which is enough for
// topicDetailProvider's open() in these tests.
Message topic(const QString& id)
{
    Message m;
    m.id = id;
    m.groupId = QStringLiteral("g1");
    return m;
}

// What the chat detail pane shows beside the room.
QString sidePane(state::ProviderContainer& c)
{
    // The order of checks sets precedence: no selected chat gives empty whatever else is set, then
    // an open topic beats the info pane, and only then does the info flag choose info or none.
    if (!c.read(selectedChatProvider))
        return QStringLiteral("empty");
    if (const auto t = c.read(topicDetailProvider))
        return QStringLiteral("topic ") + t->id;
    return c.read(chatInfoOpenProvider) ? QStringLiteral("info") : QStringLiteral("none");
}

} // namespace

class TestChatSelection : public QObject {
    Q_OBJECT

private slots:
    void startsEmpty()
    {
        state::ProviderContainer c;
        // A new container has no selection, no topic and the info pane shut, so the pane reads
        // empty.
        QCOMPARE(c.read(selectedChatProvider), std::optional<QString>());
        QVERIFY(!c.read(topicDetailProvider));
        QCOMPARE(c.read(chatInfoOpenProvider), false);
        QCOMPARE(sidePane(c), QString("empty"));
    }

    void selectingTheSameChatKeepsTheTopic()
    {
        state::ProviderContainer c;
        c.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        c.notifier(topicDetailProvider)->open(topic("t1"));
        // Selecting g1 a second time counts as no change, so the topic opened under it stays.
        c.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        QCOMPARE(sidePane(c), QString("topic t1"));
    }

    void selectingAnotherChatClosesTheTopicOnly()
    {
        state::ProviderContainer c;
        c.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        QCOMPARE(c.notifier(chatInfoOpenProvider)->toggle(), true);
        c.notifier(topicDetailProvider)->open(topic("t1"));
        // Switching to g2 after info was toggled on and a topic opened drops the topic but keeps
        // the info flag at true, so the pane falls back to info.
        c.notifier(selectedChatProvider)->select(QStringLiteral("g2"));
        QCOMPARE(c.read(selectedChatProvider), std::optional<QString>("g2"));
        QVERIFY(!c.read(topicDetailProvider));
        QCOMPARE(c.read(chatInfoOpenProvider), true);
        QCOMPARE(sidePane(c), QString("info"));
    }

    void selectingNoneClears()
    {
        state::ProviderContainer c;
        c.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        c.notifier(topicDetailProvider)->open(topic("t1"));
        c.notifier(selectedChatProvider)->select(std::nullopt);
        QCOMPARE(sidePane(c), QString("empty"));
        QVERIFY(!c.read(topicDetailProvider));
    }

    void topicTakesPrecedenceOverInfo()
    {
        state::ProviderContainer c;
        c.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        c.notifier(topicDetailProvider)->open(topic("t1"));
        QCOMPARE(c.notifier(chatInfoOpenProvider)->toggle(), true);
        QCOMPARE(sidePane(c), QString("topic t1"));
        // With both a topic and info open, closing the topic reveals info; toggling info again
        // returns the new value false, which leaves none.
        c.notifier(topicDetailProvider)->close();
        QCOMPARE(sidePane(c), QString("info"));
        QCOMPARE(c.notifier(chatInfoOpenProvider)->toggle(), false);
        QCOMPARE(sidePane(c), QString("none"));
    }

    void openingATopicClosesTheInfoPane()
    {
        state::ProviderContainer c;
        c.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        c.notifier(chatInfoOpenProvider)->toggle();
        // What the chat room does when a thread is opened inside the pane.
        QCOMPARE(c.notifier(chatInfoOpenProvider)->close(), false);
        // close() returned the new flag, false, and opening t9 afterwards must not turn info back
        // on.
        c.notifier(topicDetailProvider)->open(topic("t9"));
        QCOMPARE(c.read(chatInfoOpenProvider), false);
        QCOMPARE(sidePane(c), QString("topic t9"));
    }

    void listenersHearSelections()
    {
        state::ProviderContainer c;
        QStringList heard;
        // The second select of g1 is not heard, so listeners fire only when the value changes; a
        // nullopt selection would be recorded as a dash.
        auto sub = c.listen(selectedChatProvider,
            [&](const auto&, const std::optional<QString>& next) { heard << next.value_or(QStringLiteral("-")); });
        c.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        c.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        c.notifier(selectedChatProvider)->select(QStringLiteral("g2"));
        QCOMPARE(heard, (QStringList {"g1", "g2"}));
    }

    void eachWindowHasItsOwnSelection()
    {
        // Selecting g1 in main leaves media with no selection, because containers hold separate
        // state.
        state::ProviderContainer main;
        state::ProviderContainer media;
        main.notifier(selectedChatProvider)->select(QStringLiteral("g1"));
        QCOMPARE(media.read(selectedChatProvider), std::optional<QString>());
    }

    void stateOutlivesItsWatchers()
    {
        state::ProviderContainer c;
        {
            // The subscription is destroyed at the end of this block and pending events are then
            // processed, yet the toggled value true is still read back, so the state does not
            // depend on a live listener.
            auto sub = c.listen(chatInfoOpenProvider, [](const auto&, bool) {});
            c.notifier(chatInfoOpenProvider)->toggle();
        }
        QCoreApplication::processEvents();
        QCOMPARE(c.read(chatInfoOpenProvider), true);
    }
};

QTEST_GUILESS_MAIN(TestChatSelection)
#include "test_chat_selection.moc"
