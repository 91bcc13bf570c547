/*
 * Tests SavedAccountsService over two SecureStore backends, picked per global data row. Each case
 * starts with the service's key removed and drives save, list, clearPassword, remove and
 * updateIfSaved through the coroutine wait helper. It then checks both the returned list and the
 * raw text kept under SavedAccountsService::kKey. Some cases write JSON straight into the store to
 * show that partial or broken stored forms still load, and that a bad entry is skipped with a
 * logged message. Cases that need a store to fail use MemorySecureStore's flags, so they run on
 * the memory row only.
 */
#include "src/core/services/saved_accounts_service.h"
#include "src/core/services/secure_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "support/coro_wait.h"

using namespace tl;
using tl::test::wait;

namespace {

// Builds an account whose savedAt is minutesAgo minutes before now, so a smaller number means
// newer: 10 gives now minus 600 s. The display name and avatar URL are built from id so entries
// differ. Pass std::nullopt as password for an account saved without one.
SavedAccount account(const QString& id, const QString& identifier, int minutesAgo,
    std::optional<QString> password = QStringLiteral("pw"))
{
    return {.userId = id,
        .identifier = identifier,
        .password = std::move(password),
        .displayName = QStringLiteral("Người ") + id,
        .avatarUrl = QStringLiteral("https://img.example/") + id,
        .savedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo)};
}

// Reduces a list to its user ids in order, so one QCOMPARE checks both membership and ordering.
QStringList ids(const QList<SavedAccount>& accounts)
{
    QStringList out;
    for (const auto& a : accounts)
        out << a.userId;
    return out;
}

} // namespace

// Runs every case against an in-memory store and, inside a private D-Bus session with a
// Secret Service (see with-secret-service), against the real system keychain.
class TestSavedAccounts : public QObject {
    Q_OBJECT
    // The store under test and the service over it.
    std::shared_ptr<SecureStore> store_;
    // Rebuilt by use() in every init, so a case never sees a service left from the one before.
    std::unique_ptr<SavedAccountsService> accounts_;

