#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tl {

// Ctrl+V in the room's window: a text field other than the composer (the search bar) pastes as
// usual; anywhere else the composer takes the focus first, so its own paste (files, pictures,
// text) handles the key. An application event filter that never consumes; it acts only while
// `composerInput()` names a visible composer input in the room's window.
class RoomPasteRouter : public QObject {
public:
    RoomPasteRouter(QWidget* room, std::function<QWidget*()> composerInput);
    ~RoomPasteRouter() override;

    // Whether `widget` is an editable text field (the paste is its own).
    static bool isEditableText(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> room_;
    std::function<QWidget*()> composerInput_;
};

} // namespace tl
