// Composer drafts across restarts, the restore race and a user switch; pending attachments and
// their chat-list label.

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "manual_clock.h"
#include "src/core/providers/auth_controller.h"
#include "src/features/chat/providers/chat_draft_attachments_controller.h"
#include "src/features/chat/providers/chat_drafts_controller.h"
#include "support/coro_wait.h"

using namespace tl;
using tl::state::ProviderContainer;
using tl::state::Ref;

namespace {

// One "run of the app": a container whose signed-in user the test sets.
struct App {
    // Shared by reference with every App, so a second App built in the same test continues from
    // the same time.
    test::ManualClock& clock;
    ProviderContainer container;
    std::optional<QString> user;
    // Holds the listen subscription on chatDraftsProvider for the whole life of the App.
    state::ProviderSubscription<QMap<QString, QString>> keep;

    App(test::ManualClock& c, std::optional<QString> u)
        : clock(c)
        , user(std::move(u))
    {
        // The override reads the member, so switchUser can change it and then invalidate to make
        // the provider pick up the new value.
        container.overrideWith(currentUserIdProvider, [this](Ref&) { return user; });
        // Draft timing comes from the manual clock, so the debounce only moves when the test calls
        // clock.advance.
        container.overrideWith(chatDataEnvironmentProvider, [this](Ref&) { return clock.environment(); });
        keep = container.listen(chatDraftsProvider, [](const auto&, const auto&) {});
    }
    ChatDraftsController* drafts() { return container.notifier(chatDraftsProvider); }
    // Blocks until the restore from settings has finished.
    void loaded() { test::wait(drafts()->ensureLoaded()); }
    void switchUser(const QString& u)
    {
        user = u;
        container.invalidate(currentUserIdProvider);
    }
};

// Returns the raw stored text, or an empty string when the key is absent.
QString stored(const QString& user)
{
    return QSettings().value(ChatDraftsController::storageKey(user)).toString();
}

} // namespace

