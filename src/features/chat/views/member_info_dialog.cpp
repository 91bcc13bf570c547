/*
 * Shows a group member's profile in a modal: a header with the avatar and role chip, quick actions
 * when viewing another person, a scrolled body, and, when the rights allow, a promote or demote
 * button. The constructor builds the fixed parts, draws the body once, and starts loadData.
 * loadData fetches the join date, the shared groups and, for a system-admin viewer, that member's
 * group list, then stores the results and redraws. Every change of tab, query, pending add or
 * loaded data goes through rebuildBody, which discards the body widget and builds it anew. Each
 * coroutine keeps QPointer guards to the dialog and the container and stops if either is gone
 * after an await.
 */
#include "src/features/chat/views/member_info_dialog.h"

#include "platform/routing/route_match.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/timestamp.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/core/widgets/wide_layout.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/read_state.h"
#include "src/features/chat/views/chat_action_services.h"
#include "src/features/chat/views/message_action_rules.h"
#include "src/features/chat/views/user_actions_popup.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <memory>

namespace tl {

namespace {

// Time limit in milliseconds passed to createDmGroup when no direct chat exists yet.
constexpr int kDmTimeoutMs = 10000;

// A padded card with an empty vertical layout. Callers add rows through card->layout(), and
// applyTheme paints the card through its memberInfoCard object name.
QWidget* infoCard(QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("memberInfoCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(0);
    return card;
}

// The 38-pixel rounded square of a group row: a chip for notification groups, a bubble otherwise.
QLabel* groupIconSquare(bool bot, QWidget* parent)
{
    const QColor tint = bot ? QColor::fromRgba(kBrandGreen) : AppTheme::of(parent).scheme.primary;
    auto* square = new QLabel(parent);
    square->setFixedSize(38, 38);
    square->setAlignment(Qt::AlignCenter);
    // The background is the tint at alpha 30 out of 255, which gives a faint square behind the
    // full-colour icon.
    square->setStyleSheet(QStringLiteral("border-radius: 10px; background: %1;")
                              .arg(QColor(tint.red(), tint.green(), tint.blue(), 30).name(QColor::HexArgb)));
    square->setPixmap(AppIcons::pixmap(
        bot ? QStringLiteral("cpu") : QStringLiteral("chat-circle"), 20, tint, parent->devicePixelRatioF()));
    return square;
}

// One info line: a 20-pixel icon, a title that takes the spare width, and a trailing text only
// when one is given.
QWidget* iconRow(
    const QString& icon, const QColor& color, const QString& title, const QString& trailing, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(AppIcons::pixmap(icon, 20, color, row->devicePixelRatioF()));
    line->addWidget(glyph);
    line->addWidget(new ThemedLabel(title, TextSlot::BodyMedium, row), 1);
    if (!trailing.isEmpty())
        line->addWidget(new ThemedLabel(trailing, TextSlot::BodyMedium, row));
    return row;
}

// The picture alone, fitted, with rounded corners; a tap closes it.
QCoro::Task<> showFullAvatar(QWidget* context, QString url)
{
    ModalRoute::Options options;
    options.backgroundColor = QColor(Qt::transparent);
    options.inset = QSizeF(16, 16);
    options.maxWidth = 4000;
    // The label is created later, inside the route's builder. This shared slot lets the coroutine
    // reach it after loading, and its QPointer turns null once the label is destroyed.
    auto label = std::make_shared<QPointer<QLabel>>();
    const auto build = [label](ModalRoute* route) -> QWidget* {
        auto* picture = new QLabel;
        picture->setAlignment(Qt::AlignCenter);
        picture->setMinimumSize(120, 120);
        picture->setPixmap(AppIcons::pixmap(QStringLiteral("user"), 80, Qt::white, picture->devicePixelRatioF()));
        picture->setCursor(Qt::PointingHandCursor);
        QPointer<ModalRoute> r(route);
        auto* closer = new QPushButton(picture);
        closer->setFlat(true);
        closer->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        // A flat, invisible button of 4000 by 4000 pixels covers the whole picture, so a tap
        // anywhere on it pops the route.
        closer->setGeometry(0, 0, 4000, 4000);
        QObject::connect(closer, &QPushButton::clicked, picture, [r] {
            if (r)
                r->pop();
        });
        *label = picture;
        return picture;
    };
    QPointer<ModalRoute> route = ModalRoute::open(context, build, options);
    QPointer<QWidget> anchor(context);
    QByteArray bytes;
    try {
        // The route is already open with the person icon, so the placeholder shows while the bytes
        // load.
        bytes = co_await ImageLoader::of(context)->fileBytes(url);
    } catch (const std::exception&) {
        bytes.clear(); // the person icon stays
    }
    QPointer<QLabel> picture = *label;
    // The load can outlive the route, the label or the calling widget. If any of them is gone, the
    // task ends without drawing.
    if (!route || !picture || !anchor)
        co_return;
    const QImage image = ImageLoader::decodeBytes(bytes);
    if (image.isNull())
        co_return;
    // The picture must fit the window minus 64 pixels each way. For example, a 1000 by 800 window
    // and a 2000 by 1000 image give a room of 936 by 736, and the image is fitted to 936 by 468.
    const QSize room = anchor->window()->size() - QSize(64, 64);
    QPixmap fitted = QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The copy starts transparent, so the clipped-off corners stay see-through over the
    // transparent route background.
    QPixmap rounded(fitted.size());
    rounded.fill(Qt::transparent);
    {
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rounded.rect()), 12, 12);
        p.setClipPath(clip);
        p.drawPixmap(0, 0, fitted);
    }
    picture->setPixmap(rounded);
}

} // namespace

