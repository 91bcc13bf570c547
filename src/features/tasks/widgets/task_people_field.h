#pragma once

// A people field of the task form ("Thành viên" or "Người giao việc"): the chosen people as
// chips in a box; a tap on the box opens a dropdown to search and toggle candidates; a tap
// outside the field closes it.

#include <QWidget>

#include "src/core/models/profile.h"

namespace tl {

class HeightReveal;
class PersonPickList;
class PeopleChips;

class TaskPeopleField : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Assignees, Owners };

    TaskPeopleField(Kind kind, QWidget* parent = nullptr);

    void setCandidates(const QList<Profile>& candidates);
    void setPeople(const QList<Profile>& people);
    const QList<Profile>& people() const { return people_; }
    // Adds the person, or removes every entry with their id.
    void toggle(const Profile& person);
    bool isOpen() const;
    void setOpen(bool open);
    PersonPickList* dropdown() const { return dropdown_; }
    PeopleChips* chips() const { return chips_; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    Kind kind_;
    QList<Profile> people_;
    PeopleChips* chips_ = nullptr;
    PersonPickList* dropdown_ = nullptr;
    HeightReveal* reveal_ = nullptr;
};

// The chips of a people field, painted and wrapped; the x of a chip removes its person.
class PeopleChips : public QWidget {
    Q_OBJECT
public:
    PeopleChips(QString placeholder, QWidget* parent = nullptr);
    void setPeople(const QList<Profile>& people);
    QStringList chipTexts() const;
    // Where the x of chip i is, for tests and clicks.
    QRect removeRect(int i) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void tapped();
    void removeRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QRect> layoutChips(int width, int* height) const;

    QString placeholder_;
    QList<Profile> people_;
    QList<QRect> rects_;
};

} // namespace tl