class TestChatDrafts : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        // The organization and application names together with the INI path keep the settings in
        // the temporary directory rather than the user's real store.
        QCoreApplication::setOrganizationName("teamlume-test");
        QCoreApplication::setApplicationName("drafts");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    // Each test starts with empty settings, so a key left by an earlier test cannot leak into the
    // next.
    void init() { QSettings().clear(); }

    // Written once per burst, 600 ms after the last keystroke; a fresh run restores them.
    void survivesRestart()
    {
        test::ManualClock clock;
        {
            // The inner scope destroys this App before the next is built, which models a restart;
            // only QSettings carries over.
            App app(clock, QString("u1"));
            app.loaded();
            auto* d = app.drafts();
            d->setDraft("g1", "x");
            // Trace: "x" is typed at 0 ms and the next keystrokes at 300 ms, so nothing is written
            // at 899 ms and a single write of both rooms happens at 900 ms.
            clock.advance(300);
            d->setDraft("g1", "  xin chào  ");
            d->setDraft("g2", "hẹn mai");
            clock.advance(599);
            QVERIFY(stored("u1").isEmpty());
            clock.advance(1);
            // The stored text keeps its surrounding spaces, and the later "x" is replaced rather
            // than written separately.
            QCOMPARE(QJsonDocument::fromJson(stored("u1").toUtf8()).object(),
                QJsonObject({{"g1", "  xin chào  "}, {"g2", "hẹn mai"}}));
        }
        App again(clock, QString("u1"));
        again.loaded();
        QCOMPARE(again.drafts()->draftOf("g1"), "  xin chào  ");
        QCOMPARE(again.container.read(chatDraftsProvider).size(), 2);
        // Spaces only remove the draft; the key goes with the last one.
        again.drafts()->setDraft("g1", "   ");
        again.drafts()->setDraft("g2", "");
        // Writes straight away instead of waiting out the 600 ms.
        test::wait(again.drafts()->flush());
        QVERIFY(!QSettings().contains(ChatDraftsController::storageKey("u1")));
    }

    // A draft typed before the restore finished wins over the stored one.
    void restoreYieldsToTypedDrafts()
    {
        // The test relies on storageKey("u1") being this literal key.
        QSettings().setValue("chat_drafts_u1", R"({"g1":"cũ","g2":"giữ"})");
        test::ManualClock clock;
        App app(clock, QString("u1"));
        // Typed before ensureLoaded, while the restore is still running.
        app.drafts()->setDraft("g1", "mới");
        app.loaded();
        QCOMPARE(app.drafts()->draftOf("g1"), "mới");
        // Rooms with no typed draft still take their stored value.
        QCOMPARE(app.drafts()->draftOf("g2"), "giữ");
    }

    void badStoredValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("rooms");
        QTest::newRow("not JSON") << "{oops" << QStringList();
        QTest::newRow("an array") << R"(["a"])" << QStringList();
        // Only members whose value is a non-empty string are kept; an empty string, a number, null
        // or an object is dropped.
        QTest::newRow("bad members skipped")
            << R"({"g1":"ok","g2":"","g3":5,"g4":null,"g5":{"x":1}})" << QStringList({"g1"});
    }
    void badStoredValues()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, rooms);
        QSettings().setValue("chat_drafts_u1", value);
        test::ManualClock clock;
        App app(clock, QString("u1"));
        app.loaded();
        // Bad input gives no drafts (or only the good ones) and the restore still finishes.
        QCOMPARE(app.container.read(chatDraftsProvider).keys(), rooms);
    }

    // The old user's drafts are saved under the old key; the new user sees none of them.
    void userSwitch()
    {
        test::ManualClock clock;
        App app(clock, QString("u1"));
        app.loaded();
        // No clock advance follows, so the later stored("u1") check shows that the pending draft
        // is saved when the user changes.
        app.drafts()->setDraft("g1", "của u1");
        app.switchUser("u2");
        app.loaded();
        QCOMPARE(app.drafts()->draftOf("g1"), QString());
        QVERIFY(app.container.read(chatDraftsProvider).isEmpty());
        QVERIFY(stored("u1").contains("của u1"));
        QVERIFY(stored("u2").isEmpty());
    }

    void previewLabel_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing") << 0 << QStringList() << "";
        // One image reads "Hình ảnh" with no count, and several give a count; one file shows its
        // name, and several give a count; the parts are joined with " · ".
        QTest::newRow("one image, two files") << 1 << QStringList({"a.pdf", "b.zip"}) << "📷 Hình ảnh · 📎 2 tệp";
        QTest::newRow("three images, one file") << 3 << QStringList({"bao-cao.pdf"}) << "📷 3 hình ảnh · 📎 bao-cao.pdf";
        QTest::newRow("one file") << 0 << QStringList({"x.txt"}) << "📎 x.txt";
    }
    void previewLabel()
    {
        QFETCH(int, images);
        QFETCH(QStringList, files);
        QFETCH(QString, label);
        ChatDraftAttachments a;
        for (int i = 0; i < images; ++i)
            a.images << PastedImage {QByteArray("png"), "png", "image/png"};
        for (const auto& name : files)
            a.files << ChatDraftFile {"/tmp/" + name, name, 10, "application/octet-stream"};
        QCOMPARE(a.previewLabel(), label);
    }

    void attachmentsPerRoom()
    {
        ProviderContainer c;
        std::optional<QString> user = QString("u1");
        c.overrideWith(currentUserIdProvider, [&user](Ref&) { return user; });
        int changes = 0;
        // Counts every value the provider publishes.
        auto sub = c.listen(chatDraftAttachmentsProvider, [&](const auto&, const auto&) { ++changes; });
        auto* a = c.notifier(chatDraftAttachmentsProvider);
        a->setAttachments("g", {}, {}); // nothing to remove: nothing published
        QCOMPARE(changes, 0);
        a->setAttachments("g", {}, {ChatDraftFile {"/tmp/a", "a", 1, "text/plain"}});
        QCOMPARE(changes, 1);
        // Attachments are looked up per room id.
        QCOMPARE(c.notifier(chatDraftAttachmentsProvider)->of("g").files.size(), 1);
        c.notifier(chatDraftAttachmentsProvider)->setAttachments("g", {}, {});
        // Clearing the last attachment leaves that room empty.
        QVERIFY(c.notifier(chatDraftAttachmentsProvider)->of("g").isEmpty());
        // Puts an attachment back so that the user switch below has something to clear.
        c.notifier(chatDraftAttachmentsProvider)->setAttachments("g", {}, {ChatDraftFile {"/tmp/a", "a", 1, "x"}});
        user = QString("u2");
        c.invalidate(currentUserIdProvider);
        // A new user starts with no pending attachments.
        QVERIFY(c.read(chatDraftAttachmentsProvider).isEmpty());
    }
};

// No widgets are used, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestChatDrafts)
#include "test_chat_drafts.moc"