    // Keeps its own reference to the store so tests can read and write kKey beneath the service;
    // store_ is assigned before the argument is moved into the new service.
    void use(std::shared_ptr<SecureStore> store)
    {
        store_ = store;
        accounts_ = std::make_unique<SavedAccountsService>(std::move(store));
    }

private Q_SLOTS:
    // Global data: every test function runs once per row, and init reads the row with
    // QFETCH_GLOBAL.
    void initTestCase_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("memory") << QStringLiteral("memory");
        QTest::newRow("keychain") << QStringLiteral("keychain");
    }

    void init()
    {
        QFETCH_GLOBAL(QString, store);
        if (store == QStringLiteral("keychain")) {
            // The keychain row runs only when TL_SECRET_SERVICE is exactly "1"; otherwise every
            // case is reported skipped for that row.
            if (qEnvironmentVariable("TL_SECRET_SERVICE") != QStringLiteral("1"))
                QSKIP("no Secret Service in this environment");
            use(std::make_shared<KeychainSecureStore>(QStringLiteral("TeamLumeTest")));
        } else {
            use(std::make_shared<MemorySecureStore>());
        }
        // Clears whatever an earlier case or run left, which matters most for the keychain because
        // it persists between runs.
        wait(store_->remove(SavedAccountsService::kKey));
    }

    void rememberingTwiceKeepsTheNewestFirst()
    {
        wait(accounts_->save(account(QStringLiteral("u1"), QStringLiteral("nv.an"), 10)));
        wait(accounts_->save(account(QStringLiteral("u2"), QStringLiteral("binh@x.vn"), 5)));
        // Saving u1 again replaces its entry instead of adding a second one, and its new savedAt
        // (now) is newer than u2's (5 minutes ago), giving the order u1, u2.
        wait(accounts_->save(account(QStringLiteral("u1"), QStringLiteral("nv.an"), 0)));
        const auto list = wait(accounts_->list());
        QCOMPARE(ids(list), (QStringList {QStringLiteral("u1"), QStringLiteral("u2")}));
        QVERIFY(list[0].hasPassword());
    }

    void forgettingPasswordThenRemovingDeletesTheEntry()
    {
        wait(accounts_->save(account(QStringLiteral("u1"), QStringLiteral("nv.an"), 0)));
        // Keeps the entry but drops its password, so both hasPassword and the optional read empty
        // below.
        wait(accounts_->clearPassword(QStringLiteral("u1")));
        auto list = wait(accounts_->list());
        QCOMPARE(list.size(), 1);
        QVERIFY(!list[0].hasPassword());
        QVERIFY(!list[0].password.has_value());
        wait(accounts_->remove(QStringLiteral("u1")));
        QVERIFY(wait(accounts_->list()).isEmpty());
        // Once the last entry is removed the key itself is gone from the store, not left holding
        // an empty list.
        QVERIFY(!wait(store_->read(SavedAccountsService::kKey)).has_value());
    }

    void updateIfSaved()
    {
        wait(accounts_->save(account(QStringLiteral("u1"), QStringLiteral("nv.an"), 0)));
        // The identifier and display name are replaced; clearAvatarUrl true wins over the URL
        // passed beside it, so avatarUrl ends unset, and the saved password is untouched.
        wait(accounts_->updateIfSaved(QStringLiteral("u1"), QStringLiteral("an.nguyen"), QStringLiteral("An"),
            QStringLiteral("https://new"), /*clearAvatarUrl=*/true));
        const auto list = wait(accounts_->list());
        QCOMPARE(list[0].identifier, QStringLiteral("an.nguyen"));
        QCOMPARE(list[0].displayName, QStringLiteral("An"));
        QVERIFY(!list[0].avatarUrl.has_value());
        QVERIFY(list[0].hasPassword());

        // Not remembered: nothing is written.
        const auto before = wait(store_->read(SavedAccountsService::kKey));
        wait(accounts_->updateIfSaved(QStringLiteral("nobody"), QStringLiteral("x")));
        wait(accounts_->clearPassword(QStringLiteral("nobody")));
        QCOMPARE(wait(store_->read(SavedAccountsService::kKey)), before);
    }

    void storedFormsAreRead()
    {
        // The first entry has no saved_at and a null display_name; the second has a password and a
        // saved_at with no zone suffix.
        const QJsonArray stored {
            QJsonObject {{QStringLiteral("user_id"), QStringLiteral("old")},
                {QStringLiteral("identifier"), QStringLiteral("old.user")},
                {QStringLiteral("display_name"), QJsonValue::Null}},
            QJsonObject {{QStringLiteral("user_id"), QStringLiteral("new")},
                {QStringLiteral("identifier"), QStringLiteral("new.user")},
                {QStringLiteral("password"), QStringLiteral("p")},
                {QStringLiteral("saved_at"), QStringLiteral("2026-12-01T08:30:00.000")}},
        };
        // Written straight to the store, bypassing save, so the parser meets the text exactly as
        // given.
        wait(store_->write(SavedAccountsService::kKey, QString::fromUtf8(QJsonDocument(stored).toJson())));
        const auto list = wait(accounts_->list());
        QCOMPARE(
            ids(list), (QStringList {QStringLiteral("new"), QStringLiteral("old")})); // missing saved_at sorts last
        // A null display_name reads as an empty string.
        QCOMPARE(list[1].displayName, QString());
        // A missing saved_at reads as the epoch, which is why "old" sorts after "new".
        QCOMPARE(list[1].savedAt.toMSecsSinceEpoch(), 0);
        // The zone-less stored time is compared with a QDateTime built in local time.
        QCOMPARE(list[0].savedAt, QDateTime(QDate(2026, 12, 1), QTime(8, 30)));
    }

    void oneBadEntryDoesNotLoseTheOthers()
    {
        // Only the third element is a whole account; the first has no user_id and the second is
        // not an object, so two read failures are expected.
        const QJsonArray stored {
            QJsonObject {{QStringLiteral("identifier"), QStringLiteral("no id")}},
            QStringLiteral("not an object"),
            account(QStringLiteral("keep"), QStringLiteral("keep.me"), 3).toJson(),
        };
        wait(store_->write(SavedAccountsService::kKey, QString::fromUtf8(QJsonDocument(stored).toJson())));
        // One ignoreMessage per expected message: QTest fails the case if an ignored message never
        // arrives, so there must be exactly two, one per bad entry.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[saved_accounts\\] đọc thất bại: ")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[saved_accounts\\] đọc thất bại: ")));
        QCOMPARE(ids(wait(accounts_->list())), QStringList {QStringLiteral("keep")});

        // save reads the stored list first, so the same two entries are logged again; the list
        // written back holds only what parsed, giving new then keep.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[saved_accounts\\] đọc thất bại: ")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[saved_accounts\\] đọc thất bại: ")));
        wait(accounts_->save(account(QStringLiteral("new"), QStringLiteral("new.one"), 0)));
        QCOMPARE(ids(wait(accounts_->list())), (QStringList {QStringLiteral("new"), QStringLiteral("keep")}));
    }

    void malformedEntryReadsEmpty_data()
    {
        QTest::addColumn<QString>("stored");
        // Text that is not JSON at all, then valid JSON that is an object instead of an array;
        // each logs one read failure and lists nothing.
        QTest::newRow("not json") << QStringLiteral("[{");
        QTest::newRow("not a list") << QStringLiteral(R"({"user_id":"a"})");
    }
    void malformedEntryReadsEmpty()
    {
        QFETCH(QString, stored);
        wait(store_->write(SavedAccountsService::kKey, stored));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[saved_accounts\\] đọc thất bại: ")));
        QVERIFY(wait(accounts_->list()).isEmpty());
    }

    void noStoreReadsEmptyAndLogsWrites()
    {
        QFETCH_GLOBAL(QString, store);
        // failing is a MemorySecureStore member, so only the memory row can simulate a store that
        // cannot be reached.
        if (store != QStringLiteral("memory"))
            QSKIP("the memory store stands in for a missing one");
        auto missing = std::make_shared<MemorySecureStore>();
        missing->failing = true;
        use(missing);
        // With every store call failing, list logs a read failure and returns empty instead of
        // throwing; save logs a read failure and then a write failure.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[saved_accounts\\] đọc thất bại: ")));
        QVERIFY(wait(accounts_->list()).isEmpty());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[saved_accounts\\] đọc thất bại: ")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[saved_accounts\\] ghi thất bại: ")));
        wait(accounts_->save(account(QStringLiteral("u1"), QStringLiteral("a"), 0)));
    }

    void changesAfterAFailedReadKeepTheStoredList()
    {
        QFETCH_GLOBAL(QString, store);
        if (store != QStringLiteral("memory"))
            QSKIP("the memory store stands in for a locked one");
        auto locked = std::make_shared<MemorySecureStore>();
        use(locked);
        // u1 is saved 5 minutes ago and u2 1 minute ago, so u2 lists first.
        wait(accounts_->save(account(QStringLiteral("u1"), QStringLiteral("nv.an"), 5)));
        wait(accounts_->save(account(QStringLiteral("u2"), QStringLiteral("binh"), 1)));
        // entries is the memory store's raw map; before is the two-entry list as stored text.
        const QString before = locked->entries.value(SavedAccountsService::kKey);
        QVERIFY(!before.isEmpty());
        // Only reads fail from here on; the store would still accept writes.
        locked->failingReads = true;
        const QRegularExpression readFailed(QStringLiteral("^\\[saved_accounts\\] đọc thất bại: "));
        const QRegularExpression writeFailed(QStringLiteral("^\\[saved_accounts\\] ghi thất bại: "));
        QTest::ignoreMessage(QtDebugMsg, readFailed);
        QTest::ignoreMessage(QtDebugMsg, writeFailed);
        // Each change logs the failed read and reports its write as failed, so a list that could
        // not be read is never replaced by one holding just this change.
        wait(accounts_->save(account(QStringLiteral("u3"), QStringLiteral("cuong"), 0)));
        QTest::ignoreMessage(QtDebugMsg, readFailed);
        QTest::ignoreMessage(QtDebugMsg, writeFailed);
        wait(accounts_->remove(QStringLiteral("u1")));
        QTest::ignoreMessage(QtDebugMsg, readFailed);
        // clearPassword logs only the read failure, with no write message.
        wait(accounts_->clearPassword(QStringLiteral("u2")));
        // After three changes the stored text is byte for byte what it was before reads started
        // failing.
        QCOMPARE(locked->entries.value(SavedAccountsService::kKey), before);
        locked->failingReads = false;
        // Once reads work again, the original two entries come back with u2 still newest.
        QCOMPARE(ids(wait(accounts_->list())), (QStringList {QStringLiteral("u2"), QStringLiteral("u1")}));
    }

    void jsonRoundTrip()
    {
        const SavedAccount a = account(QStringLiteral("u9"), QStringLiteral("x@y.vn"), 0, std::nullopt);
        const QJsonObject json = a.toJson();
        // An account without a password writes an explicit JSON null, not an absent key.
        QVERIFY(json.value(QStringLiteral("password")).isNull());
        // saved_at is written without a trailing Z.
        QVERIFY(!json.value(QStringLiteral("saved_at")).toString().endsWith(QLatin1Char('Z')));
        const SavedAccount back = SavedAccount::fromJson(json);
        QCOMPARE(back.userId, a.userId);
        QCOMPARE(back.avatarUrl, a.avatarUrl);
        // savedAt survives the round trip to the millisecond.
        QCOMPARE(back.savedAt.toMSecsSinceEpoch(), a.savedAt.toMSecsSinceEpoch());
    }
};

// Runs under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSavedAccounts)
#include "test_saved_accounts.moc"