// The short form passes default-constructed rights.
QCoro::Task<> showMemberInfoDialog(QWidget* context, QString groupId, Profile profile)
{
    co_await showMemberInfoDialog(context, std::move(groupId), std::move(profile), MemberInfoRights());
}

QCoro::Task<> showMemberInfoDialog(QWidget* context, QString groupId, Profile profile, MemberInfoRights rights)
{
    // Without a provider container the dialog has nothing to read from, so nothing opens.
    state::ProviderContainer* container = state::containerOf(context);
    if (!container)
        co_return;
    ModalRoute::Options options;
    options.maxWidth = 462;
    options.expandWidth = true;
    options.accessibleName = profile.displayName;
    if (context && context->window())
        options.maxHeight = context->window()->height() * 0.82;
    // The builder may run after the container is gone; in that case it returns a bare widget
    // instead of the dialog.
    QPointer<state::ProviderContainer> c(container);
    const auto build = [c, groupId, profile, rights](ModalRoute* route) -> QWidget* {
        return c ? new MemberInfoDialog(*c, groupId, profile, rights, route) : new QWidget;
    };
    QPointer<ModalRoute> route = ModalRoute::open(context, build, options);
    // The task stays alive until the route closes. The closed signal sets the flag, and the 20 ms
    // polling loop also ends if the route object is destroyed.
    auto closed = std::make_shared<bool>(false);
    if (route)
        QObject::connect(route, &ModalRoute::closed, route, [closed](const QVariant&) { *closed = true; });
    while (route && !*closed)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

// targetIsAdmin_ starts from the profile's role and changes only after a successful setRole, so
// the role button can flip without reloading the profile.
MemberInfoDialog::MemberInfoDialog(
    state::ProviderContainer& container, QString groupId, Profile profile, MemberInfoRights rights, ModalRoute* route)
    : container_(container)
    , groupId_(std::move(groupId))
    , profile_(std::move(profile))
    , rights_(std::move(rights))
    , targetIsAdmin_(profile_.role == ProfileRole::Admin)
    , route_(route)
{
    setObjectName(QStringLiteral("memberInfoDialog"));
    const AppTheme& theme = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);

    // Header: the green band, the close button, the avatar overlapping the band's edge.
    auto* header = new QWidget(this);
    // The header is 136 pixels tall. The band fills the top 76, and the 96-pixel ring is
    // bottom-aligned, so the ring sits over the band's lower edge.
    header->setFixedHeight(136);
    auto* band = new QWidget(header);
    // The band is 2000 pixels wide, far wider than the 462-pixel dialog cap, so it spans any
    // dialog width.
    band->setGeometry(0, 0, 2000, 76);
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBrandGreen));
    band->setPalette(pal);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("memberInfoClose"));
    close->setIcon(AppIcons::icon(QStringLiteral("x"), Qt::white));
    close->setAutoRaise(true);
    close->setFixedSize(32, 32);
    connect(close, &QToolButton::clicked, this, [this] {
        if (route_)
            route_->pop();
    });
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(8, 8, 8, 0);
    headerLayout->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    auto* ring = new QWidget(header);
    ring->setObjectName(QStringLiteral("memberInfoRing"));
    ring->setFixedSize(96, 96);
    auto* ringLayout = new QVBoxLayout(ring);
    ringLayout->setContentsMargins(4, 4, 4, 4);
    UserAvatar::Fields fields;
    fields.avatarUrl = profile_.avatarUrl.value_or(QString());
    fields.displayName = profile_.displayName;
    fields.radius = 44;
    // Only a non-empty picture address makes the avatar open the full-size view.
    if (profile_.avatarUrl && !profile_.avatarUrl->isEmpty()) {
        const QString url = *profile_.avatarUrl;
        fields.onTap = [this, url] { showFullAvatar(this, url); };
    } else {
        fields.onTap = [] {}; // without a picture the avatar does not react
    }
    ringLayout->addWidget(new UserAvatar(fields, ring));
    headerLayout->addWidget(ring, 0, Qt::AlignHCenter | Qt::AlignBottom);
    column->addWidget(header);

    auto* name = new ThemedLabel(profile_.displayName, TextSlot::TitleLarge, this);
    name->setObjectName(QStringLiteral("memberInfoName"));
    // Plain text makes a display name containing markup show literally.
    name->setTextFormat(Qt::PlainText);
    name->setWeightOverride(800);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);

    const bool admin = profile_.role == ProfileRole::Admin;
    auto* chip = new QWidget(this);
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(0, 0, 0, 0);
    const QColor chipColor = admin ? theme.scheme.primary : theme.mutedText;
    auto* chipIcon = new QLabel(chip);
    chipIcon->setPixmap(AppIcons::pixmap(
        admin ? QStringLiteral("shield-check") : QStringLiteral("user-circle"), 16, chipColor, devicePixelRatioF()));
    auto* chipText = new ThemedLabel(
        admin ? QStringLiteral("Quản trị viên") : QStringLiteral("Thành viên"), TextSlot::LabelMedium, chip);
    chipText->setObjectName(QStringLiteral("memberInfoRole"));
    chipText->setColor(chipColor);
    chipRow->addStretch(1);
    chipRow->addWidget(chipIcon);
    chipRow->addWidget(chipText);
    chipRow->addStretch(1);
    column->addWidget(chip);

    // Quick actions are left out when viewing yourself or a bot. An unknown current user (no
    // value) never equals an id, so in that case the actions appear.
    const std::optional<QString> me = container_.read(currentUserIdProvider);
    if (me != profile_.id && profile_.role != ProfileRole::Bot) {
        quickActions_ = new QWidget(this);
        quickActions_->setObjectName(QStringLiteral("memberInfoQuickActions"));
        auto* row = new QHBoxLayout(quickActions_);
        row->setSpacing(24);
        row->addStretch(1);
        // Each action's key names its button (memberInfoAction_ plus the key) and picks the
        // handler when it is tapped.
        const struct {
            const char* key;
            const char* icon;
            QString label;
        } actions[] = {{"dm", "chat-circle", QStringLiteral("Nhắn tin")},
            {"voice", "phone", QStringLiteral("Gọi thoại")}, {"video", "video-camera", QStringLiteral("Gọi video")}};
        for (const auto& a : actions) {
            auto* button = new QToolButton(quickActions_);
            button->setObjectName(QStringLiteral("memberInfoAction_") + QLatin1String(a.key));
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setIcon(AppIcons::icon(QLatin1String(a.icon), theme.scheme.primary));
            button->setIconSize(QSize(22, 22));
            button->setText(a.label);
            button->setAutoRaise(true);
            button->setMinimumWidth(64);
            const QString key = QLatin1String(a.key);
            connect(button, &QToolButton::clicked, this, [this, key] {
                // busy_ is set while a direct chat is being opened, so repeated taps do nothing.
                if (busy_)
                    return;
                if (key == QLatin1String("dm"))
                    openDm();
                else // calls are not reachable from the chat room yet, as in the user popup
                    showAppInfo(this,
                        key == QLatin1String("voice") ? QStringLiteral("Gọi thoại — sắp ra mắt")
                                                      : QStringLiteral("Gọi video — sắp ra mắt"));
            });
            row->addWidget(button);
        }
        row->addStretch(1);
        column->addWidget(quickActions_);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* scrolled = new QWidget(scroll);
    scrolled->setAutoFillBackground(false);
    bodyColumn_ = new QVBoxLayout(scrolled);
    bodyColumn_->setContentsMargins(16, 0, 16, 0);
    scroll->setWidget(scrolled);
    column->addWidget(scroll, 1);
    // The first body is drawn before the data arrives; loadData draws it again once its fetches
    // settle.
    rebuildBody();
    // The role button sits below the scroll area, outside the rebuilt body, in its own holder so
    // rebuildRoleButton can replace it on its own.
    roleHolder_ = new QVBoxLayout;
    roleHolder_->setContentsMargins(16, 0, 16, 0);
    column->addLayout(roleHolder_);
    rebuildRoleButton();
    // The QCoro task starts at once and runs up to its first await inside the constructor; it is
    // not awaited.
    loadData();
}

