/*
 * Lists the bot-type groups from the group list provider as one painted list, split into tag
 * sections. Three watches (profile, selected chat, all groups) and the tag fetch each write their
 * part of the state into fields. rebuild then turns channels_, tags_ and the untagged fold flag
 * into entries_ and index-aligned keyed rows, and showBody picks the loading, error, empty or list
 * body. Clicks, action buttons, right clicks and a long-press timer all map a row index into
 * entries_. The result is a header fold, an opened chat, a tag's actions sheet or the tag picker.
 * Each coroutine guards the page with a QPointer across its awaits and ends by reading the tags
 * again, which rebuilds the list.
 */
#include "src/features/chat/views/notifications_page.h"

#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/small_inputs.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/core/widgets/wide_layout.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/sheets/tag_picker.h"
#include "src/features/chat/views/chat_list_rules.h"
#include "src/features/chat/views/group_tile.h"
#include "src/features/chat/views/list_body_switch.h"
#include "src/features/chat/views/list_page_frame.h"
#include "src/features/chat/views/tag_section_header.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tl {

// key identifies a row across rebuilds, and rebuild compares keys to choose between updating rows
// in place and resetting the view. row owns the painted row object.
struct ChannelRowEntry {
    QString key;
    std::unique_ptr<list::ListRow> row;
};

// The list's data: the keyed rows and the selectedId highlight, written by rebuild and by the
// selected-chat watch.
class NotificationsPage::Source : public KeyedRows<ChannelRowEntry> {
public:
    using Entry = ChannelRowEntry;
};

namespace {

// Fills a tile from one group. The time stays empty when the group has no last message. `now` is
// passed in so that the time labels and the mute check of one rebuild use a single instant.
GroupTileData channelTile(const GroupWithPreview& g, const QString& me, const QDateTime& now)
{
    GroupTileData d;
    d.groupId = g.group.id;
    d.name = g.displayName();
    d.avatarUrl = g.displayAvatar().value_or(QString());
    d.fallbackIcon = groupAvatarIcon(g.group.type.value());
    d.preview = chatRowPreview(g, me);
    if (g.lastMessageAt)
        d.time = Formatters::chatListTime(*g.lastMessageAt, now);
    d.unread = g.unreadCount;
    d.pinned = g.pinned;
    d.muted = g.isMuted(now);
    return d;
}

} // namespace

