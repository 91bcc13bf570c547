// The attachment cache: where files land, how they are found again, the saved-location index,
// interrupted and refused downloads, and HTML previews.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "src/core/services/file_download_service.h"
#include "src/core/services/http_transfer.h"
#include "support/coro_wait.h"
#include "support/scripted_server.h"
#include "support/temp_files.h"

using namespace tl;
using test::readFile;
using test::ScriptedRequest;
using test::ScriptedResponse;
using test::writeFile;

namespace {

// Lists every file under dir, hidden ones included, as sorted paths relative to it; folders
// themselves are not listed, so a tree of empty folders gives an empty list.
QStringList filesBelow(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Answers every connection with a head that promises more bytes than it sends, then hangs up.
class CutOffServer : public QTcpServer {
public:
    CutOffServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                // The reply is sent on the socket's readyRead: the request is discarded, 5000 of
                // the promised 100000 bytes are written, and the connection is closed, so the
                // client sees the body end early.
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(5000, 'p'));
                    s->flush();
                    s->disconnectFromHost();
                });
            }
        });
    }
};

} // namespace

class TestFileDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<test::ScriptedServer> server_;
    std::unique_ptr<FileDownloadService> service_;

    QString docs() const { return tmp_->filePath(QStringLiteral("docs")); }
    // Joins the server's base URL with a path such as /f/report.pdf.
    QString url(const char* path) const { return server_->url().toString() + QString::fromLatin1(path); }

