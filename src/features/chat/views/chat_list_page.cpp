/*
 * Shows the conversation list with a search box, filter chips and, once the search has two or more
 * characters, matching colleagues above the chats. Watched providers (profiles, drafts, selection,
 * groups and per-peer presence) update cached state and call refresh. refresh builds the wanted
 * keys and items, diffs them against the keyed source's rows and tells the list view only what was
 * inserted, removed, moved or changed. Tiles whose unread count crosses zero get an accent
 * animation driven by one 16 ms timer. Presses, long presses, context menus and the hover button
 * lead to pin, mute and tag actions; member rows open or create a direct chat.
 */
#include "src/features/chat/views/chat_list_page.h"
#include "src/features/chat/views/filter_chip.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/routing/route_match.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/presence.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_messenger.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/choice_row.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/mute_duration_sheet.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/core/widgets/wide_layout.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_draft_attachments_controller.h"
#include "src/features/chat/providers/chat_drafts_controller.h"
#include "src/features/chat/sheets/tag_picker.h"
#include "src/features/chat/views/list_body_switch.h"
#include "src/features/chat/views/list_page_frame.h"

namespace tl {

// One list row. key identifies it across refreshes, item is compared to detect content changes,
// and row is the painted row built from item.
struct ChatListEntry {
    QString key; // a group id, "member:" + user id, or "section:" + heading
    std::variant<GroupTileData, MemberTileData, QString> item; // what the row shows (the page's Item)
    std::unique_ptr<list::ListRow> row;
};

// Rows live in the inherited keyed vector. The page edits it directly and reports each edit to the
// view.
class ChatListPage::Source : public KeyedRows<ChatListEntry> {
public:
    using Entry = ChatListEntry;
};

ChatListPage::ChatListPage(state::ProviderContainer& container, std::function<void(const QString&)> push,
    std::function<QWidget*(QWidget*)> topBarActions, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , push_(std::move(push))
    , source_(std::make_unique<Source>())
{
    setObjectName(QStringLiteral("ChatListPage"));
    const ListPageTop top
        = addListPageTop(this, QStringLiteral("chatListTopBar"), QStringLiteral("Đoạn chat"), topBarActions);
    top.title->setObjectName(QStringLiteral("chatListTitle"));
    topBar_ = top.bar;
    QVBoxLayout* column = top.column;

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 8, 8);
    bar->setSpacing(4);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("chatListSearch"));
    search_->setPlaceholderText(QStringLiteral("Tìm kiếm"));
    search_->setClearButtonEnabled(true);
    search_->addAction(
        AppIcons::icon(QStringLiteral("magnifying-glass"), AppTheme::of(this).mutedText), QLineEdit::LeadingPosition);
    search_->setFixedHeight(34);
    bar->addWidget(search_, 1);
    auto* topic = new IconButton(QStringLiteral("hash"), QStringLiteral("Tạo kênh chủ đề"), this);
    // Hidden until the current profile turns out to be an admin; see the profile watch below.
    topic->setVisible(false);
    bar->addWidget(topic);
    auto* create = new IconButton(QStringLiteral("user-plus"), QStringLiteral("Tạo nhóm"), this);
    bar->addWidget(create);
    column->addLayout(bar);
    connect(topic, &QAbstractButton::clicked, this, [this] { push_(QStringLiteral("/create-group?type=topic")); });
    connect(create, &QAbstractButton::clicked, this, [this] { push_(QStringLiteral("/create-group")); });
    // Each keystroke reruns the whole filter and diff.
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });

    chips_ = new QWidget(this);
    auto* chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(12, 0, 12, 6);
    chipRow->setSpacing(8);
    for (ChatFilter f : kChatFilters) {
        auto* chip = new FilterChip(chatFilterLabel(f), chips_);
        chip->setObjectName(QStringLiteral("chatFilterChip"));
        // Chips are built in kChatFilters order, and setFilter relies on chipButtons_ matching
        // that order by index.
        chip->setChecked(f == filter_);
        connect(chip, &QAbstractButton::clicked, this, [this, f] { setFilter(f); });
        chipRow->addWidget(chip);
        chipButtons_.append(chip);
    }
    chipRow->addStretch(1);
    column->addWidget(chips_);

    view_ = addListPageBody(this, column, QStringLiteral("chatList"), source_.get(), body_);
    // Long press: a left press starts this single-shot timer. The viewport filter stops it on
    // release or on a drag, and its timeout opens the actions sheet for the pressed row.
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        // Marks the press as used so the click that follows the release does not also open the
        // chat.
        longPressed_ = true;
        showActionsSheet(pressRow_);
    });
    connect(view_, &list::ListView::rowPressed, this, [this](int row, const list::RowHit&, Qt::MouseButton button) {
        longPressed_ = false;
        // Only left presses arm the long press; other buttons just clear the flag.
        if (button != Qt::LeftButton)
            return;
        pressRow_ = row;
        pressAt_ = QCursor::pos();
        longPress_->start();
    });
    // Lets eventFilter cancel the long press on release or on a drag.
    view_->viewport()->installEventFilter(this);
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        // Clears the flag while testing it, so only the one click after a long press is swallowed.
        if (std::exchange(longPressed_, false))
            return;
        // The row index is checked against the source, which may have changed since the press.
        if (row < 0 || row >= source_->rowCount())
            return;
        const Item& item = source_->rows[std::size_t(row)].item;
        // Group rows open the chat, member rows open or create a direct chat, and headings do
        // nothing.
        if (const auto* g = std::get_if<GroupTileData>(&item))
            openGroup(g->groupId);
        else if (const auto* m = std::get_if<MemberTileData>(&item))
            openDirectChat(m->userId);
    });
    connect(view_, &list::ListView::rowContextMenu, this,
        [this](int row, const list::RowHit&, QPoint globalPos) { showActions(row, globalPos); });
    connect(view_, &list::ListView::actionActivated, this, [this](int row, int action) {
        // The hover button exists only on group tiles, so kMoreAction is the only action handled.
        if (action == GroupTile::kMoreAction)
            showActionsMenu(row);
    });
    mode_ = new LayoutModeWatcher(this);
    connect(mode_, &LayoutModeWatcher::wideChanged, this, [this] {
        topBar_->setVisible(!mode_->isWide());
        rebuildAll(); // the hover button exists only in the wide layout
    });
    // Set once now, as well as on each later change.
    topBar_->setVisible(!mode_->isWide());
    // Pictures arrive later: repaint what is on screen.
    connect(ImageLoader::of(this), &ImageLoader::finished, view_->viewport(), [this] { view_->viewport()->update(); });

    // Read once here; later changes of the signed-in user are not watched by this page.
    me_ = container_.read(currentUserIdProvider).value_or(QString());
    state::watch(this, container_, currentProfileProvider,
        [topic](const std::optional<Profile>& p) { topic->setVisible(p && p->isAdmin()); });
    state::watch(this, container_, allProfilesProvider, [this](const state::AsyncValue<QList<Profile>>& v) {
        profiles_.clear();
        profileList_.clear();
        profileNames_.clear();
        // While loading or on an error the profile caches stay empty. No colleagues are then
        // listed, and seen-by avatars in groups are skipped.
        if (v.hasValue() && !v.hasError()) {
            profileList_ = v.value();
            for (const Profile& p : profileList_) {
                profiles_.insert(p.id, p);
                // profileNames_ stays index-aligned with profileList_, which refresh relies on.
                profileNames_.append(VnSearchText(p.displayName));
            }
        }
        refresh();
    });
    state::watch(this, container_, chatDraftsProvider, [this](const QMap<QString, QString>& d) {
        drafts_ = d;
        refresh();
    });
    state::watch(this, container_, chatDraftAttachmentsProvider, [this](const QHash<QString, ChatDraftAttachments>& d) {
        attachmentDrafts_.clear();
        for (auto it = d.begin(); it != d.end(); ++it)
            attachmentDrafts_.insert(it.key(), it.value().previewLabel());
        refresh();
    });
    state::watch(this, container_, selectedChatProvider, [this](const std::optional<QString>& id) {
        // The selection is highlighted only in the wide layout; narrow layouts keep it empty.
        selectedId_ = kit::isWide(this) ? id.value_or(QString()) : QString();
        source_->selectedId = selectedId_;
        refresh();
        view_->viewport()->update();
    });
    state::watch(this, container_, chatGroupsProvider, [this](const state::AsyncValue<QList<GroupWithPreview>>& v) {
        // loading holds only before the first value or error. failed holds only for an error with
        // no value, so a stale list with an error stays on screen.
        loading_ = !v.hasValue() && !v.hasError();
        failed_ = v.hasError() && !v.hasValue();
        setGroups(v.hasValue() ? v.value() : QList<GroupWithPreview> {});
    });
}

