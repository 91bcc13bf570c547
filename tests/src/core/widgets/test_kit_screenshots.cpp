// Renders every kit component in the light and the dark theme into PNG files under
// <build>/screenshots/kit/ for people to look at. Checks only that each picture was written.
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/emoji.h"
#include "src/core/widgets/emoji_text.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/mute_duration_sheet.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/small_inputs.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"

using namespace tl;

class TestKitScreenshots : public QObject {
    Q_OBJECT
private:
    QDir dir_;

    QString save(QWidget* w, const QString& name, bool dark)
    {
        QImage img(w->size() * 2, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        img.fill(AppTheme::of(w).pageBackground);
        w->render(&img);
        const QString path = dir_.filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        img.save(path);
        return path;
    }

    QWidget* window(bool dark, QSize size)
    {
        auto* w = new QWidget;
        ThemeHost::install(w, dark ? ThemeMode::Dark : ThemeMode::Light);
        w->resize(size);
        w->setAttribute(Qt::WA_DeleteOnClose);
        // Something else holds the focus, as on a real page, so no control shows a focus ring.
        auto* focusHolder = new QWidget(w);
        focusHolder->setFocusPolicy(Qt::StrongFocus);
        focusHolder->setGeometry(0, 0, 1, 1);
        w->show();
        focusHolder->setFocus();
        return w;
    }

    static QWidget* panel(QWidget* parent)
    {
        auto* p = new QFrame(parent);
        p->setProperty("surface", QStringLiteral("card"));
        return p;
    }

private slots:
    void initTestCase()
    {
        ModalRoute::setAnimationsEnabled(false);
        const QString root = qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath());
        QDir().mkpath(root + QStringLiteral("/screenshots/kit"));
        dir_ = QDir(root + QStringLiteral("/screenshots/kit"));
    }

    void themes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void gallery_data() { themes_data(); }
    void gallery()
    {
        QFETCH(bool, dark);
        QWidget* w = window(dark, {1000, 760});
        auto* grid = new QGridLayout(w);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setSpacing(20);

        // Buttons and inputs.
        QWidget* controls = panel(w);
        auto* c = new QVBoxLayout(controls);
        c->setContentsMargins(20, 20, 20, 20);
        c->setSpacing(12);
        c->addWidget(new ThemedLabel(QStringLiteral("Nút và ô nhập"), TextSlot::TitleMedium));
        c->addWidget(filledButton(QStringLiteral("Lưu thay đổi")));
        c->addWidget(outlinedButton(QStringLiteral("Huỷ")));
        auto* row = new QHBoxLayout;
        row->addWidget(textButton(QStringLiteral("Xem thêm")));
        row->addWidget(AppDialogAction::primary(
            QStringLiteral("Xoá"), [] {}, nullptr, true));
        row->addWidget(AppDialogAction::cancel(w));
        for (const char* icon : {"bell", "magnifying-glass", "dots-three-vertical", "paper-plane-right"})
            row->addWidget(new IconButton(QString::fromLatin1(icon), QString::fromLatin1(icon)));
        row->addStretch(1);
        c->addLayout(row);
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("Tên nhóm"));
        c->addWidget(edit);
        auto* focused = new QLineEdit(QStringLiteral("Phòng Kế hoạch — Quý 3"));
        c->addWidget(focused);
        auto* checks = new QHBoxLayout;
        auto* cb = new QCheckBox(QStringLiteral("Ghi nhớ"));
        cb->setChecked(true);
        checks->addWidget(cb);
        checks->addWidget(new QCheckBox(QStringLiteral("Ẩn")));
        auto* rb = new QRadioButton(QStringLiteral("Cả ngày"));
        rb->setChecked(true);
        checks->addWidget(rb);
        checks->addWidget(new QRadioButton(QStringLiteral("Nửa ngày")));
        checks->addStretch(1);
        c->addLayout(checks);
        c->addStretch(1);
        grid->addWidget(controls, 0, 0);

