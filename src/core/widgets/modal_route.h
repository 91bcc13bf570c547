#pragma once

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class QScrollArea;
class QShortcut;

namespace tl {

class ModalRoute;

// Builds the content of a modal surface; `route` is the surface's route, which the content
// closes with `route->pop(value)`.
using ModalBuilder = std::function<QWidget*(ModalRoute* route)>;

// One modal surface over a window: a dialog centred over a scrim, or a sheet that rises from the
// bottom edge. Routes stack per window; the topmost one holds the keyboard focus (Tab cycles
// inside it), Escape and a click on the scrim dismiss it without a value, a sheet can be dragged
// down to dismiss. Content taller than the room the route may take scrolls inside it. It closes once, with a value or
// with nothing (an invalid QVariant), emits `closed` at that moment, then plays its exit animation and deletes itself.
class ModalRoute : public QWidget {
    Q_OBJECT
public:
    enum class Form { Dialog, Sheet };

    struct Options {
        Form form = Form::Dialog;
        std::optional<QColor> backgroundColor; // the theme's dialog or sheet colour when absent
        // Dialog
        qreal maxWidth = 420;
        std::optional<qreal> maxHeight; // 0.85 × the window height when absent
        bool scrollable = false;
        qreal radius = 20;
        bool expandWidth = false; // take the maximum width whatever the content asks
        QSizeF inset {40, 24}; // least room left to the window's edges
        // Sheet
        bool scrollControlled = false; // may take the full height; otherwise at most 9/16
        bool showDragHandle = false;
        qreal topRadius = 20;
        bool useSafeArea = false;
        // Both
        bool barrierDismissible = true;
        QString accessibleName;
    };

    // Opens a route over the window holding `context`.
    static ModalRoute* open(QWidget* context, const ModalBuilder& builder, const Options& options);
    // The route whose surface holds `widget`, or null.
    static ModalRoute* of(const QWidget* widget);
    // The topmost open route of the window that holds `widget`, or null.
    static ModalRoute* topmost(const QWidget* widget);
    // Plays enter and exit animations (on by default); tests switch them off to stay fast.
    static void setAnimationsEnabled(bool enabled);

    ~ModalRoute() override;

    // Closes the route with `result` (nothing when invalid). Later calls do nothing.
    void pop(const QVariant& result = QVariant());
    bool isClosing() const { return closing_; }
    QVariant result() const { return result_; }
    Form form() const { return options_.form; }
    const Options& options() const { return options_; }
    QWidget* surface() const { return surface_; }
    QWidget* content() const { return content_; }
    // The vertical scroll area around the content; its bar shows only when the content is taller
    // than the room the route may take.
    QScrollArea* scrollArea() const { return scroll_; }

signals:
    void closed(const QVariant& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class ModalSurface;
    ModalRoute(QWidget* window, const Options& options);
    void build(const ModalBuilder& builder);
    void relayout();
    QRect surfaceRect() const;
    void setProgress(qreal value);
    void finishClose();
    void focusFirst();
    void dragBy(qreal dy);
    void dragEnd(qreal velocity);

    Options options_;
    QPointer<QWidget> window_;
    QWidget* surface_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVariantAnimation* anim_ = nullptr;
    qreal progress_ = 0;
    qreal dragOffset_ = 0;
    bool closing_ = false;
    bool emitted_ = false;
    bool pressedOnScrim_ = false;
    QVariant result_;
    QPointer<QWidget> previousFocus_;
};

// A modal route that covers the whole window holding `context` (no margin, no corners) on
// `background`: the picture viewers and the send preview. Escape closes it with nothing.
ModalRoute* openFullWindowRoute(QWidget* context, const ModalBuilder& builder, const QColor& background);

} // namespace tl