NotificationsPage::NotificationsPage(state::ProviderContainer& container, std::function<void(const QString&)> push,
    std::function<QWidget*(QWidget*)> topBarActions, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , push_(std::move(push))
    , source_(std::make_unique<Source>())
{
    // The watches are set up last because their callbacks use mode_, view_, topBar_ and both
    // create buttons, which must exist first.
    setObjectName(QStringLiteral("NotificationsPage"));
    // Narrow: a bar with the title, the create entry (administrators) and the bell.
    IconButton* createNarrow = nullptr;
    // The lambda hands the narrow button out through the captured reference, and createNarrow is
    // read right after this call. The lambda must therefore have run by the time addListPageTop
    // returns.
    const ListPageTop top = addListPageTop(this, QStringLiteral("notificationsTopBar"), QStringLiteral("BOT Thông báo"),
        topBarActions, [&createNarrow](QWidget* bar, QHBoxLayout* row) {
            createNarrow = new IconButton(QStringLiteral("plus-circle"), QStringLiteral("Tạo nhóm thông báo"), bar);
            createNarrow->setObjectName(QStringLiteral("createBotGroupNarrow"));
            row->addWidget(createNarrow);
        });
    createNarrow_ = createNarrow;
    top.title->setWeightOverride(800);
    topBar_ = top.bar;
    QVBoxLayout* column = top.column;

    // Wide: the create entry sits at the end of the search pill instead.
    auto* createWide = new IconButton(QStringLiteral("plus-circle"), QStringLiteral("Tạo nhóm thông báo"));
    createWide->setObjectName(QStringLiteral("createBotGroupWide"));
    createWide->setIconSize(24);
    createWide_ = createWide;
    auto* pill = new SearchPill(QStringLiteral("Tìm kiếm"), createWide, this);
    auto* pillRow = new QHBoxLayout;
    pillRow->setContentsMargins(12, 8, 12, 8);
    pillRow->addWidget(pill);
    column->addLayout(pillRow);
    connect(pill, &SearchPill::searchRequested, this, [this] { push_(QStringLiteral("/search")); });
    // Both create buttons lead to the same route. applyMode shows at most one of them at a time.
    for (auto* b : {createNarrow, createWide})
        connect(b, &QAbstractButton::clicked, this, [this] { push_(QStringLiteral("/create-group?type=bot")); });

    // body_ is filled here and later switches between this list and the status views chosen in
    // showBody.
    view_ = addListPageBody(this, column, QStringLiteral("channelList"), source_.get(), body_);

    // A release that ends a long press still arrives as a click. std::exchange reads and clears
    // the flag, so exactly that one click is dropped and the next goes through.
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        if (!std::exchange(longPressed_, false))
            activate(row);
    });
    // The index comes from the view, and the bound check keeps it inside entries_. Row i of the
    // view always paints entries_[i].
    connect(view_, &list::ListView::actionActivated, this, [this](int row, int action) {
        if (row < 0 || row >= entries_.size())
            return;
        const ChannelEntry& e = entries_[row];
        // A header with tag < 0 is the untagged section, which has no tag actions. Other action
        // ids on a header do nothing.
        if (e.kind == ChannelEntry::Kind::Header && action == TagSectionHeader::kOptionsAction && e.tag >= 0)
            showTagActions(e.tag);
        else if (e.kind == ChannelEntry::Kind::Channel)
            activate(row);
    });
    // A right click on a header opens the tag's actions, and on a channel opens the tag picker.
    // The long press below repeats this choice.
    connect(view_, &list::ListView::rowContextMenu, this, [this](int row, const list::RowHit&, QPoint) {
        if (row < 0 || row >= entries_.size())
            return;
        const ChannelEntry& e = entries_[row];
        if (e.kind == ChannelEntry::Kind::Header && e.tag >= 0)
            showTagActions(e.tag);
        else if (e.kind == ChannelEntry::Kind::Channel)
            fileChannel(row);
    });
    // A long press does what the right button does.
    longPress_ = new QTimer(this);
    // The timer is single-shot and is started only by a left press. eventFilter stops it on
    // release or move, so only a still press held kLongPressMs (500 ms) fires it.
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        // The list may have been rebuilt since the press, so pressRow_ is checked against the
        // current entries_.
        if (pressRow_ < 0 || pressRow_ >= entries_.size())
            return;
        longPressed_ = true;
        const ChannelEntry& e = entries_[pressRow_];
        if (e.kind == ChannelEntry::Kind::Header && e.tag >= 0)
            showTagActions(e.tag);
        else if (e.kind == ChannelEntry::Kind::Channel)
            fileChannel(pressRow_);
    });
    connect(view_, &list::ListView::rowPressed, this, [this](int row, const list::RowHit&, Qt::MouseButton button) {
        // Every press clears the flag, so a flag left by an earlier long press cannot swallow this
        // press's click. Other buttons clear it but start no timer.
        longPressed_ = false;
        if (button != Qt::LeftButton)
            return;
        pressRow_ = row;
        longPress_->start();
    });
    // The filter is installed on the viewport because the row mouse events arrive there.
    view_->viewport()->installEventFilter(this);
    // Repaints when any image finishes loading so avatars appear in already painted rows.
    connect(ImageLoader::of(this), &ImageLoader::finished, view_->viewport(), [this] { view_->viewport()->update(); });

    mode_ = new LayoutModeWatcher(this);
    // For example, an administrator in the wide layout sees only createWide, and a
    // non-administrator sees neither button. The rebuild is needed because the selected row is
    // highlighted only in the wide layout.
    const auto applyMode = [this] {
        const bool wide = mode_->isWide();
        topBar_->setVisible(!wide);
        createNarrow_->setVisible(admin_ && !wide);
        createWide_->setVisible(admin_ && wide);
        rebuild(); // the selection shows only in the wide layout
    };
    connect(mode_, &LayoutModeWatcher::wideChanged, this, applyMode);
    // admin_ is set before applyMode and showBody because both read it: it decides the create
    // buttons and the "empty-admin" versus "empty" body.
    state::watch(this, container_, currentProfileProvider, [this, applyMode](const std::optional<Profile>& p) {
        admin_ = p && p->isAdmin();
        applyMode();
        showBody();
    });
    // In the narrow layout the id is only stored. rebuild applies it once the layout turns wide.
    state::watch(this, container_, selectedChatProvider, [this](const std::optional<QString>& id) {
        selectedId_ = id.value_or(QString());
        if (mode_->isWide()) {
            source_->selectedId = selectedId_;
            view_->viewport()->update();
        }
    });
    // loading_ and failed_ are set only while there is no value, so a refresh or a failure after
    // data arrived keeps showing the old list. channels_ keeps only Bot groups, in the provider's
    // order.
    state::watch(this, container_, allGroupsProvider, [this](const state::AsyncValue<GroupList>& v) {
        loading_ = v.isLoading() && !v.hasValue();
        failed_ = v.hasError() && !v.hasValue();
        channels_.clear();
        if (v.hasValue())
            for (const GroupWithPreview& g : v.value().entries())
                if (g.group.type == GroupType::Bot)
                    channels_.append(g);
        rebuild();
    });
    // Started without being awaited. When the tags arrive, reloadTags rebuilds again.
    reloadTags();
}