ChatListPage::~ChatListPage()
{
    // Detaches the source first. source_ is a member and is destroyed before the QWidget base
    // deletes the child view, which would otherwise hold a dangling pointer.
    view_->setSource(nullptr);
}

QStringList ChatListPage::shownIds() const
{
    // Only group rows count; member rows and section headings are skipped.
    QStringList ids;
    for (const auto& row : source_->rows)
        if (std::holds_alternative<GroupTileData>(row.item))
            ids.append(row.key);
    return ids;
}

void ChatListPage::setFilter(ChatFilter filter)
{
    // Choosing the current filter again does nothing.
    if (filter == filter_)
        return;
    filter_ = filter;
    for (int i = 0; i < chipButtons_.size(); ++i)
        chipButtons_[i]->setChecked(kChatFilters[i] == filter);
    refresh();
}

void ChatListPage::openGroup(const QString& groupId)
{
    // Wide layouts show the chat beside the list through the selection; narrow ones navigate to
    // its route.
    if (kit::isWide(this))
        container_.notifier(selectedChatProvider)->select(groupId);
    else
        push_(QStringLiteral("/chat/") + routing::encodeSegment(groupId));
}

bool ChatListPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only the viewport is watched, and every event still passes on so the view handles presses
    // and moves itself.
    if (watched == view_->viewport()) {
        // A release before the interval ends cancels the long press. So does a move whose
        // Manhattan distance from the press point exceeds 8 pixels.
        if (event->type() == QEvent::MouseButtonRelease)
            longPress_->stop();
        else if (event->type() == QEvent::MouseMove && (QCursor::pos() - pressAt_).manhattanLength() > 8)
            longPress_->stop();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatListPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && source_)
        rebuildAll(); // the rows keep the theme's styles
}

