#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/state/providers.h"

class QAbstractScrollArea;
class QLineEdit;
class QScrollBar;
class QTimer;
class QVariantAnimation;

namespace tl {

class IconButton;

// The app's form field: a leading icon and a box that animates over 160 ms between its idle,
// focused (brand border, soft brand glow, brand icon) and read-only looks. With a label, the
// label floats above the text and passwords get an eye button that shows or hides the text.
// With a hint instead (the sign-in page), the hint shows while the field is empty, the icon
// turns solid on focus, and the owner adds trailing buttons (its own eye among them).
class StyledField : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString label;
        QString icon;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        bool readOnly = false;
        bool obscure = false;
        QString hint; // used when there is no label
    };
    explicit StyledField(const Fields& fields, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QString text() const;
    void setText(const QString& text);
    bool isFocusedLook() const { return focused_; }
    bool isObscured() const { return obscured_; }
    void setObscured(bool obscured);
    IconButton* eyeButton() const { return eye_; }
    // Adds a button at the end of the field (right-most last).
    void addTrailing(QWidget* button);
    qreal focusProgress() const { return progress_; }
    // The room around the field's box, kept for its focus glow.
    int boxInset() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitted(); // Enter in the field: the keyboard action

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool hasHint() const { return fields_.label.isEmpty(); }
    qreal textScale() const;
    void applyTextScale();
    void setFocusedLook(bool focused);
    void applyObscured();
    void relayout();
    void paintHintField(QPainter& p);

    Fields fields_;
    QLineEdit* edit_ = nullptr;
    IconButton* eye_ = nullptr;
    QList<QWidget*> trailing_;
    bool focused_ = false;
    bool obscured_ = false;
    qreal progress_ = 0;
    QVariantAnimation* anim_ = nullptr;
};

// The pill-shaped entry "Tìm kiếm" that opens the search page, with an optional trailing widget.
class SearchPill : public QWidget {
    Q_OBJECT
public:
    explicit SearchPill(
        const QString& label = QStringLiteral("Tìm kiếm"), QWidget* trailing = nullptr, QWidget* parent = nullptr);
    QAbstractButton* pill() const { return pill_; }

signals:
    void searchRequested();

private:
    QAbstractButton* pill_ = nullptr;
};

// A small upper-case heading with a green dot.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& label, const QMargins& padding = {}, QWidget* parent = nullptr);
    QString shownText() const;

private:
    QWidget* text_ = nullptr;
};

// The red counter pill: nothing below 1, "max+" above max, else the number.
std::optional<QString> countBadgeText(qint64 count, qint64 max);
// Paints the pill with its vertical centre at `centre.y()` and its left edge at `centre.x()`;
// returns the width it took (0 when nothing shows).
qreal paintCountBadge(QPainter* painter, const QPointF& leftCentre, qint64 count, qint64 max);
// The width paintCountBadge takes (0 when nothing shows), for right-aligned badges.
qreal countBadgeWidth(qint64 count, qint64 max);

class CountBadge : public QWidget {
    Q_OBJECT
public:
    CountBadge(qint64 count, qint64 max, QWidget* parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return count_; }
    std::optional<QString> text() const { return countBadgeText(count_, max_); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 count_;
    qint64 max_;
};

// The scroll bar of a long list whose thumb shows only while the list scrolls: an overlay over
// the list's right edge that fades out shortly after scrolling stops.
class AppScrollbar : public QObject {
    Q_OBJECT
public:
    explicit AppScrollbar(QAbstractScrollArea* area);
    QScrollBar* bar() const { return bar_; }
    bool isThumbShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void reveal();
    void place();

    QPointer<QAbstractScrollArea> area_;
    QScrollBar* bar_ = nullptr;
    QTimer* hide_ = nullptr;
};

// Passes its child through unchanged.
class InactivityGuard : public QWidget {
    Q_OBJECT
public:
    explicit InactivityGuard(QWidget* child, QWidget* parent = nullptr);
};

// What a tap on a SearchPill does: the app shell overrides this in the window's container to push
// the route "/search" over the current page. Unset, the pill only emits searchRequested.
using OpenSearch = std::function<void(QWidget* from)>;
inline const state::Provider<OpenSearch> openSearchProvider {
    [](state::Ref&) { return OpenSearch {}; }, state::ProviderOptions {.name = "openSearchProvider"}};

} // namespace tl