void MemberInfoDialog::rebuildRoleButton()
{
    // deleteLater keeps the old button in the holder until the event loop runs; the new button is
    // added after it.
    if (roleButton_)
        roleButton_->deleteLater();
    // memberRoleButton decides from the rights, the current target role and the profile; None
    // leaves the holder empty.
    shownRoleButton_ = memberRoleButton(rights_, targetIsAdmin_, profile_);
    if (shownRoleButton_ == MemberRoleButton::None)
        return;
    const bool promote = shownRoleButton_ == MemberRoleButton::Promote;
    QPushButton* button = promote ? filledButton(QStringLiteral("Nâng lên Quản trị viên"), this)
                                  : outlinedButton(QStringLiteral("Hạ xuống Thành viên"), this);
    button->setObjectName(QStringLiteral("memberInfoRoleButton"));
    button->setIcon(AppIcons::icon(promote ? QStringLiteral("shield-check") : QStringLiteral("shield-warning"),
        promote ? QColor(Qt::white) : AppTheme::of(this).scheme.primary));
    const QString role = promote ? QStringLiteral("admin") : QStringLiteral("member");
    // The role string is the value setRole writes into the member's group_members row.
    connect(button, &QPushButton::clicked, this, [this, role] { setRole(role); });
    roleHolder_->addWidget(button);
    roleButton_ = button;
}