NotificationsPage::~NotificationsPage()
{
    // Members such as source_ are destroyed before the QWidget base deletes the child view.
    // Detaching the source first keeps the view from holding a freed source during that time.
    view_->setSource(nullptr);
}

// The keys are those built by rebuild: "tag-" plus a tag id or "tag-none", "hint-" plus a tag id,
// or a group id.
QStringList NotificationsPage::shownKeys() const
{
    QStringList out;
    for (const auto& row : source_->rows)
        out.append(row.key);
    return out;
}

void NotificationsPage::rebuild()
{
    // The rows below are built in the same order as entries_, so the click handlers can index
    // entries_ with a view row.
    entries_ = channelEntries(channels_, tags_, untaggedCollapsed_);
    const AppTheme& theme = AppTheme::of(this);
    const QString me = container_.read(currentUserIdProvider).value_or(QString());
    const QDateTime now = QDateTime::currentDateTime();
    const bool wide = mode_ && mode_->isWide();
    std::vector<Source::Entry> rows;
    rows.reserve(std::size_t(entries_.size()));
    for (const ChannelEntry& e : entries_) {
        switch (e.kind) {
        case ChannelEntry::Kind::Header:
            // For example, a tag with id "a1" gives the key "tag-a1", and the untagged header
            // gives "tag-none".
            rows.push_back({QStringLiteral("tag-") + (e.tag >= 0 ? tags_[e.tag].id : QStringLiteral("none")),
                std::make_unique<TagSectionHeader>(e.title, e.count, e.unread, e.collapsed, e.tag >= 0, theme)});
            break;
        case ChannelEntry::Kind::Hint:
            // tags_[e.tag] is read without a bound check, so a hint entry must carry a valid tag
            // index.
            rows.push_back(
                {QStringLiteral("hint-") + tags_[e.tag].id, std::make_unique<ChannelHintRow>(e.title, theme)});
            break;
        case ChannelEntry::Kind::Channel: {
            auto tile = std::make_unique<GroupTile>(
                channelTile(channels_[e.channel], me, now), theme.lists.chat, ImageLoader::of(this));
            // Channels with unread messages get accent 1, all others get 0.
            tile->setAccent(channels_[e.channel].unreadCount > 0 ? 1 : 0);
            rows.push_back({channels_[e.channel].group.id, std::move(tile)});
            break;
        }
        }
    }
    // Same keys: the rows change in place, so the list keeps its place.
    bool sameKeys = rows.size() == source_->rows.size();
    // For example, old keys [tag-a, g1, g2] and new keys [tag-a, g1, g2] repaint every row in
    // place. If g2 moved to another section, the keys differ and the view resets.
    for (std::size_t i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = rows[i].key == source_->rows[i].key;
    source_->rows = std::move(rows);
    // The selection is passed only in the wide layout, so the narrow list never shows a
    // highlighted row.
    source_->selectedId = wide ? selectedId_ : QString();
    if (sameKeys)
        view_->rowsChanged(0, source_->rowCount());
    else
        view_->reset();
    showBody();
}

void NotificationsPage::showBody()
{
    // Loading wins over error, and error wins over empty. An empty key stays for the case with
    // channels, where the list itself is shown.
    QString key;
    if (loading_)
        key = QStringLiteral("loading");
    else if (failed_)
        key = QStringLiteral("error");
    else if (channels_.isEmpty())
        key = admin_ ? QStringLiteral("empty-admin") : QStringLiteral("empty");
    // The factory captures key by reference, so it is valid only if show calls it before this
    // method returns. Any key other than the three named ones builds the plain empty state.
    body_->show(key, [this, &key]() -> QWidget* {
        QWidget* w = nullptr;
        if (key == QLatin1String("loading")) {
            w = new SkeletonList(9);
        } else if (key == QLatin1String("error")) {
            // The retry invalidates the group list, and the allGroupsProvider watch then reruns
            // and rebuilds.
            w = new ErrorView(
                QStringLiteral("Không tải được thông báo"), [c = &container_] { c->invalidate(allGroupsProvider); });
        } else if (key == QLatin1String("empty-admin")) {
            QPushButton* create = filledButton(QStringLiteral("Tạo nhóm thông báo"));
            create->setObjectName(QStringLiteral("createBotGroupEmpty"));
            create->setMinimumHeight(46);
            connect(create, &QPushButton::clicked, this, [this] { push_(QStringLiteral("/create-group?type=bot")); });
            w = new EmptyState(QStringLiteral("bell"), QStringLiteral("Chưa có thông báo nào"),
                QStringLiteral("Tạo một nhóm thông báo để gửi thông báo tới mọi người."), create);
        } else {
            w = new EmptyState(QStringLiteral("bell"), QStringLiteral("Chưa có thông báo nào"),
                QStringLiteral("Các kênh thông báo từ hệ thống sẽ xuất hiện tại đây."));
        }
        return w;
    });
}

void NotificationsPage::activate(int row)
{
    if (row < 0 || row >= entries_.size())
        return;
    const ChannelEntry& e = entries_[row];
    if (e.kind == ChannelEntry::Kind::Header) {
        if (e.tag < 0) {
            // The untagged fold lives only in this field, so a rebuild is enough and nothing is
            // stored.
            untaggedCollapsed_ = !untaggedCollapsed_;
            rebuild();
        } else {
            // The returned task is not awaited. The fold shows at once because setCollapsed
            // rebuilds before its first await.
            setCollapsed(e.tag, !tags_[e.tag].collapsed);
        }
    } else if (e.kind == ChannelEntry::Kind::Channel) {
        const QString id = channels_[e.channel].group.id;
        // In the wide layout the chat opens beside the list through the selection provider. In the
        // narrow layout the page navigates, with the id encoded as one path segment.
        if (kit::isWide(this))
            container_.notifier(selectedChatProvider)->select(id);
        else
            push_(QStringLiteral("/chat/") + routing::encodeSegment(id));
    }
}

QCoro::Task<> NotificationsPage::reloadTags()
{
    QPointer<NotificationsPage> self(this);
    // The access is read before the await, so it cannot change partway through. If there is no
    // fetch, or the fetch throws, tags stays empty and the list is shown without tag sections.
    const ChatTagsAccess access = container_.read(chatTagsAccessProvider);
    QList<ChatTag> tags;
    try {
        if (access.fetch)
            tags = co_await access.fetch();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] tags:" << e.what(); // shown as a plain list
    }
    // The page may have been destroyed while the fetch was pending.
    if (!self)
        co_return;
    tags_ = tags;
    rebuild();
}

