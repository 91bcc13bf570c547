// Folder archives: the layout written, the round trip, progress, and archives that try to write
// outside their folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/core/services/folder_archive_service.h"
#include "support/coro_wait.h"
#include "support/temp_files.h"

using namespace tl;
using test::readFile;
using test::writeFile;

namespace {

// One central-directory record as centralDirectory reads it: the name, the general-purpose flags,
// the compression method and the Unix mode.
struct ZipEntry {
    QString name;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 unixMode = 0;
};

// The central directory, read straight from the bytes: what a receiving program sees.
QList<ZipEntry> centralDirectory(const QString& path)
{
    const QByteArray z = readFile(path);
    // Reads little-endian 16-bit and 32-bit fields at a byte offset; u32 joins two u16 reads, with
    // the low half first.
    auto u16 = [&](qsizetype at) { return quint16(uchar(z[at]) | uchar(z[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return quint32(u16(at) | quint32(u16(at + 2)) << 16); };
    // The last end-of-directory signature in the file is used, and a file without one gives an
    // empty list.
    const qsizetype eocd = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    QList<ZipEntry> out;
    if (eocd < 0)
        return out;
    // The 32-bit value at +16 of the end record is used as the directory's start, and the 16-bit
    // value at +10 as the number of records to walk.
    qsizetype at = u32(eocd + 16);
    for (int i = 0, n = u16(eocd + 10); i < n; ++i) {
        // Stops at any record that does not begin with the central header signature, so a bad
        // offset gives a short list rather than misread fields.
        if (z.mid(at, 4) != QByteArray("PK\x01\x02", 4))
            break;
        ZipEntry e;
        e.flags = u16(at + 8);
        e.method = u16(at + 10);
        // Only the high 16 bits of the 32-bit field are kept as the Unix mode.
        e.unixMode = u32(at + 38) >> 16;
        const int nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
        e.name = QString::fromUtf8(z.mid(at + 46, nameLen));
        out << e;
        // Each record is 46 fixed bytes followed by its name, extra and comment fields; for a
        // 5-byte name, a 9-byte extra field and no comment, at moves on by 60.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}

// A raw entry for writeHostileZip: the name is written unchecked, and a non-empty linkTarget makes
// the entry a symbolic link instead of a 4-byte file.
struct HostileEntry {
    QByteArray name;
    QByteArray linkTarget; // a symbolic link when set
};

} // namespace

// Registers HostileEntry so that QList<HostileEntry> can serve as a QTest data column.
Q_DECLARE_METATYPE(HostileEntry)

namespace {

// An archive whose entries are written as given, as a hostile sender would.
void writeHostileZip(const QString& path, const QList<HostileEntry>& entries)
{
    // Writes through libarchive's ZIP writer directly, so names containing .. or starting with /
    // and links leading out of the folder reach the archive unchanged. Regular entries hold the 4
    // bytes evil with mode 0644, and links have mode 0777 and no data.
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    QCOMPARE(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const HostileEntry& h : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, h.name.constData());
        if (h.linkTarget.isEmpty()) {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, 4);
            archive_write_header(a, e);
            archive_write_data(a, "evil", 4);
        } else {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, h.linkTarget.constData());
            archive_write_header(a, e);
        }
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Every path below `dir`, relative to it.
QStringList treeOf(const QString& dir)
{
    // Lists folders, links, and hidden and system entries as well as files, so anything an
    // extraction leaves behind shows up.
    QStringList out;
    QDirIterator it(
        dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TestFolderArchive : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    QString root() const { return tmp_->path(); }

private slots:
    // Runs before each test, so every test works in a new empty folder.
    void init() { tmp_ = std::make_unique<QTemporaryDir>(); }

    void roundTripKeepsNamesModesTimesAndEmptyFolders()
    {
        // The source mixes Vietnamese names, a nested 200000-byte file, an executable script, an
        // empty nested folder, a link to a folder outside the source and a link to a file inside
        // it.
        const QString src = root() + QStringLiteral("/Dự án");
        writeFile(src + QStringLiteral("/Báo cáo.txt"), "báo cáo");
        writeFile(src + QStringLiteral("/Tài liệu/Hợp đồng.pdf"), QByteArray(200'000, 'x'));
        writeFile(src + QStringLiteral("/run.sh"), "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(src + QStringLiteral("/run.sh"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
        QVERIFY(QDir().mkpath(src + QStringLiteral("/Trống/Rỗng")));
        // Links are followed: a copy of the file, the folder's contents.
        writeFile(root() + QStringLiteral("/outside/shared.txt"), "shared");
        QVERIFY(QFile::link(root() + QStringLiteral("/outside"), src + QStringLiteral("/liên kết")));
        QVERIFY(QFile::link(src + QStringLiteral("/Báo cáo.txt"), src + QStringLiteral("/bản sao.txt")));
        // This modification time is set on one file and compared exactly after the round trip.
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 10));
        {
            QFile f(src + QStringLiteral("/Báo cáo.txt"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }

        FolderArchiveService service(root() + QStringLiteral("/tmp"));
        // zipFolder writes the archive under tmp/folder_zip, in a folder of its own, named after
        // the source folder.
        const QString zip = test::wait(service.zipFolder(src));
        QVERIFY(zip.startsWith(root() + QStringLiteral("/tmp/folder_zip/")));
        QVERIFY(zip.endsWith(QStringLiteral("/Dự án.zip")));

        const QList<ZipEntry> entries = centralDirectory(zip);
        QStringList names;
        for (const ZipEntry& e : entries) {
            names << e.name;
            QVERIFY2(e.flags & 0x0800, qPrintable(e.name)); // UTF-8 flag
            if (!e.name.endsWith(QLatin1Char('/')))
                QCOMPARE(e.method, quint16(8)); // DEFLATE
        }
        names.sort();
        // Links appear as what they point to: liên kết/ as a folder holding shared.txt, and bản
        // sao.txt as a plain file. Empty folders get their own entries ending in a slash.
        QStringList expected {QStringLiteral("Báo cáo.txt"), QStringLiteral("bản sao.txt"), QStringLiteral("liên kết/"),
            QStringLiteral("liên kết/shared.txt"), QStringLiteral("run.sh"), QStringLiteral("Tài liệu/"),
            QStringLiteral("Tài liệu/Hợp đồng.pdf"), QStringLiteral("Trống/"), QStringLiteral("Trống/Rỗng/")};
        expected.sort();
        QCOMPARE(names, expected);

        // Another reader accepts it as it stands (flags patched after the library wrote it).
        if (const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip")); !unzip.isEmpty()) {
            QProcess check;
            check.start(unzip, {QStringLiteral("-tq"), zip});
            QVERIFY(check.waitForFinished(30000));
            QCOMPARE(check.exitCode(), 0);
        }

        const QString parent = root() + QStringLiteral("/received");
        // extractZip creates parent/name, here received/Dự án, restoring contents, the owner
        // execute bit and the modification time, with the link copy stored as a regular file.
        const QString out = test::wait(service.extractZip(parent, QStringLiteral("Dự án"), zip));
        QCOMPARE(out, parent + QStringLiteral("/Dự án"));
        QCOMPARE(readFile(out + QStringLiteral("/Báo cáo.txt")), QByteArray("báo cáo"));
        QCOMPARE(readFile(out + QStringLiteral("/Tài liệu/Hợp đồng.pdf")), QByteArray(200'000, 'x'));
        QCOMPARE(readFile(out + QStringLiteral("/liên kết/shared.txt")), QByteArray("shared"));
        QVERIFY(!QFileInfo(out + QStringLiteral("/bản sao.txt")).isSymLink());
        QVERIFY(QFileInfo(out + QStringLiteral("/Trống/Rỗng")).isDir());
        QVERIFY(QFileInfo(out + QStringLiteral("/run.sh")).permissions() & QFile::ExeOwner);
        QCOMPARE(QFileInfo(out + QStringLiteral("/Báo cáo.txt")).lastModified(), when);

        // The same name again gets " (1)".
        QCOMPARE(test::wait(service.extractZip(parent, QStringLiteral("Dự án"), zip)),
            parent + QStringLiteral("/Dự án (1)"));

        // Only a folder the service made for an archive is removed.
        writeFile(root() + QStringLiteral("/keep/other.zip"), "zip");
        test::wait(service.deleteTemp(root() + QStringLiteral("/keep/other.zip")));
        QVERIFY(QFileInfo::exists(root() + QStringLiteral("/keep/other.zip")));
        // deleteTemp leaves keep/other.zip, which is outside folder_zip, but removes the zip's own
        // folder, while folder_zip itself stays.
        test::wait(service.deleteTemp(zip));
        QVERIFY(!QFileInfo::exists(QFileInfo(zip).absolutePath()));
        QVERIFY(QFileInfo::exists(root() + QStringLiteral("/tmp/folder_zip")));
    }

    void progress_data()
    {
        // Columns are how many one-byte files to create, whether to add an empty sub-folder, and
        // the most progress reports allowed.
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("subFolder");
        QTest::addColumn<int>("maxReports");
        QTest::newRow("three files reach 1") << 3 << false << 3;
        QTest::newRow("a sub-folder keeps the end below 1") << 3 << true << 3;
        // With 1000 files at most 51 reports are allowed, so small steps must be merged into fewer
        // reports.
        QTest::newRow("many small files are thinned") << 1000 << false << 51;
    }

    void progress()
    {
        QFETCH(int, files);
        QFETCH(bool, subFolder);
        QFETCH(int, maxReports);
        const QString src = root() + QStringLiteral("/p");
        for (int i = 0; i < files; ++i)
            writeFile(src + QStringLiteral("/f%1").arg(i), "x");
        if (subFolder)
            QVERIFY(QDir().mkpath(src + QStringLiteral("/empty")));
        QList<double> seen;
        FolderArchiveService service(root() + QStringLiteral("/tmp"));
        test::wait(service.zipFolder(src, [&](double v) { seen << v; }));
        QVERIFY(!seen.isEmpty());
        QVERIFY(seen.size() <= maxReports);
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i] - seen[i - 1] >= FolderArchiveService::kProgressStep - 1e-12 || seen[i] >= 1.0);
        if (subFolder)
            QVERIFY(seen.last() < 1.0);
        else
            QCOMPARE(seen.last(), 1.0);
    }

    // Past 65535 entries the archive's directory is found through its ZIP64 record.
    void manyEntries()
    {
        const QString src = root() + QStringLiteral("/many");
        // 66 folders of 1000 empty files give 66000 files plus 66 folder entries, 66066 in all,
        // more than the 65535 a 16-bit count can hold.
        for (int d = 0; d < 66; ++d) {
            QDir().mkpath(src + QStringLiteral("/%1").arg(d));
            for (int i = 0; i < 1000; ++i)
                QFile(src + QStringLiteral("/%1/%2").arg(d).arg(i)).open(QIODevice::WriteOnly);
        }
        FolderArchiveService service(root() + QStringLiteral("/tmp"));
        // Both calls get a 120-second wait, and the last file, 65/999, must come back.
        const QString zip = test::wait(service.zipFolder(src), 120'000);
        const QString out = test::wait(service.extractZip(root(), QStringLiteral("back"), zip), 120'000);
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/65/999")));
    }

    void uniqueNames()
    {
        // Report is a folder and Report (1) is a file, so both names are taken and the next free
        // one is Report (2); a file counts as taken as well.
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/Report")));
        writeFile(root() + QStringLiteral("/Report (1)"), "file");
        QCOMPARE(FolderArchiveService::uniqueDirPath(root(), QStringLiteral("Report")),
            root() + QStringLiteral("/Report (2)"));
        // A received name is one segment of the parent.
        QCOMPARE(FolderArchiveService::uniqueDirPath(root(), QStringLiteral("../../x")), root() + QStringLiteral("/x"));
        // The name .. leaves no usable segment, so the name falls back to folder.
        QCOMPARE(FolderArchiveService::uniqueDirPath(root(), QStringLiteral("..")), root() + QStringLiteral("/folder"));
    }

    void scanCountsPlainFilesOnly()
    {
        // An empty tree scans to the default FolderScan. Two files of 5 and 2 bytes then give
        // FolderScan {2, 7}, with the link to two not counted. A missing folder throws
        // FolderArchiveError.
        FolderArchiveService service;
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/s/a/b")));
        QCOMPARE(test::wait(service.scan(root() + QStringLiteral("/s"))), FolderScan {});
        writeFile(root() + QStringLiteral("/s/a/one"), "12345");
        writeFile(root() + QStringLiteral("/s/two"), "12");
        QVERIFY(QFile::link(root() + QStringLiteral("/s/two"), root() + QStringLiteral("/s/link")));
        QCOMPARE(test::wait(service.scan(root() + QStringLiteral("/s"))), (FolderScan {2, 7}));
        QVERIFY_THROWS_EXCEPTION(FolderArchiveError, test::wait(service.scan(root() + QStringLiteral("/missing"))));
    }

    void targetInsideTheFolderIsRefused()
    {
        const QString src = root() + QStringLiteral("/f");
        writeFile(src + QStringLiteral("/a.txt"), "a");
        // The temporary folder lies inside src, so the archive would be written into the folder
        // being zipped, and zipFolder refuses with exactly this message.
        FolderArchiveService service(src + QStringLiteral("/tmp"));
        try {
            test::wait(service.zipFolder(src));
            QFAIL("zipped into itself");
        } catch (const FolderArchiveError& e) {
            QCOMPARE(e.message(), QStringLiteral("filename must not be within the directory being zipped"));
        }
        // Nothing but the empty timestamped folder is left.
        const QStringList left
            = QDir(src + QStringLiteral("/tmp/folder_zip")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QCOMPARE(left.size(), 1);
        QVERIFY(QDir(src + QStringLiteral("/tmp/folder_zip/") + left.first()).isEmpty());
    }

    void linkLoopsEnd()
    {
        // back points from a/ to the loop root and self points to the root itself, so following
        // links would go round without end. Only a/ and a/file.txt end up in the archive, and both
        // looping links are left out.
        const QString src = root() + QStringLiteral("/loop");
        writeFile(src + QStringLiteral("/a/file.txt"), "a");
        QVERIFY(QFile::link(src, src + QStringLiteral("/a/back")));
        QVERIFY(QFile::link(QStringLiteral("."), src + QStringLiteral("/self")));
        FolderArchiveService service(root() + QStringLiteral("/tmp"));
        const QString zip = test::wait(service.zipFolder(src));
        QStringList names;
        for (const ZipEntry& e : centralDirectory(zip))
            names << e.name;
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("a/"), QStringLiteral("a/file.txt")}));
    }

    void hostileArchivesWriteNothingOutside_data()
    {
        QTest::addColumn<QList<HostileEntry>>("entries");
        QTest::addColumn<QString>("message");
        // Each row's message is a prefix that the error must start with; the last row's empty
        // prefix lets any FolderArchiveError pass.
        QTest::newRow("zip-slip") << QList<HostileEntry> {{"ok.txt", {}}, {"../../evil.txt", {}}}
                                  << QStringLiteral("Path contains '..'");
        QTest::newRow("step inside the name")
            << QList<HostileEntry> {{"a/../../evil.txt", {}}} << QStringLiteral("Path contains '..'");
        QTest::newRow("absolute path") << QList<HostileEntry> {{"/tmp/evil-absolute.txt", {}}}
                                       << QStringLiteral("Path is absolute");
        QTest::newRow("link out of the folder")
            << QList<HostileEntry> {{"out", "../../"}} << QStringLiteral("Link target leaves the folder");
        QTest::newRow("absolute link") << QList<HostileEntry> {{"etc", "/etc"}} << QStringLiteral("Link target leaves");
        // here resolves to the extraction folder itself, so the target here/.. of up lands in its
        // parent.
        QTest::newRow("step after a link")
            << QList<HostileEntry> {{"here", "."}, {"up", "here/.."}} << QStringLiteral("Link target leaves");
        // d is a link to the extraction folder and d/evil.txt would be written through it; this
        // row only requires that extraction fails.
        QTest::newRow("write through a link") << QList<HostileEntry> {{"d", "."}, {"d/evil.txt", {}}} << QString();
    }

    void hostileArchivesWriteNothingOutside()
    {
        QFETCH(QList<HostileEntry>, entries);
        QFETCH(QString, message);
        const QString zip = root() + QStringLiteral("/hostile.zip");
        writeHostileZip(zip, entries);
        // The parent sits two levels below root, so an entry like ../../evil.txt resolves to
        // root/a/evil.txt, still inside the temporary folder where treeOf can find it.
        const QString parent = root() + QStringLiteral("/a/b");
        QVERIFY(QDir().mkpath(parent));
        FolderArchiveService service;
        try {
            test::wait(service.extractZip(parent, QStringLiteral("in"), zip));
            QFAIL("a hostile archive was extracted");
        } catch (const FolderArchiveError& e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
        // No name containing evil may exist anywhere under root, the absolute target must not
        // exist, and any link left in the output must resolve inside it.
        QCOMPARE(treeOf(root()).filter(QStringLiteral("evil")), QStringList());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil-absolute.txt")));
        for (const QString& path : treeOf(parent + QStringLiteral("/in")))
            QVERIFY2(!QFileInfo(parent + QStringLiteral("/in/") + path).isSymLink()
                    || QFileInfo(parent + QStringLiteral("/in/") + path)
                           .canonicalFilePath()
                           .startsWith(parent + QStringLiteral("/in")),
                qPrintable(path));
    }

    void linksInsideAreKept()
    {
        const QString zip = root() + QStringLiteral("/links.zip");
        // Links that stay inside are kept: sub/up points to ../top, which points to sub/file.txt,
        // so reading it gives evil, and top remains a link.
        writeHostileZip(
            zip, {{"sub/file.txt", {}}, {"sub/again", "file.txt"}, {"top", "sub/file.txt"}, {"sub/up", "../top"}});
        FolderArchiveService service;
        const QString out = test::wait(service.extractZip(root(), QStringLiteral("in"), zip));
        QCOMPARE(readFile(out + QStringLiteral("/sub/up")), QByteArray("evil"));
        QVERIFY(QFileInfo(out + QStringLiteral("/top")).isSymLink());
    }

    void damagedArchiveFailsWithTheLibrarysMessage()
    {
        const QString zip = root() + QStringLiteral("/broken.zip");
        // A local file signature followed by 300 filler bytes: the start of an archive with
        // nothing valid after it.
        writeFile(zip, QByteArray("PK\x03\x04", 4) + QByteArray(300, '\x7f'));
        FolderArchiveService service;
        try {
            test::wait(service.extractZip(root(), QStringLiteral("in"), zip));
            QFAIL("a damaged archive was extracted");
        } catch (const FolderArchiveError& e) {
            QVERIFY(!e.message().isEmpty());
        }
        // Only the archive and the in folder remain, and treeOf lists nothing inside in, so the
        // failed extraction wrote no files.
        QCOMPARE(treeOf(root()), QStringList({QStringLiteral("broken.zip"), QStringLiteral("in")}));
    }
};

QTEST_GUILESS_MAIN(TestFolderArchive)
#include "test_folder_archive.moc"
