#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace tl {

class IconButton;

// The whole text of one message as freely selectable text, pushed from a message's actions, with
// one action that copies it all.
class MessageTextPage : public QWidget {
    Q_OBJECT
public:
    explicit MessageTextPage(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QPlainTextEdit* body() const { return body_; }
    IconButton* copyButton() const { return copy_; }
    void copyAll();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    QString text_;
    QPlainTextEdit* body_ = nullptr;
    IconButton* copy_ = nullptr;
};

} // namespace tl