// Folding is stored in the tag's row; the page shows it at once and follows the stored rows.
QCoro::Task<> NotificationsPage::setCollapsed(int tagIndex, bool collapsed)
{
    // The id is taken and the fold applied locally before the store call, so the header changes at
    // once. The final reload then makes the stored tags win. tagIndex must be a valid index into
    // tags_.
    QPointer<NotificationsPage> self(this);
    const ChatTagsAccess access = container_.read(chatTagsAccessProvider);
    const QString id = tags_[tagIndex].id;
    tags_[tagIndex] = tags_[tagIndex].copyWith({.collapsed = collapsed});
    rebuild();
    try {
        if (access.change) {
            const QJsonObject changes {{"collapsed", collapsed}};
            co_await access.change(id, changes);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] fold tag:" << e.what();
    }
    if (self)
        co_await self->reloadTags();
}

QCoro::Task<> NotificationsPage::moveTag(int tagIndex, int step)
{
    QPointer<NotificationsPage> self(this);
    const ChatTagsAccess access = container_.read(chatTagsAccessProvider);
    // Nothing happens when the neighbour falls outside tags_ or no change function is available.
    const int other = tagIndex + step;
    if (other < 0 || other >= tags_.size() || !access.change)
        co_return;
    // The two neighbours trade places; equal orders (never stored apart) get distinct ones.
    QList<ChatTag> order = tags_;
    order.swapItemsAt(tagIndex, other);
    try {
        // Only positions whose stored order differs are written. Example: orders [0,0,1] with
        // index 1 moved up become [B:0, A:0, C:1]. B is skipped, A is written 1 and C is written
        // 2, giving distinct orders. Writes run one after another, and an exception stops the
        // rest, so the reload shows whatever was stored.
        for (int i = 0; i < order.size(); ++i) {
            if (order[i].sortOrder == i)
                continue;
            const QString id = order[i].id;
            const QJsonObject changes {{"sort_order", i}};
            co_await access.change(id, changes);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] move tag:" << e.what();
    }
    if (self)
        co_await self->reloadTags();
}

