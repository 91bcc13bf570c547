#pragma once

// "Loại việc" of the event form: a card whose head shows the current kind and, when open, the
// seven kinds below it. The page owns the state; the card shows it and reports taps.

#include "src/features/calendar/views/event_form_rules.h"

#include <QWidget>

class QVariantAnimation;

namespace tl {

class EventTypePicker : public QWidget {
    Q_OBJECT
public:
    explicit EventTypePicker(const EventFormTarget& target, QWidget* parent = nullptr);

    void setState(TypeOption current, bool open);
    TypeOption current() const { return current_; }
    bool isOpen() const { return open_; }
    bool isLocked() const { return target_.typeLocked(); }
    QString headLabel() const { return typeOptionInfo(current_).label; }
    // The head and the option rows, for tests: a row is disabled when it cannot be chosen.
    QWidget* head() const;
    QWidget* row(TypeOption option) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void headTapped();
    void chosen(tl::TypeOption option);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Head;
    class Row;
    void place();

    EventFormTarget target_;
    TypeOption current_ = TypeOption::Other;
    bool open_ = false;
    qreal openness_ = 0; // 0 closed … 1 open, animated over 180 ms
    Head* head_;
    QList<Row*> rows_;
    QVariantAnimation* animation_;
};

} // namespace tl