private slots:
    // Runs before each test and replaces all three members. The new temporary folder holds docs,
    // where the attachment cache and its index live, and temp, where previews go. The server must
    // be listening before url() is used.
    void init()
    {
        tmp_ = std::make_unique<QTemporaryDir>();
        server_ = std::make_unique<test::ScriptedServer>();
        QVERIFY(server_->listen());
        service_ = std::make_unique<FileDownloadService>(docs(), tmp_->filePath(QStringLiteral("temp")));
    }

    void cachePaths()
    {
        const QString a = QStringLiteral("https://files.example.com/a/report.pdf");
        const QString b = QStringLiteral("https://files.example.com/b/report.pdf");
        // The cache folder is the first 12 hex characters of the MD5 of the URL, so a and b, which
        // share the file name report.pdf, land in different folders.
        const QString h
            = QString::fromLatin1(QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Md5).toHex().left(12));
        QCOMPARE(service_->localPathFor(a, QStringLiteral("report.pdf")),
            docs() + QStringLiteral("/attachments/") + h + QStringLiteral("/report.pdf"));
        QVERIFY(QFileInfo(service_->localPathFor(a, QStringLiteral("x"))).path()
            != QFileInfo(service_->localPathFor(b, QStringLiteral("x"))).path());
        // A name from a message stays one segment of its folder.
        for (const QString& hostile :
            {QStringLiteral("../../x"), QStringLiteral("..\\..\\x"), QStringLiteral("/etc/x")})
            QCOMPARE(service_->localPathFor(a, hostile),
                docs() + QStringLiteral("/attachments/") + h + QStringLiteral("/x"));
        // The name .. is reduced so that the file still sits directly in the URL's folder and not
        // in its parent.
        QCOMPARE(QFileInfo(service_->localPathFor(a, QStringLiteral(".."))).path(),
            docs() + QStringLiteral("/attachments/") + h);
    }

    void downloadFindAndFallBack()
    {
        // A 300000-byte body is served; before any download, resolveLocalPath finds nothing for
        // the URL.
        const QByteArray body(300'000, 'd');
        server_->on("GET", "/f/report.pdf", [&](const ScriptedRequest&) { return ScriptedResponse::text(200, body); });
        const QString u = url("/f/report.pdf");
        QVERIFY(!test::wait(service_->resolveLocalPath(u, QStringLiteral("report.pdf"))));

        QList<double> progress;
        // download writes into the cache path and returns it, and its last progress report is
        // exactly 1.0; afterwards resolveLocalPath finds that copy.
        const QString cached
            = test::wait(service_->download(u, QStringLiteral("report.pdf"), [&](double v) { progress << v; }));
        QCOMPARE(readFile(cached), body);
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(
            test::wait(service_->resolveLocalPath(u, QStringLiteral("report.pdf"))), std::optional<QString>(cached));

        // downloadToPath saves to a chosen path whose folder did not exist beforehand. It records
        // the URL in custom_paths.json, and resolveLocalPath then prefers that path to the cache
        // copy.
        const QString chosen = tmp_->filePath(QStringLiteral("Tải về/Báo cáo.pdf"));
        QCOMPARE(test::wait(service_->downloadToPath(u, chosen)), chosen);
        QCOMPARE(readFile(chosen), body);
        QCOMPARE(
            test::wait(service_->resolveLocalPath(u, QStringLiteral("report.pdf"))), std::optional<QString>(chosen));
        const QJsonObject index
            = QJsonDocument::fromJson(readFile(docs() + QStringLiteral("/attachments/custom_paths.json"))).object();
        QCOMPARE(index.value(u).toString(), chosen);

        // Deleted where it was saved: the cache copy; then nothing.
        QVERIFY(QFile::remove(chosen));
        QCOMPARE(
            test::wait(service_->resolveLocalPath(u, QStringLiteral("report.pdf"))), std::optional<QString>(cached));
        QVERIFY(QFile::remove(cached));
        QVERIFY(!test::wait(service_->resolveLocalPath(u, QStringLiteral("report.pdf"))));
        // No .part file is left anywhere under docs after the downloads.
        QCOMPARE(filesBelow(docs()).filter(QStringLiteral(".part")), QStringList());
    }

    void failedDownloadsLeaveNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("cut off mid-way") << QStringLiteral("cut");
        QTest::newRow("not found") << QStringLiteral("404");
        QTest::newRow("not a web address") << QStringLiteral("file");
    }

    void failedDownloadsLeaveNothing()
    {
        QFETCH(QString, kind);
        // Both servers run for every row and only the URL changes: a CutOffServer address, a path
        // that answers 404, or a file URL.
        CutOffServer cut;
        QVERIFY(cut.listen(QHostAddress::LocalHost));
        server_->on("GET", "/missing", [](const ScriptedRequest&) { return ScriptedResponse::text(404, "no"); });
        QString u;
        if (kind == QLatin1String("cut"))
            u = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(cut.serverPort());
        else if (kind == QLatin1String("404"))
            u = url("/missing");
        else
            u = QUrl::fromLocalFile(tmp_->filePath(QStringLiteral("secret"))).toString();
        // The secret file exists, so the file row fails because of its scheme and not because the
        // file is missing.
        writeFile(tmp_->filePath(QStringLiteral("secret")), "secret");
        // Both download and downloadToPath fail with HttpTransferError. Afterwards docs is empty,
        // neither mine.bin nor mine.bin.part exists, and the URL resolves to nothing.
        QVERIFY_THROWS_EXCEPTION(HttpTransferError, test::wait(service_->download(u, QStringLiteral("big.bin"))));
        QVERIFY_THROWS_EXCEPTION(
            HttpTransferError, test::wait(service_->downloadToPath(u, tmp_->filePath(QStringLiteral("mine.bin")))));
        QCOMPARE(filesBelow(docs()), QStringList());
        QVERIFY(!QFileInfo::exists(tmp_->filePath(QStringLiteral("mine.bin"))));
        QVERIFY(!QFileInfo::exists(tmp_->filePath(QStringLiteral("mine.bin.part"))));
        QVERIFY(!test::wait(service_->resolveLocalPath(u, QStringLiteral("big.bin"))));
    }

    void savedLocationIndex()
    {
        const QString indexFile = docs() + QStringLiteral("/attachments/custom_paths.json");
        // An index that is a JSON array instead of an object is read as holding no entries rather
        // than failing the lookup.
        writeFile(indexFile, "[\"not\", \"a map\"]");
        QVERIFY(!test::wait(service_->savedDirectoryFor(QStringLiteral("k"))));

        const QString folder = tmp_->filePath(QStringLiteral("extracted"));
        QVERIFY(QDir().mkpath(folder));
        test::wait(service_->rememberSavedPath(QStringLiteral("k"), folder));
        QCOMPARE(test::wait(service_->savedDirectoryFor(QStringLiteral("k"))), std::optional<QString>(folder));
        // A file is not a saved folder.
        writeFile(tmp_->filePath(QStringLiteral("plain")), "x");
        test::wait(service_->rememberSavedPath(QStringLiteral("f"), tmp_->filePath(QStringLiteral("plain"))));
        QVERIFY(!test::wait(service_->savedDirectoryFor(QStringLiteral("f"))));

        // Another window adds a member: kept when this one writes, seen here within 3 s.
        QJsonObject other = QJsonDocument::fromJson(readFile(indexFile)).object();
        other.insert(QStringLiteral("other"), folder);
        writeFile(indexFile, QJsonDocument(other).toJson());
        // Writing k2 after the other window's edit keeps other, so the service merges with the
        // file's current contents rather than overwriting it from its own copy.
        test::wait(service_->rememberSavedPath(QStringLiteral("k2"), folder));
        const QJsonObject now = QJsonDocument::fromJson(readFile(indexFile)).object();
        const QStringList keys = now.keys();
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
            (QSet<QString> {QStringLiteral("k"), QStringLiteral("f"), QStringLiteral("other"), QStringLiteral("k2")}));
        QJsonObject late = now;
        late.insert(QStringLiteral("late"), folder);
        writeFile(indexFile, QJsonDocument(late).toJson());
        // late was written straight after the service's own write, so the service still answers
        // from its held index and misses it; after kIndexFreshMs plus 100 ms it reads the file
        // again and finds late.
        QVERIFY(!test::wait(service_->savedDirectoryFor(QStringLiteral("late"))));
        QTest::qWait(int(FileDownloadService::kIndexFreshMs) + 100);
        QCOMPARE(test::wait(service_->savedDirectoryFor(QStringLiteral("late"))), std::optional<QString>(folder));
    }

    void charsetDeclaration_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QByteArray>("stored");
        // Each row pairs input HTML with the bytes stored. An existing charset declaration leaves
        // the input unchanged. Otherwise a utf-8 meta tag goes right after the head tag, whatever
        // its case or attributes, or at the very start when there is no head.
        QTest::newRow("declared in capitals")
            << QByteArray("<html><head><META CHARSET=\"windows-1258\"></head>x</html>")
            << QByteArray("<html><head><META CHARSET=\"windows-1258\"></head>x</html>");
        QTest::newRow("head in capitals with an attribute")
            << QByteArray("<HTML><HEAD lang=\"vi\"><title>Tiêu đề</title></HEAD></HTML>")
            << QByteArray("<HTML><HEAD lang=\"vi\"><meta charset=\"utf-8\"><title>Tiêu đề</title></HEAD></HTML>");
        QTest::newRow("fragment without a head")
            << QByteArray("<p>Chào</p>") << QByteArray("<meta charset=\"utf-8\"><p>Chào</p>");
        const QByteArray padding(2100, ' ');
        // The search for an existing declaration covers only the first 2048 characters, so a
        // charset mention after 2100 spaces does not count and the meta tag is still added.
        QTest::newRow("mentioned only after 2048 characters") << QByteArray("<head>") + padding
                + "charset" << QByteArray("<head><meta charset=\"utf-8\">") + padding + "charset";
        // The invalid byte 0xff becomes the UTF-8 replacement character, so the stored text is
        // valid UTF-8.
        QTest::newRow("malformed bytes are replaced")
            << QByteArray("<head>\xff") << QByteArray("<head><meta charset=\"utf-8\">\xef\xbf\xbd");
    }

    void charsetDeclaration()
    {
        QFETCH(QByteArray, html);
        QFETCH(QByteArray, stored);
        QCOMPARE(FileDownloadService::withCharsetDeclaration(html), stored);
    }

    void previewNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // Names ending in .htm or .html in any case are kept. Others get .html appended, including
        // htm with no dot, and leading path steps are dropped.
        QTest::newRow("capital HTM") << QStringLiteral("trang.HTM") << QStringLiteral("trang.HTM");
        QTest::newRow("html") << QStringLiteral("a.html") << QStringLiteral("a.html");
        QTest::newRow("no extension") << QStringLiteral("bao-cao") << QStringLiteral("bao-cao.html");
        QTest::newRow("short") << QStringLiteral("htm") << QStringLiteral("htm.html");
        QTest::newRow("path steps") << QStringLiteral("../../x.htm") << QStringLiteral("x.htm");
    }

    void previewNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(FileDownloadService::htmlPreviewName(name), file);
    }

    void htmlPreviewIsWrittenUnderTheTemporaryFolder()
    {
        server_->on(
            "GET", "/p.html", [](const ScriptedRequest&) { return ScriptedResponse::text(200, "<p>Xin chào</p>"); });
        const QString u = url("/p.html");
        const QString path = test::wait(service_->saveHtmlPreview(u, QStringLiteral("Trang")));
        // Previews go under temp/html_preview, in a folder named by cacheKey of the URL, and the
        // name Trang gains .html; the stored body also gains the utf-8 meta tag.
        QCOMPARE(path,
            tmp_->filePath(QStringLiteral("temp/html_preview/")) + FileDownloadService::cacheKey(u)
                + QStringLiteral("/Trang.html"));
        QCOMPARE(readFile(path), QByteArray("<meta charset=\"utf-8\"><p>Xin chào</p>"));
        // An ftp URL is refused with HttpTransferError.
        QVERIFY_THROWS_EXCEPTION(
            HttpTransferError, test::wait(service_->saveHtmlPreview(QStringLiteral("ftp://x/y"), QStringLiteral("y"))));
    }
};

QTEST_GUILESS_MAIN(TestFileDownload)
#include "test_file_download.moc"