void ChatListPage::setGroups(const QList<GroupWithPreview>& groups)
{
    groups_ = groups;
    names_.clear();
    names_.reserve(groups.size());
    // Built fresh so the cache ends up holding only the names of current groups.
    QHash<QString, VnSearchText> kept;
    for (const GroupWithPreview& g : groups) {
        const QString name = g.displayName();
        auto it = foldCache_.constFind(name);
        // Folded names are reused for names already seen; only new names pay for a VnSearchText.
        const VnSearchText folded = it != foldCache_.constEnd() ? *it : VnSearchText(name);
        kept.insert(name, folded);
        names_.append(folded);
    }
    foldCache_ = std::move(kept);
    // Presence subscriptions follow the new set of direct-chat peers before the list is redrawn.
    followPresence();
    refresh();
}

void ChatListPage::followPresence()
{
    // Peers are the non-empty peer ids of the direct chats now listed.
    QSet<QString> peers;
    for (const GroupWithPreview& g : std::as_const(groups_))
        if (g.isDm() && g.dmPeerUserId && !g.dmPeerUserId->isEmpty())
            peers.insert(*g.dmPeerUserId);
    // Drops the subscription and online mark of each peer no longer listed; erase returns the next
    // element.
    for (auto it = presence_.begin(); it != presence_.end();) {
        if (peers.contains(it->first)) {
            ++it;
            continue;
        }
        online_.remove(it->first);
        it = presence_.erase(it);
    }
    for (const QString& peer : std::as_const(peers)) {
        // An existing subscription is kept, so each peer has one listener.
        if (presence_.count(peer))
            continue;
        // Seeds the mark from a read; the listener then compares each new value with online_.
        if (container_.read(isUserOnlineProvider(peer)))
            online_.insert(peer);
        presence_.emplace(peer,
            std::make_unique<state::ProviderSubscription<bool>>(container_.listen(
                isUserOnlineProvider(peer), [this, peer](const std::optional<bool>&, const bool& online) {
                    // Ignores notifications that leave the mark unchanged, so refresh runs only on
                    // a real change.
                    if (online == online_.contains(peer))
                        return;
                    if (online)
                        online_.insert(peer);
                    else
                        online_.remove(peer);
                    refresh();
                })));
    }
}

GroupTileData ChatListPage::tileData(const GroupWithPreview& g) const
{
    GroupTileData d;
    d.groupId = g.group.id;
    d.name = g.displayName();
    d.avatarUrl = g.displayAvatar().value_or(QString());
    // Only chats that are not direct get a type icon as fallback. group.type is read with value(),
    // so it must be set.
    if (!g.isDm())
        d.fallbackIcon = groupAvatarIcon(g.group.type.value());
    // A text or attachment draft replaces the last-message preview, and the tile is flagged as
    // showing a draft.
    const QString draft = chatRowDraft(drafts_.value(g.group.id), attachmentDrafts_.value(g.group.id));
    d.draft = !draft.isEmpty();
    d.preview = d.draft ? draft : chatRowPreview(g, me_);
    if (g.lastMessageAt)
        d.time = listTime(*g.lastMessageAt);
    d.unread = g.unreadCount;
    d.pinned = g.pinned;
    // Uses the UTC instant taken at the start of refresh.
    d.muted = g.isMuted(nowUtc_);
    d.online = g.isDm() && g.dmPeerUserId && online_.contains(*g.dmPeerUserId);
    // Seen-by avatars appear only when the last message was sent by the current user.
    if (!g.seenBy.isEmpty() && g.lastMessageSenderId && *g.lastMessageSenderId == me_) {
        for (const QString& id : g.seenBy) {
            if (g.isDm()) {
                // In a direct chat each seen id shows the peer's name and avatar, with "Người
                // dùng" when the name is missing.
                d.seen.append({id, g.dmPeerDisplayName.value_or(QStringLiteral("Người dùng")),
                    g.dmPeerAvatarUrl.value_or(QString())});
            } else if (auto it = profiles_.constFind(id); it != profiles_.constEnd()) {
                d.seen.append({id, it->displayName, it->avatarUrl.value_or(QString())});
            }
        }
    }
    return d;
}