// Asks for confirmation, then updates the member's role in group_members and invalidates that
// group's member provider so views depending on it reload.
QCoro::Task<> MemberInfoDialog::setRole(QString role)
{
    QPointer<MemberInfoDialog> self(this);
    QPointer<state::ProviderContainer> c(&container_);
    const bool toAdmin = role == QLatin1String("admin");
    // Local copies of the ids survive if the dialog is deleted during the awaits.
    const QString groupId = groupId_;
    const QString memberId = profile_.id;
    ConfirmOptions options;
    // Demoting is confirmed as a destructive action; promoting is not.
    options.destructive = !toAdmin;
    const QString question = QStringLiteral("Bạn muốn ")
        + (toAdmin ? QStringLiteral("nâng lên Quản trị viên") : QStringLiteral("hạ xuống Thành viên"))
        + QStringLiteral(" \"") + profile_.displayName + QStringLiteral("\"?");
    const QString title = toAdmin ? QStringLiteral("Nâng quyền") : QStringLiteral("Hạ quyền");
    const bool confirmed = co_await showAppConfirm(this, title, question, QStringLiteral("Xác nhận"), options);
    if (!confirmed || !self || !c)
        co_return;
    try {
        QJsonObject values;
        values.insert(QStringLiteral("role"), role);
        auto query = backendClient(*c).from(QStringLiteral("group_members")).update(values);
        query.eq(QStringLiteral("group_id"), groupId).eq(QStringLiteral("user_id"), memberId);
        // A failed update throws into the catch, leaving targetIsAdmin_ and the button unchanged.
        co_await query.execute();
        if (c)
            c->invalidate(groupMembersProvider(groupId));
        if (!self)
            co_return;
        // The local role flips only after success. For example, a promote sets targetIsAdmin_
        // true, and rebuildRoleButton then asks memberRoleButton again.
        targetIsAdmin_ = toAdmin;
        rebuildRoleButton();
    } catch (const std::exception& e) {
        if (self)
            showAppError(self, QStringLiteral("Thao tác thất bại: ") + QString::fromUtf8(e.what()));
    }
}

// Muting asks for confirmation first, while unmuting goes straight through. mutedNow is the state
// before the toggle, so the notifier receives its negation.
QCoro::Task<> toggleMemberMute(QWidget* context, state::ProviderContainer& container, bool mutedNow,
    QString displayName, QString groupId, QString userId)
{
    QPointer<QWidget> page(context);
    QPointer<state::ProviderContainer> c(&container);
    if (!mutedNow) {
        ConfirmOptions options;
        const QString question = QStringLiteral("Tắt thông báo nhóm này cho \"") + displayName
            + QStringLiteral("\"? Họ vẫn có thể tự bật lại.");
        const bool confirmed = co_await showAppConfirm(
            context, QStringLiteral("Tắt thông báo"), question, QStringLiteral("Tắt thông báo"), options);
        if (!confirmed || !page || !c)
            co_return;
    }
    try {
        auto* notifier = c->notifier(groupMemberMutesProvider(groupId));
        // A missing notifier is reported through the same error toast as a failed update.
        if (!notifier)
            throw std::runtime_error("no mutes");
        co_await notifier->setMemberMute(userId, !mutedNow);
        if (page)
            showAppSuccess(page,
                (mutedNow ? QStringLiteral("Đã bật lại thông báo cho ") : QStringLiteral("Đã tắt thông báo cho "))
                    + displayName);
    } catch (const std::exception& e) {
        if (page)
            showAppError(page, QStringLiteral("Thao tác thất bại: ") + QString::fromUtf8(e.what()));
    }
}