        // Fields, pill, labels, badges.
        QWidget* fields = panel(w);
        auto* f = new QVBoxLayout(fields);
        f->setContentsMargins(16, 16, 16, 16);
        f->setSpacing(6);
        f->addWidget(new SectionLabel(QStringLiteral("Thông tin nhóm")));
        auto* name = new StyledField({.label = QStringLiteral("Tên nhóm"), .icon = QStringLiteral("users-three")});
        name->setText(QStringLiteral("Đội Thiết kế"));
        f->addWidget(name);
        auto* empty = new StyledField({.label = QStringLiteral("Mô tả"), .icon = QStringLiteral("note-pencil")});
        f->addWidget(empty);
        auto* pass = new StyledField(
            {.label = QStringLiteral("Mật khẩu"), .icon = QStringLiteral("lock"), .readOnly = true, .obscure = true});
        pass->setText(QStringLiteral("secret12"));
        f->addWidget(pass);
        auto* pw = new StyledField(
            {.label = QStringLiteral("Mật khẩu mới"), .icon = QStringLiteral("key"), .obscure = true});
        pw->setText(QStringLiteral("abc12345"));
        f->addWidget(pw);
        f->addWidget(
            new SearchPill(QStringLiteral("Tìm kiếm"), new IconButton(QStringLiteral("plus"), QStringLiteral("Thêm"))));
        auto* badges = new QHBoxLayout;
        badges->setSpacing(10);
        for (qint64 n : {1, 5, 6, 42, 100})
            badges->addWidget(new CountBadge(n, n == 42 || n == 100 ? 99 : 5));
        badges->addStretch(1);
        f->addLayout(badges);
        grid->addWidget(fields, 0, 1);

        // Avatars.
        QWidget* avatars = panel(w);
        auto* a = new QVBoxLayout(avatars);
        a->setContentsMargins(20, 16, 20, 16);
        a->addWidget(new SectionLabel(QStringLiteral("Ảnh đại diện")));
        auto* arow = new QHBoxLayout;
        arow->setSpacing(12);
        arow->addWidget(new UserAvatar({.avatarUrl = QStringLiteral("http://127.0.0.1:9/none.png"),
            .displayName = QStringLiteral("Nguyễn Văn An"),
            .radius = 24}));
        arow->addWidget(new UserAvatar({.displayName = QStringLiteral("Trần Thị Bích"), .radius = 24}));
        arow->addWidget(new UserAvatar({.displayName = QStringLiteral("Kênh hệ thống"),
            .radius = 24,
            .icon = groupAvatarIcon(tl::GroupType::Bot)}));
        arow->addWidget(new UserAvatar({.displayName = QStringLiteral("Thông báo chung"),
            .radius = 24,
            .icon = groupAvatarIcon(tl::GroupType::Announcement)}));
        arow->addWidget(new UserAvatar(
            {.displayName = QStringLiteral("Chủ đề"), .radius = 24, .icon = groupAvatarIcon(tl::GroupType::Topic)}));
        arow->addWidget(new UserAvatar({.displayName = QStringLiteral("Phòng Kinh doanh"),
            .radius = 24,
            .icon = groupAvatarIcon(tl::GroupType::Normal)}));
        arow->addWidget(new UserAvatar({.displayName = QStringLiteral("Lê Minh"), .radius = 30, .speaking = true}));
        arow->addStretch(1);
        a->addLayout(arow);
        auto* emojiRow = new QHBoxLayout;
        for (const QString& e : emojiCategories().at(0).emoji.mid(0, 12))
            emojiRow->addWidget(new EmojiGlyph(e, 24));
        emojiRow->addStretch(1);
        a->addLayout(emojiRow);
        a->addWidget(new EmojiText(
            QString::fromUtf8(
                "Chúc mừng sinh nhật 🎂 cả nhà ❤️ hẹn gặp lại cuối tuần 🎉🎉 — một "
                "dòng xem trước rất dài"),
            std::nullopt, 1));
        a->addWidget(new EmojiText(
            QString::fromUtf8(
                "Hai dòng: họp lúc 9 giờ 📅 phòng lớn, nhớ mang laptop 💻 và tài liệu 📚 đã in sẵn cho cả đội 👍"),
            AppTheme::of(w).text.bodyLarge, 2));
        grid->addWidget(avatars, 1, 0, 1, 2);

