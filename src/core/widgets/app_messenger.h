#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

namespace tl {

// The host of the short message bars at the bottom of the routed app. The root component
// installs one over the routed app; the splash and sign-in page have none, so a message sent
// while they show goes nowhere.
class AppMessenger : public QObject {
    Q_OBJECT
public:
    static AppMessenger* install(QWidget* routedApp);
    // The messenger of the routed app, or null while none is built.
    static AppMessenger* current();

    void showSnack(const QString& text);
    QWidget* currentBar() const { return bar_; }
    QString currentText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppMessenger(QWidget* host);
    void place();

    QPointer<QWidget> host_;
    QPointer<QWidget> bar_;
    QTimer* timer_ = nullptr;
};

// Shows `text` in a floating bar for 3 seconds, replacing the one on screen; without a routed
// app, nothing. Usable from code that has no widget at hand.
void showGlobalSnack(const QString& text);

} // namespace tl
