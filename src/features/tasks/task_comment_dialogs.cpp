/*
 * Builds two modal cards opened from comments, plus the provider that connects them to chat. The
 * edit-history card watches commentEditHistoryProvider for one comment id, and showBody swaps a
 * single body widget among the loading, error, empty and list states. The user card shows an
 * author's avatar, name and the groups both users share. loadSharedGroups fetches the author's
 * group ids from the backend and intersects them with taskChatAccessProvider's groups, then
 * showGroups fills the list. "Nhắn tin" reuses an existing direct chat or asks the backend for
 * one, and both that path and the group rows end in openGroup, which pops the route before opening
 * the chat.
 */
#include "src/features/tasks/task_comment_dialogs.h"
#include "src/core/theme/app_colors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/providers/task_comments_notifier.h"
#include "src/features/tasks/task_invite_message.h"

namespace tl {

namespace {


// Brand-coloured header band: a 40 px round translucent badge with a white clock icon, then the
// title in bold over the subtitle in dimmed white. Both texts are HTML-escaped because the label
// renders rich text, so angle brackets or ampersands in them show literally.
QWidget* greenHeader(QWidget* parent, const QString& title, const QString& subtitle)
{
    auto* header = new QWidget(parent);
    // autoFillBackground is what makes a plain QWidget paint its palette's Window colour behind
    // its children.
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, AppColors::brandColor);
    header->setPalette(pal);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 16, 20, 16);
    auto* icon = new QLabel(header);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: rgba(255,255,255,46); border-radius: 20px;"));
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("clock"), 22, Qt::white, header->devicePixelRatioF()));
    row->addWidget(icon);
    auto* titles = new QLabel(QStringLiteral("<b>%1</b><br><span style=\"color: rgba(255,255,255,210)\">%2</span>")
                                  .arg(title.toHtmlEscaped(), subtitle.toHtmlEscaped()),
        header);
    titles->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(titles, 1);
    return header;
}

// Label coloured with the muted text colour of parent's theme, applied once through a style sheet.
QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::of(parent).mutedText.name()));
    return l;
}

// Reports the author's shared groups through done: a list, possibly empty, on success, or nullopt
// when the query throws. self is checked after the await because the dialog may be closed while
// the request runs; if it is gone, done is not called.
QCoro::Task<> loadSharedGroups(QPointer<CommentUserDialog> self, state::ProviderContainer* c, QString userId,
    std::function<void(std::optional<QList<GroupWithPreview>>)> done)
{
    std::optional<QList<GroupWithPreview>> out;
    try {
        const QJsonValue rows = co_await backendClient(*c)
                                    .from(QStringLiteral("group_members"))
                                    .select(QStringLiteral("group_id"))
                                    .eq(QStringLiteral("user_id"), userId);
        // Dialog closed during the request: the result is dropped.
        if (!self)
            co_return;
        // Collects the author's group ids into a set, so each chat below is matched by lookup
        // rather than by scanning the rows.
        QSet<QString> ids;
        for (const QJsonValue& r : rows.toArray())
            ids.insert(r.toObject().value(QStringLiteral("group_id")).toString());
        const TaskChatAccess access = c->read(taskChatAccessProvider);
        QList<GroupWithPreview> shared;
        // Shared means a chat in the signed-in user's access whose id is among the author's
        // groups, excluding direct chats. With the default access, which lists no groups, the
        // result is always empty.
        for (const GroupWithPreview& g : access.groups ? access.groups() : QList<GroupWithPreview> {})
            if (ids.contains(g.group.id) && !(g.group.type == GroupType::Dm))
                shared.append(g);
        out = shared;
    } catch (...) {
        // the box reads "Không có nhóm chung"
    }
    // On failure out stays nullopt, which showGroups turns into an empty list and the "Không có
    // nhóm chung" message.
    if (self)
        done(out);
}

