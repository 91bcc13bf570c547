#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;
class QVariantAnimation;

namespace tl {

// The three kinds of toast, in this order.
enum class AppToastType { Success, Error, Info };

// A short banner at the top of the window saying what an action did; it goes away by itself.
// One per window: a newer toast replaces the one on screen at once. A blank message, or a
// context that no longer exists, shows nothing.
void showAppToast(QWidget* context, const QString& message, AppToastType type, const QString& actionLabel = {},
    std::function<void()> onAction = {});
void showAppError(QWidget* context, const QString& message);
void showAppSuccess(
    QWidget* context, const QString& message, const QString& actionLabel = {}, std::function<void()> onAction = {});
void showAppInfo(QWidget* context, const QString& message);
// Error when the message reads like a failure, success otherwise.
void showAppAuto(QWidget* context, const QString& message);

namespace toast {
// Whether a message reads like a failure: its lower-case form holds one of the failure words.
bool looksLikeError(const QString& message);
// 2600 ms for errors; otherwise 4000 ms with an action, 1600 ms without.
int visibleDurationMs(AppToastType type, bool hasAction);
} // namespace toast

// One toast on screen. Public so that screens and tests can see what is shown.
class AppToastBanner : public QWidget {
    Q_OBJECT
public:
    AppToastBanner(QWidget* window, const QString& message, AppToastType type, int durationMs,
        const QString& actionLabel, std::function<void()> onAction);
    ~AppToastBanner() override;

    QString message() const { return message_; }
    AppToastType type() const { return type_; }
    int durationMs() const { return durationMs_; }
    bool hasAction() const { return action_ != nullptr; }
    QWidget* actionButton() const { return action_; }
    bool isClosing() const { return closing_; }
    // The one toast on screen in `context`'s window, or null.
    static AppToastBanner* current(const QWidget* context);

    void close();

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void setProgress(qreal value);
    QColor accent() const;

    QPointer<QWidget> window_;
    QString message_;
    AppToastType type_;
    int durationMs_;
    QWidget* action_ = nullptr;
    QWidget* text_ = nullptr;
    QWidget* icon_ = nullptr;
    QTimer* timer_ = nullptr;
    QVariantAnimation* anim_ = nullptr;
    qreal progress_ = 0;
    bool closing_ = false;
    bool wide_ = false;
    qreal pressY_ = 0;
    qint64 pressTime_ = 0;
    qreal lastY_ = 0;
    qint64 lastTime_ = 0;
    qreal velocity_ = 0;
    bool dragged_ = false;
};

} // namespace tl
