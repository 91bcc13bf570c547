/*
 * Tests FileSessionStorage, which keeps session JSON as session.json in a given directory, with a
 * .bak copy and a .tmp file used while writing. It also tests DeviceId. Each case clears QSettings
 * under a test organisation and gets a new temporary directory. It builds a storage, calls
 * initialize before anything else, then checks what was restored, what the files hold and whether
 * the QSettings key from legacyPrefsKey stays or goes. Failures are forced by putting a directory
 * where a file has to go.
 */
#include "src/core/services/device_id.h"
#include "src/core/services/file_session_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/coro_wait.h"

using namespace tl;
using tl::test::wait;

namespace {

// A complete session: string access and refresh tokens, a token type and a user with a string id.
// kGood2 has other tokens and expires_at and leaves out the provider fields.
const QByteArray kGood = R"({"access_token":"a1","expires_in":3600,"expires_at":1,"refresh_token":"r1","token_type":"bearer","provider_token":null,"provider_refresh_token":null,"user":{"id":"u1"}})";
const QByteArray kGood2 = R"({"access_token":"a2","expires_in":3600,"expires_at":2,"refresh_token":"r2","token_type":"bearer","user":{"id":"u1"}})";
const QString kUrl = QStringLiteral("https://abcdxyz.supabase.example/");

// A failed QVERIFY here records the failure and returns from put only; the calling test then
// carries on with the file unwritten.
void put(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A missing or unreadable file gives an empty array, which never equals kGood or kGood2.
QByteArray get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestSessionStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The organisation and application names choose where QSettings keeps its values; test
        // mode keeps QStandardPaths out of the user's real folders.
        QCoreApplication::setOrganizationName(QStringLiteral("TeamLumeTest"));
        QCoreApplication::setApplicationName(QStringLiteral("test_session_storage"));
        QStandardPaths::setTestModeEnabled(true);
    }
    void init()
    {
        // Clears the legacy session key and the stored device id left by earlier cases.
        QSettings().clear();
        dir_ = std::make_unique<QTemporaryDir>();
    }

