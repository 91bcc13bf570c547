// The file manager: the freedesktop interface on a private session bus, and xdg-open without it.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "platform/os/file_manager.h"

namespace {

// Stands in for a file manager on the bus and records what it was asked.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per incoming call, in arrival order: the method name and the URI list it received.
    // The tests read the count and the entry at each index.
    QList<QPair<QString, QStringList>> calls;

public slots:
    // Q_SCRIPTABLE together with ExportScriptableSlots at registration is what makes this slot
    // callable over the bus. The second argument is accepted only to match the interface's
    // signature and is ignored.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&)
    {
        calls.append({QStringLiteral("ShowItems"), uris});
    }
    Q_SCRIPTABLE void ShowFolders(const QStringList& uris, const QString&)
    {
        calls.append({QStringLiteral("ShowFolders"), uris});
    }
};

} // namespace

class TestFileManager : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;

    // Returns an empty string until the fake xdg-open has written its log. That lets QTRY_COMPARE
    // keep polling while the script runs as a separate process.
    QString recorded() const
    {
        QFile f(tmp_.filePath(QStringLiteral("xdg-open.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

private slots:
    void initTestCase()
    {
        // The test needs a session bus of its own, because it claims the FileManager1 name on it.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run inside dbus-run-session");
        // An xdg-open of our own that writes down its argument.
        const QString fake = tmp_.filePath(QStringLiteral("bin/xdg-open"));
        QDir().mkpath(tmp_.filePath(QStringLiteral("bin")));
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script overwrites the log on each run, so recorded() only ever holds the argument of
        // the latest call.
        f.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\n")
                    .arg(tmp_.filePath(QStringLiteral("xdg-open.log")))
                    .toUtf8());
        f.close();
        // Without the execute bit the PATH lookup would not run the script.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Prepending the folder means this script is found before any xdg-open already on the
        // system PATH.
        qputenv("PATH", QFile::encodeName(tmp_.filePath(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));
    }

    void withoutAFileManagerXdgOpenGetsTheFolder()
    {
        // The file does not exist, and its name is not ASCII. Without a FileManager1 service,
        // revealing a file hands xdg-open its parent folder rather than the file itself.
        const QString file = tmp_.filePath(QStringLiteral("Thư mục/báo cáo.pdf"));
        QVERIFY(tl::os::revealInFileManager(file));
        QTRY_COMPARE(recorded(), tmp_.filePath(QStringLiteral("Thư mục")));
        QVERIFY(tl::os::openFolderInFileManager(tmp_.filePath(QStringLiteral("Khác"))));
        QTRY_COMPARE(recorded(), tmp_.filePath(QStringLiteral("Khác")));
    }

    // This runs after the xdg-open test, which relies on no FileManager1 name being on the bus
    // yet.
    void theFreedesktopFileManagerShowsTheItem()
    {
        FakeFileManager fake;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(
            QStringLiteral("/org/freedesktop/FileManager1"), &fake, QDBusConnection::ExportScriptableSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        const QString file = tmp_.filePath(QStringLiteral("Thư mục/báo cáo.pdf"));
        QVERIFY(tl::os::revealInFileManager(file));
        QTRY_COMPARE(fake.calls.size(), 1);
        QCOMPARE(fake.calls[0].first, QStringLiteral("ShowItems"));
        // ShowItems must receive the file itself, as one fully percent-encoded file URL.
        QCOMPARE(fake.calls[0].second, QStringList {QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
        QVERIFY(tl::os::openFolderInFileManager(tmp_.path()));
        QTRY_COMPARE(fake.calls.size(), 2);
        QCOMPARE(fake.calls[1].first, QStringLiteral("ShowFolders"));
        // Releases the name before the fake object goes out of scope.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    }
};

// No QApplication is created, because these tests use no widgets.
QTEST_GUILESS_MAIN(TestFileManager)
#include "test_file_manager.moc"
