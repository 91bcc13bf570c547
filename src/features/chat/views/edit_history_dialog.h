#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

namespace tl {

class ModalRoute;
namespace state {
class ProviderContainer;
}

// The earlier versions of one message, newest edit first, each with its edit time over its old
// text (plain text, never markup), in a dialog with a green header and a close button.
class EditHistoryDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over the window of `context` without waiting.
    static ModalRoute* open(QWidget* context, state::ProviderContainer& container, const QString& messageId);

    EditHistoryDialog(state::ProviderContainer& container, QString messageId, ModalRoute* route);

    // What the body shows: "loading", "error", "empty" or "list".
    QString bodyState() const { return state_; }
    QStringList shownTexts() const;

private:
    void showBody(const QString& state, QWidget* body);

    QString messageId_;
    QString state_;
    QVBoxLayout* bodyHolder_ = nullptr;
    QPointer<QWidget> body_;
};

} // namespace tl
