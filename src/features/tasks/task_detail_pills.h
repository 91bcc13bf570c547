#pragma once

// The small shared pieces of the task detail screen: the section frames (always open when wide,
// collapsible when narrow), the labelled status button, the description's copy button, and the
// runner that reports a failed write instead of letting it escape.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;
class QToolButton;

namespace tl {

class IconButton;

// One section of the main column: header (icon, bold title, count pill, trailing action) and body.
// Wide: always open, framed. Narrow: starts closed; a tap on the header opens it.
class TaskSection : public QWidget {
    Q_OBJECT
public:
    TaskSection(const QString& icon, const QString& title, bool collapsible, QWidget* parent = nullptr);
    void setBody(QWidget* body);
    void setTrailing(QWidget* action);
    void setCount(std::optional<int> count);
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QWidget* header() const { return header_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool collapsible_ = false;
    bool expanded_ = true;
    QWidget* header_ = nullptr;
    QLabel* chevron_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* trailingSlot_ = nullptr;
    QVBoxLayout* bodyBox_ = nullptr;
    QWidget* body_ = nullptr;
};

// A pill with an icon that follows its label; filled or outlined; disabled without an action.
QWidget* statusActionLabelButton(const QString& label, bool filled, bool enabled, QWidget* parent);

// Copies the description's text; the icon is a green check for 2 s after the last copy.
class CopyDescriptionButton : public QWidget {
    Q_OBJECT
public:
    explicit CopyDescriptionButton(const QString& text, QWidget* parent = nullptr);
    bool isCopied() const { return copied_; }
    void copy();

private:
    void setCopied(bool copied);
    QString text_;
    IconButton* button_ = nullptr;
    QTimer* timer_ = nullptr;
    bool copied_ = false;
};

// Awaits a write and shows `failurePrefix` + the error's text when it throws and `context` still
// exists; never lets the error escape the detached coroutine.
QCoro::Task<bool> runReported(QWidget* context, QCoro::Task<> write, QString failurePrefix);

} // namespace tl
