// The room gallery: the link scanner against its regular expression, and which rows become
// media, files and links.

#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

#include "src/features/chat/providers/chat_media_provider.h"

using namespace tl;

// A Qt Test case that checks scanWebLinks and trimLinkEnd against a reference regular expression
// and fixed strings, then feeds hand-built JSON rows to readMediaRows and readLinkRows and
// inspects the ChatMediaBundle they fill. Each slot ending in _data supplies rows that QtTest
// runs, one by one, through the slot of the same name.
class TestChatMedia : public QObject {
    Q_OBJECT

private slots:
    void scannerMatchesPattern_data()
    {
        // Rows only supply input; the expected list is computed from the reference pattern, so no
        // result is written out here.
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "xem https://example.vn/a?b=1 nhé";
        QTest::newRow("capitals") << "HTTPS://EXAMPLE.VN và Http://x.y";
        QTest::newRow("brackets") << "(https://a.vn/x) <http://b.vn>";
        QTest::newRow("empty after scheme") << "http:// https://ok.vn http://";
        QTest::newRow("glued") << "https://a.vnhttps://b.vn";
        QTest::newRow("httpss") << "httpss://no http:/no https:/no";
        QTest::newRow("html") << R"(<a href="https://x.vn/p">https://x.vn/p</a>)";
        QTest::newRow("unicode space") << QString("https://a.vn/\u00A0b https://c.vn\u2003d");
        QTest::newRow("none") << "không có liên kết";
    }
    void scannerMatchesPattern()
    {
        QFETCH(QString, text);
        static const QRegularExpression pattern(QStringLiteral(R"(https?://[^\s<>()]+)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        QStringList expected;
        for (auto it = pattern.globalMatch(text); it.hasNext();)
            expected << it.next().captured();
        QCOMPARE(scanWebLinks(text), expected);
    }

    // Every character of the basic plane ends a link exactly where the expression does.
    void scannerStopsWherePatternStops()
    {
        static const QRegularExpression pattern(QStringLiteral(R"(https?://[^\s<>()]+)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        // Code 0 and the surrogate range are skipped, because a lone surrogate is not a character
        // by itself.
        for (int c = 1; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            const QString text = QStringLiteral("https://a") + QChar(char16_t(c)) + QStringLiteral("b");
            const QString expected = pattern.match(text).captured();
            // value(0) gives an empty string when nothing is found, the same as captured() on a
            // failed match. The failure message is the code point in hex.
            if (scanWebLinks(text).value(0) != expected)
                QFAIL(qPrintable(QString::number(c, 16)));
        }
    }

    void trimLinkEnd_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("trimmed");
        // Trailing punctuation is stripped, whether one full stop or a run like "?!.;", while a
        // dot inside the path stays.
        QTest::newRow("full stop") << "https://a.vn."
                                   << "https://a.vn";
        QTest::newRow("run") << "https://a.vn/x?!.;"
                             << "https://a.vn/x";
        QTest::newRow("inside kept") << "https://a.vn/a.b"
                                     << "https://a.vn/a.b";
    }
    void trimLinkEnd()
    {
        QFETCH(QString, url);
        QFETCH(QString, trimmed);
        QCOMPARE(tl::trimLinkEnd(url), trimmed);
    }

    void mediaRows()
    {
        const auto file = [](const QString& url) {
            // Metadata for one PNG file at the given URL.
            return QJsonObject {{"file_name", "a.png"}, {"url", url}, {"mime_type", "image/png"}};
        };
        // m4 lists four files: valid, empty URL, a plain string, valid. Row one uses its metadata
        // directly as a single file. The remaining rows are hidden, have non-object metadata, lack
        // a url, are a non-media file, or are a video.
        const QJsonArray rows {
            QJsonObject {{"id", "m4"}, {"content_type", "image"}, {"created_at", "2026-03-02T03:00:00Z"},
                {"profiles", QJsonObject {{"display_name", "Lan"}}},
                {"metadata",
                    QJsonObject {{"files", QJsonArray {file("https://s/1"), file(""), "bad", file("https://s/4")}}}}},
            QJsonObject {{"id", "one"}, {"content_type", "image"}, {"metadata", file("https://s/one")}},
            QJsonObject {{"id", "hidden"}, {"content_type", "image"}, {"hidden_for", QJsonArray {"me"}},
                {"metadata", file("https://s/h")}},
            QJsonObject {{"id", "bad"}, {"content_type", "video"}, {"metadata", "x"}},
            QJsonObject {{"id", "nourl"}, {"content_type", "file"}, {"metadata", QJsonObject {{"file_name", "a"}}}},
            QJsonObject {{"id", "pdf"}, {"content_type", "file"},
                {"metadata", QJsonObject {{"file_name", "a.pdf"}, {"url", "https://s/pdf"}}}},
            QJsonObject {{"id", "vid"}, {"content_type", "video"}, {"metadata", file("https://s/v")}},
        };
        // Row one has no created_at and no profiles, so it takes this time and the default sender
        // name.
        const QDateTime now(QDate(2026, 3, 3), QTime(12, 0));
        ChatMediaBundle b;
        readMediaRows(rows, QString("me"), now, b);
        QStringList media;
        for (const auto& m : b.media)
            media << m.id;
        // Media ids keep the file's array index, so the fourth entry becomes m4_img3, not img1.
        // The hidden, bad and nourl rows produce nothing.
        QCOMPARE(media, QStringList({"m4_img0", "m4_img3", "one", "vid"}));
        QCOMPARE(b.media[0].senderName, "Lan");
        QCOMPARE(b.media[2].senderName, "Người dùng");
        QCOMPARE(b.media[2].createdAt, now);
        QVERIFY(b.media[3].isVideo());
        // nourl is also absent from files, since it has no url.
        QCOMPARE(b.files.size(), 1);
        QCOMPARE(b.files[0].id, "pdf");
    }

    void linkRows()
    {
        const QJsonArray rows {
            QJsonObject {{"id", "n"}, {"content", "Xem https://a.vn. Và HTTPS://B.VN/x!"}},
            QJsonObject {{"id", "h"}, {"content", "https://c.vn"}, {"hidden_for", QJsonArray {"me"}}},
            QJsonObject {{"id", "o"}, {"content", "cũ: https://a.vn"}},
        };
        ChatMediaBundle b;
        readLinkRows(rows, QString("me"), QDateTime::currentDateTime(), b);
        QCOMPARE(b.links.size(), 2);
        QCOMPARE(b.links[0].url, "https://a.vn");
        QCOMPARE(b.links[0].messageId, "n");
        QCOMPARE(b.links[1].url, "HTTPS://B.VN/x");
        ChatMediaBundle empty;
        // With no user id and empty arrays, nothing is added.
        readLinkRows({}, std::nullopt, QDateTime::currentDateTime(), empty);
        readMediaRows({}, std::nullopt, QDateTime::currentDateTime(), empty);
        QVERIFY(empty.links.isEmpty() && empty.media.isEmpty() && empty.files.isEmpty());
    }
};

// Runs without a GUI application; the moc include is needed because the Q_OBJECT class lives in
// this file.
QTEST_GUILESS_MAIN(TestChatMedia)
#include "test_chat_media.moc"
