// The object store's signature and object names.
#include <QCryptographicHash>
#include <QTest>

#include "src/core/utils/object_store_signing.h"

using namespace tl;

class TestObjectStoreSigning : public QObject {
    Q_OBJECT

private slots:
    // A vector computed independently (Python's hmac and hashlib) from the steps of the signature.
    void signatureMatchesAFixedVector()
    {
        s3::SigningInput in;
        in.host = QStringLiteral("s3.example.com");
        in.region = QStringLiteral("ap-southeast-1");
        in.accessKeyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
        in.signingSecret = "AWS4wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
        in.requestPath = QStringLiteral("/teamlume-files/chat/g1/1738367999000_Bao_cao_Quy_1.xlsx");
        in.mimeType = QStringLiteral("application/octet-stream");
        in.payloadHash = QCryptographicHash::hash(QByteArray("Xin ch\xc3\xa0o"), QCryptographicHash::Sha256).toHex();
        in.now = QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59), Qt::UTC);
        QCOMPARE(in.payloadHash, QByteArray("117ae605a3a02bf47978fba60ef2bf4a08a73eb34b0124d9a1a088c8cab6d9de"));

        const auto headers = s3::buildSigV4Headers(in);
        QCOMPARE(headers.size(), 4);
        QCOMPARE(headers[0], qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
        QCOMPARE(headers[1], qMakePair(QByteArray("x-amz-date"), QByteArray("20250131T235959Z")));
        QCOMPARE(headers[2], qMakePair(QByteArray("x-amz-content-sha256"), in.payloadHash));
        QCOMPARE(headers[3].second,
            QByteArray("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20250131/ap-southeast-1/s3/aws4_request, "
                       "SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date, "
                       "Signature=6f3a4c6c04caec930cb068cf121f7d7bef9789d7d49efc3394357a735354de57"));
        // The query line stays empty and the headers block ends in a blank line.
        QVERIFY(s3::canonicalRequest(in).contains("xlsx\n\ncontent-type:application/octet-stream\n"));
        QVERIFY(s3::canonicalRequest(in).contains("x-amz-date:20250131T235959Z\n\ncontent-type;host;"));
    }

    void dateTimeIsPadded()
    {
        QCOMPARE(
            s3::fmtDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)), QStringLiteral("20260304T050607Z"));
        // A local time is written in UTC.
        const QDateTime plus7(QDate(2026, 1, 1), QTime(6, 0, 0), Qt::OffsetFromUTC, 7 * 3600);
        QCOMPARE(s3::fmtDateTime(plus7), QStringLiteral("20251231T230000Z"));
    }

    void transliteration_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ascii");
        QTest::newRow("vietnamese report")
            << QStringLiteral("Báo cáo Quý 1.xlsx") << QStringLiteral("Bao_cao_Quy_1.xlsx");
        QTest::newRow("upper-case letters keep their case")
            << QStringLiteral("ĐỀ ÁN Ệ.pdf") << QStringLiteral("DE_AN_E.pdf");
        QTest::newRow("lower-case d") << QStringLiteral("đường.txt") << QStringLiteral("duong.txt");
        QTest::newRow("only other scripts") << QStringLiteral("文件") << QStringLiteral("file");
        QTest::newRow("other script with extension") << QStringLiteral("文件.pdf") << QStringLiteral("__.pdf");
        QTest::newRow("empty") << QString() << QStringLiteral("file");
        QTest::newRow("emoji: one _ per half of the pair") << QStringLiteral("a😀b") << QStringLiteral("a__b");
        QTest::newRow("decomposed accent follows its base")
            << QStringLiteral("e\u0301.txt") << QStringLiteral("e_.txt");
        QTest::newRow("path characters") << QStringLiteral("../x y/z") << QStringLiteral(".._x_y_z");
        QTest::newRow("kept punctuation") << QStringLiteral("a-b_c.D9") << QStringLiteral("a-b_c.D9");
    }

    void transliteration()
    {
        QFETCH(QString, name);
        QFETCH(QString, ascii);
        QCOMPARE(s3::toAsciiFilename(name), ascii);
    }

    void objectKey()
    {
        QCOMPARE(s3::objectKey(QStringLiteral("chat/g-1"), 1700000000123, QStringLiteral("Báo cáo Quý 1.xlsx")),
            QStringLiteral("chat/g-1/1700000000123_Bao_cao_Quy_1.xlsx"));
    }
};

QTEST_GUILESS_MAIN(TestObjectStoreSigning)
#include "test_object_store_signing.moc"
