// The participants picker: who is listed, search over folded names and departments, the choice
// kept across searches (also people not shown), and what comes back.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/calendar/widgets/participants_picker.h"

using namespace tl;

namespace {
// Builds a profile with only id, name, role and status set; the defaults make an active member, so
// the person is listed unless a test passes another role or status.
Profile person(const QString& id, const QString& name, ProfileRole role = ProfileRole::Member,
    AccountStatus status = AccountStatus::Active)
{
    Profile p;
    p.id = id;
    p.displayName = name;
    p.role = role;
    p.status = status;
    return p;
}
// An empty id becomes std::nullopt rather than an empty QString, which lets a test feed an entry
// without an id; the last two fields stay empty.
MiniProfile mini(const QString& id, const QString& name)
{
    return MiniProfile {id.isEmpty() ? std::nullopt : std::optional<QString>(id), name, std::nullopt, std::nullopt};
}
// Flattens people to their ids in order, with a missing id as an empty QString, so one QCOMPARE
// checks both who is chosen and in what order.
QStringList ids(const QList<MiniProfile>& people)
{
    QStringList out;
    for (const MiniProfile& p : people)
        out << p.id.value_or(QString());
    return out;
}
} // namespace

class TestParticipantsPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<state::ProviderContainer> container_;

    // A tap on the painted row of that name, as the user makes it.
    static void tap(ParticipantsList* list, const QString& name)
    {
        // rowRect gives the painted rectangle of the named row; an empty one means the row is not
        // on screen, and the check fails with the name as its message.
        const QRect r = list->rowRect(name);
        QVERIFY2(!r.isEmpty(), qPrintable(name));
        QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, r.center());
        // Lets the click's effects, such as the tick and the count label, run before the caller
        // checks them.
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QWidget> window_;
    // When set, the profiles provider throws instead of returning, which drives the load-error
    // path; failedListSaysSo clears it again.
    bool profilesFail_ = false;

    // Each call replaces the container and window, so every test starts fresh: the current user is
    // "me", six profiles come back (a bot and a disabled account among them) and departments are
    // known only for a, b and c. The list returned is owned by window_.
    ParticipantsList* open(const QList<MiniProfile>& current)
    {
        container_ = std::make_unique<state::ProviderContainer>();
        container_->overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>("me"); });
        // Captures this so profilesFail_ is read when the provider runs, not when it is installed.
        container_->overrideWith(allProfilesProvider, [this](state::Ref&) -> QCoro::Task<QList<Profile>> {
            if (profilesFail_)
                throw std::runtime_error("offline");
            co_return QList<Profile> {person("a", "Đặng Văn Giang"), person("me", "Tôi"), person("b", "Lê Quang Cường"),
                person("bot", "Bot Thông báo", ProfileRole::Bot),
                person("off", "Người nghỉ", ProfileRole::Member, AccountStatus::Disabled),
                person("c", "Trần Thị Bình")};
        });
        container_->overrideWith(userDepartmentsProvider, [](state::Ref&) -> QCoro::Task<QHash<QString, QString>> {
            co_return QHash<QString, QString> {{"a", "Kỹ thuật"}, {"b", "Kỹ thuật"}, {"c", "Kế toán"}};
        });
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get());
        // Parented to window_, so resetting window_ in cleanup deletes the list as well.
        auto* list = new ParticipantsList(*container_, current, window_.get());
        list->resize(420, 600);
        window_->show();
        return list;
    }

