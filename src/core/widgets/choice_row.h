#pragma once

#include <QAbstractButton>

namespace tl {

// A tappable list row: a leading icon, a label, a tint under the pointer and a focus ring; Enter
// and Space press it. The mute sheet and simple list sheets are made of these.
class ChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look {
        ListTile, // the icon in the list-tile colour, label in body text
        BrandCircle, // the icon in the brand colour inside a faint brand circle, label semi-bold
    };
    ChoiceRow(const QString& icon, const QString& label, Look look, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // A destructive entry ("Xoá …"): icon and label in the danger red.
    void setDestructive(bool on)
    {
        destructive_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString icon_;
    Look look_;
    bool destructive_ = false;
};

} // namespace tl
