#pragma once

// The attachments of a task: cards (picture tiles, file rows, links) with download and remove,
// the "Thêm" menu (HTML page, link, file), and the drop zones that take local files.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/state/providers.h"
#include "src/core/models/task_attachment.h"

class QPushButton;

namespace tl {

namespace state {
class ProviderContainer;
}
class TaskSection;
class FileDownloadStates;

// The file choosers of the task detail (a test replaces them): local paths, or none.
struct TaskFilePicker {
    std::function<QStringList(QWidget* context, bool htmlOnly)> pickOne;
    std::function<QStringList(QWidget* context, bool mediaOnly)> pickMany;
    // Where to save a download under a suggested name: a path, or "" when cancelled.
    std::function<QString(QWidget* context, const QString& suggestedName)> saveAs;
};
extern const state::Provider<TaskFilePicker> taskFilePickerProvider;

// Reads a local file on a worker; throws when it cannot be read.
QCoro::Task<QByteArray> readLocalFile(QString path);

class TaskAttachmentsBody : public QWidget {
    Q_OBJECT
public:
    TaskAttachmentsBody(
        state::ProviderContainer& container, const QString& taskId, TaskSection* section, QWidget* parent = nullptr);
    QWidget* addMenuButton();
    bool isBusy() const { return busy_; }

    // The menu's additions; public for the tests and the drop zone.
    void pickAndUpload(bool html);
    void addLink();
    void addLinkText(const QString& text);
    void uploadPaths(const QStringList& paths);
    void setBusy(bool busy);
    FileDownloadStates* downloads() const { return downloads_; }

signals:
    void busyChanged(bool busy);

private:
    void show(const QList<TaskAttachment>& list);
    state::ProviderContainer& container_;
    QString taskId_;
    TaskSection* section_ = nullptr;
    QPushButton* add_ = nullptr;
    FileDownloadStates* downloads_ = nullptr;
    bool busy_ = false;
    bool loaded_ = false;
};

// A frame that takes local files dropped on it: attachments of the task, or files of the
// comment being written (handed on through `filesDropped`).
class TaskDropZone : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Attachment, Comment };
    TaskDropZone(state::ProviderContainer& container, const QString& taskId, Kind kind, QWidget* child,
        QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }

signals:
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    bool hovered_ = false;
};

} // namespace tl
