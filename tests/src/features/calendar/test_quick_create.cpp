// The quick-create dialog clicked and typed like a user, against a scripted backend: times and
// their lengths, the enable rule, Enter saves, "ok" closes with a success toast, a refusal keeps
// the title with an error toast, and "Tuỳ chọn khác" hands a draft to the full form.
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "scripted_backend.h"
#include "src/core/providers/backend_access.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/calendar/event_form_draft.h"
#include "src/features/calendar/widgets/quick_create_event_dialog.h"

using namespace tl;
using tl::test::ScriptedResponse;

class TestQuickCreate : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScriptedBackend> backend_;
    std::unique_ptr<QWidget> window_;
    // One entry per call of the overridden push route: the location and the draft taken out of
    // std::any; any_cast throws if extra holds another type.
    QList<std::pair<QString, EventFormDraft>> pushed_;
    // 14:00 on 15/03; open() adds 1800 s, so the dialog starts with a 30-minute span.
    const QDateTime start_ {QDate(2026, 3, 15), QTime(14, 0)};

    QuickCreateEventForm* open()
    {
        // A null route gives a null form, which the tests' QVERIFY or QPointer checks then catch.
        ModalRoute* route = showQuickCreateEventDialog(window_.get(), start_, start_.addSecs(1800));
        return route ? route->findChild<QuickCreateEventForm*>() : nullptr;
    }
    // Requests the scripted server received on the create RPC, used to count saves and read the
    // JSON sent.
    QList<test::ScriptedRequest> creates() const
    {
        return backend_->server->requestsTo("/rest/v1/rpc/create_calendar_event");
    }

