#pragma once

// Opens and closes a panel by easing its height between 0 and its natural height (at most
// `maxHeight`): the people dropdowns of the task form and the subtask editor's member list. It
// jumps instead while the window is hidden.

#include <QObject>

class QVariantAnimation;
class QWidget;

namespace tl {

class HeightReveal : public QObject {
public:
    static constexpr int kDurationMs = 200;

    HeightReveal(QWidget* panel, int maxHeight);

    // The state asked for last; the panel stays visible until its closing ends.
    bool isOpen() const { return open_; }
    bool isAnimating() const;
    void setOpen(bool open);

private:
    void settle();

    QWidget* panel_;
    int maxHeight_;
    bool open_ = false;
    QVariantAnimation* anim_;
};

} // namespace tl
