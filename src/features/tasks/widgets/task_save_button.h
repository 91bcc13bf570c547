#pragma once

#include <QPushButton>

#include <functional>

class QVariantAnimation;

namespace tl {

// "Lưu nhiệm vụ" in the accent colour, with a check mark, or a spinner while saving; without a
// save action a tap does nothing.
class TaskSaveButton : public QPushButton {
    Q_OBJECT
public:
    explicit TaskSaveButton(QWidget* parent = nullptr);
    void setState(bool saving, std::function<void()> onSave);
    bool isSaving() const { return saving_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool saving_ = false;
    std::function<void()> onSave_;
    QVariantAnimation* spin_ = nullptr;
    qreal angle_ = 0;
};

} // namespace tl
