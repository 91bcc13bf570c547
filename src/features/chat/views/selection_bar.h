#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace tl {

class IconButton;
class MessageSelection;

// The strip above the history while messages are selected: "Đã chọn N tin", "Copy" and a cross
// that clears. It grows and shrinks over 200 ms and has no height while nothing is selected.
class SelectionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    SelectionBar(MessageSelection* selection, QWidget* parent = nullptr);

    QLabel* countLabel() const { return count_; }
    QPushButton* copyButton() const { return copy_; }
    IconButton* clearButton() const { return clear_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<MessageSelection> selection_;
    QLabel* count_ = nullptr;
    QPushButton* copy_ = nullptr;
    IconButton* clear_ = nullptr;
    QVariantAnimation* anim_ = nullptr;
    int target_ = 0;
};

} // namespace tl
