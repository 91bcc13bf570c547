#pragma once

#include <QAbstractButton>

namespace tl {

// The event form's tappable field: a rounded box with a green leading icon and one line of text,
// muted while the value is unset and red (with a thicker border) when it is invalid.
class FormFieldButton : public QAbstractButton {
    Q_OBJECT
public:
    FormFieldButton(const QString& icon, QWidget* parent = nullptr);

    void setValue(const QString& text, bool muted = false, bool error = false);
    bool isMuted() const { return muted_; }
    bool isError() const { return error_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString icon_;
    bool muted_ = false;
    bool error_ = false;
};

} // namespace tl