std::unique_ptr<list::ListRow> ChatListPage::makeRow(const Item& item) const
{
    // Styles are read from the theme when the row is built, which is why palette and layout
    // changes rebuild every row.
    const ChatRowStyle& style = AppTheme::of(this).lists.chat;
    if (const auto* g = std::get_if<GroupTileData>(&item)) {
        auto tile = std::make_unique<GroupTile>(*g, style, ImageLoader::of(this));
        // A new tile starts at the current accent, so a row rebuilt mid-fade keeps its place in
        // the fade.
        tile->setAccent(accentOf(*g));
        // The hover menu button is enabled only in the wide layout.
        tile->setHoverMenu(kit::isWide(this), AppTheme::of(this).lists.list.scrollbarGutter);
        return tile;
    }
    if (const auto* m = std::get_if<MemberTileData>(&item))
        return std::make_unique<MemberTile>(*m, style, ImageLoader::of(this));
    // Anything else is a section heading's text.
    return std::make_unique<ChatSectionLabel>(std::get<QString>(item), style);
}

void ChatListPage::rebuildAll()
{
    // Replaces every painted row while keeping keys and items, then reports all rows as changed.
    for (auto& row : source_->rows)
        row.row = makeRow(row.item);
    view_->rowsChanged(0, source_->rowCount());
}

// Relative times read at minute resolution: one local-time conversion per new instant, since
// each conversion asks the C library for the zone (a file check per call where TZ is unset).
QString ChatListPage::listTime(const QDateTime& time) const
{
    // The stored fields, not the instant: reading the instant of a local time converts it too.
    const qint64 key
        = ((time.date().toJulianDay() * 86'400'000 + time.time().msecsSinceStartOfDay()) << 2) | int(time.timeSpec());
    // The two low bits of the key hold the time spec, so equal fields under different specs do not
    // share an entry. refresh empties timeTexts_ when the minute changes, so a hit is a text made
    // this minute.
    if (const auto it = timeTexts_.constFind(key); it != timeTexts_.constEnd())
        return *it;
    // Formatted against timeNow_, the instant of the last cache clear, so all cached texts are
    // relative to the same moment.
    const QString text = Formatters::chatListTime(time, timeNow_);
    timeTexts_.insert(key, text);
    return text;
}

