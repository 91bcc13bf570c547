#pragma once

// Pieces the calendar's and the duty roster's detail pages share.

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tl {

class AppTheme;

// Plain text (never markup), wrapped, at a pixel size.
QLabel* detailLabel(const QString& text, int px, bool bold, QWidget* parent);
// The icon, then the small muted name above the value.
QWidget* detailRow(
    const QString& icon, const QString& name, const QString& value, const AppTheme& theme, QWidget* parent);

// The scrolling content of a detail page, centred and at most 720 wide when `wide`; `column`
// receives its column (margins and spacing set).
QScrollArea* detailScroll(QWidget* parent, bool wide, QWidget** content, QVBoxLayout** column);
// The title line: a short vertical bar in the colour, then the title in large extra-bold text.
QLabel* addDetailTitle(QVBoxLayout* column, QWidget* content, const QString& title, const QColor& bar);

// A small wrapping row of chips.
class ChipFlow : public QWidget {
public:
    using QWidget::QWidget;
    void add(QWidget* chip);
    void clear();
    const QList<QWidget*>& chips() const { return chips_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int w, bool move) const;
    QList<QWidget*> chips_;
};

} // namespace tl
