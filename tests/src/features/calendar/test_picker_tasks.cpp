// The awaited recurrence and participants pickers: what the awaiting caller gets when the user
// picks, cancels or the window goes away, and that a caller who drops the task leaves nothing
// behind that touches freed memory once the sheet, the window or the opening widget goes (run
// under valgrind or the sanitizer build to see such faults).
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/calendar/widgets/participants_picker.h"
#include "src/features/calendar/widgets/recurrence_picker.h"

using namespace tl;

// Makes std::optional<EventRecurrence> known to Qt's meta-type system so Qt can carry it.
Q_DECLARE_METATYPE(std::optional<EventRecurrence>)

namespace {
// Which picker a data row drives.
enum class Helper { Recurrence, Participants };
// How the open sheet ends: the user picks or cancels, or its window or opener goes away.
enum class Ending { Pick, Cancel, Escape, CloseWindow, DeleteWindow, DeleteOpenerThenPick };

// Fixed anchor passed to the recurrence picker, so its end-date presets are the same on every run.
const QDateTime kAnchor(QDate(2026, 5, 31), QTime(9, 0));

Profile person(const QString& id, const QString& name)
{
    Profile p;
    p.id = id;
    p.displayName = name;
    p.role = ProfileRole::Member;
    p.status = AccountStatus::Active;
    return p;
}

// Awaits the picker and writes its result into *out, so out->has_value() tells that the task
// finished while the inner optional tells whether something was picked; *out must outlive the
// task.
template <typename T> QCoro::Task<> store(QCoro::Task<T> task, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
}
} // namespace

class TestPickerTasks : public QObject {
    Q_OBJECT

    std::unique_ptr<state::ProviderContainer> container_;
    // QPointer turns null once an ending deletes the window (DeleteWindow, or CloseWindow with
    // WA_DeleteOnClose) or the opener, so later code can test it instead of touching freed memory.
    QPointer<QWidget> window_;
    QPointer<QWidget> opener_;

    // Two active profiles and no departments; the container is attached to the window so pickers
    // opened from opener_ can reach it, and the window is made active so the Escape ending has a
    // focus widget to send to.
    void openWindow()
    {
        container_ = std::make_unique<state::ProviderContainer>();
        container_->overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>("me"); });
        container_->overrideWith(allProfilesProvider, [](state::Ref&) -> QCoro::Task<QList<Profile>> {
            co_return QList<Profile> {person("a", "Đặng Văn Giang"), person("b", "Lê Quang Cường")};
        });
        container_->overrideWith(userDepartmentsProvider,
            [](state::Ref&) -> QCoro::Task<QHash<QString, QString>> { co_return QHash<QString, QString> {}; });
        window_ = new QWidget;
        ThemeHost::install(window_);
        state::attachContainer(window_, container_.get());
        // A child of the window, so deleting the window deletes the opener too.
        opener_ = new QWidget(window_);
        window_->resize(480, 800);
        window_->show();
        QApplication::setActiveWindow(window_);
        QVERIFY(QTest::qWaitForWindowActive(window_));
    }

    // Drives the open sheet to `ending`, as a user or the application would.
    void end(Helper helper, Ending ending)
    {
        // The sheet's route appears asynchronously after the picker starts, so wait for it first.
        QTRY_VERIFY(ModalRoute::topmost(window_));
        ModalRoute* route = ModalRoute::topmost(window_);
        const auto click = [](QAbstractButton* b) {
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton);
        };
        switch (ending) {
        case Ending::DeleteOpenerThenPick:
            // Only the opener goes; the window and the route stay, and processEvents lets the
            // deletion's effects run before the pick.
            delete opener_;
            QCoreApplication::processEvents();
            [[fallthrough]];
        case Ending::Pick:
            if (helper == Helper::Recurrence) {
                // The sheet may be the route's content itself or sit below it, so both places are
                // searched.
                auto* sheet = route->content()->findChild<RecurrenceSheet*>();
                if (!sheet)
                    sheet = qobject_cast<RecurrenceSheet*>(route->content());
                QVERIFY(sheet);
                // Picking the weekly row and then the done button gives weekly with interval 1,
                // which awaitedGivesTheChoice checks.
                click(sheet->button(QStringLiteral("Hằng tuần")));
                QCoreApplication::processEvents();
                click(sheet->button(QStringLiteral("Xong")));
            } else {
                auto* list = route->content()->findChild<ParticipantsList*>();
                QVERIFY(list);
                // Rows load through a provider task, so wait until the row is painted before
                // clicking its centre.
                QTRY_VERIFY(!list->rowRect(QStringLiteral("Lê Quang Cường")).isEmpty());
                QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {},
                    list->rowRect(QStringLiteral("Lê Quang Cường")).center());
                QCoreApplication::processEvents();
                click(list->doneButton());
            }
            break;
        case Ending::Cancel: {
            // Takes the last push button with the cancel text; click fails the test if none was
            // found.
            QAbstractButton* cancel = nullptr;
            for (auto* b : route->content()->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Huỷ"))
                    cancel = b;
            click(cancel);
            break;
        }
        case Ending::Escape:
            // Sends Escape to the focused widget, falling back to the route when nothing has
            // focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : route, Qt::Key_Escape);
            break;
        case Ending::CloseWindow:
            // With WA_DeleteOnClose, close() also deletes the window, so window_ becomes null as
            // in DeleteWindow but through the close path.
            window_->setAttribute(Qt::WA_DeleteOnClose);
            window_->close();
            break;
        case Ending::DeleteWindow:
            delete window_;
            break;
        }
    }

    // Starts the chosen picker and routes its result through store into the matching
    // out-parameter; the other one stays empty.
    QCoro::Task<> start(Helper helper, std::optional<std::optional<EventRecurrence>>* recurrence,
        std::optional<std::optional<QList<MiniProfile>>>* people)
    {
        if (helper == Helper::Recurrence)
            return store(showRecurrencePicker(opener_, {}, kAnchor), recurrence);
        return store(showParticipantsPicker(opener_, {}), people);
    }

    // Shared rows for both ending tests: 2 animation modes × 2 helpers × 6 endings = 24 rows, each
    // named after helper and ending, with ", no animations" added when off.
    static void endings()
    {
        QTest::addColumn<Helper>("helper");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("animated");
        const std::pair<const char*, Helper> helpers[]
            = {{"recurrence", Helper::Recurrence}, {"participants", Helper::Participants}};
        const std::pair<const char*, Ending> ends[] = {{"pick", Ending::Pick}, {"cancel", Ending::Cancel},
            {"escape", Ending::Escape}, {"close window", Ending::CloseWindow}, {"delete window", Ending::DeleteWindow},
            {"delete opener, then pick", Ending::DeleteOpenerThenPick}};
        // Without animations a route is deleted at once on closing, with them after its exit.
        for (const bool animated : {true, false})
            for (const auto& [hn, h] : helpers)
                for (const auto& [en, e] : ends)
                    QTest::addRow("%s, %s%s", hn, en, animated ? "" : ", no animations") << h << e << animated;
    }