// Runs three fetches, each with its own catch so one failure blanks only its own part: the join
// time, the member's group ids matched against the viewer's groups, and, for a system-admin
// viewer, the admin_groups_for_user list.
QCoro::Task<> MemberInfoDialog::loadData()
{
    QPointer<MemberInfoDialog> self(this);
    QPointer<state::ProviderContainer> c(&container_);
    const QString memberId = profile_.id;
    const QString groupId = groupId_;
    std::optional<QDateTime> joined;
    QList<GroupWithPreview> shared;
    std::optional<QList<AdminGroupRow>> adminRows;
    supabase::SupabaseClient* client = nullptr;
    try {
        // If no backend client can be obtained, all fetches are skipped and the body leaves
        // loading with no join date and no groups.
        client = &backendClient(container_);
    } catch (const std::exception&) {
        client = nullptr;
    }
    const std::optional<Profile> viewer = container_.read(currentProfileProvider);
    const bool viewerIsSystemAdmin = viewer && viewer->role == ProfileRole::Admin;
    if (client) {
        try {
            auto query = client->from(QStringLiteral("group_members")).select(QStringLiteral("created_at"));
            query.eq(QStringLiteral("group_id"), groupId).eq(QStringLiteral("user_id"), memberId).maybeSingle();
            const QJsonValue row = co_await query.execute();
            const QString text = row.toObject().value(QLatin1String("created_at")).toString();
            if (const auto micros = supabase::parseTimestampMicros(text))
                joined = QDateTime::fromMSecsSinceEpoch(*micros / 1000).toLocalTime();
        } catch (const std::exception&) {
            joined.reset();
        }
        // After each await the dialog or the container may be gone, so the task stops before
        // touching members.
        if (!self || !c)
            co_return;
        try {
            auto query = client->from(QStringLiteral("group_members")).select(QStringLiteral("group_id"));
            query.eq(QStringLiteral("user_id"), memberId);
            const QJsonValue rows = co_await query.execute();
            if (!self || !c)
                co_return;
            QSet<QString> ids;
            for (const QJsonValue& r : rows.toArray())
                ids.insert(r.toObject().value(QLatin1String("group_id")).toString());
            const state::AsyncValue<GroupList> all = c->read(allGroupsProvider);
            // If the viewer's group list has no value yet, sharedGroupsOf receives an empty list.
            shared = sharedGroupsOf(all.hasValue() ? all.value().entries() : QList<GroupWithPreview>(), ids);
        } catch (const std::exception&) {
            shared.clear();
        }
        if (!self || !c)
            co_return;
        // Only a viewer whose own profile role is Admin fetches this list. Once adminRows_ holds a
        // value, rebuildBody shows adminSection instead of the shared groups.
        if (viewerIsSystemAdmin) {
            try {
                QJsonObject params;
                params.insert(QStringLiteral("p_user_id"), memberId);
                const QJsonValue answer = co_await client->rpc(QStringLiteral("admin_groups_for_user"), params);
                // A non-array answer counts as a failure, which leaves adminRows empty and the
                // shared-groups view in place.
                if (!answer.isArray())
                    throw std::runtime_error("not a list");
                QList<AdminGroupRow> read;
                for (const QJsonValue& v : answer.toArray())
                    read.append(AdminGroupRow::fromJson(v.toObject()));
                adminRows = read;
            } catch (const std::exception&) {
                adminRows.reset();
            }
        }
    }
    if (!self)
        co_return;
    // All results are stored together and loading_ is cleared, so the body is redrawn exactly once
    // here.
    joined_ = joined;
    shared_ = shared;
    adminRows_ = adminRows;
    loading_ = false;
    rebuildBody();
}