    void usable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("usable");
        QTest::newRow("complete") << kGood << true;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("not json") << QByteArray("{\"access_token\":") << false;
        QTest::newRow("array") << QByteArray("[]") << false;
        // A session is usable only with access_token, token_type, refresh_token and a user whose
        // id is a string; an expires_at in the past still counts as usable.
        QTest::newRow("no refresh token") << QByteArray(R"({"access_token":"a","token_type":"b","user":{"id":"u"}})") << false;
        QTest::newRow("user without id") << QByteArray(R"({"access_token":"a","token_type":"b","refresh_token":"r","user":{}})") << false;
        QTest::newRow("numeric id") << QByteArray(R"({"access_token":"a","token_type":"b","refresh_token":"r","user":{"id":5}})") << false;
        QTest::newRow("expired still usable") << QByteArray(R"({"access_token":"a","token_type":"b","refresh_token":"r","expires_at":1,"user":{"id":"u"}})") << true;
    }
    void usable()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, usable);
        QCOMPARE(FileSessionStorage::isUsable(text), usable);
    }

    void legacyKey()
    {
        // The key takes the first label of the host: a host starting abcdxyz. gives
        // sb-abcdxyz-auth-token.
        QCOMPARE(FileSessionStorage::legacyPrefsKey(kUrl), QStringLiteral("sb-abcdxyz-auth-token"));
    }

    void restoreCases_data()
    {
        // "-" means the file is not created, or for expected that no session is restored.
        QTest::addColumn<QByteArray>("main");    // "-" absent
        QTest::addColumn<QByteArray>("backup");  // "-" absent
        QTest::addColumn<QByteArray>("expected"); // "-" no session
        QTest::addColumn<bool>("failed");
        QTest::newRow("main good") << kGood << QByteArray("-") << kGood << false;
        // A main file that parses but is not usable falls through to the backup, and that does not
        // count as a failed restore.
        QTest::newRow("empty main, good backup") << QByteArray("{}") << kGood2 << kGood2 << false;
        // An unusable main with no usable backup sets sessionRestoreFailed; so does an unusable
        // backup with no main, while having no files at all is not a failure.
        QTest::newRow("bad main, no backup") << QByteArray(R"({"user":{}})") << QByteArray("-") << QByteArray("-") << true;
        QTest::newRow("no main, bad backup") << QByteArray("-") << QByteArray("garbage") << QByteArray("-") << true;
        QTest::newRow("nothing") << QByteArray("-") << QByteArray("-") << QByteArray("-") << false;
    }
    void restoreCases()
    {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, backup);
        QFETCH(QByteArray, expected);
        QFETCH(bool, failed);
        const QString mainPath = QDir(dir_->path()).filePath(QStringLiteral("session.json"));
        if (main != "-")
            put(mainPath, main);
        if (backup != "-")
            put(mainPath + QStringLiteral(".bak"), backup);
        FileSessionStorage storage(kUrl, dir_->path());
        wait(storage.initialize());
        QCOMPARE(storage.sessionRestoreFailed(), failed);
        // accessToken returns the whole restored session text, compared byte for byte with what
        // was on disk.
        QCOMPARE(wait(storage.hasAccessToken()), expected != "-");
        if (expected != "-")
            QCOMPARE(wait(storage.accessToken())->toUtf8(), expected);
    }

    void writesKeepBackupAndAreOwnerOnly()
    {
        FileSessionStorage storage(kUrl, dir_->path());
        wait(storage.initialize());
        wait(storage.persistSession(QString::fromUtf8(kGood)));
        // The second write moves the previous main file to .bak, so main holds kGood2 and the
        // backup kGood.
        wait(storage.persistSession(QString::fromUtf8(kGood2)));
        QCOMPARE(get(storage.mainPath()), kGood2);
        QCOMPARE(get(storage.backupPath()), kGood);
        // The temporary file is gone once a write completes.
        QVERIFY(!QFileInfo::exists(storage.mainPath() + QStringLiteral(".tmp")));
        const auto perms = QFileInfo(storage.mainPath()).permissions();
        // The main file has no group or other read and no group write; the backup has no other
        // read.
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup)));
        QVERIFY(!(QFileInfo(storage.backupPath()).permissions() & QFileDevice::ReadOther));

        // Restart: the newest session comes back.
        FileSessionStorage again(kUrl, dir_->path());
        wait(again.initialize());
        QCOMPARE(wait(again.accessToken())->toUtf8(), kGood2);
        QCOMPARE(wait(again.accessToken())->toUtf8(), kGood2);  // asking twice gives the same text
    }

    void signOutRemovesBothFilesAndClearsFlag()
    {
        const QString mainPath = QDir(dir_->path()).filePath(QStringLiteral("session.json"));
        // A main file whose user has no id makes the restore fail.
        put(mainPath, R"({"user":{}})");
        FileSessionStorage storage(kUrl, dir_->path());
        wait(storage.initialize());
        QVERIFY(storage.sessionRestoreFailed());
        // Writing after a failed restore still works, and leaves a backup beside the new main
        // file.
        wait(storage.persistSession(QString::fromUtf8(kGood)));
        QVERIFY(QFileInfo::exists(storage.backupPath()));
        wait(storage.removePersistedSession());
        // Removal clears the failed flag along with both files and the session in memory.
        QVERIFY(!storage.sessionRestoreFailed());
        QVERIFY(!QFileInfo::exists(storage.mainPath()));
        QVERIFY(!QFileInfo::exists(storage.backupPath()));
        QVERIFY(!wait(storage.hasAccessToken()));
    }

    void failedDeleteIsLoggedAndStillDropsTheLegacyKey()
    {
        const QString mainPath = QDir(dir_->path()).filePath(QStringLiteral("session.json"));
        // A folder in the main file's place cannot be removed as a file.
        QVERIFY(QDir().mkpath(mainPath + QStringLiteral("/inner")));
        put(mainPath + QStringLiteral(".bak"), kGood);
        const QString key = FileSessionStorage::legacyPrefsKey(kUrl);
        QSettings().setValue(key, QString::fromUtf8(kGood2));
        FileSessionStorage storage(kUrl, dir_->path());
        wait(storage.initialize());
        // The main path cannot be read as a file, so the session comes from the backup's kGood,
        // ahead of the legacy key's kGood2.
        QCOMPARE(wait(storage.accessToken()).value_or(QString()).toUtf8(), kGood);
        // The message must not contain session.json anywhere after the prefix, so the logged error
        // leaves the file path out.
        QTest::ignoreMessage(QtDebugMsg,
            QRegularExpression(QStringLiteral("^\\[session\\] xoá phiên thất bại: (?!.*session\\.json).+")));
        wait(storage.removePersistedSession());
        // The session in memory is dropped even though deleting the files stopped part-way.
        QVERIFY(!wait(storage.hasAccessToken()));
        // The rest of the deletion is skipped; the legacy key goes whatever happened.
        QVERIFY(QFileInfo::exists(storage.backupPath()));
        QVERIFY(!QSettings().contains(key));
    }

    void onlyTmpFileConsultsLegacyAndMigrates()
    {
        const QString mainPath = QDir(dir_->path()).filePath(QStringLiteral("session.json"));
        // A leftover .tmp file is never read as a session: the legacy key's kGood is restored
        // instead, written to session.json and the key removed.
        put(mainPath + QStringLiteral(".tmp"), kGood2);
        QSettings().setValue(FileSessionStorage::legacyPrefsKey(kUrl), QString::fromUtf8(kGood));
        FileSessionStorage storage(kUrl, dir_->path());
        wait(storage.initialize());
        // Restoring from the legacy key is not counted as a failed restore.
        QVERIFY(!storage.sessionRestoreFailed());
        QCOMPARE(wait(storage.accessToken()).value_or(QString()).toUtf8(), kGood);
        QCOMPARE(get(mainPath), kGood);
        QVERIFY(!QSettings().contains(FileSessionStorage::legacyPrefsKey(kUrl)));
    }

    void legacyKeyStaysWhenTheMigrationCouldNotWrite()
    {
        const QString mainPath = QDir(dir_->path()).filePath(QStringLiteral("session.json"));
        // A directory named session.json.tmp makes the migration's write fail: the session still
        // loads from the key, but nothing reaches the main file and the key stays for the next
        // start.
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("session.json.tmp")));
        const QString key = FileSessionStorage::legacyPrefsKey(kUrl);
        QSettings().setValue(key, QString::fromUtf8(kGood));
        FileSessionStorage storage(kUrl, dir_->path());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[session\\] ghi phiên thất bại: ")));
        wait(storage.initialize());
        QCOMPARE(wait(storage.accessToken()).value_or(QString()).toUtf8(), kGood);
        QVERIFY(!QFileInfo::exists(mainPath));
        QVERIFY(QSettings().contains(key));
    }

    void unusableLegacyIsLeftUntilSignOut()
    {
        const QString key = FileSessionStorage::legacyPrefsKey(kUrl);
        // This legacy value has no refresh_token, so it is not restored; initialize leaves the key
        // alone and only removePersistedSession drops it.
        QSettings().setValue(key, QStringLiteral(R"({"access_token":"a","token_type":"b","user":{"id":"u"}})"));
        FileSessionStorage storage(kUrl, dir_->path());
        wait(storage.initialize());
        QVERIFY(!wait(storage.hasAccessToken()));
        QVERIFY(QSettings().contains(key));
        wait(storage.removePersistedSession());
        QVERIFY(!QSettings().contains(key));
    }

    void failedWriteLeavesAWholeFile()
    {
        FileSessionStorage storage(kUrl, dir_->path());
        wait(storage.initialize());
        wait(storage.persistSession(QString::fromUtf8(kGood)));
        // A directory where the temporary file must go makes the write fail part-way.
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("session.json.tmp")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[session\\] ghi phiên thất bại: ")));
        wait(storage.persistSession(QString::fromUtf8(kGood2)));
        // The main file still holds the whole earlier session rather than part of the new one.
        QCOMPARE(get(storage.mainPath()), kGood);
        QCOMPARE(wait(storage.accessToken())->toUtf8(), kGood2);  // the client's copy stays the new one
    }

    void deviceIdIsStableAndRandom()
    {
        // resetForTesting forgets the value held in the process, so the next get reads it from
        // settings or makes a new one.
        DeviceId::resetForTesting();
        const QString first = wait(DeviceId::get());
        QCOMPARE(first.size(), 32);
        // The id is exactly 32 lowercase hexadecimal characters.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch());
        QCOMPARE(wait(DeviceId::get()), first);
        DeviceId::resetForTesting();  // a new run reads the stored one
        QCOMPARE(wait(DeviceId::get()), first);
        // With the stored value gone and the process value reset, get has to make a new id.
        QSettings().remove(DeviceId::kPreferenceKey);
        DeviceId::resetForTesting();
        QVERIFY(wait(DeviceId::get()) != first);
        // Two calls to random give different ids.
        QVERIFY(DeviceId::random() != DeviceId::random());
    }

private:
    // Replaced in every init, which deletes the previous directory and hands each case an empty
    // one.
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestSessionStorage)
#include "test_session_storage.moc"
