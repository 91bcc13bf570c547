#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace tl {

namespace list {
class ListView;
}

// A tooltip a row offers at a point: its text, the box it belongs to (row coordinates; the text
// shows above it) and how long the pointer must rest first.
struct RowTip {
    QString text;
    QRectF box;
    int restMs = 400;
    bool onLongPress = false; // also raised by holding a press there (touch)
};

// Tooltips of a painted list's rows: the row is asked what lies under the pointer when it moves,
// and the text shows above that box once the pointer has rested there. A tip that allows it also
// shows after a press held still for kHoldMs; it then stays until kLingerMs after the release,
// and that release taps nothing. The list's own tooltip events are swallowed, so nothing else
// raises one.
class RowTooltips : public QObject {
public:
    using TipAt = std::function<std::optional<RowTip>(int row, QPoint inRow, int width)>;
    static constexpr int kHoldMs = 500, kLingerMs = 1500;
    RowTooltips(list::ListView* view, TipAt tipAt);
    // The text shown now (empty when none), for tests.
    QString shownText() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<RowTip> tipUnder(QPoint at, QRect* rowRect = nullptr) const;
    void show();
    void hide();

    QPointer<list::ListView> view_;
    TipAt tipAt_;
    bool releaseAfterHold(QEvent* event);

    QTimer rest_;
    QTimer hold_; // a press held on a tip that allows it
    QTimer linger_; // the held tip after its release
    QPoint at_;
    bool held_ = false; // the tip shown now was raised by holding a press
    QString shown_;
};

} // namespace tl