// Builds a fresh body: the join-date card, then the mute card when muting is allowed, then a
// spinner while loading, the shared-groups card when there is no admin list, or otherwise the
// admin section.
void MemberInfoDialog::rebuildBody()
{
    // The old body is only scheduled for deletion and the new one is appended, so both sit in the
    // column until the event loop runs.
    if (body_)
        body_->deleteLater();
    auto* body = new QWidget;
    body_ = body;
    // muteCard_ is reset because its card goes with the old body; it is set again only when muting
    // is allowed.
    muteCard_ = nullptr;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const AppTheme& theme = AppTheme::of(this);
    if (joined_) {
        QWidget* card = infoCard(body);
        card->layout()->addWidget(iconRow(QStringLiteral("calendar"), theme.scheme.primary, QStringLiteral("Tham gia"),
            Formatters::date(*joined_), card));
        column->addWidget(card);
    }
    if (rights_.canMute) {
        muteCard_ = infoCard(body);
        auto* toggle = new QCheckBox(muteCard_);
        toggle->setObjectName(QStringLiteral("memberInfoMute"));
        auto* icon = new QLabel(muteCard_);
        auto* title = new ThemedLabel(QStringLiteral("Thông báo nhóm"), TextSlot::BodyMedium, muteCard_);
        auto* subtitle = new ThemedLabel(QString(), TextSlot::BodySmall, muteCard_);
        auto* line = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addWidget(icon);
        line->addLayout(texts, 1);
        line->addWidget(toggle);
        static_cast<QVBoxLayout*>(muteCard_->layout())->addLayout(line);
        // This shared flag holds the last known mute state for both the watcher and the toggle
        // handler.
        auto muted = std::make_shared<bool>(false);
        // No entry or no value yet is "not muted"; a reload keeps the previous value.
        state::watch(muteCard_, container_, groupMemberMutesProvider(groupId_),
            [=, id = profile_.id](const state::AsyncValue<QHash<QString, MemberMute>>& value) {
                if (value.hasValue())
                    *muted = value.value().value(id).isMuted();
                // Blocking signals stops the programmatic setChecked from firing the toggle
                // handler. The switch shows as on when the member is not muted.
                QSignalBlocker block(toggle);
                toggle->setChecked(!*muted);
                subtitle->setText(*muted ? QStringLiteral("Đang tắt") : QStringLiteral("Đang bật"));
                icon->setPixmap(AppIcons::pixmap(*muted ? QStringLiteral("bell-slash") : QStringLiteral("bell-ringing"),
                    20, QColor::fromRgba(*muted ? 0xFFD97706 : 0xFF2563EB), icon->devicePixelRatioF()));
            });
        // A click is first reverted to the last known state, then toggleMemberMute starts with
        // that state; for example, muted false leads to a mute request.
        connect(toggle, &QCheckBox::toggled, this, [this, toggle, muted] {
            {
                QSignalBlocker block(toggle);
                toggle->setChecked(!*muted); // the notifier's state moves the switch
            }
            toggleMemberMute(this, container_, *muted, profile_.displayName, groupId_, profile_.id);
        });
        column->addWidget(muteCard_);
    }
    if (loading_) {
        column->addWidget(new LoadingView(body));
    } else if (!adminRows_) {
        column->addWidget(iconRow(QStringLiteral("users-three"), theme.mutedText,
            QStringLiteral("Nhóm chung (%1)").arg(shared_.size()), QString(), body));
        QWidget* card = infoCard(body);
        if (shared_.isEmpty()) {
            card->layout()->addWidget(
                new ThemedLabel(QStringLiteral("Không có nhóm chung"), TextSlot::BodyMedium, card));
        }
        // Dividers go only between tiles, so three groups give two dividers.
        for (qsizetype i = 0; i < shared_.size(); ++i) {
            const GroupWithPreview& g = shared_.at(i);
            if (i > 0)
                card->layout()->addWidget(new Divider(card));
            // Bot groups get the brand-green chip and the Bot pill; other groups use the primary
            // colour and the Chat pill.
            const bool bot = g.group.type == GroupType::Bot;
            auto* tile = new QPushButton(card);
            tile->setObjectName(QStringLiteral("memberInfoSharedGroup"));
            tile->setFlat(true);
            tile->setMinimumHeight(54);
            tile->setAccessibleName(g.displayName());
            auto* line = new QHBoxLayout(tile);
            line->setContentsMargins(4, 8, 4, 8);
            line->addWidget(groupIconSquare(bot, tile));
            auto* title = new ThemedLabel(g.displayName(), TextSlot::BodyMedium, tile);
            title->setTextFormat(Qt::PlainText);
            line->addWidget(title, 1);
            const QColor tint = bot ? QColor::fromRgba(kBrandGreen) : theme.scheme.primary;
            auto* pill
                = new ThemedLabel(bot ? QStringLiteral("Bot") : QStringLiteral("Chat"), TextSlot::LabelSmall, tile);
            pill->setColor(tint);
            pill->setStyleSheet(QStringLiteral("padding: 2px 8px; border-radius: 9px; background: %1;")
                                    .arg(QColor(tint.red(), tint.green(), tint.blue(), 30).name(QColor::HexArgb)));
            line->addWidget(pill);
            auto* chevron = new QLabel(tile);
            chevron->setPixmap(
                AppIcons::pixmap(QStringLiteral("caret-right"), 16, theme.mutedText, tile->devicePixelRatioF()));
            line->addWidget(chevron);
            // The children ignore the mouse, so a press anywhere on the tile reaches the button
            // and opens the chat.
            for (QWidget* child : tile->findChildren<QWidget*>())
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
            const QString id = g.group.id;
            connect(tile, &QPushButton::clicked, this, [this, id] { openChat(id); });
            card->layout()->addWidget(tile);
        }
        column->addWidget(card);
    } else {
        column->addWidget(adminSection());
    }
    column->addStretch(1);
    bodyColumn_->addWidget(body);
    applyTheme();
}

// The builder makes the dialog before it sits in its window, so colours are set once it shows
// (and on every body rebuild).
void MemberInfoDialog::applyTheme()
{
    if (!isVisible())
        return;
    const AppTheme& theme = AppTheme::of(this);
    // The ring and the cards are styled by object name, so every rebuilt card picks up this sheet
    // without styling of its own.
    setStyleSheet(
        QStringLiteral("#memberInfoRing { background: %1; border-radius: 48px; }"
                       "#memberInfoCard { background: %2; border-radius: 12px; }")
            .arg(theme.scheme.surface.name(QColor::HexArgb), theme.scheme.surfaceContainerLow.name(QColor::HexArgb)));
}

void MemberInfoDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyTheme();
}

// Builds the admin view from adminRows_, which must hold a value. It shows two tabs with counts
// (joined and not joined), a search field when there are more than 8 rows, and the rows filtered
// by the current tab and query.
QWidget* MemberInfoDialog::adminSection()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    const QList<AdminGroupRow>& rows = *adminRows_;
    const auto joinedCount = std::count_if(rows.cbegin(), rows.cend(), [](const AdminGroupRow& r) { return r.joined; });
    // Tab 0 counts joined groups and tab 1 the rest; 10 rows with 3 joined give (3) and (7).
    const qsizetype counts[] = {joinedCount, rows.size() - joinedCount};
    auto* tabs = new QWidget(section);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    const QString labels[] = {QStringLiteral("Đã tham gia"), QStringLiteral("Chưa tham gia")};
    for (int t = 0; t < 2; ++t) {
        const QString text = labels[t] + QStringLiteral(" (%1)").arg(counts[t]);
        // The selected tab is drawn filled and the other outlined.
        QPushButton* tab = t == adminTab_ ? filledButton(text, tabs) : outlinedButton(text, tabs);
        tab->setObjectName(QStringLiteral("memberInfoTab%1").arg(t));
        connect(tab, &QPushButton::clicked, this, [this, t] { selectAdminTab(t); });
        tabRow->addWidget(tab, 1);
    }
    column->addWidget(tabs);
    // The search field appears only above 8 rows. It is recreated with each body and starts with
    // the current groupQuery_.
    if (rows.size() > 8) {
        auto* search = new QLineEdit(section);
        search->setObjectName(QStringLiteral("memberInfoGroupSearch"));
        search->setPlaceholderText(QStringLiteral("Tìm nhóm..."));
        search->setText(groupQuery_);
        search->addAction(AppIcons::icon(QStringLiteral("magnifying-glass"), AppTheme::of(this).mutedText),
            QLineEdit::LeadingPosition);
        // The list below is rebuilt, not the field, so typing keeps its focus.
        connect(search, &QLineEdit::textChanged, this, [this](const QString& q) {
            groupQuery_ = q;
            // A zero-delay timer runs the rebuild after textChanged returns, instead of inside the
            // field's own signal.
            QTimer::singleShot(0, this, [this] { rebuildBody(); });
        });
        column->addWidget(search);
    }
    QWidget* card = infoCard(section);
    const QList<AdminGroupRow> shown = adminRowsShown(rows, adminTab_, groupQuery_);
    if (shown.isEmpty())
        card->layout()->addWidget(
            new ThemedLabel(adminTabEmptyText(adminTab_, groupQuery_), TextSlot::BodyMedium, card));
    // A joined row gets an open button only when the viewer's own group list contains that group.
    const state::AsyncValue<GroupList> mine = container_.read(allGroupsProvider);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const AdminGroupRow& r = shown.at(i);
        if (i > 0)
            card->layout()->addWidget(new Divider(card));
        auto* row = new QWidget(card);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->addWidget(groupIconSquare(r.isBot(), row));
        auto* texts = new QVBoxLayout;
        auto* title = new ThemedLabel(r.groupName, TextSlot::BodyMedium, row);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(
            new ThemedLabel(QString::number(r.memberCount) + QStringLiteral(" thành viên"), TextSlot::BodySmall, row));
        line->addLayout(texts, 1);
        // An unjoined row gets an add button, which shows an ellipsis and is disabled while that
        // group is pending in adding_.
        if (!r.joined) {
            const bool pending = adding_.contains(r.groupId);
            QPushButton* add = filledButton(pending ? QStringLiteral("…") : QStringLiteral("Thêm"), row);
            add->setObjectName(QStringLiteral("memberInfoAdd_") + r.groupId);
            add->setEnabled(!pending);
            connect(add, &QPushButton::clicked, this, [this, r] { addToGroup(r); });
            line->addWidget(add);
        } else if (mine.hasValue() && mine.value().indexOf(r.groupId) >= 0) {
            auto* open = new QToolButton(row);
            open->setIcon(AppIcons::icon(QStringLiteral("caret-right"), AppTheme::of(this).mutedText));
            open->setAutoRaise(true);
            const QString id = r.groupId;
            connect(open, &QToolButton::clicked, this, [this, id] { openChat(id); });
            line->addWidget(open);
        }
        card->layout()->addWidget(row);
    }
    column->addWidget(card);
    return section;
}

void MemberInfoDialog::selectAdminTab(int tab)
{
    // Choosing the current tab again does nothing and rebuilds nothing.
    if (tab == adminTab_)
        return;
    adminTab_ = tab;
    rebuildBody();
}

