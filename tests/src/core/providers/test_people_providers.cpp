// Reading of the people answers, the user-name rule, and what the providers do without a backend.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "support/coro_wait.h"

using namespace tl;

namespace {
// Parses a JSON literal and returns its top-level array; input that is not an array gives an empty
// QJsonArray.
QJsonArray array(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}
} // namespace

class TestPeopleProviders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The code decides; the English message only when the service sends no code.
    void signInFailureFollowsTheCode_data()
    {
        using Reason = SignInFailure::Reason;
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Reason>("reason");
        QTest::addColumn<QString>("shown");
        // Columns are the service code, the service message, the expected Reason and the text the
        // user sees; a recognised code shows a fixed auth_text string whatever message comes with
        // it.
        QTest::newRow("refused") << "invalid_credentials"
                                 << "Sai rồi" << Reason::WrongCredentials << auth_text::kWrongCredentials;
        QTest::newRow("banned") << "user_banned"
                                << "x" << Reason::Locked << auth_text::kLocked;
        QTest::newRow("unconfirmed") << "email_not_confirmed"
                                     << "x" << Reason::EmailNotConfirmed << auth_text::kEmailNotConfirmed;
        // An unrecognised code wins over a message that reads like a refusal: the reason stays
        // Other and the service text is shown unchanged.
        QTest::newRow("other code, familiar text")
            << "over_request_rate_limit"
            << "Invalid login credentials" << Reason::Other << "Invalid login credentials";
        // With an empty code the message is matched instead, and the banned row shows that the
        // capitalised BANNED is still recognised.
        QTest::newRow("no code, refused text")
            << ""
            << "Invalid login credentials" << Reason::WrongCredentials << auth_text::kWrongCredentials;
        QTest::newRow("no code, banned text") << ""
                                              << "User is BANNED" << Reason::Locked << auth_text::kLocked;
        QTest::newRow("no code, other text") << ""
                                             << "Lỗi lạ" << Reason::Other << "Lỗi lạ";
    }
    void signInFailureFollowsTheCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(SignInFailure::Reason, reason);
        QFETCH(QString, shown);
        // Status 400 is the same in every row, so only code and message vary; isRefusal must be
        // true exactly when the reason is WrongCredentials.
        const SignInFailure failure = signInFailureOf(supabase::AuthError(message, 400, code));
        QCOMPARE(int(failure.reason), int(reason));
        QCOMPARE(failure.message, shown);
        QCOMPARE(failure.isRefusal(), reason == SignInFailure::Reason::WrongCredentials);
    }

    void memberRoles_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("role");
        // Each row is one member row joining a group role with its profile. A string group role
        // replaces the profile's role, except that a bot profile stays bot. With no group role, or
        // a null one, the result is member, even when the profile says admin.
        QTest::newRow("member role wins") << R"([{"role":"admin","profiles":{"id":"u","role":"member"}}])"
                                          << "admin";
        QTest::newRow("no member role") << R"([{"profiles":{"id":"u","role":"admin"}}])"
                                        << "member";
        QTest::newRow("null member role") << R"([{"role":null,"profiles":{"id":"u"}}])"
                                          << "member";
        QTest::newRow("bot stays bot") << R"([{"role":"admin","profiles":{"id":"u","role":"bot"}}])"
                                       << "bot";
        QTest::newRow("profile without role") << R"([{"role":"admin","profiles":{"id":"u"}}])"
                                              << "admin";
    }
    void memberRoles()
    {
        QFETCH(QString, rows);
        QFETCH(QString, role);
        const QList<Profile> members = readGroupMembers(array(rows.toUtf8().constData()));
        QCOMPARE(members.size(), 1);
        QCOMPARE(members.first().id, QStringLiteral("u"));
        QCOMPARE(members.first().role.text(), role);
    }

    void memberListsKeepTheBackendsOrderAndFailWhole()
    {
        // An empty array gives an empty list, and two members come back in the order given, b
        // before a, not sorted by id or role.
        QVERIFY(readGroupMembers({}).isEmpty());
        const auto two = readGroupMembers(array(R"([{"role":"member","profiles":{"id":"b"}},
                                                    {"role":"admin","profiles":{"id":"a"}}])"));
        QCOMPARE(two.size(), 2);
        QCOMPARE(two[0].id, QStringLiteral("b"));
        // A member whose profile cannot be read fails the whole list.
        QVERIFY_THROWS_EXCEPTION(
            std::exception, readGroupMembers(array(R"([{"role":"member","profiles":{"id":"b"}},{"role":"admin"}])")));
        // A numeric id (5) also throws rather than skipping that member.
        QVERIFY_THROWS_EXCEPTION(std::exception, readGroupMembers(array(R"([{"role":"member","profiles":{"id":5}}])")));
    }

    void departments()
    {
        // Rows without a string user_id or a string department are dropped. Of the two rows for a,
        // the later one wins, so the map holds one entry, a mapped to Kỹ thuật.
        const auto map = readDepartments(array(R"([{"user_id":"a","department":"Kế toán"},
                                                  {"user_id":"b","department":7},
                                                  {"user_id":"a","department":"Kỹ thuật"},
                                                  {"user_id":null,"department":"X"},
                                                  {"department":"Y"}])"));
        QCOMPARE(map.size(), 1);
        QCOMPARE(map.value("a"), QStringLiteral("Kỹ thuật"));
    }

    void usernameRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        // The rows mark the bounds: 2 and 31 characters fail while 3 and 30 pass, accented letters
        // with . _ - and an ASCII digit pass, and a blank, ! or a non-ASCII digit fails.
        QTest::newRow("two characters") << "ab" << false;
        QTest::newRow("blank inside") << "nv an" << false;
        QTest::newRow("exclamation") << "nvan!" << false;
        QTest::newRow("thirty-one") << QString(31, QLatin1Char('a')) << false;
        QTest::newRow("thirty") << QString(30, QLatin1Char('a')) << true;
        QTest::newRow("three") << "abc" << true;
        QTest::newRow("vietnamese with marks") << "Nguyễn.Văn_Ân-2" << true;
        QTest::newRow("non-ascii digit") << "ab٣" << false;
    }
    void usernameRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        // Uses hasMatch, so for the nvan! row to fail the pattern must reject the whole string
        // rather than find a valid run inside it.
        QCOMPARE(usernamePattern().match(name).hasMatch(), ok);
    }

    void withoutBackendOrUser()
    {
        // No backend client at all: whatever would query fails, what must not query does not.
        state::ProviderContainer c;
        QVERIFY(!c.read(authControllerProvider).session);
        QVERIFY(!c.read(authControllerProvider).isLoading);
        QVERIFY(!c.read(currentUserIdProvider));
        // Providers that can answer without a query give their empty value: false for board
        // membership, nullopt for a profile or an e-mail, and an empty department map;
        // allProfilesProvider throws instead.
        QCOMPARE(tl::test::wait(c.future(isBoardMemberProvider)), false);
        QCOMPARE(tl::test::wait(c.future(profileByIdProvider(QString()))), std::optional<Profile>());
        QVERIFY(tl::test::wait(c.future(userDepartmentsProvider)).isEmpty());
        QCOMPARE(tl::test::wait(c.future(userEmailProvider(QStringLiteral("x")))), std::optional<QString>());
        QVERIFY_THROWS_EXCEPTION(std::exception, tl::test::wait(c.future(allProfilesProvider)));
        auto* auth = c.notifier(authControllerProvider);
        // Without a backend, sign-in reports NoConnection with its fixed text, while setUsername,
        // setAvatarUrl and deleteAccount each return the session-expired text instead of throwing.
        const auto failure = tl::test::wait(auth->signIn(QStringLiteral("nv.an"), QStringLiteral("x")));
        QVERIFY(failure && failure->reason == SignInFailure::Reason::NoConnection);
        QCOMPARE(failure->message, auth_text::kNoConnection);
        QCOMPARE(tl::test::wait(auth->setUsername(QStringLiteral("abc"))),
            std::optional<QString>(auth_text::kSessionExpired));
        QCOMPARE(tl::test::wait(auth->setAvatarUrl(std::nullopt)), std::optional<QString>(auth_text::kSessionExpired));
        QCOMPARE(tl::test::wait(auth->deleteAccount()), std::optional<QString>(auth_text::kSessionExpired));
    }
};

QTEST_MAIN(TestPeopleProviders)
#include "test_people_providers.moc"
