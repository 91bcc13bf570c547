#pragma once

// Opening a task's pictures and videos. The media window takes this over through
// `taskMediaOpenerProvider`; until it is plugged in, the default opens the tapped item's web
// address with the desktop (http(s) only).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/state/providers.h"

namespace tl {

struct Task;

struct TaskMediaItem {
    std::optional<QDateTime> createdAt;
    bool isVideo = false;
    QString mime;
    QString name;
    QString senderAvatarUrl;
    QString senderName;
    qint64 size = 0;
    QString url;
    bool operator==(const TaskMediaItem&) const = default;
};

using TaskMediaOpener
    = std::function<void(QWidget* context, int index, const QList<TaskMediaItem>& items, const QString& taskId)>;
extern const state::Provider<TaskMediaOpener> taskMediaOpenerProvider;

void openTaskMedia(QWidget* context, int index, const QList<TaskMediaItem>& items, const QString& taskId);

// The media records of a description's images ("mo-ta-1.jpg" …), sent by the assigner or creator.
QList<TaskMediaItem> descriptionMediaItems(const Task& task, const QStringList& urls);

// The description's pictures as 150 × 112 thumbnails; a tap opens them all at the tapped one.
class DescriptionImages : public QWidget {
    Q_OBJECT
public:
    DescriptionImages(const Task& task, const QStringList& urls, QWidget* parent = nullptr);
    int count() const { return int(items_.size()); }
    QRect thumbRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QString taskId_;
    QList<TaskMediaItem> items_;
};

} // namespace tl