// Creates or fetches the direct chat with userId through the create_dm_group RPC, waiting at most
// 10 s. A timeout or a non-string answer becomes an exception, so each failure lands in the catch
// and re-enables the button through openingFailed. On success the chat list is refreshed before
// openGroup is called with the returned id.
QCoro::Task<> openDmFlow(QPointer<CommentUserDialog> self, state::ProviderContainer* c, QString userId)
{
    try {
        QJsonObject args {{QStringLiteral("target_user_id"), userId}};
        QCoro::Task<QJsonValue> call = backendClient(*c).rpc(QStringLiteral("create_dm_group"), args).execute();
        // within yields nullopt when the 10000 ms limit passes before the call finishes.
        const std::optional<QJsonValue> answer = co_await within(std::move(call), std::chrono::milliseconds(10000));
        if (!answer)
            throw std::runtime_error("Hết thời gian chờ");
        // The RPC must return the group id as a JSON string; any other shape counts as a failure.
        if (!answer->isString())
            throw std::runtime_error("Phản hồi không hợp lệ");
        const TaskChatAccess access = c->read(taskChatAccessProvider);
        // refresh is optional; the default access leaves it unset.
        if (access.refresh)
            access.refresh();
        if (self)
            self->openGroup(answer->toString());
    } catch (const std::exception& e) {
        // Nothing to re-enable once the dialog is gone.
        if (!self)
            co_return;
        self->openingFailed(QString::fromUtf8(e.what()));
    }
}

// The author's picture alone, fitted; a spinner while it loads, a person when it cannot be.
class FullAvatar : public QWidget {
public:
    // Repaints only when the image loader reports a finished URL equal to this viewer's; other
    // finished loads are ignored.
    FullAvatar(QString url, ModalRoute* route)
        : url_(std::move(url))
        , route_(route)
    {
        setObjectName(QStringLiteral("fullAvatar"));
        setMinimumSize(320, 320);
        connect(ImageLoader::of(this), &ImageLoader::finished, this, [this](const QString& url) {
            if (url == url_)
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ImageLoader* images = ImageLoader::of(this);
        // Asks for the image at the widget's width in device pixels, so it stays sharp on high-DPI
        // screens.
        const int w = int(width() * devicePixelRatioF());
        const QImage img = images->peek(url_, w);
        if (!img.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Scale that fits the whole image inside the widget while keeping its aspect ratio.
            // Example: a 640×480 image in a 320×320 widget gives s = min(0.5, 0.667) = 0.5, so it
            // is drawn 320×240 and centred with 40 px above and below.
            const qreal s = std::min(width() / qreal(img.width()), height() / qreal(img.height()));
            const QSizeF drawn(img.width() * s, img.height() * s);
            p.drawImage(
                QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height()),
                img);
            return;
        }
        // 80 px square centred in the widget, used by both placeholders.
        const QRectF mid(width() / 2.0 - 40, height() / 2.0 - 40, 80, 80);
        // request is reached only when peek found nothing. A Failed state shows the solid person
        // icon, and any other state the loading arc.
        if (images->request(url_, w) == ImageLoader::State::Failed) {
            AppIcons::paint(&p, mid, QStringLiteral("user"), Qt::white, AppIcons::Style::Solid);
            return;
        }
        p.setPen(QPen(Qt::white, 3));
        // Qt angles are in sixteenths of a degree: the arc starts at 12 o'clock and sweeps 270°
        // clockwise (negative span) inside a 32 px box.
        p.drawArc(mid.adjusted(24, 24, -24, -24), 90 * 16, -270 * 16);
    }
    // Any mouse release closes the viewer; route_ is a QPointer, so a route that is already gone
    // is skipped.
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (route_)
            route_->pop();
    }

private:
    QString url_;
    QPointer<ModalRoute> route_;
};

} // namespace

// Opens the avatar viewer as a modal route at most 560 px wide on a transparent background, so
// only the picture shows over the window.
void showFullAvatar(QWidget* context, const QString& url)
{
    ModalRoute::Options options;
    options.maxWidth = 560;
    options.backgroundColor = QColor(Qt::transparent);
    options.accessibleName = QStringLiteral("Ảnh đại diện");
    ModalRoute::open(
        context, [url](ModalRoute* r) -> QWidget* { return new FullAvatar(url, r); }, options);
}

// Default chat access: it knows no groups and has no refresh. It opens a group by selecting it in
// selectedChatProvider of the container owning context; if context has no container, open does
// nothing.
const state::Provider<TaskChatAccess> taskChatAccessProvider {
    [](state::Ref&) {
        TaskChatAccess a;
        a.groups = [] { return QList<GroupWithPreview> {}; };
        a.open = [](QWidget* context, const QString& groupId) {
            if (state::ProviderContainer* c = state::containerOf(context))
                c->notifier(selectedChatProvider)->select(groupId);
        };
        return a;
    },
    state::ProviderOptions {.name = "taskChatAccessProvider"}};

