#pragma once

// The in-app view of an HTML attachment when the browser could not take it: the document is
// fetched once (http(s) only, at most 20 MiB) and shown read-only with selectable text. Nothing
// beyond the document is read: pictures only from data: addresses, no stylesheet, script, frame,
// local file or remote resource, and links do nothing.

#include <QTextBrowser>
#include <QWidget>

#include <optional>

#include "src/features/tasks/task_navigation.h"

class QLabel;
class QNetworkAccessManager;
class QStackedWidget;

namespace tl {

// A browser that answers resources from data: addresses only; a tap on a picture opens it.
class SafeHtmlBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit SafeHtmlBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    int resourceRequests() const { return requests_; }

signals:
    void imageTapped(const QImage& image);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int requests_ = 0;
};

class TaskHtmlViewerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 20 * 1024 * 1024;

    TaskHtmlViewerPage(std::optional<QString> taskId, QString url, std::optional<QString> name, TaskNavigation nav,
        QWidget* parent = nullptr);

    std::optional<QString> taskId() const { return taskId_; }
    QString url() const { return url_; }
    std::optional<QString> name() const { return name_; }
    SafeHtmlBrowser* browser() const { return browser_; }
    QLabel* errorLine() const { return error_; }
    bool isLoaded() const { return loaded_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fetch();
    void showError(const QString& text);
    void showImage(const QImage& image);

    std::optional<QString> taskId_;
    QString url_;
    std::optional<QString> name_;
    TaskNavigation nav_;
    QStackedWidget* body_ = nullptr;
    QLabel* error_ = nullptr;
    SafeHtmlBrowser* browser_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    bool started_ = false;
    bool loaded_ = false;
};

} // namespace tl
