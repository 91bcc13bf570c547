// Uploads, downloads and the web API against the local backend.
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "backend/backend_client.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/services/api_service.h"
#include "src/core/services/file_download_service.h"
#include "src/core/services/s3_service.h"
#include "support/coro_wait.h"

using namespace tl;
namespace bt = tl::backend::test;

namespace {

// Streams the file through SHA-256; a file that cannot be opened gives an empty result, which
// never equals a real digest.
QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

} // namespace

class TestUploadsE2E : public QObject {
    Q_OBJECT

    bt::Env env_;
    // One temporary directory for the whole run; each test downloads into its own subfolder.
    std::unique_ptr<QTemporaryDir> tmp_;

    // What scripts/run passes: the local backend's object store, path-style on its own address.
    ObjectStoreSettings store(QByteArray secret = {}) const
    {
        ObjectStoreSettings s;
        s.endpoint = QUrl(env_.url);
        s.publicBase = env_.url + QStringLiteral("/teamlume-files");
        s.region = env_.s3Region;
        s.accessKeyId = env_.s3AccessKey;
        // "AWS4" is put before the secret, as AWS Signature Version 4 key derivation starts. A
        // non-empty argument replaces the real secret, so requests are signed wrongly.
        s.signingSecret = "AWS4" + (secret.isEmpty() ? env_.s3SecretKey : secret);
        return s;
    }

    // Signs in against the local backend with the anon key; a failed sign-in throws out of this
    // helper, which the last check in webApiAgainstTheBackend relies on.
    std::unique_ptr<supabase::SupabaseClient> signedInClient(const QString& email, const QString& password)
    {
        supabase::ClientOptions options;
        options.url = QUrl(env_.url);
        options.anonKey = QString::fromLatin1(env_.anonKey);
        auto client = std::make_unique<supabase::SupabaseClient>(options);
        test::wait(client->initialize());
        test::wait(client->auth().signInWithPassword(email, password));
        return client;
    }

private slots:
    void initTestCase()
    {
        env_ = bt::Env::load();
        // A failed check in initTestCase stops the whole run instead of failing every case one by
        // one.
        QVERIFY2(env_.ok && !env_.s3SecretKey.isEmpty(), "backend-test.env is missing (fixture tlb_backend)");
        tmp_ = std::make_unique<QTemporaryDir>();
    }