        // Picker tiles.
        QWidget* picker = panel(w);
        auto* p = new QVBoxLayout(picker);
        p->setContentsMargins(8, 12, 8, 12);
        MiniProfile mp;
        mp.displayName = QStringLiteral("Phạm Quốc Huy");
        p->addWidget(new LeavePickerTile(
            new LeavePickerAvatar(mp, true), mp.displayName, QStringLiteral("Giám đốc điều hành"), true));
        MiniProfile mq;
        mq.displayName = QStringLiteral("Đỗ Thu Hà");
        p->addWidget(new LeavePickerTile(new LeavePickerAvatar(mq, false), mq.displayName,
            QStringLiteral("Phó giám đốc — phụ trách nhân sự và hành chính của toàn công ty"), false));
        p->addWidget(new LeavePickerTile(nullptr, QStringLiteral("Nghỉ phép năm"), QString(), false));
        grid->addWidget(picker, 2, 0);

        QWidget* skeleton = panel(w);
        auto* s = new QVBoxLayout(skeleton);
        s->setContentsMargins(0, 8, 0, 8);
        s->addWidget(new SkeletonList(3));
        grid->addWidget(skeleton, 2, 1);

        w->setFocus();
        focused->setFocus();
        QCoreApplication::processEvents();
        QTest::qWait(30);
        QVERIFY(QFile::exists(save(w, QStringLiteral("gallery"), dark)));
        w->close();
    }

    void stateViews_data() { themes_data(); }
    void stateViews()
    {
        QFETCH(bool, dark);
        QWidget* w = window(dark, {1000, 520});
        auto* row = new QHBoxLayout(w);
        row->addWidget(new EmptyState(QStringLiteral("chats"), QStringLiteral("Chưa có cuộc trò chuyện nào"),
            QStringLiteral("Tạo một nhóm chat mới để bắt đầu trao đổi cùng đồng nghiệp."),
            filledButton(QStringLiteral("Tạo nhóm"))));
        row->addWidget(
            new EmptyState(QStringLiteral("list-checks"), QStringLiteral("Không có nhiệm vụ nào"), {}, nullptr, true));
        row->addWidget(new ErrorView(QStringLiteral("Không tải được tin nhắn"), [] {}));
        row->addWidget(new LoadingView);
        QTest::qWait(120);
        QVERIFY(QFile::exists(save(w, QStringLiteral("state-views"), dark)));
        w->close();
    }

    void confirm_data() { themes_data(); }
    void confirm()
    {
        QFETCH(bool, dark);
        QWidget* w = window(dark, {1000, 640});
        openAppConfirm(w, QStringLiteral("Xoá nhiệm vụ"),
            QStringLiteral("Xoá hẳn nhiệm vụ này cùng toàn bộ task con, bình luận và tài liệu đính kèm? Hành "
                           "động không thể hoàn tác."),
            QStringLiteral("Xoá"), {.destructive = true});
        QCoreApplication::processEvents();
        QVERIFY(QFile::exists(save(w, QStringLiteral("confirm"), dark)));
        w->close();
    }

    void alertDialog_data() { themes_data(); }
    void alertDialog()
    {
        QFETCH(bool, dark);
        QWidget* w = window(dark, {1000, 640});
        openAppDialog(w, [w](ModalRoute*) {
            return new AppDialog({.title = QStringLiteral("Quên tài khoản này?"),
                .message = QStringLiteral("Tài khoản sẽ không còn trong danh sách đăng nhập nhanh trên "
                                          "máy này."),
                .actions = {AppDialogAction::cancel(w), AppDialogAction::primary(QStringLiteral("Quên"), [] {})}});
        });
        QCoreApplication::processEvents();
        QVERIFY(QFile::exists(save(w, QStringLiteral("alert-dialog"), dark)));
        w->close();
    }

    void muteSheet_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light wide") << false << 1000;
        QTest::newRow("dark wide") << true << 1000;
        QTest::newRow("light narrow") << false << 420;
        QTest::newRow("dark narrow") << true << 420;
    }
    void muteSheet()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        QWidget* w = window(dark, {width, 720});
        openMuteDurationSheet(w);
        QCoreApplication::processEvents();
        QVERIFY(
            QFile::exists(save(w, width >= 900 ? QStringLiteral("mute-dialog") : QStringLiteral("mute-sheet"), dark)));
        w->close();
    }

    void pickerShell_data() { muteSheet_data(); }
    void pickerShell()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        QWidget* w = window(dark, {width, 720});
        AdaptiveSheetOptions o;
        o.showDragHandle = true;
        o.isScrollControlled = true;
        o.dialogMaxHeight = 520;
        openAdaptiveSheet(
            w,
            [](ModalRoute*) {
                auto* body = new QWidget;
                auto* col = new QVBoxLayout(body);
                col->setContentsMargins(8, 10, 8, 12);
                col->setSpacing(2);
                const QStringList names = {"Phạm Quốc Huy", "Đỗ Thu Hà", "Vũ Hoàng Long"};
                for (int i = 0; i < names.size(); ++i) {
                    MiniProfile m;
                    m.displayName = names.at(i);
                    col->addWidget(new LeavePickerTile(
                        new LeavePickerAvatar(m, i == 0), m.displayName, QStringLiteral("Ban Giám Đốc"), i == 0));
                }
                return new LeavePickerShell(QStringLiteral("user-circle-check"), QStringLiteral("Chọn người duyệt"),
                    QStringLiteral("Ban Giám Đốc"), body);
            },
            o);
        QCoreApplication::processEvents();
        QVERIFY(QFile::exists(
            save(w, width >= 900 ? QStringLiteral("picker-dialog") : QStringLiteral("picker-sheet"), dark)));
        w->close();
    }

    void toasts_data() { muteSheet_data(); }
    void toasts()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        const QString suffix = width >= 900 ? QStringLiteral("-wide") : QStringLiteral("-narrow");
        struct Case {
            const char* name;
            AppToastType type;
            const char* text;
            const char* action;
        };
        const Case cases[] = {
            {"toast-success", AppToastType::Success, "Đã tạo tài liệu", "Mở"},
            {"toast-error", AppToastType::Error, "Gửi tin nhắn thất bại, kiểm tra kết nối mạng rồi thử lại", nullptr},
            {"toast-info", AppToastType::Info, "Đã sao chép liên kết", nullptr},
        };
        for (const Case& k : cases) {
            QWidget* w = window(dark, {width, 200});
            showAppToast(
                w, QString::fromUtf8(k.text), k.type, k.action ? QString::fromUtf8(k.action) : QString(), [] {});
            QTest::qWait(260);
            QVERIFY(QFile::exists(save(w, QString::fromLatin1(k.name) + suffix, dark)));
            w->close();
        }
    }

    void menuAndTabs_data() { themes_data(); }
    void menuAndTabs()
    {
        QFETCH(bool, dark);
        QWidget* w = window(dark, {420, 300});
        auto* col = new QVBoxLayout(w);
        auto* tabs = new QTabBar;
        tabs->addTab(QStringLiteral("Tất cả"));
        tabs->addTab(QStringLiteral("Của tôi"));
        tabs->addTab(QStringLiteral("Được chia sẻ"));
        col->addWidget(tabs);
        col->addStretch(1);
        QMenu* menu = new QMenu(w);
        menu->addAction(AppIcons::icon(QStringLiteral("push-pin"), AppTheme::of(w).scheme.onSurfaceVariant),
            QStringLiteral("Ghim cuộc trò chuyện"));
        menu->addAction(AppIcons::icon(QStringLiteral("bell-slash"), AppTheme::of(w).scheme.onSurfaceVariant),
            QStringLiteral("Tắt thông báo"));
        menu->addSeparator();
        menu->addAction(AppIcons::icon(QStringLiteral("trash"), QColor::fromRgba(AppColors::danger)),
            QStringLiteral("Xoá cuộc trò chuyện"));
        menu->popup(w->mapToGlobal(QPoint(40, 70)));
        QCoreApplication::processEvents();
        menu->setActiveAction(menu->actions().at(1));
        QTest::qWait(30);
        save(w, QStringLiteral("tabs"), dark);
        QVERIFY(QFile::exists(save(menu, QStringLiteral("menu"), dark)));
        menu->close();
        w->close();
    }

    void scrollbar_data() { themes_data(); }
    void scrollbar()
    {
        QFETCH(bool, dark);
        QWidget* w = window(dark, {320, 260});
        auto* l = new QVBoxLayout(w);
        auto* list = new QListWidget;
        for (int i = 0; i < 60; ++i)
            list->addItem(QStringLiteral("Dòng %1").arg(i));
        l->addWidget(list);
        QCoreApplication::processEvents();
        list->verticalScrollBar()->setValue(20);
        QVERIFY(QFile::exists(save(w, QStringLiteral("scrollbar"), dark)));
        w->close();
    }
};

QTEST_MAIN(TestKitScreenshots)
#include "test_kit_screenshots.moc"
