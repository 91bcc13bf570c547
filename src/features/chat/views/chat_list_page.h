#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "src/core/models/group_with_preview.h"
#include "src/core/models/profile.h"
#include "src/core/utils/vn_search.h"
#include "src/features/chat/views/chat_list_rules.h"
#include "src/features/chat/views/group_tile.h"
#include "src/features/chat/views/member_tile.h"

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tl {

class LayoutModeWatcher;
class ListBodySwitch;
namespace state {
class ProviderContainer;
class Subscription;
} // namespace state
namespace list {
class ListView;
}

// The conversations of the signed-in user: search, filter chips and one painted row per
// conversation. A live change updates or moves the rows it touches, never the whole list, so the
// position and the selection stay. Opening a row selects it in the wide layout and pushes the
// room through `push` in the narrow one.
class ChatListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAccentMs = 150;
    // `topBarActions` makes the widgets at the end of the narrow layout's top bar (the bell).
    ChatListPage(state::ProviderContainer& container, std::function<void(const QString& location)> push,
        std::function<QWidget*(QWidget* parent)> topBarActions = {}, QWidget* parent = nullptr);
    ~ChatListPage() override;

    list::ListView* listView() const { return view_; }
    QLineEdit* searchField() const { return search_; }
    // The group ids of the rows shown, top to bottom.
    QStringList shownIds() const;
    void setFilter(ChatFilter filter);
    ChatFilter filter() const { return filter_; }
    // How many times the rows were rebuilt from scratch (a reset of the list).
    int resetCount() const { return resets_; }
    void openGroup(const QString& groupId);
    // Opens the direct chat with a colleague, creating it when there is none; one at a time.
    QCoro::Task<> openDirectChat(QString userId);
    // The row's actions (pin, mute) as a menu at `globalPos`: the desktop's long press.
    void showActions(int row, QPoint globalPos);
    // The same menu under the row's "…" button.
    void showActionsMenu(int row);
    // A long press: the same actions as a sheet under a header with the chat's avatar and kind.
    QCoro::Task<> showActionsSheet(int row);
    static constexpr int kLongPressMs = 500;
    QWidget* topBar() const { return topBar_; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Source;
    void setGroups(const QList<GroupWithPreview>& groups);
    // One presence subscription per direct-chat peer on the list; peers that left are dropped.
    void followPresence();
    void refresh();
    void rebuildAll();
    void showBody();
    QCoro::Task<> toggleMute(QString groupId, bool muted);
    GroupTileData tileData(const GroupWithPreview& g) const;
    QString listTime(const QDateTime& time) const;
    // What one row shows: a conversation, a colleague or a section heading.
    using Item = std::variant<GroupTileData, MemberTileData, QString>;
    std::unique_ptr<list::ListRow> makeRow(const Item& item) const;
    // The unread accent bar grows or shrinks over kAccentMs when a chat gains or loses unread.
    void startAccent(const QString& groupId, bool rising);
    qreal accentOf(const GroupTileData& data) const;
    void stepAccents();

    state::ProviderContainer& container_;
    std::function<void(const QString&)> push_;
    QWidget* topBar_ = nullptr;
    LayoutModeWatcher* mode_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* chips_ = nullptr;
    QList<QAbstractButton*> chipButtons_;
    list::ListView* view_ = nullptr;
    std::unique_ptr<ListBodySwitch> body_; // the list, or the loading, error or empty view
    std::unique_ptr<Source> source_;

    QList<GroupWithPreview> groups_;
    QList<VnSearchText> names_;
    QHash<QString, VnSearchText> foldCache_; // by display name
    QMap<QString, QString> drafts_;
    QHash<QString, QString> attachmentDrafts_;
    QHash<QString, Profile> profiles_;
    QList<Profile> profileList_; // in the provider's order
    QList<VnSearchText> profileNames_;
    std::map<QString, std::unique_ptr<state::Subscription>> presence_; // by peer id
    QSet<QString> online_;
    QTimer* longPress_ = nullptr;
    int pressRow_ = -1;
    QPoint pressAt_;
    bool longPressed_ = false; // the release that ends a long press opens nothing
    struct AccentChange {
        qint64 startMs = 0;
        bool rising = true;
    };
    QHash<QString, AccentChange> accents_;
    QDateTime timeNow_; // the minute the cached times were read for
    QDateTime nowUtc_; // read once per refresh
    mutable QHash<qint64, QString> timeTexts_;
    QTimer* accentTimer_ = nullptr;
    QElapsedTimer clock_;
    QString pendingUser_;
    QString me_;
    QString selectedId_;
    ChatFilter filter_ = ChatFilter::All;
    bool loading_ = true;
    bool failed_ = false;
    int resets_ = 0;
};

} // namespace tl