    void hundredMebibytesUploadAndDownloadIdentical()
    {
        // 100 MiB is 104,857,600 bytes.
        QByteArray body(100 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char((i * 2654435761u) >> 13);
        S3Service s3(store());
        QList<double> progress;
        FileMetadata meta;
        try {
            // Two minutes are allowed for the upload; the callback records each progress fraction
            // it is given.
            meta = test::wait(s3.upload(body, QStringLiteral("Tài liệu lớn.bin"), QStringLiteral("chat/e2e"),
                                  QStringLiteral("application/octet-stream"), [&](double v) { progress << v; }),
                120'000);
        } catch (const std::exception& e) {
            // An exception is turned into a test failure with its message instead of escaping the
            // slot.
            QFAIL(e.what());
        }
        // The last reported progress is exactly 1.0.
        QCOMPARE(progress.last(), 1.0);
        QVERIFY(meta.url.startsWith(env_.url + QStringLiteral("/teamlume-files/chat/e2e/")));
        // The object name ends with the file name without diacritics and with spaces turned into
        // underscores: "Tài liệu lớn.bin" ends as "_Tai_lieu_lon.bin".
        QVERIFY(meta.url.endsWith(QStringLiteral("_Tai_lieu_lon.bin")));

        FileDownloadService downloads(tmp_->filePath(QStringLiteral("docs")), tmp_->filePath(QStringLiteral("temp")));
        const QString path = test::wait(downloads.download(meta.url, meta.fileName), 120'000);
        // The downloaded file keeps the original name, diacritics and spaces included.
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Tài liệu lớn.bin"));
        QCOMPARE(sha256Of(path), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
        // Asking again for the same URL and name finds the file already downloaded.
        QCOMPARE(test::wait(downloads.resolveLocalPath(meta.url, meta.fileName)), std::optional<QString>(path));
    }

    void wrongSecretIsRefused()
    {
        S3Service s3(store("not-the-secret"));
        // A large body is refused on its head, before it has all gone out.
        for (const qsizetype size : {qsizetype(1), qsizetype(16 * 1024 * 1024)}) {
            // A 1 byte and a 16 MiB body must both be refused with status 403, thrown as
            // HttpTransferError.
            try {
                test::wait(s3.upload(QByteArray(size, 'x'), QStringLiteral("a.txt"), QStringLiteral("chat/e2e"),
                    QStringLiteral("text/plain")));
                QFAIL("an upload with a wrong signature was stored");
            } catch (const HttpTransferError& e) {
                QCOMPARE(e.status(), 403);
            }
        }
    }

    void twoUploadsInOneMillisecondKeepTwoObjects()
    {
        S3Service s3(store());
        // Both uploads start before either is awaited, so they can share a millisecond; their URLs
        // must still differ and each object must keep its own body.
        auto first = s3.upload(
            "first", QStringLiteral("cùng tên.txt"), QStringLiteral("chat/e2e"), QStringLiteral("text/plain"));
        auto second = s3.upload(
            "second", QStringLiteral("cùng tên.txt"), QStringLiteral("chat/e2e"), QStringLiteral("text/plain"));
        const FileMetadata a = test::wait(std::move(first));
        const FileMetadata b = test::wait(std::move(second));
        QVERIFY(a.url != b.url);
        FileDownloadService downloads(tmp_->filePath(QStringLiteral("docs2")), tmp_->filePath(QStringLiteral("temp")));
        QFile fa(test::wait(downloads.download(a.url, a.fileName)));
        QFile fb(test::wait(downloads.download(b.url, b.fileName)));
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), QByteArray("first"));
        QCOMPARE(fb.readAll(), QByteArray("second"));
    }

    void webApiAgainstTheBackend()
    {
        auto admin = signedInClient(QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
        ApiService api(QUrl(env_.url), admin.get(), nullptr);
        // A unique address each run, so a rerun never meets an account left by an earlier one.
        const QString email = bt::uniqueName(QStringLiteral("apitest")) + QStringLiteral("@teamlume.local");
        const QString id = test::wait(api.createUser(
            QStringLiteral("Người Thử API"), email, QStringLiteral("MatKhau@2026"), ProfileRole::Member));
        QVERIFY(!id.isEmpty());
        // The admin can read the new user's e-mail.
        QCOMPARE(test::wait(api.getUserEmail(id)), std::optional<QString>(email));
        try {
            // A second account with the same e-mail is refused with an ApiError carrying this
            // exact message.
            test::wait(
                api.createUser(QStringLiteral("Trùng"), email, QStringLiteral("MatKhau@2026"), ProfileRole::Member));
            QFAIL("a second account with one e-mail");
        } catch (const ApiError& e) {
            QCOMPARE(e.message(), QStringLiteral("Email đã được sử dụng"));
        }

        auto member = signedInClient(email, QStringLiteral("MatKhau@2026"));
        ApiService asMember(QUrl(env_.url), member.get(), nullptr);
        // The same lookup made as the member gives no e-mail.
        QVERIFY(!test::wait(asMember.getUserEmail(id)));
        try {
            // A member's attempt to create an account is refused with its own ApiError message.
            test::wait(asMember.createUser(QStringLiteral("X"), QStringLiteral("x@teamlume.local"),
                QStringLiteral("MatKhau@2026"), ProfileRole::Member));
            QFAIL("a member created an account");
        } catch (const ApiError& e) {
            QCOMPARE(e.message(), QStringLiteral("Chỉ quản trị viên được tạo tài khoản"));
        }
        // After the member deletes its own account, signing in with it again throws.
        test::wait(asMember.deleteAccount());
        QVERIFY_THROWS_EXCEPTION(std::exception, signedInClient(email, QStringLiteral("MatKhau@2026")));
    }
};

// QTEST_MAIN, unlike the GUI-less main in the other tests, starts a full application object.
QTEST_MAIN(TestUploadsE2E)
#include "test_uploads_e2e.moc"
