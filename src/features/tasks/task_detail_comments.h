#pragma once

// The comments of a task: one flat list in time order on the painted list, the newest ten
// first shown and older ones ten at a time; a reply carries a quote of its parent, and a tap on
// the quote reaches the parent (widening the shown range when needed) and flashes it.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "src/core/models/task_comment.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace tl {

namespace state {
class ProviderContainer;
}
namespace list {
class ListView;
}
class FileDownloadStates;
struct CommentTilePaint;

// The comment being replied to and the one under edit: set by the list, read by the composer.
// At most one is set; setting one clears the other first.
class TaskCommentTargets : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<TaskComment>& replyingTo() const { return replyingTo_; }
    const std::optional<TaskComment>& editing() const { return editing_; }
    void setReplyingTo(std::optional<TaskComment> comment);
    void setEditing(std::optional<TaskComment> comment);

signals:
    void replyingChanged();
    void editingChanged();

private:
    std::optional<TaskComment> replyingTo_;
    std::optional<TaskComment> editing_;
};

// What a tap on a comment row reaches; the row's own closed set.
enum class CommentAction { None = 0, Quote, Like, Reply, Edit, Delete, Author, File, History };

class TaskCommentList : public QWidget {
    Q_OBJECT
public:
    TaskCommentList(state::ProviderContainer& container, const QString& taskId, bool withHeader,
        TaskCommentTargets* targets, QWidget* parent = nullptr);
    ~TaskCommentList() override;

    void setScrollArea(QScrollArea* area);
    list::ListView* view() const { return view_; }
    int shownCount() const;
    int visibleCount() const { return visible_; }
    // The number of loaded comments; none while loading or after a failure.
    std::optional<int> loadedCount() const { return loaded_; }
    QPushButton* moreButton() const { return more_; }
    // The row of a comment among the shown rows, or -1.
    int rowOf(const QString& commentId) const;
    std::optional<QString> highlighted() const { return highlighted_; }
    void showMore();
    void jumpTo(const QString& commentId);
    // Runs a row's action as a tap would (the tests use it too).
    void activate(int row, CommentAction action, int fileIndex = 0);
    // Where a row's file tile or "đã chỉnh sửa" sits, in the view's viewport.
    QRect tileRect(int row, int fileIndex) const;
    QRect editedMarkRect(int row) const;
    // Where a row's action (the heart, "Trả lời", …) sits in the viewport; empty when not offered.
    QRect actionRect(int row, CommentAction action) const;
    // The comment a shown row holds.
    std::optional<TaskComment> commentAt(int row) const;
    // The actions under a row, in order.
    QList<CommentAction> rowActions(int row) const;
    FileDownloadStates* fileStates() const { return fileStates_; }

signals:
    void countChanged(std::optional<int> count);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Source;
    void show(const QList<TaskComment>& comments);
    void rebuildRows();
    void fitHeight();
    void scrollAndHighlight(const QString& commentId);

    state::ProviderContainer& container_;
    QString taskId_;
    bool withHeader_ = false;
    QPointer<TaskCommentTargets> targets_;
    QPointer<QScrollArea> scrollArea_;
    QLabel* header_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* more_ = nullptr;
    list::ListView* view_ = nullptr;
    std::unique_ptr<Source> source_;
    FileDownloadStates* fileStates_ = nullptr;
    std::unique_ptr<CommentTilePaint> tilePaint_;
    QList<TaskComment> all_;
    int visible_ = 10;
    std::optional<QString> highlighted_;
    std::optional<QString> rowsUser_;
    int lastWidth_ = -1;
    std::optional<int> loaded_;
};

} // namespace tl