// Opens the edit-history card at most 440×480. The container is held by a QPointer, so if it is
// destroyed before the route builds its content, an empty widget is shown instead.
ModalRoute* CommentEditHistoryDialog::open(QWidget* context, state::ProviderContainer& container, const QString& id)
{
    ModalRoute::Options options;
    options.maxWidth = 440;
    options.maxHeight = 480;
    options.expandWidth = true;
    options.accessibleName = QStringLiteral("Lịch sử chỉnh sửa");
    QPointer<state::ProviderContainer> c(&container);
    return ModalRoute::open(
        context,
        [c, id](
            ModalRoute* route) -> QWidget* { return c ? new CommentEditHistoryDialog(*c, id, route) : new QWidget; },
        options);
}

// Lays out the header, a body slot (holder_) that takes all spare height, a divider and the close
// button; the watch callback below fills the slot.
CommentEditHistoryDialog::CommentEditHistoryDialog(
    state::ProviderContainer& container, const QString& commentId, ModalRoute* route)
{
    setObjectName(QStringLiteral("commentEditHistory"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        greenHeader(this, QStringLiteral("Lịch sử chỉnh sửa"), QStringLiteral("Các phiên bản trước của bình luận")));
    holder_ = new QVBoxLayout;
    column->addLayout(holder_, 1);
    column->addWidget(new Divider(this));
    auto* close = outlinedButton(QStringLiteral("Đóng"), this);
    close->setObjectName(QStringLiteral("commentEditHistoryClose"));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 16);
    footer->addWidget(close);
    column->addLayout(footer);
    QPointer<ModalRoute> r(route);
    connect(close, &QPushButton::clicked, this, [r] {
        if (r)
            r->pop();
    });
    // Runs for every state of the comment's history, and each run builds a fresh body that
    // showBody puts in place of the old one. An error wins over everything, loading shows only
    // while there is no value, and a value becomes either the empty box or the list.
    state::watch(this, container, commentEditHistoryProvider(commentId),
        [this](const state::AsyncValue<QList<CommentEditHistoryEntry>>& v) {
            if (v.hasError()) {
                auto* text = mutedLabel(QStringLiteral("Không tải được lịch sử"), this);
                text->setAlignment(Qt::AlignCenter);
                text->setMinimumHeight(120);
                showBody(QStringLiteral("error"), text);
            } else if (!v.hasValue()) {
                auto* loading = new LoadingView;
                loading->setMinimumHeight(120);
                showBody(QStringLiteral("loading"), loading);
            } else if (v.value().isEmpty()) {
                auto* box = new QWidget;
                auto* col = new QVBoxLayout(box);
                col->setContentsMargins(24, 28, 24, 28);
                auto* clock = new QLabel(box);
                clock->setAlignment(Qt::AlignCenter);
                QColor faded = AppTheme::of(this).mutedText;
                // 40% alpha so the large clock reads as a faint illustration.
                faded.setAlphaF(0.4);
                clock->setPixmap(AppIcons::pixmap(QStringLiteral("clock"), 56, faded, devicePixelRatioF()));
                auto* text = mutedLabel(QStringLiteral("Chưa có lịch sử chỉnh sửa"), box);
                text->setAlignment(Qt::AlignCenter);
                col->addWidget(clock);
                col->addWidget(text);
                showBody(QStringLiteral("empty"), box);
            } else {
                auto* list = new QWidget;
                auto* col = new QVBoxLayout(list);
                col->setContentsMargins(16, 4, 16, 4);
                for (const CommentEditHistoryEntry& e : v.value()) {
                    // count() is 0 only before the first entry, so a divider goes before every
                    // entry but the first; each entry then adds a timestamp label and a text
                    // label.
                    if (col->count() > 0)
                        col->addWidget(new Divider(list));
                    col->addWidget(mutedLabel(Formatters::messageTimestamp(e.editedAt), list));
                    auto* text = new QLabel(list);
                    text->setTextFormat(Qt::PlainText); // old versions as typed, never markup
                    text->setText(e.oldContent);
                    text->setObjectName(QStringLiteral("oldContent"));
                    text->setWordWrap(true);
                    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                    col->addWidget(text);
                }
                // The list scrolls inside the card because the route caps the height at 480.
                auto* scroll = new QScrollArea;
                scroll->setWidgetResizable(true);
                scroll->setFrameShape(QFrame::NoFrame);
                scroll->setWidget(list);
                showBody(QStringLiteral("list"), scroll);
            }
        });
}