void ChatListPage::refresh()
{
    // In UTC: a local reading asks the C library for the zone.
    nowUtc_ = QDateTime::currentDateTimeUtc();
    const QDateTime now = nowUtc_;
    // Texts are reused within one minute of the epoch count. Going from 10:05:59 to 10:06:00 moves
    // the base and drops every cached text.
    if (!timeNow_.isValid() || now.toSecsSinceEpoch() / 60 != timeNow_.toSecsSinceEpoch() / 60) {
        timeNow_ = now;
        timeTexts_.clear();
    }
    const QString q = search_->text().trimmed();
    const VnQuery query(q);
    // Indices into groups_ of the chats that pass the filter and the query, matched through the
    // folded names_.
    const QList<int> shown = visibleConversations(groups_, names_, filter_, query, selectedId_);
    // Colleagues from two characters on, whatever the filter.
    QList<int> colleagues;
    if (q.size() >= 2) {
        for (int i = 0; i < profileList_.size(); ++i) {
            const Profile& p = profileList_[i];
            // Excludes the current user, bots and disabled accounts. profileNames_[i] is the
            // folded name of profileList_[i].
            if (p.id != me_ && !p.isBot() && !p.isDisabled() && query.matches(profileNames_[i]))
                colleagues.append(i);
        }
    }
    QStringList next;
    QList<Item> items;
    // Two extra slots for the two section headings.
    next.reserve(shown.size() + colleagues.size() + 2);
    items.reserve(next.capacity());
    // Headings appear only with colleague matches, and the chats heading only when chats follow
    // it.
    if (!colleagues.isEmpty()) {
        const QString members = QStringLiteral("Thành viên");
        next.append(QStringLiteral("section:") + members);
        items.append(members);
        for (int i : colleagues) {
            const Profile& p = profileList_[i];
            next.append(QStringLiteral("member:") + p.id);
            // The last field marks the member whose direct chat is being opened.
            items.append(MemberTileData {p.id, p.displayName, p.avatarUrl.value_or(QString()), p.id == pendingUser_});
        }
        if (!shown.isEmpty()) {
            const QString chats = QStringLiteral("Cuộc trò chuyện");
            next.append(QStringLiteral("section:") + chats);
            items.append(chats);
        }
    }
    for (int i : shown) {
        next.append(groups_[i].group.id);
        items.append(tileData(groups_[i]));
    }
    QStringList old;
    old.reserve(qsizetype(source_->rows.size()));
    for (const auto& row : source_->rows)
        old.append(row.key);
    auto& rows = source_->rows;
    // Builds the entry for position k of the wanted list, with a freshly made row.
    auto entryAt = [&](qsizetype k) { return Source::Entry {next[k], items[k], makeRow(items[k])}; };

    // The common head and tail; what lies between is an insert, a removal, one row moved, or
    // anything else (rebuilt).
    const qsizetype n = old.size(), m = next.size();
    qsizetype head = 0;
    // head counts the leading keys equal in both lists.
    while (head < n && head < m && old[head] == next[head])
        ++head;
    qsizetype tail = 0;
    // tail counts the trailing equal keys, bounded so it never overlaps the head in either list.
    while (tail < n - head && tail < m - head && old[n - 1 - tail] == next[m - 1 - tail])
        ++tail;
    // Only the middles differ. For old A B C D and new A C D B, head is 1, tail is 0, and both
    // middles hold 3 keys.
    const qsizetype oldMid = n - head - tail, newMid = m - head - tail;
    auto same = [&](qsizetype oldFrom, qsizetype newFrom, qsizetype count) {
        for (qsizetype k = 0; k < count; ++k)
            if (old[oldFrom + k] != next[newFrom + k])
                return false;
        return true;
    };
    auto move = [&](qsizetype from, qsizetype to) {
        // A move is reported as one removal then one insertion, so the view keeps every other row.
        Source::Entry moved = std::move(rows[std::size_t(from)]);
        rows.erase(rows.begin() + from);
        view_->rowsRemoved(int(from), 1);
        rows.insert(rows.begin() + to, std::move(moved));
        view_->rowsInserted(int(to), 1);
    };
    if (oldMid == 0 && newMid == 0) {
        // order unchanged
    } else if (oldMid == 0) {
        // Pure insertion: the new middle goes in at head.
        for (qsizetype k = 0; k < newMid; ++k)
            rows.insert(rows.begin() + head + k, entryAt(head + k));
        view_->rowsInserted(int(head), int(newMid));
    } else if (newMid == 0) {
        // Pure removal of the old middle.
        rows.erase(rows.begin() + head, rows.begin() + head + oldMid);
        view_->rowsRemoved(int(head), int(oldMid));
    } else if (oldMid == newMid && oldMid >= 2 && old[head] == next[head + newMid - 1]
        && same(head + 1, head, oldMid - 1)) {
        // In the example above, old B equals the last new middle key and C D follow unchanged, so
        // B moves from 1 to 3.
        move(head, head + oldMid - 1); // one row moved down (a chat unpinned)
    } else if (oldMid == newMid && oldMid >= 2 && old[head + oldMid - 1] == next[head]
        && same(head, head + 1, oldMid - 1)) {
        // For old A B C and new C A B, head and tail are 0 and C moves from 2 to 0.
        move(head + oldMid - 1, head); // one row moved up (a new message)
    } else {
        // Any other change rebuilds all rows and resets the view; resets_ counts these resets.
        rows.clear();
        for (qsizetype k = 0; k < m; ++k)
            rows.push_back(entryAt(k));
        ++resets_;
        view_->reset();
    }
    // Rows whose content changed are replaced in place.
    for (qsizetype k = 0; k < m; ++k) {
        // Runs after every case, including a reset, comparing each row's item with the wanted one.
        Source::Entry& e = rows[std::size_t(k)];
        if (!(e.item == items[k])) {
            const auto* was = std::get_if<GroupTileData>(&e.item);
            const auto* now = std::get_if<GroupTileData>(&items[k]);
            // An unread count crossing zero, in either direction, starts the accent animation for
            // that group.
            if (was && now && (was->unread > 0) != (now->unread > 0))
                startAccent(now->groupId, now->unread > 0);
            e.item = items[k];
            // The row is rebuilt from the new item rather than patched.
            e.row = makeRow(e.item);
            view_->rowsChanged(int(k), 1);
        }
    }
    // Picks the loading, error, empty or list body from the final rows.
    showBody();
}

void ChatListPage::startAccent(const QString& groupId, bool rising)
{
    // The clock starts with the first animation and keeps running afterwards.
    if (!clock_.isValid())
        clock_.start();
    // A change that reverses a running one starts from where that one stands.
    qint64 start = clock_.elapsed();
    if (const auto it = accents_.constFind(groupId); it != accents_.constEnd() && it->rising != rising)
        start -= kAccentMs - std::min<qint64>(kAccentMs, clock_.elapsed() - it->startMs);
    // Replaces any running animation for the group.
    accents_.insert(groupId, {start, rising});
    if (!accentTimer_) {
        // Created on first use. This one timer steps every running animation every 16 ms.
        accentTimer_ = new QTimer(this);
        accentTimer_->setInterval(16);
        connect(accentTimer_, &QTimer::timeout, this, &ChatListPage::stepAccents);
    }
    accentTimer_->start();
}

