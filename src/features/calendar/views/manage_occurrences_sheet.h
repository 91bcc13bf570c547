#pragma once

#include "src/features/calendar/views/occurrence_list.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QAbstractButton;

namespace tl {

class ModalRoute;

// The body of the sheet (`_OccurrenceList`): one tile per upcoming occurrence with its switch,
// the note on hidden ones and the footer with "Huỷ" and "Lưu".
class ManageOccurrencesBody : public QWidget {
    Q_OBJECT
public:
    ManageOccurrencesBody(ModalRoute* route, const CalendarEvent& event, const QList<QDateTime>& skipped,
        const QDateTime& now, QWidget* parent = nullptr);

    const OccurrenceList& model() const { return model_; }
    QList<QAbstractButton*> tiles() const { return tiles_; }
    QLabel* footerLabel() const { return footer_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* noteLabel() const { return note_; }
    void toggle(int row);

signals:
    void saved(const tl::OccurrenceChanges& changes);

private:
    void refresh();

    ModalRoute* route_;
    CalendarEvent event_;
    OccurrenceList model_;
    QList<QAbstractButton*> tiles_;
    QLabel* footer_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Opens the sheet and waits: the two lists on "Lưu", nothing otherwise.
QCoro::Task<std::optional<OccurrenceChanges>> showManageOccurrencesSheet(
    QWidget* context, CalendarEvent event, QList<QDateTime> skipped);

} // namespace tl

Q_DECLARE_METATYPE(tl::OccurrenceChanges)
