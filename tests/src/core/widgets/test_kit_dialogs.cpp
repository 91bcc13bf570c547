/*
 * Exercises the app's modal widgets against a real, shown, themed window: adaptive sheets,
 * confirmations, alert dialogs, toasts, the global snack bar, the mute-duration picker and picker
 * shells. An adaptive sheet is a centred dialog at widths of 900 and up, and a bottom sheet below
 * that. Qt Test runs init before and cleanup after each test slot, so every slot starts from a
 * fresh 1000×800 light window. Animations are turned off once in initTestCase, so geometry and
 * pixel checks can run right after a route opens. The awaiting variants block in test::wait while
 * a single-shot timer, scheduled beforehand, performs the user's action inside that wait.
 */
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "src/core/theme/theme_host.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_messenger.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/brand_header.h"
#include "src/core/widgets/choice_row.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/mute_duration_sheet.h"
#include "src/core/widgets/picker_shell.h"
#include "support/coro_wait.h"

using namespace tl;

namespace {

// A content that can close its route with a value.
QWidget* closingContent(ModalRoute* route, const QVariant& value, QSize hint = {300, 200})
{
    // The minimum size is what the route has to make room for; tests pass 3000 as the height to
    // push past every height cap.
    auto* w = new QWidget;
    w->setMinimumSize(hint);
    auto* layout = new QVBoxLayout(w);
    auto* ok = new QPushButton(QStringLiteral("Chọn"), w);
    ok->setObjectName(QStringLiteral("ok"));
    // The route is the connection context, so the lambda is dropped if the route goes first. The
    // value is copied into the lambda and becomes the argument of closed.
    QObject::connect(ok, &QPushButton::clicked, route, [route, value] { route->pop(value); });
    layout->addWidget(ok);
    return w;
}

// Searches all descendants, not just direct children, and returns the first button whose text
// matches exactly. It returns nullptr when none matches, so callers check the result before using
// it.
QPushButton* buttonNamed(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// A column of `rows` buttons "Dòng 1" … "Dòng N", each 44 high; a button closes its route with its
// number.
QWidget* rowsContent(ModalRoute* route, int rows)
{
    // With 30 rows the minimum height is 30×44 + 29×8 + 16 + 16 = 1584. That is far more than any
    // surface gets in a 520-high window, which forces scrolling.
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    for (int i = 1; i <= rows; ++i) {
        auto* b = new QPushButton(QStringLiteral("Dòng %1").arg(i), w);
        b->setMinimumHeight(44);
        // i is captured by value, so each button closes with its own number;
        // tallContentScrollsIntoReach checks that the last row yields rows.
        QObject::connect(b, &QPushButton::clicked, route, [route, i] { route->pop(i); });
        layout->addWidget(b);
    }
    return w;
}

// Whether all of `w` shows inside its route's scroll viewport.
bool fullyInView(ModalRoute* route, QWidget* w)
{
    QWidget* viewport = route->scrollArea()->viewport();
    // Maps w's origin into viewport coordinates and requires the whole rectangle to lie inside, so
    // a widget clipped by even one pixel counts as out of view.
    return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint()), w->size()));
}

void wheelDown(QWidget* target)
{
    // The centre of the target, in its own coordinates.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // An angle delta of −120 is one standard wheel notch toward the user, which scrolls down. The
    // pixel delta is empty and the inverted flag is false.
    QWheelEvent e(
        at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers synchronously, so the caller can check visibility after each notch.
    QApplication::sendEvent(target, &e);
}

} // namespace

class TestKitDialogs : public QObject {
    Q_OBJECT
private:
    // Set to nullptr after deletion, so a slot that deletes the window itself leaves cleanup
    // deleting a null pointer, which does nothing.
    QWidget* window_ = nullptr;

