#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace tl {

// A card that opens under an anchor inside the anchor's window (not a window of its own): its
// right edge on the anchor's right edge, `offset` pixels below it. A click outside the card, or
// Escape, closes it; so does close(). Deletes itself once closed.
class AnchoredPopup : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int width = 380;
        int offset = 8;
        qreal radius = 14;
        // Enter over 180 ms: fade in, slide down from 8 pixels above, grow from 95 % around the
        // top-right corner.
        bool animateEntry = false;
    };
    // `content` becomes the card's content.
    static AnchoredPopup* open(QWidget* anchor, QWidget* content, const Options& options);

    QWidget* card() const { return card_; }
    QWidget* content() const { return content_; }
    void dismiss();
    // While the entry animation runs, 0 to 1 (1 when settled or not animated).
    qreal entryProgress() const;

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AnchoredPopup(QWidget* window, QWidget* anchor, QWidget* content, const Options& options);
    void place();

    QPointer<QWidget> anchor_;
    QWidget* card_ = nullptr;
    QWidget* content_ = nullptr;
    Options options_;
    bool closing_ = false;
    QVariantAnimation* entry_ = nullptr;
};

} // namespace tl