private Q_SLOTS:
    // With animations off a route is deleted at once on closing, so the QPointer checks below turn
    // null without waiting for an exit.
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }
    void init()
    {
        backend_ = std::make_unique<test::ScriptedBackend>();
        QVERIFY(backend_->start());
        state::ProviderContainer* container = backend_->container.get();
        pushed_.clear();
        // Replaces navigation with a recorder, so the hand-over to the full form is checked
        // without opening it.
        container->overrideWith(calendarPushRouteProvider, [this](state::Ref&) {
            return CalendarPushRoute([this](QWidget*, const QString& location, std::any extra) {
                pushed_.append({location, std::any_cast<EventFormDraft>(extra)});
            });
        });
        window_ = std::make_unique<QWidget>();
        ThemeHost::install(window_.get());
        // The dialog, opened on this window, reaches the scripted backend's providers through the
        // attached container.
        state::attachContainer(window_.get(), container);
        new QVBoxLayout(window_.get());
        window_->resize(1000, 700);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup()
    {
        window_.reset();
        backend_.reset();
    }

    void opensOnTheTappedHalfHour()
    {
        QuickCreateEventForm* form = open();
        QVERIFY(form);
        QCOMPARE(form->startChip()->text(), QStringLiteral("14:00 · 15/03"));
        QCOMPARE(form->endChip()->text(), QStringLiteral("14:30 · 15/03"));
        // QTRY because focus reaches the title only after the route is shown.
        QTRY_VERIFY(form->titleInput()->hasFocus());
        // Blank titles cannot be saved, not even with Enter.
        QVERIFY(!form->saveButton()->isEnabled());
        // A title of spaces alone keeps save disabled; Enter sends nothing either, and the wait
        // gives a stray request time to show up.
        form->titleInput()->insert(QStringLiteral("   "));
        QVERIFY(!form->saveButton()->isEnabled());
        QTest::keyClick(form->titleInput(), Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(creates().isEmpty());
    }

    void timesKeepTheirLength()
    {
        QuickCreateEventForm* form = open();
        // End moved to 15:00 gives a 1-hour span; moving start a day later keeps that hour, so end
        // becomes 16/03 15:00.
        form->setEnd(start_.addSecs(3600));
        form->setStart(start_.addDays(1));
        QCOMPARE(form->end(), start_.addDays(1).addSecs(3600));
        // An end equal to or before the start is not taken; end falls back to start plus 30
        // minutes, 14:30 on 16/03.
        form->setEnd(form->start());
        QCOMPARE(form->end(), form->start().addSecs(1800));
        form->setEnd(form->start().addSecs(-60));
        QCOMPARE(form->end(), form->start().addSecs(1800));
        QCOMPARE(form->endChip()->text(), QStringLiteral("14:30 · 16/03"));
    }

    void enterSavesAPlainEvent()
    {
        // The scripted reply the create RPC will get.
        backend_->reply = QJsonObject {{"code", "ok"}, {"event_id", "ev1"}};
        QPointer<QuickCreateEventForm> form = open();
        form->titleInput()->insert(QStringLiteral("  Họp nhanh "));
        QVERIFY(form->saveButton()->isEnabled());
        QTest::keyClick(form->titleInput(), Qt::Key_Return);
        // The second Enter comes while the first save is under way and must not send a second
        // request.
        QTest::keyClick(form->titleInput(), Qt::Key_Return); // a second save does not start
        // The QPointer turns null when the dialog is deleted after the "ok" reply.
        QTRY_VERIFY(!form);
        QCOMPARE(creates().size(), 1);
        const QJsonObject sent = creates().first().json().toObject();
        // The title is trimmed at both ends; the other fields keep the quick dialog's defaults: no
        // members, category "other", no repeat, not all day.
        QCOMPARE(sent.value("p_title").toString(), QStringLiteral("Họp nhanh"));
        QCOMPARE(sent.value("p_member_ids").toArray(), QJsonArray {});
        QCOMPARE(sent.value("p_category").toString(), QStringLiteral("other"));
        QCOMPARE(sent.value("p_repeat_freq").toString(), QStringLiteral("none"));
        QCOMPARE(sent.value("p_all_day"), QJsonValue(false));
        AppToastBanner* toast = AppToastBanner::current(window_.get());
        QVERIFY(toast);
        QCOMPARE(toast->message(), QStringLiteral("Đã tạo lịch."));
        QCOMPARE(toast->type(), AppToastType::Success);
    }

    // A refusal whose wording reads like a success still shows as an error, and the dialog keeps
    // what was typed.
    void refusalKeepsTheTitle_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("title required") << QJsonValue(QJsonObject {{"code", "title_required"}})
                                        << "Vui lòng nhập tiêu đề.";
        QTest::newRow("bad range") << QJsonValue(QJsonObject {{"code", "bad_range"}})
                                   << "Thời gian kết thúc phải sau thời gian bắt đầu.";
        // A reply without a code counts as a refusal even though it carries an event id, and shows
        // the generic error.
        QTest::newRow("no code") << QJsonValue(QJsonObject {{"event_id", "ev1"}}) << "Có lỗi xảy ra, vui lòng thử lại.";
    }
    void refusalKeepsTheTitle()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, message);
        backend_->reply = reply;
        QPointer<QuickCreateEventForm> form = open();
        form->titleInput()->insert(QStringLiteral("Họp"));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        // The toast shows once the reply is handled, so wait for it before checking that the
        // dialog stayed.
        QTRY_VERIFY(AppToastBanner::current(window_.get()));
        QVERIFY(form);
        QCOMPARE(AppToastBanner::current(window_.get())->message(), message);
        QCOMPARE(AppToastBanner::current(window_.get())->type(), AppToastType::Error);
        QCOMPARE(form->titleInput()->text(), QStringLiteral("Họp"));
        QCOMPARE(form->start(), start_);
        QVERIFY(form->saveButton()->isEnabled());
    }

    void moreOptionsHandsOverADraft_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("title");
        // A title that is blank once trimmed is handed over as no title at all, not as an empty
        // string.
        QTest::newRow("empty title") << "  " << std::optional<QString>();
        QTest::newRow("with a title") << " Gặp khách " << std::optional<QString>(QStringLiteral("Gặp khách"));
    }
    void moreOptionsHandsOverADraft()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, title);
        QPointer<QuickCreateEventForm> form = open();
        form->titleInput()->insert(typed);
        QTest::mouseClick(form->moreButton(), Qt::LeftButton);
        // The dialog closes on the hand-over; exactly one push goes to the new-event location with
        // the trimmed title and the opening times, and nothing is saved.
        QTRY_VERIFY(!form);
        QCOMPARE(pushed_.size(), 1);
        QCOMPARE(pushed_[0].first, QStringLiteral("/calendar/new"));
        QCOMPARE(pushed_[0].second.title, title);
        QCOMPARE(pushed_[0].second.start, start_);
        QCOMPARE(pushed_[0].second.end, start_.addSecs(1800));
        QVERIFY(creates().isEmpty());
    }
};

QTEST_MAIN(TestQuickCreate)
#include "test_quick_create.moc"