qreal ChatListPage::accentOf(const GroupTileData& data) const
{
    const auto it = accents_.constFind(data.groupId);
    if (it == accents_.constEnd())
        return data.unread > 0 ? 1 : 0;
    // Progress through kAccentMs is clamped to 0..1; a fall reads it reversed.
    const qreal t = std::clamp(qreal(clock_.elapsed() - it->startMs) / kAccentMs, 0.0, 1.0);
    return it->rising ? t : 1 - t;
}

void ChatListPage::stepAccents()
{
    for (std::size_t i = 0; i < source_->rows.size(); ++i) {
        Source::Entry& e = source_->rows[i];
        const auto* data = std::get_if<GroupTileData>(&e.item);
        // Only group rows with a running animation are updated and repainted.
        if (!data || !accents_.contains(data->groupId))
            continue;
        // The cast holds because makeRow gives GroupTileData items GroupTile rows.
        static_cast<GroupTile*>(e.row.get())->setAccent(accentOf(*data));
        view_->viewport()->update(view_->rowRect(int(i)));
    }
    for (auto it = accents_.begin(); it != accents_.end();) {
        // Animations past kAccentMs are dropped after this final step, and the timer stops once
        // none remain.
        if (clock_.elapsed() - it->startMs >= kAccentMs)
            it = accents_.erase(it);
        else
            ++it;
    }
    if (accents_.isEmpty())
        accentTimer_->stop();
}

void ChatListPage::showActions(int row, QPoint globalPos)
{
    if (row < 0 || row >= source_->rowCount())
        return;
    // Only group rows have actions; member rows and headings show nothing.
    const auto* tile = std::get_if<GroupTileData>(&source_->rows[std::size_t(row)].item);
    if (!tile)
        return;
    const QString groupId = tile->groupId;
    // Pin and mute states come from the row's item. The group type comes from groups_, and a group
    // missing there counts as neither topic nor notification channel.
    const bool pinned = tile->pinned, muted = tile->muted;
    const auto group = std::find_if(
        groups_.cbegin(), groups_.cend(), [&](const GroupWithPreview& g) { return g.group.id == groupId; });
    const bool topic = group != groups_.cend() && group->group.type == GroupType::Topic;
    // Deleted on close, so each call builds a fresh menu.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chatRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(180);
    const QColor ink = AppTheme::of(this).strongText;
    menu->addAction(
        AppIcons::icon(QStringLiteral("push-pin"), ink, pinned ? AppIcons::Style::Solid : AppIcons::Style::Outline),
        pinned ? QStringLiteral("Bỏ ghim") : QStringLiteral("Ghim lên đầu"), this, [this, groupId, pinned] {
            // Flips the pin state the row showed when the menu opened.
            container_.notifier(allGroupsProvider)->setPinned(groupId, !pinned);
            showAppSuccess(this,
                pinned ? QStringLiteral("Đã bỏ ghim cuộc trò chuyện") : QStringLiteral("Đã ghim lên đầu danh sách"));
        });
    // Topic channels cannot be muted.
    if (!topic) {
        menu->addAction(AppIcons::icon(muted ? QStringLiteral("bell") : QStringLiteral("bell-slash"), ink),
            muted ? QStringLiteral("Bật thông báo") : QStringLiteral("Tắt thông báo"), this,
            [this, groupId, muted] { toggleMute(groupId, muted); });
    }
    // Only notification channels are filed under tags.
    if (group != groups_.cend() && group->group.type == GroupType::Bot) {
        // Copied so the action keeps its group even if groups_ changes.
        const GroupWithPreview chat = *group;
        menu->addAction(AppIcons::icon(QStringLiteral("tag"), ink), QStringLiteral("Gắn tag"), this,
            [this, chat] { showTagPicker(this, chat); });
    }
    menu->popup(globalPos);
}

void ChatListPage::showActionsMenu(int row)
{
    if (row < 0 || row >= source_->rowCount())
        return;
    // The painted row must be a GroupTile, the row type with the hover button.
    const auto* tile = dynamic_cast<const GroupTile*>(&source_->rowAt(row));
    if (!tile)
        return;
    // Just below the button, from its bottom-left corner.
    const QRect rowRect = view_->rowRect(row);
    // The button rectangle is relative to the row, so it is offset by the row's top-left and
    // mapped from the viewport to the screen.
    const QRectF button = tile->moreButtonRect(rowRect.width(), AppTheme::of(this).lists.list.scrollbarGutter);
    const QPoint at = view_->viewport()->mapToGlobal(rowRect.topLeft() + button.bottomLeft().toPoint());
    showActions(row, at);
}