private Q_SLOTS:
    // The window, and with it the list built on container_, goes before the container it reads
    // from.
    void cleanup()
    {
        window_.reset();
        container_.reset();
    }

    void listsActiveColleaguesOnly()
    {
        ParticipantsList* list = open({mini("me", "Tôi"), mini("bot", "Bot"), mini("", "không id")});
        // QTRY because profiles arrive through an awaited task; of six profiles only the three
        // active members other than "me" stay, in the order the provider gave them.
        QTRY_COMPARE(list->shownNames(), (QStringList {"Đặng Văn Giang", "Lê Quang Cường", "Trần Thị Bình"}));
        // Hidden people of the input stay chosen and counted; entries without an id are dropped.
        QCOMPARE(ids(list->picked()), (QStringList {"me", "bot"}));
        // Both labels count the two kept ids, not the three entries passed in.
        QCOMPARE(list->countLabel()->text(), QStringLiteral("Đã chọn 2 người"));
        QCOMPARE(list->doneButton()->text(), QStringLiteral("Xong (2)"));
    }

    void searchFoldsBothSides_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("accents typed") << "Cường" << QStringList {"Lê Quang Cường"};
        QTest::newRow("without accents") << "cuong" << QStringList {"Lê Quang Cường"};
        // Departments are folded too: "ky thuat" matches a and b through their shared department,
        // while c's differs.
        QTest::newRow("department") << "ky thuat" << QStringList {"Đặng Văn Giang", "Lê Quang Cường"};
        // A query of spaces alone counts as empty and shows everyone.
        QTest::newRow("spaces only") << "   " << QStringList {"Đặng Văn Giang", "Lê Quang Cường", "Trần Thị Bình"};
        QTest::newRow("nobody") << "xyz" << QStringList {};
    }
    void searchFoldsBothSides()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        ParticipantsList* list = open({});
        // Waits for the three rows before typing, so the filter runs on the loaded list and not on
        // an empty one.
        QTRY_COMPARE(list->shownNames().size(), 3);
        list->searchField()->setText(typed);
        // No QTRY here: the test expects filtering to happen at once on setText.
        QCOMPARE(list->shownNames(), shown);
        // The message stays empty while any row shows and carries the not-found text only when
        // none match.
        QCOMPARE(list->message(), shown.isEmpty() ? QStringLiteral("Không tìm thấy ai phù hợp.") : QString());
    }

    void choiceOrderAndHiddenChoices()
    {
        // c starts chosen from the input, before any tap.
        ParticipantsList* list = open({mini("c", "Trần Thị Bình")});
        QTRY_COMPARE(list->shownNames().size(), 3);
        tap(list, QStringLiteral("Đặng Văn Giang"));
        // a, ticked while unfiltered, must stay chosen once the search hides it.
        list->searchField()->setText(QStringLiteral("cuong"));
        tap(list, QStringLiteral("Lê Quang Cường"));
        // Order is the order of choosing: c from the input, then a, then b.
        QCOMPARE(ids(list->picked()), (QStringList {"c", "a", "b"}));
        // Unticked and ticked again moves to the end.
        list->searchField()->clear();
        // Clearing the search brings c back so it can be tapped; the first tap unticks it, the
        // second ticks it again and moves it behind a and b.
        tap(list, QStringLiteral("Trần Thị Bình"));
        tap(list, QStringLiteral("Trần Thị Bình"));
        std::optional<QList<MiniProfile>> got;
        // Captures by reference because the signal fires during the click below, while got is
        // still in scope.
        connect(list, &ParticipantsList::finished, this, [&](auto v) { got = v; });
        QTest::mouseClick(list->doneButton(), Qt::LeftButton);
        QVERIFY(got);
        QCOMPARE(ids(*got), (QStringList {"a", "b", "c"}));
    }

    void failedListSaysSo()
    {
        profilesFail_ = true;
        ParticipantsList* list = open({});
        // The thrown error surfaces as a load-failure message and no rows.
        QTRY_COMPARE(list->message(), QStringLiteral("Không tải được danh sách nhân sự."));
        QVERIFY(list->shownNames().isEmpty());
        // The flag is a member that outlives this test function, so it is reset for the tests
        // after it.
        profilesFail_ = false;
    }
};

QTEST_MAIN(TestParticipantsPicker)
#include "test_participants_picker.moc"