QCoro::Task<> NotificationsPage::showTagActions(int tagIndex)
{
    if (tagIndex < 0 || tagIndex >= tags_.size())
        co_return;
    QPointer<NotificationsPage> self(this);
    const ChatTag tag = tags_[tagIndex];
    const ChatTagsAccess access = container_.read(chatTagsAccessProvider);
    // The first and last flags let the sheet offer moves only in directions that have a neighbour.
    ModalRoute* sheet = openTagActionsSheet(this, tag, tagIndex == 0, tagIndex == tags_.size() - 1);
    const QVariant value = co_await routeResult(sheet);
    // An invalid value means the sheet was closed without a choice. Nothing is reloaded in that
    // case.
    if (!self || !value.isValid())
        co_return;
    const QString choice = value.toString();
    try {
        if (choice == QLatin1String("rename")) {
            const std::optional<QString> name
                = co_await showTagNameDialog(this, tag.name, QStringLiteral("Đổi tên tag"));
            // A cancelled, unchanged or unstorable name returns without a reload.
            if (!self || !name || *name == tag.name || !access.change)
                co_return;
            const QJsonObject changes {{"name", *name}};
            co_await access.change(tag.id, changes);
        } else if (choice == QLatin1String("up") || choice == QLatin1String("down")) {
            const int step = choice == QLatin1String("up") ? -1 : 1;
            co_await moveTag(tagIndex, step);
            // moveTag already reloads, so this return avoids reading the tags twice.
            co_return;
        } else if (choice == QLatin1String("delete")) {
            ConfirmOptions options;
            options.destructive = true;
            options.icon = QStringLiteral("trash");
            const QString title = QStringLiteral("Xoá tag \"%1\"?").arg(tag.name);
            const QString message = QStringLiteral(
                "Các kênh trong tag này sẽ chuyển về mục \"Chưa gắn tag\". Kênh và tin nhắn không bị ảnh hưởng.");
            const bool sure = co_await showAppConfirm(this, title, message, QStringLiteral("Xoá"), options);
            // Deleting happens only after confirmation. A refusal returns without a reload.
            if (!self || !sure || !access.remove)
                co_return;
            co_await access.remove(tag.id);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] tag action:" << e.what(); // the list follows the stored tags
    }
    // Reached after a rename, a delete, an unknown choice or a failure. The list then follows the
    // stored tags.
    if (self)
        co_await self->reloadTags();
}

QCoro::Task<> NotificationsPage::fileChannel(int row)
{
    if (row < 0 || row >= entries_.size() || entries_[row].kind != ChannelEntry::Kind::Channel)
        co_return;
    QPointer<NotificationsPage> self(this);
    // The chat is copied before the await because channels_ can be replaced while the picker is
    // open.
    const GroupWithPreview chat = channels_[entries_[row].channel];
    co_await showTagPicker(this, chat);
    if (self)
        co_await self->reloadTags();
}

bool NotificationsPage::eventFilter(QObject* watched, QEvent* event)
{
    // A release or any move on the viewport cancels a pending long press. The event is always
    // passed on.
    if (watched == view_->viewport()
        && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseMove))
        longPress_->stop();
    return QWidget::eventFilter(watched, event);
}

} // namespace tl
