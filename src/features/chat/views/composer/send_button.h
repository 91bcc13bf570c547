#pragma once

#include <QAbstractButton>

class QTimer;

namespace tl {

// The composer's 40 × 40 send circle in the brand green: a white paper plane, or a small white
// spinner while a send is in flight (then it does nothing when pressed).
class SendButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SendButton(QWidget* parent = nullptr);
    void setSending(bool sending);
    bool isSending() const { return sending_; }
    // An edit's save: a check mark instead of the paper plane.
    void setSaving(bool saving);
    bool isSaving() const { return saving_; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool sending_ = false;
    bool saving_ = false;
    int angle_ = 0;
    QTimer* spin_;
};

// The pulsing red dot of the recording bar: 16 pixels, its glow between 1.0 and 0.2 opacity,
// 700 ms each way, while shown.
class RecordingDot : public QWidget {
    Q_OBJECT
public:
    explicit RecordingDot(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    qint64 started_ = 0;
};

} // namespace tl