QCoro::Task<> ChatListPage::showActionsSheet(int row)
{
    if (row < 0 || row >= source_->rowCount())
        co_return;
    const auto* tile = std::get_if<GroupTileData>(&source_->rows[std::size_t(row)].item);
    if (!tile)
        co_return;
    // Copies are taken before the await, since rows and groups_ can change while the sheet is
    // open.
    const GroupTileData data = *tile;
    const auto group = std::find_if(
        groups_.cbegin(), groups_.cend(), [&](const GroupWithPreview& g) { return g.group.id == data.groupId; });
    // A row whose group has left groups_ opens nothing.
    if (group == groups_.cend())
        co_return;
    const GroupWithPreview chat = *group;
    // value() assumes the group's type is set.
    const GroupType type = chat.group.type.value();
    ModalBuilder build = [data, type](ModalRoute* route) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("chatRowSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 4, 0, 16);
        column->setSpacing(2);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(20, 4, 20, 12);
        head->setSpacing(12);
        head->addWidget(new UserAvatar(
            {.avatarUrl = data.avatarUrl, .displayName = data.name, .radius = 22, .icon = data.fallbackIcon}, box));
        auto* names = new QVBoxLayout;
        auto* name = new ThemedLabel(data.name, TextSlot::TitleMedium, box);
        name->setWeightOverride(700);
        names->addWidget(name);
        auto* kind = new ThemedLabel(chatKindLabel(type), TextSlot::BodySmall, box);
        kind->setColorFn([](const AppTheme& t) { return t.mutedText; });
        names->addWidget(kind);
        head->addLayout(names, 1);
        column->addLayout(head);
        column->addWidget(new Divider(box));
        const auto add = [&](const QString& icon, const QString& label, const QString& value) {
            auto* choice = new ChoiceRow(icon, label, ChoiceRow::Look::BrandCircle, box);
            choice->setObjectName(QStringLiteral("chatRowSheetAction"));
            choice->setProperty("value", value);
            // Each choice closes the sheet with its value string, which becomes the awaited
            // result.
            QObject::connect(choice, &ChoiceRow::clicked, route, [route, value] { route->pop(value); });
            column->addWidget(choice);
        };
        add(QStringLiteral("push-pin"), data.pinned ? QStringLiteral("Bỏ ghim") : QStringLiteral("Ghim lên đầu"),
            QStringLiteral("pin"));
        if (type != GroupType::Topic)
            add(data.muted ? QStringLiteral("bell") : QStringLiteral("bell-slash"),
                data.muted ? QStringLiteral("Bật thông báo") : QStringLiteral("Tắt thông báo"), QStringLiteral("mute"));
        if (type == GroupType::Bot)
            add(QStringLiteral("tag"), QStringLiteral("Gắn tag"), QStringLiteral("tag"));
        return box;
    };
    AdaptiveSheetOptions options;
    options.showDragHandle = true;
    options.accessibleName = data.name;
    // The page may be destroyed while the sheet is open, so the guard is checked after the await
    // before touching members.
    QPointer<ChatListPage> self(this);
    const QVariant value = co_await showAdaptiveSheet(this, build, options);
    if (!self)
        co_return;
    // A dismissed sheet gives a value matching none of the actions, so nothing happens.
    const QString action = value.toString();
    if (action == QLatin1String("pin")) {
        container_.notifier(allGroupsProvider)->setPinned(data.groupId, !data.pinned);
        showAppSuccess(this,
            data.pinned ? QStringLiteral("Đã bỏ ghim cuộc trò chuyện") : QStringLiteral("Đã ghim lên đầu danh sách"));
    } else if (action == QLatin1String("mute")) {
        toggleMute(data.groupId, data.muted);
    } else if (action == QLatin1String("tag")) {
        showTagPicker(this, chat);
    }
}

QCoro::Task<> ChatListPage::toggleMute(QString groupId, bool muted)
{
    // Unmuting takes effect at once, without a sheet.
    if (muted) {
        container_.notifier(allGroupsProvider)->setMute(groupId, false);
        co_return;
    }
    QPointer<ChatListPage> self(this);
    const std::optional<MuteOption> option = co_await showMuteDurationSheet(this);
    // Stops when the page is gone or the sheet was dismissed.
    if (!self || !option)
        co_return;
    std::optional<QDateTime> until;
    // An option without a duration passes no end time.
    if (option->durationSeconds)
        until = QDateTime::currentDateTime().addSecs(*option->durationSeconds);
    container_.notifier(allGroupsProvider)->setMute(groupId, true, until);
    // The option's label is appended only when an end time was set.
    showAppSuccess(this,
        until ? QString::fromUtf8("Đã tắt thông báo ") + option->label.toLower()
              : QString::fromUtf8("Đã tắt thông báo"));
}