// Swaps the body. The previous widget is removed with deleteLater, and since body_ is a QPointer,
// one already deleted is skipped. The new widget is reparented and stretched into holder_, and
// state_ backs bodyState().
void CommentEditHistoryDialog::showBody(const QString& state, QWidget* body)
{
    state_ = state;
    if (body_)
        body_->deleteLater();
    body_ = body;
    body->setParent(this);
    holder_->addWidget(body, 1);
}

// Opens the profile card at 420 px, with the person's display name as its accessible name. As with
// the history card, a vanished container yields an empty widget.
ModalRoute* CommentUserDialog::open(QWidget* context, state::ProviderContainer& container, const Person& person)
{
    ModalRoute::Options options;
    options.maxWidth = 420;
    options.expandWidth = true;
    options.accessibleName = person.displayName;
    QPointer<state::ProviderContainer> c(&container);
    return ModalRoute::open(
        context,
        [c, person](
            ModalRoute* route) -> QWidget* { return c ? new CommentUserDialog(*c, person, route) : new QWidget; },
        options);
}

// Builds the band with its close button, the tappable avatar, the name, the shared-group count, a
// list slot that starts with a loading view, and the message button. The group query starts last,
// after count_ and groupsBox_ exist for showGroups.
CommentUserDialog::CommentUserDialog(state::ProviderContainer& container, Person person, ModalRoute* route)
    : container_(container)
    , person_(std::move(person))
    , route_(route)
{
    setObjectName(QStringLiteral("commentUserDialog"));
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);
    auto* band = new QWidget(this);
    band->setFixedHeight(64);
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, AppColors::brandColor);
    band->setPalette(pal);
    auto* bandRow = new QHBoxLayout(band);
    bandRow->addStretch();
    auto* close = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng"), band);
    close->setObjectName(QStringLiteral("commentUserClose"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (route_)
            route_->pop();
    });
    bandRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(band);
    UserAvatar::Fields face;
    face.avatarUrl = person_.avatarUrl.value_or(QString());
    face.displayName = person_.displayName;
    face.radius = 40;
    const QString avatarUrl = person_.avatarUrl.value_or(QString());
    QPointer<CommentUserDialog> self(this);
    // A tap opens the full picture only when the person has an avatar URL; with none it does
    // nothing.
    face.onTap = [self, avatarUrl] {
        if (self && !avatarUrl.isEmpty())
            showFullAvatar(self, avatarUrl);
    };
    auto* avatar = new UserAvatar(face, this);
    avatar->setObjectName(QStringLiteral("commentUserAvatar"));
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto* name = new QLabel(person_.displayName, this);
    name->setObjectName(QStringLiteral("commentUserName"));
    QFont nf = t.text.titleLarge.font();
    nf.setWeight(QFont::ExtraBold);
    name->setFont(nf);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    // Starts at zero; showGroups replaces it with the real count.
    count_ = mutedLabel(QStringLiteral("Nhóm chung (0)"), this);
    count_->setObjectName(QStringLiteral("commentUserCount"));
    QFont cf = count_->font();
    cf.setBold(true);
    count_->setFont(cf);
    body->addWidget(count_);
    groupsBox_ = new QVBoxLayout;
    groupsBox_->setSpacing(0);
    groupsBox_->addWidget(new LoadingView(this));
    body->addLayout(groupsBox_);
    column->addLayout(body, 1);
    message_ = filledButton(QStringLiteral("Nhắn tin"), this);
    message_->setObjectName(QStringLiteral("commentUserMessage"));
    message_->setIcon(AppIcons::icon(QStringLiteral("chat-circle-dots"), Qt::white));
    connect(message_, &QPushButton::clicked, this, &CommentUserDialog::openDm);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(20, 0, 20, 0);
    bottom->addWidget(message_);
    column->addLayout(bottom);
    // The dialog pointer is checked both in the coroutine and here, so showGroups never runs on a
    // closed dialog.
    loadSharedGroups(self, &container_, person_.userId, [self](std::optional<QList<GroupWithPreview>> groups) {
        if (self)
            self->showGroups(std::move(groups));
    });
}

