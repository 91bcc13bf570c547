#pragma once

// The comment composer of the task detail: a new comment, a reply or an edit; mentions of the
// task's people picked after "@" (ranges kept through every edit and drawn green); pending files
// from the picker, the clipboard and drops, uploaded together on send.

#include <QByteArray>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "src/core/models/mini_profile.h"
#include "src/features/tasks/task_detail_rules.h"

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace tl {

namespace state {
class ProviderContainer;
}
namespace list {
class ListView;
}
class TaskCommentTargets;
class IconButton;
struct PastedImage;

struct CommentFile {
    QByteArray bytes;
    QString name;
    QString mime;
};

// The text field: keeps the mention ranges and hands keys to the composer first.
class CommentInput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CommentInput(QWidget* parent = nullptr);
    const QList<TextSpan>& mentionRanges() const { return ranges_; }
    void addMentionRange(int start, int end);
    std::function<bool(QKeyEvent*)> keyHandler;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onChanged();
    void paintRanges();
    QString lastText_;
    QList<TextSpan> ranges_;
};

class TaskCommentBox : public QWidget {
    Q_OBJECT
public:
    TaskCommentBox(state::ProviderContainer& container, const QString& taskId, TaskCommentTargets* targets,
        QWidget* parent = nullptr);
    ~TaskCommentBox() override;

    CommentInput* input() const { return input_; }
    QPushButton* sendButton() const { return send_; }
    list::ListView* suggestions() const { return suggestions_; }
    const QList<CommentFile>& pendingFiles() const { return files_; }
    std::optional<MentionQuery> mentionQuery() const { return query_; }
    int highlightedSuggestion() const { return highlighted_; }
    bool isSending() const { return sending_; }
    bool canSend() const;

    void addFiles(const QList<CommentFile>& files);
    void addDroppedFiles(const QStringList& paths);
    // Pasted images become pending files named "image." and their extension.
    void addPastedImages(const QList<PastedImage>& images);
    void removeFile(int index);
    // Takes a copy: the insertion refilters the suggestions the person may come from.
    void insertMention(MiniProfile person);
    void submit();

private:
    class Suggestions;
    QList<MiniProfile> candidates() const;
    void detectMention();
    void refreshSuggestions();
    void highlightSuggestion(int index);
    void refreshSendState();
    void refreshPreview();
    void refreshFiles();
    bool handleKey(QKeyEvent* event);
    void pickFiles();
    void finishSend(bool ok, bool editing);

    state::ProviderContainer& container_;
    QString taskId_;
    QPointer<TaskCommentTargets> targets_;
    std::unique_ptr<Suggestions> suggestionRows_;
    list::ListView* suggestions_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* previewTitle_ = nullptr;
    QLabel* previewText_ = nullptr;
    QWidget* filesRow_ = nullptr;
    QHBoxLayout* filesBox_ = nullptr;
    IconButton* attach_ = nullptr;
    CommentInput* input_ = nullptr;
    QPushButton* send_ = nullptr;
    QList<CommentFile> files_;
    std::optional<MentionQuery> query_;
    int highlighted_ = 0;
    bool sending_ = false;
};

} // namespace tl
