#pragma once

#include <QPointer>
#include <QWidget>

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
    };
    // `content` becomes the card's content.
    static AnchoredPopup* open(QWidget* anchor, QWidget* content, const Options& options);

    QWidget* card() const { return card_; }
    QWidget* content() const { return content_; }
    void dismiss();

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
};

} // namespace tl