// Names of the shared groups in the order showGroups received them; empty until loading ends, or
// when it failed.
QStringList CommentUserDialog::sharedGroupNames() const
{
    QStringList out;
    for (const GroupWithPreview& g : shared_)
        out.append(g.group.name);
    return out;
}

// Ends loading and rebuilds the list; nullopt, a failed query, is shown the same as no shared
// groups. Every item in groupsBox_, starting with the loading view, is taken out and its widget
// deleted before the new rows go in.
void CommentUserDialog::showGroups(std::optional<QList<GroupWithPreview>> groups)
{
    loading_ = false;
    shared_ = groups.value_or(QList<GroupWithPreview> {});
    count_->setText(QStringLiteral("Nhóm chung (%1)").arg(shared_.size()));
    while (QLayoutItem* item = groupsBox_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (shared_.isEmpty()) {
        groupsBox_->addWidget(mutedLabel(QStringLiteral("Không có nhóm chung"), this));
        return;
    }
    const AppTheme& t = AppTheme::of(this);
    for (const GroupWithPreview& g : shared_) {
        // Divider before every row but the first.
        if (groupsBox_->count() > 0)
            groupsBox_->addWidget(new Divider(this));
        auto* row = new QPushButton(this);
        row->setObjectName(QStringLiteral("commentUserGroup"));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        UserAvatar::Fields face;
        face.avatarUrl = g.group.avatarUrl.value_or(QString());
        face.displayName = g.group.name;
        face.radius = 14;
        // With an empty tap handler and an avatar transparent to mouse events, a click anywhere on
        // the row reaches the QPushButton.
        face.onTap = [] {};
        auto* avatar = new UserAvatar(face, row);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(avatar);
        line->addWidget(new QLabel(g.group.name, row), 1);
        // Bot groups carry a pill in the primary colour instead of the chevron.
        if (g.group.type == GroupType::Bot) {
            auto* pill = new QLabel(QStringLiteral("Bot"), row);
            pill->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 1px 6px;")
                                    .arg(t.scheme.primary.name()));
            line->addWidget(pill);
        } else {
            auto* chevron = new QLabel(row);
            chevron->setPixmap(AppIcons::pixmap(QStringLiteral("caret-right"), 14, t.mutedText, devicePixelRatioF()));
            line->addWidget(chevron);
        }
        row->setMinimumHeight(44);
        const QString id = g.group.id;
        // The id is copied because g refers into shared_, which the next showGroups call replaces.
        connect(row, &QPushButton::clicked, this, [this, id] { openGroup(id); });
        groupsBox_->addWidget(row);
    }
}

// Opens the direct chat with this person. opening_ and the disabled button stop repeated clicks
// until openingFailed resets them. An existing direct chat whose peer is this user opens at once;
// otherwise openDmFlow asks the backend.
void CommentUserDialog::openDm()
{
    if (opening_)
        return;
    opening_ = true;
    message_->setEnabled(false);
    const TaskChatAccess access = container_.read(taskChatAccessProvider);
    for (const GroupWithPreview& g : access.groups ? access.groups() : QList<GroupWithPreview> {})
        if (g.group.type == GroupType::Dm && g.dmPeerUserId == person_.userId) {
            openGroup(g.group.id);
            return;
        }
    QPointer<CommentUserDialog> self(this);
    openDmFlow(self, &container_, person_.userId);
}

// Re-arms the message button and shows the error in a toast after a fixed prefix.
void CommentUserDialog::openingFailed(const QString& error)
{
    opening_ = false;
    message_->setEnabled(true);
    showAppError(this, QStringLiteral("Không thể mở cuộc trò chuyện: ") + error);
}

// Closes this card and opens the chat. The access and the route's parent are read before pop, so
// nothing of the route is needed afterwards; that parent becomes open's context. Without a route
// nothing is popped and the dialog itself is the context.
void CommentUserDialog::openGroup(const QString& groupId)
{
    const TaskChatAccess access = container_.read(taskChatAccessProvider);
    QWidget* context = route_ ? route_->parentWidget() : nullptr;
    if (route_)
        route_->pop();
    if (access.open)
        access.open(context ? context : this, groupId);
}

} // namespace tl
