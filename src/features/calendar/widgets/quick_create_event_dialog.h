#pragma once

#include <QDateTime>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace tl {

class ModalRoute;

// The small dialog of the wide time grid: a title, the start and the end; "Lưu" creates a plain
// event at once, "Tuỳ chọn khác" carries what was typed into the full form.
class QuickCreateEventForm : public QWidget {
    Q_OBJECT
public:
    QuickCreateEventForm(ModalRoute* route, const QDateTime& start, const QDateTime& end, QWidget* parent = nullptr);

    QDateTime start() const { return start_; }
    QDateTime end() const { return end_; }
    QLineEdit* titleInput() const { return title_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* startChip() const { return startChip_; }
    QPushButton* endChip() const { return endChip_; }
    QPushButton* moreButton() const { return more_; }

    // The start moves and keeps the length (30 minutes when the end is not after the start).
    void setStart(const QDateTime& start);
    // An end not after the start becomes the start + 30 minutes.
    void setEnd(const QDateTime& end);
    void save();
    void openFullForm();

    // "09:30 · 15/03".
    static QString timeText(const QDateTime& time);

private:
    void refresh();
    void pickStart();
    void pickEnd();

    ModalRoute* route_;
    QDateTime start_;
    QDateTime end_;
    bool saving_ = false;
    QLineEdit* title_;
    QPushButton* startChip_;
    QPushButton* endChip_;
    QPushButton* more_;
    QPushButton* save_;
};

// Opens the dialog over `context`'s window; the time grid passes the tapped half-hour.
ModalRoute* showQuickCreateEventDialog(QWidget* context, const QDateTime& start, const QDateTime& end);

} // namespace tl