namespace {
constexpr int kDirectChatTimeoutMs = 10000;

[[noreturn]] void throwNoGroupId()
{
    throw std::runtime_error("create_dm_group did not return a group id");
}
} // namespace

QCoro::Task<> ChatListPage::openDirectChat(QString userId)
{
    // Only one direct chat is opened at a time; taps while one is pending are ignored.
    if (!pendingUser_.isEmpty())
        co_return;
    pendingUser_ = userId;
    // Redraws so the member row shows its pending mark.
    refresh();
    QPointer<ChatListPage> self(this);
    try {
        std::optional<QString> found;
        const state::AsyncValue<GroupList> all = container_.read(allGroupsProvider);
        if (all.hasValue() && !all.hasError()) {
            // Reuses an existing direct chat with the user when the group list is loaded.
            for (const GroupWithPreview& g : all.value().entries())
                if (g.isDm() && g.dmPeerUserId == userId) {
                    found = g.group.id;
                    break;
                }
        }
        if (!found) {
            // Built outside the co_await: GCC mishandles initializer lists in coroutine frames.
            QJsonObject params;
            params.insert(QString::fromUtf8("target_user_id"), userId);
            // Fails with the backend's error or after kDirectChatTimeoutMs, and any non-string
            // result is turned into an error.
            const QJsonValue id = co_await backendClient(container_)
                                      .rpc(QString::fromUtf8("create_dm_group"), params)
                                      .timeout(kDirectChatTimeoutMs);
            if (!id.isString())
                throwNoGroupId();
            // Reloads the group list so the new chat appears. This and the steps after it are
            // skipped when the page is gone.
            if (self)
                container_.notifier(allGroupsProvider)->refresh();
            found = id.toString();
        }
        if (self)
            openGroup(*found);
    } catch (const std::exception& e) {
        // Errors go to the global snack bar with the exception's text.
        if (self)
            showGlobalSnack(QString::fromUtf8("Không thể mở cuộc trò chuyện: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Clears the pending mark on every outcome, as long as the page still exists.
    pendingUser_.clear();
    refresh();
}

void ChatListPage::showBody()
{
    QString key;
    const bool queried = !search_->text().trimmed().isEmpty();
    // Priority: loading, then error, then rows present (the empty key, the list itself), then no
    // search match, then no chats at all, and finally an empty filter.
    if (loading_)
        key = QStringLiteral("loading");
    else if (failed_)
        key = QStringLiteral("error");
    else if (source_->rowCount() > 0)
        key = {};
    else if (queried)
        key = QStringLiteral("none-found");
    else if (groups_.isEmpty())
        key = QStringLiteral("no-chats");
    else
        key = QStringLiteral("filter-") + QString::number(int(filter_));
    // Chips stay visible for search misses and empty filters so the user can still switch filter.
    chips_->setVisible(
        key != QLatin1String("no-chats") && key != QLatin1String("loading") && key != QLatin1String("error"));
    body_->show(key, [this, &key]() -> QWidget* {
        QWidget* w = nullptr;
        if (key == QLatin1String("loading")) {
            w = new SkeletonList(9);
        } else if (key == QLatin1String("error")) {
            // Retry invalidates allGroupsProvider so it loads again.
            w = new ErrorView(QStringLiteral("Không tải được danh sách nhóm"),
                [c = &container_] { c->invalidate(allGroupsProvider); });
        } else if (key == QLatin1String("none-found")) {
            w = new EmptyState(QStringLiteral("magnifying-glass-minus"), QStringLiteral("Không tìm thấy kết quả"),
                QStringLiteral("Thử từ khoá khác xem sao."));
        } else if (key == QLatin1String("no-chats")) {
            QPushButton* start = filledButton(QStringLiteral("Tạo nhóm mới"));
            connect(start, &QPushButton::clicked, this, [this] { push_(QStringLiteral("/create-group")); });
            w = new EmptyState(QStringLiteral("chats"), QStringLiteral("Chưa có cuộc trò chuyện nào"),
                QStringLiteral("Tạo một nhóm chat mới để bắt đầu trao đổi cùng đồng nghiệp."), start);
        } else {
            // Indexed by the filter's integer value, so the icon order follows the ChatFilter
            // values.
            static const QString icons[] = {QStringLiteral("chats"), QStringLiteral("check-circle"),
                QStringLiteral("users-three"), QStringLiteral("user")};
            w = new EmptyState(icons[int(filter_)], chatFilterEmptyTitle(filter_));
        }
        // Empty states are shown without their animation.
        if (auto* e = qobject_cast<EmptyState*>(w))
            e->setAnimated(false);
        return w;
    });
}

} // namespace tl