    void resize(int w, int h)
    {
        window_->resize(w, h);
        // Lets the resize and any relayout take effect before a route is opened or measured.
        QCoreApplication::processEvents();
    }

private slots:
    // Runs once, before every other slot.
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }

    void init()
    {
        window_ = new QWidget;
        // Installed before show; slots that need the dark theme install again on the same window.
        ThemeHost::install(window_, ThemeMode::Light);
        window_->resize(1000, 800);
        window_->show();
        // Grabs and synthesized mouse events need a window that is actually exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    void cleanup()
    {
        delete window_;
        window_ = nullptr;
    }

    void formFollowsTheBreakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dialog");
        // The 900 and 899 rows pin the breakpoint exactly: 900 is the first width that gives a
        // dialog.
        QTest::newRow("900 is wide") << 900 << true;
        QTest::newRow("899 is narrow") << 899 << false;
        QTest::newRow("narrow phone") << 420 << false;
        QTest::newRow("desktop") << 1400 << true;
    }
    void formFollowsTheBreakpoint()
    {
        QFETCH(int, width);
        QFETCH(bool, dialog);
        resize(width, 700);
        ModalRoute* route = openAdaptiveSheet(window_, [](ModalRoute* r) { return closingContent(r, 1); });
        QCOMPARE(route->form() == ModalRoute::Form::Dialog, dialog);
        if (!dialog) {
            // A sheet sits on the bottom edge.
            QCOMPARE(route->surface()->geometry().bottom(), window_->height() - 1);
        }
        route->pop();
    }

    void sheetRoundsOnlyItsTopCorners_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void sheetRoundsOnlyItsTopCorners()
    {
        QFETCH(bool, dark);
        ThemeHost::install(window_, dark ? ThemeMode::Dark : ThemeMode::Light);
        resize(600, 700);
        ModalRoute* route = openAdaptiveSheet(window_, [](ModalRoute* r) { return closingContent(r, 1); });
        // An extra event pass so the surface is laid out and painted before the grab.
        QCoreApplication::processEvents();
        const QRect g = route->surface()->geometry();
        // grab renders the window together with its child widgets, the route among them.
        const QImage shot = window_->grab().toImage();
        const QRgb panel = AppTheme::of(window_).panel.rgb();
        // At the top corners the rounding lets the backdrop show, so the pixel must differ from
        // the panel colour. The pixel 20 in from the top-left corner is past the rounding and
        // proves the panel colour itself. The bottom corners are square and must match it.
        QVERIFY(shot.pixel(g.left(), g.top()) != panel); // rounded away
        QVERIFY(shot.pixel(g.right(), g.top()) != panel);
        QCOMPARE(shot.pixel(g.left() + 20, g.top() + 20), panel);
        QCOMPARE(shot.pixel(g.left(), g.bottom()), panel); // square
        QCOMPARE(shot.pixel(g.right(), g.bottom()), panel);
        route->pop();
    }

    void contentIsClippedToTheRoundedOutline_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("dialog") << 1000;
        QTest::newRow("sheet") << 600;
    }
    void contentIsClippedToTheRoundedOutline()
    {
        QFETCH(int, width);
        resize(width, 700);
        // A content that fills its whole box, as a list with its own background does.
        ModalRoute* route = openAdaptiveSheet(window_, [](ModalRoute*) {
            auto* w = new QWidget;
            w->setMinimumSize(300, 200);
            w->setAutoFillBackground(true);
            QPalette p = w->palette();
            p.setColor(QPalette::Window, Qt::red);
            w->setPalette(p);
            return w;
        });
        QCoreApplication::processEvents();
        const QRect g = route->surface()->geometry();
        const QImage shot = window_->grab().toImage();
        QVERIFY(shot.pixelColor(g.left(), g.top()) != QColor(Qt::red));
        QVERIFY(shot.pixelColor(g.right(), g.top()) != QColor(Qt::red));
        QCOMPARE(shot.pixelColor(g.center()), QColor(Qt::red));
        route->pop();
    }

    void popsWithTheContentsValue()
    {
        // A QPointer so the slot can watch the route being deleted after it closes without holding
        // a dangling pointer.
        QPointer<ModalRoute> route
            = openAdaptiveSheet(window_, [](ModalRoute* r) { return closingContent(r, QStringLiteral("x")); });
        QSignalSpy closed(route.data(), &ModalRoute::closed);
        QTest::mouseClick(route->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        // One click gives exactly one closed signal, whose only argument is the value the content
        // popped with.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toString(), QStringLiteral("x"));
        // Polls the event loop, up to Qt Test's default timeout, until the QPointer reports the
        // route deleted.
        QTRY_VERIFY(route.isNull());
    }

    void escapeAndClickOutsideDismissWithNothing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("escape");
        QTest::newRow("dialog, Escape") << 1000 << true;
        QTest::newRow("dialog, click outside") << 1000 << false;
        QTest::newRow("sheet, Escape") << 600 << true;
        QTest::newRow("sheet, click outside") << 600 << false;
    }
    void escapeAndClickOutsideDismissWithNothing()
    {
        QFETCH(int, width);
        QFETCH(bool, escape);
        resize(width, 800);
        ModalRoute* route = openAdaptiveSheet(window_, [](ModalRoute* r) { return closingContent(r, 1); });
        // Escape goes to whatever holds focus, so this also needs the route to have taken focus on
        // opening. The click at (5, 5) is in route coordinates, a corner that the surface covers
        // in neither form at 1000 or 600 wide.
        QSignalSpy closed(route, &ModalRoute::closed);
        if (escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(closed.count(), 1);
        // An invalid QVariant is the "nothing" result, distinct from any value a content pops
        // with.
        QVERIFY(!closed.first().first().isValid());
    }

    void draggingASheetDownDismissesIt()
    {
        resize(600, 800);
        ModalRoute* route = openMuteDurationSheet(window_);
        QSignalSpy closed(route, &ModalRoute::closed);
        QWidget* surface = route->surface();
        // A point 12 pixels below the surface's top edge, centred across its width.
        const QPoint handle(surface->width() / 2, 12);
        QTest::mousePress(surface, Qt::LeftButton, {}, handle);
        // First drag: four 5-pixel moves plus one repeat, 60 ms apart, 20 pixels in all. It must
        // spring back with no close and leave the sheet on the bottom edge.
        for (int dy = 5; dy <= 20; dy += 5)
            QTest::mouseMove(surface, handle + QPoint(0, dy), 60);
        QTest::mouseMove(surface, handle + QPoint(0, 20), 60);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, handle + QPoint(0, 20), 60);
        QCOMPARE(closed.count(), 0); // a short slow drag springs back
        QCOMPARE(surface->geometry().bottom(), window_->height() - 1);
        // Second drag: six moves 10 ms apart, each about 40 pixels further because the surface
        // follows the pointer. This fast, long drag must dismiss with nothing.
        QTest::mousePress(surface, Qt::LeftButton, {}, handle);
        // The surface moves with the pointer, so each move is relative to where it now is.
        for (int i = 0; i < 6; ++i)
            QTest::mouseMove(surface, handle + QPoint(0, 40), 10);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, handle + QPoint(0, 40), 10);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!closed.first().first().isValid());
    }

    void escapeClosesOnlyTheTopmostRoute()
    {
        ModalRoute* sheet = openMuteDurationSheet(window_);
        ModalRoute* confirm = openAppConfirm(
            window_, QStringLiteral("Tắt thông báo"), QStringLiteral("Chắc chứ?"), QStringLiteral("Tắt"));
        // Routes stack in opening order; the confirmation opened second is on top.
        QCOMPARE(ModalRoute::topmost(window_), confirm);
        QSignalSpy sheetClosed(sheet, &ModalRoute::closed);
        QSignalSpy confirmClosed(confirm, &ModalRoute::closed);
        // A single Escape must close the confirmation alone and leave the sheet open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(confirmClosed.count(), 1);
        QCOMPARE(sheetClosed.count(), 0);
        // Polled because topmost only falls back to the sheet once the confirmation is gone.
        QTRY_COMPARE(ModalRoute::topmost(window_), sheet);
        sheet->pop();
    }

    void dialogHeightDefaultsTo85PercentOfTheWindow()
    {
        // At 1200×1000 the form is a dialog. Content 3000 high wants more than the room, so the
        // height caps at 0.85 × 1000 = 850.
        resize(1200, 1000);
        ModalRoute* route = openAdaptiveSheet(window_, [](ModalRoute* r) { return closingContent(r, 1, {300, 3000}); });
        QCOMPARE(route->surface()->height(), 850);
        route->pop();
        // Explicit limits win over the default: the surface is 420 high and 380 wide even though
        // the content asks for 600×3000.
        AdaptiveSheetOptions o;
        o.dialogMaxHeight = 420;
        o.dialogMaxWidth = 380;
        route = openAdaptiveSheet(
            window_,
            [](ModalRoute* r) {
                return closingContent(r, 1, {600, 3000});
            },
            o);
        QCOMPARE(route->surface()->height(), 420);
        QCOMPARE(route->surface()->width(), 380);
        route->pop();
    }

    void optionsOfTheOtherFormChangeNothing()
    {
        // Opened at the default 1000 width, so the form is a dialog. The sheet-only options must
        // not show in options(): no drag handle, and the radius is the default 20 rather than the
        // sheet's top radius of 4. The background colour applies in both forms.
        AdaptiveSheetOptions o;
        o.showDragHandle = true;
        o.isScrollControlled = true;
        o.shapeTopRadius = 4;
        o.backgroundColor = QColor(Qt::yellow);
        ModalRoute* dialog = openAdaptiveSheet(
            window_, [](ModalRoute* r) { return closingContent(r, 1); }, o);
        QCOMPARE(dialog->form(), ModalRoute::Form::Dialog);
        QVERIFY(!dialog->options().showDragHandle);
        QCOMPARE(dialog->options().radius, 20.0);
        QCOMPARE(*dialog->options().backgroundColor, QColor(Qt::yellow));
        dialog->pop();
        // At 600 wide the form is a sheet. The dialog-only options are ignored: the width spans
        // the whole 600 rather than 100, scrollable stays false, and the top radius is 20.
        resize(600, 800);
        AdaptiveSheetOptions s;
        s.dialogMaxWidth = 100;
        s.dialogScrollable = true;
        s.backgroundColor = QColor(Qt::yellow);
        ModalRoute* sheet = openAdaptiveSheet(
            window_, [](ModalRoute* r) { return closingContent(r, 1); }, s);
        QCOMPARE(sheet->form(), ModalRoute::Form::Sheet);
        QCOMPARE(sheet->surface()->width(), 600);
        QVERIFY(!sheet->options().scrollable);
        QCOMPARE(*sheet->options().backgroundColor, QColor(Qt::yellow));
        QCOMPARE(sheet->options().topRadius, 20.0);
        sheet->pop();
    }

    void awaitingTheSheetGivesTheValue()
    {
        // Scheduled before the await, because test::wait runs the event loop until the result
        // arrives. The timer fires inside that loop and clicks ok on the topmost route.
        QTimer::singleShot(50, window_, [this] {
            QTest::mouseClick(
                ModalRoute::topmost(window_)->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        });
        const QVariant v
            = test::wait(showAdaptiveSheet(window_, [](ModalRoute* r) { return closingContent(r, 42); }), 5000);
        QCOMPARE(v.toInt(), 42);
    }

    void awaitingASheetWhoseWindowCloses()
    {
        // The caller must get "nothing" rather than wait forever when the window goes away.
        QTimer::singleShot(50, this, [this] {
            // The timer's context is this, not window_, because window_ is deleted inside it.
            // Losing the window while awaiting must resolve to an invalid QVariant.
            delete window_;
            window_ = nullptr;
        });
        const QVariant v
            = test::wait(showAdaptiveSheet(window_, [](ModalRoute* r) { return closingContent(r, 42); }), 5000);
        QVERIFY(!v.isValid());
    }

    void tabStaysInsideTheTopmostRoute()
    {
        // A focusable button outside the route, which Tab would reach if focus leaked out of the
        // route.
        auto* behind = new QPushButton(QStringLiteral("Sau"), window_);
        behind->show();
        ModalRoute* route = openAdaptiveSheet(window_, [](ModalRoute* r) {
            auto* w = closingContent(r, 1);
            // A second button gives Tab two stops inside the route, so five presses go round the
            // chain more than once.
            w->layout()->addWidget(new QPushButton(QStringLiteral("Hai")));
            return w;
        });
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // After each Tab, focus must still lie inside the route.
            QVERIFY(route->isAncestorOf(QApplication::focusWidget()));
        }
        route->pop();
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm") << "confirm" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("click outside") << "outside" << false;
    }
    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        // Fires 30 ms into the await and answers the topmost confirmation in the way this row
        // names.
        QTimer::singleShot(30, window_, [this, how] {
            ModalRoute* route = ModalRoute::topmost(window_);
            if (how == QLatin1String("confirm"))
                QTest::mouseClick(buttonNamed(route, QStringLiteral("Xoá")), Qt::LeftButton);
            else if (how == QLatin1String("cancel"))
                QTest::mouseClick(buttonNamed(route, QStringLiteral("Huỷ")), Qt::LeftButton);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
        });
        // The confirmation resolves to a bool that is true only for the confirm button; cancel,
        // Escape and a click outside all give false.
        const bool result
            = test::wait(showAppConfirm(window_, QStringLiteral("Xoá nhiệm vụ"),
                             QStringLiteral("Xoá hẳn nhiệm vụ này?"), QStringLiteral("Xoá"), {.destructive = true}),
                5000);
        QCOMPARE(result, answer);
    }

    void destructiveTurnsOnlyTheConfirmButtonRed()
    {
        ModalRoute* route = openAppConfirm(window_, QStringLiteral("Rút đơn xin phép"), QStringLiteral("Rút đơn này?"),
            QStringLiteral("Rút đơn"),
            {.cancelLabel = QStringLiteral("Giữ đơn"), .destructive = true, .icon = QStringLiteral("arrow-u-up-left")});
        QCoreApplication::processEvents();
        QPushButton* confirm = buttonNamed(route, QStringLiteral("Rút đơn"));
        QPushButton* cancel = buttonNamed(route, QStringLiteral("Giữ đơn"));
        QVERIFY(confirm && cancel);
        const QImage shot = route->surface()->grab().toImage();
        // Samples the surface grab at its horizontal centre, 4 pixels from the top, inside the
        // header band.
        const QColor header = shot.pixelColor(shot.width() / 2, 4);
        QCOMPARE(header.rgb(), QColor(0x0E, 0x9F, 0x5D).rgb()); // the header stays green
        const QImage c = confirm->grab().toImage();
        // Samples 6 pixels in at mid-height, inside the button's fill and clear of its rounded
        // corners.
        const QColor fill = c.pixelColor(6, c.height() / 2);
        QCOMPARE(fill.rgb(), QColor(0xDC, 0x26, 0x26).rgb());
        // Confirm takes about two thirds, cancel one third.
        QVERIFY(confirm->width() > cancel->width() * 1.6);
        QVERIFY(confirm->x() < cancel->x());
        route->pop();
    }

    void confirmCancelBorderIsTheThemesLine_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("border");
        // The expected borders are ARGB values. The comparison drops alpha on both sides through
        // QColor::fromRgba(...).rgb().
        QTest::newRow("light") << false << QRgb(0xFFE4E7EC);
        QTest::newRow("dark") << true << QRgb(0xFF2A3942);
    }
    void confirmCancelBorderIsTheThemesLine()
    {
        QFETCH(bool, dark);
        QFETCH(QRgb, border);
        ThemeHost::install(window_, dark ? ThemeMode::Dark : ThemeMode::Light);
        ModalRoute* route = openAppConfirm(window_, QStringLiteral("Đăng xuất"),
            QStringLiteral("Đăng xuất khỏi máy này?"), QStringLiteral("Đăng xuất"));
        QCoreApplication::processEvents();
        QPushButton* cancel = buttonNamed(route, QStringLiteral("Huỷ"));
        QVERIFY(cancel);
        const QImage c = cancel->grab().toImage();
        // Column 0 at mid-height is the cancel button's left border pixel.
        QCOMPARE(c.pixelColor(0, c.height() / 2).rgb(), QColor::fromRgba(border).rgb());
        route->pop();
    }

    void cancelActionClosesWithFalseOrRunsItsHandler()
    {
        int ran = 0;
        ModalRoute* route = openAppDialog(window_, [&](ModalRoute*) {
            return new AppDialog({.title = QStringLiteral("Đổi tên"),
                .message = QStringLiteral("Nhập tên mới"),
                .actions = {AppDialogAction::cancel(window_),
                    AppDialogAction::cancel(window_, QStringLiteral("Khác"), [&] { ++ran; }),
                    AppDialogAction::primary(QStringLiteral("Lưu"))}});
        });
        QSignalSpy closed(route, &ModalRoute::closed);
        QTest::mouseClick(buttonNamed(route, QStringLiteral("Khác")), Qt::LeftButton);
        QCOMPARE(ran, 1);
        // Running the custom handler must not close the route.
        QCOMPARE(closed.count(), 0);
        QPushButton* save = buttonNamed(route, QStringLiteral("Lưu"));
        QVERIFY(!save->isEnabled()); // no handler: disabled
        QTest::mouseClick(buttonNamed(route, QStringLiteral("Huỷ")), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        // The plain cancel closes with false, not with an invalid "nothing".
        QCOMPARE(closed.first().first(), QVariant(false));
    }

    void dialogShowsContentOverMessage()
    {
        ModalRoute* route = openAppDialog(window_, [](ModalRoute*) {
            return new AppDialog({.title = QStringLiteral("Tiêu đề"),
                .message = QStringLiteral("Lời nhắn"),
                .content = new QLabel(QStringLiteral("Nội dung"))});
        });
        QStringList texts;
        // When content is given, it takes the message's place; no label carrying the message text
        // may exist anywhere under the route.
        for (QLabel* l : route->findChildren<QLabel*>())
            texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("Nội dung")));
        QVERIFY(!texts.contains(QStringLiteral("Lời nhắn")));
        route->pop();
    }

    // Titles and messages carry names and texts typed by other people: markup in them is shown
    // as written, never interpreted.
    void outsideTextsShowAsWritten_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::newRow("confirmation") << "confirm";
        QTest::newRow("alert dialog") << "dialog";
        QTest::newRow("toast") << "toast";
        QTest::newRow("picker shell") << "picker";
    }
    void outsideTextsShowAsWritten()
    {
        QFETCH(QString, surface);
        // Both strings hold HTML tags. Every label that shows either string verbatim must use
        // Qt::PlainText, and at least one such label must exist.
        const QString title = QStringLiteral("Rời <b>Nhóm</b>");
        const QString message = QStringLiteral("<img src=\"x.png\"> <i>Bạn</i> sẽ rời nhóm");
        QWidget* root = nullptr;
        if (surface == QLatin1String("confirm")) {
            root = openAppConfirm(window_, title, message, QStringLiteral("Rời nhóm"));
        } else if (surface == QLatin1String("dialog")) {
            root = openAppDialog(
                window_, [&](ModalRoute*) { return new AppDialog({.title = title, .message = message}); });
        } else if (surface == QLatin1String("toast")) {
            // A toast opens no route, so its labels are searched under the whole window; it shows
            // only the message.
            showAppError(window_, message);
            root = window_;
        } else {
            root = openAdaptiveSheet(window_,
                [&](ModalRoute*) { return new LeavePickerShell(QStringLiteral("user"), title, message, new QWidget); });
        }
        QCoreApplication::processEvents();
        int shown = 0;
        for (QLabel* l : root->findChildren<QLabel*>()) {
            if (l->text() == title || l->text() == message) {
                ++shown;
                QCOMPARE(l->textFormat(), Qt::PlainText);
            }
        }
        QVERIFY(shown >= 1);
        // Only the route surfaces are popped; the toast is not.
        if (auto* route = qobject_cast<ModalRoute*>(root))
            route->pop();
    }

    void globalSnackShowsTheLastMessageOnly()
    {
        // Comes before any install on purpose: with no messenger, the snack must do nothing and
        // current() must stay null.
        showGlobalSnack(QStringLiteral("không ai nghe")); // no routed app yet: nothing
        QVERIFY(!AppMessenger::current());
        auto* routed = new QWidget(window_);
        routed->resize(window_->size());
        routed->show();
        // The messenger is installed on a child that covers the whole window.
        AppMessenger* m = AppMessenger::install(routed);
        showGlobalSnack(QStringLiteral("Kênh thông báo chỉ cho bình luận vào thông báo có sẵn"));
        // The second message replaces the first rather than queuing behind it.
        showGlobalSnack(QStringLiteral("Không thả được cảm xúc, thử lại nhé."));
        QCoreApplication::processEvents();
        QCOMPARE(m->currentText(), QStringLiteral("Không thả được cảm xúc, thử lại nhé."));
        int bars = 0;
        // Counts visible direct children that carry an accessible name as shown bars; exactly one
        // means the first message's bar did not stay.
        for (QWidget* w : routed->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            bars += w->isVisible() && !w->accessibleName().isEmpty();
        QCOMPARE(bars, 1);
    }

    void muteSheetForms_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("header");
        QTest::newRow("900 wide: dialog with header") << 900 << true;
        QTest::newRow("899 narrow: sheet") << 899 << false;
    }
    void muteSheetForms()
    {
        QFETCH(int, width);
        QFETCH(bool, header);
        // At 900 the form is a dialog with a BrandHeader; at 899 it is a sheet without one but
        // with a drag handle. Both forms list the same five choice rows in the same order.
        resize(width, 800);
        ModalRoute* route = openMuteDurationSheet(window_);
        QCOMPARE(route->findChild<BrandHeader*>() != nullptr, header);
        QCOMPARE(route->form() == ModalRoute::Form::Dialog, header);
        QStringList labels;
        for (ChoiceRow* row : route->findChildren<ChoiceRow*>())
            labels << row->text();
        QCOMPARE(labels,
            (QStringList {"Trong 15 phút", "Trong 1 giờ", "Trong 8 giờ", "Trong 24 giờ", "Đến khi tôi bật lại"}));
        if (!header)
            QVERIFY(route->options().showDragHandle);
        route->pop();
    }

    void muteSheetReturnsTheStoredOption()
    {
        QTimer::singleShot(30, window_, [this] {
            const QList<ChoiceRow*> rows = ModalRoute::topmost(window_)->findChildren<ChoiceRow*>();
            // Clicks the last row. The stored option has the lowercase form of the row's label and
            // no duration.
            QTest::mouseClick(rows.last(), Qt::LeftButton);
        });
        const std::optional<MuteOption> untilOn = test::wait(showMuteDurationSheet(window_), 5000);
        QVERIFY(untilOn);
        QCOMPARE(untilOn->label, QStringLiteral("đến khi tôi bật lại"));
        QVERIFY(!untilOn->durationSeconds);
        QTimer::singleShot(30, window_, [this] {
            // The row at index 1; its stored option lasts 3600 seconds.
            QTest::mouseClick(ModalRoute::topmost(window_)->findChildren<ChoiceRow*>().at(1), Qt::LeftButton);
        });
        const std::optional<MuteOption> hour = test::wait(showMuteDurationSheet(window_), 5000);
        QCOMPARE(hour->label, QStringLiteral("trong 1 giờ"));
        QCOMPARE(*hour->durationSeconds, 3600);
        QTimer::singleShot(30, window_, [this] {
            // Cancelling resolves to an empty optional, which the final check requires.
            QTest::mouseClick(buttonNamed(ModalRoute::topmost(window_), QStringLiteral("Huỷ")), Qt::LeftButton);
        });
        QVERIFY(!test::wait(showMuteDurationSheet(window_), 5000));
    }

    void pickerShellCloseButtonOnlyWhenWide_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("close");
        QTest::newRow("900") << 900 << true;
        QTest::newRow("899") << 899 << false;
    }
    void pickerShellCloseButtonOnlyWhenWide()
    {
        QFETCH(int, width);
        QFETCH(bool, close);
        resize(width, 800);
        AdaptiveSheetOptions o;
        // The drag handle option is on in both rows; the close button still follows the form alone
        // and appears only at 900 and wider.
        o.showDragHandle = true;
        ModalRoute* route = openAdaptiveSheet(
            window_,
            [](ModalRoute*) {
                return new LeavePickerShell(QStringLiteral("user-circle"), QStringLiteral("Chọn người duyệt"),
                    QStringLiteral("Ban Giám Đốc"), new QWidget);
            },
            o);
        QCoreApplication::processEvents();
        auto* shell = route->findChild<LeavePickerShell*>();
        QCOMPARE(shell->hasCloseButton(), close);
        if (close) {
            QSignalSpy closed(route, &ModalRoute::closed);
            QCOMPARE(shell->header()->closeButton()->toolTip(), QStringLiteral("Đóng"));
            // The header's close button dismisses with nothing, like Escape does.
            QTest::mouseClick(shell->header()->closeButton(), Qt::LeftButton);
            QCOMPARE(closed.count(), 1);
            QVERIFY(!closed.first().first().isValid());
        } else {
            route->pop();
        }
    }

    void tallContentScrollsIntoReach_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scrollControlled");
        QTest::addColumn<bool>("scrollable");
        // keyboard picks how the last row is reached: by Tab traversal, or by wheel notches on the
        // viewport.
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<int>("maxHeight");
        // A 520-high window: the dialog may take 0.85 × 520, a sheet 9/16 of it, or all of it
        // when scroll-controlled.
        QTest::newRow("dialog, wheel") << 1000 << false << false << false << 442;
        QTest::newRow("dialog, Tab") << 1000 << false << false << true << 442;
        QTest::newRow("scrollable dialog, wheel") << 1000 << false << true << false << 442;
        QTest::newRow("sheet, wheel") << 600 << false << false << false << 292;
        QTest::newRow("sheet, Tab") << 600 << false << false << true << 292;
        QTest::newRow("scroll-controlled sheet, wheel") << 600 << true << false << false << 520;
    }
    void tallContentScrollsIntoReach()
    {
        QFETCH(int, width);
        QFETCH(bool, scrollControlled);
        QFETCH(bool, scrollable);
        QFETCH(bool, keyboard);
        QFETCH(int, maxHeight);
        constexpr int rows = 30;
        resize(width, 520);
        AdaptiveSheetOptions o;
        o.isScrollControlled = scrollControlled;
        o.dialogScrollable = scrollable;
        o.showDragHandle = true;
        ModalRoute* route = openAdaptiveSheet(
            window_, [](ModalRoute* r) { return rowsContent(r, rows); }, o);
        QSignalSpy closed(route, &ModalRoute::closed);
        QCoreApplication::processEvents();
        // The surface stays within the cap for its form and row, ends inside the window, and shows
        // its own vertical scroll bar.
        QVERIFY(route->surface()->height() <= maxHeight);
        QVERIFY(route->surface()->geometry().bottom() < window_->height());
        QVERIFY(route->scrollArea()->verticalScrollBar()->isVisible());
        QPushButton* first = buttonNamed(route, QStringLiteral("Dòng 1"));
        QPushButton* last = buttonNamed(route, QStringLiteral("Dòng %1").arg(rows));
        QVERIFY(first && last);
        // Before any scrolling, the first row is in view and the last is not.
        QVERIFY(fullyInView(route, first));
        QVERIFY(!fullyInView(route, last));
        if (keyboard) {
            // Tabs at most rows times, stopping once the last button has focus; with no focus
            // widget, the key goes to the route. Moving focus must scroll the focused button into
            // view.
            for (int i = 0; i < rows && QApplication::focusWidget() != last; ++i)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : route, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), last);
        } else {
            // At most 100 notches, stopping as soon as the last row is fully visible.
            for (int i = 0; i < 100 && !fullyInView(route, last); ++i)
                wheelDown(route->scrollArea()->viewport());
        }
        QCoreApplication::processEvents();
        QVERIFY(fullyInView(route, last));
        // The click must land on the scrolled-in button and close the route with the number 30.
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toInt(), rows);
    }

    void contentThatFitsKeepsItsGeometry_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<bool>("dragHandle");
        QTest::addColumn<bool>("ownScrolling");
        QTest::addColumn<QRect>("surface");
        // The surface sits where it always did: a dialog 420 wide and as high as its content,
        // centred; a sheet across the window's bottom, with 34 above the content for the handle.
        QTest::newRow("dialog") << QSize(1000, 800) << false << false << QRect(290, 300, 420, 200);
        QTest::newRow("sheet") << QSize(600, 800) << false << false << QRect(0, 600, 600, 200);
        QTest::newRow("sheet with handle") << QSize(600, 800) << true << false << QRect(0, 566, 600, 234);
        // A list scrolls its own rows: the route takes its full room and shows no second bar.
        QTest::newRow("dialog, list in a short window")
            << QSize(1000, 400) << false << true << QRect(290, 30, 420, 340);
        QTest::newRow("sheet, list in a short window") << QSize(600, 400) << false << true << QRect(0, 175, 600, 225);
    }
    void contentThatFitsKeepsItsGeometry()
    {
        QFETCH(QSize, windowSize);
        QFETCH(bool, dragHandle);
        QFETCH(bool, ownScrolling);
        QFETCH(QRect, surface);
        resize(windowSize.width(), windowSize.height());
        AdaptiveSheetOptions o;
        o.showDragHandle = dragHandle;
        ModalRoute* route = openAdaptiveSheet(
            window_,
            [ownScrolling](ModalRoute* r) -> QWidget* {
                if (!ownScrolling)
                    return closingContent(r, 1);
                auto* list = new QListWidget;
                list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
                for (int i = 0; i < 60; ++i)
                    list->addItem(QStringLiteral("Mục %1").arg(i + 1));
                return list;
            },
            o);
        QCoreApplication::processEvents();
        QCOMPARE(route->surface()->geometry(), surface);
        // Neither of the route's own scroll bars shows, whether the content fits or scrolls
        // itself.
        QVERIFY(!route->scrollArea()->verticalScrollBar()->isVisible());
        QVERIFY(!route->scrollArea()->horizontalScrollBar()->isVisible());
        const int top = dragHandle ? 34 : 0;
        QWidget* content = route->content();
        // The content exactly fills the surface below the handle band, 34 high when the handle is
        // on and 0 otherwise.
        QCOMPARE(QRect(content->mapTo(route->surface(), QPoint()), content->size()),
            QRect(0, top, surface.width(), surface.height() - top));
        route->pop();
    }

    void pickerTiles()
    {
        int taps = 0;
        // A 200-character title with an empty subtitle, true as the third argument (isSelected
        // confirms it below), and window_ as the parent.
        auto* tile = new LeavePickerTile(nullptr, QString(200, u'x'), QString(), true, window_);
        connect(tile, &LeavePickerTile::clicked, this, [&] { ++taps; });
        tile->resize(300, tile->sizeHint().height());
        tile->show();
        // 58 even with a 200-character title, so the title does not wrap onto a second line.
        QCOMPARE(tile->sizeHint().height(), 58); // one line without a subtitle
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(tile->isSelected()); // a tap never changes it; the picker rebuilds
        MiniProfile p;
        p.displayName = QStringLiteral("Trần Đức");
        p.avatarUrl = QString();
        // A profile with an empty avatar URL must fall back to showing initials.
        LeavePickerAvatar avatar(p, false);
        QVERIFY(avatar.showsInitials());
    }
};

// QTEST_MAIN supplies main and the QApplication. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestKitDialogs)
#include "test_kit_dialogs.moc"
