#pragma once

#include "src/core/models/chat_tag.h"
#include "src/core/models/group_with_preview.h"
#include "src/features/chat/views/channel_sections.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QTimer;

namespace tl {

class LayoutModeWatcher;
class ListBodySwitch;
namespace list {
class ListView;
}
namespace state {
class ProviderContainer;
}

// The notification channels ("bot" chats) of the user's group list, in sections per tag: one
// painted list of section headers, hints and chat rows. A header folds its section (a tag keeps
// that in its row, "Chưa gắn tag" only while the page lives) and offers the tag's actions
// (rename, move, delete); a channel row opens the chat and, by right click or long press, files
// it under a tag. Administrators get the entry that creates a notification group.
class NotificationsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    NotificationsPage(state::ProviderContainer& container, std::function<void(const QString& location)> push,
        std::function<QWidget*(QWidget* parent)> topBarActions = {}, QWidget* parent = nullptr);
    ~NotificationsPage() override;

    list::ListView* listView() const { return view_; }
    const QList<ChannelEntry>& entries() const { return entries_; }
    const QList<ChatTag>& tags() const { return tags_; }
    // What each row shows: a header's title, the hint, or a channel's group id.
    QStringList shownKeys() const;
    // A tap on a row: a header folds or unfolds, a channel opens.
    void activate(int row);
    // The tag's actions sheet and what follows the choice.
    QCoro::Task<> showTagActions(int tagIndex);
    // Reads the tags again (after the picker or an action).
    QCoro::Task<> reloadTags();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Source;
    void rebuild();
    void showBody();
    QCoro::Task<> setCollapsed(int tagIndex, bool collapsed);
    QCoro::Task<> moveTag(int tagIndex, int step);
    QCoro::Task<> fileChannel(int row);

    state::ProviderContainer& container_;
    std::function<void(const QString&)> push_;
    QWidget* topBar_ = nullptr;
    QWidget* createWide_ = nullptr;
    QWidget* createNarrow_ = nullptr;
    LayoutModeWatcher* mode_ = nullptr;
    list::ListView* view_ = nullptr;
    std::unique_ptr<ListBodySwitch> body_; // the list, or the loading, error or empty view
    std::unique_ptr<Source> source_;
    QList<GroupWithPreview> channels_;
    QList<ChatTag> tags_;
    QList<ChannelEntry> entries_;
    QString selectedId_;
    bool untaggedCollapsed_ = false;
    bool admin_ = false;
    bool loading_ = true;
    bool failed_ = false;
    QTimer* longPress_ = nullptr;
    int pressRow_ = -1;
    bool longPressed_ = false;
};

} // namespace tl
