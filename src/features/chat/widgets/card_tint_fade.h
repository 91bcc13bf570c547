#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>

namespace tl {

// Eases a post card's mark (search hit, jump target) to its new colour over 300 ms, in and out.
// Asked at paint time for the colour to show, given the colour the card should have now, it starts
// a fade whenever that wanted colour changes; a card seen for the first time shows its colour at
// once. While a fade runs, `repaint` is called for its card about once per frame.
class CardTintFade {
public:
    static constexpr int kFadeMs = 300;
    using Clock = std::function<qint64()>; // monotonic milliseconds
    explicit CardTintFade(std::function<void(const QString& id)> repaint, Clock clock = {});
    CardTintFade(const CardTintFade&) = delete;
    CardTintFade& operator=(const CardTintFade&) = delete;

    QColor shown(const QString& id, const QColor& wanted);
    // The card counts as unmarked from now on, also when it was never seen: a jump's flash fades
    // in on a card the jump brings into view.
    void startUnmarked(const QString& id);
    bool isFading(const QString& id) const;
    // Between two colours, either of which may be none (invalid or clear): the missing one is the
    // other one made clear, so a mark fades in and out in its own colour.
    static QColor mix(const QColor& from, const QColor& to, qreal t);

private:
    struct Fade {
        QColor from, to;
        qint64 start = 0;
    };
    qint64 now() const;
    void tick();

    std::function<void(const QString&)> repaint_;
    Clock clock_;
    QHash<QString, Fade> fades_;
    QTimer frame_;
};

} // namespace tl