private Q_SLOTS:
    void init() { openWindow(); }
    void cleanup()
    {
        // Deleting a null QPointer does nothing, which covers endings that already removed the
        // window.
        delete window_;
        // Let dropped tasks finish before their window's container goes.
        QTest::qWait(20);
        container_.reset();
        // Restores the default so each test starts animated unless it sets otherwise.
        ModalRoute::setAnimationsEnabled(true);
    }

    void awaitedGivesTheChoice_data() { endings(); }
    void awaitedGivesTheChoice()
    {
        QFETCH(Helper, helper);
        QFETCH(Ending, ending);
        QFETCH(bool, animated);
        ModalRoute::setAnimationsEnabled(animated);
        std::optional<std::optional<EventRecurrence>> recurrence;
        std::optional<std::optional<QList<MiniProfile>>> people;
        // The task is kept so it stays alive and can be polled with isReady.
        QCoro::Task<> task = start(helper, &recurrence, &people);
        end(helper, ending);
        QTRY_VERIFY(task.isReady());
        // Only the two pick endings give a value; cancel, Escape and the window endings must still
        // finish the task, with an empty inner optional.
        const bool picked = ending == Ending::Pick || ending == Ending::DeleteOpenerThenPick;
        if (helper == Helper::Recurrence) {
            QVERIFY(recurrence);
            QCOMPARE(recurrence->has_value(), picked);
            if (picked) {
                QCOMPARE((*recurrence)->repeatFreq.value(), RecurFreq::Weekly);
                QCOMPARE((*recurrence)->repeatInterval, 1);
            }
        } else {
            QVERIFY(people);
            QCOMPARE(people->has_value(), picked);
            if (picked) {
                // The picker opened with nobody chosen and end ticked only "Lê Quang Cường", so
                // exactly id "b" comes back.
                QCOMPARE((*people)->size(), 1);
                QCOMPARE((*people)->first().id, std::optional<QString>("b"));
            }
        }
        // Once finished, no route may be left on the window, unless the window itself is gone.
        QTRY_VERIFY(!window_ || !ModalRoute::topmost(window_));
    }

    void droppedTaskLeavesNoTrace_data() { endings(); }
    void droppedTaskLeavesNoTrace()
    {
        QFETCH(Helper, helper);
        QFETCH(Ending, ending);
        QFETCH(bool, animated);
        ModalRoute::setAnimationsEnabled(animated);
        // The returned task is thrown away at once; the sheet still opens and must end without
        // touching freed memory.
        if (helper == Helper::Recurrence)
            (void)showRecurrencePicker(opener_, {}, kAnchor);
        else
            (void)showParticipantsPicker(opener_, {});
        end(helper, ending);
        // Gives deferred deletions and resumed coroutines time to run before the route check and
        // cleanup.
        QTest::qWait(20);
        QTRY_VERIFY(!window_ || !ModalRoute::topmost(window_));
    }

    // "Tuỳ chỉnh…" opens a day spinner over the sheet from a task nobody awaits; the window
    // going away under both must end both quietly.
    void windowGoesUnderTheDaySpinner()
    {
        std::optional<std::optional<EventRecurrence>> recurrence;
        QCoro::Task<> task = store(showRecurrencePicker(opener_, {}, kAnchor), &recurrence);
        QTRY_VERIFY(ModalRoute::topmost(window_));
        auto* sheet = qobject_cast<RecurrenceSheet*>(ModalRoute::topmost(window_)->content());
        QVERIFY(sheet);
        QTest::mouseClick(sheet->button(QStringLiteral("Hằng tuần")), Qt::LeftButton);
        QCoreApplication::processEvents();
        // "Tuỳ chỉnh…" exists only once a repeating frequency is picked, hence the weekly tap
        // first; it opens a second route over the sheet.
        QTest::mouseClick(sheet->button(QStringLiteral("Tuỳ chỉnh…")), Qt::LeftButton);
        // The topmost route's content is no longer the sheet, so the day spinner is open on top.
        QTRY_VERIFY(ModalRoute::topmost(window_) && ModalRoute::topmost(window_)->content() != sheet);
        delete window_;
        // Deleting the window under both routes must still finish the awaited picker, with no
        // value.
        QTRY_VERIFY(task.isReady());
        QVERIFY(recurrence);
        QVERIFY(!recurrence->has_value());
    }
};

QTEST_MAIN(TestPickerTasks)
#include "test_picker_tasks.moc"
