// The invitation text, its due label and its card metadata.
#include "src/features/tasks/task_invite_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tl;

class TestTaskInviteMessage : public QObject {
    Q_OBJECT

private slots:
    void writesTheText_data()
    {
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<bool>("withDue");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new, high, due") << false << "high" << true
                                        << "📋 Bạn được giao nhiệm vụ mới: \"Báo cáo\" · Ưu tiên Cao · Hạn 23:30 31/12";
        QTest::newRow("added, low") << true << "low" << false
                                    << "📋 Bạn đã được thêm vào nhiệm vụ: \"Báo cáo\" · Ưu tiên Thấp";
        QTest::newRow("unknown priority") << false << "urgent" << false << "📋 Bạn được giao nhiệm vụ mới: \"Báo cáo\"";
    }
    void writesTheText()
    {
        QFETCH(bool, added);
        QFETCH(QString, priority);
        QFETCH(bool, withDue);
        QFETCH(QString, expected);
        const std::optional<QDateTime> due
            = withDue ? std::optional<QDateTime>(QDateTime(QDate(2026, 12, 31), QTime(23, 30))) : std::nullopt;
        QCOMPARE(buildTaskInviteMessage(added, due, priority, QStringLiteral("Báo cáo")), expected);
    }

    void writesTheMetadataInOrder()
    {
        const QDateTime due(QDate(2026, 12, 31), QTime(23, 30));
        const QByteArray md = buildTaskInviteMetadata(true, QStringLiteral("u2"), QStringLiteral("  CV-7 "),
            QStringLiteral("Mô tả"), due, QStringLiteral("urgent"), QStringLiteral("t1"), QStringLiteral("Việc"));
        const QByteArray head = "{\"kind\":\"task_invite\",\"v\":2,\"task_id\":\"t1\",\"task_title\":"
                                "\"Việc\",\"priority\":\"urgent\",\"assignee_id\":\"u2\",\"status\":\"pending\","
                                "\"due_date\":\"";
        QVERIFY2(md.startsWith(head), md.constData());
        const QJsonObject o = QJsonDocument::fromJson(md).object();
        QCOMPARE(o.value("due_date").toString(), due.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
        QCOMPARE(o.value("code").toString(), QStringLiteral("CV-7"));
        QCOMPARE(o.value("desc_preview").toString(), QStringLiteral("Mô tả"));
        QVERIFY(o.value("added").toBool());
        const QJsonObject plain = QJsonDocument::fromJson(
            buildTaskInviteMetadata(false, QStringLiteral("u2"), QStringLiteral(" "), std::nullopt, std::nullopt,
                QStringLiteral("low"), QStringLiteral("t1"), QStringLiteral("Việc")))
                                      .object();
        QVERIFY(!plain.contains("due_date") && !plain.contains("code") && !plain.contains("desc_preview")
            && !plain.contains("added"));
    }

    void cutsThePreviewByCodePoints_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("ellipsis");
        QTest::newRow("120") << QString(120, QLatin1Char('a')) << 120 << false;
        QTest::newRow("121") << QString(121, QLatin1Char('a')) << 121 << true;
        QTest::newRow("emoji counts once") << QStringLiteral("😀").repeated(121) << 121 << true;
    }
    void cutsThePreviewByCodePoints()
    {
        QFETCH(QString, description);
        QFETCH(int, points);
        QFETCH(bool, ellipsis);
        const QString preview = QJsonDocument::fromJson(
            buildTaskInviteMetadata(false, "u", std::nullopt, description, std::nullopt, "low", "t", "x"))
                                    .object()
                                    .value("desc_preview")
                                    .toString();
        QCOMPARE(preview.endsWith(QStringLiteral("…")), ellipsis);
        QCOMPARE(int(preview.toUcs4().size()), ellipsis ? 121 : points);
    }
};

QTEST_GUILESS_MAIN(TestTaskInviteMessage)
#include "test_task_invite_message.moc"
