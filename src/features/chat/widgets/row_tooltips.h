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
};

// Tooltips of a painted list's rows: the row is asked what lies under the pointer when it moves,
// and the text shows above that box once the pointer has rested there. The list's own tooltip
// events are swallowed, so nothing else raises one.
class RowTooltips : public QObject {
public:
    using TipAt = std::function<std::optional<RowTip>(int row, QPoint inRow, int width)>;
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
    QTimer rest_;
    QPoint at_;
    QString shown_;
};

} // namespace tl
