// Screenshots of the calendar's event form, dialogs and pickers in both themes, wide (dialog) and narrow
// (bottom sheet), written to <build>/screenshots.
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/picker_shell.h"
#include "src/features/calendar/views/event_form_page.h"
#include "src/features/calendar/widgets/participants_picker.h"
#include "src/features/calendar/widgets/quick_create_event_dialog.h"
#include "src/features/calendar/widgets/recurrence_picker.h"

using namespace tl;

class TestCalendarScreenshots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With route animations off, dialogs and sheets reach their final geometry at once, so a grab
    // catches them settled.
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }

    // The theme is stored as an int column and cast back to ThemeMode. 400 px is the narrow width
    // and 1280 the wide one.
    void screenshots_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("light wide") << int(ThemeMode::Light) << QSize(1280, 820) << "light_wide";
        QTest::newRow("dark wide") << int(ThemeMode::Dark) << QSize(1280, 820) << "dark_wide";
        QTest::newRow("light narrow") << int(ThemeMode::Light) << QSize(400, 780) << "light_narrow";
        QTest::newRow("dark narrow") << int(ThemeMode::Dark) << QSize(400, 780) << "dark_narrow";
    }
    void screenshots()
    {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QFETCH(QString, suffix);
        state::ProviderContainer container;
        // Canned user and people data lets the pickers fill without a backend. Each profile's id
        // is set to the same text as its display name.
        container.overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>("me"); });
        container.overrideWith(allProfilesProvider, [](state::Ref&) -> QCoro::Task<QList<Profile>> {
            QList<Profile> out;
            for (const char* name : {"Đặng Văn Giang", "Lê Quang Cường", "Trần Thị Bình", "Vũ Thị Phương"}) {
                Profile p;
                p.id = QString::fromUtf8(name);
                p.displayName = QString::fromUtf8(name);
                out.append(p);
            }
            co_return out;
        });
        // Departments are keyed by profile id. Only two of the four people have one.
        container.overrideWith(userDepartmentsProvider, [](state::Ref&) -> QCoro::Task<QHash<QString, QString>> {
            co_return QHash<QString, QString> {{"Đặng Văn Giang", "Kỹ thuật"}, {"Trần Thị Bình", "Kế toán"}};
        });
        QWidget window;
        ThemeHost::install(&window, ThemeMode(mode));
        state::attachContainer(&window, &container);
        new QVBoxLayout(&window);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Images go to TEAMLUME_BUILD_DIR/screenshots, or to the system temp directory when that
        // variable is unset.
        const QString dir = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath())).filePath("screenshots");
        QDir().mkpath(dir);
        // shoot waits 100 ms for layout and paint, then saves the window as name_suffix.png and
        // fails the row if saving fails. It then pops the topmost modal route, so the next screen
        // starts on a bare window.
        const auto shoot = [&](const QString& name) {
            QTest::qWait(100);
            QVERIFY(window.grab().toImage().save(QDir(dir).filePath(name + QLatin1Char('_') + suffix + ".png")));
            if (ModalRoute* top = ModalRoute::topmost(&window))
                top->pop();
            QTest::qWait(50);
        };

        // 15 March 2026 14:00. The quick-create dialog gets a 30-minute span (1800 s).
        const QDateTime start(QDate(2026, 3, 15), QTime(14, 0));
        showQuickCreateEventDialog(&window, start, start.addSecs(1800));
        shoot("calendar_quick_create");

        // Every two weeks, up to the last millisecond of 15 June 2026.
        EventRecurrence weekly;
        weekly.repeatFreq = RecurFreq::Weekly;
        weekly.repeatInterval = 2;
        weekly.repeatUntil = QDateTime(QDate(2026, 6, 15), QTime(23, 59, 59, 999));
        AdaptiveSheetOptions options;
        options.isScrollControlled = true;
        openAdaptiveSheet(
            &window, [weekly, start](ModalRoute*) { return new RecurrenceSheet(weekly, start); }, options);
        shoot("calendar_recurrence_picker");

        openAdaptiveSheet(
            &window,
            [&container](ModalRoute*) {
                // The participants list opens with one person already chosen. The last two
                // MiniProfile fields are left empty.
                auto* list = new ParticipantsList(container,
                    {MiniProfile {QStringLiteral("Trần Thị Bình"), QStringLiteral("Trần Thị Bình"), {}, {}}});
                return new LeavePickerShell(QStringLiteral("users"), QStringLiteral("Chọn người tham gia"),
                    QStringLiteral("Ai được chọn sẽ thấy lịch và được bot nhắc khi tới giờ"), list);
            },
            options);
        shoot("calendar_participants_picker");

        // The full event form, as an event with people and as the roster.
        auto* form = new EventFormPage(
            container, {}, EventFormDraft {QStringLiteral("Họp giao ban tuần"), start, start.addSecs(5400)}, {});
        window.layout()->addWidget(form);
        form->selectType(TypeOption::Meeting);
        form->applyEnd(start); // the corrected end and its notice
        shoot("calendar_event_form");
        form->selectType(TypeOption::DutyRoster);
        // The map keys are weekday numbers, with 1 for Monday as in the views test's roster. Two
        // weekdays get a person each.
        form->applyWeekdays(
            {{1, MiniProfile {QStringLiteral("Lê Quang Cường"), QStringLiteral("Lê Quang Cường"), {}, {}}},
                {3, MiniProfile {QStringLiteral("Trần Thị Bình"), QStringLiteral("Trần Thị Bình"), {}, {}}}});
        shoot("calendar_event_form_roster");
        // Deleting the form also takes it out of the window's layout before the window and
        // container go out of scope.
        delete form;
    }
};

QTEST_MAIN(TestCalendarScreenshots)
#include "test_calendar_screenshots.moc"
