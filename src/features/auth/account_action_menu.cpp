/*
 * A button that opens a menu of account actions for one profile and carries the chosen action to
 * the backend. openMenu builds a fresh delete-on-close QMenu of custom-painted rows. A released
 * row closes the menu and then triggers its action, which calls handle with the item's value.
 * handle dispatches to the role, lock or delete coroutine, or pushes the new-task route read from
 * the provider container. Each backend action asks for confirmation first and guards the button
 * and the container with QPointer across awaits. After a write it invalidates the profile list,
 * and it reports the outcome in a toast.
 */
#include "src/features/auth/account_action_menu.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"

namespace tl {
namespace {

// Thrown when the role update reaches no row, so it surfaces through the same error toast as a
// backend failure.
const char* const kRoleNotChanged = "Không đổi được vai trò — không có quyền hoặc tài khoản không còn";
// Thrown when the lock call answers with a code that is not a string.
const char* const kBadCode = "Câu trả lời của máy chủ không hợp lệ";

// Wraps a name in double quotes for confirmation and toast texts.
QString quoted(const QString& name)
{
    return QStringLiteral("\"") + name + QStringLiteral("\"");
}

// Prefers the backend error's own message over what(). The catch blocks show the result after an
// error prefix.
QString describe(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const supabase::SupabaseError*>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

// One item of the menu: the icon on a tinted square, then the label, in the item's colour.
class MenuItem : public QWidget {
public:
    // Hover is enabled so that underMouse() tracks the pointer and the highlight repaints. The
    // fixed height of 48 and the minimum width of 210 make every row the same size.
    MenuItem(const QString& icon, const QString& label, QColor color, QAction* action, QMenu* menu)
        : icon_(icon)
        , label_(label)
        , color_(std::move(color))
        , action_(action)
        , menu_(menu)
    {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setFixedHeight(48);
        setMinimumWidth(210);
        setAccessibleName(label);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(menu_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The hover highlight is inset 4 pixels at the sides and 2 at the top and bottom.
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(t.scheme.onSurface, 0.06));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
        }
        // A 34-pixel square 12 pixels from the left, centred vertically. In a 48-pixel row its top
        // is at 7.
        const QRectF square(12, (height() - 34) / 2.0, 34, 34);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(color_, 0.10));
        p.drawRoundedRect(square, 10, 10);
        AppIcons::paint(&p, square.adjusted(8, 8, -8, -8), icon_, color_);
        p.setPen(color_);
        p.setFont(appFont(14 * t.textScale, 500));
        // The label starts 12 pixels after the square, at x 58, and stops 12 pixels before the
        // right edge.
        p.drawText(QRectF(square.right() + 12, 0, width() - square.right() - 24, height()),
            Qt::AlignLeft | Qt::AlignVCenter, label_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release with another button, or outside the row after dragging off it, does nothing.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        // The menu owns the action and deletes itself when closed, so the action is checked before
        // it is triggered.
        QPointer<QAction> action(action_);
        // The menu closes first, so it is gone before any confirmation dialog the action opens.
        menu_->close();
        if (action)
            action->trigger();
    }

private:
    QString icon_;
    QString label_;
    QColor color_;
    QAction* action_;
    QMenu* menu_;
};

} // namespace

AccountActionMenu::AccountActionMenu(
    const Profile& profile, bool isSelf, state::ProviderContainer* container, QWidget* parent)
    : IconButton(QStringLiteral("dots-three-vertical"), QStringLiteral("Thao tác"), parent)
    , profile_(profile)
    , isSelf_(isSelf)
    , container_(container)
{
    // containerOwner_ tracks whether the given container is still alive; container() uses the
    // given pointer only while it is.
    if (container)
        containerOwner_ = container;
    setIconSize(20);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

state::ProviderContainer* AccountActionMenu::container() const
{
    // Falls back to the container attached through the window once the given one is gone, or if
    // none was given.
    if (container_ && containerOwner_)
        return container_;
    return state::containerOf(this);
}

QStringList AccountActionMenu::itemValues() const
{
    // One's own row offers only task creation. The order of the values matches the items openMenu
    // adds.
    if (isSelf_)
        return {QStringLiteral("create_task")};
    return {QStringLiteral("toggle_role"), QStringLiteral("toggle_lock"), QStringLiteral("delete_account"),
        QStringLiteral("create_task")};
}

QMenu* AccountActionMenu::openMenu()
{
    // Only one menu is open at a time: an open one is closed before the new one is built.
    if (menu_)
        menu_->close();
    const AppTheme& t = AppTheme::of(this);
    auto* menu = new QMenu(this);
    // Deleted when closed, so the QPointer menu_ becomes null and menu() returns null afterwards.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu_ = menu;
    const bool admin = profile_.isAdmin();
    const bool disabled = profile_.isDisabled();
    // Falls back to onSurface when the theme has no valid variant colour.
    const QColor mutedText = t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
    // Each action stores its value and a painted row. Triggering it calls handle with that value;
    // the returned task is not awaited.
    auto add = [&](const QString& value, const QString& icon, const QString& label, const QColor& color) {
        auto* action = new QWidgetAction(menu);
        action->setData(value);
        action->setText(label);
        action->setDefaultWidget(new MenuItem(icon, label, color, action, menu));
        connect(action, &QAction::triggered, this, [this, value] { handle(value); });
        menu->addAction(action);
    };
    if (!isSelf_) {
        // The labels and icons offer the opposite of the current state: an admin is offered
        // demotion and a member promotion. The same holds for locked and unlocked accounts below.
        add(QStringLiteral("toggle_role"), admin ? QStringLiteral("arrow-down") : QStringLiteral("arrow-up"),
            admin ? QStringLiteral("Hạ xuống Thành viên") : QStringLiteral("Nâng lên Admin"), t.scheme.secondary);
        add(QStringLiteral("toggle_lock"), disabled ? QStringLiteral("lock-open") : QStringLiteral("lock"),
            disabled ? QStringLiteral("Mở khoá tài khoản") : QStringLiteral("Khoá tài khoản"),
            QColor::fromRgba(disabled ? AppColors::brand : 0xFFD97706));
        add(QStringLiteral("delete_account"), QStringLiteral("trash"), QStringLiteral("Xoá tài khoản"), t.scheme.error);
        menu->addSeparator();
    }
    add(QStringLiteral("create_task"), QStringLiteral("clipboard-text"), QStringLiteral("Tạo nhiệm vụ"), mutedText);
    // Right-aligned under the button. The menu's right edge meets the button's, using the menu's
    // size hint before it is shown.
    menu->popup(mapToGlobal(QPoint(width() - menu->sizeHint().width(), height())));
    return menu;
}

QCoro::Task<> AccountActionMenu::handle(QString value)
{
    // Values other than the four known ones do nothing.
    if (value == QLatin1String("toggle_role"))
        co_await toggleRole();
    else if (value == QLatin1String("toggle_lock"))
        co_await toggleLock();
    else if (value == QLatin1String("delete_account"))
        co_await deleteAccount();
    else if (value == QLatin1String("create_task")) {
        auto* c = container();
        // Without a container, or with the default empty route, the item does nothing.
        if (const PushRoute push = c ? c->read(accountMenuPushRouteProvider) : PushRoute {})
            push(this, QStringLiteral("/tasks/new"));
    }
}

QCoro::Task<> AccountActionMenu::toggleRole()
{
    // Both guarded pointers are taken before the first await; after it, the button or the
    // container may be gone.
    QPointer<AccountActionMenu> self(this);
    QPointer<state::ProviderContainer> c(container());
    // The direction comes from the stored profile: an admin is demoted and anyone else promoted.
    const bool promote = !profile_.isAdmin();
    const QString id = profile_.id;
    const QString message = QStringLiteral("Bạn muốn ")
        + (promote ? QStringLiteral("nâng lên Quản trị viên") : QStringLiteral("hạ xuống Thành viên"))
        + QStringLiteral(" tài khoản ") + quoted(profile_.displayName) + QStringLiteral("?");
    const bool confirmed = co_await showAppConfirm(this, QStringLiteral("Xác nhận"), message,
        promote ? QStringLiteral("Nâng quyền Admin") : QStringLiteral("Hạ quyền"));
    if (!confirmed)
        co_return;
    try {
        QJsonObject values;
        // Writes the role's closed text form. select asks for the ids of the changed rows so that
        // an empty answer can be detected below.
        values.insert(QString::fromUtf8("role"), closedText(promote ? ProfileRole::Admin : ProfileRole::Member));
        const QJsonValue written = co_await backendClient(c.data())
                                       .from(QString::fromUtf8("profiles"))
                                       .update(values)
                                       .eq(QString::fromUtf8("id"), id)
                                       .select(QString::fromUtf8("id"));
        // The access rules hide a row the user may not change: the update then touches nothing
        // and answers without an error, which must not pass for success.
        if (written.toArray().isEmpty())
            throw std::runtime_error(kRoleNotChanged);
        // The write stands even when the row has left the screen; the list still refreshes.
        if (c)
            c->invalidate(allProfilesProvider);
    } catch (const std::exception& error) {
        // The error toast is shown only while the button still exists to anchor it.
        if (self)
            showAppError(self, QString::fromUtf8("Lỗi: ") + describe(error));
    }
}

QCoro::Task<> AccountActionMenu::toggleLock()
{
    QPointer<AccountActionMenu> self(this);
    QPointer<state::ProviderContainer> c(container());
    // Locks an account that is not disabled and unlocks one that is.
    const bool lock = !profile_.isDisabled();
    const QString id = profile_.id;
    const QString name = profile_.displayName;
    const QString message = lock ? QStringLiteral("Khoá tài khoản ") + quoted(name)
            + QStringLiteral("? Người này sẽ bị đăng xuất khỏi mọi thiết bị, không đăng nhập lại được và ngừng "
                             "nhận thông báo. Tin nhắn, nhiệm vụ cũ giữ nguyên. Mở khoá lại được bất cứ lúc nào.")
                                 : QStringLiteral("Mở khoá tài khoản ") + quoted(name)
            + QStringLiteral("? Người này đăng nhập lại được như bình thường.");
    ConfirmOptions options;
    // Only locking is styled as destructive in the confirmation.
    options.destructive = lock;
    const bool confirmed = co_await showAppConfirm(this, lock ? QStringLiteral("Khoá") : QStringLiteral("Mở khoá"),
        message, lock ? QStringLiteral("Khoá tài khoản") : QStringLiteral("Mở khoá tài khoản"), options);
    // Stops if the user declined or the button vanished during the dialog.
    if (!confirmed || !self)
        co_return;
    QString code;
    try {
        QJsonObject params;
        params.insert(QString::fromUtf8("p_user_id"), id);
        params.insert(QString::fromUtf8("p_locked"), lock);
        const QJsonValue reply
            = co_await backendClient(c.data()).rpc(QString::fromUtf8("admin_set_user_locked"), params);
        // A reply without a code field stays unknown and ends in the generic failure toast below.
        code = QString::fromUtf8("unknown");
        if (reply.isObject() && reply.toObject().contains(QString::fromUtf8("code"))) {
            const QJsonValue codeValue = reply.toObject().value(QString::fromUtf8("code"));
            // A code that is present but not a string counts as a failure and goes to the catch
            // block.
            if (!codeValue.isString())
                throw std::runtime_error(kBadCode);
            code = codeValue.toString();
        }
    } catch (const std::exception& error) {
        if (self)
            showAppError(self, QString::fromUtf8("Lỗi: ") + describe(error));
        co_return;
    }
    // Whatever the answer, and also when the menu has gone meanwhile.
    if (c)
        c->invalidate(allProfilesProvider);
    // Toasts need the button as their anchor, so they are skipped once it is gone.
    if (!self)
        co_return;
    // Each known code gets its own message and only ok counts as success. Anything else, including
    // unknown, shows a generic retry message.
    if (code == QLatin1String("ok"))
        showAppSuccess(self,
            (lock ? QString::fromUtf8("Đã khoá tài khoản ") : QString::fromUtf8("Đã mở khoá tài khoản "))
                + quoted(name));
    else if (code == QLatin1String("self"))
        showAppError(self, QString::fromUtf8("Không thể tự khoá tài khoản của mình"));
    else if (code == QLatin1String("not_admin"))
        showAppError(self, QString::fromUtf8("Chỉ quản trị viên mới làm được việc này"));
    else if (code == QLatin1String("not_found"))
        showAppError(self, QString::fromUtf8("Không tìm thấy tài khoản này"));
    else
        showAppError(self, QString::fromUtf8("Không thực hiện được, thử lại"));
}

QCoro::Task<> AccountActionMenu::deleteAccount()
{
    QPointer<AccountActionMenu> self(this);
    QPointer<state::ProviderContainer> c(container());
    const QString id = profile_.id;
    const QString name = profile_.displayName;
    ConfirmOptions options;
    // Deletion is always confirmed in the destructive style.
    options.destructive = true;
    const bool confirmed = co_await showAppConfirm(this, QStringLiteral("Xoá"),
        QStringLiteral("Xoá vĩnh viễn tài khoản ") + quoted(name)
            + QStringLiteral("? Thao tác không thể hoàn tác. Tài khoản đã từng nhắn tin hoặc có nhiệm vụ thì KHÔNG "
                             "xoá được — dùng \"Khoá tài khoản\"."),
        QStringLiteral("Xoá tài khoản"), options);
    if (!confirmed || !self)
        co_return;
    try {
        QJsonObject params;
        params.insert(QString::fromUtf8("p_user_id"), id);
        // The reply is not used; success means that no exception was thrown.
        co_await backendClient(c.data()).rpc(QString::fromUtf8("admin_delete_user"), params);
    } catch (const supabase::PostgrestError& error) {
        if (!self)
            co_return;
        // This code gets a message saying the account already has messages or tasks and pointing
        // to locking instead. Other backend errors show their own message.
        if (error.code() == QLatin1String("23503"))
            showAppError(self,
                QString::fromUtf8("Tài khoản này đã có tin nhắn / nhiệm vụ nên không xoá được. Dùng "
                                  "\"Khoá tài khoản\" để chặn đăng nhập mà vẫn giữ lịch sử."));
        else
            showAppError(self, QString::fromUtf8("Lỗi: ") + error.message());
        co_return;
    } catch (const std::exception& error) {
        if (self)
            showAppError(self, QString::fromUtf8("Lỗi: ") + describe(error));
        co_return;
    }
    // The list refreshes only after a successful delete, and also when the button is already gone.
    if (c)
        c->invalidate(allProfilesProvider);
    if (self)
        showAppSuccess(self, QString::fromUtf8("Đã xoá tài khoản ") + quoted(name));
}

} // namespace tl
