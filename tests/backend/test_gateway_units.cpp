// The gateway's request grammar and token checks, without a database.
#include "backend/gateway/jwt.h"
#include "backend/gateway/rest_query.h"
#include "backend/gateway/sign_in_throttle.h"

#include <QDateTime>
#include <QTest>

using namespace tl::backend;

// Data-driven QtTest cases. Each `_data` slot builds rows, and the slot of the same name reads
// them back with QFETCH, once for each row.
class GatewayUnits : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a select text with whether parseSelect should accept it. For accepted rows it
    // also gives the shape the parsed items render to: items joined by commas with no spaces,
    // "alias=" before the name, "!hint" after it, and embedded children in parentheses. A refused
    // row's shape is empty and is never compared.
    void select_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shape");
        // A null string is accepted and renders as a single star, the same shape as selecting
        // every column.
        QTest::newRow("empty") << QString() << true << "*";
        QTest::newRow("columns") << "id, content" << true << "id,content";
        QTest::newRow("message select") << "*, profiles!messages_sender_id_fkey(display_name, avatar_url, role), "
                                           "message_reactions(emoji, user_id, profiles(display_name, avatar_url))"
                                        << true
                                        << "*,profiles!messages_sender_id_fkey(display_name,avatar_url,role),message_"
                                           "reactions(emoji,user_id,profiles(display_name,avatar_url))";
        // The text writes the alias as "creator:", but the render lambda writes it as "creator=".
        // So this row checks that the alias is split off from the name and that the hint is kept
        // apart from both.
        QTest::newRow("alias") << "*, creator:profiles!calendar_events_created_by_fkey(id,display_name)" << true
                               << "*,creator=profiles!calendar_events_created_by_fkey(id,display_name)";
        // A quote, a semicolon, an unbalanced parenthesis and a "::" cast must each be refused.
        QTest::newRow("quote") << "id\"" << false << "";
        QTest::newRow("semicolon") << "id;drop" << false << "";
        QTest::newRow("unbalanced") << "profiles(id" << false << "";
        QTest::newRow("cast") << "id::text" << false << "";
    }

    void select()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, shape);
        RestError e;
        auto items = parseSelect(text, &e);
        // The result of parseSelect tests false on refusal, and then `e` carries the reason.
        QCOMPARE(bool(items), ok);
        if (!ok) {
            // Every refusal must be reported with status 400.
            QCOMPARE(e.status, 400);
            return;
        }
        // This is a std::function captured by reference, not an auto lambda, so that the lambda
        // can call itself for an embed's children.
        std::function<QString(const QList<SelectItem>&)> render = [&](const QList<SelectItem>& list) {
            QStringList out;
            for (const SelectItem& i : list) {
                // Star items carry no alias, name or hint, so they render as "*" alone.
                if (i.kind == SelectItem::Kind::Star) {
                    out << "*";
                    continue;
                }
                QString s = (i.alias.isEmpty() ? QString() : i.alias + "=") + i.name
                    + (i.hint.isEmpty() ? QString() : "!" + i.hint);
                if (i.kind == SelectItem::Kind::Embed)
                    s += "(" + render(i.children) + ")";
                out << s;
            }
            return out.join(',');
        };
        QCOMPARE(render(*items), shape);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        // A value is "operator.operand". "1" alone has no operator, "sql" is no known operator,
        // and "id;" is no valid column, so those rows are refused.
        QTest::newRow("eq") << "group_id"
                            << "eq.abc" << true;
        QTest::newRow("not in") << "id"
                                << "not.in.(a,b)" << true;
        QTest::newRow("is null") << "started_at"
                                 << "is.null" << true;
        QTest::newRow("unknown op") << "id"
                                    << "sql.1" << false;
        QTest::newRow("no op") << "id"
                               << "1" << false;
        QTest::newRow("bad column") << "id;"
                                    << "eq.1" << false;
        // An "or" value is a parenthesised, comma-separated list of conditions. It may contain
        // braces for the cs operand and nested and(...) groups.
        QTest::newRow("or") << "or"
                            << "(created_by.eq.U,assigned_to_ids.cs.{U},and(a.gt.1,b.lt.2))" << true;
        QTest::newRow("or unbalanced") << "or"
                                       << "(a.eq.1" << false;
        // nested(2) gives "(or(or(id.eq.1)))". Depth 8 must be accepted and depth 9 refused, so
        // the nesting limit lies between them. The 16000-deep row must be refused as well.
        const auto nested = [](int depth) {
            return "(" + QString("or(").repeated(depth) + "id.eq.1" + QString(")").repeated(depth) + ")";
        };
        QTest::newRow("or nested eight deep") << "or" << nested(8) << true;
        QTest::newRow("or nested nine deep") << "or" << nested(9) << false;
        QTest::newRow("or nested thousands deep") << "or" << nested(16000) << false;
    }

    void filters()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, ok);
        RestError e;
        // "or" keys go to parseLogic with the arguments true and false. Every other key goes to
        // parseFilter as a column and its condition.
        const bool parsed = key == "or" ? bool(parseLogic(true, false, value, &e)) : bool(parseFilter(key, value, &e));
        QCOMPARE(parsed, ok);
    }

    void arrayLiteralEscapes()
    {
        // Each element is double-quoted, so the comma in "b,c" stays inside its element. A quote
        // or a backslash inside an element is preceded by a backslash.
        const QByteArray expected = "{\"a\",\"b,c\",\"d\\\"e\",\"f\\\\g\"}";
        QCOMPARE(pgArrayLiteral({"a", "b,c", "d\"e", "f\\g"}), expected);
    }

    void tokens_data()
    {
        // expiresIn is added, in seconds, to the current time to give the "exp" claim. -1 makes
        // the token already expired when it is verified.
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<int>("error");
        QTest::newRow("valid") << 60 << false << int(Jwt::Error::None);
        QTest::newRow("expired") << -1 << false << int(Jwt::Error::Expired);
        QTest::newRow("tampered") << 60 << true << int(Jwt::Error::BadSignature);
    }

    void tokens()
    {
        QFETCH(int, expiresIn);
        QFETCH(bool, tamper);
        QFETCH(int, error);
        const QByteArray secret = "0123456789abcdef0123456789abcdef";
        QByteArray token = Jwt::sign(
            {{"sub", "u1"}, {"role", "authenticated"}, {"exp", QDateTime::currentSecsSinceEpoch() + expiresIn}},
            secret);
        // The payload (second dot-separated segment) is replaced by one for another subject,
        // base64url-encoded without padding. The header and signature are kept, so verify must
        // report BadSignature.
        if (tamper) {
            QList<QByteArray> parts = token.split('.');
            parts[1] = QByteArray("{\"sub\":\"u2\",\"role\":\"authenticated\"}")
                           .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            token = parts.join('.');
        }
        Jwt::Error e = Jwt::Error::None;
        auto claims = Jwt::verify(token, secret, &e);
        QCOMPARE(int(e), error);
        // Claims come back only when no error was reported.
        QCOMPARE(bool(claims), error == int(Jwt::Error::None));
        // A token with only two segments must fail.
        QVERIFY(!Jwt::verify("a.b", secret));
        // This header declares alg "none", is standard (not url) base64, and is followed by an
        // "e30" payload and an empty signature. verify must refuse it.
        const QByteArray none = QByteArray("{\"alg\":\"none\"}").toBase64() + ".e30.";
        QVERIFY(!Jwt::verify(none, secret));
    }

    void signInThrottle_data()
    {
        QTest::addColumn<int>("failures"); // by one account from one address
        QTest::addColumn<qint64>("laterMs"); // when the next attempt comes
        QTest::addColumn<QString>("attempt"); // same, other-account, other-address
        QTest::addColumn<bool>("allowed");
        QTest::newRow("under the account limit") << 4 << qint64(0) << "same" << true;
        QTest::newRow("at the account limit") << 5 << qint64(0) << "same" << false;
        // Account "a" is refused even from a new address, so its failures count against the
        // account whatever the address.
        QTest::newRow("same account from elsewhere") << 5 << qint64(0) << "other-address" << false;
        QTest::newRow("another account") << 5 << qint64(0) << "other-account" << true;
        // The window is 5 * 60 * 1000 = 300000 ms. The attempt comes at start + 5 + 300001, more
        // than a window after every failure.
        QTest::newRow("after the window") << 5 << qint64(5 * 60 * 1000 + 1) << "same" << true;
        // Seven failures spread over accounts u0..u6 from one address reach the address limit of
        // 7. A fresh account "b" from that address is then refused.
        QTest::newRow("address limit, any account") << 7 << qint64(0) << "other-account" << false;
    }

    void signInThrottle()
    {
        QFETCH(int, failures);
        QFETCH(qint64, laterMs);
        QFETCH(QString, attempt);
        QFETCH(bool, allowed);
        // The rows show the limits are 5 failures per account, 7 per address, and a window of
        // 300000 ms.
        SignInThrottle t(SignInThrottle::Limits {5, 7, 5 * 60 * 1000});
        const qint64 start = 1000000;
        // The address limit row spreads its failures over accounts, so no account reaches its own.
        for (int i = 0; i < failures; ++i)
            t.failed(failures > 5 ? QStringLiteral("u%1").arg(i) : QStringLiteral("a"), QStringLiteral("127.0.0.1"),
                start + i);
        const QString account = attempt == QLatin1String("other-account") ? QStringLiteral("b") : QStringLiteral("a");
        const QString address
            = attempt == QLatin1String("other-address") ? QStringLiteral("10.0.0.2") : QStringLiteral("127.0.0.1");
        // The attempt is timed just after the last failure (start + failures), plus the row's
        // delay.
        QCOMPARE(t.allowed(account, address, start + failures + laterMs), allowed);
    }

    // Two failures reach the account limit of 2. succeeded() must then clear the account so that
    // it is allowed again at time 4.
    void signInSuccessClearsTheAccount()
    {
        SignInThrottle t(SignInThrottle::Limits {2, 100, 60000});
        t.failed(QStringLiteral("a"), QStringLiteral("x"), 1);
        t.failed(QStringLiteral("a"), QStringLiteral("x"), 2);
        QVERIFY(!t.allowed(QStringLiteral("a"), QStringLiteral("x"), 3));
        t.succeeded(QStringLiteral("a"));
        QVERIFY(t.allowed(QStringLiteral("a"), QStringLiteral("x"), 4));
    }
};

QTEST_GUILESS_MAIN(GatewayUnits)
#include "test_gateway_units.moc"