void MemberInfoDialog::setGroupQuery(const QString& query)
{
    // Sets the query and redraws at once, without the timer that the search field's handler uses.
    groupQuery_ = query;
    rebuildBody();
}

QStringList MemberInfoDialog::bodyTexts() const
{
    // Collects the non-empty texts of every label, then of every button, in the body; the list is
    // empty if no body exists.
    QStringList texts;
    if (!body_)
        return texts;
    for (const QLabel* label : body_->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    for (const QAbstractButton* button : body_->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            texts.append(button->text());
    return texts;
}

void MemberInfoDialog::setBusy(bool busy)
{
    // Only the quick-action row is disabled; the body and the role button stay active.
    busy_ = busy;
    if (quickActions_)
        quickActions_->setEnabled(!busy);
}

void MemberInfoDialog::openChat(const QString& groupId)
{
    // The layout width, the container and the anchor are captured before the route pops, so
    // nothing after the pop reads the dialog's members. Wide layouts then select the chat, and
    // narrow ones push its route.
    const bool wide = kit::isWide(this);
    state::ProviderContainer& container = container_;
    // The anchor is the window of the dialog's parent, or the dialog's own window when it has no
    // parent.
    QPointer<QWidget> anchor(parentWidget() ? parentWidget()->window() : window());
    if (route_)
        route_->pop();
    if (wide)
        container.notifier(selectedChatProvider)->select(groupId);
    else if (anchor)
        container.read(chatActionServicesProvider)
            ->pushRoute(anchor, QStringLiteral("/chat/") + routing::encodeSegment(groupId));
}

// Reuses the direct chat found by directChatWith. If there is none, it creates one, refreshes the
// group list and then opens it.
QCoro::Task<> MemberInfoDialog::openDm()
{
    if (busy_)
        co_return;
    setBusy(true);
    QPointer<MemberInfoDialog> self(this);
    QPointer<state::ProviderContainer> c(&container_);
    const QString memberId = profile_.id;
    QString groupId = directChatWith(container_, memberId);
    if (groupId.isEmpty()) {
        try {
            const std::shared_ptr<ChatActionServices> services = container_.read(chatActionServicesProvider);
            // Creation is bounded by kDmTimeoutMs. A failure shows a toast and clears the id.
            groupId = co_await services->createDmGroup(container_, memberId, kDmTimeoutMs);
            if (c)
                c->notifier(allGroupsProvider)->refresh();
        } catch (const std::exception& e) {
            if (self)
                showAppAuto(self, QStringLiteral("Không thể mở cuộc trò chuyện: ") + QString::fromUtf8(e.what()));
            groupId.clear();
        }
    }
    if (!self || !c)
        co_return;
    // With no id there is nothing to open, so busy is released and the buttons work again.
    if (groupId.isEmpty()) {
        setBusy(false);
        co_return;
    }
    openChat(groupId);
    // openChat pops the route, so the dialog may be gone by now; the guard is checked again.
    if (self)
        setBusy(false);
}

// Marks the group as pending and redraws, then calls add_member_to_group with role member. On
// success it marks the row joined and bumps its count locally instead of fetching the list again.
QCoro::Task<> MemberInfoDialog::addToGroup(AdminGroupRow row)
{
    // A second tap while the same group is pending is ignored.
    if (adding_.contains(row.groupId))
        co_return;
    adding_.insert(row.groupId);
    rebuildBody();
    QPointer<MemberInfoDialog> self(this);
    QPointer<state::ProviderContainer> c(&container_);
    const QString memberId = profile_.id;
    const QString name = profile_.displayName;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_group_id"), row.groupId);
        params.insert(QStringLiteral("p_user_id"), memberId);
        params.insert(QStringLiteral("p_role"), QStringLiteral("member"));
        co_await backendClient(container_).rpc(QStringLiteral("add_member_to_group"), params);
        if (c)
            c->invalidate(groupMembersProvider(row.groupId));
        if (!self)
            co_return;
        adding_.remove(row.groupId);
        if (adminRows_) {
            // Each matching row is marked joined and its count bumped; for example, a row with 5
            // members becomes joined with 6.
            for (AdminGroupRow& r : *adminRows_) {
                if (r.groupId == row.groupId) {
                    r.joined = true;
                    r.memberCount += 1;
                }
            }
        }
        rebuildBody();
        showAppSuccess(
            this, QStringLiteral("Đã thêm ") + name + QStringLiteral(" vào \"") + row.groupName + QStringLiteral("\""));
    } catch (const std::exception& e) {
        // On failure the pending mark is dropped and the body redrawn, so the add button returns.
        if (!self)
            co_return;
        adding_.remove(row.groupId);
        rebuildBody();
        showAppError(this, QStringLiteral("Thêm vào nhóm thất bại: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tl
